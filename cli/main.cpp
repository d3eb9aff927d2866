// morvanta-strip: the comment remover as a Unix filter.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Filter.h"
#include "Options.h"
#include "Walk.h"

#ifndef MORVANTA_VERSION
#define MORVANTA_VERSION "0"
#endif

namespace {

using morvanta::cli::BrokenPipe;
using morvanta::cli::Filter;
using morvanta::cli::IoError;
using morvanta::cli::Options;
using morvanta::cli::OutputSink;
using morvanta::cli::WalkItem;

constexpr int kExitOk = 0;
constexpr int kExitFileFailed = 1;
constexpr int kExitUsage = 2;

void Report(const std::string& name, const std::string& reason) {
  std::fprintf(stderr, "morvanta-strip: %s: %s\n", name.c_str(), reason.c_str());
}

// Closes a descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }
  // Closes now, so that a late write error (NFS, quotas) is seen.
  int Close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

int OpenInput(const std::string& name) {
  if (name == "-") {
    return STDIN_FILENO;
  }
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw IoError{name, std::strerror(errno)};
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw IoError{name, std::strerror(EISDIR)};
  }
  return fd;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Refuses inputs that are the output file itself: reading a file while
// writing it either truncates it first or, when appending, never ends.
bool CheckNoInputIsOutput(const std::vector<WalkItem>& items, int outFd) {
  struct stat out {};
  if (::fstat(outFd, &out) != 0 || !S_ISREG(out.st_mode)) {
    return true;
  }
  bool ok = true;
  for (const WalkItem& item : items) {
    const std::string& name = item.path;
    struct stat in {};
    const int rc = name == "-" ? ::fstat(STDIN_FILENO, &in) : ::stat(name.c_str(), &in);
    if (rc == 0 && S_ISREG(in.st_mode) && SameFile(in, out)) {
      Report(name, "input file is output file");
      ok = false;
    }
  }
  return ok;
}

// A one-line count of files and megabytes done, redrawn in place on stderr.
class Progress {
 public:
  Progress(bool enabled, std::size_t total) : enabled_(enabled), total_(total) {}

  void Done(const WalkItem& item) {
    if (!enabled_) {
      return;
    }
    ++done_;
    bytes_ += static_cast<double>(item.size);
    std::fprintf(stderr, "\r\033[Kmorvanta-strip: %zu/%zu files, %.1f MB", done_, total_,
                 bytes_ / (1024.0 * 1024.0));
  }
  // Makes room for an error line.
  void Clear() {
    if (enabled_ && done_ > 0) {
      std::fputs("\r\033[K", stderr);
    }
  }
  void Finish() {
    if (enabled_ && done_ > 0) {
      std::fputs("\n", stderr);
    }
  }

 private:
  bool enabled_;
  std::size_t total_;
  std::size_t done_ = 0;
  double bytes_ = 0;
};

// Each file of a batch in turn, with a progress line on a terminal. An
// error names its file and the batch goes on, unless it is an error of the
// shared output and `stopOnOutputError` is set: then nothing more can go out.
int ForEachFile(const Options& options, const std::vector<WalkItem>& items, bool stopOnOutputError,
                const std::function<void(const WalkItem&, Filter&)>& strip) {
  Filter filter(options.cutEmptyLines, options.exact, options.dialect);
  Progress progress(options.recursive && !options.quiet && ::isatty(STDERR_FILENO) == 1,
                    items.size());
  int status = kExitOk;
  for (const WalkItem& item : items) {
    try {
      strip(item, filter);
    } catch (const IoError& error) {
      progress.Clear();
      Report(error.name, error.reason);
      status = kExitFileFailed;
      if (error.onOutput && stopOnOutputError) {
        return status;
      }
    }
    progress.Done(item);
  }
  progress.Finish();
  return status;
}

int StripToOutput(const Options& options, const std::vector<WalkItem>& items) {
  int outFd = STDOUT_FILENO;
  std::string outName = "standard output";
  std::unique_ptr<Fd> outFile;
  if (!options.output.empty()) {
    outName = options.output;
    // Not truncated yet: the output may turn out to be one of the inputs.
    outFd = ::open(options.output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (outFd < 0) {
      Report(outName, std::strerror(errno));
      return kExitFileFailed;
    }
    outFile = std::make_unique<Fd>(outFd);
  }
  if (!CheckNoInputIsOutput(items, outFd)) {
    return kExitFileFailed;
  }
  if (outFile) {
    struct stat st {};
    if (::fstat(outFd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(outFd, 0) != 0) {
      Report(outName, std::strerror(errno));
      return kExitFileFailed;
    }
  }

  OutputSink out(outFd, outName);
  int status = ForEachFile(options, items, true, [&out](const WalkItem& item, Filter& filter) {
    const int inFd = OpenInput(item.path);
    const Fd closer(inFd == STDIN_FILENO ? -1 : inFd);
    filter.Run(inFd, item.path, out);
  });
  if (out.Failed()) {
    return status;  // Already reported; nothing more can be written.
  }
  try {
    out.Flush();
    if (outFile && outFile->Close() != 0) {
      throw IoError{outName, std::strerror(errno)};
    }
  } catch (const IoError& error) {
    Report(error.name, error.reason);
    status = kExitFileFailed;
  }
  return status;
}

// Removes the temporary file unless it has been renamed into place.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!path_.empty()) {
      ::unlink(path_.c_str());
    }
  }
  const std::string& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

// Strips `name`, found at `source`, into `target` by way of a temporary
// file beside the target that is renamed over it only when complete, with
// the source's permission bits. With `skipUnchanged`, a source with nothing
// to remove leaves the target alone.
void StripAtomically(const std::string& name, const std::string& source, const std::string& target,
                     bool skipUnchanged, Filter& filter) {
  const auto fail = [&name](int err) { throw IoError{name, std::strerror(err)}; };
  const Fd in(OpenInput(source));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) {
    fail(errno);
  }
  if (!S_ISREG(st.st_mode)) {
    throw IoError{name, "not a regular file"};
  }

