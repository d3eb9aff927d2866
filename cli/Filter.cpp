#include "Filter.h"

#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "morvanta/TextStream.h"

namespace morvanta::cli {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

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
  if (exact_) {
    BasicStreamStripper<ExactPipeline> stripper(cutEmptyLines_, dialect_);
    return Stream(stripper, inFd, inName, out);
  }
  StreamStripper stripper(cutEmptyLines_);
  return Stream(stripper, inFd, inName, out);
}

template <class Stripper>
bool Filter::Stream(Stripper& stripper, int inFd, const std::string& inName, OutputSink& out) {
  const auto sink = [&out](std::string_view bytes) { out.Write(bytes); };
  char* data = buffer_.get();
  std::size_t have = 0;
  for (;;) {
    // Fill the buffer before feeding it: the unfinished last line is scanned
    // again on every feed, and full buffers keep that linear.
    if (have == size_) {
      Resize(size_ * 2);
      data = buffer_.get();
    }
    const ssize_t got = ::read(inFd, data + have, size_ - have);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw IoError{inName, std::strerror(errno)};
    }
    if (got == 0) {
      stripper.Feed(std::string_view(data, have), true, sink);
      break;
    }
    have += static_cast<std::size_t>(got);
    if (have < size_) {
      continue;
    }
    const std::size_t used = stripper.Feed(std::string_view(data, have), false, sink);
    std::memmove(data, data + used, have - used);
    have -= used;
  }
  // A long line may have grown the buffer; the next input starts small again.
  if (size_ > kBufferSize) {
    Resize(kBufferSize);
  }
  return stripper.Changed();
}

}  // namespace morvanta::cli
