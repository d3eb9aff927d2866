// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Conditionals.h"
#include "Drivers.h"
#include "ExactPipeline.h"
#include "support/CrossCheck.h"
#include "support/LinesCase.h"
#include "support/ScanWidths.h"

using morvanta::Dialect;
using morvanta::LineList;

namespace {

class ExactTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ExactTest, MatchesBothSettings) {
  const LinesCase& c = GetParam();
  EXPECT_EQ(morvanta::RemoveCommentsExact(c.input, false, c.dialect), c.cutOff);
  EXPECT_EQ(morvanta::RemoveCommentsExact(c.input, true, c.dialect), c.CutOn());
  std::string text;
  for (const std::string& line : c.input) {
    text += line + "\n";
  }
  for (const bool cut : {false, true}) {
    EXPECT_EQ(
        crosscheck::Disagreement(
            text, {.engine = morvanta::Engine::Exact, .dialect = c.dialect, .cutEmptyLines = cut}),
        "");
  }
}

constexpr Dialect kDelphi = Dialect::Delphi;
constexpr Dialect kObjFpc = Dialect::ObjFpc;

INSTANTIATE_TEST_SUITE_P(
    Rules, ExactTest,
    ::testing::Values(
        LinesCase{"SlashesInStringStay",
                  {"s := 'http://x'; // c"},
                  {"s := 'http://x';"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"BraceInStringStays",
                  {"s := '{'; x := 1; { c }", "y;"},
                  {"s := '{'; x := 1;", "y;"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"EscapedQuoteKeepsString",
                  {"s := 'it''s // no'; // c"},
                  {"s := 'it''s // no';"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"UnterminatedStringEndsWithLine",
                  {"s := 'abc // x", "y; // c"},
                  {"s := 'abc // x", "y;"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"EveryCommentOfALineGoes",
                  {"a (*1*) b {2} c // 3"},
                  {"a  b  c"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"RemovalNeverJoinsTokens",
                  {"a{c}b", ":{c}=", "x(*c*){d}y", "p {c}q"},
                  {"a b", ": =", "x y", "p q"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"OnlyWhitespaceLeftByRemovalIsTrimmed",
                  {"a   ", "a {c}   ", "a {c} b  "},
                  {"a   ", "a", "a  b  "},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"BracesNestInObjFpc",
                  {"{ a { b } c } x", "(* (* *) *) y"},
                  {" x", " y"},
                  kSameAsCutOff,
                  kObjFpc},
        LinesCase{"BracesDoNotNestInDelphi",
                  {"{ a { b } c } x", "(* (* *) *) y"},
                  {" c } x", " *) y"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"NestingOnlyOfTheSameKind",
                  {"{ (* } x", "(* { *) y"},
                  {" x", " y"},
                  kSameAsCutOff,
                  kObjFpc},
        LinesCase{"ModeDirectiveSwitchesNesting",
                  {"unit u;", "{ a { b } c } x", "{$mode objfpc}", "{ a { b } c } x",
                   "{$MODE Delphi}", "{ a { b } c } x"},
                  {"unit u;", " c } x", "{$mode objfpc}", " x", "{$MODE Delphi}", " c } x"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"ModeSwitchSwitchesNesting",
                  {"unit u;", "{$modeswitch nestedcomments-}", "{ a { b } c } x",
                   "(*$modeswitch nestedcomments*)", "{ a { b } c } x"},
                  {"unit u;", "{$modeswitch nestedcomments-}", " c } x",
                   "(*$modeswitch nestedcomments*)", " x"},
                  kSameAsCutOff,
                  Dialect::Fpc},
        LinesCase{"DirectivesStayWhole",
                  {"{$IFDEF X} {c} y", "(*$IFDEF X*) (* c *) y", "{$MESSAGE WARN 'x } y'} z"},
                  {"{$IFDEF X}  y", "(*$IFDEF X*)  y", "{$MESSAGE WARN 'x } y'} z"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{
            "DirectiveOverLinesStaysWhole",
            {"{$IFDEF X { nested }", "  // in the directive }", "a // c", "(*$I x", "  { y } *) z"},
            {"{$IFDEF X { nested }", "  // in the directive }", "a", "(*$I x", "  { y } *) z"},
            kSameAsCutOff,
            kObjFpc},
        LinesCase{"DollarMustFollowTheOpener",
                  {"{ $X} a", "//$X", "b"},
                  {" a", "", "b"},
                  {" a", "b"},
                  kDelphi},
        LinesCase{"IdeMarkersStay",
                  {"{%MainUnit project1.lpr}", "{%region 'x'} a {c}"},
                  {"{%MainUnit project1.lpr}", "{%region 'x'} a"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"ParenStarParenOpens",
                  {"(*) x *) y", "(*)", "still *)"},
                  {" y", "", ""},
                  {" y"},
                  kDelphi},
        LinesCase{"QuoteInCommentIsText",
                  {"{ it's } a // b's", "(* ' *) c"},
                  {" a", " c"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"AsmStringsStay",
                  {"asm", "  .ascii \"a\\\"//b{c}\" // gone", "  movl $1, %eax { c }", "END;",
                   "s := \"x\"; // c"},
                  {"asm", "  .ascii \"a\\\"//b{c}\"", "  movl $1, %eax", "END;", "s := \"x\";"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"AsmOnlyAsAWord",
                  {"Basm := &asm + asm1; // c", "x := \"{\"; { c }", "y"},
                  {"Basm := &asm + asm1;", "x := \"", "y"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"MultiLineStringStays",
                  {"s := '''", "  { not a comment } // nor this", "  ''';", "x; // c"},
                  {"s := '''", "  { not a comment } // nor this", "  ''';", "x;"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"LinesLeftBlankByRemoval",
                  {"x := 1; { note", "more }", "y := 2;", "  // c", "", "\t"},
                  {"x := 1;", "", "y := 2;", "", "", "\t"},
                  {"x := 1;", "y := 2;", "", "\t"},
                  kDelphi},
        // The compiler rejects the input, so the output keeps the comment open.
        LinesCase{"UnterminatedCommentRunsToTheEnd",
                  {"a { b { c }", "d", "e"},
                  {"a", "", "", "{"},
                  {"a", "{"},
                  kObjFpc},
        LinesCase{"CtrlZEndsTheFileInsideAComment",
                  {"a (* b", "c  *) d { e }", "f { g }"},
                  {"a", "(*c  *) d { e }", "f { g }"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"BytesPassUntouched",
                  {std::string("a\0'\xE4//'{\xFF}b", 11)},
                  {std::string("a\0'\xE4//' b", 9)},
                  kSameAsCutOff,
                  kDelphi}),
    CaseName);

// The corners where only the compiler's own scanner tells what is a
// comment; tests/exact-cases holds each as a program the compiler judges.
INSTANTIATE_TEST_SUITE_P(
    ScannerCorners, ExactTest,
    ::testing::Values(
        LinesCase{"ParenCloseInsideNestedComment",
                  {"  (* a (*) writeln('kept'); (* c *)"},
                  {"   writeln('kept');"},
                  kSameAsCutOff,
                  kObjFpc},
        LinesCase{"CaretQuoteIsACharacter",
                  {"c := ^'; s := '{ no }'; { c }", "p^{c}.x := 1;"},
                  {"c := ^'; s := '{ no }';", "p^ .x := 1;"},
                  kSameAsCutOff,
                  kDelphi},
        // The token a caret follows stands on lines passed over whole, one
        // of them ending in a string.
        LinesCase{"CaretAfterLinesPassedOver",
                  {"x := 'a';", "p := q", "^{c}.x; y := z", "^{c};", "s := 'b'", "^{c};"},
                  {"x := 'a';", "p := q", "^ .x; y := z", "^ ;", "s := 'b'", "^{c};"},
                  kSameAsCutOff,
                  kDelphi},
        // After a reserved word a caret starts a character, after a name
        // it is a pointer's: words of every length, in any case.
        LinesCase{"CaretAfterReservedWordsAndNames",
                  {"as",     "^{c};", "AND",        "^{c};", "Case",      "^{c};", "array", "^{c};",
                   "DownTo", "^{c};", "finally",    "^{c};", "inherited", "^{c};", "ass",   "^{c};",
                   "andx",   "^{c};", "inherited2", "^{c};", "x",         "^{c};"},
                  {"as",     "^{c};", "AND",        "^{c};", "Case",      "^{c};", "array", "^{c};",
                   "DownTo", "^{c};", "finally",    "^{c};", "inherited", "^{c};", "ass",   "^ ;",
                   "andx",   "^ ;",   "inherited2", "^ ;",   "x",         "^ ;"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"CaretBraceIsACharacter",
                  {"c := ^{; { x }", "y;"},
                  {"c := ^{;", "y;"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"CaretQuotesOpenNoMultiLineString",
                  {"c := ^'''", "{ x } y;"},
                  {"c := ^'''", " y;"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"IntelAsmStringsHaveNoEscapes",
                  {"{$asmmode intel}", "asm", "  db \"\\\", \"{x}\", 0", "end; { c }"},
                  {"{$asmmode intel}", "asm", "  db \"\\\", \"{x}\", 0", "end;"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"DirectiveTextIsNoString",
                  {"{$IFDEF FPC}{$WARNING don't}", "(* } { *)", "x; {$ENDIF don't} t = '}{ c }';",
                   "{%region Bob's code} y; { c }"},
                  {"{$IFDEF FPC}{$WARNING don't}", "", "x; {$ENDIF don't} t = '}{ c }';",
                   "{%region Bob's code} y;"},
                  {"{$IFDEF FPC}{$WARNING don't}", "x; {$ENDIF don't} t = '}{ c }';",
                   "{%region Bob's code} y;"},
                  kDelphi},
        LinesCase{"QuotedArgumentsHoldTheCloser",
                  {"{$MESSAGE 'x } y'} a; { c }", "{$MESSAGE WARN", "  'a } b'} b; { c }",
                   "{$IF s = '}'} c; { c }"},
                  {"{$MESSAGE 'x } y'} a;", "{$MESSAGE WARN", "  'a } b'} b;", "{$IF s = '}'} c;"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"ModeCountsOnlyBeforeTheModuleIsUnderWay",
                  {"program p;", "{$mode objfpc}", "uses a;", "{$mode delphi}", "{ a { b } c } x"},
                  {"program p;", "{$mode objfpc}", "uses a;", "{$mode delphi}", " x"},
                  kSameAsCutOff,
                  kDelphi},
        LinesCase{"UnitModeCountsUpToInterface",
                  {"unit u;", "interface", "{$mode objfpc}", "{ a { b } c } x", "uses a;",
                   "{$modeswitch nestedcomments-}", "{ a { b } c } y"},
                  {"unit u;", "interface", "{$mode objfpc}", " x", "uses a;",
                   "{$modeswitch nestedcomments-}", " y"},
                  kSameAsCutOff,
                  kDelphi},
        // An {$if} is evaluated as the compiler evaluates it; where its value
        // cannot be known (declared() needs the program), the mode stays.
        LinesCase{
            "ModeDirectivesUnderConditions",
            {"unit u;", "{$ifdef NEVER}{$mode objfpc}{$endif}", "{ a { b } c } x",
             "{$if defined(FPC) and (FPC_VERSION >= 3)}{$mode objfpc}{$endif}", "{ a { b } c } y",
             "{$if declared(TFoo)}{$mode delphi}{$endif}", "{ a { b } c } v",
             "{$IFNDEF FPC}{$ELSE}{$MODE OBJFPC}{$ENDIF}", "{ a { b } c } z",
             "{$define FLAT}{$ifdef flat}{$mode delphi}{$endif}", "{ a { b } c } w"},
            {"unit u;", "{$ifdef NEVER}{$mode objfpc}{$endif}", " c } x",
             "{$if defined(FPC) and (FPC_VERSION >= 3)}{$mode objfpc}{$endif}", " y",
             "{$if declared(TFoo)}{$mode delphi}{$endif}", " v",
             "{$IFNDEF FPC}{$ELSE}{$MODE OBJFPC}{$ENDIF}", " z",
             "{$define FLAT}{$ifdef flat}{$mode delphi}{$endif}", " c } w"},
            kSameAsCutOff,
            kDelphi},
        LinesCase{
            "EveryModeNameAndSwitchValue",
            {"unit u;", "{$mode default}", "{ a { b } c } x", "{$modeswitch nestedcomments off}",
             "{ a { b } c } y", "{$modeswitch nestedcomments on}", "{ a { b } c } z",
             "{$mode " + std::string(120, ' ') + "extendedpascal}", "{ a { b } c } w"},
            {"unit u;", "{$mode default}", " x", "{$modeswitch nestedcomments off}", " c } y",
             "{$modeswitch nestedcomments on}", " z",
             "{$mode " + std::string(120, ' ') + "extendedpascal}", " c } w"},
            kSameAsCutOff,
            kDelphi}),
    CaseName);

TEST(ExactDialectTest, NamesInAnyCase) {
  EXPECT_EQ(morvanta::ParseDialect("ObjFPC"), Dialect::ObjFpc);
  EXPECT_EQ(morvanta::ParseDialect("delphiunicode"), Dialect::DelphiUnicode);
  EXPECT_EQ(morvanta::ParseDialect("turbo"), std::nullopt);
  for (Dialect nests : {Dialect::Fpc, Dialect::ObjFpc}) {
    EXPECT_TRUE(morvanta::NestsComments(nests));
  }
  for (Dialect flat :
       {Dialect::Delphi, Dialect::DelphiUnicode, Dialect::Tp, Dialect::MacPas, Dialect::Iso}) {
    EXPECT_FALSE(morvanta::NestsComments(flat));
  }
}

TEST(ExactScanTest, TriggerScanFindsEverythingThatMatters) {
  // A reference from the rules: openers, a CR but that of a CRLF, quotes
  // and the word "asm" in any case; a last byte or two that could begin one
  // counts as well.
  // A quote opening a plain string that its line closes is passed over:
  // not after a caret, not a run of three, and with the byte after its
  // close (which may make it go on) in the text.
  const auto pastString = [](std::string_view text, std::size_t i) -> std::size_t {
    if (i == 0 || text[i - 1] == '^') {
      return i;
    }
    const std::size_t lineEnd = std::min(text.find_first_of("\r\n", i), text.size());
    for (std::size_t from = i + 1;;) {
      const std::size_t q = text.find('\'', from);
      if (q >= lineEnd || q + 1 == text.size()) {
        return i;
      }
      if (text[q + 1] != '\'') {
        return q + 1;
      }
      if (q == i + 1) {
        return i;
      }
      from = q + 2;
    }
  };
  // "asm" inside a longer word opens nothing.
  const auto inWord = [](std::string_view text, std::size_t i) {
    const auto word = [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    };
    return (i > 0 && word(text[i - 1])) || (i + 3 < text.size() && word(text[i + 3]));
  };
  const auto reference = [&](std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      const std::string_view rest = text.substr(i);
      const auto lower = [&](std::size_t k) { return static_cast<char>(text[i + k] | 0x20); };
      const bool loneCr = c == '\r' && !rest.starts_with("\r\n");
      if (c == '\'' && pastString(text, i) != i) {
        i = pastString(text, i) - 1;
        continue;
      }
      if (c == '{' || loneCr || c == '\'' || rest.starts_with("(*") || rest.starts_with("//") ||
          ((c == '(' || c == '/') && rest.size() == 1) ||
          (lower(0) == 'a' &&
           (rest.size() < 3 || (lower(1) == 's' && lower(2) == 'm' && !inWord(text, i))))) {
        const std::size_t lf = text.substr(0, i).rfind('\n');
        return morvanta::LineTrigger{lf == std::string_view::npos ? 0 : lf + 1, i};
      }
    }
    const std::size_t lf = text.rfind('\n');
    return morvanta::LineTrigger{lf == std::string_view::npos ? 0 : lf + 1, text.size()};
  };
  const std::string bytes = "(*{/'\r\naAsSmM ^";
  for (const morvanta::ScanWidth width : UsableScanWidths()) {
    for (char first : bytes) {
      for (char second : bytes) {
        for (char third : std::string("sSmMx'")) {
          // Every offset, past two of the widest steps, amid a word and
          // amid blanks.
          for (std::size_t k = 0; k < 2 * 68; ++k) {
            const std::size_t at = k % 68;
            std::string text(70, k < 68 ? 'b' : ' ');
            text[at] = first;
            text[at + 1] = second;
            text[at + 2] = third;
            for (std::size_t length : {text.size(), at + 1, at + 2, at + 3}) {
              const std::string_view view(text.data(), length);
              const morvanta::LineTrigger got = morvanta::FindExactTrigger(view, width);
              const morvanta::LineTrigger want = reference(view);
              ASSERT_EQ(got.at, want.at) << testing::PrintToString(std::string(view));
              ASSERT_EQ(got.lineStart, want.lineStart) << testing::PrintToString(std::string(view));
            }
          }
        }
      }
    }
  }
}

TEST(ExactStreamTest, StreamAgreesWithLineList) {
  std::mt19937 rng(20261215);
  static const std::string alphabet = "(*){}$%/'\" \tasmendASMx";
  for (int round = 0; round < 3000; ++round) {
    LineList lines;
    std::string text;
    const int count = static_cast<int>(rng() % 10);
    for (int i = 0; i < count; ++i) {
      std::string line;
      const int length = static_cast<int>(rng() % 16);
      for (int k = 0; k < length; ++k) {
        line += alphabet[rng() % alphabet.size()];
      }
      lines.push_back(line);
      text += line + "\n";
    }
    const bool cut = round % 2 == 0;
    const Dialect dialect = round % 3 == 0 ? Dialect::ObjFpc : Dialect::Delphi;
    std::string expected;
    for (const std::string& line : morvanta::RemoveCommentsExact(lines, cut, dialect)) {
      expected += line + "\n";
    }
    morvanta::BasicStreamStripper<morvanta::ExactPipeline> stripper(cut, dialect);
    std::string streamed;
    const auto sink = [&streamed](std::string_view bytes) { streamed.append(bytes); };
    const std::size_t split = text.empty() ? 0 : rng() % text.size();
    const std::size_t used = stripper.Feed(std::string_view(text).substr(0, split), false, sink);
    stripper.Feed(std::string_view(text).substr(used), true, sink);
    EXPECT_EQ(streamed, expected) << testing::PrintToString(text);
    if (round % 10 == 0) {
      EXPECT_EQ(
          crosscheck::Disagreement(
              text, {.engine = morvanta::Engine::Exact, .dialect = dialect, .cutEmptyLines = cut}),
          "");
    }
  }
}

// Lines long enough that their kept pieces go out as they are found: the
// spaces between tokens, the blanks trimmed at the end and the lines left
// blank come out as from the line list.
TEST(ExactStream, LongChangedLinesComeOutAsFromTheList) {
  const std::string a(70000, 'a');
  const std::string b(70000, 'b');
  const std::string blanks(70000, ' ');
  const std::string lines[] = {
      a + "{ c }" + b + "\n",
      a + " { c } \t" + b + "   \n",
      a + "  {c}  \n",
      blanks + "{c}\n",
      "{c}" + blanks + "\n",
      a + "{c}" + b + "(*d*)" + a + "//e\n",
      blanks + a + "{c}" + blanks + "\n",
  };
  for (const std::string& line : lines) {
    for (const bool cut : {false, true}) {
      const std::string text = "x\n" + line + "y\n";
      EXPECT_EQ(
          crosscheck::Disagreement(text, {.engine = morvanta::Engine::Exact, .cutEmptyLines = cut}),
          "")
          << line.substr(0, 20) << "... of " << line.size();
    }
  }
}

}  // namespace

namespace {

struct PolicyCase {
  const char* name;
  morvanta::StripOptions options;
  LineList input;
  LineList output;
};

morvanta::StripOptions Policy(bool header, bool doc, unsigned kinds = 7, bool cut = false,
                              std::vector<std::string> words = {}) {
  morvanta::StripOptions options{
      .engine = morvanta::Engine::Exact, .dialect = Dialect::ObjFpc, .cutEmptyLines = cut};
  options.keepHeader = header;
  options.keepDoc = doc;
  options.removeKinds = kinds;
  options.keepIf = std::move(words);
  return options;
}

morvanta::StripOptions KeepIf(std::vector<std::string> words, bool cut = false) {
  return Policy(false, false, 7, cut, std::move(words));
}

// The lines joined with LF, as a stream sees them.
std::string Joined(const LineList& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// With positions kept, every byte that stays is at its line and column:
// only removed bytes turn blank, trailing blanks are trimmed, no line goes,
// and the tokens are those plain removal leaves.
TEST(ExactPositionsTest, RemovedCommentsLeaveTheirWidth) {
  struct Case {
    const char* name;
    Dialect dialect;
    bool keepDoc;
    LineList input;
    LineList output;
  };
  const std::vector<Case> cases = {
      {"BetweenTokens", Dialect::Delphi, false, {"a {c} b(*d*)c"}, {"a     b     c"}},
      {"TabsStayTabs", Dialect::Delphi, false, {"\t{\tt}z"}, {"\t \t  z"}},
      {"BytesNotCharacters", Dialect::Delphi, false, {"{\xc3\xa9}x"}, {"    x"}},
      {"OverSeveralLines",
       Dialect::Delphi,
       false,
       {"x := 1; (* m", "  more", "  *) y := 2; // tail", "{", "}"},
       {"x := 1;", "", "     y := 2;", "", ""}},
      {"NestedInObjFpc", Dialect::ObjFpc, false, {"a { { b } } c"}, {"a           c"}},
      {"DirectivesAndKeptCommentsStay",
       Dialect::Delphi,
       true,
       {"{$H+}{c}x", "/// doc", "{** doc } y {c} z"},
       {"{$H+}   x", "/// doc", "{** doc } y     z"}},
  };
  for (const Case& c : cases) {
    morvanta::StripOptions options{.engine = morvanta::Engine::Exact, .dialect = c.dialect};
    options.keepDoc = c.keepDoc;
    options.keepPositions = true;
    EXPECT_EQ(morvanta::StripLines(c.input, options), c.output) << c.name;
    EXPECT_EQ(crosscheck::Disagreement(Joined(c.input), options), "") << c.name;

    options.keepPositions = false;
    const LineList plain = morvanta::StripLines(c.input, options);
    const auto tokens = [](const LineList& lines) {
      std::string all;
      for (const std::string& line : lines) {
        std::copy_if(line.begin(), line.end(), std::back_inserter(all),
                     [](char ch) { return ch != ' ' && ch != '\t'; });
      }
      return all;
    };
    EXPECT_EQ(tokens(c.output), tokens(plain)) << c.name;
  }
}

TEST(ExactPositionsTest, LongLinesAndSameLengthChanges) {
  const std::string a(70000, 'a');
  const morvanta::StripOptions options{.engine = morvanta::Engine::Exact, .keepPositions = true};
  for (const std::string& line : {a + "{c}" + a, a + "{" + a + "}b", "{" + a + "}  "}) {
    EXPECT_EQ(crosscheck::Disagreement("x\n" + line + "\ny", options), "") << line.size();
  }
  // The output is as long as the input, yet something was removed.
  morvanta::TextStripper stripper(options);
  std::string out;
  stripper.Feed("a{c}b\n", true, [&out](std::string_view bytes) { out.append(bytes); });
  EXPECT_EQ(out, "a   b\n");
  EXPECT_TRUE(stripper.Changed());
}

TEST(ExactPositionsTest, RefusesWhatWouldMoveLines) {
  const LineList input = {"a {c}"};
  const morvanta::StripOptions classic{.keepPositions = true};
  const morvanta::StripOptions cut{
      .engine = morvanta::Engine::Exact, .cutEmptyLines = true, .keepPositions = true};
  for (const morvanta::StripOptions& options : {classic, cut}) {
    EXPECT_THROW(morvanta::StripLines(input, options), std::invalid_argument);
    EXPECT_THROW(morvanta::TextStripper{options}, std::invalid_argument);
  }
}

// What each policy keeps; a kept comment stays byte for byte.
TEST(ExactPolicyTest, KeepsWhatItSays) {
  const std::vector<PolicyCase> cases = {
      {"HeaderAfterModeDirective",
       Policy(true, false),
       {"{$mode objfpc}", "{ Licence { nested } MIT", "  more }", "unit u; { gone }"},
       {"{$mode objfpc}", "{ Licence { nested } MIT", "  more }", "unit u;"}},
      {"HeaderOfSlashLines",
       Policy(true, false),
       {"// Copyright", "// Licence", "", "program p; // gone"},
       {"// Copyright", "// Licence", "", "program p;"}},
      {"HeaderThenDocWithHeaderOnly",
       Policy(true, false),
       {"(* licence *)", "/// the unit", "unit u;", "/// a type", "type t = integer;"},
       {"(* licence *)", "/// the unit", "unit u;", "", "type t = integer;"}},
      {"DocOnlyDropsTheLicence",
       Policy(false, true),
       {"(* licence *)", "/// the unit", "unit u;", "{** a type }", "type t = integer; (** x *)"},
       {"", "/// the unit", "unit u;", "{** a type }", "type t = integer; (** x *)"}},
      {"DocAfterCodeAndInsideAnExpression",
       Policy(false, true),
       {"x := 1 + /// one", "  2; {* not doc *} (**) // plain"},
       {"x := 1 + /// one", "  2;"}},
      {"KindsWithCutEmpty",
       Policy(false, false, morvanta::kBraceComments | morvanta::kParenComments, true),
       {"a; // kept", "{ gone }", "(* gone *) b;", "// kept too"},
       {"a; // kept", " b;", "// kept too"}},
      {"UnionOfPolicies",
       Policy(true, true, morvanta::kLineComments),
       {"{ header }", "unit u;", "{ kept: not a removed kind } // gone", "/// doc"},
       {"{ header }", "unit u;", "{ kept: not a removed kind }", "/// doc"}},
      {"KeepIfWordOnALaterLineOfTheComment",
       KeepIf({"licence"}),
       {"x; { This unit is free", "  under the LICENCE", "  below } y;", "{ other", "} z;"},
       {"x; { This unit is free", "  under the LICENCE", "  below } y;", "", " z;"}},
      {"KeepIfTakesNestedCommentWhole",
       KeepIf({"todo"}),
       {"a; { outer { inner", "todo } still outer } b; { { todo } } c;"},
       {"a; { outer { inner", "todo } still outer } b; { { todo } } c;"}},
      {"KeepIfInLineAndParenComments",
       KeepIf({"todo", "fixme"}, true),
       {"a; // ToDo: later", "b; // done", "(* FixMe", "*)", "(* none", "*) c;"},
       {"a; // ToDo: later", "b;", "(* FixMe", "*)", " c;"}},
      {"KeepIfWordSplitByALineBreakIsNoMatch",
       KeepIf({"licence"}, true),
       {"{ lic", "ence }", "x;"},
       {"x;"}},
      {"KeepIfUnclosedCommentRunsToTheEnd",
       KeepIf({"keep"}),
       {"x; { open", "and keep"},
       {"x; { open", "and keep"}},
      {"KeepIfWithHeader",
       Policy(true, false, 7, false, {"note"}),
       {"{ header }", "unit u; { gone } { note: stays }"},
       {"{ header }", "unit u;  { note: stays }"}},
  };
  for (const PolicyCase& c : cases) {
    EXPECT_EQ(morvanta::StripLines(c.input, c.options), c.output) << c.name;
    // A stream fed in small pieces decides the same.
    const std::string text = Joined(c.input);
    std::string streamed;
    morvanta::TextStripper stripper(c.options);
    std::size_t used = 0;
    for (std::size_t end = 1; end < text.size(); ++end) {
      used += stripper.Feed(std::string_view(text).substr(used, end - used), false,
                            [&](std::string_view piece) { streamed += piece; });
    }
    stripper.Feed(std::string_view(text).substr(used), true,
                  [&](std::string_view piece) { streamed += piece; });
    EXPECT_EQ(streamed, Joined(c.output)) << c.name;
  }
}

// Both engines count what they remove; a kept comment is not counted.
// Include files in memory, and how often each was read.
struct IncludeFiles {
  std::map<std::string, std::string> texts;
  std::map<std::string, int> reads;

  morvanta::IncludeReader Reader() {
    return [this](std::string_view name, std::string_view,
                  const morvanta::IncludeContext&) -> std::optional<morvanta::IncludedFile> {
      const auto found = texts.find(std::string(name));
      if (found == texts.end()) {
        return std::nullopt;
      }
      ++reads[found->first];
      return morvanta::IncludedFile{found->first, found->second};
    };
  }
};

std::string StripText(const std::string& text, morvanta::StripOptions options) {
  options.engine = morvanta::Engine::Exact;
  std::string out;
  morvanta::TextStripper(options).Feed(text, true, [&](std::string_view piece) { out += piece; });
  return out;
}

// A file that includes itself stops where the compiler stops, with its
// words, instead of expanding 2^32 times.
TEST(ExactIncludeTest, SelfIncludeEndsAtTheCompilersDepth) {
  IncludeFiles files;
  files.texts["a.inc"] = "{$I a.inc}\n{$I a.inc}\nx := 1; { c }\n";
  std::vector<std::string> warnings;
  const std::string out = StripText(
      "program p;\n{$I a.inc}\nbegin end.\n",
      {.includes = files.Reader(), .warn = [&](std::string_view path, std::string_view message) {
         warnings.push_back(std::string(path) + ": " + std::string(message));
       }});
  EXPECT_EQ(out, "program p;\n{$I a.inc}\nbegin end.\n");
  EXPECT_EQ(files.reads["a.inc"], 32);
  EXPECT_EQ(warnings,
            std::vector<std::string>{"a.inc: Including include files exceeds a depth of 16."});
}

// A "^" just after an include directive follows the include file's last
// token, which may stand on lines read past as plain code.
TEST(ExactIncludeTest, CaretAfterAnIncludeFollowsItsLastToken) {
  struct Row {
    const char* name;
    const char* include;
    const char* caretLine;
  };
  const Row rows[] = {
      {"NameOnALastLineWithoutItsEnd", "x :=\n  p", "{$I a.inc}^ ;"},
      {"NameOnTheLastLine", "x :=\n  p\n", "{$I a.inc}^ ;"},
      {"OperatorOnTheLastLine", "x := p;\n  y :=\n", "{$I a.inc}^{ c } ;"},
      {"NameOnALastCrLfLine", "x :=\r\n  p\r\n", "{$I a.inc}^ ;"},
      {"OperatorAfterAComment", "x := p; { c }\n  y :=", "{$I a.inc}^{ c } ;"},
  };
  for (const Row& row : rows) {
    IncludeFiles files;
    files.texts["a.inc"] = row.include;
    const std::string out = StripText("program t;\nbegin\n{$I a.inc}^{ c } ;\nend.\n",
                                      {.dialect = Dialect::Delphi, .includes = files.Reader()});
    EXPECT_EQ(out, std::string("program t;\nbegin\n") + row.caretLine + "\nend.\n") << row.name;
  }
}

// An include file read in the same state does the same, so it is read once
// per state: the work is bounded by the files, not by the paths to them.
TEST(ExactIncludeTest, EachIncludeIsReadOncePerState) {
  IncludeFiles files;
  const auto name = [](int i) {
    std::string name = "a";
    name += std::to_string(i);
    name += ".inc";
    return name;
  };
  for (int i = 1; i < 30; ++i) {
    std::string text = "{$I " + name(i + 1);
    text += "}\n{ a }{$I ";
    text += name(i + 1);
    text += "}\n";
    files.texts[name(i)] = text;
  }
  files.texts["a30.inc"] = "{$define DEEP}{$undef GONE}\n";
  const std::string text =
      "{$define GONE}{$I a1.inc}\n{$ifdef DEEP}{$ifndef GONE}{$mode objfpc}{$endif}{$endif}\n"
      "{ a { b } c } x\n";
  const std::string expected =
      "{$define GONE}{$I a1.inc}\n{$ifdef DEEP}{$ifndef GONE}{$mode objfpc}{$endif}{$endif}\n x\n";
  const morvanta::StripOptions options{.dialect = Dialect::Delphi,
                                       .includes = files.Reader(),
                                       .includeMemory = morvanta::MakeIncludeMemory()};
  EXPECT_EQ(StripText(text, options), expected);
  // Each starts in two states: before the deepest one's defines, and after.
  for (const auto& [file, reads] : files.reads) {
    EXPECT_LE(reads, 2) << file;
  }
  // Recalled in the next input, each is looked up once per state too.
  EXPECT_EQ(StripText(text, options), expected);
  for (const auto& [file, reads] : files.reads) {
    EXPECT_LE(reads, 4) << file;
  }
}

// Inputs that share an include memory give and tell what each gives and
// tells alone: an include file recalled, rather than read again, does the
// same in every state it is met in, and a file changed is read again.
struct MemoryCase {
  const char* name;
  std::map<std::string, std::string> files;
  // Each input, after the files it names are rewritten.
  std::vector<std::pair<std::map<std::string, std::string>, std::string>> inputs;
  friend void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }
};

// Each input's output, and what a filter tells of it: the warnings and
// notes in their order, each include not found once, and the places
// include files were found in.
std::vector<std::string> Transcripts(const MemoryCase& c,
                                     const std::shared_ptr<morvanta::IncludeMemory>& memory) {
  std::map<std::string, std::string> files = c.files;
  std::vector<std::string> transcripts;
  for (const auto& [changes, input] : c.inputs) {
    for (const auto& [name, text] : changes) {
      files[name] = text;
    }
    std::string told;
    std::set<std::string> missing;
    std::set<std::string> found;
    const auto tell = [&told](std::string_view path, std::string_view message) {
      told.append(path).append(": ").append(message) += '\n';
    };
    const morvanta::StripOptions options{
        .dialect = Dialect::Delphi,
        .includes =
            [&](std::string_view name, std::string_view from,
                const morvanta::IncludeContext& context) -> std::optional<morvanta::IncludedFile> {
          const auto file = files.find(std::string(name));
          if (file == files.end()) {
            if (missing.insert(std::string(name)).second) {
              tell(name, "not found");
            }
            return std::nullopt;
          }
          found.insert(std::string(name) + " from " + std::string(from) + " in " +
                       std::to_string(context.nestedComments) + std::to_string(context.inAsm) +
                       std::to_string(context.pastHeader) + std::to_string(context.asIs));
          return morvanta::IncludedFile{file->first, file->second};
        },
        .includeMemory = memory,
        .warn = tell,
        .note = tell};
    std::string transcript = StripText(input, options) + "--\n" + told;
    for (const std::string& place : found) {
      transcript += place + '\n';
    }
    transcripts.push_back(transcript);
  }
  return transcripts;
}

class ExactIncludeMemoryTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(ExactIncludeMemoryTest, InputsSharingOneGiveAndTellWhatEachDoesAlone) {
  const MemoryCase& c = GetParam();
  EXPECT_EQ(Transcripts(c, morvanta::MakeIncludeMemory()), Transcripts(c, nullptr));
}

const std::string kNests = "{ a { b } c } x\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, ExactIncludeMemoryTest, ::testing::Values(
    MemoryCase{"SymbolTheIncludeAsksOf",
               {{"m.inc", "{$ifdef OBJ}{$mode objfpc}{$endif}\n"}},
               {{{}, "{$I m.inc}\n" + kNests}, {{}, "{$define OBJ}{$I m.inc}\n" + kNests},
                {{}, "{$undef OBJ}{$I m.inc}\n" + kNests}, {{}, "{$define OBJ}{$I m.inc}\n" + kNests}}},
    MemoryCase{"SymbolTheIncludeSetsBeforeAsking",
               {{"g.inc", "{$ifndef G}{$define G}{$mode objfpc}{$endif}\n"}},
               {{{}, "{$I g.inc}\n" + kNests}, {{}, "{$define G}{$I g.inc}\n" + kNests},
                {{}, "{$undef G}{$I g.inc}{$I g.inc}\n" + kNests}}},
    // A define of a symbol already defined changes nothing where it was
    // read, and defines it where it was not.
    MemoryCase{"SetsThatChangedNothingWhenRead",
               {{"z.inc", "{$define X}{$undef Y}\n"}},
               {{{}, "{$define X}{$I z.inc}{$ifdef X}{$mode objfpc}{$endif}\n" + kNests},
                {{}, "{$define Y}{$I z.inc}{$ifdef X}{$ifndef Y}{$mode objfpc}{$endif}{$endif}\n" +
                     kNests}}},
    MemoryCase{"ContextsTheIncludeStartsIn",
               {{"c.inc", "{ a { b } c }\n{$mode objfpc}\n"}},
               {{{}, "{$I c.inc}\n" + kNests}, {{}, "program p; {$I c.inc}\n" + kNests},
                {{}, "{$mode objfpc}{$I c.inc}\n" + kNests}, {{}, "asm {$I c.inc} end;\n" + kNests},
                {{}, "{$I c.inc}\n" + kNests}}},
    MemoryCase{"SymbolAnIncludeWithinAsksOf",
               {{"p.inc", "{$I q.inc}\n"}, {"q.inc", "{$ifdef OBJ}{$mode objfpc}{$endif}\n"}},
               {{{}, "{$I p.inc}\n" + kNests}, {{}, "{$define OBJ}{$I p.inc}\n" + kNests}}},
    MemoryCase{"IncludeNotFoundWithinIsToldInEachInput",
               {{"n.inc", "{$I gone.inc}{$I leaf.inc}\n"}, {"leaf.inc", "{$mode objfpc}\n"}},
               {{{}, "{$I n.inc}\n" + kNests}, {{}, "{$I n.inc}\n" + kNests},
                {{}, "{$define Z}{$I n.inc}{$I n.inc}\n" + kNests}}},
    MemoryCase{"WarningsAndNotesInTheirOrder",
               {{"w.inc", "{$if declared(y)}{$endif}{$define M:=(}\n"}},
               {{{}, "{$I w.inc}\n{ c }\n"}, {{}, "{$if declared(z)}{$endif}{$I w.inc}\n{ c }\n"},
                {{}, "{$I w.inc}{$I w.inc}\n{ c }\n"}}},
    MemoryCase{"NoteOfAnIncludeThatLooksUp",
               {{"nl.inc", "{$if declared(y)}{$endif}{$I gone.inc}{$I leaf.inc}\n"},
                {"leaf.inc", "{$mode objfpc}\n"}},
               {{{}, "{$I nl.inc}\n" + kNests}, {{}, "{$if declared(z)}{$endif}{$I nl.inc}\n" + kNests},
                {{}, "{$I nl.inc}\n" + kNests}}},
    // The same size, so only the text tells.
    MemoryCase{"ChangedIncludeIsReadAgain",
               {{"m.inc", "{$mode objfpc}\n"}},
               {{{}, "{$I m.inc}\n" + kNests}, {{{"m.inc", "{$mode delphi}\n"}}, "{$I m.inc}\n" + kNests},
                {{{"m.inc", "{$mode objfpc}\n"}}, "{$I m.inc}\n" + kNests}}},
    MemoryCase{"ChangedIncludeWithinIsReadAgain",
               {{"n.inc", "{$I leaf.inc}\n"}, {"leaf.inc", "{$mode objfpc}\n"}},
               {{{}, "{$I n.inc}\n" + kNests}, {{{"leaf.inc", "{$mode delphi}\n"}}, "{$I n.inc}\n" + kNests},
                {{{"leaf.inc", ""}}, "{$I n.inc}\n" + kNests}}},
    // The second a.inc starts in other symbols, but its b.inc in the same:
    // read once in the input, b.inc warns once.
    MemoryCase{"IncludeWithinKnownToTheInput",
               {{"a.inc", "{$undef A}{$I b.inc}{$define A}\n"},
                {"b.inc", "{$if declared(q)}{$endif}{$ifdef A}{$mode objfpc}{$endif}\n"}},
               {{{}, "{$I a.inc}{$I a.inc}\n" + kNests}, {{}, "{$I a.inc}{$I a.inc}\n" + kNests},
                {{}, "{$if declared(q)}{$endif}{$I a.inc}{$I b.inc}{$I a.inc}\n" + kNests}}}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return info.param.name; });
// clang-format on

// An include file met again and again costs its includer the same each
// time, however many symbols it asks of: this would take minutes if what
// it asked were gone through at each meeting.
TEST(ExactIncludeTest, IncludeMetAgainCostsTheSameEachTime) {
  IncludeFiles files;
  std::string& asks = files.texts["asks.inc"];
  for (int i = 0; i < 40000; ++i) {
    asks += "{$ifdef S" + std::to_string(i) + "}{$endif}";
  }
  std::string& again = files.texts["again.inc"];
  for (int i = 0; i < 40000; ++i) {
    again += "{$I asks.inc}";
  }
  again += "{$mode objfpc}\n";
  EXPECT_EQ(StripText("{$I again.inc}\n{ a { b } c } x\n",
                      {.includes = files.Reader(), .includeMemory = morvanta::MakeIncludeMemory()}),
            "{$I again.inc}\n x\n");
}

// Symbols and open blocks cost the same however many there are: these
// would take minutes if either were searched or walked whole each time.
TEST(ExactIncludeTest, ManySymbolsAndBlocksStayLinear) {
  std::string text;
  for (const char* directive : {"{$define SYM", "{$ifdef SYM"}) {
    for (int i = 0; i < 200000; ++i) {
      text += directive;
      text += std::to_string(i);
      text += "}\n";
    }
  }
  text += "{$mode objfpc}{ a { b } c } x\n";
  const std::string out = StripText(text, {.dialect = Dialect::Delphi});
  EXPECT_TRUE(out.ends_with("{$mode objfpc} x\n")) << out.substr(out.size() - 40);
}

// Where the compiler's reading depends on what is not known here, nothing
// after that point is removed, and the reason is told: the output is then
// surely what the compiler reads.
struct AsIsCase {
  const char* name;
  std::string text;      // the comment "{ c }" after the point stays
  std::string expected;  // the comments before it go
  bool caretUnknown = false;
  bool followIncludes = false;
  bool pastHeader = false;
  friend void PrintTo(const AsIsCase& c, std::ostream* os) { *os << c.name; }
};

class ExactAsIsTest : public ::testing::TestWithParam<AsIsCase> {};

TEST_P(ExactAsIsTest, LeavesTheRestAndTellsWhy) {
  const AsIsCase& c = GetParam();
  IncludeFiles files;
  std::vector<std::string> warnings;
  morvanta::StripOptions options{
      .dialect = Dialect::Delphi,
      .pastHeader = c.pastHeader,
      .caretUnknown = c.caretUnknown,
      .warn = [&](std::string_view, std::string_view message) { warnings.emplace_back(message); }};
  if (c.followIncludes) {
    options.includes = files.Reader();
  }
  EXPECT_EQ(StripText(c.text, options), c.expected);
  EXPECT_EQ(warnings.size(), 1U);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Corners, ExactAsIsTest, ::testing::Values(
    // The compiler keeps one stack of blocks across include files.
    AsIsCase{"ElseClosingTheIncludersBlock",
             "a; { a }\n{$else}\nb; { c }\n{$endif}\n", "a;\n{$else}\nb; { c }\n{$endif}\n"},
    // Read in objfpc, the directive ends at its second "}".
    AsIsCase{"TextAfterTheModeReadInTheNewMode",
             "{ a }\n{$mode objfpc {x} { c } }\n", "\n{$mode objfpc {x} { c } }\n"},
    AsIsCase{"ModeSwitchWithTextAfterIt",
             "{$modeswitch nestedcomments+ {x} { c } }\n", "{$modeswitch nestedcomments+ {x} { c } }\n"},
    AsIsCase{"IncludePathNotFollowed",
             "{ a }\n{$includepath sub}\n{ c }\n", "\n{$includepath sub}\n{ c }\n", false, true},
    // Skipped, the quote would swallow the brace; compiled, the brace opens a comment.
    AsIsCase{"CharacterCaretUnderAnUndecidedIf",
             "{$if declared(x)}\nc := ^'{';\n{$endif} x; // }\n",
             "{$if declared(x)}\nc := ^'{';\n{$endif} x; // }\n"},
    AsIsCase{"MultiLineStringUnderAnUndecidedIf",
             "{$if declared(x)}\ns := '''\n{ c }\n'''; {$endif}\n",
             "{$if declared(x)}\ns := '''\n{ c }\n'''; {$endif}\n"},
    // The includer's last token decides what a "^" first in an include file is.
    AsIsCase{"CaretFirstInAnIncludeFile", "  ^{ c } ;\n", "  ^{ c } ;\n", true},
    // Past the header, plain code is passed over without a look at a "^".
    AsIsCase{"CaretFirstInAnIncludeFilePastItsHeader", "^M; x\n{ c }\n", "^M; x\n{ c }\n", true,
             false, true},
    AsIsCase{"MacroOpeningAComment",
             "{ a }{$define OPEN:=(}\nOPEN* x; { *) { c }\n", "{$define OPEN:=(}\nOPEN* x; { *) { c }\n"},
    AsIsCase{"MacroUnderAnUndecidedIf",
             "{$if declared(x)}{$define OPEN:=(}{$endif}\nOPEN* x; { *) { c }\n",
             "{$if declared(x)}{$define OPEN:=(}{$endif}\nOPEN* x; { *) { c }\n"},
    AsIsCase{"MacroEndingInAReservedWord",
             "{$define M:=x and}\nM ^{ c }\n", "{$define M:=x and}\nM ^{ c }\n"},
    AsIsCase{"MacPasMacroWithoutAnAssignment",
             "{$mode macpas}{$definec SL /}\nSL/ { c }\n", "{$mode macpas}{$definec SL /}\nSL/ { c }\n"}),
    [](const ::testing::TestParamInfo<AsIsCase>& info) { return info.param.name; });
// clang-format on

// A macro whose text is plain words, and MacPas's compile-time variables,
// leave the rest to be stripped; MacPas reads its own conditionals.
TEST(ExactMacroTest, PlainWordsAndMacPasVariablesAreFollowed) {
  EXPECT_EQ(
      StripText("{$define NAME:=some_name other}\nNAME^ { c }\n", {.dialect = Dialect::Delphi}),
      "{$define NAME:=some_name other}\nNAME^\n");
  EXPECT_EQ(StripText("{$mode macpas}{$setc DEBUG := 1 + 2}\n{$ifc DEBUG}{$mode objfpc}{$endc}\n"
                      "{ a { b } c } x\n",
                      {.dialect = Dialect::Delphi}),
            "{$mode macpas}{$setc DEBUG := 1 + 2}\n{$ifc DEBUG}{$mode objfpc}{$endc}\n c } x\n");
  // Elsewhere {$ifc} is no directive, so the mode directive under it counts.
  EXPECT_EQ(StripText("{$ifc false}{$mode objfpc}{$endc}\n{ a { b } c } x\n",
                      {.dialect = Dialect::Delphi}),
            "{$ifc false}{$mode objfpc}{$endc}\n x\n");
}

// A switch's state is never known here: -v tells so, as of an {$if}.
TEST(ExactConditionTest, IfOptIsToldUndecided) {
  std::vector<std::string> notes;
  const std::string out = StripText(
      "{$ifopt R-}{$mode objfpc}{$endif}\n{ a { b } c } x\n",
      {.dialect = Dialect::Delphi,
       .note = [&](std::string_view, std::string_view message) { notes.emplace_back(message); }});
  EXPECT_EQ(out, "{$ifopt R-}{$mode objfpc}{$endif}\n c } x\n");
  EXPECT_EQ(notes.size(), 1U);
}

// Directives on one line cost the same however many there are, and the
// quote that one of them holds is still seen: a chain of {$elseif} would
// take minutes if the line were searched to its end for each.
TEST(ExactIncludeTest, DirectiveChainOnOneLineStaysLinear) {
  std::string text = "{$if 0}";
  for (int i = 0; i < 1000000; ++i) {
    text += "{$elseif 0}x";
  }
  text += "{$elseif '}'}{$define b}{$endif}{ c } x\n";
  const std::string out = StripText(text, {.dialect = Dialect::Delphi});
  EXPECT_TRUE(out.ends_with("{$elseif '}'}{$define b}{$endif} x\n")) << out.substr(out.size() - 40);
}

// A line that arrives a little at a time is scanned once, not again from
// its start on every feed: 16,384 feeds of a 64 MiB line would otherwise
// scan half a terabyte, far past this suite's time limit.
TEST(ExactStreamTest, OneLongLineFedInSmallPiecesStaysLinear) {
  std::string line(std::size_t{64} << 20, 'x');
  line[10] = '{';
  line[20] = '}';
  line += "\n";
  for (const morvanta::Engine engine : {morvanta::Engine::Classic, morvanta::Engine::Exact}) {
    morvanta::TextStripper stripper(morvanta::StripOptions{.engine = engine});
    std::size_t out = 0;
    const auto sink = [&](std::string_view piece) { out += piece.size(); };
    std::size_t used = 0;
    for (std::size_t have = 4096; have < line.size(); have += 4096) {
      used += stripper.Feed(std::string_view(line).substr(used, have - used), false, sink);
    }
    used += stripper.Feed(std::string_view(line).substr(used), true, sink);
    EXPECT_EQ(used, line.size());
    EXPECT_EQ(out, line.size() - 11 + (engine == morvanta::Engine::Exact ? 1 : 0));
  }
}

// The symbols the engine takes as predefined are the compiler's own, as
// it lists them for a program compiled in its default mode.
TEST(ExactSymbolsTest, PredefinedSymbolsAreTheCompilers) {
  char folder[] = "/tmp/morvanta-symbols-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string dir = folder;
  std::ofstream(dir + "/e.pas") << "program e; begin end.\n";
  std::FILE* pipe = ::popen(("cd " + dir + " && fpc -va -Cn e.pas 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> compiler;
  char line[4096];
  bool ran = false;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const std::string_view text = line;
    ran = ran || text.find("Free Pascal Compiler") != std::string_view::npos;
    const std::size_t at = text.find("Macro defined: ");
    if (at != std::string_view::npos) {
      std::string_view name = text.substr(at + 15);
      name = name.substr(0, name.find_first_of(" \r\n"));
      compiler.emplace(name);
    }
  }
  ::pclose(pipe);
  std::filesystem::remove_all(dir);
  if (!ran) {
    GTEST_SKIP() << "fpc is not installed";
  }
  std::set<std::string> engine;
  for (const std::string_view name : morvanta::PredefinedSymbols()) {
    engine.emplace(name);
  }
  EXPECT_EQ(engine, compiler);
}

TEST(StripStatsTest, CountsRemovedCommentsByKindAndDroppedLines) {
  struct StatsCase {
    const char* name;
    morvanta::StripOptions options;
    std::string text;
    morvanta::StripStats expected;
  };
  const std::vector<StatsCase> cases = {
      {"Classic",
       {.cutEmptyLines = true},
       "a; // x\n { b\n c }\n(* d *) e;\n{ first column }\n",
       {.lineComments = 1, .braceComments = 1, .parenComments = 1, .linesDropped = 2}},
      {"Exact",
       Policy(false, false, 7, true),
       "{ a { b } }\nx; // y\n(* z *)\n",
       {.lineComments = 1, .braceComments = 1, .parenComments = 1, .linesDropped = 2}},
      {"ExactKeepsUncounted",
       Policy(false, true),
       "/// doc\n{** doc } x; { gone }\n",
       {.braceComments = 1}},
  };
  for (const StatsCase& c : cases) {
    morvanta::TextStripper stripper(c.options);
    stripper.Feed(c.text, true, [](std::string_view) {});
    const morvanta::StripStats got = stripper.Stats();
    EXPECT_EQ(got.lineComments, c.expected.lineComments) << c.name;
    EXPECT_EQ(got.braceComments, c.expected.braceComments) << c.name;
    EXPECT_EQ(got.parenComments, c.expected.parenComments) << c.name;
    EXPECT_EQ(got.linesDropped, c.expected.linesDropped) << c.name;
  }
}

}  // namespace
