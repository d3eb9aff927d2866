#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvanta::cli {

// A failed read or write, named as the user named the file.
struct IoError {
  std::string name;
  std::string reason;
  bool onOutput = false;
};

// The reader of standard output went away; the filter ends quietly.
struct BrokenPipe {};

// Buffered writes to a file descriptor it does not own.
class OutputSink {
 public:
  OutputSink(int fd, std::string name);

  void Write(std::string_view bytes);
  void Flush();

 private:
  void WriteThrough(std::string_view bytes);

  int fd_;
  std::string name_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// Streams one input through the comment pipeline into `out`, with the
// engine's state fresh for this input. Memory is bounded by the longest line
// plus a fixed buffer. Returns whether anything was removed.
class Filter {
 public:
  explicit Filter(bool cutEmptyLines);

  bool Run(int inFd, const std::string& inName, OutputSink& out);

 private:
  void Resize(std::size_t size);

  bool cutEmptyLines_;
  // malloc'd so that growing a huge buffer is a remap, not a copy and fill.
  std::unique_ptr<char, void (*)(void*)> buffer_;
  std::size_t size_ = 0;
};

}  // namespace morvanta::cli
