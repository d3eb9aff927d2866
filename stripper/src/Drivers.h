// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a line engine is, and the two drivers that serve every engine: one
// over a line list and one over a stream of bytes with line terminators.
// Both skip what an idle engine would pass through unchanged with one wide
// scan, and hand the rest to the engine a line at a time.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "LineBuilder.h"
#include "Scan.h"
#include "morvanta/Stripper.h"

namespace morvanta {

// A line engine takes the lines of one input in order. `Apply` returns
// what becomes of a line, or nullopt when the line is dropped; the view
// points into the line or into the engine's own buffer and stays valid
// until the next `Apply`. While `Idle`, the engine leaves a line unchanged
// unless `FindTrigger` stops in it: everything before the trigger's
// `lineStart` is whole lines that pass through as they are. `Stats`
// counts the comments it removed.
template <class E>
concept LineEngine = requires(E engine, const E& idle, std::string_view text) {
  { engine.Apply(text) } -> std::same_as<std::optional<std::string_view>>;
  { idle.Idle() } -> std::convertible_to<bool>;
  { idle.Stats() } -> std::same_as<StripStats>;
  { E::FindTrigger(text) } -> std::same_as<LineTrigger>;
};

// The lines that follow the one an engine is given: those of a list, then
// those of a text with terminators. An engine that decides on a comment
// only from its end reads ahead with it.
class LinesAhead {
 public:
  LinesAhead() = default;
  LinesAhead(const std::string* lines, std::size_t count) : lines_(lines), count_(count) {}
  explicit LinesAhead(std::string_view text) : text_(text) {}

  std::optional<std::string_view> Next() noexcept {
    if (count_ > 0) {
      --count_;
      return std::string_view(*lines_++);
    }
    if (text_.empty()) {
      return std::nullopt;
    }
    return NextLine(text_);
  }

 private:
  const std::string* lines_ = nullptr;
  std::size_t count_ = 0;
  std::string_view text_;
};

// An engine that must see what follows a line before it can write it.
template <class E>
concept LooksAhead = requires(E engine, const E& idle, LinesAhead ahead) {
  { idle.NeedsAhead() } -> std::convertible_to<bool>;
  engine.SetAhead(ahead);
};

// An engine that must hear of the lines it passes over while idle: the
// exact engine decides what a "^" is by the token before it, which may
// stand on such a line.
template <class E>
concept HearsPassedLines = requires(E engine, std::string_view line) {
  engine.Passed(line);
};

// An engine that may add text at the end of its input: a comment the input
// leaves open stays open in the output.
template <class E>
concept HasEnd = requires(E engine) {
  { engine.End() } -> std::convertible_to<std::string_view>;
};

// An engine that may hand a long line's output out in pieces while it
// reads the line, rather than build it whole.
template <class E>
concept HandsOutPieces = requires(E engine, PieceSink sink) {
  engine.HandOutTo(sink);
};

// An engine that can change a line's own bytes instead of copying it,
// when the caller lets it.
template <class E>
concept EditsInPlace = requires(E engine, std::span<char> line) {
  { engine.ApplyInPlace(line) } -> std::same_as<std::optional<std::string_view>>;
};

// Throws std::invalid_argument for settings that do not go together.
inline void CheckOptions(const StripOptions& options) {
  if (options.keepPositions && options.engine != Engine::Exact) {
    throw std::invalid_argument("keeping positions needs the exact engine");
  }
  if (options.keepPositions && options.cutEmptyLines) {
    throw std::invalid_argument("keeping positions keeps every line: no cutting of empty lines");
  }
}

// Drives `engine` over a whole list it consumes: lines are cut in place and
// moved into the result.
template <LineEngine E>
LineList DriveLines(E& engine, LineList&& input) {
  LineList result;
  result.reserve(input.size());
  for (std::size_t k = 0; k < input.size(); ++k) {
    std::string& line = input[k];
    if (engine.Idle() && E::FindTrigger(line).at == line.size()) {
      if constexpr (HearsPassedLines<E>) {
        engine.Passed(line);
      }
      result.push_back(std::move(line));
      continue;
    }
    if constexpr (LooksAhead<E>) {
      if (engine.NeedsAhead()) {
        engine.SetAhead(LinesAhead(input.data() + k + 1, input.size() - k - 1));
      }
    }
    const std::optional<std::string_view> out = engine.Apply(line);
    if (!out) {
      continue;
    }
    const char* const begin = line.data();
    if (out->data() >= begin && out->data() <= begin + line.size()) {
      // A piece of the line itself.
      const auto offset = static_cast<std::size_t>(out->data() - begin);
      line.resize(offset + out->size());
      line.erase(0, offset);
    } else {
      line.assign(*out);
    }
    result.push_back(std::move(line));
  }
  if constexpr (HasEnd<E>) {
    if (const std::string_view tail = engine.End(); !tail.empty()) {
      result.emplace_back(tail);
    }
  }
  return result;
}

// The last line of `lines`, without its line end if it has one. The lines
// are ones an idle engine passed over, which hold no lone CR (every
// engine's trigger scan stops at one), so the line starts after an LF.
inline std::string_view LastLine(std::string_view lines) noexcept {
  std::size_t end = lines.size();
  if (end > 0 && lines[end - 1] == '\n') {
    --end;
    if (end > 0 && lines[end - 1] == '\r') {
      --end;
    }
  }
  const std::size_t lf = FindLastLf(lines.substr(0, end));
  const std::size_t start = lf == std::string_view::npos ? 0 : lf + 1;
  return lines.substr(start, end - start);
}

// Streams bytes through a line engine; see `TextStripper`, whose
// contract this is.
template <LineEngine Pipeline>
class BasicStreamStripper {
 public:
  // The arguments make the engine, with its state fresh.
  template <class... Args>
  explicit BasicStreamStripper(Args&&... args) : pipeline_(std::forward<Args>(args)...) {}

