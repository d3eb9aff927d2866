// SPDX-License-Identifier: GPL-3.0-or-later
// The filter's file handling on Windows: names through UTF-16 and the wide
// calls, C runtime descriptors in binary mode over system handles, and a
// rewrite that replaces the original with ReplaceFileW, which keeps its
// attributes and ACL.

#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "Encoding.h"
#include "Files.h"
#include "Filter.h"

namespace morvanta::cli {

namespace {

// UTF-8 (WTF-8 for names that are not valid UTF-16) to UTF-16 and back;
// the same converters as for UTF-16 text, so every name round-trips.
std::wstring Wide(const std::string& name) {
  std::string units;
  Utf16Encoder(false).Encode(name, units);
  std::wstring wide(units.size() / 2, L'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(units[2 * i]) |
                                   static_cast<unsigned char>(units[2 * i + 1]) << 8);
  }
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  std::string units(wide.size() * 2, '\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    units[2 * i] = static_cast<char>(wide[i] & 0xFF);
    units[2 * i + 1] = static_cast<char>(wide[i] >> 8);
  }
  std::string name(Utf16Decoder::MaxOutput(units.size()), '\0');
  name.resize(Utf16Decoder(false).Decode(units, name.data(), true));
  return name;
}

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

// The system's words for `error`; the common ones as the POSIX build says
// them, so that messages read the same on both.
std::string Reason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return "in use by another program";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    case ERROR_DIRECTORY:
      return "Not a directory";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    default:
      break;
  }
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length > 0 ? Narrow(std::wstring_view(text, length)) : "";
  ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "system error " + std::to_string(error) : reason;
}

[[noreturn]] void ThrowSystemError(const std::string& name, DWORD error, bool onOutput = false) {
  throw IoError{name, Reason(error), onOutput};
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

// Opens `path` to look at it, following links unless `noFollow`, folders too.
HANDLE OpenToLook(const std::wstring& path, DWORD access, bool noFollow) {
  return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                       nullptr);
}

struct Looked {
  FileId id;
  DWORD attributes = 0;
  std::uint64_t size = 0;
  bool disk = false;  // a file or folder on a disk, not a device or pipe
};

