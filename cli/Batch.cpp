// SPDX-License-Identifier: GPL-3.0-or-later
#include "Batch.h"

#include <algorithm>
#include <cstdio>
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
#include "Files.h"
#include "Filter.h"
#include "Includes.h"

namespace morvanta::cli {

namespace {

constexpr int kStdin = 0;
constexpr int kStdout = 1;
constexpr int kStderr = 2;

// What an input from `OpenToRead` reads: standard input when it owns none.
int ReadFrom(const Fd& in) {
  return in ? in.get() : kStdin;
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
    if (options_.recursive && !options_.quiet && IsConsole(kStderr)) {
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
    Rewrite rewrite = OpenRewrite(item);
    OutputSink sink(rewrite.output->Open(), item.path);
    if (!filter_.Run(rewrite.input.get(), item.path, sink)) {
      return;  // Leave the original, and its modification time, alone.
    }
    sink.Flush();
    // Windows replaces a file more readily when nothing holds it open.
    rewrite.input = Fd();
    rewrite.output->Commit();
  }

  // The file `item` reads: as the walk found it, or standard input when
  // that is a regular file.
  static std::optional<FileId> InputId(const WalkItem& item) {
    return item.path == "-" ? RegularFileId(kStdin) : item.id;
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
  bool RefuseInputsThatAre(const std::optional<FileId>& id) {
    bool refused = false;
    for (const WalkItem& item : items_) {
      if (id && InputId(item) == id) {
        console_.Error(item.path, "input file is output file");
        refused = true;
      }
    }
    return refused;
  }

  // Standard output, or -o FILE by way of a temporary file renamed over it.
  void ToOutput() {
    std::string shown = "standard output";
    int outFd = kStdout;
    std::unique_ptr<OutputFile> file;
    try {
      if (!options_.output.empty()) {
        shown = options_.output;
        file = OutputFile::Named(shown);
        if (RefuseInputsThatAre(file->Existing())) {
          return;
        }
        outFd = file->Open();
      } else if (RefuseInputsThatAre(RegularFileId(kStdout))) {
        return;
      }
    } catch (const IoError& error) {
      console_.Error(error.name, error.reason);
      return;
    }

    OutputSink out(outFd, shown);
    ForEachFile(true, [this, &out](const WalkItem& item) {
      const Fd in = OpenToRead(item);
      StripOrCopy(item, ReadFrom(in), out);
    });
    if (out.Failed()) {
      return;  // Already reported; nothing more can be written.
    }
    try {
      out.Flush();
      if (file) {
        file->Commit();
      }
    } catch (const IoError& error) {
      console_.Error(error.name, error.reason);
    }
  }

  // --check: the name of every input with something to remove, on stdout;
  // the output itself goes nowhere.
  void Check() {
    OutputSink discard(OutputSink::kDiscard, "");
    ForEachFile(false, [&](const WalkItem& item) {
      const Fd in = OpenToRead(item);
      if (Prepare(item) && filter_.Run(ReadFrom(in), item.path, discard)) {
        found_ = true;
        std::printf("%s\n", EscapeName(item.path).c_str());
        std::fflush(stdout);
      }
    });
  }

  // -r -o DIR: each output at its file's place below DIR.
  void IntoFolder(const std::vector<std::string>& files) {
    std::unique_ptr<OutputFolder> out;
    try {
      out = OutputFolder::Open(options_.output);
    } catch (const IoError& error) {
      console_.Error(error.name, error.reason);
      return;
    }
    // The output folder inside an input tree is not input.
    Collect(files, out->Id());
    PlanIncludes();
    // Two arguments may hold files of the same relative name; the first
    // keeps its place rather than being overwritten by the second.
    std::map<std::string, std::string> placed;
    ForEachFile(false, [&](const WalkItem& item) {
      const auto [earlier, fresh] = placed.emplace(item.relative, item.path);
      if (!fresh) {
        throw IoError{item.path, "output would overwrite that of " + EscapeName(earlier->second)};
      }
      const std::unique_ptr<OutputFile> file = out->Place(item.relative);
      if (const std::optional<FileId> existing = file->Existing(); existing && IsInput(*existing)) {
        throw IoError{item.path, "input file is output file"};
      }
      const Fd in = OpenToRead(item, true);
      OutputSink sink(file->Open(in ? in.get() : -1), Join(options_.output, item.relative));
      StripOrCopy(item, ReadFrom(in), sink);
      sink.Flush();
      file->Commit();
    });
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
      std::ifstream in(PathOf(item.path), std::ios::binary);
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
    std::size_t leaf = path.size();
    while (leaf > 0 && !IsSeparator(path[leaf - 1])) {
      --leaf;
    }
    return HasExtension(path.substr(leaf), {"inc"});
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
