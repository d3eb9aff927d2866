// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#include "Drivers.h"
#include "Passes.h"
#include "morvanta/Encoding.h"
#include "morvanta/Stripper.h"
#include "support/CrossCheck.h"
#include "support/LinesCase.h"
#include "support/SampleResults.h"
#include "support/ScanWidths.h"

using morvanta::LineList;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pipeline as a list of whole-list passes, each over the previous
// pass's complete output.
LineList ThreePasses(const LineList& input, bool cut) {
  LineList afterParen;
  morvanta::StripBlockComments(input, afterParen, "(*", "*)", cut, false);
  LineList afterBrace;
  morvanta::StripBlockComments(afterParen, afterBrace, "{", "}", cut, true);
  LineList result;
  morvanta::StripLineComments(afterBrace, result, "//", cut);
  return result;
}

class PipelineTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(PipelineTest, MatchesBothSettings) {
  const LinesCase& c = GetParam();
  EXPECT_EQ(morvanta::RemoveComments(c.input, false), c.cutOff);
  EXPECT_EQ(morvanta::RemoveComments(c.input, true), c.CutOn());
  EXPECT_EQ(ThreePasses(c.input, false), c.cutOff);
  EXPECT_EQ(ThreePasses(c.input, true), c.CutOn());
  std::string text;
  for (const std::string& line : c.input) {
    text += line + "\n";
  }
  for (const bool cut : {false, true}) {
    EXPECT_EQ(crosscheck::Disagreement(text, {.cutEmptyLines = cut}), "");
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rules, PipelineTest, ::testing::Values(
    LinesCase{"EmptyInput", {}, {}, kSameAsCutOff},
    LinesCase{"OnlyFirstCommentOfLineGoes",
        {"a (*x*) b (*y*) c"}, {"a  b (*y*) c"}, kSameAsCutOff},
    LinesCase{"ParenStarParenIsWholeComment", {"(*)"}, {""}, {}},
    LinesCase{"DirectiveFirstSparesLine",
        {"{$IFDEF X} {c}"}, {"{$IFDEF X} {c}"}, kSameAsCutOff},
    LinesCase{"IndentedDirectiveSurvives",
        {"  {$R *.res}"}, {"  {$R *.res}"}, kSameAsCutOff},
    LinesCase{"CommentBeforeDirectiveGoes", {"x {a} {$R+}"}, {"x  {$R+}"}, kSameAsCutOff},
    LinesCase{"FirstColumnBraceSpared",
        {"{k} x {y}", "{}"}, {"{k} x {y}", "{}"}, kSameAsCutOff},
    LinesCase{"TabBeforeBraceIsNotFirstColumn", {"\t{c} x"}, {"\t x"}, kSameAsCutOff},
    LinesCase{"SparedCommentIsNeverEntered",
        {"{ header", "  more }"}, {"{ header", "  more }"}, kSameAsCutOff},
    LinesCase{"MultiLineComment",
        {"x := 1; { note", "more }", "y := 2;"},
        {"x := 1; ", "", "y := 2;"}, {"x := 1; ", "y := 2;"}},
    LinesCase{"BracesDoNotNest", {"a { b { c } d } e"}, {"a  d } e"}, kSameAsCutOff},
    LinesCase{"StrayClosersPass", {"a } b", "c *) d"}, {"a } b", "c *) d"}, kSameAsCutOff},
    LinesCase{"StringsAreNotRecognised", {"s := '//';"}, {"s := '"}, kSameAsCutOff},
    LinesCase{"ParenPassRunsInsideLineComment",
        {"x; // see (* below", "y;", "z; *)", "w;"},
        {"x; ", "", "", "w;"}, {"x; ", "w;"}},
    LinesCase{"ParenPassOpensBraceComment",
        {"a { (* } b *) c", "d", "e } f"}, {"a ", "", " f"}, {"a ", " f"}},
    LinesCase{"RestAfterCloserNotSearched",
        {"a (* b", "c *) d (* e *) f"}, {"a ", " d (* e *) f"}, kSameAsCutOff},
    LinesCase{"UnterminatedCommentRunsToEnd", {"a { b", "c", "d"}, {"a ", "", ""}, {"a "}},
    LinesCase{"BlankLinesWithoutCommentsStay", {"", "\t", "x"}, {"", "\t", "x"}, kSameAsCutOff},
    LinesCase{"BlankAfterRemovalIsCut", {"  (* c *)  ", "\t// x"}, {"    ", "\t"}, {}},
    LinesCase{"ControlCharacterIsNotBlank", {"\v{c}"}, {"\v"}, kSameAsCutOff},
    LinesCase{"BytesPassUntouched",
        {std::string("a\0{\xE4}\xFF" "b", 7), std::string("\xC3\xA4(*\x00*)\x80", 8)},
        {std::string("a\0\xFF" "b", 4), "\xC3\xA4\x80"}, kSameAsCutOff}),
    CaseName);
// clang-format on

TEST(PipelineTest, SampleTextGivesKnownResults) {
  const LineList sample = morvanta::SplitLines(ReadFile(MORVANTA_SAMPLE_FILE));
  ASSERT_EQ(sample.size(), 22u);
  EXPECT_EQ(morvanta::RemoveComments(sample, false), SampleResult(false));
  EXPECT_EQ(morvanta::RemoveComments(sample, true), SampleResult(true));
  EXPECT_EQ(SampleResult(false).size(), 22u);
  EXPECT_EQ(SampleResult(true).size(), 19u);
}

TEST(PipelineTest, InputIsNotChangedAndRunsAreIndependent) {
  const LineList input = {"a { open", "b"};
  const LineList copy = input;
  const LineList first = morvanta::RemoveComments(input, false);
  EXPECT_EQ(input, copy);
  EXPECT_EQ(morvanta::RemoveComments(input, false), first);
  EXPECT_EQ(morvanta::RemoveComments({"c"}, false), LineList{"c"});
}

TEST(PassTest, SinglePassesFollowTheirParameters) {
  LineList dst = {"kept"};
  morvanta::StripBlockComments({"{$X} {a}", "b {c} d"}, dst, "{", "}", false, false);
  EXPECT_EQ(dst, (LineList{"kept", " {a}", "b  d"}));

  dst.clear();
  morvanta::StripBlockComments({"<<a>> b", "<<c", "d>> e"}, dst, "<<", ">>", true, false);
  EXPECT_EQ(dst, (LineList{" b", " e"}));

  dst.clear();
  morvanta::StripLineComments({"x -- y", "  -- z", "w"}, dst, "--", true);
  EXPECT_EQ(dst, (LineList{"x ", "w"}));
}

TEST(PassTest, DirectiveTestUsesFirstDirectivePrefix) {
  // The opener here starts with "{$", yet an earlier "{$" decides.
  LineList dst;
  morvanta::StripBlockComments({"x{$B{$A c}"}, dst, "{$A", "}", false, true);
  EXPECT_EQ(dst, LineList{"x{$B"});
}

TEST(HelperTest, PosAfterCountsFromTheNextCharacter) {
  struct Row {
    std::string_view closer, line;
    std::size_t p, expected;
  };
  for (const Row& row : {Row{"*)", "(*)", 1, 1}, Row{"*)", "(**)", 1, 2}, Row{"}", "", 0, 0},
                         Row{"c", "abc", 3, 0}, Row{"c", "abc", 2, 1}, Row{"a", "abc", 0, 1},
                         Row{"}", "{ x } }", 1, 4}, Row{"x", "ab", 9, 0}}) {
    EXPECT_EQ(morvanta::PosAfter(row.closer, row.line, row.p), row.expected)
        << row.line << " at " << row.p;
  }
}

TEST(HelperTest, BlankMeansSpacesAndTabsOnly) {
  EXPECT_TRUE(morvanta::IsBlankLine(""));
  EXPECT_TRUE(morvanta::IsBlankLine(" \t \t"));
  using namespace std::string_view_literals;
  for (std::string_view line : {"\r"sv, "\v"sv, "\f"sv, "\0"sv, "\xA0"sv, " x"sv}) {
    EXPECT_FALSE(morvanta::IsBlankLine(line)) << static_cast<int>(line.back());
  }
}

TEST(TextTest, SplitLinesCountsLikeAnEditor) {
  EXPECT_EQ(morvanta::SplitLines(""), LineList{});
  EXPECT_EQ(morvanta::SplitLines("\n"), (LineList{"", ""}));
  EXPECT_EQ(morvanta::SplitLines("a\r\nb\rc\nd"), (LineList{"a", "b", "c", "d"}));
  EXPECT_EQ(morvanta::SplitLines("a\r\r\nb\n"), (LineList{"a", "", "b", ""}));
}

TEST(TextTest, TriggerScanFindsEveryOpenerAndLoneCr) {
  // A reference built from the openers themselves; every byte pair at
  // offsets that fall in the wide scan, at its edge and in the scalar tail.
  const auto reference = [](std::string_view text) {
    // A CR of a CRLF is part of a plain line end; a last CR may be one.
    std::size_t first = text.find('\r');
    while (first != std::string_view::npos && first + 1 < text.size() && text[first + 1] == '\n') {
      first = text.find('\r', first + 1);
    }
    for (std::string_view opener : morvanta::CommentPipeline::kOpeners) {
      first = std::min(first, text.find(opener));
      // A last byte that may begin an opener counts as well.
      if (!text.empty() && opener.size() > 1 && text.back() == opener[0]) {
        first = std::min(first, text.size() - 1);
      }
    }
    return std::min(first, text.size());
  };
  const std::string bytes = std::string("(*{}/\r\n a", 10) + '\0' + "\xFF";
  // Every offset of a text longer than two of the widest steps, so that
  // each pair falls inside a step, across two and in the byte tail.
  for (const morvanta::ScanWidth width : UsableScanWidths()) {
    for (char first : bytes) {
      for (char second : bytes) {
        for (std::size_t at = 0; at + 2 <= 70; ++at) {
          std::string text(70, 'a');
          text[at] = first;
          text[at + 1] = second;
          for (std::size_t length : {text.size(), at + 1, at + 2}) {
            const std::string_view view(text.data(), length);
            const morvanta::LineTrigger trigger = morvanta::FindLineTrigger(view, width);
            const std::size_t want = reference(view);
            const std::size_t lf = view.substr(0, want).rfind('\n');
            ASSERT_EQ(trigger.at, want) << testing::PrintToString(std::string(view));
            ASSERT_EQ(trigger.lineStart, lf == std::string_view::npos ? 0 : lf + 1)
                << testing::PrintToString(std::string(view));
            const std::size_t end = view.find_first_of("\r\n");
            ASSERT_EQ(morvanta::FindLineEnd(view, width),
                      end == std::string_view::npos ? view.size() : end);
          }
        }
      }
    }
  }
}

TEST(TextTest, AnyByteScanAgreesWithBytesAtEveryOffset) {
  const std::string sets[] = {"'", "'{(/", "'{(/aA^", "'\"{(/eE", "abcdefgh"};
  for (const morvanta::ScanWidth width : UsableScanWidths()) {
    for (const std::string& set : sets) {
      for (std::size_t length = 0; length <= 70; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
          // One byte of the set at `at` (none when at the end), searched
          // from every start.
          std::string text(length, 'z');
          if (at < length) {
            text[at] = set.back();
          }
          for (std::size_t from = 0; from <= length; ++from) {
            ASSERT_EQ(morvanta::FindAnyByte(text, from, set, width),
                      morvanta::FindAnyByte(text, from, set, morvanta::ScanWidth::Bytes))
                << set << " " << length << " " << at << " " << from;
          }
        }
      }
    }
  }
}

