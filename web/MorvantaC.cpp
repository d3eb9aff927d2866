// SPDX-License-Identifier: GPL-3.0-or-later
// The engine behind a small C interface, for WebAssembly and any host that
// speaks C: begin a stripper with its options, feed it bytes, end it.
// Text goes in and out as UTF-8 (WTF-8 for text that was UTF-16); a
// stripper holds what it has not yet handed out, and the host takes it
// after each feed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvanta/Encoding.h"
#include "morvanta/Stripper.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define MORVANTA_C_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define MORVANTA_C_EXPORT extern "C"
#endif

// The host's include reader: the file that `{$I name}` in the file `from`
// ("" for the input) names, as the host finds it. It returns 0 when there
// is none, else a block from malloc holding the file's path, a NUL, and
// its text, `size` bytes in all, which the engine frees. `stripper` tells
// the host whose reader to ask.
extern "C" char* morvanta_read_include(void* stripper, const char* name, const char* from,
                                       std::size_t* size);

namespace {

std::string gLastError;  // why the last begin failed

struct Stripper {
  std::unique_ptr<morvanta::TextStripper> engine;
  std::string pending;  // input the engine has not consumed yet
  std::string output;   // what the host has not taken yet
  std::string error;
  // With marks read: the head until the mark is known, and for UTF-16 the
  // way to the engine's WTF-8 and back.
  bool readsMarks = false;
  bool sniffed = false;
  std::string head;
  std::optional<morvanta::Utf16Decoder> decoder;
  std::optional<morvanta::Utf16Encoder> encoder;
};

// The engine on `text` (WTF-8 or bytes), its output into `s->output`, as
// UTF-16 again where the input was.
void Strip(Stripper* s, std::string_view text, bool final) {
  // The host's bytes are read where they are; only a line left unfinished
  // at the end of a piece is kept for the next one.
  const bool carried = !s->pending.empty();
  if (carried) {
    s->pending.append(text);
  }
  const std::string_view input = carried ? std::string_view(s->pending) : text;
  // The output is at most as long as the input, but for the openers a
  // comment left open at the end gets back: room once, not regrowth.
  s->output.reserve(s->output.size() + input.size() * (s->encoder ? 2 : 1) + 64);
  const std::size_t used = s->engine->Feed(input, final, [s](std::string_view piece) {
    if (s->encoder) {
      s->encoder->Encode(piece, s->output);
    } else {
      s->output.append(piece);
    }
  });
  if (carried) {
    s->pending.erase(0, used);
  } else {
    s->pending.assign(input.substr(used));
  }
}

// "a,b,c" into words; empty items are dropped.
std::vector<std::string> Words(const char* list) {
  std::vector<std::string> words;
  std::string_view rest = list == nullptr ? std::string_view() : std::string_view(list);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view word = rest.substr(0, comma);
    if (!word.empty()) {
      words.emplace_back(word);
    }
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return words;
}

}  // namespace

// The settings of a stripper to begin, as the filter's options name them:
// `flags` is a set of bits (1 exact, 2 cut empty lines, 4 keep header, 8
// keep doc, 16 keep positions, 32 include files read by the host, 64
// byte-order marks read as the filter reads them), `removeKinds` of comment kinds
// (1 line, 2 brace, 4 paren; 7 is all), `dialect` a mode name or null, `keepIf` and `defines` comma
// lists or null. Returns the stripper, or null with the reason in `morvanta_last_error` for
// settings that do not go together.
MORVANTA_C_EXPORT void* morvanta_begin(unsigned flags, unsigned removeKinds, const char* dialect,
                                       const char* keepIf, const char* defines) {
  try {
    // The stripper is made first, so that the reader can name it.
    auto stripper = std::make_unique<Stripper>();
    morvanta::StripOptions options;
    options.engine = (flags & 1U) != 0 ? morvanta::Engine::Exact : morvanta::Engine::Classic;
    options.cutEmptyLines = (flags & 2U) != 0;
    options.keepHeader = (flags & 4U) != 0;
    options.keepDoc = (flags & 8U) != 0;
    options.keepPositions = (flags & 16U) != 0;
    options.removeKinds = removeKinds;
    options.keepIf = Words(keepIf);
    options.defines = Words(defines);
    if (dialect != nullptr && *dialect != '\0') {
      const std::optional<morvanta::Dialect> mode = morvanta::ParseDialect(dialect);
      if (!mode) {
        gLastError = std::string("unknown dialect '") + dialect + "'";
        return nullptr;
      }
      options.dialect = *mode;
    }
    if ((flags & 32U) != 0) {
      // 32: the host reads include files, where the compiler would.
      Stripper* self = stripper.get();
      options.includes =
          [self](std::string_view name, std::string_view from,
                 const morvanta::IncludeContext&) -> std::optional<morvanta::IncludedFile> {
        const std::string nameZ(name);
        const std::string fromZ(from);
        std::size_t size = 0;
        char* block = morvanta_read_include(self, nameZ.c_str(), fromZ.c_str(), &size);
        if (block == nullptr) {
          return std::nullopt;
        }
        const std::unique_ptr<char, decltype(&std::free)> owned(block, &std::free);
        const std::string_view all(block, size);
        const std::size_t split = all.find('\0');
        return morvanta::IncludedFile{std::string(all.substr(0, split)),
                                      std::string(all.substr(split + 1))};
      };
    }
    // 64: byte-order marks are read, and UTF-16 stripped as text.
    stripper->readsMarks = (flags & 64U) != 0;
    stripper->engine = std::make_unique<morvanta::TextStripper>(options);
    return stripper.release();
  } catch (const std::exception& error) {
    gLastError = error.what();
    return nullptr;
  }
}

