// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writing a file so that it is either left as it was or wholly replaced:
// the new content goes to a temporary file beside it, which is renamed over
// it only when complete.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "Fd.h"
#include "Files.h"

namespace morvanta::cli {

// On SIGINT, SIGTERM, SIGHUP and SIGQUIT the open temporary file is
// removed and the program then dies by the same signal. Signals ignored at
// start (nohup) stay ignored. SIGXFSZ is ignored, so that a file size limit
// is an error of the one file (EFBIG), not the end of the batch.
void InstallTempCleanup();

// A temporary file in the directory `dir`, to become its entry `name`.
// Errors throw IoError naming `shown`. The temporary file is removed on
// every way out but `Commit`, signals included.
class SafeWriter {
 public:
  // `mode`: the permission bits of a new file (before any `KeepMetadata`).
  SafeWriter(int dir, std::string name, std::string shown, mode_t mode);
  ~SafeWriter();
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;

  int fd() const { return fd_.get(); }

  // Gives the new file the owner, group, mode (set-id and sticky bits
  // included), ACL and extended attributes of `original`, an open file
  // with status `st`. Throws, leaving the original alone, when one of them
  // cannot be kept: a file is never handed to a new owner or opened wider.
  void KeepMetadata(int original, const struct stat& st);

  // Renames the new file over the entry. With `replaced`, the status of
  // the file it replaces as it was opened: the content reaches the disk
  // first, so that a crash leaves the old file or the new one, never an
  // empty one; and the entry is looked at again just before the rename,
  // so that a file another program saved meanwhile is left alone (the
  // window between that look and the rename remains). Returns the new file.
  FileId Commit(const struct stat* replaced);

 private:
  void Discard() noexcept;

  int dir_;
  std::string name_;
  std::string shown_;
  std::string temp_;
  Fd fd_;
  mode_t newMode_;
  bool metadataKept_ = false;
  bool committed_ = false;
};

// The temporary files that could not be removed since the last call.
std::vector<Stranded> TakeStrandedTemps();

// The process's file creation mask, read once.
mode_t Umask();

}  // namespace morvanta::cli
