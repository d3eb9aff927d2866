// SPDX-License-Identifier: GPL-3.0-or-later
// The exact engine's include files: each read where the compiler would
// read it, for the state it leaves, and once only for each state it starts
// in, so that no nesting of includes costs more than the files do.

#include <functional>
#include <unordered_map>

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

// An include file's effect, known once it has been read in one starting
// state: the state it ends in, and what it did to the symbols.
struct ExactPipeline::Run {
  Symbols symbols;
  IncludeReader reader;
  std::function<void(std::string_view, std::string_view)> warn;
  std::function<void(std::string_view, std::string_view)> note;
  bool noted = false;    // an undecided {$if} was told of
  bool tooDeep = false;  // the compiler stopped at an include nested too deep
  struct Effect {
    Carried carried;
    std::vector<Symbols::Change> changes;
  };
  // By the include's name, the file naming it, the depth and the state it
  // starts in: the same include in the same state does the same.
  std::unordered_map<std::string, Effect> known;
};

std::shared_ptr<ExactPipeline::Run> ExactPipeline::NewRun(const StripOptions& options) {
  auto run = std::make_shared<Run>();
  run->symbols = Symbols(options.defines);
  run->reader = options.includes;
  run->warn = options.warn;
  run->note = options.note;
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
  if (run.note && !run.noted) {
    run.noted = true;
    run.note(path_,
             "an {$if} condition whose value cannot be known here; a mode directive under it "
             "does not count");
  }
}

void ExactPipeline::Warn(std::string_view message) const {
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
  key += static_cast<char>(includeDepth_);
  key += static_cast<char>(nesting_ + intelAsm_ * 2 + inAsm_ * 4 + blockIntel_ * 8 + asIs_ * 16 +
                           macPas_ * 32 + caretAfter_ * 64);
  key += static_cast<char>(header_.stage());
  const std::uint64_t fingerprint = run_->symbols.Fingerprint();
  key.append(reinterpret_cast<const char*>(&fingerprint), sizeof fingerprint);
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
  std::string key = IncludeKey(name);
  if (const auto known = run.known.find(key); known != run.known.end()) {
    TakeBack(known->second.carried);
    run.symbols.Replay(known->second.changes);
    return;
  }
  const std::optional<IncludedFile> file =
      run.reader(name, path_,
                 IncludeContext{nesting_, inAsm_, inAsm_ ? blockIntel_ : intelAsm_, header_.Done(),
                                asIs_, macPas_});
  if (!file) {
    return;
  }
  ExactPipeline inner(false, Dialect::Delphi);
  inner.run_ = run_;
  inner.TakeBack(start);
  inner.inAsm_ = inAsm_;
  inner.blockIntel_ = blockIntel_;
  inner.caretAfter_ = caretAfter_;
  inner.path_ = file->path;
  inner.includeDepth_ = includeDepth_ + 1;
  const std::size_t mark = run.symbols.Mark();
  // Ctrl+Z ends an include file for the compiler (end_of_file in scanner.pas).
  std::string_view rest = std::string_view(file->text).substr(0, file->text.find('\x1a'));
  while (!rest.empty() && !run.tooDeep) {
    inner.Apply(NextLine(rest));
  }
  std::vector<Symbols::Change> changes = run.symbols.ChangesSince(mark);
  TakeBack(inner.Carry());
  if (!run.tooDeep) {
    run.known.emplace(std::move(key), Run::Effect{inner.Carry(), std::move(changes)});
  }
}

}  // namespace morvanta