MORVANTA_C_EXPORT const char* morvanta_last_error() {
  return gLastError.c_str();
}

// Feeds `size` bytes at `bytes`; with `final` they end the input. Returns
// 1; 2 when the text is refused (UTF-32), with the reason in
// `morvanta_error`; 0 when memory ran out. After 0 or 2 the stripper is
// spent.
MORVANTA_C_EXPORT int morvanta_feed(void* handle, const char* bytes, std::size_t size, int final) {
  auto* s = static_cast<Stripper*>(handle);
  try {
    std::string_view in(bytes, size);
    if (s->readsMarks && !s->sniffed) {
      // As the filter reads a file: a byte-order mark goes out as it came,
      // and is not part of the first line; UTF-16 is stripped as text.
      // Only a start shorter than the longest mark is held back for it.
      if (!s->head.empty() || (in.size() < 4 && final == 0)) {
        s->head.append(in);
        if (s->head.size() < 4 && final == 0) {
          return 1;
        }
        in = s->head;
      }
      s->sniffed = true;
      const morvanta::Sniffed mark = morvanta::SniffEncoding(in);
      if (mark.encoding == morvanta::Encoding::Utf32Le ||
          mark.encoding == morvanta::Encoding::Utf32Be) {
        s->error = "UTF-32 text, which is not stripped; convert it to UTF-8 first";
        return 2;
      }
      s->output.append(in.substr(0, mark.markSize));
      in.remove_prefix(mark.markSize);
      if (mark.encoding == morvanta::Encoding::Utf16Le ||
          mark.encoding == morvanta::Encoding::Utf16Be) {
        const bool bigEndian = mark.encoding == morvanta::Encoding::Utf16Be;
        s->decoder.emplace(bigEndian);
        s->encoder.emplace(bigEndian);
      }
    }
    if (s->decoder) {
      std::string text(morvanta::Utf16Decoder::MaxOutput(in.size()), '\0');
      text.resize(s->decoder->Decode(in, text.data(), final != 0));
      Strip(s, text, final != 0);
      if (final != 0 && s->decoder->HasOddByte()) {
        s->output.push_back(s->decoder->OddByte());
      }
    } else {
      Strip(s, in, final != 0);
    }
    s->head.clear();
    return 1;
  } catch (const std::bad_alloc&) {
    s->error = "out of memory";
    return 0;
  }
}

// Why the last feed failed.
MORVANTA_C_EXPORT const char* morvanta_error(void* handle) {
  return static_cast<Stripper*>(handle)->error.c_str();
}

// What the stripper has made so far and not yet handed out; `morvanta_taken`
// lets it go.
MORVANTA_C_EXPORT const char* morvanta_output(void* handle) {
  return static_cast<Stripper*>(handle)->output.data();
}
MORVANTA_C_EXPORT std::size_t morvanta_output_size(void* handle) {
  return static_cast<Stripper*>(handle)->output.size();
}
MORVANTA_C_EXPORT void morvanta_taken(void* handle) {
  static_cast<Stripper*>(handle)->output.clear();
}

// Whether anything was changed, and the comments removed by kind and the
// lines dropped, into `counts[0..3]`.
MORVANTA_C_EXPORT int morvanta_changed(void* handle) {
  return static_cast<Stripper*>(handle)->engine->Changed() ? 1 : 0;
}
MORVANTA_C_EXPORT void morvanta_stats(void* handle, std::uint32_t* counts) {
  const morvanta::StripStats stats = static_cast<Stripper*>(handle)->engine->Stats();
  counts[0] = static_cast<std::uint32_t>(stats.lineComments);
  counts[1] = static_cast<std::uint32_t>(stats.braceComments);
  counts[2] = static_cast<std::uint32_t>(stats.parenComments);
  counts[3] = static_cast<std::uint32_t>(stats.linesDropped);
}

MORVANTA_C_EXPORT void morvanta_end(void* handle) {
  delete static_cast<Stripper*>(handle);
}