bool LookAt(HANDLE handle, Looked& looked) {
  BY_HANDLE_FILE_INFORMATION info{};
  looked.disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  if (!looked.disk) {
    return true;
  }
  if (!::GetFileInformationByHandle(handle, &info)) {
    return false;
  }
  looked.id = {info.dwVolumeSerialNumber,
               static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  looked.attributes = info.dwFileAttributes;
  looked.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  return true;
}

bool IsFolder(const Looked& looked) {
  return (looked.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
bool IsLink(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// What `path` is, when it is a file or folder on a disk.
std::optional<Looked> LookAtPath(const std::wstring& path, bool noFollow) {
  const Handle handle(OpenToLook(path, FILE_READ_ATTRIBUTES, noFollow));
  Looked looked;
  if (handle.valid() && LookAt(handle.get(), looked) && looked.disk) {
    return looked;
  }
  return std::nullopt;
}

std::optional<FileId> IdOfPath(const std::wstring& path, bool noFollow) {
  const std::optional<Looked> looked = LookAtPath(path, noFollow);
  return looked ? std::optional<FileId>(looked->id) : std::nullopt;
}

// `path` made absolute: ReplaceFileW wants both names whole.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) {
      return path;
    }
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

// The one temporary file that exists at any time, for the console's
// interrupt handler, which runs on a thread of its own.
wchar_t gPendingName[MAX_PATH * 4];
std::atomic<bool> gPending{false};

BOOL WINAPI OnInterrupt(DWORD) {
  if (gPending.exchange(false)) {
    ::DeleteFileW(gPendingName);
  }
  return FALSE;  // and the process ends as it would have
}

std::wstring RandomSuffix() {
  static constexpr wchar_t kAlphabet[] =
      L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t state = (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
                               ::GetTickCount64() ^ reinterpret_cast<std::uintptr_t>(&state);
  std::wstring suffix;
  for (int i = 0; i < 8; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    suffix.push_back(kAlphabet[(state >> 33) % (sizeof kAlphabet / sizeof kAlphabet[0] - 1)]);
  }
  return suffix;
}

// `path` written by way of a temporary file beside it, which replaces it
// when complete.
class ReplacingFile : public OutputFile {
 public:
  ReplacingFile(std::string shown, std::wstring target, std::optional<FileId> existing,
                bool readOnly)
      : shown_(std::move(shown)),
        target_(FullPath(target)),
        existing_(existing),
        readOnly_(readOnly) {}

  ~ReplacingFile() override {
    if (!temp_.empty() && !committed_) {
      fd_ = Fd();
      gPending = false;
      ::DeleteFileW(temp_.c_str());
    }
  }

  std::optional<FileId> Existing() const override { return existing_; }

  int Open(int) override {
    const std::wstring folder = target_.substr(0, LeafStart(target_));
    for (int attempt = 0;; ++attempt) {
      std::wstring temp = folder + Wide(kTempPrefix) + RandomSuffix();
      Handle handle(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
      if (handle.valid()) {
        temp_ = std::move(temp);
        if (temp_.size() < std::size(gPendingName)) {
          std::wmemcpy(gPendingName, temp_.c_str(), temp_.size() + 1);
          gPending = true;
        }
        fd_ = handle.ToFd(_O_WRONLY, shown_, true);
        return fd_.get();
      }
      const DWORD error = ::GetLastError();
      if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100) {
        ThrowSystemError(shown_, error, true);
      }
    }
  }

  // The content reaches the disk before it takes the original's place.
  void Commit() override {
    // Windows will not replace a read-only file. Nor will it replace a
    // file that another program holds open and will not let go (an editor
    // may), and asking to delete it tells; Wine would replace it and leave
    // the old one behind. Asked only now, so that a file with nothing to
    // remove is no error; the temporary file goes either way.
    if (readOnly_) {
      throw IoError{shown_, "file is read-only; left unchanged", true};
    }
    if (existing_) {
      const Handle probe(::CreateFileW(target_.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      if (!probe.valid()) {
        ThrowSystemError(shown_, ::GetLastError(), true);
      }
    }
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_.get())))) {
      ThrowSystemError(shown_, ::GetLastError(), true);
    }
    if (fd_.Close() != 0) {
      ThrowIoError(shown_, errno, true);
    }
    bool done = false;
    if (existing_) {
      done = ::ReplaceFileW(target_.c_str(), temp_.c_str(), nullptr,
                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
      const DWORD error = done ? 0 : ::GetLastError();
      // Some file systems (FAT, some network shares) cannot; a move still
      // replaces the file whole.
      if (!done && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
          error != ERROR_INVALID_PARAMETER) {
        ThrowSystemError(shown_, error, true);
      }
    }
    if (!done && !::MoveFileExW(temp_.c_str(), target_.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ThrowSystemError(shown_, ::GetLastError(), true);
    }
    committed_ = true;
    gPending = false;
  }

 private:
  std::string shown_;
  std::wstring target_;
  std::optional<FileId> existing_;
  bool readOnly_;
  std::wstring temp_;
  Fd fd_;
  bool committed_ = false;
};

// The output for `path`, which is `shown` to the user. A link there is
// replaced itself (`noFollow`), or followed to the file it leads to.
std::unique_ptr<OutputFile> OutputAt(const std::string& shown, const std::wstring& path,
                                     bool noFollow) {
  const Handle handle(OpenToLook(path, FILE_READ_ATTRIBUTES, noFollow));
  if (!handle.valid()) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      ThrowSystemError(shown, error, true);
    }
    return std::make_unique<ReplacingFile>(shown, path, std::nullopt, false);
  }
  Looked looked;
  if (!LookAt(handle.get(), looked)) {
    ThrowSystemError(shown, ::GetLastError(), true);
  }
  if (!looked.disk) {
    return DirectOutput(shown, std::nullopt);  // NUL, CON, a pipe
  }
  if (IsFolder(looked)) {
    throw IoError{shown, "Is a directory", true};
  }
  if (noFollow && IsLink(looked.attributes)) {
    return std::make_unique<ReplacingFile>(shown, path, std::nullopt, false);
  }
  return std::make_unique<ReplacingFile>(shown, path, looked.id,
                                         (looked.attributes & FILE_ATTRIBUTE_READONLY) != 0);
}

class Folder : public OutputFolder {
 public:
  Folder(std::string root, FileId id) : root_(std::move(root)), id_(id) {}

  FileId Id() const override { return id_; }

  std::unique_ptr<OutputFile> Place(const std::string& relative) override {
    std::string path = root_;
    std::size_t from = 0;
    for (std::size_t slash; (slash = relative.find('/', from)) != std::string::npos;
         from = slash + 1) {
      path = Join(path, relative.substr(from, slash - from));
      const std::wstring wide = Wide(path);
      if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        ThrowSystemError(path, ::GetLastError(), true);
      }
      const DWORD attributes = ::GetFileAttributesW(wide.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        ThrowSystemError(path, ::GetLastError(), true);
      }
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || IsLink(attributes)) {
        throw IoError{path, "not a folder (a link or a file); nothing written there", true};
      }
    }
    const std::string shown = Join(root_, relative);
    return OutputAt(shown, Wide(shown), true);
  }

 private:
  std::string root_;
  FileId id_;
};

