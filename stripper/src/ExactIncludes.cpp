// SPDX-License-Identifier: GPL-3.0-or-later
// The exact engine's include files: each read where the compiler would
// read it, for the state it leaves, and once only for each state it starts
// in, so that no nesting of includes costs more than the files do. What a
// reading did is recorded, so that the same file met again, in an input of
// its own or this one, is done again without reading it.

#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "ExactPipeline.h"

namespace morvanta {

// What an include file changes of the state the file that includes it
// goes on in, as the compiler carries it: the mode (whether comments nest),
// the asm reader and how far the module header has come, and the symbols
// it defines and undefines, which `Run` holds for both. Whether the
// include stands in an asm block reaches it through its context but comes
// not back, as the compiler ends an include file at its end; an open
// {$if} block does not either, as the compiler takes every include file
// as a whole.
struct ExactPipeline::Carried {
  bool nesting = false;
  bool macPas = false;
  bool caretAfter = false;  // the include's last token is one a caret follows
  bool intelAsm = false;
  ModuleHeader::Stage header = ModuleHeader::Stage::Start;
  // A comment the include file leaves open runs on in its includer: the
  // compiler's skip routines read on from the include's end into the text
  // after the directive. It is kept there, as its opening stays in the
  // include file, which this run does not rewrite.
  State comment = State::Code;
  std::size_t depth = 0;
  // A macro the engine does not follow was defined: nothing after it, in
  // the include or its includer, is changed.
  bool asIs = false;
};

namespace {

// What tells one text from another read at the same path in the same run:
// its size and a hash of each half. A file changed in the run, so that the
// hashes no longer tell it apart, yields a result right for its old text.
struct TextId {
  std::size_t size = 0;
  std::size_t first = 0;
  std::size_t second = 0;
  friend bool operator==(const TextId&, const TextId&) = default;
};

TextId IdOf(std::string_view text) {
  const std::hash<std::string_view> hash;
  const std::size_t half = text.size() / 2;
  return {text.size(), hash(text.substr(0, half)), hash(text.substr(half))};
}

// Whether `text` is the one `id` was taken of: hashed only when the sizes agree.
bool IsTextOf(const TextId& id, std::string_view text) {
  return id.size == text.size() && id == IdOf(text);
}

}  // namespace

// What one reading of an include file did, in order: the symbols it set,
// what it warned and noted, the lookups that found nothing, and the
// includes it read, each with its own trace. Of the symbols, it depends
// only on those it asked of before setting them: with the same text, start
// and answers, a reading does the same again.
struct ExactPipeline::Trace {
  struct Event {
    enum class Kind : std::uint8_t { Set, Warn, Note, Missing, Nested };
    Kind kind = Kind::Set;
    bool defined = false;  // of a Set
    // Set and Missing: the name; Warn and Note: the path of the file; Nested:
    // its key within an input, the symbols apart.
    std::string first;
    std::string second;      // Warn and Note: the words; Missing: the file naming it
    IncludeContext context;  // of a Missing lookup
    std::shared_ptr<const Trace> nested;
  };
  // The lookup that found the file, and what it found. A text not told
  // apart (no memory to recall it from) cannot be checked, so the trace
  // serves only the input that read it.
  std::string name;
  std::string from;
  IncludeContext context;
  std::string path;
  std::optional<TextId> text;
  // What it and its includes asked first, and every name they set.
  std::vector<std::pair<std::string, std::optional<bool>>> asked;
  std::vector<std::string> written;
  std::vector<Event> events;
  Carried end;
  bool looksUp = false;  // it or an include of it looks a file up
  bool warns = false;
  bool notes = false;
  bool checkable = true;  // every text it found is told apart
  // About the bytes it holds; its includes' traces count where they are
  // kept themselves.
  std::size_t weight = 0;
};

struct ExactPipeline::Run {
  Symbols symbols;
  IncludeReader reader;
  std::function<void(std::string_view, std::string_view)> warn;
  std::function<void(std::string_view, std::string_view)> note;
  bool noted = false;    // an undecided {$if} was told of
  bool tooDeep = false;  // the compiler stopped at an include nested too deep
  // By `IncludeKey` and the symbols' fingerprint: the same include in the
  // same state does the same, here these changes to the symbols.
  struct Known {
    std::shared_ptr<const Trace> trace;
    std::vector<Symbols::Change> changes;
  };
  std::unordered_map<std::string, Known> known;
  std::shared_ptr<IncludeMemory> memory;
  Recording* recording = nullptr;  // of the include file being read, innermost
  // The traces whose files this input found as they were.
  std::unordered_set<std::shared_ptr<const Trace>> verified;
};

// Records the reading of an include file while it lasts, as the symbols'
// observer, within the reading of the file that includes it.
struct ExactPipeline::Recording final : Symbols::Observer {
  explicit Recording(Run& run) : run_(run), outer_(run.recording) {
    run.recording = this;
    run.symbols.Observe(this);
  }
  ~Recording() {
    run_.recording = outer_;
    run_.symbols.Observe(outer_);
  }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  void Asked(const std::string& upper, std::optional<bool> answer) override {
    if (!written_.contains(upper) && asked_.insert(upper).second) {
      trace.asked.emplace_back(upper, answer);
    }
  }
  void Set(const std::string& upper, bool defined) override {
    Wrote(upper);
    trace.events.push_back({Trace::Event::Kind::Set, defined, upper, {}, {}, nullptr});
  }
  void Told(Trace::Event::Kind kind, std::string_view path, std::string_view words) {
    (kind == Trace::Event::Kind::Warn ? trace.warns : trace.notes) = true;
    trace.events.push_back({kind, false, std::string(path), std::string(words), {}, nullptr});
  }
  void Missing(std::string_view name, std::string_view from, const IncludeContext& context) {
    trace.looksUp = true;
    trace.events.push_back({Trace::Event::Kind::Missing, false, std::string(name),
                            std::string(from), context, nullptr});
  }
  void Nested(std::string key, const std::shared_ptr<const Trace>& nested) {
    // An include met again adds nothing to what was asked and written.
    if (merged_.insert(nested.get()).second) {
      for (const auto& [upper, answer] : nested->asked) {
        Asked(upper, answer);
      }
      for (const std::string& upper : nested->written) {
        Wrote(upper);
      }
    }
    trace.looksUp = true;
    trace.warns = trace.warns || nested->warns;
    trace.notes = trace.notes || nested->notes;
    trace.checkable = trace.checkable && nested->checkable;
    trace.events.push_back({Trace::Event::Kind::Nested, false, std::move(key), {}, {}, nested});
  }