// Lines and terminators that, joined, make a stream; built so that the
// terminators read back as they were written.
struct Document {
  LineList lines;
  std::vector<std::string> ends;
  // An empty line after a lone CR keeps a blank, so that its LF does not
  // join that CR: a stripped line that became empty is written so.
  std::string Join(const LineList& body) const {
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i) {
      const bool joins = body[i].empty() && ends[i] == "\n" && i > 0 && ends[i - 1] == "\r";
      text += (joins ? " " : body[i]) + ends[i];
    }
    return text;
  }
};

Document RandomDocument(std::mt19937& rng, bool onlyLf) {
  static const std::string alphabet = "(*){}$/ \ta'x\xE4";
  Document doc;
  const int lines = static_cast<int>(rng() % 12);
  for (int i = 0; i < lines; ++i) {
    std::string line;
    const int length = static_cast<int>(rng() % 14);
    for (int k = 0; k < length; ++k) {
      line += rng() % 40 == 0 ? '\0' : alphabet[rng() % alphabet.size()];
    }
    std::string end = "\n";
    if (!onlyLf) {
      static const char* const ends[] = {"\n", "\r\n", "\r"};
      end = ends[rng() % 3];
      // A lone CR followed by an empty LF line would read back as CRLF.
      if (line.empty() && end == "\n" && !doc.ends.empty() && doc.ends.back() == "\r") {
        end = "\r";
      }
      if (i == lines - 1 && rng() % 2 == 0) {
        end = "";
      }
    }
    doc.lines.push_back(line);
    doc.ends.push_back(end);
  }
  return doc;
}

