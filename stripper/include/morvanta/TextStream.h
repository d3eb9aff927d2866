#pragma once

// Text with line terminators, on top of the line engine. CRLF, LF and a lone
// CR each end a line.

#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "morvanta/Scan.h"
#include "morvanta/Stripper.h"

namespace morvanta {

// Splits `text` into lines the way an editor counts them: empty text is no
// lines at all, and otherwise every terminator starts a new line, so "a\n"
// is the two lines "a" and "".
LineList SplitLines(std::string_view text);

// Streams bytes through a line engine (`CommentPipeline`, or the exact
// engine's `ExactPipeline`). Every surviving line keeps its own terminator
// byte for byte; a dropped line takes its terminator with it; a last line
// without a terminator stays without one. Outside the removed comments (and
// the one space the exact engine may leave for one) the output is the input,
// handed to the sink as views into the input or into the engine's buffers.
template <class Pipeline>
class BasicStreamStripper {
 public:
  // The arguments make the engine, with its state fresh.
  template <class... Args>
  explicit BasicStreamStripper(Args&&... args) : pipeline_(std::forward<Args>(args)...) {}

  // Consumes whole lines from the front of `text` and returns how many bytes
  // it consumed; the caller presents the rest again with more bytes behind
  // it. With `final` set, `text` is the end of the input and is consumed
  // whole. `sink(std::string_view)` receives the output in order; views are
  // valid only during the call.
  template <class Sink>
  std::size_t Feed(std::string_view text, bool final, Sink&& sink);

  // True once any line has been changed or dropped.
  bool Changed() const noexcept { return changed_; }

 private:
  Pipeline pipeline_;
  bool changed_ = false;
};

using StreamStripper = BasicStreamStripper<CommentPipeline>;

template <class Pipeline>
template <class Sink>
std::size_t BasicStreamStripper<Pipeline>::Feed(std::string_view text, bool final, Sink&& sink) {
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

  std::size_t pos = 0;
  while (pos < n) {
    if (pipeline_.Idle()) {
      const LineTrigger trigger = Pipeline::FindTrigger(text.substr(pos));
      const bool found = trigger.at < n - pos;
      if (!found && final) {
        put(text.substr(pos));
        pos = n;
        break;
      }
      put(text.substr(pos, trigger.lineStart));
      pos += trigger.lineStart;
      if (!found) {
        break;
      }
    }

    const std::size_t end = pos + FindLineEnd(text.substr(pos));
    std::size_t terminator = 1;
    if (end == n) {
      if (!final) {
        break;
      }
      terminator = 0;
    } else if (data[end] == '\r') {
      if (end + 1 < n) {
        terminator = data[end + 1] == '\n' ? 2 : 1;
      } else if (!final) {
        break;  // CR at the end of the bytes so far: CRLF or lone CR is not known yet.
      }
    }

    const std::string_view line = text.substr(pos, end - pos);
    const std::optional<std::string_view> out = pipeline_.Apply(line);
    if (out) {
      put(*out);
      put(text.substr(end, terminator));
    }
    // Both engines only shorten a line they change, so equal length means equal.
    if (!out || out->size() != line.size()) {
      changed_ = true;
    }
    pos = end + terminator;
  }
  flush();
  return pos;
}

}  // namespace morvanta