  Trace trace;

 private:
  void Wrote(const std::string& upper) {
    if (written_.insert(upper).second) {
      trace.written.push_back(upper);
    }
  }

  Run& run_;
  Recording* outer_;
  std::unordered_set<std::string> written_;
  std::unordered_set<std::string> asked_;
  std::unordered_set<const Trace*> merged_;
};

}  // namespace morvanta

// The traces of include files, by path, text and the context they start
// in, for every input that shares them. Bounded: past `kMaxBytes` all are
// dropped and recorded again as files are read.
class morvanta::IncludeMemory {
 public:
  using Trace = ExactPipeline::Trace;

  struct Found {
    TextId text;
    std::vector<std::shared_ptr<const Trace>> traces;
  };
  std::optional<Found> Find(const std::string& path, const std::string& start) {
    const std::lock_guard lock(mutex_);
    const auto file = files_.find(path);
    if (file == files_.end()) {
      return std::nullopt;
    }
    const auto traces = file->second.byStart.find(start);
    if (traces == file->second.byStart.end()) {
      return std::nullopt;
    }
    return Found{file->second.text, traces->second};
  }

  void Keep(const std::string& start, const std::shared_ptr<const Trace>& trace) {
    const std::lock_guard lock(mutex_);
    File& file = files_[trace->path];
    if (file.text != *trace->text) {
      bytes_ -= file.bytes;
      file = File{*trace->text, {}, 0};
    }
    // A file read in ever new symbols keeps only its latest traces.
    std::vector<std::shared_ptr<const Trace>>& traces = file.byStart[start];
    if (traces.size() >= kMaxTraces) {
      traces.clear();
    }
    traces.push_back(trace);
    file.bytes += trace->weight;
    bytes_ += trace->weight;
    if (bytes_ > kMaxBytes) {
      files_.clear();
      bytes_ = 0;
    }
  }