std::string StreamAll(const std::string& text, bool cut, std::size_t chunk) {
  morvanta::StreamStripper stripper(cut);
  std::string out;
  const auto sink = [&out](std::string_view bytes) { out.append(bytes); };
  // Presents growing windows the way the filter does: unconsumed bytes again,
  // with more behind them.
  std::size_t consumed = 0;
  std::size_t available = 0;
  while (available < text.size()) {
    available = std::min(text.size(), available + chunk);
    const std::string window = text.substr(consumed, available - consumed);
    consumed += stripper.Feed(window, false, sink);
  }
  stripper.Feed(text.substr(consumed), true, sink);
  return out;
}

// What the exact engine may take for an include directive: a false answer
// lets a file go unread for include contexts, so every doubt says yes.
TEST(TextTest, MayIncludeAnswersForEveryIncludeDirective) {
  const std::pair<std::string_view, bool> cases[] = {
      {"{$I a.inc}", true},
      {"{$i a}", true},
      {"(*$I a*)", true},
      {"{$Include 'a b.inc'}", true},
      {"{$I+}", true},
      {"{$I%DATE%}", true},
      {"x {$inc", true},
      {"x {$", true},
      {"x (*$", true},
      {"{$IFDEF I}", false},
      {"{$IOCHECKS ON}", false},
      {"{$INCLUDEPATH x}", false},
      {"{ $I a}", false},
      {"(* $I a *)", false},
      {"x := $1F; {I}", false},
      {"{$DEFINE I}", false},
      {"", false},
  };
  for (const auto& [text, may] : cases) {
    EXPECT_EQ(morvanta::MayInclude(text), may) << text;
  }
  // Read in pieces that overlap as the filter's do, a directive across a
  // piece's end is seen at every split.
  const std::string text = std::string(40, 'x') + "{$include a.inc}" + std::string(40, 'y');
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    const std::size_t from = cut < morvanta::kIncludeOverlap ? 0 : cut - morvanta::kIncludeOverlap;
    EXPECT_TRUE(morvanta::MayInclude(std::string_view(text).substr(0, cut)) ||
                morvanta::MayInclude(std::string_view(text).substr(from)))
        << cut;
  }
}

