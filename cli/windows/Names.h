// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Names and handles on Windows, for the filter's file handling: UTF-8
// names to the wide calls and back, what a handle has open, and whether it
// was reached as named or through a link.

#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Errors.h"
#include "Fd.h"
#include "Files.h"

namespace morvanta::cli::win {

// Where the last part of `path` starts: after its last separator or a
// drive's colon.
template <class Path>
std::size_t LeafStart(const Path& path) {
  std::size_t leaf = path.size();
  while (leaf > 0 && path[leaf - 1] != '/' && path[leaf - 1] != '\\' && path[leaf - 1] != ':') {
    --leaf;
  }
  return leaf;
}

// Owns a system handle until it is given to a C runtime descriptor.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) {
      ::CloseHandle(handle_);
    }
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  // A descriptor that now owns the handle.
  Fd ToFd(int flags, const std::string& name, bool onOutput) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle_), flags | _O_BINARY);
    if (fd < 0) {
      ThrowIoError(name, errno, onOutput);
    }
    handle_ = INVALID_HANDLE_VALUE;
    return Fd(fd);
  }

 private:
  HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct Looked {
  FileId id;
  DWORD attributes = 0;
  std::uint64_t size = 0;
  FILETIME lastWrite{};
  bool disk = false;  // a file or folder on a disk, not a device or pipe
};

// UTF-8 (WTF-8 for names that are not valid UTF-16) to UTF-16 and back;
// the same converters as for UTF-16 text, so every name round-trips.
std::wstring Wide(const std::string& name);

std::string Narrow(std::wstring_view wide);

// Whether `name`, without its extension, is one of the devices that every
// folder holds (NUL, CON, COM1, ...): such a name must reach the system as
// it is, not as a file of the folder.
bool IsDeviceName(std::wstring_view name);

// The name the wide calls get for the UTF-8 name `name`: a full path with
// the \\?\ prefix, which the system takes as it is. So "dir." and "dir "
// stay names of their own, as they are to the user's file system, rather
// than being trimmed to "dir", and no length limit applies. A device name
// and a path that already has a prefix go as they are.
std::wstring SystemPath(const std::string& name);

// The system's words for `error`; the common ones as the POSIX build says
// them, so that messages read the same on both.
std::string Reason(DWORD error);

[[noreturn]] void ThrowSystemError(const std::string& name, DWORD error, bool onOutput = false);

// Opens `path` to look at it, following links unless `noFollow`, folders too.
HANDLE OpenToLook(const std::wstring& path, DWORD access, bool noFollow);

bool LookAt(HANDLE handle, Looked& looked);

bool IsFolder(const Looked& looked);

bool IsLink(DWORD attributes);

// What `path` is, when it is a file or folder on a disk.
std::optional<Looked> LookAtPath(const std::wstring& path, bool noFollow);

std::optional<FileId> IdOfPath(const std::wstring& path, bool noFollow);

// The path the system reached through the open `handle`, links resolved;
// empty when it will not tell.
std::wstring FinalPath(HANDLE handle);

// A path the system gave, as a user writes it: without the \\?\ prefix.
std::string UserPath(std::wstring_view path);

bool SameNameIgnoringCase(std::wstring_view a, std::wstring_view b);

// `path` with the dots and spaces that end any of its parts dropped.
std::wstring Trimmed(std::wstring_view path);

// Whether what `handle` has open was reached at `expected` (a final path)
// and not through a link. Wine does not mark a Unix symbolic link as a
// reparse point, and opens what it leads to even when asked not to; only
// the path it reached tells. Letter case is the file system's to decide,
// and Wine gives "dir." back as "dir".
bool ReachedAsNamed(HANDLE handle, std::wstring_view expected);

// The final path of the folder `root`, looked up once per run.
const std::wstring& RootFinalPath(const std::string& root);

// The final path that `relative` ('/'-separated) below `root` has when no
// link is on the way; empty when the root's is not known.
std::wstring ExpectedFinalPath(const std::string& root, const std::string& relative);

}  // namespace morvanta::cli::win
