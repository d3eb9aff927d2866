#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "morvanta/Exact.h"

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
  // True once a write has failed.
  bool Failed() const { return failed_; }

 private:
  void WriteThrough(std::string_view bytes);

  int fd_;
  std::string name_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

// Streams one input through the comment pipeline into `out`, with the
// engine's state fresh for this input. Memory is bounded by the longest line
// plus a fixed buffer. Returns whether anything was removed.
class Filter {
 public:
  // The classic engine, or with `exact` the exact one starting in `dialect`.
  Filter(bool cutEmptyLines, bool exact, morvanta::Dialect dialect);

  bool Run(int inFd, const std::string& inName, OutputSink& out);

 private:
  template <class Stripper>
  bool Stream(Stripper& stripper, int inFd, const std::string& inName, OutputSink& out);
  void Resize(std::size_t size);

  bool cutEmptyLines_;
  bool exact_;
  morvanta::Dialect dialect_;
  // malloc'd so that growing a huge buffer is a remap, not a copy and fill.
  std::unique_ptr<char, void (*)(void*)> buffer_;
  std::size_t size_ = 0;
};

}  // namespace morvanta::cli