  // Consumes whole lines from the front of `text` and returns how many bytes
  // it consumed; the caller presents the rest again with more bytes behind
  // it. With `final` set, `text` is the end of the input and is consumed
  // whole. `sink(std::string_view)` receives the output in order; views are
  // valid only during the call. With `writable`, the bytes of the lines it
  // consumes are its to change, and an engine that can cuts them in place.
  template <class Sink>
  std::size_t Feed(std::string_view text, bool final, Sink&& sink, bool writable = false);

  // True once any line has been changed or dropped.
  bool Changed() const noexcept { return changed_; }

  StripStats Stats() const noexcept {
    StripStats stats = pipeline_.Stats();
    stats.linesDropped = dropped_;
    return stats;
  }

 private:
  Pipeline pipeline_;
  bool changed_ = false;
  std::size_t dropped_ = 0;
  // What the last feed learnt of the unfinished line it left, which the
  // next feed is given again at its front: so many bytes of it hold no
  // line end, and (when `trigger` is set) the idle engine's trigger stands
  // at that offset, or (when not) none of the bytes so far is one. One
  // long line then costs one scan, however many feeds it takes.
  static constexpr std::size_t kNone = std::string_view::npos;
  std::size_t noLineEnd_ = 0;
  std::size_t noTrigger_ = 0;
  std::size_t trigger_ = kNone;
  // The output so far ends in a CR that ended a line on its own.
  bool afterLoneCr_ = false;
};

template <LineEngine Pipeline>
template <class Sink>
std::size_t BasicStreamStripper<Pipeline>::Feed(std::string_view text, bool final, Sink&& sink,
                                                [[maybe_unused]] bool writable) {
  if constexpr (LooksAhead<Pipeline>) {
    if (!final && pipeline_.NeedsAhead()) {
      return 0;  // what follows a line must be there in full
    }
  }
  const char* const data = text.data();
  const std::size_t n = text.size();

  // Adjacent views into `text` are handed on as one, so unchanged text costs
  // one sink call per run of lines rather than two per line. A view into the
  // pipeline's buffer goes out at once, before the next line can reuse it.
  const char* runBegin = data;
  const char* runEnd = data;
  const auto flush = [&] {
    if (runBegin != runEnd) {
      sink(std::string_view(runBegin, static_cast<std::size_t>(runEnd - runBegin)));
    }
  };
  const auto put = [&](std::string_view piece) {
    if (piece.empty()) {
      return;
    }
    if (piece.data() == runEnd) {
      runEnd += piece.size();
      return;
    }
    flush();
    if (std::less<>{}(piece.data(), data) || !std::less<>{}(piece.data(), data + n)) {
      sink(piece);
      runBegin = runEnd = data;
      return;
    }
    runBegin = piece.data();
    runEnd = runBegin + piece.size();
  };

  if constexpr (HandsOutPieces<Pipeline>) {
    pipeline_.HandOutTo(PieceSink::Of(put));
  }
  std::size_t noLineEnd = std::exchange(noLineEnd_, 0);
  std::size_t noTrigger = std::exchange(noTrigger_, 0);
  std::size_t knownTrigger = std::exchange(trigger_, kNone);
  std::size_t pos = 0;
  while (pos < n) {
    std::size_t lineTrigger = kNone;
    if (pipeline_.Idle()) {
      LineTrigger trigger{0, 0};
      if (knownTrigger != kNone) {
        trigger.at = knownTrigger;
      } else {
        trigger = Pipeline::FindTrigger(text.substr(pos + noTrigger));
        // The bytes passed over hold no line end, so a trigger after them
        // with none before it is on the line they start.
        trigger.at += noTrigger;
        trigger.lineStart += trigger.lineStart > 0 ? noTrigger : 0;
      }
      const bool found = trigger.at < n - pos;
      const std::size_t passed = found || !final ? trigger.lineStart : n - pos;
      if (passed > 0) {
        if (afterLoneCr_ && data[pos] == '\n') {
          put(" ");  // the lines between went, as above
        }
        afterLoneCr_ = false;
      }
      if (!found && final) {
        put(text.substr(pos));
        pos = n;
        break;
      }
      put(text.substr(pos, trigger.lineStart));
      if constexpr (HearsPassedLines<Pipeline>) {
        if (trigger.lineStart > 0) {
          pipeline_.Passed(LastLine(text.substr(pos, trigger.lineStart)));
        }
      }
      pos += trigger.lineStart;
      if (!found) {
        noTrigger_ = noLineEnd_ = n - pos;
        break;
      }
      lineTrigger = trigger.at - trigger.lineStart;
    }
    knownTrigger = kNone;
    noTrigger = 0;
    if (pos > 0) {
      noLineEnd = 0;  // what was known is of the line at the front only
    }

    const std::size_t end = pos + noLineEnd + FindLineEnd(text.substr(pos + noLineEnd));
    noLineEnd = 0;
    std::size_t terminator = 1;
    if (end == n || (data[end] == '\r' && end + 1 == n)) {
      if (!final) {
        // CR at the end of the bytes so far: CRLF or lone CR is not known yet.
        noLineEnd_ = end - pos;
        trigger_ = lineTrigger;
        break;
      }
      terminator = end == n ? 0 : 1;
    } else if (data[end] == '\r') {
      terminator = data[end + 1] == '\n' ? 2 : 1;
    }

    const std::string_view line = text.substr(pos, end - pos);
    if constexpr (LooksAhead<Pipeline>) {
      if (pipeline_.NeedsAhead()) {
        pipeline_.SetAhead(LinesAhead(text.substr(end + terminator)));
      }
    }
    std::optional<std::string_view> out;
    if constexpr (EditsInPlace<Pipeline>) {
      out = writable ? pipeline_.ApplyInPlace({const_cast<char*>(line.data()), line.size()})
                     : pipeline_.Apply(line);
    } else {
      out = pipeline_.Apply(line);
    }
    if (out) {
      const bool lf = terminator == 1 && data[end] == '\n';
      if (afterLoneCr_ && lf && out->empty()) {
        // A lone CR and an LF that a removal brought together would read
        // as one line end, and every line after would move up by one: the
        // compiler counts a lone CR as a line end.
        put(" ");
      }
      put(*out);
      put(text.substr(end, terminator));
      afterLoneCr_ = terminator == 1 && !lf;
    } else {
      ++dropped_;
    }
    // An unchanged line is handed back as itself; a changed one is shorter
    // or, when positions are kept, the same length with blanks. (One cut
    // in place is shorter.)
    if (!out || out->size() != line.size() || (out->data() != line.data() && *out != line)) {
      changed_ = true;
    }
    pos = end + terminator;
  }
  if constexpr (HasEnd<Pipeline>) {
    // On a line of its own, as the line list has it.
    if (const std::string_view tail = final ? pipeline_.End() : std::string_view(); !tail.empty()) {
      put(tail);
      put("\n");
      changed_ = true;
    }
  }
  if constexpr (HandsOutPieces<Pipeline>) {
    pipeline_.HandOutTo({});
  }
  flush();
  return pos;
}

}  // namespace morvanta