// How far a file is read only for the include files it names: past the
// line that closes its last include directive, and no less wherever a
// quote or a nested brace may move that close.
TEST(TextTest, IncludesEndIsPastTheLastIncludeDirective) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0},
      {"{$ifdef I}\nx;\n", 0},
      {"{$I a.inc}\nx;\n", 11},
      {"{$I a.inc}\r\nx;\r\n", 12},
      {"{$I a.inc}\rx;\r", 11},
      {"{$i a}\n{$include b} y;\nx;\n", 23},
      {"(*$I a.inc*)\nx;\n", 13},
      {"{$I a}(*$I b*)x;{$ifdef I}\n", 27},
      {"{$I\n a.inc\n}\nx;\n", 13},
      {"{$I a.inc}\nx; {$inc", 19},
      {"{$I a.inc}", 10},
      {"{$I 'a}b.inc'}\nx;\n", 18},
      {"{$I {a} b.inc}\nx;\n", 18},
      {"{$I {$else}\n{$I c.inc}\nx; }\n", 28},
      {"{$I a.inc\nx;\n", 13},
      {"x; {$inc", 8},
  };
  for (const auto& [text, end] : cases) {
    EXPECT_EQ(morvanta::IncludesEnd(text), end) << text;
  }
}

TEST(StreamTest, AgreesWithWholeListPasses) {
  std::mt19937 rng(20261215);
  for (int round = 0; round < 3000; ++round) {
    const bool onlyLf = round % 2 == 1;
    const Document doc = RandomDocument(rng, onlyLf);
    const std::string text = doc.Join(doc.lines);
    const std::size_t chunk = 1 + rng() % 9;
    // Cut-empty off keeps the line count, so each result line keeps its end.
    EXPECT_EQ(StreamAll(text, false, chunk), doc.Join(ThreePasses(doc.lines, false)))
        << testing::PrintToString(text);
    EXPECT_EQ(morvanta::RemoveComments(doc.lines, false), ThreePasses(doc.lines, false));
    EXPECT_EQ(morvanta::RemoveComments(doc.lines, true), ThreePasses(doc.lines, true));
    if (onlyLf) {
      std::string expected;
      for (const std::string& line : ThreePasses(doc.lines, true)) {
        expected += line + "\n";
      }
      EXPECT_EQ(StreamAll(text, true, chunk), expected) << testing::PrintToString(text);
    }
  }
}

