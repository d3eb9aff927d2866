// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Errors.h"
#include "morvanta/Stripper.h"

namespace morvanta::cli {

struct OutputTooLarge {};

// Buffered writes to a file descriptor it does not own.
class OutputSink {
 public:
  // As a descriptor: writes that go nowhere, and count.
  static constexpr int kDiscard = -1;

  OutputSink(int fd, std::string name);
  // Writes that land in `into`, which must outlive the sink; one that
  // would take it past `limit` bytes throws OutputTooLarge.
  explicit OutputSink(std::string& into, std::size_t limit = SIZE_MAX) : OutputSink(kDiscard, "") {
    into_ = &into;
    limit_ = limit;
  }

  void Write(std::string_view bytes);
  void Flush();
  // True once a write has failed.
  bool Failed() const { return failed_; }
  // Bytes taken by `Write` so far.
  std::uint64_t Written() const { return written_; }

 private:
  void WriteThrough(std::string_view bytes);

  int fd_;
  std::string name_;
  std::string* into_ = nullptr;
  std::size_t limit_ = SIZE_MAX;
  std::unique_ptr<char[]> buffer_;  // made at the first write
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

// What one input, or a run, took and gave.
struct FileStats {
  morvanta::StripStats removed;
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;

  FileStats& operator+=(const FileStats& other);
};

// "3 comments removed (1 line, 2 brace, 0 paren), 1 line dropped, 120
// bytes in, 80 bytes out"; "would be removed" and "would be dropped"
// where nothing is written.
std::string Describe(const FileStats& stats, bool wouldBe = false);

// Streams one input through the comment engine into `out`, with the
// engine's state fresh for this input. Memory grows with the longest line
// (plus a fixed buffer), not with the input. A byte-order mark is passed on
// untouched and the engine sees the text after it; UTF-16 text (marked LE
// or BE) is stripped as text and written back in the same encoding.
class Filter {
 public:
  explicit Filter(const morvanta::StripOptions& options) : options_(options) {}

  // What a run tells of the include files it follows: `missing(input,
  // name)` of one that cannot be found, `found(path, context)` of one read
  // where `context` holds.
  struct IncludeHooks {
    std::function<void(const std::string&, const std::string&)> missing;
    std::function<void(const std::string&, const morvanta::IncludeContext&)> found;
    // `warned(path, message)`: what the compiler would report of one.
    std::function<void(const std::string&, const std::string&)> warned;
    // `noted(path, message)`: what the engine could not decide, once per input.
    std::function<void(const std::string&, const std::string&)> noted;
  };

  // With the exact engine, a file read from disk has the include files it
  // names read for their mode changes, found as `MakeIncludeReader` says,
  // and recalled from `memory` where they were read before.
  void FollowIncludes(std::vector<std::string> dirs, IncludeHooks hooks,
                      std::shared_ptr<morvanta::IncludeMemory> memory = {}) {
    includeDirs_ = std::move(dirs);
    hooks_ = std::move(hooks);
    memory_ = std::move(memory);
    followIncludes_ = true;
  }

  // Returns whether anything was removed. Throws IoError for a read error,
  // and for a line too long to hold in memory; the filter can then go on
  // with the next input.
  bool Run(int inFd, const std::string& inName, OutputSink& out);
  // The same, for an input already held in memory.
  bool Run(std::string_view input, const std::string& inName, OutputSink& out);

  // Runs the regular file open as `inFd` into nothing, only as far as it
  // may name include files, for what the run tells of them; a file that
  // names none is only read through. Throws IoError.
  void RunForIncludes(int inFd, const std::string& inName);

  // The input as it is, for a file that is left unchanged.
  void Copy(int inFd, const std::string& inName, OutputSink& out);

  // Of the last `Run` or `Copy`, however it ended, since `ClearStats`.
  const FileStats& Stats() const { return stats_; }
  void ClearStats() { stats_ = {}; }

  // How the next `Run` starts, for an include file of a walk: in the mode
  // and asm context of the place that includes it. Reset by `Run`.
  void StartAsIncludedIn(const morvanta::IncludeContext& context) { start_ = context; }
  void StartFresh() { start_.reset(); }
  const std::optional<morvanta::IncludeContext>& Start() const { return start_; }

 private:
  bool Run(morvanta::ByteSource& bytes, const std::string& inName, OutputSink& out);
  // Whether the file may name an include file; read through and rewound.
  static bool MayInclude(int inFd, const std::string& inName);

  morvanta::StripOptions options_;
  morvanta::StreamDriver driver_;
  bool followIncludes_ = false;
  std::optional<morvanta::IncludeContext> start_;
  FileStats stats_;
  std::vector<std::string> includeDirs_;
  IncludeHooks hooks_;
  std::shared_ptr<morvanta::IncludeMemory> memory_;
  std::unique_ptr<char[]> held_;  // a file read whole by `RunForIncludes`
};

}  // namespace morvanta::cli
