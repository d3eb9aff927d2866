// SPDX-License-Identifier: GPL-3.0-or-later
#include "Filter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Files.h"
#include "Includes.h"
#include "morvanta/Encoding.h"

namespace morvanta::cli {

namespace {

// As the stream driver's buffer: small enough to stay in the cache
// between filling and emptying it.
constexpr std::size_t kBufferSize = std::size_t{1} << 18;

// Whether the engine reads text that starts so as it lies: marked UTF-16
// is decoded first, so include directives are not found in its bytes.
bool ReadAsItLies(std::string_view head) {
  const Encoding encoding = SniffEncoding(head).encoding;
  return encoding == Encoding::Bytes || encoding == Encoding::Utf8Bom;
}

// Reads `fd` as it is.
class FdSource : public morvanta::ByteSource {
 public:
  FdSource(int fd, const std::string& name, std::uint64_t& count)
      : fd_(fd), name_(name), count_(count) {}

  std::size_t Read(char* to, std::size_t room) override {
    const std::size_t got = ReadSome(fd_, to, room, name_);
    count_ += got;
    return got;
  }

 private:
  int fd_;
  const std::string& name_;
  std::uint64_t& count_;
};

// Reads bytes held in memory.
class MemorySource : public morvanta::ByteSource {
 public:
  MemorySource(std::string_view bytes, std::uint64_t& count) : bytes_(bytes), count_(count) {}

  std::size_t Read(char* to, std::size_t room) override {
    const std::size_t got = std::min(room, bytes_.size());
    std::memcpy(to, bytes_.data(), got);
    bytes_.remove_prefix(got);
    count_ += got;
    return got;
  }

 private:
  std::string_view bytes_;
  std::uint64_t& count_;
};

// Reads `bytes` as UTF-16 and hands on WTF-8.
class Utf16Source : public morvanta::ByteSource {
 public:
  Utf16Source(morvanta::ByteSource& bytes, bool bigEndian, std::string_view head)
      : bytes_(bytes), decoder_(bigEndian), head_(head), raw_(kBufferSize) {}

  std::size_t MinRoom() const override { return 64; }

  std::size_t Read(char* to, std::size_t room) override {
    for (;;) {
      if (ended_) {
        return 0;
      }
      std::size_t wanted = (room - 6) / 3 * 2;
      std::string_view raw;
      if (!head_.empty()) {
        raw = head_.substr(0, wanted);
        head_.remove_prefix(raw.size());
      } else {
        wanted = std::min(wanted, raw_.size());
        raw = std::string_view(raw_.data(), bytes_.Read(raw_.data(), wanted));
        ended_ = raw.empty();
      }
      const std::size_t made = decoder_.Decode(raw, to, ended_);
      if (made > 0 || ended_) {
        return made;
      }
    }
  }

  const Utf16Decoder& decoder() const { return decoder_; }