TEST(StreamTest, ReportsWhetherAnythingChanged) {
  const auto changed = [](std::string_view text, bool cut) {
    morvanta::StreamStripper stripper(cut);
    stripper.Feed(text, true, [](std::string_view) {});
    return stripper.Changed();
  };
  EXPECT_FALSE(changed("a := (b);\r\n{ first column }\n\n", true));
  EXPECT_TRUE(changed("a (* b *)\n", false));
  EXPECT_TRUE(changed("x\n// only\n", true));
  EXPECT_FALSE(changed("x\n", true));
}

// What a caller can get wrong is refused with an exception, never a write
// past a buffer or a read of a moved-from engine.
TEST(StreamTest, MisuseThrowsInsteadOfCorrupting) {
  morvanta::StreamDriver driver;
  EXPECT_THROW(driver.Preload(std::string(driver.BufferSize() + 1, 'x')), std::length_error);

  // Claims more than it was given room for.
  struct Boastful : morvanta::ByteSource {
    std::size_t Read(char*, std::size_t room) override { return room + 1; }
  } boastful;
  EXPECT_THROW(driver.Run({}, boastful, [](std::string_view) {}), std::length_error);
  // And the driver is still usable.
  struct Once : morvanta::ByteSource {
    bool done = false;
    std::size_t Read(char* to, std::size_t) override {
      if (done) {
        return 0;
      }
      done = true;
      std::memcpy(to, "a{b}\n", 5);
      return 5;
    }
  } once;
  std::string out;
  EXPECT_TRUE(driver.Run({}, once, [&](std::string_view piece) { out += piece; }));
  EXPECT_EQ(out, "a\n");

  morvanta::TextStripper first(morvanta::StripOptions{});
  morvanta::TextStripper second(std::move(first));
  EXPECT_THROW(first.Feed("x\n", true, [](std::string_view) {}), std::logic_error);
  EXPECT_FALSE(first.Changed());

  morvanta::TextStripper failing(morvanta::StripOptions{
      .engine = morvanta::Engine::Exact,
      .includes = [](std::string_view, std::string_view, const morvanta::IncludeContext&)
          -> std::optional<morvanta::IncludedFile> { throw std::runtime_error("unreadable"); }});
  EXPECT_THROW(failing.Feed("{$I x.inc}\n", true, [](std::string_view) {}), std::runtime_error);
  EXPECT_THROW(failing.Feed("y\n", true, [](std::string_view) {}), std::logic_error);
}

}  // namespace

// Every sequence of UTF-16 code units, valid or not, comes back exactly
// after decoding and encoding, whatever the pieces it arrives in.
TEST(Utf16Test, RoundTripIsExactInAnyPieces) {
  std::mt19937 rng(7);
  const std::vector<unsigned> pool = {0x41,   0x0A,   0x0D,   0x7B,   0xE4,   0x7FF,  0x800,
                                      0x65E5, 0xD83D, 0xDE00, 0xDBFF, 0xDC00, 0xFFFF, 0x0};
  for (int round = 0; round < 2000; ++round) {
    const bool bigEndian = round % 2 == 1;
    std::string raw;
    const int units = static_cast<int>(rng() % 40);
    for (int i = 0; i < units; ++i) {
      const unsigned u = pool[rng() % pool.size()];
      const char hi = static_cast<char>(u >> 8);
      const char lo = static_cast<char>(u & 0xFF);
      raw += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    if (rng() % 4 == 0) {
      raw.push_back('\x5A');  // a last odd byte
    }
    morvanta::Utf16Decoder decoder(bigEndian);
    std::string text;
    std::size_t at = 0;
    while (at <= raw.size()) {
      const std::size_t piece = std::min<std::size_t>(rng() % 7, raw.size() - at);
      const bool final = at + piece == raw.size();
      std::string out(morvanta::Utf16Decoder::MaxOutput(piece), '\0');
      out.resize(decoder.Decode(std::string_view(raw).substr(at, piece), out.data(), final));
      text += out;
      at += piece;
      if (final) {
        break;
      }
    }
    morvanta::Utf16Encoder encoder(bigEndian);
    std::string back;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t piece = std::min<std::size_t>(rng() % 5, text.size() - i);
      encoder.Encode(std::string_view(text).substr(i, piece), back);
      i += piece;
    }
    if (decoder.HasOddByte()) {
      back.push_back(decoder.OddByte());
    }
    ASSERT_EQ(back, raw) << "round " << round;
  }
}
