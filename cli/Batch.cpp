// SPDX-License-Identifier: GPL-3.0-or-later
#include "Batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "Diff.h"
#include "Fd.h"
#include "Files.h"
#include "Filter.h"
#include "Includes.h"
#include "Lookahead.h"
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

// One call of an include hook, made on a worker and told in its file's turn.
struct HookCall {
  enum class Kind { Missing, Found, Warned, Noted };
  Kind kind;
  std::string first;
  std::string second;
  morvanta::IncludeContext context{};
};

// What a worker made of one file before its turn.
struct Ahead {
  bool usable = false;             // else the file is done in its turn, as by one job
  std::optional<FileStamp> stamp;  // of the file it read
  std::string output;              // what goes out, or --diff's diff
  bool removed = false;
  FileStats stats;
  std::vector<HookCall> calls;
};

// A file's output held by a worker until its turn; one that would pass
// this is done in its turn instead, so memory stays bounded per worker.
constexpr std::size_t kAheadLimit = std::size_t{1} << 20;
// Files a worker may hold done before their turn: enough that a file slow
// to write does not stop the workers, few enough to bound memory.
constexpr std::size_t kAheadFiles = 8;

class BatchRun {
 public:
  BatchRun(const Options& options, Console& console)
      : options_(options), console_(console), filter_(options.strip) {
    hooks_ = {.missing =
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
                  }};
    filter_.FollowIncludes(options.includeDirs, hooks_, memory_);
    jobs_ = options.jobs != 0 ? options.jobs : std::max(1U, std::thread::hardware_concurrency());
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
    ForEachFile(*target);
    target->Close();
  }

 private:
  struct Worker;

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
    // What a worker does of `Take` before the file's turn, with `worker`'s
    // filters, into `ahead`: it tells nothing and writes no file. Throws
    // when the file is better done in its turn.
    virtual void Ready(const WalkItem& item, Worker& worker, Ahead& ahead) = 0;
    // `Take`, in the file's turn, with what a worker made of it.
    virtual void TakeReady(const WalkItem& item, const Ahead& ahead) = 0;
    virtual void Close() {}

   protected:
    BatchRun& run_;
  };
  // A thread's own filters, for the files it does ahead of their turn.
  struct Worker {
    explicit Worker(const morvanta::StripOptions& options) : filter(options) {}
    Filter filter;
    std::optional<Filter> aligned;  // --diff with -e
    Ahead* into = nullptr;          // the file at hand
    FolderCache folders;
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
  // unless it is an error of the shared output: then nothing more can go
  // out. Where each file has an output of its own, the include files of a
  // planned walk come last, so that the files including them have told
  // their contexts.
  void ForEachFile(Target& target) {
    if (options_.recursive && !options_.quiet && IsConsole(kStderr)) {
      console_.StartProgress(items_.size());
    }
    const bool includesLast = PlansIncludes() && !target.Shared();
    for (const bool includes : {false, true}) {
      std::vector<const WalkItem*> list;
      for (const WalkItem& item : items_) {
        if (!includesLast || IsIncludeFile(item) == includes) {
          list.push_back(&item);
        }
      }
      recording_ = includesLast && !includes;
      if (!StripAll(list, target)) {
        break;
      }
      if (!includesLast) {
        break;
      }
    }
    recording_ = false;
    console_.EndProgress();
  }

  // The files of `list` in turn, done ahead where there are jobs for it;
  // false when the shared output failed.
  bool StripAll(const std::vector<const WalkItem*>& list, Target& target) {
    auto ahead = LookAhead(list, [&target](const WalkItem& item, Worker& worker, Ahead& into) {
      target.Ready(item, worker, into);
    });
    for (const WalkItem* item : list) {
      Ahead* done = ahead ? &ahead->Next() : nullptr;
      const bool ok = StripOne(*item, [&target, done](const WalkItem& file) {
        if (done && done->usable) {
          target.TakeReady(file, *done);
        } else {
          target.Take(file);
        }
      });
      if (ahead) {
        ahead->Done();
        DropWorkersWhenStarved(ahead);
      }
      if (!ok && target.Shared()) {
        return false;
      }
    }
    return true;
  }

  // Once a worker ran out of memory, the rest is done as by one job, with
  // the memory the workers held.
  void DropWorkersWhenStarved(std::unique_ptr<Lookahead<Ahead>>& ahead) {
    if (starved_) {
      ahead.reset();
      workers_.clear();
      jobs_ = 1;
    }
  }

  // Workers that run `work` on the files of `list` ahead of their turn;
  // none with one job, or with one file. A file a worker cannot do, or
  // whose output would be too large to hold, is left to its turn.
  // Standard input is read once, in its turn.
  std::unique_ptr<Lookahead<Ahead>> LookAhead(
      const std::vector<const WalkItem*>& list,
      std::function<void(const WalkItem&, Worker&, Ahead&)> work) {
    if (jobs_ < 2 || list.size() < 2) {
      return nullptr;
    }
    while (workers_.size() < jobs_) {
      workers_.push_back(MakeWorker());
    }
    std::unique_ptr<Lookahead<Ahead>> ahead;
    StartQuietThreads([&] {
      ahead = std::make_unique<Lookahead<Ahead>>(
          list.size(), jobs_, kAheadFiles * jobs_,
          [this, &list, work = std::move(work)](std::size_t k, std::size_t w, Ahead& ahead) {
            const WalkItem& item = *list[k];
            if (item.path == "-") {
              return;
            }
            Worker& worker = *workers_[w];
            worker.into = &ahead;
            worker.filter.StartFresh();
            worker.filter.ClearStats();
            try {
              work(item, worker, ahead);
              ahead.usable = true;
            } catch (const std::bad_alloc&) {
              ahead = Ahead{};
              starved_ = true;
            } catch (...) {
              ahead = Ahead{};  // its turn meets the same trouble, and tells it
            }
            worker.into = nullptr;
          });
    });
    return ahead->Working() ? std::move(ahead) : nullptr;
  }

  std::unique_ptr<Worker> MakeWorker() {
    auto worker = std::make_unique<Worker>(options_.strip);
    Worker* self = worker.get();
    const auto record = [self](HookCall::Kind kind) {
      return [self, kind](const std::string& first, const std::string& second) {
        self->into->calls.push_back({kind, first, second});
      };
    };
    worker->filter.FollowIncludes(
        options_.includeDirs,
        {.missing = record(HookCall::Kind::Missing),
         .found =
             [self](const std::string& path, const morvanta::IncludeContext& context) {
               self->into->calls.push_back({HookCall::Kind::Found, path, {}, context});
             },
         .warned = record(HookCall::Kind::Warned),
         .noted = record(HookCall::Kind::Noted)},
        memory_);
    if (options_.diff && options_.strip.cutEmptyLines) {
      worker->aligned.emplace(AlignedOptions());
      worker->aligned->FollowIncludes(options_.includeDirs, {}, memory_);
    }
    return worker;
  }

  // For --diff with -e: the same, with every line kept.
  morvanta::StripOptions AlignedOptions() const {
    morvanta::StripOptions keepLines = options_.strip;
    keepLines.cutEmptyLines = false;
    return keepLines;
  }

  // Tells, in a file's turn, what its include files told a worker.
  void Replay(const Ahead& ahead) {
    for (const HookCall& call : ahead.calls) {
      switch (call.kind) {
        case HookCall::Kind::Missing:
          hooks_.missing(call.first, call.second);
          break;
        case HookCall::Kind::Found:
          hooks_.found(call.first, call.context);
          break;
        case HookCall::Kind::Warned:
          hooks_.warned(call.first, call.second);
          break;
        case HookCall::Kind::Noted:
          hooks_.noted(call.first, call.second);
          break;
      }
    }
  }

  // The file at hand is as a worker made it: its include files' calls are
  // told, and its stats are the worker's.
  void Adopt(const Ahead& ahead) {
    Replay(ahead);
    aheadStats_ = &ahead.stats;
  }

  // False when the shared output failed.
  bool StripOne(const WalkItem& item, const std::function<void(const WalkItem&)>& strip) {
    bool outputOk = true;
    try {
      filter_.ClearStats();
      filter_.StartFresh();  // whatever an earlier file's trouble left
      aheadStats_ = nullptr;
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
    const FileStats& stats = aheadStats_ ? *aheadStats_ : filter_.Stats();
    ++files_;
    total_ += stats;
    if (options_.verbose) {
      console_.Note(item.path == "-" ? "standard input" : item.path,
                    Describe(stats, options_.Reports()));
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
  // them into nothing, each streamed as the real pass streams it; a file
  // that names no include file is only read through. Only regular files
  // are read twice; a pipe or device is read once, later, and its includes
  // do not count. Nothing to learn without include files.
  void LearnIncludeContexts() {
    if (std::none_of(items_.begin(), items_.end(),
                     [](const WalkItem& item) { return IsIncludeFile(item); })) {
      return;
    }
    std::vector<const WalkItem*> list;
    for (const WalkItem& item : items_) {
      if (item.path != "-" && !IsIncludeFile(item)) {
        list.push_back(&item);
      }
    }
    firstPass_ = recording_ = true;
    auto ahead = LookAhead(list, [](const WalkItem& item, Worker& worker, Ahead&) {
      const Fd in = OpenToRead(item, true, &worker.folders);
      worker.filter.RunForIncludes(in.get(), item.path);
    });
    for (const WalkItem* item : list) {
      if (const Ahead* done = ahead ? &ahead->Next() : nullptr; done && done->usable) {
        Replay(*done);
      } else {
        try {
          const Fd in = OpenToRead(*item, false, &folders_);
          if (RegularFileId(in.get())) {
            filter_.RunForIncludes(in.get(), item->path);
          }
        } catch (const IoError&) {
          // Told in the real pass.
        } catch (const std::bad_alloc&) {
        }
      }
      if (ahead) {
        ahead->Done();
        DropWorkersWhenStarved(ahead);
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

  // Sets up `filter`, when given, for `item`; false when the file must be
  // left unchanged: an include file that the walk includes in two
  // different modes, which `tell` tells. Workers call it untold, which
  // changes nothing of the run's.
  bool Plan(const WalkItem& item, Filter* filter, bool tell) {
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
      if (tell) {
        // Rightly left as it is, but its output cannot be what the compiler
        // reads both times: the run is incomplete, not failed.
        console_.Note(item.path, "included in different modes or asm contexts; left unchanged");
        incomplete_ = true;
      }
      return false;
    }
    if (filter) {
      filter->StartAsIncludedIn(found->second.front());
    }
    return true;
  }
  bool Prepare(const WalkItem& item) { return Plan(item, &filter_, true); }

  // `item`, open as `inFd`, stripped into `out` by `filter`, or copied as
  // it is when it must be left unchanged.
  void StripOrCopy(const WalkItem& item, int inFd, OutputSink& out) {
    StripOrCopy(item, inFd, out, filter_, true);
  }
  void StripOrCopy(const WalkItem& item, int inFd, OutputSink& out, Filter& filter, bool tell) {
    if (Plan(item, &filter, tell)) {
      filter.Run(inFd, item.path, out);
    } else {
      filter.Copy(inFd, item.path, out);
    }
  }

  // A worker's output of `item` into `ahead`, as `StripOrCopy` makes it.
  void Ready(const WalkItem& item, Worker& worker, Ahead& ahead) {
    const Fd in = OpenToRead(item, true, &worker.folders);
    ahead.stamp = StampOf(in.get());
    ahead.output.reserve(std::min<std::uintmax_t>(item.size, kAheadLimit));
    OutputSink sink(ahead.output, kAheadLimit);
    StripOrCopy(item, in.get(), sink, worker.filter, false);
    sink.Flush();
    ahead.stats = worker.filter.Stats();
  }

  const Options& options_;
  Console& console_;
  // What include files did, for every file and job of the run.
  std::shared_ptr<morvanta::IncludeMemory> memory_ = morvanta::MakeIncludeMemory();
  Filter filter_;
  Filter::IncludeHooks hooks_;  // the run's, which workers' calls are told to
  unsigned jobs_ = 1;
  std::atomic<bool> starved_ = false;  // a worker ran out of memory
  std::vector<std::unique_ptr<Worker>> workers_;
  const FileStats* aheadStats_ = nullptr;  // of the file at hand, when a worker made it
  FolderCache folders_;                    // this thread's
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
    const Fd in = OpenToRead(item, false, &run_.folders_);
    run_.StripOrCopy(item, ReadFrom(in), *out_);
  }
  void Ready(const WalkItem& item, Worker& worker, Ahead& ahead) override {
    run_.Ready(item, worker, ahead);
  }
  void TakeReady(const WalkItem& item, const Ahead& ahead) override {
    run_.Plan(item, nullptr, true);
    run_.Adopt(ahead);
    out_->Write(ahead.output);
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

  void Take(const WalkItem& item) override { Write(item, nullptr); }
  void Ready(const WalkItem& item, Worker& worker, Ahead& ahead) override {
    run_.Ready(item, worker, ahead);
  }
  void TakeReady(const WalkItem& item, const Ahead& ahead) override { Write(item, &ahead); }

 private:
  // `item`'s output, as a worker made it when it read the file that is
  // there now, or else made here.
  void Write(const WalkItem& item, const Ahead* ahead) {
    const std::unique_ptr<OutputFile> file = folder_->Place(item.relative);
    if (const std::optional<FileId> existing = file->Existing()) {
      if (const auto earlier = written_.find(*existing); earlier != written_.end()) {
        throw IoError{item.path, "would overwrite the output of " + EscapeName(earlier->second)};
      }
      if (run_.IsInput(*existing)) {
        throw IoError{item.path, "input file is output file"};
      }
    }
    const Fd in = OpenToRead(item, true, &run_.folders_);
    OutputSink sink(file->Open(in ? in.get() : -1), Join(run_.options_.output, item.relative));
    if (ahead && in && StampOf(in.get()) == ahead->stamp) {
      run_.Plan(item, nullptr, true);
      run_.Adopt(*ahead);
      sink.Write(ahead->output);
    } else {
      run_.StripOrCopy(item, ReadFrom(in), sink);
    }
    sink.Flush();
    if (const std::optional<FileId> id = file->Commit()) {
      written_.emplace(*id, item.path);
    }
  }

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

  void Take(const WalkItem& item) override { Replace(item, nullptr); }
  void Ready(const WalkItem& item, Worker& worker, Ahead& ahead) override {
    if (!run_.Plan(item, &worker.filter, false)) {
      return;
    }
    const Fd in = OpenToRead(item, true, &worker.folders);
    ahead.stamp = StampOf(in.get());
    OutputSink sink(ahead.output, kAheadLimit);
    ahead.removed = worker.filter.Run(in.get(), item.path, sink);
    sink.Flush();
    ahead.stats = worker.filter.Stats();
  }
  void TakeReady(const WalkItem& item, const Ahead& ahead) override { Replace(item, &ahead); }

 private:
  // `item` replaced by its output, as a worker made it when it read the
  // file that is there now, or else made here.
  void Replace(const WalkItem& item, const Ahead* ahead) {
    if (!run_.Prepare(item)) {
      return;
    }
    Rewrite rewrite = OpenRewrite(item, &run_.folders_);
    OutputSink sink(rewrite.output->Open(), item.path);
    bool removed = false;
    if (ahead && StampOf(rewrite.input.get()) == ahead->stamp) {
      run_.Adopt(*ahead);
      removed = ahead->removed;
      if (removed) {
        sink.Write(ahead->output);
      }
    } else {
      removed = run_.filter_.Run(rewrite.input.get(), item.path, sink);
    }
    if (!removed) {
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
    const Fd in = OpenToRead(item, false, &run_.folders_);
    if (run_.Prepare(item) && run_.filter_.Run(ReadFrom(in), item.path, discard_)) {
      Found(EscapeName(item.path) + "\n");
    }
  }
  void Ready(const WalkItem& item, Worker& worker, Ahead& ahead) override {
    const Fd in = OpenToRead(item, true, &worker.folders);
    OutputSink discard(OutputSink::kDiscard, "");
    ahead.removed =
        run_.Plan(item, &worker.filter, false) && worker.filter.Run(in.get(), item.path, discard);
    ahead.stats = worker.filter.Stats();
  }
  void TakeReady(const WalkItem& item, const Ahead& ahead) override {
    if (run_.Plan(item, nullptr, true)) {
      run_.Adopt(ahead);
      if (ahead.removed) {
        Found(EscapeName(item.path) + "\n");
      }
    }
  }

 protected:
  // `text` on standard output, of an input with something to remove.
  void Found(const std::string& text) {
    run_.found_ = true;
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
      aligned_.emplace(run.AlignedOptions());
      aligned_->FollowIncludes(run.options_.includeDirs, {}, run.memory_);
    }
  }

  void Take(const WalkItem& item) override {
    std::string diff;
    if (run_.Prepare(item) && Diff(item, run_.filter_, aligned_, &run_.folders_, diff)) {
      Show(diff);
    }
  }
  void Ready(const WalkItem& item, Worker& worker, Ahead& ahead) override {
    if (run_.Plan(item, &worker.filter, false)) {
      ahead.removed =
          Diff(item, worker.filter, worker.aligned, &worker.folders, ahead.output, kAheadLimit);
      ahead.stats = worker.filter.Stats();
    }
  }
  void TakeReady(const WalkItem& item, const Ahead& ahead) override {
    if (run_.Plan(item, nullptr, true)) {
      run_.Adopt(ahead);
      if (ahead.removed) {
        Show(ahead.output);
      }
    }
  }

 private:
  // Whether `filter` removes something from `item`, and then the diff in
  // `diff`; no copy of the file or its output may pass `limit` bytes.
  static bool Diff(const WalkItem& item, Filter& filter, std::optional<Filter>& aligned,
                   FolderCache* folders, std::string& diff, std::size_t limit = SIZE_MAX) {
    const std::optional<morvanta::IncludeContext> start = filter.Start();
    std::string before;
    OutputSink original(before, limit);
    filter.Copy(OpenToRead(item, true, folders).get(), item.path, original);
    original.Flush();
    std::string after;
    OutputSink stripped(after, limit);
    if (!filter.Run(before, item.path, stripped)) {
      return false;
    }
    stripped.Flush();
    std::string whole;
    if (aligned) {
      if (start) {
        aligned->StartAsIncludedIn(*start);
      }
      OutputSink kept(whole, limit);
      aligned->Run(before, item.path, kept);
      kept.Flush();
    }
    diff = UnifiedDiff(item.path, before, aligned ? whole : after, after);
    return true;
  }

  void Show(const std::string& diff) {
    if (!diff.empty()) {
      Found(diff);
    }
  }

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
  } catch (const std::bad_alloc&) {
    // Out of memory outside any one file: what was written stays, what
    // was being written is thrown away, and nothing more can be done.
    console.EndProgress();
    console.Summary("out of memory; stopped");
    return options.Reports() ? kExitCheckTrouble : kExitFileFailed;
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
