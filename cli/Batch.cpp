// SPDX-License-Identifier: GPL-3.0-or-later
#include "Batch.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Fd.h"
#include "Filter.h"
#include "Includes.h"
#include "SafeReplace.h"
#include "Walk.h"

namespace morvanta::cli {

namespace {

// The file a new output replaces: open, so that its owner, mode, ACL and
// extended attributes can be kept.
struct Replaced {
  Fd fd;
  struct stat st;
};

// `name` in `dir` when it is a regular file, opened without following a
// symbolic link or waiting on a FIFO; none when there is no such entry.
std::optional<Replaced> OpenReplaced(int dir, const std::string& name, const std::string& shown) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    ThrowIoError(shown, errno, true);
  }
  if (S_ISLNK(st.st_mode)) {
    return std::nullopt;  // the link itself is replaced; what it points to is left alone
  }
  if (S_ISDIR(st.st_mode)) {
    ThrowIoError(shown, EISDIR, true);
  }
  if (!S_ISREG(st.st_mode)) {
    throw IoError{shown, "not a regular file", true};
  }
  Replaced replaced{
      Fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)),
      {}};
  if (!replaced.fd || ::fstat(replaced.fd.get(), &replaced.st) != 0) {
    ThrowIoError(shown, errno, true);
  }
  return replaced;
}

// Finishes a safe write: the new file takes the place of `replaced`, with
// its metadata and after reaching the disk, or is a new file.
void CommitOver(SafeWriter& writer, const std::optional<Replaced>& replaced) {
  if (replaced) {
    writer.KeepMetadata(replaced->fd.get(), replaced->st);
  }
  writer.Commit(replaced.has_value());
}

class BatchRun {
 public:
  BatchRun(const Options& options, Console& console)
      : options_(options),
        console_(console),
        filter_(morvanta::StripOptions{
            .engine = options.exact ? morvanta::Engine::Exact : morvanta::Engine::Classic,
            .dialect = options.dialect,
            .cutEmptyLines = options.cutEmptyLines,
            .defines = options.defines,
            .asmBody = options.asmBody,
            .removeKinds = options.removeKinds,
            .keepHeader = options.keepHeader,
            .keepDoc = options.keepDoc,
            .keepIf = options.keepIf}) {
    filter_.FollowIncludes(options.includeDirs,
                           [this](const std::string& input, const std::string& name) {
                             if (options_.verbose) {
                               console_.Note(input, "include file '" + name +
                                                        "' not found; its mode changes are "
                                                        "not followed");
                             }
                           });
  }

  // True once --check has found an input with a comment to remove.
  bool Found() const { return found_; }

  // The --stats summary, for the files that went through.
  void Summarise() {
    if (options_.stats) {
      console_.Summary(std::to_string(files_) + (files_ == 1 ? " file: " : " files: ") +
                       Describe(total_));
    }
  }

  void Run() {
    std::vector<std::string> files = options_.files;
    if (files.empty()) {
      files.emplace_back("-");
    }
    if (options_.check) {
      Collect(files, std::nullopt);
      PlanIncludes();
      Check();
    } else if (options_.inPlace) {
      Collect(files, std::nullopt);
      PlanIncludes();
      ForEachFile(false, [this](const WalkItem& item) {
        if (Prepare(item)) {
          RewriteInPlace(item);
        }
      });
    } else if (options_.recursive && !options_.output.empty()) {
      IntoFolder(files);
    } else {
      Collect(files, std::nullopt);
      PlanIncludes();
      ToOutput();
    }
  }

 private:
  void Collect(const std::vector<std::string>& files, std::optional<FileId> skip) {
    if (options_.recursive) {
      ExpandArguments(
          files, options_.extensions, items_,
          [this](const std::string& name, const std::string& reason) {
            console_.Error(name, reason);
          },
          skip);
    } else {
      for (const std::string& file : files) {
        items_.push_back(FileItem(file));
      }
    }
  }

  // Each file in turn. An error names its file and the batch goes on,
  // unless it is an error of the shared output and `stopOnOutputError` is
  // set: then nothing more can go out.
  void ForEachFile(bool stopOnOutputError, const std::function<void(const WalkItem&)>& strip) {
    if (options_.recursive && !options_.quiet && ::isatty(STDERR_FILENO) == 1) {
      console_.StartProgress(items_.size());
    }
    for (const WalkItem& item : items_) {
      try {
        filter_.ClearStats();
        strip(item);
        CountFile(item);
      } catch (const IoError& error) {
        console_.Error(error.name, error.reason);
        if (error.onOutput && stopOnOutputError) {
          break;
        }
      } catch (const std::bad_alloc&) {
        console_.Error(item.path, "out of memory");
      }
      console_.FileDone(item.size);
    }
    console_.EndProgress();
  }

  void CountFile(const WalkItem& item) {
    if (!options_.stats) {
      return;
    }
    ++files_;
    total_ += filter_.Stats();
    if (options_.verbose) {
      console_.Note(item.path == "-" ? "standard input" : item.path, Describe(filter_.Stats()));
    }
  }