class Walker {
 public:
  explicit Walker(WalkState& state) : state_(state) {}

  void Directory(const std::string& root, const std::string& path, const std::string& relative) {
    struct Entry {
      std::string name;
      DWORD attributes;
      std::uint64_t size;
    };
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data{};
    const HANDLE find =
        ::FindFirstFileExW(Wide(Join(path, "*")).c_str(), FindExInfoBasic, &data,
                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      Fail(path, ::GetLastError());
      return;
    }
    do {
      const std::string name = Narrow(data.cFileName);
      if (name != "." && name != "..") {
        entries.push_back(
            {name, data.dwFileAttributes,
             static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow});
      }
    } while (::FindNextFileW(find, &data));
    const DWORD error = ::GetLastError();
    ::FindClose(find);
    if (error != ERROR_NO_MORE_FILES) {
      Fail(path, error);
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& entry : entries) {
      // Links and junctions are not followed or read.
      if (IsLink(entry.attributes)) {
        continue;
      }
      const std::string child = Join(path, entry.name);
      const std::string childRelative = relative.empty() ? entry.name : relative + "/" + entry.name;
      if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (entry.name[0] == '.' || (state_.skip && IdOfPath(Wide(child), true) == state_.skip)) {
          continue;
        }
        Directory(root, child, childRelative);
      } else if (HasExtension(entry.name, state_.extensions)) {
        state_.items.push_back(
            {child, root, childRelative, entry.size, IdOfPath(Wide(child), true)});
      }
    }
  }

  void Fail(const std::string& path, DWORD error) { state_.Fail(path, Reason(error)); }

 private:
  WalkState& state_;
};

// `argument` with the wildcards of its last part expanded, in sorted order,
// as Windows programs do for themselves; as it is when nothing matches.
void ExpandWildcards(const std::string& argument, std::vector<std::string>& out) {
  const std::size_t leaf = LeafStart(argument);
  if (argument.find_first_of("*?", leaf) == std::string::npos) {
    out.push_back(argument);
    return;
  }
  std::vector<std::string> found;
  WIN32_FIND_DATAW data{};
  const HANDLE find = ::FindFirstFileW(Wide(argument).c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = Narrow(data.cFileName);
      if (name != "." && name != "..") {
        found.push_back(argument.substr(0, leaf) + name);
      }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
  if (found.empty()) {
    out.push_back(argument);
    return;
  }
  std::sort(found.begin(), found.end());
  out.insert(out.end(), found.begin(), found.end());
}

UINT gConsoleCodePage = 0;

void RestoreConsoleCodePage() {
  ::SetConsoleOutputCP(gConsoleCodePage);
}

}  // namespace

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

WalkItem FileItem(const std::string& path) {
  WalkItem item{path, "", path.substr(LeafStart(path)), 0, std::nullopt};
  if (path == "-") {
    return item;
  }
  if (const std::optional<Looked> looked = LookAtPath(Wide(path), false)) {
    item.size = looked->size;
    item.id = looked->id;
  }
  return item;
}

