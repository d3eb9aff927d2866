#include "Exact.h"

#include <array>
#include <cstring>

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
constexpr std::array<bool, 256> kCodeBytes = CodeBytes("'{(/aA");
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

// Past the end of the "..." string of an asm block opening at `i`, with
// backslash escapes as the AT&T syntax has them.
std::size_t AsmQuotedEnd(std::string_view line, std::size_t i) noexcept {
  for (std::size_t k = i + 1; k < line.size(); ++k) {
    if (line[k] == '\\') {
      ++k;
    } else if (line[k] == '"') {
      return k + 1;
    }
  }
  return line.size();
}

std::size_t QuoteRun(std::string_view line, std::size_t i) noexcept {
  std::size_t end = i;
  while (end < line.size() && line[end] == '\'') {
    ++end;
  }
  return end - i;
}

}  // namespace

std::optional<Dialect> ParseDialect(std::string_view name) noexcept {
  struct Named {
    std::string_view name;
    Dialect dialect;
  };
  static constexpr Named kDialects[] = {
      {"fpc", Dialect::Fpc},       {"objfpc", Dialect::ObjFpc},
      {"delphi", Dialect::Delphi}, {"delphiunicode", Dialect::DelphiUnicode},
      {"tp", Dialect::Tp},         {"macpas", Dialect::MacPas},
      {"iso", Dialect::Iso},
  };
  for (const Named& named : kDialects) {
    if (EqualsNoCase(name, named.name)) {
      return named.dialect;
    }
  }
  return std::nullopt;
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
        i = ScanBraceDirective(line, i);
        break;
      case State::ParenDirective:
        i = ScanParenDirective(line, i);
        break;
      case State::MultiLineString:
        i = line.size();
        break;
    }
  }
  if (state_ == State::BraceComment || state_ == State::ParenComment) {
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

std::size_t ExactPipeline::ScanCode(std::string_view line, std::size_t i) {
  const std::size_t n = line.size();
  while (i < n) {
    const char c = line[i];
    if (!(inAsm_ ? kAsmBytes : kCodeBytes)[static_cast<unsigned char>(c)]) {
      ++i;
      continue;
    }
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
        i = inAsm_ ? AsmQuotedEnd(line, i) : i + 1;
        break;
      case '{':
        if (i + 1 < n && (line[i + 1] == '$' || line[i + 1] == '%')) {
          state_ = State::BraceDirective;
          isMarker_ = line[i + 1] == '%';
          depth_ = 1;
          directive_.clear();
          return i + 2;
        }
        Keep(line, i);
        state_ = State::BraceComment;
        depth_ = 1;
        return i + 1;
      case '(':
        if (i + 1 < n && line[i + 1] == '*') {
          if (i + 2 < n && line[i + 2] == '$') {
            state_ = State::ParenDirective;
            isMarker_ = false;
            directive_.clear();
            return i + 3;
          }
          Keep(line, i);
          state_ = State::ParenComment;
          depth_ = 1;
          // Past the '*', so "(*)" does not close itself.
          return i + 2;
        }
        ++i;
        break;
      case '/':
        if (i + 1 < n && line[i + 1] == '/') {
          Keep(line, i);
          Drop(line, n);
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
            inAsm_ = true;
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

std::size_t ExactPipeline::ScanComment(std::string_view line, std::size_t i,
                                       std::string_view opener, std::string_view closer) {
  const std::size_t n = line.size();
  // Each position found stays the first one at or after `i` until `i`
  // passes it, so it is sought again only then: deep nesting on one long
  // line costs one pass over it, not one per level.
  std::size_t close = detail::FindToken(line, closer, i);
  std::size_t open = nesting_ ? detail::FindToken(line, opener, i) : std::string_view::npos;
  while (i < n) {
    if (open < close) {
      ++depth_;
      i = open + opener.size();
      open = detail::FindToken(line, opener, i);
      if (close < i) {
        close = detail::FindToken(line, closer, i);
      }
      continue;
    }
    if (close == std::string_view::npos) {
      return n;
    }
    i = close + closer.size();
    if (--depth_ == 0) {
      Drop(line, i);
      state_ = State::Code;
      return i;
    }
    close = detail::FindToken(line, closer, i);
    if (open < i) {
      open = detail::FindToken(line, opener, i);
    }
  }
  return n;
}

std::size_t ExactPipeline::ScanBraceDirective(std::string_view line, std::size_t i) {
  const std::size_t n = line.size();
  const std::size_t start = i;
  while (i < n) {
    const char c = line[i];
    if (c == '\'') {
      // Quoted text in a directive is a string: its braces do not count.
      i = QuotedEnd(line, i);
    } else if (c == '{' && nesting_) {
      ++depth_;
      ++i;
    } else if (c == '}' && --depth_ == 0) {
      return CloseDirective(line.substr(start, i - start), i + 1);
    } else {
      ++i;
    }
  }
  return DirectiveRunsOn(line.substr(start), n);
}

std::size_t ExactPipeline::ScanParenDirective(std::string_view line, std::size_t i) {
  const std::size_t close = detail::FindToken(line, "*)", i);
  if (close == std::string_view::npos) {
    return DirectiveRunsOn(line.substr(i), line.size());
  }
  return CloseDirective(line.substr(i, close - i), close + 2);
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
  if (directive_.size() < kDirectiveKeep) {
    directive_.append(text.substr(0, kDirectiveKeep - directive_.size()));
  }
}

void ExactPipeline::ApplyDirective() {
  if (isMarker_) {
    return;
  }
  const std::string_view text = directive_;
  std::size_t k = 0;
  const auto word = [&] {
    while (k < text.size() && IsBlank(text[k])) {
      ++k;
    }
    const std::size_t from = k;
    while (k < text.size() && IsWordByte(text[k])) {
      ++k;
    }
    return text.substr(from, k - from);
  };
  const std::string_view name = word();
  const std::string_view argument = word();
  if (EqualsNoCase(name, "mode")) {
    if (const std::optional<Dialect> dialect = ParseDialect(argument)) {
      nesting_ = NestsComments(*dialect);
    }
  } else if (EqualsNoCase(name, "modeswitch") && EqualsNoCase(argument, "nestedcomments")) {
    nesting_ = !(k < text.size() && text[k] == '-');
  }
}

LineList RemoveCommentsExact(const LineList& input, bool cutEmptyLines, Dialect dialect) {
  ExactPipeline pipeline(cutEmptyLines, dialect);
  return DriveLines(pipeline, LineList(input));
}

}  // namespace morvanta
