// SPDX-License-Identifier: GPL-3.0-or-later
#include "Batch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "Diff.h"
#include "Fd.h"
#include "Files.h"
#include "Filter.h"
#include "Includes.h"
#include "SystemWords.h"
#include "morvanta/IncludeSearch.h"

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
      : options_(options), console_(console), filter_(options.strip) {
    filter_.FollowIncludes(
        options.includeDirs,
        {.missing =
             [this](const std::string& input, const std::string& name) {
               // The output may then differ from what the compiler sees.
               if (!firstPass_) {
                 incomplete_ = true;
                 // Once per name and input: a file that includes it again
                 // and again learns nothing from the same line repeated.
                 if (morvanta::FirstToldOf(told_, name)) {
                   console_.Note(input, morvanta::MissingIncludeText(name));
                 }
               }
             },
         .found =
             [this](const std::string& path, const morvanta::IncludeContext& context) {
               if (recording_) {
                 // One file is included by many, under one name: looked up once.
                 auto known = includeIds_.find(path);
                 if (known == includeIds_.end()) {
                   known = includeIds_.emplace(path, IdOfName(path)).first;
                 }
                 if (!known->second) {
                   return;
                 }
                 std::vector<morvanta::IncludeContext>& places = includedIn_[*known->second];
                 if (std::find(places.begin(), places.end(), context) == places.end()) {
                   places.push_back(context);
                 }
               }
             },
         .warned =
             [this](const std::string& path, const std::string& message) {
               if (!firstPass_) {
                 incomplete_ = true;
                 console_.Note(path == "-" ? "standard input" : path, message);
               }
             },
         .noted =
             [this](const std::string& path, const std::string& message) {
               if (options_.verbose && !firstPass_) {
                 console_.Note(path == "-" ? "standard input" : path, message);
               }
             }});
  }

  // True once --check has found an input with a comment to remove.
  bool Found() const { return found_; }

  // True once --exact could not follow all the compiler reads: an include
  // file not found or too deep, a macro not followed, or an include file of
  // the walk left as it is because it is read in two ways.
  bool Incomplete() const { return incomplete_; }

  // The --stats summary, for the files that went through.
  void Summarise() {
    if (options_.stats) {
      console_.Summary(std::to_string(files_) + (files_ == 1 ? " file: " : " files: ") +
                       Describe(total_, options_.Reports()));
    }
  }

  void Run() {
    std::vector<std::string> files = options_.files;
    if (files.empty()) {
      files.emplace_back("-");
      if (IsConsole(kStdin)) {
        // Else a user who forgot the FILE waits on a silent program.
        console_.Summary(TheSystemWords().readingTerminal);
      }
    }
    const std::unique_ptr<Target> target = MakeTarget();
    if (!target->Prepare()) {
      return;
    }
    Collect(files, target->Excluded());
    if (target->EachFileOnce()) {
      TakeEachFileOnce();
    }
    if (!target->Open()) {
      return;
    }
    ForEachFile(
        target->Shared(), [&target](const WalkItem& item) { target->Take(item); },
        target->Shared());
    target->Close();
  }

 private:
  // Where the stripped files go, chosen once for the run: standard output
  // or -o FILE (one shared output, in the walk's order), -o DIR, each file
  // in place, or only a report (--check, --diff).
  class Target {
   public:
    explicit Target(BatchRun& run) : run_(run) {}
    virtual ~Target() = default;
    // Before the walk; false when nothing can go out (already told).
    virtual bool Prepare() { return true; }
    // A folder of the output, which the walk leaves out.
    virtual std::optional<FileId> Excluded() const { return std::nullopt; }
    // Whether a file named twice goes through once.
    virtual bool EachFileOnce() const { return true; }
    // After the walk, before the first file; false as for `Prepare`.
    virtual bool Open() { return true; }
    // One output for all, in the walk's order: its failure ends the run.
    virtual bool Shared() const { return false; }
    // Strips `item` to its place. Throws IoError of the file.
    virtual void Take(const WalkItem& item) = 0;
    virtual void Close() {}

   protected:
    BatchRun& run_;
  };
  class SharedOutput;
  class FolderOutput;
  class InPlace;
  class CheckReport;
  class DiffReport;
  std::unique_ptr<Target> MakeTarget();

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

  // A file named twice (or under two names, or inside a folder also
  // named) is stripped once, where it first comes.
  void TakeEachFileOnce() {
    std::set<FileId> seen;
    std::erase_if(items_, [&seen](const WalkItem& item) {
      return item.path != "-" && item.id && !seen.insert(*item.id).second;
    });
  }

  // With -r and --exact, each include file of the walk is stripped in the
  // mode and asm context where the walk's other files include it, as the
  // compiler reads it there, not on its own.
  bool PlansIncludes() const { return options_.recursive && options_.Exact(); }

  // Each file in turn. An error names its file and the batch goes on,
  // unless it is an error of the shared output and `stopOnOutputError` is
  // set: then nothing more can go out. Where each file has an output of
  // its own (`inOrder` unset), the include files of a planned walk come
  // last, so that the files including them have told their contexts.
  void ForEachFile(bool stopOnOutputError, const std::function<void(const WalkItem&)>& strip,
                   bool inOrder = false) {
    if (options_.recursive && !options_.quiet && IsConsole(kStderr)) {
      console_.StartProgress(items_.size());
    }
    const bool includesLast = PlansIncludes() && !inOrder;
    for (const bool includes : {false, true}) {
      for (const WalkItem& item : items_) {
        if (includesLast && IsIncludeFile(item) != includes) {
          continue;
        }
        recording_ = includesLast && !includes;
        if (!StripOne(item, strip) && stopOnOutputError) {
          console_.EndProgress();
          return;
        }
      }
      if (!includesLast) {
        break;
      }
    }
    recording_ = false;
    console_.EndProgress();
  }

  // False when the shared output failed.
  bool StripOne(const WalkItem& item, const std::function<void(const WalkItem&)>& strip) {
    bool outputOk = true;
    try {
      filter_.ClearStats();
      told_.clear();
      strip(item);
      CountFile(item);
    } catch (const IoError& error) {
      console_.Error(error.name, error.reason);
      outputOk = !error.onOutput;
      inputFailed_ = inputFailed_ || !error.onOutput;
    } catch (const std::bad_alloc&) {
      console_.Error(item.path, "out of memory");
      inputFailed_ = true;
    }
    ReportStranded();
    console_.FileDone(item.size);
    return outputOk;
  }

  void ReportStranded() {
    for (const Stranded& file : TakeStranded()) {
      console_.Error(file.name, "temporary file could not be removed: " + file.reason);
    }
  }

  void CountFile(const WalkItem& item) {
    if (!options_.stats) {
      return;
    }
    ++files_;
    total_ += filter_.Stats();
    if (options_.verbose) {
      console_.Note(item.path == "-" ? "standard input" : item.path,
                    Describe(filter_.Stats(), options_.Reports()));
    }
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

  // For an output that follows the walk's order: the contexts in which the
  // files of the walk include the others, learnt beforehand by stripping
  // them into nothing, each streamed as the real pass streams it. Only
  // regular files are read twice; a pipe or device is read once, later,
  // and its includes do not count. Nothing to learn without include files.
  void LearnIncludeContexts() {
    if (std::none_of(items_.begin(), items_.end(),
                     [](const WalkItem& item) { return IsIncludeFile(item); })) {
      return;
    }
    firstPass_ = recording_ = true;
    OutputSink discard(OutputSink::kDiscard, "");
    for (const WalkItem& item : items_) {
      if (item.path == "-" || IsIncludeFile(item)) {
        continue;
      }
      try {
        const Fd in = OpenToRead(item);
        if (RegularFileId(in.get())) {
          filter_.Run(in.get(), item.path, discard);
        }
      } catch (const IoError&) {
        // Told in the real pass.
      } catch (const std::bad_alloc&) {
      }
    }
    firstPass_ = recording_ = false;
  }

  static bool IsIncludeFile(const WalkItem& item) {
    std::size_t leaf = item.path.size();
    while (leaf > 0 && !IsSeparator(item.path[leaf - 1])) {
      --leaf;
    }
    return HasExtension(item.path.substr(leaf), {"inc"});
  }

  // Sets up the filter for `item`; false when it must be left unchanged:
  // an include file that the walk includes in two different modes.
  bool Prepare(const WalkItem& item) {
    if (!PlansIncludes() || !IsIncludeFile(item)) {
      return true;
    }
    const auto found = item.id ? includedIn_.find(*item.id) : includedIn_.end();
    if (found == includedIn_.end()) {
      return true;
    }
    const auto asIs = [](const morvanta::IncludeContext& context) { return context.asIs; };
    if (std::any_of(found->second.begin(), found->second.end(), asIs)) {
      return false;  // after a macro not followed, told of where it is defined
    }
    if (found->second.size() > 1) {
      // Rightly left as it is, but its output cannot be what the compiler
      // reads both times: the run is incomplete, not failed.
      console_.Note(item.path, "included in different modes or asm contexts; left unchanged");
      incomplete_ = true;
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
  // Where the include files of the walk are included.
  std::map<FileId, std::vector<morvanta::IncludeContext>> includedIn_;
  // Which file each include file's name led to.
  std::map<std::string, std::optional<FileId>> includeIds_;
  bool recording_ = false;  // whether includes now met are learnt
  bool firstPass_ = false;  // stripping only to learn them
  bool incomplete_ = false;
  std::unordered_set<std::string> told_;  // the include names found missing for this input
  bool inputFailed_ = false;
  bool found_ = false;
  std::size_t files_ = 0;
  FileStats total_;
  std::vector<WalkItem> items_;
  std::optional<std::set<FileId>> inputs_;
};

// Standard output, or -o FILE by way of a temporary file renamed over it.
class BatchRun::SharedOutput : public BatchRun::Target {
 public:
  using Target::Target;

  bool EachFileOnce() const override { return false; }
  bool Shared() const override { return true; }

  bool Open() override {
    int fd = kStdout;
    try {
      if (!run_.options_.output.empty()) {
        shown_ = run_.options_.output;
        file_ = OutputFile::Named(shown_);
        if (run_.RefuseInputsThatAre(file_->Existing())) {
          return false;
        }
        fd = file_->Open();
      } else if (run_.RefuseInputsThatAre(RegularFileId(kStdout))) {
        return false;
      }
    } catch (const IoError& error) {
      run_.console_.Error(error.name, error.reason);
      return false;
    }
    if (run_.PlansIncludes()) {
      run_.LearnIncludeContexts();
    }
    out_.emplace(fd, shown_);
    return true;
  }

  void Take(const WalkItem& item) override {
    const Fd in = OpenToRead(item);
    run_.StripOrCopy(item, ReadFrom(in), *out_);
  }

  void Close() override {
    if (out_->Failed()) {
      return;  // Already reported; nothing more can be written.
    }
    try {
      out_->Flush();
      // A file that would miss an input's part is not worth the old one.
      if (file_ && !file_->Direct() && run_.inputFailed_) {
        throw IoError{shown_, "not written, as an input could not be read; left as it was", true};
      }
      if (file_) {
        file_->Commit();
      }
    } catch (const IoError& error) {
      run_.console_.Error(error.name, error.reason);
    }
    file_.reset();
    run_.ReportStranded();
  }

 private:
  std::string shown_ = "standard output";
  std::unique_ptr<OutputFile> file_;
  std::optional<OutputSink> out_;
};

// -r -o DIR: each output at its file's place below DIR.
class BatchRun::FolderOutput : public BatchRun::Target {
 public:
  using Target::Target;

  bool Prepare() override {
    try {
      folder_ = OutputFolder::Open(run_.options_.output);
    } catch (const IoError& error) {
      run_.console_.Error(error.name, error.reason);
      return false;
    }
    return true;
  }

  // The output folder inside an input tree is not input.
  std::optional<FileId> Excluded() const override { return folder_->Id(); }
  bool EachFileOnce() const override { return false; }

  void Take(const WalkItem& item) override {
    const std::unique_ptr<OutputFile> file = folder_->Place(item.relative);
    if (const std::optional<FileId> existing = file->Existing()) {
      if (const auto earlier = written_.find(*existing); earlier != written_.end()) {
        throw IoError{item.path, "would overwrite the output of " + EscapeName(earlier->second)};
      }
      if (run_.IsInput(*existing)) {
        throw IoError{item.path, "input file is output file"};
      }
    }
    const Fd in = OpenToRead(item, true);
    OutputSink sink(file->Open(in ? in.get() : -1), Join(run_.options_.output, item.relative));
    run_.StripOrCopy(item, ReadFrom(in), sink);
    sink.Flush();
    if (const std::optional<FileId> id = file->Commit()) {
      written_.emplace(*id, item.path);
    }
  }

 private:
  std::unique_ptr<OutputFolder> folder_;
  // Two files may land on one output: the same relative name below two
  // arguments, or names that differ only in case on a file system that
  // does not tell case. The first keeps its output.
  std::map<FileId, std::string> written_;
};

// -i: each file replaced by its output, only when something was removed.
class BatchRun::InPlace : public BatchRun::Target {
 public:
  using Target::Target;

  void Take(const WalkItem& item) override {
    if (!run_.Prepare(item)) {
      return;
    }
    Rewrite rewrite = OpenRewrite(item);
    OutputSink sink(rewrite.output->Open(), item.path);
    if (!run_.filter_.Run(rewrite.input.get(), item.path, sink)) {
      return;  // Leave the original, and its modification time, alone.
    }
    sink.Flush();
    rewrite.Commit();
  }
};

// --check: the name of every input with something to remove, on stdout;
// the output itself goes nowhere.
class BatchRun::CheckReport : public BatchRun::Target {
 public:
  using Target::Target;

  void Take(const WalkItem& item) override {
    const Fd in = OpenToRead(item);
    if (run_.Prepare(item) && run_.filter_.Run(ReadFrom(in), item.path, discard_)) {
      run_.found_ = true;
      Say(EscapeName(item.path) + "\n");
    }
  }

 protected:
  static void Say(const std::string& text) {
    if (!PutStandardOutput(text) && errno == EPIPE) {
      throw BrokenPipe{};
    }
  }

 private:
  OutputSink discard_{OutputSink::kDiscard, ""};
};

// --diff: what would change, as a unified diff on stdout. Each file is
// read once, whole, and the engine runs on that copy: the diff needs the
// text before and after, and, with -e, the text with every line kept,
// which pairs each line with what it became. A file saved again while it
// is read can then not mix two versions into one diff.
class BatchRun::DiffReport : public BatchRun::CheckReport {
 public:
  explicit DiffReport(BatchRun& run) : CheckReport(run) {
    if (run.options_.strip.cutEmptyLines) {
      morvanta::StripOptions keepLines = run.options_.strip;
      keepLines.cutEmptyLines = false;
      aligned_.emplace(keepLines);
      aligned_->FollowIncludes(run.options_.includeDirs, {});
    }
  }

  void Take(const WalkItem& item) override {
    Filter& filter = run_.filter_;
    if (!run_.Prepare(item)) {
      return;
    }
    const std::optional<morvanta::IncludeContext> start = filter.Start();
    std::string before;
    OutputSink original(before);
    filter.Copy(OpenToRead(item, true).get(), item.path, original);
    original.Flush();
    std::string after;
    OutputSink stripped(after);
    if (!filter.Run(before, item.path, stripped)) {
      return;
    }
    stripped.Flush();
    std::string whole;
    if (aligned_) {
      if (start) {
        aligned_->StartAsIncludedIn(*start);
      }
      OutputSink kept(whole);
      aligned_->Run(before, item.path, kept);
      kept.Flush();
    }
    const std::string diff = UnifiedDiff(item.path, before, aligned_ ? whole : after, after);
    if (!diff.empty()) {
      run_.found_ = true;
      Say(diff);
    }
  }

 private:
  std::optional<Filter> aligned_;
};

std::unique_ptr<BatchRun::Target> BatchRun::MakeTarget() {
  if (options_.check) {
    return std::make_unique<CheckReport>(*this);
  }
  if (options_.diff) {
    return std::make_unique<DiffReport>(*this);
  }
  if (options_.inPlace) {
    return std::make_unique<InPlace>(*this);
  }
  if (options_.recursive && !options_.output.empty()) {
    return std::make_unique<FolderOutput>(*this);
  }
  return std::make_unique<SharedOutput>(*this);
}

}  // namespace

int RunBatch(const Options& options, Console& console) {
  BatchRun run(options, console);
  try {
    run.Run();
    run.Summarise();
  } catch (const BrokenPipe&) {
    // Quiet, but an earlier failure still counts.
    console.EndProgress();
  }
  if (options.Reports()) {
    // As diff, cmp and grep: 1 is an answer, trouble is 2.
    if (console.Failed()) {
      return kExitCheckTrouble;
    }
    if (run.Found()) {
      return kExitCheckFound;
    }
  } else if (console.Failed()) {
    return kExitFileFailed;
  }
  return run.Incomplete() ? kExitIncomplete : kExitOk;
}

}  // namespace morvanta::cli
