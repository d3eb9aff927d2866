// SPDX-License-Identifier: GPL-3.0-or-later
#include "Exact.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "Ascii.h"
#include "Engine.h"
#include "Passes.h"

namespace morvanta {

namespace {

// Directive text beyond this is not needed to read {$mode x} or
// {$modeswitch x+}, so a long directive costs no memory.
constexpr std::size_t kDirectiveKeep = 96;

using detail::EqualsNoCase;
using detail::IsBlank;

constexpr bool IsWordByte(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Bytes at which plain code may change state: quotes, openers, and the
// first letter of "asm"; in an asm block, its "..." strings and the first
// letter of "end" instead.
constexpr std::array<bool, 256> CodeBytes(std::string_view bytes) {
  std::array<bool, 256> table{};
  for (unsigned char c : bytes) {
    table[c] = true;
  }
  return table;
}
constexpr std::array<bool, 256> kCodeBytes = CodeBytes("'{(/aA^");
constexpr std::array<bool, 256> kAsmBytes = CodeBytes("'\"{(/eE");

// Past the end of the '...' string opening at `i`; '' is an escaped quote,
// and a string that is not closed ends with the line.
std::size_t QuotedEnd(std::string_view line, std::size_t i) noexcept {
  for (std::size_t from = i + 1;;) {
    const std::size_t quote = line.find('\'', from);
    if (quote == std::string_view::npos) {
      return line.size();
    }
    if (quote + 1 < line.size() && line[quote + 1] == '\'') {
      from = quote + 2;
      continue;
    }
    return quote + 1;
  }
}

// Past the end of the "..." string of an asm block opening at `i`. The
// AT&T reader takes a backslash as an escape; the Intel reader does not.
std::size_t AsmQuotedEnd(std::string_view line, std::size_t i, bool escapes) noexcept {
  for (std::size_t k = i + 1; k < line.size(); ++k) {
    if (line[k] == '\\' && escapes) {
      ++k;
    } else if (line[k] == '"') {
      return k + 1;
    }
  }
  return line.size();
}

// Words after which the compiler reads "^" as the caret of a pointer
// rather than the start of a control character such as ^M: an identifier,
// nil, "operator", or the end of a call, an index or another caret. Any
// other reserved word ends nothing a caret could follow.
bool CaretFollows(std::string_view line, std::size_t caret) noexcept {
  static constexpr std::string_view kReserved[] = {
      "and",    "array",     "as",     "asm",    "begin", "case",    "const", "div",  "do",
      "downto", "else",      "end",    "except", "exit",  "finally", "for",   "goto", "if",
      "in",     "inherited", "is",     "label",  "mod",   "not",     "of",    "on",   "or",
      "out",    "raise",     "repeat", "set",    "shl",   "shr",     "then",  "to",   "try",
      "type",   "until",     "uses",   "var",    "while", "with",    "xor",
  };
  std::size_t j = caret;
  while (j > 0 && IsBlank(line[j - 1])) {
    --j;
  }
  if (j == 0) {
    return false;
  }
  const char prev = line[j - 1];
  if (prev == ')' || prev == ']' || prev == '^') {
    return true;
  }
  if (!IsWordByte(prev)) {
    return false;
  }
  std::size_t from = j;
  while (from > 0 && IsWordByte(line[from - 1])) {
    --from;
  }
  if (line[from] >= '0' && line[from] <= '9') {
    return false;  // a number
  }
  const std::string_view word = line.substr(from, j - from);
  for (const std::string_view reserved : kReserved) {
    if (EqualsNoCase(word, reserved)) {
      return false;
    }
  }
  return true;
}

// The message levels that {$MESSAGE} may name before its quoted text.
bool IsMessageLevel(std::string_view word) noexcept {
  for (const std::string_view level :
       {"warn", "warning", "error", "fatal", "hint", "note", "info"}) {
    if (EqualsNoCase(word, level)) {
      return true;
    }
  }
  return false;
}

std::size_t QuoteRun(std::string_view line, std::size_t i) noexcept {
  std::size_t end = i;
  while (end < line.size() && line[end] == '\'') {
    ++end;
  }
  return end - i;
}

}  // namespace

namespace {

struct NamedDialect {
  std::string_view name;
  Dialect dialect;
};
constexpr NamedDialect kDialects[] = {
    {"fpc", Dialect::Fpc},       {"objfpc", Dialect::ObjFpc},
    {"delphi", Dialect::Delphi}, {"delphiunicode", Dialect::DelphiUnicode},
    {"tp", Dialect::Tp},         {"macpas", Dialect::MacPas},
    {"iso", Dialect::Iso},       {"extendedpascal", Dialect::ExtendedPascal},
    {"default", Dialect::Fpc},
};

}  // namespace

std::optional<Dialect> ParseDialect(std::string_view name) noexcept {
  for (const NamedDialect& named : kDialects) {
    if (EqualsNoCase(name, named.name)) {
      return named.dialect;
    }
  }
  return std::nullopt;
}

std::vector<std::string_view> DialectNames() {
  std::vector<std::string_view> names;
  for (const NamedDialect& named : kDialects) {
    names.push_back(named.name);
  }
  return names;
}

std::optional<std::string_view> ExactPipeline::Apply(std::string_view line) {
  kept_ = 0;
  removed_ = false;
  gap_ = false;
  endsInRemoval_ = false;

  std::size_t i = 0;
  if (state_ == State::MultiLineString) {
    i = ScanMultiLineString(line, 0);
  }
  while (i < line.size()) {
    switch (state_) {
      case State::Code:
        i = ScanCode(line, i);
        break;
      case State::BraceComment:
        i = ScanComment(line, i, "{", "}");
        break;
      case State::ParenComment:
        i = ScanComment(line, i, "(*", "*)");
        break;
      case State::BraceDirective:
        i = ScanDirective(line, i, "{", "}");
        break;
      case State::ParenDirective:
        i = ScanDirective(line, i, "(*", "*)");
        break;
      case State::MultiLineString:
        i = line.size();
        break;
    }
  }
  if ((state_ == State::BraceComment || state_ == State::ParenComment) && !keeping_) {
    // The line ends inside a comment, or lies wholly in one.
    Drop(line, line.size());
  } else {
    Keep(line, line.size());
  }

  if (!removed_) {
    return line;
  }
  if (endsInRemoval_) {
    while (!out_.empty() && IsBlank(out_.back())) {
      out_.pop_back();
    }
  }
  if (cutEmpty_ && IsBlankLine(out_)) {
    return std::nullopt;
  }
  return std::string_view(out_);
}

void ExactPipeline::Keep(std::string_view line, std::size_t end) {
  if (end <= kept_) {
    return;
  }
  if (!removed_) {
    // Until something is removed the line is its own output: nothing to copy.
    kept_ = end;
    return;
  }
  const std::string_view span = line.substr(kept_, end - kept_);
  kept_ = end;
  if (gap_) {
    // What stood on both sides of a removed comment must not become one token.
    if (!IsBlank(span.front()) && !out_.empty() && !IsBlank(out_.back())) {
      out_.push_back(' ');
    }
    gap_ = false;
  }
  out_.append(span);
  if (!IsBlankLine(span)) {
    endsInRemoval_ = false;
  }
}

void ExactPipeline::Drop(std::string_view line, std::size_t end) {
  if (!removed_) {
    out_.assign(line.substr(0, kept_));
  }
  kept_ = end;
  removed_ = true;
  gap_ = true;
  endsInRemoval_ = true;
}

void ExactPipeline::NoteToken(std::string_view line, std::size_t i) {
  const char c = line[i];
  const bool opensComment = c == '{' || (c == '(' && i + 1 < line.size() && line[i + 1] == '*') ||
                            (c == '/' && i + 1 < line.size() && line[i + 1] == '/');
  if (IsBlank(c) || opensComment) {
    return;
  }
  std::string_view word;
  if (IsWordByte(c) && (i == 0 || !IsWordByte(line[i - 1]))) {
    std::size_t end = i;
    while (end < line.size() && IsWordByte(line[end])) {
      ++end;
    }
    word = line.substr(i, end - i);
  } else if (IsWordByte(c)) {
    return;  // the rest of a word already seen
  }
  switch (header_) {
    case Header::Start:
      if (EqualsNoCase(word, "program") || EqualsNoCase(word, "library") ||
          EqualsNoCase(word, "package")) {
        header_ = Header::Program;
      } else if (EqualsNoCase(word, "unit")) {
        header_ = Header::Unit;
      } else {
        header_ = Header::Done;
      }
      break;
    case Header::Program:
      if (c == ';') {
        header_ = Header::AfterHeader;
      }
      break;
    case Header::Unit:
      if (EqualsNoCase(word, "interface")) {
        header_ = Header::AfterHeader;
      }
      break;
    case Header::AfterHeader:
      header_ = Header::Done;
      break;
    case Header::Done:
      break;
  }
}

std::size_t ExactPipeline::ScanCode(std::string_view line, std::size_t i) {
  const std::size_t n = line.size();
  while (i < n) {
    const std::array<bool, 256>& stops = inAsm_ ? kAsmBytes : kCodeBytes;
    if (header_ == Header::Done) {
      while (i < n && !stops[static_cast<unsigned char>(line[i])]) {
        ++i;
      }
      if (i == n) {
        break;
      }
    } else {
      NoteToken(line, i);
      if (!stops[static_cast<unsigned char>(line[i])]) {
        ++i;
        continue;
      }
    }
    const char c = line[i];
    switch (c) {
      case '\'': {
        const std::size_t run = QuoteRun(line, i);
        if (run >= 3 && run % 2 == 1 && IsBlankLine(line.substr(i + run))) {
          state_ = State::MultiLineString;
          quoteRun_ = run;
          return n;
        }
        i = QuotedEnd(line, i);
        break;
      }
      case '"':
        i = inAsm_ ? AsmQuotedEnd(line, i, !blockIntel_) : i + 1;
        break;
      case '^':
        // ^' or ^{ is a character, not a quote or a comment.
        i += CaretFollows(line, i) ? 1 : 2;
        break;
      case '{':
        if (i + 1 < n && (line[i + 1] == '$' || line[i + 1] == '%')) {
          state_ = State::BraceDirective;
          return OpenDirective(line, i + 2, line[i + 1] == '%');
        }
        Keep(line, i);
        keeping_ = Keeps(line, i, kBraceComments);
        stats_.braceComments += keeping_ ? 0 : 1;
        state_ = State::BraceComment;
        depth_ = 1;
        return i + 1;
      case '(':
        if (i + 1 < n && line[i + 1] == '*') {
          if (i + 2 < n && line[i + 2] == '$') {
            state_ = State::ParenDirective;
            return OpenDirective(line, i + 3, false);
          }
          Keep(line, i);
          keeping_ = Keeps(line, i, kParenComments);
          stats_.parenComments += keeping_ ? 0 : 1;
          state_ = State::ParenComment;
          depth_ = 1;
          // Past the '*', so "(*)" does not close itself.
          return i + 2;
        }
        ++i;
        break;
      case '/':
        if (i + 1 < n && line[i + 1] == '/') {
          if (!Keeps(line, i, kLineComments)) {
            ++stats_.lineComments;
            Keep(line, i);
            Drop(line, n);
          }
          return n;
        }
        ++i;
        break;
      default: {
        // A word starting with a or e: "asm" opens an asm block, "end"
        // closes it, unless the word is part of a longer name or escaped
        // (&asm), a label (@end), a register (%eax) or an assembler
        // directive (.end).
        std::size_t end = i;
        while (end < n && IsWordByte(line[end])) {
          ++end;
        }
        const bool standsAlone =
            i == 0 || !(IsWordByte(line[i - 1]) || std::strchr("&@%$.", line[i - 1]) != nullptr);
        if (standsAlone) {
          const std::string_view word = line.substr(i, end - i);
          if (!inAsm_ && EqualsNoCase(word, "asm")) {
            // An {$asmmode} inside the block is for the blocks after it.
            inAsm_ = true;
            blockIntel_ = intelAsm_;
          } else if (inAsm_ && EqualsNoCase(word, "end")) {
            inAsm_ = false;
          }
        }
        i = end > i ? end : i + 1;
        break;
      }
    }
  }
  return n;
}

std::size_t ExactPipeline::NextOpener(std::string_view line, std::string_view opener,
                                      std::size_t from) const noexcept {
  if (!nesting_ || state_ == State::ParenDirective) {
    return std::string_view::npos;
  }
  for (;;) {
    const std::size_t at = detail::FindToken(line, opener, from);
    // Inside a comment "(*)" is the closer "*)" after a '(', not an opener.
    if (at == std::string_view::npos || opener != "(*" || at + 2 >= line.size() ||
        line[at + 2] != ')') {
      return at;
    }
    from = at + 1;
  }
}

std::size_t ExactPipeline::FindRegionEnd(std::string_view line, std::size_t i,
                                         std::string_view opener, std::string_view closer) {
  const std::size_t n = line.size();
  // Each position found stays the first one at or after `i` until `i`
  // passes it, so it is sought again only then: deep nesting on one long
  // line costs one pass over it, not one per level.
  std::size_t close = detail::FindToken(line, closer, i);
  std::size_t open = NextOpener(line, opener, i);
  while (i < n) {
    if (open < close) {
      ++depth_;
      i = open + opener.size();
      open = NextOpener(line, opener, i);
      if (close < i) {
        close = detail::FindToken(line, closer, i);
      }
      continue;
    }
    if (close == std::string_view::npos) {
      return std::string_view::npos;
    }
    i = close + closer.size();
    if (--depth_ == 0) {
      return i;
    }
    close = detail::FindToken(line, closer, i);
    if (open < i) {
      open = NextOpener(line, opener, i);
    }
  }
  return std::string_view::npos;
}

std::size_t ExactPipeline::ScanComment(std::string_view line, std::size_t i,
                                       std::string_view opener, std::string_view closer) {
  const std::size_t end = FindRegionEnd(line, i, opener, closer);
  if (end == std::string_view::npos) {
    return line.size();
  }
  if (!keeping_) {
    Drop(line, end);
  }
  keeping_ = false;
  state_ = State::Code;
  return end;
}

bool ExactPipeline::Keeps(std::string_view line, std::size_t i, unsigned kind) {
  if ((removeKinds_ & kind) == 0 || (keepHeader_ && header_ == Header::Start)) {
    return true;
  }
  if (keepDoc_ && i + 2 < line.size()) {
    // "///", "{**" and "(**" mark documentation; "(**)" is an empty comment.
    const bool doc = kind == kLineComments ? line[i + 2] == '/'
                     : kind == kBraceComments
                         ? line[i + 1] == '*' && line[i + 2] == '*'
                         : line[i + 2] == '*' && !(i + 3 < line.size() && line[i + 3] == ')');
    if (doc) {
      return true;
    }
  }
  return !keepWords_.empty() && HoldsKeepWord(line, i, kind);
}

bool ExactPipeline::HoldsKeepWord(std::string_view line, std::size_t i, unsigned kind) {
  if (kind == kLineComments) {
    return HasKeepWord(line.substr(i));
  }
  const bool brace = kind == kBraceComments;
  const std::string_view opener = brace ? "{" : "(*";
  const std::string_view closer = brace ? "}" : "*)";
  // The comment is followed to its end as `ScanComment` will follow it,
  // line by line: a word never spans a line break.
  const std::size_t depth = depth_;
  depth_ = 1;
  LinesAhead ahead = ahead_;
  std::string_view piece = line;
  std::size_t start = i;
  std::size_t from = i + opener.size();
  bool found = false;
  for (;;) {
    const std::size_t end = FindRegionEnd(piece, from, opener, closer);
    const std::string_view text =
        piece.substr(start, end == std::string_view::npos ? end : end - start);
    if (HasKeepWord(text)) {
      found = true;
      break;
    }
    const std::optional<std::string_view> next =
        end == std::string_view::npos ? ahead.Next() : std::optional<std::string_view>{};
    if (!next) {
      break;
    }
    piece = *next;
    start = from = 0;
  }
  depth_ = depth;
  return found;
}

bool ExactPipeline::HasKeepWord(std::string_view text) const noexcept {
  for (const std::string& word : keepWords_) {
    // Each case of the first byte is sought with memchr, and each found
    // position stays valid until passed, so a miss costs one pass per case.
    const char lower = word.front();
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 32) : lower;
    std::size_t atLower = text.find(lower);
    std::size_t atUpper = upper == lower ? std::string_view::npos : text.find(upper);
    for (;;) {
      const std::size_t at = std::min(atLower, atUpper);
      if (at == std::string_view::npos || text.size() - at < word.size()) {
        break;
      }
      if (EqualsNoCase(text.substr(at, word.size()), word)) {
        return true;
      }
      if (at == atLower) {
        atLower = text.find(lower, at + 1);
      } else {
        atUpper = text.find(upper, at + 1);
      }
    }
  }
  return false;
}

std::size_t ExactPipeline::OpenDirective(std::string_view line, std::size_t i, bool marker) {
  isMarker_ = marker;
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
  return end;
}

std::size_t ExactPipeline::ScanDirective(std::string_view line, std::size_t i,
                                         std::string_view opener, std::string_view closer) {
  const std::size_t n = line.size();
  const std::size_t start = i;
  const auto skipBlanks = [&] {
    while (i < n && IsBlank(line[i])) {
      ++i;
    }
  };
  if (argument_ == Argument::LevelOrQuote || argument_ == Argument::QuoteFirst) {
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
  }
  if (argument_ == Argument::Expression) {
    // Quoted text in a condition is a string: its closers do not count.
    while (i < n) {
      if (line[i] == '\'') {
        i = QuotedEnd(line, i);
        continue;
      }
      const std::size_t quote = line.find('\'', i);
      const std::size_t to = quote == std::string_view::npos ? n : quote;
      const std::size_t end = FindRegionEnd(line.substr(0, to), i, opener, closer);
      if (end != std::string_view::npos) {
        return CloseDirective(line.substr(start, end - closer.size() - start), end);
      }
      // The closer may straddle the quote: "*'" is no closer, so nothing is lost.
      i = to;
    }
    return DirectiveRunsOn(line.substr(start), n);
  }
  if (i >= n) {
    return DirectiveRunsOn(line.substr(start), n);
  }
  const std::size_t end = FindRegionEnd(line, i, opener, closer);
  if (end == std::string_view::npos) {
    return DirectiveRunsOn(line.substr(start), n);
  }
  return CloseDirective(line.substr(start, end - closer.size() - start), end);
}

std::size_t ExactPipeline::DirectiveRunsOn(std::string_view text, std::size_t next) {
  // The line break between its parts separates words of the directive.
  NoteDirective(text);
  NoteDirective(" ");
  return next;
}

std::size_t ExactPipeline::CloseDirective(std::string_view text, std::size_t next) {
  NoteDirective(text);
  ApplyDirective();
  state_ = State::Code;
  return next;
}

std::size_t ExactPipeline::ScanMultiLineString(std::string_view line, std::size_t i) {
  while (i < line.size() && IsBlank(line[i])) {
    ++i;
  }
  if (QuoteRun(line, i) == quoteRun_) {
    state_ = State::Code;
    return i + quoteRun_;
  }
  return line.size();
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
  bool intelAsm = false;
  Header header = Header::Start;
};

// An include file's effect, known once it has been read in one starting
// state: the state it ends in, and what it did to the symbols.
struct ExactPipeline::Run {
  Symbols symbols;
  IncludeReader reader;
  std::function<void(std::string_view, std::string_view)> warn;
  bool tooDeep = false;  // the compiler stopped at an include nested too deep
  struct Effect {
    Carried carried;
    std::vector<Symbols::Change> changes;
  };
  // By the include's name, the file naming it, the depth and the state it
  // starts in: the same include in the same state does the same.
  std::unordered_map<std::string, Effect> known;
};

ExactPipeline::ExactPipeline(bool cutEmptyLines, Dialect dialect)
    : cutEmpty_(cutEmptyLines), nesting_(NestsComments(dialect)), run_(std::make_shared<Run>()) {}

ExactPipeline::ExactPipeline(const StripOptions& options)
    : ExactPipeline(options.cutEmptyLines, options.dialect) {
  run_->symbols = Symbols(options.defines);
  run_->reader = options.includes;
  run_->warn = options.warn;
  inAsm_ = options.asmBody;
  intelAsm_ = blockIntel_ = options.intelAsm;
  removeKinds_ = options.removeKinds;
  keepHeader_ = options.keepHeader;
  keepDoc_ = options.keepDoc;
  for (const std::string& word : options.keepIf) {
    if (!word.empty()) {
      std::string& lower = keepWords_.emplace_back(word);
      std::transform(lower.begin(), lower.end(), lower.begin(), detail::ToLowerAscii);
    }
  }
}

ExactPipeline::Carried ExactPipeline::Carry() const noexcept {
  return {nesting_, intelAsm_, header_};
}

void ExactPipeline::TakeBack(const Carried& carried) noexcept {
  nesting_ = carried.nesting;
  intelAsm_ = carried.intelAsm;
  header_ = carried.header;
}

void ExactPipeline::FollowInclude(std::string_view argument) {
  // The compiler takes the first word, or a quoted name.
  std::string_view name = argument;
  if (name.starts_with('\'')) {
    name.remove_prefix(1);
    name = name.substr(0, name.find('\''));
  } else {
    name = name.substr(0, name.find(' '));
  }
  Run& run = *run_;
  if (name.empty() || run.tooDeep) {
    return;
  }
  // As deep as the compiler goes (max_include_nesting in scanner.pas); it
  // stops the whole compilation there, so nothing after counts.
  constexpr int kMaxDepth = 32;
  if (includeDepth_ >= kMaxDepth) {
    run.tooDeep = true;
    if (run.warn) {
      run.warn(path_, "Including include files exceeds a depth of 16.");
    }
    return;
  }
  const Carried start = Carry();
  std::string key(name);
  key += '\0';
  key += path_;
  key += '\0';
  key += static_cast<char>(includeDepth_);
  key += static_cast<char>(start.nesting) + static_cast<char>(start.intelAsm) * 2 +
         static_cast<char>(inAsm_) * 4;
  key += static_cast<char>(start.header);
  const std::uint64_t fingerprint = run.symbols.Fingerprint();
  key.append(reinterpret_cast<const char*>(&fingerprint), sizeof fingerprint);
  if (const auto known = run.known.find(key); known != run.known.end()) {
    TakeBack(known->second.carried);
    run.symbols.Replay(known->second.changes);
    return;
  }
  const std::optional<IncludedFile> file =
      run.reader(name, path_, IncludeContext{nesting_, inAsm_, inAsm_ ? blockIntel_ : intelAsm_});
  if (!file) {
    return;
  }
  ExactPipeline inner(false, Dialect::Delphi);
  inner.run_ = run_;
  inner.TakeBack(start);
  inner.inAsm_ = inAsm_;
  inner.blockIntel_ = blockIntel_;
  inner.path_ = file->path;
  inner.includeDepth_ = includeDepth_ + 1;
  const std::size_t mark = run.symbols.Mark();
  std::string_view rest = file->text;
  while (!rest.empty() && !run.tooDeep) {
    const std::size_t end = FindLineEnd(rest);
    inner.Apply(rest.substr(0, end));
    const bool crlf = end + 1 < rest.size() && rest[end] == '\r' && rest[end + 1] == '\n';
    rest.remove_prefix(std::min(rest.size(), end + (crlf ? 2 : 1)));
  }
  std::vector<Symbols::Change> changes = run.symbols.ChangesSince(mark);
  TakeBack(inner.Carry());
  if (!run.tooDeep) {
    run.known.emplace(std::move(key), Run::Effect{inner.Carry(), std::move(changes)});
  }
}

void ExactPipeline::ApplyDirective() {
  if (isMarker_) {
    return;
  }
  const std::string_view text = directive_;
  std::size_t k = 0;
  const auto skipBlanks = [&] {
    while (k < text.size() && IsBlank(text[k])) {
      ++k;
    }
  };
  const auto word = [&] {
    skipBlanks();
    const std::size_t from = k;
    while (k < text.size() && IsWordByte(text[k])) {
      ++k;
    }
    return text.substr(from, k - from);
  };
  // One-letter switches may come first, each with its + or -, and a comma
  // before the next ({$H+,I-,MODE DELPHI}, in fpc modes also {$H+,$I-}):
  // the directive is the name after them (handledirectives, scanner.pas).
  std::string_view name = word();
  while (name.size() == 1 && k < text.size() && (text[k] == '+' || text[k] == '-')) {
    ++k;
    if (k == text.size() || text[k] != ',') {
      return;
    }
    ++k;
    if (k < text.size() && text[k] == '$' && nesting_) {
      ++k;
    }
    const std::size_t from = k;
    while (k < text.size() && IsWordByte(text[k])) {
      ++k;
    }
    name = text.substr(from, k - from);
    action_ = FindDirective(name).action;
  }
  Symbols& symbols = run_->symbols;
  switch (action_) {
    case Action::IfDef:
    case Action::IfNDef: {
      const std::optional<bool> defined = symbols.IsDefined(word());
      conditionals_.Open(!defined ? defined
                                  : std::optional<bool>(*defined == (action_ == Action::IfDef)));
      return;
    }
    case Action::If:
      // An {$if} expression is not evaluated: its blocks count as unknown.
      conditionals_.Open(std::nullopt);
      return;
    case Action::Else:
      conditionals_.Else();
      return;
    case Action::ElseIf:
      conditionals_.ElseIf();
      return;
    case Action::EndIf:
      conditionals_.Close();
      return;
    default:
      break;
  }
  if (!conditionals_.Compiled()) {
    return;  // the compiler does not see this directive, or may not
  }
  const bool global = header_ != Header::Done;
  switch (action_) {
    case Action::Define:
      symbols.Define(word());
      return;
    case Action::Undef:
      symbols.Undefine(word());
      return;
    case Action::Mode:
      if (!global) {
        return;
      }
      if (const std::optional<Dialect> dialect = ParseDialect(word())) {
        nesting_ = NestsComments(*dialect);
      }
      return;
    case Action::ModeSwitch: {
      if (!global || !EqualsNoCase(word(), "nestedcomments")) {
        return;
      }
      // As the compiler reads a switch's state: + or - at once, or after
      // blanks ON or OFF; nothing at all means on.
      if (k < text.size() && (text[k] == '+' || text[k] == '-')) {
        nesting_ = text[k] == '+';
        return;
      }
      if (k < text.size() && !IsBlank(text[k])) {
        return;
      }
      skipBlanks();
      if (k == text.size()) {
        nesting_ = true;
        return;
      }
      const std::string_view state = word();
      if (EqualsNoCase(state, "on")) {
        nesting_ = true;
      } else if (EqualsNoCase(state, "off")) {
        nesting_ = false;
      }
      return;
    }
    case Action::Include:
      // {$I+} and {$I-} are a switch, {$I %DATE%} and the like text.
      if (run_->reader && k < text.size() && text[k] != '+' && text[k] != '-') {
        skipBlanks();
        if (k < text.size() && text[k] != '%') {
          FollowInclude(text.substr(k));
        }
      }
      return;
    case Action::AsmMode: {
      const std::string_view reader = word();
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

LineList RemoveCommentsExact(const LineList& input, bool cutEmptyLines, Dialect dialect) {
  ExactPipeline pipeline(cutEmptyLines, dialect);
  return DriveLines(pipeline, LineList(input));
}

}  // namespace morvanta