  void RewriteInPlace(const WalkItem& item) {
    OpenedInPlace in = OpenForRewrite(item);
    SafeWriter writer(in.dir.get(), in.name, item.path, in.st.st_mode);
    OutputSink sink(writer.fd(), item.path);
    if (!filter_.Run(in.file.get(), item.path, sink)) {
      return;  // Leave the original, and its modification time, alone.
    }
    sink.Flush();
    writer.KeepMetadata(in.file.get(), in.st);
    writer.Commit(true);
  }

  // The file `item` reads: as the walk found it, or standard input when
  // that is a regular file.
  static std::optional<FileId> InputId(const WalkItem& item) {
    struct stat st {};
    if (item.path == "-" && ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
      return IdOf(st);
    }
    return item.id;
  }

  // Whether `id` is one of the inputs; reading a file while writing it
  // either truncates it first or, when appending, never ends.
  bool IsInput(const FileId& id) {
    if (!inputs_) {
      inputs_.emplace();
      for (const WalkItem& item : items_) {
        if (const std::optional<FileId> input = InputId(item)) {
          inputs_->insert(*input);
        }
      }
    }
    return inputs_->contains(id);
  }

  // Names every input that is the file `id`; true if there was one.
  bool RefuseInputsThatAre(const FileId& id) {
    bool refused = false;
    for (const WalkItem& item : items_) {
      if (InputId(item) == id) {
        console_.Error(item.path, "input file is output file");
        refused = true;
      }
    }
    return refused;
  }

  // Standard output, or -o FILE by way of a temporary file renamed over it.
  void ToOutput() {
    std::string shown = "standard output";
    int outFd = STDOUT_FILENO;
    Fd direct;
    Fd folder;
    std::string leaf;
    std::optional<Replaced> replaced;
    std::unique_ptr<SafeWriter> writer;
    try {
      if (!options_.output.empty()) {
        shown = options_.output;
        struct stat st {};
        const bool exists = ::stat(shown.c_str(), &st) == 0;
        if (!exists && errno != ENOENT) {
          ThrowIoError(shown, errno, true);
        }
        if (exists && !S_ISREG(st.st_mode)) {
          // A device or FIFO is written to as it is; it cannot be replaced.
          if (S_ISDIR(st.st_mode)) {
            ThrowIoError(shown, EISDIR, true);
          }
          if (RefuseInputsThatAre(IdOf(st))) {
            return;
          }
          direct = Fd(::open(shown.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
          if (!direct) {
            ThrowIoError(shown, errno, true);
          }
          outFd = direct.get();
        } else {
          NamedFile file = LocateNamedFile(shown, !exists, true);
          folder = std::move(file.dir);
          leaf = std::move(file.name);
          replaced = OpenReplaced(folder.get(), leaf, shown);
          if (replaced && RefuseInputsThatAre(IdOf(replaced->st))) {
            return;
          }
          writer = std::make_unique<SafeWriter>(folder.get(), leaf, shown, 0666 & ~Umask());
          outFd = writer->fd();
        }
      } else {
        struct stat st {};
        if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) &&
            RefuseInputsThatAre(IdOf(st))) {
          return;
        }
      }
    } catch (const IoError& error) {
      console_.Error(error.name, error.reason);
      return;
    }

    OutputSink out(outFd, shown);
    ForEachFile(true, [this, &out](const WalkItem& item) {
      struct stat st {};
      const int inFd = OpenInput(item, st);
      const Fd closer(inFd == STDIN_FILENO ? -1 : inFd);
      StripOrCopy(item, inFd, out);
    });
    if (out.Failed()) {
      return;  // Already reported; nothing more can be written.
    }
    try {
      out.Flush();
      if (writer) {
        CommitOver(*writer, replaced);
      } else if (direct && direct.Close() != 0) {
        ThrowIoError(shown, errno, true);
      }
    } catch (const IoError& error) {
      console_.Error(error.name, error.reason);
    }
  }

  // --check: the name of every input with something to remove, on stdout;
  // the output itself goes nowhere.
  void Check() {
    const Fd nowhere(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!nowhere) {
      console_.Error("/dev/null", std::strerror(errno));
      return;
    }
    OutputSink discard(nowhere.get(), "/dev/null");
    ForEachFile(false, [&](const WalkItem& item) {
      struct stat st {};
      const int inFd = OpenInput(item, st);
      const Fd closer(inFd == STDIN_FILENO ? -1 : inFd);
      if (Prepare(item) && filter_.Run(inFd, item.path, discard)) {
        found_ = true;
        std::printf("%s\n", EscapeName(item.path).c_str());
        std::fflush(stdout);
      }
    });
  }

