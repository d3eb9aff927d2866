// morvanta-strip: the comment remover as a Unix filter.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Filter.h"
#include "Options.h"

#ifndef MORVANTA_VERSION
#define MORVANTA_VERSION "0"
#endif

namespace {

using morvanta::cli::BrokenPipe;
using morvanta::cli::Filter;
using morvanta::cli::IoError;
using morvanta::cli::Options;
using morvanta::cli::OutputSink;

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
bool CheckNoInputIsOutput(const Options& options, int outFd) {
  struct stat out {};
  if (::fstat(outFd, &out) != 0 || !S_ISREG(out.st_mode)) {
    return true;
  }
  bool ok = true;
  for (const std::string& name : options.files) {
    struct stat in {};
    const int rc = name == "-" ? ::fstat(STDIN_FILENO, &in) : ::stat(name.c_str(), &in);
    if (rc == 0 && S_ISREG(in.st_mode) && SameFile(in, out)) {
      Report(name, "input file is output file");
      ok = false;
    }
  }
  return ok;
}

int StripToOutput(const Options& options) {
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
  if (!CheckNoInputIsOutput(options, outFd)) {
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
  Filter filter(options.cutEmptyLines, options.exact, options.dialect);
  int status = kExitOk;
  for (const std::string& name : options.files) {
    try {
      const int inFd = OpenInput(name);
      const Fd closer(inFd == STDIN_FILENO ? -1 : inFd);
      filter.Run(inFd, name, out);
    } catch (const IoError& error) {
      Report(error.name, error.reason);
      status = kExitFileFailed;
      if (error.onOutput) {
        return status;  // Nothing more can be written.
      }
    }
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

void RewriteInPlace(const std::string& name, Filter& filter) {
  const auto fail = [&name](int err) { throw IoError{name, std::strerror(err)}; };

  // Rewrite the file a symbolic link points to, not the link.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.c_str(), nullptr), &std::free);
  if (!real) {
    fail(errno);
  }
  const std::string path = real.get();
  const Fd in(OpenInput(path));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) {
    fail(errno);
  }
  if (!S_ISREG(st.st_mode)) {
    throw IoError{name, "not a regular file"};
  }

  const std::size_t slash = path.rfind('/');
  std::string tmpl = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
  const int tmpFd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (tmpFd < 0) {
    fail(errno);
  }
  TempFile temp(tmpl);
  Fd out(tmpFd);

  OutputSink sink(tmpFd, name);
  const bool changed = filter.Run(in.get(), name, sink);
  if (!changed) {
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
  if (::rename(temp.path().c_str(), path.c_str()) != 0) {
    fail(errno);
  }
  temp.Release();
}

int StripInPlace(const Options& options) {
  Filter filter(options.cutEmptyLines, options.exact, options.dialect);
  int status = kExitOk;
  for (const std::string& name : options.files) {
    try {
      RewriteInPlace(name, filter);
    } catch (const IoError& error) {
      Report(error.name, error.reason);
      status = kExitFileFailed;
    }
  }
  return status;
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
  try {
    return options.inPlace ? StripInPlace(options) : StripToOutput(options);
  } catch (const BrokenPipe&) {
    return kExitOk;
  }
}
