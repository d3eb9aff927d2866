// SPDX-License-Identifier: GPL-3.0-or-later
// The exact engine's directives: each read to its end as the compiler
// reads it (a quoted argument, a condition's strings), and acted on through
// the table in Directives.h as far as it decides where a comment is.

#include <optional>

#include "Ascii.h"
#include "ExactPipeline.h"
#include "Lexemes.h"

namespace morvanta {

using detail::EqualsNoCase;
using detail::IsBlank;
using detail::IsWordByte;

namespace {

// Directive text beyond this is not needed to read {$mode x}, an
// {$if} condition or a switch chain, so a long directive costs no memory.
constexpr std::size_t kDirectiveKeep = 255;

}  // namespace

std::size_t ExactPipeline::OpenDirective(std::string_view line, std::size_t i, bool marker) {
  isMarker_ = marker;
  isParen_ = state_ == State::ParenDirective;
  depth_ = 1;
  directive_.clear();
  // The name follows the '$' at once, on the same line.
  std::size_t end = i;
  while (end < line.size() && IsWordByte(line[end])) {
    ++end;
  }
  const std::string_view name = line.substr(i, end - i);
  NoteDirective(name);
  // An IDE marker is a plain comment to the compiler.
  const Directive& directive = marker ? FindDirective("") : FindDirective(name);
  argument_ = directive.argument;
  action_ = directive.action;
  // Where the compiler skips, it reads a directive as a comment, blind to
  // quotes (skipuntildirective), unless it evaluates an {$elseif} there.
  if (conditionals_.Skipped() && !(action_ == Action::ElseIf && conditionals_.EvaluatesElseIf())) {
    argument_ = Argument::Text;
  }
  return end;
}

std::size_t ExactPipeline::ScanDirective(std::string_view line, std::size_t i,
                                         std::string_view opener, std::string_view closer) {
  const std::size_t n = line.size();
  const std::size_t start = i;
  if (argument_ == Argument::LevelOrQuote || argument_ == Argument::QuoteFirst) {
    i = ReadQuotedArgument(line, i);
  }
  if (argument_ == Argument::Expression) {
    return ScanExpression(line, i, start, opener, closer);
  }
  const std::size_t end =
      i >= n ? std::string_view::npos : FindRegionEnd(line, i, opener, closer, depth_);
  if (end == std::string_view::npos) {
    return DirectiveRunsOn(line.substr(start), n);
  }
  return CloseDirective(line, line.substr(start, end - closer.size() - start), end);
}

std::size_t ExactPipeline::ReadQuotedArgument(std::string_view line, std::size_t i) {
  const std::size_t n = line.size();
  const auto skipBlanks = [&] {
    while (i < n && IsBlank(line[i])) {
      ++i;
    }
  };
  // Blanks, maybe over line ends, then the argument.
  skipBlanks();
  if (i < n && argument_ == Argument::LevelOrQuote && line[i] != '\'') {
    std::size_t end = i;
    while (end < n && IsWordByte(line[end])) {
      ++end;
    }
    const bool level = IsMessageLevel(line.substr(i, end - i));
    i = end;
    argument_ = level ? Argument::QuoteFirst : Argument::Text;
    skipBlanks();
  }
  if (i < n && argument_ != Argument::Text) {
    if (line[i] == '\'') {
      i = QuotedEnd(line, i);
    }
    argument_ = Argument::Text;
  }
  return i;
}

std::size_t ExactPipeline::ScanExpression(std::string_view line, std::size_t i, std::size_t start,
                                          std::string_view opener, std::string_view closer) {
  const std::size_t n = line.size();
  // Quoted text in a condition is a string: its closers do not count.
  while (i < n) {
    if (line[i] == '\'') {
      i = QuotedEnd(line, i);
      continue;
    }
    const std::size_t quote = line.find('\'', i);
    const std::size_t to = quote == std::string_view::npos ? n : quote;
    const std::size_t end = FindRegionEnd(line.substr(0, to), i, opener, closer, depth_);
    if (end != std::string_view::npos) {
      return CloseDirective(line, line.substr(start, end - closer.size() - start), end);
    }
    // The closer may straddle the quote: "*'" is no closer, so nothing is lost.
    i = to;
  }
  return DirectiveRunsOn(line.substr(start), n);
}

std::size_t ExactPipeline::DirectiveRunsOn(std::string_view text, std::size_t next) {
  // The line break between its parts separates words of the directive.
  NoteDirective(text);
  NoteDirective(" ");
  return next;
}

std::size_t ExactPipeline::CloseDirective(std::string_view line, std::string_view text,
                                          std::size_t next) {
  NoteDirective(text);
  state_ = State::Code;
  codeFrom_ = next;
  ApplyDirective();
  if (state_ != State::Code) {
    // An include file left a comment open: it goes on, kept, after the
    // directive.
    out_.Keep(line, next);
  }
  return next;
}

void ExactPipeline::NoteDirective(std::string_view text) {
  // A run of blanks counts as one, so that padding cannot push the
  // argument out of the bytes kept.
  for (const char c : text) {
    if (directive_.size() >= kDirectiveKeep) {
      return;
    }
    if (!IsBlank(c)) {
      directive_.push_back(c);
    } else if (!directive_.empty() && directive_.back() != ' ') {
      directive_.push_back(' ');
    }
  }
}

namespace {

// The first word of `text` from `k`, blanks before it passed over.
std::string_view Word(std::string_view text, std::size_t& k) noexcept {
  while (k < text.size() && IsBlank(text[k])) {
    ++k;
  }
  const std::size_t from = k;
  while (k < text.size() && IsWordByte(text[k])) {
    ++k;
  }
  return text.substr(from, k - from);
}

// The directive named in `text` and where its argument starts: one-letter
// switches may come first, each with its + or -, and a comma before the
// next ({$H+,I-,MODE DELPHI}, in fpc modes also {$H+,$I-}); the directive
// is the name after them (handledirectives in scanner.pas). None when the
// text is switches only.
std::optional<std::string_view> DirectiveAfterSwitches(std::string_view text, bool dollar,
                                                       std::size_t& k) noexcept {
  std::string_view name = Word(text, k);
  while (name.size() == 1 && k < text.size() && (text[k] == '+' || text[k] == '-')) {
    ++k;
    if (k == text.size() || text[k] != ',') {
      return std::nullopt;
    }
    ++k;
    if (k < text.size() && text[k] == '$' && dollar) {
      ++k;
    }
    const std::size_t from = k;
    while (k < text.size() && IsWordByte(text[k])) {
      ++k;
    }
    name = text.substr(from, k - from);
  }
  return name;
}

}  // namespace

void ExactPipeline::ApplyDirective() {
  if (isMarker_) {
    return;
  }
  const std::string_view text = directive_;
  std::size_t k = 0;
  const std::optional<std::string_view> name = DirectiveAfterSwitches(text, nesting_, k);
  if (!name) {
    return;
  }
  if (name->data() != text.data()) {
    action_ = FindDirective(*name).action;  // after switches
  }
  const std::string_view argument = text.substr(k);
  if (ApplyConditional(argument) || !conditionals_.Compiled()) {
    return;  // the compiler does not see this directive, or may not
  }
  Symbols& symbols = SharedSymbols();
  std::size_t at = 0;
  switch (action_) {
    case Action::Define:
      symbols.Define(Word(argument, at));
      ApplyMacro(argument.substr(at));
      return;
    case Action::Undef:
      symbols.Undefine(Word(argument, at));
      return;
    case Action::Mode:
      if (!header_.Done()) {
        if (const std::optional<Dialect> dialect = ParseDialect(Word(argument, at))) {
          nesting_ = NestsComments(*dialect);
        }
      }
      return;
    case Action::ModeSwitch:
      ApplyModeSwitch(argument);
      return;
    case Action::Include:
      // {$I+} and {$I-} are a switch, {$I %DATE%} and the like text.
      if (FollowsIncludes() && !argument.empty() && argument[0] != '+' && argument[0] != '-') {
        while (at < argument.size() && IsBlank(argument[at])) {
          ++at;
        }
        if (at < argument.size() && argument[at] != '%') {
          FollowInclude(argument.substr(at));
        }
      }
      return;
    case Action::AsmMode: {
      const std::string_view reader = Word(argument, at);
      if (EqualsNoCase(reader, "intel")) {
        intelAsm_ = true;
      } else if (EqualsNoCase(reader, "att") || EqualsNoCase(reader, "default")) {
        intelAsm_ = false;
      }
      return;
    }
    default:
      return;
  }
}

std::optional<bool> ExactPipeline::Condition(std::string_view argument) {
  // A condition longer than the bytes kept is not known whole.
  const std::optional<bool> holds = directive_.size() >= kDirectiveKeep
                                        ? std::nullopt
                                        : EvaluateCondition(argument, SharedSymbols());
  if (!holds && conditionals_.Compiled()) {
    NoteUndecided();
  }
  return holds;
}

bool ExactPipeline::ApplyConditional(std::string_view argument) {
  std::size_t at = 0;
  switch (action_) {
    case Action::IfDef:
    case Action::IfNDef: {
      const std::optional<bool> defined = SharedSymbols().IsDefined(Word(argument, at));
      conditionals_.Open(!defined ? defined
                                  : std::optional<bool>(*defined == (action_ == Action::IfDef)));
      return true;
    }
    case Action::If:
      conditionals_.Open(Condition(argument));
      return true;
    case Action::IfOpt:
      conditionals_.Open(std::nullopt);
      return true;
    case Action::Else:
      conditionals_.Else();
      return true;
    case Action::ElseIf:
      conditionals_.ElseIf(Condition(argument));
      return true;
    case Action::EndIf:
      conditionals_.Close();
      return true;
    default:
      return false;
  }
}

namespace {

// Whether a macro's `body`, put where the macro is used, leaves the
// compiler's scanner anywhere but in code: in a string, a comment or a
// directive, or in an asm string.
bool BodyLeavesCode(std::string_view body) noexcept {
  for (std::size_t k = 0; k < body.size(); ++k) {
    const char next = k + 1 < body.size() ? body[k + 1] : '\0';
    switch (body[k]) {
      case '\'': {
        std::size_t quote = body.find('\'', k + 1);
        while (quote != std::string_view::npos && quote + 1 < body.size() &&
               body[quote + 1] == '\'') {
          quote = body.find('\'', quote + 2);
        }
        if (quote == std::string_view::npos) {
          return true;
        }
        k = quote;
        break;
      }
      case '{':
      case '}':
      case '"':
        return true;
      case '(':
        if (next == '*') {
          return true;
        }
        break;
      case '/':
        if (next == '/') {
          return true;
        }
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

void ExactPipeline::ApplyMacro(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) {
    ++at;
  }
  if (asIs_ || !text.substr(at).starts_with(":=")) {
    return;
  }
  // Where macros are on, the compiler reads the text up to a "}" that its
  // own braces leave unmatched, whatever opened the directive. A body
  // longer than the bytes kept is not known whole.
  if (!isParen_ && directive_.size() < kDirectiveKeep && !BodyLeavesCode(text.substr(at + 2))) {
    return;
  }
  asIs_ = true;
  Warn(
      "a macro whose text holds a quote or a comment's delimiter; Morvanta does not follow "
      "where it is used, so the rest is left as it is");
}

void ExactPipeline::ApplyModeSwitch(std::string_view argument) {
  std::size_t k = 0;
  if (header_.Done() || !EqualsNoCase(Word(argument, k), "nestedcomments")) {
    return;
  }
  // As the compiler reads a switch's state: + or - at once, or after
  // blanks ON or OFF; nothing at all means on.
  if (k < argument.size() && (argument[k] == '+' || argument[k] == '-')) {
    nesting_ = argument[k] == '+';
    return;
  }
  if (k < argument.size() && !IsBlank(argument[k])) {
    return;
  }
  const std::string_view state = Word(argument, k);
  if (state.empty() || EqualsNoCase(state, "on")) {
    nesting_ = true;
  } else if (EqualsNoCase(state, "off")) {
    nesting_ = false;
  }
}

}  // namespace morvanta