 private:
  static constexpr std::size_t kMaxBytes = std::size_t{32} << 20;
  static constexpr std::size_t kMaxTraces = 64;
  struct File {
    TextId text;
    std::unordered_map<std::string, std::vector<std::shared_ptr<const Trace>>> byStart;
    std::size_t bytes = 0;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, File> files_;
  std::size_t bytes_ = 0;
};

namespace morvanta {

std::shared_ptr<IncludeMemory> MakeIncludeMemory() {
  return std::make_shared<IncludeMemory>();
}

std::shared_ptr<ExactPipeline::Run> ExactPipeline::NewRun(const StripOptions& options) {
  auto run = std::make_shared<Run>();
  run->symbols = Symbols(options.defines);
  run->reader = options.includes;
  run->warn = options.warn;
  run->note = options.note;
  run->memory = options.includeMemory;
  return run;
}

ExactPipeline::Carried ExactPipeline::Carry() const noexcept {
  const bool inComment = state_ == State::BraceComment || state_ == State::ParenComment;
  return {nesting_,
          macPas_,
          caretAfter_,
          intelAsm_,
          header_.stage(),
          inComment ? state_ : State::Code,
          inComment ? depth_ : 0,
          asIs_};
}

void ExactPipeline::TakeBack(const Carried& carried) noexcept {
  nesting_ = carried.nesting;
  macPas_ = carried.macPas;
  caretAfter_ = carried.caretAfter;
  intelAsm_ = carried.intelAsm;
  header_.set_stage(carried.header);
  asIs_ = carried.asIs;
  if (carried.comment != State::Code) {
    state_ = carried.comment;
    depth_ = carried.depth;
    keeping_ = true;
  }
}

Symbols& ExactPipeline::SharedSymbols() noexcept {
  return run_->symbols;
}

void ExactPipeline::NoteUndecided() {
  Run& run = *run_;
  constexpr std::string_view kWords =
      "an {$if} condition whose value cannot be known here; a mode directive under it does not "
      "count";
  // Recorded whether told or not: another input may not have told it yet.
  if (run.recording != nullptr) {
    run.recording->Told(Trace::Event::Kind::Note, path_, kWords);
  }
  if (run.note && !run.noted) {
    run.noted = true;
    run.note(path_, kWords);
  }
}

void ExactPipeline::Warn(std::string_view message) const {
  if (run_->recording != nullptr) {
    run_->recording->Told(Trace::Event::Kind::Warn, path_, message);
  }
  if (run_->warn) {
    run_->warn(path_, message);
  }
}

bool ExactPipeline::FollowsIncludes() const noexcept {
  return static_cast<bool>(run_->reader);
}

std::string ExactPipeline::IncludeKey(std::string_view name) const {
  std::string key(name);
  key += '\0';
  key += path_;
  key += '\0';
  key += StartKey();
  return key;
}

std::string ExactPipeline::KnownKey(const std::string& includeKey) const {
  std::string key = includeKey;
  const std::uint64_t fingerprint = run_->symbols.Fingerprint();
  key.append(reinterpret_cast<const char*>(&fingerprint), sizeof fingerprint);
  return key;
}

std::string ExactPipeline::StartKey() const {
  std::string key;
  key += static_cast<char>(includeDepth_);
  key += static_cast<char>(nesting_ + intelAsm_ * 2 + inAsm_ * 4 + blockIntel_ * 8 + asIs_ * 16 +
                           macPas_ * 32 + caretAfter_ * 64);
  key += static_cast<char>(header_.stage());
  return key;
}

namespace {

// The name {$I} takes from its argument, as the compiler's GetToken does:
// a name in single or double quotes, a doubled quote in it standing for
// one, or else the text up to the first space. A quote left open takes
// the rest, the quote with it.
std::string IncludeName(std::string_view argument) {
  const char quote = argument.empty() ? '\0' : argument[0];
  if (quote != '\'' && quote != '"') {
    return std::string(argument.substr(0, argument.find(' ')));
  }
  std::string name;
  for (std::size_t k = 1; k < argument.size(); ++k) {
    if (argument[k] != quote) {
      name += argument[k];
    } else if (k + 1 < argument.size() && argument[k + 1] == quote) {
      name += quote;
      ++k;
    } else {
      return name;
    }
  }
  return std::string(argument);
}

}  // namespace

void ExactPipeline::FollowInclude(std::string_view argument) {
  const std::string name = IncludeName(argument);
  Run& run = *run_;
  if (name.empty() || run.tooDeep) {
    return;
  }
  // As deep as the compiler goes (max_include_nesting in scanner.pas); it
  // stops the whole compilation there, so nothing after counts.
  constexpr int kMaxDepth = 32;
  if (includeDepth_ >= kMaxDepth) {
    run.tooDeep = true;
    Warn("Including include files exceeds a depth of 16.");
    return;
  }
  const Carried start = Carry();
  const std::string prefix = IncludeKey(name);
  std::string key = KnownKey(prefix);
  if (const auto known = run.known.find(key); known != run.known.end()) {
    const std::shared_ptr<const Trace> trace = known->second.trace;
    TakeBack(trace->end);
    run.symbols.Replay(known->second.changes);
    if (run.recording != nullptr) {
      run.recording->Nested(prefix, trace);
    }
    return;
  }
  const IncludeContext context{nesting_,       inAsm_, inAsm_ ? blockIntel_ : intelAsm_,
                               header_.Done(), asIs_,  macPas_};
  std::optional<IncludedFile> file = run.reader(name, path_, context);
  if (!file) {
    if (run.recording != nullptr) {
      run.recording->Missing(name, path_, context);
    }
    return;
  }
  const std::size_t mark = run.symbols.Mark();
  std::shared_ptr<const Trace> trace = Recall(file->path, file->text);
  if (trace) {
    Replay(*trace);
    TakeBack(trace->end);
  } else {
    trace = Read(name, context, std::move(file->path), file->text, start);
  }
  std::vector<Symbols::Change> changes = run.symbols.ChangesSince(mark);
  if (run.tooDeep) {
    return;
  }
  run.verified.insert(trace);
  if (run.recording != nullptr) {
    run.recording->Nested(prefix, trace);
  }
  run.known.emplace(std::move(key), Run::Known{std::move(trace), std::move(changes)});
}

std::shared_ptr<const ExactPipeline::Trace> ExactPipeline::Read(std::string_view name,
                                                                const IncludeContext& context,
                                                                std::string path,
                                                                std::string_view text,
                                                                const Carried& start) {
  Run& run = *run_;
  const std::string startKey = StartKey();
  ExactPipeline inner(false, Dialect::Delphi);
  inner.run_ = run_;
  inner.TakeBack(start);
  inner.inAsm_ = inAsm_;
  inner.blockIntel_ = blockIntel_;
  inner.caretAfter_ = caretAfter_;
  inner.path_ = path;
  inner.includeDepth_ = includeDepth_ + 1;
  auto trace = std::make_shared<Trace>();
  {
    Recording recording(run);
    // Ctrl+Z ends an include file for the compiler (end_of_file in scanner.pas).
    std::string_view rest = text.substr(0, text.find('\x1a'));
    while (!rest.empty() && !run.tooDeep) {
      if (inner.Idle()) {
        // Lines an idle reader passes over, as the stream driver does:
        // only the token a "^" after them follows, on the last, is news.
        const LineTrigger trigger = FindTrigger(rest);
        const std::size_t passed = trigger.at == rest.size() ? rest.size() : trigger.lineStart;
        if (passed > 0) {
          inner.Passed(LastLine(rest.substr(0, passed)));
          rest.remove_prefix(passed);
          continue;
        }
      }
      inner.Apply(NextLine(rest));
    }
    *trace = std::move(recording.trace);
  }
  trace->end = inner.Carry();
  TakeBack(trace->end);
  trace->name = name;
  trace->from = path_;
  trace->context = context;
  trace->path = std::move(path);
  trace->checkable = trace->checkable && run.memory;
  if (trace->checkable) {
    trace->text = IdOf(text);
  }
  trace->weight += sizeof(Trace) + trace->path.size() + trace->name.size() + trace->from.size();
  for (const auto& [upper, answer] : trace->asked) {
    trace->weight += sizeof answer + upper.size() + 32;
  }
  for (const std::string& upper : trace->written) {
    trace->weight += upper.size() + 32;
  }
  for (const Trace::Event& event : trace->events) {
    trace->weight += sizeof event + event.first.size() + event.second.size();
  }
  if (trace->checkable && !run.tooDeep) {
    run.memory->Keep(startKey, trace);
  }
  return trace;
}

std::shared_ptr<const ExactPipeline::Trace> ExactPipeline::Recall(const std::string& path,
                                                                  std::string_view text) {
  Run& run = *run_;
  if (!run.memory) {
    return {};
  }
  std::optional<IncludeMemory::Found> found = run.memory->Find(path, StartKey());
  if (!found || found->text.size != text.size()) {
    return {};
  }
  // Hashed only once a trace would serve: most misses are of symbols.
  bool sameText = false;
  for (std::shared_ptr<const Trace>& trace : found->traces) {
    if (!Agrees(*trace)) {
      continue;
    }
    if (!sameText && !IsTextOf(found->text, text)) {
      return {};
    }
    sameText = true;
    if (trace->looksUp) {
      // Its lookups are made again first, to check what they find; what it
      // tells would then come after them, not among them.
      if (trace->warns || (trace->notes && !run.noted) || !StillFinds(*trace)) {
        return {};
      }
    }
    return std::move(trace);
  }
  return {};
}

bool ExactPipeline::Agrees(const Trace& trace) const {
  const Symbols& symbols = run_->symbols;
  return std::all_of(trace.asked.begin(), trace.asked.end(), [&symbols](const auto& asked) {
    return symbols.Lookup(asked.first) == asked.second;
  });
}

bool ExactPipeline::StillFinds(const Trace& trace) {
  Run& run = *run_;
  for (const Trace::Event& event : trace.events) {
    if (event.kind == Trace::Event::Kind::Missing) {
      if (run.reader(event.first, event.second, event.context)) {
        return false;
      }
    } else if (event.kind == Trace::Event::Kind::Nested) {
      // An include read, recalled or checked in this input is not looked up
      // again, so that no nesting costs more than the files do.
      if (run.verified.contains(event.nested)) {
        continue;
      }
      const Trace& nested = *event.nested;
      const std::optional<IncludedFile> file = run.reader(nested.name, nested.from, nested.context);
      if (!file || file->path != nested.path || !nested.text ||
          !IsTextOf(*nested.text, file->text) || !StillFinds(nested)) {
        return false;
      }
      run.verified.insert(event.nested);
    }
  }
  return true;
}

void ExactPipeline::Replay(const Trace& trace) {
  Run& run = *run_;
  for (const Trace::Event& event : trace.events) {
    switch (event.kind) {
      case Trace::Event::Kind::Set:
        run.symbols.Set(event.first, event.defined);
        break;
      case Trace::Event::Kind::Warn:
        if (run.warn) {
          run.warn(event.first, event.second);
        }
        break;
      case Trace::Event::Kind::Note:
        if (run.note && !run.noted) {
          run.noted = true;
          run.note(event.first, event.second);
        }
        break;
      case Trace::Event::Kind::Missing:
        break;
      case Trace::Event::Kind::Nested: {
        // As a reading would: an include known to this input is not gone
        // through again, and one not yet known is from here on.
        std::string key = KnownKey(event.first);
        if (const auto known = run.known.find(key); known != run.known.end()) {
          run.symbols.Replay(known->second.changes);
        } else {
          const std::size_t mark = run.symbols.Mark();
          Replay(*event.nested);
          run.known.emplace(std::move(key),
                            Run::Known{event.nested, run.symbols.ChangesSince(mark)});
        }
        break;
      }
    }
  }
}

}  // namespace morvanta
