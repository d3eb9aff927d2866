// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes are valid input. The first four bytes choose
// the engine, mode and policies and the size of the pieces the text is fed in;
// the rest is the text, and the include files it may name (a.inc, b.inc
// and c.inc) are made from it too. Every way of feeding the same text must
// give the same bytes, the line list must agree with the stream, a text
// that cannot name an include file must leave the reader unasked, and
// every run must end.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "morvanta/Stripper.h"
#include "support/CrossCheck.h"

namespace {

std::string FeedWhole(const std::string_view text, const morvanta::StripOptions& options) {
  std::string out;
  morvanta::TextStripper stripper(options);
  stripper.Feed(text, true, [&out](std::string_view bytes) { out.append(bytes); });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    return 0;
  }
  const bool cut = (data[0] & 1) != 0;
  const bool exact = (data[0] & 2) != 0;
  const auto dialect = static_cast<morvanta::Dialect>((data[0] >> 2) % 8);
  // Pieces of 1 to 256 bytes, or, for long inputs, up to 64 KiB.
  const std::size_t piece = (data[3] & 16) != 0 ? 1 + data[2] * 256 : 1 + data[2];
  // Positions are kept only where the engine offers it: exact, not cut.
  const bool keepPositions = exact && !cut && (data[3] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);

  // The classic engine: the stream keeps every line end, so with them
  // removed it equals the line list's result joined; cut-empty off keeps
  // the line count, and on it never adds lines.
  const morvanta::LineList lines = morvanta::SplitLines(text);
  if (!exact) {
    const morvanta::LineList result = morvanta::RemoveComments(lines, cut);
    if (cut ? result.size() > lines.size() : result.size() != lines.size()) {
      std::abort();
    }
    std::string joined;
    for (const std::string& line : result) {
      joined += line;
    }
    std::string bare = FeedWhole(text, {.cutEmptyLines = cut});
    std::erase_if(bare, [](char c) { return c == '\r' || c == '\n'; });
    // Where a removal would bring a lone CR next to an LF, the stream
    // keeps a blank between them, so that they stay two line ends; the
    // line list has no line ends to keep apart.
    bool loneCr = false;
    for (std::size_t at = text.find('\r'); at != std::string_view::npos && !loneCr;
         at = text.find('\r', at + 1)) {
      loneCr = at + 1 == text.size() || text[at + 1] != '\n';
    }
    if (!loneCr && bare != joined) {
      std::abort();
    }
  }

  // Include files made from the text itself: one of its halves, or all of
  // it, so that files include each other and themselves.
  const std::string_view half = text.substr(0, text.size() / 2);
  const std::string_view rest = text.substr(text.size() / 2);
  bool asked = false;
  std::string lookups;  // each name asked for, where and in which context
  const morvanta::IncludeReader reader =
      [&](std::string_view name, std::string_view from,
          const morvanta::IncludeContext& context) -> std::optional<morvanta::IncludedFile> {
    asked = true;
    lookups.append(name).append(1, '\0').append(from);
    for (const bool bit : {context.nestedComments, context.inAsm, context.intelAsm,
                           context.pastHeader, context.asIs, context.macPas}) {
      lookups += bit ? '1' : '0';
    }
    if (name == "a.inc") {
      return morvanta::IncludedFile{"a.inc", std::string(half)};
    }
    if (name == "b.inc") {
      return morvanta::IncludedFile{"b.inc", std::string(rest)};
    }
    if (name == "c.inc") {
      return morvanta::IncludedFile{"c.inc", std::string(text)};
    }
    return std::nullopt;
  };
  morvanta::StripOptions options{
      .engine = exact ? morvanta::Engine::Exact : morvanta::Engine::Classic,
      .dialect = dialect,
      .cutEmptyLines = cut,
      .defines = {"FUZZ"},
      .includes = (data[1] & 1) != 0 ? reader : morvanta::IncludeReader{},
      .asmBody = (data[1] & 2) != 0,
      .intelAsm = (data[3] & 2) != 0,
      .pastHeader = (data[3] & 4) != 0,
      .caretUnknown = (data[3] & 8) != 0,
      .removeKinds = 1U + (data[1] >> 2) % 7,
      .keepHeader = (data[1] & 32) != 0,
      .keepDoc = (data[1] & 64) != 0,
      .keepIf =
          (data[1] & 128) != 0 ? std::vector<std::string>{"keep", "x"} : std::vector<std::string>{},
      .keepPositions = keepPositions};

  const std::string whole = FeedWhole(text, options);
  // A text that cannot name an include file, judged as a filter reads a
  // file, piece by piece with the pieces overlapping, leaves the reader
  // unasked.
  bool mayInclude = false;
  for (std::size_t at = 0; at < text.size() && !mayInclude; at += piece) {
    const std::size_t from = at < morvanta::kIncludeOverlap ? 0 : at - morvanta::kIncludeOverlap;
    mayInclude = morvanta::MayInclude(text.substr(from, at + piece - from));
  }
  if (asked && !mayInclude) {
    std::abort();
  }
  // Read only up to its last include directive, the text asks for the
  // same files in the same contexts.
  if (exact && (data[1] & 1) != 0) {
    const std::string all = std::exchange(lookups, {});
    FeedWhole(text.substr(0, morvanta::IncludesEnd(text)), options);
    if (lookups != all) {
      std::abort();
    }
  }
  // An include memory changes no result: inputs that share one, recalling
  // what include files did, give what each gives alone.
  if (exact && (data[1] & 1) != 0) {
    morvanta::StripOptions recalling = options;
    recalling.includeMemory = morvanta::MakeIncludeMemory();
    const std::string alone = FeedWhole(rest, options);
    if (FeedWhole(text, recalling) != whole || FeedWhole(rest, recalling) != alone ||
        FeedWhole(text, recalling) != whole) {
      std::abort();
    }
  }
  if (crosscheck::InPieces(text, options, piece) != whole ||
      crosscheck::Driven(text, options, piece) != whole) {
    std::abort();
  }
  if (exact) {
    // Cut-empty off keeps the line count, but for the openers of a comment
    // the input leaves open; and when every line ends in LF the stream is
    // the line list joined.
    const morvanta::LineList exactLines = morvanta::StripLines(lines, options);
    const bool openersAdded = exactLines.size() == lines.size() + 1 && !exactLines.back().empty() &&
                              exactLines.back().find_first_not_of("{(*") == std::string::npos;
    if (!cut && exactLines.size() != lines.size() && !openersAdded) {
      std::abort();
    }
    if (text.find('\r') == std::string_view::npos && !text.empty() && text.back() == '\n') {
      std::string expected;
      const morvanta::LineList all =
          morvanta::StripLines(morvanta::LineList(lines.begin(), lines.end() - 1), options);
      for (const std::string& line : all) {
        expected += line + "\n";
      }
      if (whole != expected) {
        std::abort();
      }
    }
  }
  return 0;
}