  const std::size_t slash = target.rfind('/');
  std::string tmpl = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
  const int tmpFd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (tmpFd < 0) {
    fail(errno);
  }
  TempFile temp(tmpl);
  Fd out(tmpFd);

  OutputSink sink(tmpFd, name);
  const bool changed = filter.Run(in.get(), name, sink);
  if (!changed && skipUnchanged) {
    return;  // Leave the original, and its modification time, alone.
  }
  sink.Flush();
  if (::fchmod(tmpFd, st.st_mode & 07777) != 0) {
    fail(errno);
  }
  // Keeps the owner when run by root; others cannot give files away anyway.
  if (::fchown(tmpFd, st.st_uid, st.st_gid) != 0 && errno != EPERM) {
    fail(errno);
  }
  if (::fsync(tmpFd) != 0) {
    fail(errno);
  }
  if (out.Close() != 0) {
    fail(errno);
  }
  if (::rename(temp.path().c_str(), target.c_str()) != 0) {
    fail(errno);
  }
  temp.Release();
}

void RewriteInPlace(const std::string& name, Filter& filter) {
  // Rewrite the file a symbolic link points to, not the link.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.c_str(), nullptr), &std::free);
  if (!real) {
    throw IoError{name, std::strerror(errno)};
  }
  StripAtomically(name, real.get(), real.get(), true, filter);
}

// Writes the output for `item` to its place below `dir`, making the
// folders on the way.
void StripIntoDirectory(const WalkItem& item, const std::string& dir, Filter& filter) {
  const std::string target = dir + "/" + item.relative;
  for (std::size_t slash = target.find('/', dir.size() + 1); slash != std::string::npos;
       slash = target.find('/', slash + 1)) {
    const std::string folder = target.substr(0, slash);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
      throw IoError{folder, std::strerror(errno)};
    }
  }
  StripAtomically(item.path, item.path, target, false, filter);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe shows up as EPIPE from write, which ends the filter quietly.
  std::signal(SIGPIPE, SIG_IGN);

  Options options;
  std::string error;
  if (!morvanta::cli::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "morvanta-strip: %s (see 'morvanta-strip --help')\n", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(morvanta::cli::HelpText(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFileFailed;
  }
  if (options.version) {
    std::printf("morvanta-strip %s\n", MORVANTA_VERSION);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFileFailed;
  }
  if (options.files.empty()) {
    options.files.emplace_back("-");
  }
  std::vector<WalkItem> items;
  int walkStatus = kExitOk;
  if (options.recursive) {
    if (!morvanta::cli::ExpandArguments(options.files, options.extensions, items, Report)) {
      walkStatus = kExitFileFailed;
    }
  } else {
    for (const std::string& file : options.files) {
      items.push_back(morvanta::cli::FileItem(file));
    }
  }
  try {
    int status = kExitOk;
    if (options.inPlace) {
      status = ForEachFile(options, items, false, [](const WalkItem& item, Filter& filter) {
        RewriteInPlace(item.path, filter);
      });
    } else if (options.recursive && !options.output.empty()) {
      if (::mkdir(options.output.c_str(), 0777) != 0 && errno != EEXIST) {
        Report(options.output, std::strerror(errno));
        return kExitFileFailed;
      }
      // Two arguments may hold files of the same relative name; the first
      // keeps its place rather than being overwritten by the second.
      std::map<std::string, std::string> placed;
      status = ForEachFile(options, items, false, [&](const WalkItem& item, Filter& filter) {
        const auto [earlier, fresh] = placed.emplace(item.relative, item.path);
        if (!fresh) {
          throw IoError{item.path, "output would overwrite that of " + earlier->second};
        }
        StripIntoDirectory(item, options.output, filter);
      });
    } else {
      status = StripToOutput(options, items);
    }
    return std::max(status, walkStatus);
  } catch (const BrokenPipe&) {
    return kExitOk;
  }
}
