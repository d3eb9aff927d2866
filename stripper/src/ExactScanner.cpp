// SPDX-License-Identifier: GPL-3.0-or-later
// The exact engine's scanner: it classifies the bytes of each line as
// code, strings, comments of each kind and directives, and hands the spans
// to the line's output, as the compiler's readtoken and its skip routines
// (skipcomment, skipoldtpcomment, skipcomment for "//") do.

#include <array>
#include <cstring>

#include "Ascii.h"
#include "ExactPipeline.h"
#include "Lexemes.h"

namespace morvanta {

using detail::EqualsNoCase;
using detail::IsBlank;
using detail::IsWordByte;

namespace {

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
// Text the compiler skips has no tokens: only quotes and comments count
// (skipuntildirective), and the asm reader is not asked. Its stops lie far
// apart, so it is searched many bytes a step.
constexpr std::string_view kSkippedStops = "'{(/";

}  // namespace

std::optional<std::string_view> ExactPipeline::Apply(std::string_view line) {
  out_.Start();
  codeFrom_ = 0;
  openedOnLine_ = false;
  quoteFrom_ = kNoQuoteYet;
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
  if (state_ == State::Code && !conditionals_.Skipped()) {
    NoteTokenBefore(line, line.size());
  }
  if ((state_ == State::BraceComment || state_ == State::ParenComment) && !keeping_) {
    // The line ends inside a comment, or lies wholly in one.
    out_.Drop(line, line.size());
  } else {
    out_.Keep(line, line.size());
  }
  return out_.Finish(line, cutEmpty_);
}

std::size_t ExactPipeline::ScanCode(std::string_view line, std::size_t i) {
  const std::size_t n = line.size();
  if (conditionals_.Skipped()) {
    return ScanSkipped(line, i);
  }
  while (i < n) {
    const std::array<bool, 256>& stops = inAsm_ ? kAsmBytes : kCodeBytes;
    if (header_.Done()) {
      // Stops are a few bytes apart in code, too close for a vector step.
      while (i < n && !stops[static_cast<unsigned char>(line[i])]) {
        ++i;
      }
      if (i == n) {
        break;
      }
    } else {
      header_.Note(line, i);
      if (!stops[static_cast<unsigned char>(line[i])]) {
        ++i;
        continue;
      }
    }
    const State before = state_;
    switch (line[i]) {
      case '\'':
        i = OnQuote(line, i);
        break;
      case '"':
        if (inAsm_) {
          const std::size_t end = AsmQuotedEnd(line, i, !blockIntel_);
          if (conditionals_.Undecided() &&
              line.substr(i, end - i).find_first_of("'{(/") != std::string_view::npos) {
            ReadsTwoWays();
          }
          i = end;
        } else {
          ++i;
        }
        break;
      case '^':
        // ^' or ^{ is a character, not a quote or a comment, and so is
        // ^<space>, whose blank is never trimmed.
        if (caretUnknown_ && TokenEnd(line, i) == codeFrom_) {
          LeaveAsIs(
              "a \"^\" before the first token of an include file, read as its includer "
              "reads it; the rest is left as it is");
        }
        if (CaretBefore(line, i)) {
          ++i;
        } else {
          if (i + 1 < n && IsBlank(line[i + 1])) {
            out_.Hold(line, i + 2);
          }
          if (conditionals_.Undecided() && OpensWhenSkipped(line, i + 1)) {
            ReadsTwoWays();
          }
          i += 2;
        }
        break;
      case '{':
      case '(':
      case '/':
        i = OnOpener(line, i);
        break;
      default:
        i = OnWord(line, i);
        break;
    }
    if (state_ != before) {
      return i;
    }
  }
  return n;
}

std::size_t ExactPipeline::ScanSkipped(std::string_view line, std::size_t i) {
  // The token before the skipped text stays the one a "^" after it
  // follows, so the openers leave `caretAfter_` as it is.
  const bool caretAfter = caretAfter_;
  const bool caretUnknown = caretUnknown_;
  const std::size_t n = line.size();
  while (i < n) {
    i = FindAnyByte(line, i, kSkippedStops);
    if (i == n) {
      break;
    }
    // A quote in skipped text runs to its close or the line's end at most.
    i = line[i] == '\'' ? QuotedEnd(line, i) : OnOpener(line, i);
    caretAfter_ = caretAfter;
    caretUnknown_ = caretUnknown;
    if (state_ != State::Code) {
      return i;
    }
  }
  return n;
}

std::size_t ExactPipeline::OnOpener(std::string_view line, std::size_t i) {
  switch (line[i]) {
    case '{':
      return OnBrace(line, i);
    case '(':
      return OnParen(line, i);
    default:
      return OnSlash(line, i);
  }
}

std::size_t ExactPipeline::OnQuote(std::string_view line, std::size_t i) {
  const std::size_t run = QuoteRun(line, i);
  if (run >= 3 && run % 2 == 1 && IsBlankLine(line.substr(i + run))) {
    if (conditionals_.Undecided()) {
      ReadsTwoWays();
    }
    state_ = State::MultiLineString;
    quoteRun_ = run;
    return line.size();
  }
  return QuotedEnd(line, i);
}

std::size_t ExactPipeline::OnBrace(std::string_view line, std::size_t i) {
  NoteTokenBefore(line, i);
  if (i + 1 < line.size() && (line[i + 1] == '$' || line[i + 1] == '%')) {
    state_ = State::BraceDirective;
    return OpenDirective(line, i + 2, line[i + 1] == '%');
  }
  state_ = State::BraceComment;
  return OpenComment(line, i, kBraceComments, i + 1);
}

std::size_t ExactPipeline::OnParen(std::string_view line, std::size_t i) {
  const std::size_t n = line.size();
  if (i + 1 >= n || line[i + 1] != '*') {
    return i + 1;
  }
  NoteTokenBefore(line, i);
  if (i + 2 < n && line[i + 2] == '$') {
    state_ = State::ParenDirective;
    return OpenDirective(line, i + 3, false);
  }
  state_ = State::ParenComment;
  // Past the '*', so "(*)" does not close itself.
  return OpenComment(line, i, kParenComments, i + 2);
}

std::size_t ExactPipeline::OnSlash(std::string_view line, std::size_t i) {
  if (i + 1 >= line.size() || line[i + 1] != '/') {
    return i + 1;
  }
  NoteTokenBefore(line, i);
  codeFrom_ = line.size();
  if (std::memchr(line.data() + i, '\x1a', line.size() - i) != nullptr) {
    // The compiler ends the comment, and the file, at a Ctrl+Z: the
    // comment stays to keep it, and nothing after it changes.
    asIs_ = true;
  }
  if (!asIs_ && (policy_.KeepsNone() || !Keeps(line, i, kLineComments))) {
    ++stats_.lineComments;
    out_.Keep(line, i);
    out_.Drop(line, line.size());
  }
  return line.size();
}

std::size_t ExactPipeline::OnWord(std::string_view line, std::size_t i) {
  // A word starting with a or e: "asm" opens an asm block, "end" closes
  // it, unless the word is part of a longer name or escaped (&asm), a
  // label (@end), a register (%eax) or an assembler directive (.end).
  const std::size_t n = line.size();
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
  return end > i ? end : i + 1;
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

bool ExactPipeline::OpensWhenSkipped(std::string_view line, std::size_t i) noexcept {
  if (i >= line.size()) {
    return false;
  }
  const std::string_view rest = line.substr(i);
  return rest[0] == '\'' || rest[0] == '{' || rest.starts_with("(*") || rest.starts_with("//");
}

void ExactPipeline::ReadsTwoWays() {
  LeaveAsIs(
      "text under an {$if} whose value cannot be known here reads differently compiled and "
      "skipped; the rest is left as it is");
}

std::size_t ExactPipeline::TokenEnd(std::string_view line, std::size_t i) const noexcept {
  while (i > codeFrom_ && IsBlank(line[i - 1])) {
    --i;
  }
  return i;
}

bool ExactPipeline::CaretBefore(std::string_view line, std::size_t i) const noexcept {
  const std::size_t j = TokenEnd(line, i);
  // With no token here, the token before is on an earlier line, or before a comment.
  return j == codeFrom_ ? caretAfter_ : CaretAfterToken(line, j);
}

bool ExactPipeline::CaretAfterToken(std::string_view line, std::size_t end) const noexcept {
  const char prev = line[end - 1];
  if (!IsWordByte(prev)) {
    return prev == ')' || prev == ']' || prev == '^';
  }
  return CaretFollows(line.substr(codeFrom_), end - codeFrom_);
}

void ExactPipeline::NoteTokenBefore(std::string_view line, std::size_t i) noexcept {
  // Asked at the end of every line: one walk back serves both.
  if (const std::size_t j = TokenEnd(line, i); j > codeFrom_) {
    caretUnknown_ = false;
    caretAfter_ = CaretAfterToken(line, j);
  }
}

LineList RemoveCommentsExact(const LineList& input, bool cutEmptyLines, Dialect dialect) {
  ExactPipeline pipeline(cutEmptyLines, dialect);
  return DriveLines(pipeline, LineList(input));
}

}  // namespace morvanta
