#include "Filter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Encoding.h"
#include "morvanta/TextStream.h"

namespace morvanta::cli {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// Reads `fd` as it is.
class ByteSource {
 public:
  static constexpr std::size_t kMinRoom = 1;

  ByteSource(int fd, const std::string& name) : fd_(fd), name_(name) {}

  // Reads into `room` bytes at `to`; 0 at the end of the input.
  std::size_t Fill(char* to, std::size_t room) {
    for (;;) {
      const ssize_t got = ::read(fd_, to, room);
      if (got >= 0) {
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) {
        throw IoError{name_, std::strerror(errno)};
      }
    }
  }

 private:
  int fd_;
  const std::string& name_;
};

// Reads `fd` as UTF-16 and hands on WTF-8.
class Utf16Source {
 public:
  static constexpr std::size_t kMinRoom = 64;

  Utf16Source(int fd, const std::string& name, bool bigEndian, std::string_view head)
      : bytes_(fd, name), decoder_(bigEndian), head_(head), raw_(kBufferSize) {}

  std::size_t Fill(char* to, std::size_t room) {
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
        raw = std::string_view(raw_.data(), bytes_.Fill(raw_.data(), wanted));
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
  ByteSource bytes_;
  Utf16Decoder decoder_;
  std::string_view head_;
  std::vector<char> raw_;
  bool ended_ = false;
};

// Writes WTF-8 to `out` as UTF-16.
class Utf16Sink {
 public:
  Utf16Sink(OutputSink& out, bool bigEndian) : out_(out), encoder_(bigEndian) {}

  void operator()(std::string_view bytes) {
    units_.clear();
    encoder_.Encode(bytes, units_);
    out_.Write(units_);
  }

 private:
  OutputSink& out_;
  Utf16Encoder encoder_;
  std::string units_;
};

}  // namespace

OutputSink::OutputSink(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), buffer_(kBufferSize) {}

void OutputSink::Write(std::string_view bytes) {
  if (bytes.size() > buffer_.size() - used_) {
    Flush();
    if (bytes.size() >= buffer_.size()) {
      WriteThrough(bytes);
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void OutputSink::Flush() {
  const std::size_t used = used_;
  used_ = 0;
  WriteThrough(std::string_view(buffer_.data(), used));
}

void OutputSink::WriteThrough(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      failed_ = true;
      if (errno == EPIPE) {
        throw BrokenPipe{};
      }
      throw IoError{name_, std::strerror(errno), true};
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

Filter::Filter(bool cutEmptyLines, bool exact, morvanta::Dialect dialect)
    : cutEmptyLines_(cutEmptyLines),
      exact_(exact),
      dialect_(dialect),
      buffer_(nullptr, &std::free) {
  Resize(kBufferSize);
}

void Filter::Resize(std::size_t size) {
  void* grown = std::realloc(buffer_.get(), size);
  if (grown == nullptr) {
    throw std::bad_alloc();
  }
  buffer_.release();
  buffer_.reset(static_cast<char*>(grown));
  size_ = size;
}

bool Filter::Run(int inFd, const std::string& inName, OutputSink& out) {
  ByteSource bytes(inFd, inName);
  try {
    // Enough of the head to know its byte-order mark.
    std::size_t have = 0;
    while (have < 3) {
      const std::size_t got = bytes.Fill(buffer_.get() + have, size_ - have);
      if (got == 0) {
        break;
      }
      have += got;
    }
    const std::string_view head(buffer_.get(), have);
    const Sniffed sniffed = SniffEncoding(head);
    if (sniffed.encoding == Encoding::Utf16Le || sniffed.encoding == Encoding::Utf16Be) {
      const bool bigEndian = sniffed.encoding == Encoding::Utf16Be;
      out.Write(head.substr(0, sniffed.markSize));
      // The head moves out of the buffer, which takes the decoded text.
      const std::string rest(head.substr(sniffed.markSize));
      Utf16Source source(inFd, inName, bigEndian, rest);
      Utf16Sink sink(out, bigEndian);
      const bool changed = Stream(source, 0, sink);
      if (source.decoder().HasOddByte()) {
        const char odd = source.decoder().OddByte();
        out.Write(std::string_view(&odd, 1));
      }
      return changed;
    }
    out.Write(head.substr(0, sniffed.markSize));
    std::memmove(buffer_.get(), buffer_.get() + sniffed.markSize, have - sniffed.markSize);
    const auto sink = [&out](std::string_view piece) { out.Write(piece); };
    return Stream(bytes, have - sniffed.markSize, sink);
  } catch (const std::bad_alloc&) {
    Resize(kBufferSize);
    throw IoError{inName, "line too long to hold in memory"};
  }
}

template <class Source, class Sink>
bool Filter::Stream(Source& source, std::size_t have, Sink& sink) {
  const bool changed = Strip(source, have, sink);
  // A long line may have grown the buffer; the next input starts small again.
  if (size_ > kBufferSize) {
    Resize(kBufferSize);
  }
  return changed;
}

template <class Source, class Sink>
bool Filter::Strip(Source& source, std::size_t have, Sink& sink) {
  const auto run = [&](auto& stripper) {
    for (;;) {
      // Fill the buffer before feeding it: the unfinished last line is
      // scanned again on every feed, and full buffers keep that linear.
      if (size_ - have < Source::kMinRoom) {
        Resize(size_ * 2);
      }
      char* const data = buffer_.get();
      const std::size_t got = source.Fill(data + have, size_ - have);
      if (got == 0) {
        stripper.Feed(std::string_view(data, have), true, sink);
        break;
      }
      have += got;
      if (size_ - have >= Source::kMinRoom) {
        continue;
      }
      const std::size_t used = stripper.Feed(std::string_view(data, have), false, sink);
      std::memmove(data, data + used, have - used);
      have -= used;
    }
    return stripper.Changed();
  };
  if (exact_) {
    BasicStreamStripper<ExactPipeline> stripper(cutEmptyLines_, dialect_);
    return run(stripper);
  }
  StreamStripper stripper(cutEmptyLines_);
  return run(stripper);
}

}  // namespace morvanta::cli