bool WalkFolder(const std::string& root, WalkState& state) {
  const DWORD attributes = ::GetFileAttributesW(Wide(root).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  Walker(state).Directory(root, root, "");
  return true;
}

Fd OpenToRead(const WalkItem& item, bool regularOnly) {
  if (item.path == "-") {
    return Fd();
  }
  const bool walked = !item.root.empty();
  Handle handle(::CreateFileW(Wide(item.path).c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN |
                                  (walked ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                              nullptr));
  if (!handle.valid()) {
    ThrowSystemError(item.path, ::GetLastError());
  }
  Looked looked;
  if (!LookAt(handle.get(), looked)) {
    ThrowSystemError(item.path, ::GetLastError());
  }
  if (looked.disk && IsFolder(looked)) {
    throw IoError{item.path, "Is a directory"};
  }
  if ((walked || regularOnly) && (!looked.disk || IsLink(looked.attributes))) {
    throw IoError{item.path, "not a regular file"};
  }
  if (walked && item.id && *item.id != looked.id) {
    throw IoError{item.path, "replaced by another file while running; left alone"};
  }
  return handle.ToFd(_O_RDONLY, item.path, false);
}

Fd OpenToWrite(const std::string& path) {
  Handle handle(::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              0, nullptr));
  if (!handle.valid()) {
    ThrowSystemError(path, ::GetLastError(), true);
  }
  return handle.ToFd(_O_WRONLY, path, true);
}

std::optional<FileId> RegularFileId(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  Looked looked;
  if (handle != INVALID_HANDLE_VALUE && LookAt(handle, looked) && looked.disk &&
      !IsFolder(looked)) {
    return looked.id;
  }
  return std::nullopt;
}

std::string RealPath(const std::string& path) {
  const Handle handle(OpenToLook(Wide(path), FILE_READ_ATTRIBUTES, false));
  if (handle.valid()) {
    std::wstring real(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = ::GetFinalPathNameByHandleW(handle.get(), real.data(),
                                                       static_cast<DWORD>(real.size()), 0);
      if (length == 0) {
        break;
      }
      if (length < real.size()) {
        real.resize(length);
        return Narrow(real);
      }
      real.resize(length);
    }
  }
  return path;
}

bool IsConsole(int fd) {
  DWORD mode = 0;
  return ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &mode) != 0;
}

// Straight to the system: the C runtime says EINVAL for a pipe whose
// reader has gone, and clears the system's error on the way.
long WriteFd(int fd, const char* bytes, std::size_t size) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD written = 0;
  if (::WriteFile(handle, bytes, static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30)),
                  &written, nullptr)) {
    return static_cast<long>(written);
  }
  switch (::GetLastError()) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:             // Windows, when the reader has gone
    case ERROR_PIPE_NOT_CONNECTED:  // Wine, likewise
      errno = EPIPE;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_ACCESS_DENIED:
      errno = EACCES;
      break;
    default:
      errno = EIO;
  }
  return -1;
}

void PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    // A stream the process was started without is NUL rather than a
    // descriptor that a file opened later could take. _open takes the
    // lowest free descriptor, which is this one; -2 is "no console".
    if (const intptr_t handle = ::_get_osfhandle(fd); handle == -1 || handle == -2) {
      ::_open("NUL", _O_RDWR | _O_BINARY);
    }
    if (::_get_osfhandle(fd) >= 0) {
      ::_setmode(fd, _O_BINARY);
    }
  }
  // Names go to the console as UTF-8.
  if (IsConsole(2)) {
    gConsoleCodePage = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(CP_UTF8);
    std::atexit(RestoreConsoleCodePage);
  }
  ::SetConsoleCtrlHandler(OnInterrupt, TRUE);
}

std::vector<std::string> Arguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  bool options = true;
  for (int i = 0; i < count; ++i) {
    const std::string argument = Narrow(wide[i]);
    if (argument == "--") {
      options = false;
    }
    // Only file names are expanded, never the program's own name or an option.
    if (i > 0 && (!options || argument.empty() || argument[0] != '-')) {
      ExpandWildcards(argument, arguments);
    } else {
      arguments.push_back(argument);
    }
  }
  ::LocalFree(wide);
  return arguments;
}

std::unique_ptr<OutputFile> OutputFile::Named(const std::string& path) {
  return OutputAt(path, Wide(path), false);
}

Rewrite OpenRewrite(const WalkItem& item) {
  Rewrite rewrite{OpenToRead(item, true), nullptr};
  rewrite.output = OutputAt(item.path, Wide(item.path), !item.root.empty());
  if (rewrite.output->Existing() != RegularFileId(rewrite.input.get())) {
    throw IoError{item.path, "replaced by another file while running; left alone"};
  }
  return rewrite;
}

std::unique_ptr<OutputFolder> OutputFolder::Open(const std::string& root) {
  const std::wstring wide = Wide(root);
  if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    ThrowSystemError(root, ::GetLastError(), true);
  }
  const Handle handle(OpenToLook(wide, FILE_READ_ATTRIBUTES, false));
  Looked looked;
  if (!handle.valid() || !LookAt(handle.get(), looked)) {
    ThrowSystemError(root, ::GetLastError(), true);
  }
  if (!IsFolder(looked)) {
    throw IoError{root, "File exists", true};
  }
  return std::make_unique<Folder>(root, looked.id);
}

}  // namespace morvanta::cli