  // -r -o DIR: each output at its file's place below DIR.
  void IntoFolder(const std::vector<std::string>& files) {
    const std::string& root = options_.output;
    if (::mkdir(root.c_str(), 0777) != 0 && errno != EEXIST) {
      console_.Error(root, std::strerror(errno));
      return;
    }
    const Fd out(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!out || ::fstat(out.get(), &st) != 0) {
      console_.Error(root, std::strerror(errno));
      return;
    }
    // The output folder inside an input tree is not input.
    Collect(files, IdOf(st));
    PlanIncludes();
    // Two arguments may hold files of the same relative name; the first
    // keeps its place rather than being overwritten by the second.
    std::map<std::string, std::string> placed;
    ForEachFile(false, [&](const WalkItem& item) {
      const auto [earlier, fresh] = placed.emplace(item.relative, item.path);
      if (!fresh) {
        throw IoError{item.path, "output would overwrite that of " + EscapeName(earlier->second)};
      }
      StripIntoFolder(item, out.get());
    });
  }

  void StripIntoFolder(const WalkItem& item, int out) {
    const std::size_t slash = item.relative.rfind('/');
    const std::string leaf =
        slash == std::string::npos ? item.relative : item.relative.substr(slash + 1);
    const std::string shown = Join(options_.output, item.relative);
    const Fd folder = MakeFolders(out, options_.output, item.relative);
    const std::optional<Replaced> replaced = OpenReplaced(folder.get(), leaf, shown);
    if (replaced && IsInput(IdOf(replaced->st))) {
      throw IoError{item.path, "input file is output file"};
    }
    struct stat st {};
    std::optional<OpenedInPlace> in;
    int inFd = STDIN_FILENO;
    if (item.path != "-") {
      in = OpenForRewrite(item);
      inFd = in->file.get();
      st = in->st;
    }
    const mode_t mode = in ? st.st_mode & 0777 & ~Umask() : 0666 & ~Umask();
    SafeWriter writer(folder.get(), leaf, shown, mode);
    OutputSink sink(writer.fd(), shown);
    StripOrCopy(item, inFd, sink);
    sink.Flush();
    CommitOver(writer, replaced);
  }

  // With -r and --exact, each include file of the walk is stripped in the
  // mode and asm context where the other files of the walk include it:
  // the compiler reads it there, not on its own.
  void PlanIncludes() {
    if (!options_.recursive || !options_.exact) {
      return;
    }
    std::map<std::string, std::vector<morvanta::IncludeContext>> seen;
    for (const WalkItem& item : items_) {
      if (item.path == "-" || IsIncludeFile(item.path)) {
        continue;
      }
      std::ifstream in(item.path, std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      const morvanta::IncludeReader find = MakeIncludeReader(item.path, options_.includeDirs, {});
      morvanta::TextStripper scan(morvanta::StripOptions{
          .engine = morvanta::Engine::Exact,
          .dialect = options_.dialect,
          .defines = options_.defines,
          .includes = [&](std::string_view name, std::string_view from,
                          const morvanta::IncludeContext& context) {
            std::optional<morvanta::IncludedFile> file = find(name, from, context);
            if (file) {
              std::vector<morvanta::IncludeContext>& places = seen[RealPath(file->path)];
              if (std::find(places.begin(), places.end(), context) == places.end()) {
                places.push_back(context);
              }
            }
            return file;
          }});
      scan.Feed(text, true, [](std::string_view) {});
    }
    for (const WalkItem& item : items_) {
      const auto found = seen.find(RealPath(item.path));
      if (found != seen.end()) {
        includedIn_[item.path] = found->second;
      }
    }
  }

  static bool IsIncludeFile(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    return dot != std::string::npos && dot > path.rfind('/') + 1 &&
           ::strcasecmp(path.c_str() + dot + 1, "inc") == 0;
  }

  static std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
  }

  // Sets up the filter for `item`; false when it must be left unchanged:
  // an include file that the walk includes in two different modes.
  bool Prepare(const WalkItem& item) {
    const auto found = includedIn_.find(item.path);
    if (found == includedIn_.end()) {
      return true;
    }
    if (found->second.size() > 1) {
      console_.Error(item.path, "included in different modes or asm contexts; left unchanged");
      return false;
    }
    filter_.StartAsIncludedIn(found->second.front());
    return true;
  }

  // `item`, open as `inFd`, stripped into `out`, or copied as it is when
  // it must be left unchanged.
  void StripOrCopy(const WalkItem& item, int inFd, OutputSink& out) {
    if (Prepare(item)) {
      filter_.Run(inFd, item.path, out);
    } else {
      filter_.Copy(inFd, item.path, out);
    }
  }

  const Options& options_;
  Console& console_;
  Filter filter_;
  std::map<std::string, std::vector<morvanta::IncludeContext>> includedIn_;
  bool found_ = false;
  std::size_t files_ = 0;
  FileStats total_;
  std::vector<WalkItem> items_;
  std::optional<std::set<FileId>> inputs_;
};

}  // namespace

int RunBatch(const Options& options, Console& console) {
  BatchRun run(options, console);
  try {
    run.Run();
    run.Summarise();
  } catch (const BrokenPipe&) {
    // Quiet, but an earlier failure still counts.
  }
  return run.Found() ? kExitFileFailed : console.Status();
}

}  // namespace morvanta::cli
