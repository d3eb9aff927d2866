// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <variant>

#include "Drivers.h"
#include "ExactPipeline.h"
#include "Passes.h"
#include "morvanta/Stripper.h"

namespace morvanta {

LineList SplitLines(std::string_view text) {
  LineList lines;
  if (text.empty()) {
    return lines;
  }
  // A text that ends in a line end has an empty last line.
  const bool endsInBreak = text.back() == '\n' || text.back() == '\r';
  while (!text.empty()) {
    lines.emplace_back(NextLine(text));
  }
  if (endsInBreak) {
    lines.emplace_back();
  }
  return lines;
}

struct TextStripper::Impl {
  std::variant<BasicStreamStripper<CommentPipeline>, BasicStreamStripper<ExactPipeline>> engine;
  // Set while a feed is under way: a feed that threw (an include reader's
  // error, no memory) may have left a line half handed on.
  bool feeding = false;

  static Impl Make(const StripOptions& options) {
    CheckOptions(options);
    if (options.engine == Engine::Exact) {
      return {BasicStreamStripper<ExactPipeline>(options)};
    }
    return {BasicStreamStripper<CommentPipeline>(options.cutEmptyLines)};
  }
};

TextStripper::TextStripper(const StripOptions& options)
    : impl_(std::make_unique<Impl>(Impl::Make(options))) {}
TextStripper::~TextStripper() = default;
TextStripper::TextStripper(TextStripper&&) noexcept = default;
TextStripper& TextStripper::operator=(TextStripper&&) noexcept = default;

std::size_t TextStripper::Feed(std::string_view text, bool final, const Sink& sink) {
  return Feed(text, final, sink, false);
}

std::size_t TextStripper::FeedOwned(std::span<char> text, bool final, const Sink& sink) {
  return Feed(std::string_view(text.data(), text.size()), final, sink, true);
}

std::size_t TextStripper::Feed(std::string_view text, bool final, const Sink& sink, bool writable) {
  if (!impl_) {
    throw std::logic_error("TextStripper: used after it was moved from");
  }
  if (impl_->feeding) {
    throw std::logic_error("TextStripper: fed again after a feed that threw");
  }
  impl_->feeding = true;
  const std::size_t used = std::visit(
      [&](auto& engine) { return engine.Feed(text, final, sink, writable); }, impl_->engine);
  impl_->feeding = false;
  return used;
}

bool TextStripper::Changed() const noexcept {
  return impl_ && std::visit([](const auto& engine) { return engine.Changed(); }, impl_->engine);
}

StripStats TextStripper::Stats() const noexcept {
  return impl_ ? std::visit([](const auto& engine) { return engine.Stats(); }, impl_->engine)
               : StripStats{};
}

namespace {

// Small enough to stay in the second-level cache between the read that
// fills it and the scans over it; a longer line grows it.
constexpr std::size_t kBufferSize = std::size_t{1} << 18;

}  // namespace

StreamDriver::StreamDriver() {
  Resize(kBufferSize);
}

StreamDriver::~StreamDriver() {
  std::free(buffer_);
}

void StreamDriver::Resize(std::size_t size) {
  // realloc, so that growing a huge buffer is a remap, not a copy and fill.
  void* grown = std::realloc(buffer_, size);
  if (grown == nullptr) {
    throw std::bad_alloc();
  }
  buffer_ = static_cast<char*>(grown);
  size_ = size;
}

void StreamDriver::Preload(std::string_view head) {
  if (head.size() > size_) {
    throw std::length_error("StreamDriver::Preload: more bytes than BufferSize()");
  }
  std::memcpy(buffer_, head.data(), head.size());
  have_ = head.size();
}

bool StreamDriver::Run(const StripOptions& options, ByteSource& source, const Sink& sink) {
  // Drops the input's bytes and a grown buffer on every way out, so the
  // next input starts small again.
  TextStripper stripper(options);
  struct Reset {
    StreamDriver& driver;
    const TextStripper& stripper;
    ~Reset() {
      driver.stats_ = stripper.Stats();
      driver.have_ = 0;
      if (driver.size_ > kBufferSize) {
        driver.Resize(kBufferSize);
      }
    }
  } reset{*this, stripper};

  for (;;) {
    // Fill the buffer before feeding it: the unfinished last line is
    // scanned again on every feed, and full buffers keep that linear.
    if (size_ - have_ < source.MinRoom()) {
      Resize(size_ * 2);
    }
    const std::size_t got = source.Read(buffer_ + have_, size_ - have_);
    if (got > size_ - have_) {
      throw std::length_error("ByteSource::Read: reported more bytes than it had room for");
    }
    if (got == 0) {
      stripper.FeedOwned({buffer_, have_}, true, sink);
      break;
    }
    have_ += got;
    if (size_ - have_ >= source.MinRoom()) {
      continue;
    }
    const std::size_t used = stripper.FeedOwned({buffer_, have_}, false, sink);
    if (used > 0) {
      std::memmove(buffer_, buffer_ + used, have_ - used);
      have_ -= used;
    }
  }
  return stripper.Changed();
}

}  // namespace morvanta