 private:
  morvanta::ByteSource& bytes_;
  Utf16Decoder decoder_;
  std::string_view head_;
  std::vector<char> raw_;
  bool ended_ = false;
};

}  // namespace

FileStats& FileStats::operator+=(const FileStats& other) {
  removed.lineComments += other.removed.lineComments;
  removed.braceComments += other.removed.braceComments;
  removed.parenComments += other.removed.parenComments;
  removed.linesDropped += other.removed.linesDropped;
  bytesIn += other.bytesIn;
  bytesOut += other.bytesOut;
  return *this;
}

std::string Describe(const FileStats& stats, bool wouldBe) {
  const auto count = [](std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  const std::string done = wouldBe ? " would be " : " ";
  const morvanta::StripStats& r = stats.removed;
  return count(r.lineComments + r.braceComments + r.parenComments, "comment", "comments") + done +
         "removed (" + std::to_string(r.lineComments) + " line, " +
         std::to_string(r.braceComments) + " brace, " + std::to_string(r.parenComments) +
         " paren), " + count(r.linesDropped, "line", "lines") + done + "dropped, " +
         count(stats.bytesIn, "byte", "bytes") + " in, " + count(stats.bytesOut, "byte", "bytes") +
         " out";
}

OutputSink::OutputSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

void OutputSink::Write(std::string_view bytes) {
  written_ += bytes.size();
  if (fd_ == kDiscard) {
    // Memory and nothing take a write as cheaply as a buffer would.
    WriteThrough(bytes);
    return;
  }
  if (!buffer_) {
    buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  }
  if (bytes.size() > kBufferSize - used_) {
    Flush();
    if (bytes.size() >= kBufferSize) {
      WriteThrough(bytes);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void OutputSink::Flush() {
  const std::size_t used = used_;
  used_ = 0;
  if (used != 0) {
    WriteThrough(std::string_view(buffer_.get(), used));
  }
}

void OutputSink::WriteThrough(std::string_view bytes) {
  if (into_ != nullptr) {
    if (bytes.size() > limit_ - into_->size()) {
      throw OutputTooLarge{};
    }
    into_->append(bytes);
    return;
  }
  if (fd_ == kDiscard) {
    return;
  }
  while (!bytes.empty()) {
    const long written = WriteFd(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      failed_ = true;
      if (errno == EPIPE) {
        throw BrokenPipe{};
      }
      ThrowIoError(name_, errno, true);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool Filter::MayInclude(int inFd, const std::string& inName) {
  char buffer[1 << 16];
  std::size_t kept = 0;  // the end of the last piece, for a directive across two
  bool may = false;
  bool first = true;
  while (const std::size_t got = ReadSome(inFd, buffer + kept, sizeof buffer - kept, inName)) {
    const std::string_view piece(buffer, kept + got);
    // Marked text is decoded before the engine reads it; not worth it here.
    const bool decoded = first && !ReadAsItLies(piece);
    first = false;
    if (decoded || morvanta::MayInclude(piece)) {
      may = true;
      break;
    }
    kept = std::min(piece.size(), morvanta::kIncludeOverlap);
    std::memmove(buffer, piece.data() + piece.size() - kept, kept);
  }
  if (may && !Rewind(inFd)) {
    ThrowIoError(inName, errno);
  }
  return may;
}

void Filter::RunForIncludes(int inFd, const std::string& inName) {
  // A file this small is held, to be stripped only up to its last include
  // directive; a larger one is streamed whole.
  constexpr std::size_t kHeld = std::size_t{1} << 20;
  if (!held_) {
    held_ = std::make_unique_for_overwrite<char[]>(kHeld + 1);
  }
  std::size_t have = 0;
  while (have <= kHeld) {
    const std::size_t got = ReadSome(inFd, held_.get() + have, kHeld + 1 - have, inName);
    if (got == 0) {
      break;
    }
    have += got;
  }
  OutputSink nothing(OutputSink::kDiscard, "");
  if (have <= kHeld) {
    const std::string_view text(held_.get(), have);
    // Marked text is decoded before the engine reads it: read whole.
    const std::size_t end = ReadAsItLies(text) ? morvanta::IncludesEnd(text) : text.size();
    if (end > 0) {
      Run(text.substr(0, end), inName, nothing);
    }
    return;
  }
  if (!Rewind(inFd)) {
    ThrowIoError(inName, errno);
  }
  if (MayInclude(inFd, inName)) {
    Run(inFd, inName, nothing);
  }
}

void Filter::Copy(int inFd, const std::string& inName, OutputSink& out) {
  stats_ = {};
  FdSource bytes(inFd, inName, stats_.bytesIn);
  char buffer[1 << 16];
  while (const std::size_t got = bytes.Read(buffer, sizeof buffer)) {
    out.Write(std::string_view(buffer, got));
  }
  stats_.bytesOut = stats_.bytesIn;
}

bool Filter::Run(int inFd, const std::string& inName, OutputSink& out) {
  stats_ = {};
  FdSource bytes(inFd, inName, stats_.bytesIn);
  return Run(bytes, inName, out);
}

bool Filter::Run(std::string_view input, const std::string& inName, OutputSink& out) {
  stats_ = {};
  MemorySource bytes(input, stats_.bytesIn);
  return Run(bytes, inName, out);
}

bool Filter::Run(morvanta::ByteSource& bytes, const std::string& inName, OutputSink& out) {
  // Counted on every way out, so that a failed input still adds up.
  struct Count {
    Filter& filter;
    const OutputSink& out;
    std::uint64_t before = out.Written();
    bool stripped = false;
    ~Count() {
      filter.stats_.bytesOut = out.Written() - before;
      if (stripped) {
        filter.stats_.removed = filter.driver_.Stats();
      }
    }
  } count{*this, out};
  morvanta::StripOptions options = options_;
  if (start_) {
    options.dialect = start_->macPas           ? morvanta::Dialect::MacPas
                      : start_->nestedComments ? morvanta::Dialect::Fpc
                                               : morvanta::Dialect::Delphi;
    options.asmBody = start_->inAsm;
    options.intelAsm = start_->intelAsm;
    options.pastHeader = start_->pastHeader;
    options.caretUnknown = true;
    start_.reset();
  }
  // Standard input looks for its includes in the current folder and the
  // -I folders, as the compiler would for a file there.
  if (followIncludes_ && options.engine == morvanta::Engine::Exact) {
    morvanta::IncludeReader find =
        MakeIncludeReader(inName, includeDirs_, [this, &inName](const std::string& name) {
          if (hooks_.missing) {
            hooks_.missing(inName, name);
          }
        });
    options.includes = [this, find = std::move(find)](std::string_view name, std::string_view from,
                                                      const morvanta::IncludeContext& context) {
      std::optional<morvanta::IncludedFile> file = find(name, from, context);
      if (file && hooks_.found) {
        hooks_.found(file->path, context);
      }
      return file;
    };
    options.includeMemory = memory_;
    options.warn = [this, &inName](std::string_view path, std::string_view message) {
      if (hooks_.warned) {
        hooks_.warned(path.empty() ? inName : std::string(path), std::string(message));
      }
    };
    options.note = [this, &inName](std::string_view path, std::string_view message) {
      if (hooks_.noted) {
        hooks_.noted(path.empty() ? inName : std::string(path), std::string(message));
      }
    };
  }
  try {
    // Enough of the head to know its byte-order mark.
    char head[64];
    std::size_t have = 0;
    while (have < 4) {
      const std::size_t got = bytes.Read(head + have, sizeof head - have);
      if (got == 0) {
        break;
      }
      have += got;
    }
    const Sniffed sniffed = SniffEncoding(std::string_view(head, have));
    if (sniffed.encoding == Encoding::Utf32Le || sniffed.encoding == Encoding::Utf32Be) {
      // Refused before a byte goes out: taken as UTF-16 or as bytes, the
      // result would no longer decode.
      throw IoError{inName, "UTF-32 text, which is not stripped; convert it to UTF-8 first"};
    }
    out.Write(std::string_view(head, sniffed.markSize));
    const std::string_view text(head + sniffed.markSize, have - sniffed.markSize);
    if (sniffed.encoding == Encoding::Utf16Le || sniffed.encoding == Encoding::Utf16Be) {
      const bool bigEndian = sniffed.encoding == Encoding::Utf16Be;
      Utf16Source source(bytes, bigEndian, text);
      Utf16Encoder encoder(bigEndian);
      std::string units;
      count.stripped = true;
      const bool changed = driver_.Run(options, source, [&](std::string_view piece) {
        units.clear();
        encoder.Encode(piece, units);
        out.Write(units);
      });
      if (source.decoder().HasOddByte()) {
        const char odd = source.decoder().OddByte();
        out.Write(std::string_view(&odd, 1));
      }
      return changed;
    }
    driver_.Preload(text);
    count.stripped = true;
    return driver_.Run(options, bytes, [&out](std::string_view piece) { out.Write(piece); });
  } catch (const std::bad_alloc&) {
    throw IoError{inName, "line too long to hold in memory"};
  }
}

}  // namespace morvanta::cli
