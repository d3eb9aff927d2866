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
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "Console.h"
#include "Errors.h"
#include "Files.h"
#include "Names.h"
#include "Options.h"
#include "morvanta/Encoding.h"

namespace morvanta::cli {

using namespace win;

namespace {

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

std::vector<Stranded> gStranded;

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

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The attributes a replacement takes from the file it replaces; Wine's
// ReplaceFileW drops some of them.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// `path` written by way of a temporary file beside it, which replaces it
// when complete.
class ReplacingFile : public OutputFile {
 public:
  // `shownFolder`, when given, is the folder of `target` as the user would
  // write it, where it is not that of `shown` (a link's target elsewhere).
  ReplacingFile(std::string shown, std::wstring target, std::optional<Looked> existing,
                std::string shownFolder = {})
      : shown_(std::move(shown)),
        target_(std::move(target)),
        existing_(std::move(existing)),
        shownFolder_(std::move(shownFolder)) {}

  ~ReplacingFile() override {
    if (!temp_.empty() && !committed_ && !keepTemp_) {
      fd_ = Fd();
      gPending = false;
      Remove(temp_);
    }
  }

  std::optional<FileId> Existing() const override {
    return existing_ ? std::optional<FileId>(existing_->id) : std::nullopt;
  }

  int Open(int) override {
    for (int attempt = 0;; ++attempt) {
      std::wstring temp = Beside(RandomSuffix());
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
  std::optional<FileId> Commit() override {
    // Windows will not replace a read-only file. Nor will it replace a
    // file that another program holds open and will not let go (an editor
    // may), and asking to delete it tells; Wine would replace it and leave
    // the old one behind. Asked only now, so that a file with nothing to
    // remove is no error; the temporary file goes either way.
    if (existing_) {
      if (existing_->attributes & FILE_ATTRIBUTE_READONLY) {
        throw IoError{shown_, "file is read-only; left unchanged", true};
      }
      const Handle probe(::CreateFileW(target_.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      if (!probe.valid()) {
        ThrowSystemError(shown_, ::GetLastError(), true);
      }
      Looked now;
      if (!LookAt(probe.get(), now) || now.id != existing_->id || now.size != existing_->size ||
          ::CompareFileTime(&now.lastWrite, &existing_->lastWrite) != 0) {
        throw IoError{shown_, "changed by another program meanwhile; left as it is now", true};
      }
    }
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_.get())))) {
      ThrowSystemError(shown_, ::GetLastError(), true);
    }
    if (fd_.Close() != 0) {
      ThrowIoError(shown_, errno, true);
    }
    // From here the new text may stand only in the temporary file for an
    // instant: an interrupt leaves it be.
    gPending = false;
    if (!existing_ || HasCaseTwin()) {
      // A new file; or one whose name differs only in case from another's
      // in a folder that tells case apart (Wine's, on Linux): ReplaceFileW
      // would move the file away and then find the other under its name.
      // A move replaces the very name whole.
      if (!::MoveFileExW(temp_.c_str(), target_.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ThrowSystemError(shown_, ::GetLastError(), true);
      }
    } else {
      Replace();
    }
    committed_ = true;
    gPending = false;
    const std::optional<Looked> placed = LookAtPath(target_, true);
    if (existing_ && placed &&
        (placed->attributes & kKeptAttributes) != (existing_->attributes & kKeptAttributes) &&
        !::SetFileAttributesW(target_.c_str(),
                              (placed->attributes & ~kKeptAttributes & FILE_ATTRIBUTE_READONLY) |
                                  (existing_->attributes & kKeptAttributes) |
                                  FILE_ATTRIBUTE_NORMAL)) {
      throw IoError{
          shown_,
          "replaced, but its attributes could not be set again: " + Reason(::GetLastError()), true};
    }
    return placed ? std::optional<FileId>(placed->id) : std::nullopt;
  }

 private:
  // A new name in the target's folder.
  std::wstring Beside(const std::wstring& suffix) const {
    return target_.substr(0, LeafStart(target_)) + Wide(kTempPrefix) + suffix;
  }

  // `path` (one of ours) as the user would find it: in the folder of the
  // target as they named it.
  std::string Shown(const std::wstring& path) const {
    return (shownFolder_.empty() ? shown_.substr(0, LeafStart(shown_)) : shownFolder_) +
           Narrow(std::wstring_view(path).substr(LeafStart(path)));
  }

  void Remove(const std::wstring& path) {
    if (!::DeleteFileW(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
      try {
        gStranded.push_back({Shown(path), Reason(::GetLastError())});
      } catch (...) {
        // Out of memory: the name goes untold, the file stays as it is.
      }
    }
  }

  // Whether another entry of the target's folder has its name but for
  // letter case. The pattern swaps the name's last character for '?', so
  // that the search, which ignores case, finds every such twin, while the
  // rest of the name still narrows it down.
  bool HasCaseTwin() const {
    const std::size_t leaf = LeafStart(target_);
    const std::wstring name = target_.substr(leaf);
    if (name.empty()) {
      return false;
    }
    std::wstring pattern = target_;
    pattern.back() = L'?';
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
      return false;
    }
    bool twin = false;
    do {
      const std::wstring_view found = data.cFileName;
      twin = twin || (found != name && SameNameIgnoringCase(found, name));
    } while (!twin && ::FindNextFileW(find, &data));
    ::FindClose(find);
    return twin;
  }

  // ReplaceFileW keeps the replaced file's ACL and attributes. The old
  // file goes to a backup name first, and nothing is deleted until the
  // old text or the new one is known to stand under the target's name.
  // The backup's name is its own, never a temporary file's: a process
  // ended between ReplaceFileW's two renames leaves the old text there,
  // and the manual says what such a file is.
  void Replace() {
    const std::wstring backup = Beside(L"old-" + RandomSuffix());
    if (::ReplaceFileW(target_.c_str(), temp_.c_str(), backup.c_str(),
                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      Remove(backup);
      return;
    }
    const DWORD error = ::GetLastError();
    const std::optional<FileId> standing = IdOfPath(target_, true);
    if (standing == existing_->id) {
      // Nothing was moved (FAT and some shares cannot replace): a move
      // still replaces the file whole.
      if (Exists(backup)) {
        Remove(backup);
      }
      if (!::MoveFileExW(temp_.c_str(), target_.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ThrowSystemError(shown_, error, true);
      }
      return;
    }
    if (!Exists(temp_) && standing) {
      return;  // in place, whatever the report said
    }
    if (Exists(backup)) {
      // The old file was moved aside and the new one did not follow.
      if (::MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) {
        Remove(backup);
        return;
      }
      if (::MoveFileExW(backup.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) {
        ThrowSystemError(shown_, error, true);  // as it was; the temporary file goes
      }
      keepTemp_ = true;
      gPending = false;
      throw IoError{shown_,
                    "could not be replaced (" + Reason(error) + "); the new text is in " +
                        EscapeName(Shown(temp_)) + " and the old in " + EscapeName(Shown(backup)),
                    true};
    }
    if (::MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) {
      return;
    }
    keepTemp_ = true;
    gPending = false;
    throw IoError{shown_,
                  "could not be replaced (" + Reason(error) + "); the new text is in " +
                      EscapeName(Shown(temp_)),
                  true};
  }

  std::string shown_;
  std::wstring target_;
  std::optional<Looked> existing_;
  std::string shownFolder_;
  std::wstring temp_;
  Fd fd_;
  bool committed_ = false;
  bool keepTemp_ = false;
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
    return std::make_unique<ReplacingFile>(shown, path, std::nullopt);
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
    return std::make_unique<ReplacingFile>(shown, path, std::nullopt);
  }
  if (!noFollow) {
    // A link named as the output is written through, as on Linux: the file
    // it leads to is replaced, and the link stays a link. Wine marks no
    // Unix link as a reparse point, so only the path reached tells.
    const std::size_t leaf = LeafStart(path);
    const Handle folder(OpenToLook(path.substr(0, leaf), FILE_READ_ATTRIBUTES, false));
    const std::wstring final = FinalPath(handle.get());
    if (folder.valid() && !final.empty() &&
        !ReachedAsNamed(handle.get(), FinalPath(folder.get()) + L"\\" + path.substr(leaf))) {
      return std::make_unique<ReplacingFile>(shown, final, looked,
                                             UserPath(final.substr(0, LeafStart(final))));
    }
  }
  return std::make_unique<ReplacingFile>(shown, path, looked);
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
      const std::wstring wide = SystemPath(path);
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
    return OutputAt(shown, SystemPath(shown), true);
  }

 private:
  std::string root_;
  FileId id_;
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

bool gNoStandardInput = false;

}  // namespace

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

Fd OpenToRead(const WalkItem& item, bool regularOnly, FolderCache*) {
  if (item.path == "-") {
    if (gNoStandardInput) {
      throw IoError{"standard input", "Bad file descriptor"};
    }
    return Fd();
  }
  const bool walked = !item.root.empty();
  Handle handle(::CreateFileW(SystemPath(item.path).c_str(), GENERIC_READ, kShareAll, nullptr,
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
    throw IoError{item.path, walked ? "Is a directory" : kFolderNamed};
  }
  if ((walked || regularOnly) && (!looked.disk || IsLink(looked.attributes))) {
    throw IoError{item.path, "not a regular file"};
  }
  if (walked && !ReachedAsNamed(handle.get(), ExpectedFinalPath(item.root, item.relative))) {
    throw IoError{item.path, "a link now; left alone"};
  }
  if (walked && item.id && *item.id != looked.id) {
    throw IoError{item.path, "replaced by another file while running; left alone"};
  }
  return handle.ToFd(_O_RDONLY, item.path, false);
}

Fd OpenRegular(const std::string& path) {
  Handle handle(::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  Looked looked;
  if (!handle.valid() || !LookAt(handle.get(), looked) || !looked.disk || IsFolder(looked)) {
    return Fd();
  }
  try {
    return handle.ToFd(_O_RDONLY, path, false);
  } catch (const IoError&) {
    return Fd();
  }
}

Fd OpenToWrite(const std::string& path) {
  Handle handle(::CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  if (!handle.valid()) {
    ThrowSystemError(path, ::GetLastError(), true);
  }
  return handle.ToFd(_O_WRONLY, path, true);
}

// A console's Ctrl+C comes on a thread of its own, whatever the others do.
void StartQuietThreads(const std::function<void()>& start) {
  start();
}

bool ListFolder(const std::string& folder, const std::function<void(std::string_view)>& each) {
  WIN32_FIND_DATAW data{};
  const HANDLE find =
      ::FindFirstFileExW(SystemPath(Join(folder, "*")).c_str(), FindExInfoBasic, &data,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    return false;
  }
  struct Closer {
    HANDLE find;
    ~Closer() { ::FindClose(find); }
  } closer{find};
  do {
    const std::string name = Narrow(data.cFileName);
    if (name != "." && name != "..") {
      each(name);
    }
  } while (::FindNextFileW(find, &data));
  return ::GetLastError() == ERROR_NO_MORE_FILES;
}

bool Rewind(int fd) {
  return ::_lseeki64(fd, 0, SEEK_SET) == 0;
}

namespace {

std::optional<FileStamp> StampIfFile(const Looked& looked) {
  if (!looked.disk || IsFolder(looked)) {
    return std::nullopt;
  }
  return FileStamp{looked.id, looked.size,
                   static_cast<std::int64_t>(std::uint64_t{looked.lastWrite.dwHighDateTime} << 32 |
                                             looked.lastWrite.dwLowDateTime)};
}

}  // namespace

std::optional<FileStamp> StampOf(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  Looked looked;
  if (handle == INVALID_HANDLE_VALUE || !LookAt(handle, looked)) {
    return std::nullopt;
  }
  return StampIfFile(looked);
}

std::optional<FileStamp> StampOfName(const std::string& path) {
  const std::optional<Looked> looked = LookAtPath(SystemPath(path), false);
  return looked ? StampIfFile(*looked) : std::nullopt;
}

std::optional<FileId> RegularFileId(int fd) {
  const std::optional<FileStamp> stamp = StampOf(fd);
  return stamp ? std::optional(stamp->id) : std::nullopt;
}

std::optional<FileId> IdOfName(const std::string& path) {
  return IdOfPath(SystemPath(path), false);
}

std::vector<Stranded> TakeStranded() {
  return std::exchange(gStranded, {});
}

bool IsConsole(int fd) {
  DWORD mode = 0;
  return ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &mode) != 0;
}

long ReadFd(int fd, char* to, std::size_t room) {
  return ::_read(fd, to, static_cast<unsigned>(std::min<std::size_t>(room, 1U << 30)));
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
      gNoStandardInput = gNoStandardInput || fd == 0;
      ::_open("NUL", _O_RDWR | _O_BINARY);
    }
    if (::_get_osfhandle(fd) >= 0) {
      ::_setmode(fd, _O_BINARY);
    }
  }
  // The C runtime writes an unbuffered stream a character at a time to a
  // device (NUL, a console); buffered, each line the console flushes goes
  // in one write.
  std::setvbuf(stderr, nullptr, _IOFBF, 1 << 12);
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
  bool value = false;  // the argument is the value of the option before it
  for (int i = 0; i < count; ++i) {
    const std::string argument = Narrow(wide[i]);
    const bool isOption = options && !value && argument.size() > 1 && argument[0] == '-';
    if (options && !value && argument == "--") {
      options = false;
    }
    // What every Windows program takes for a call for help.
    if (options && !value && argument == "/?") {
      arguments.emplace_back("--help");
      continue;
    }
    // Only file names are expanded: never the program's own name, an
    // option or an option's value (-o FILE, -I DIR, -D NAME).
    if (i > 0 && !isOption && !value && argument != "--") {
      ExpandWildcards(argument, arguments);
    } else {
      arguments.push_back(argument);
    }
    value = isOption && ValueFollows(argument);
  }
  ::LocalFree(wide);
  return arguments;
}

std::unique_ptr<OutputFile> OutputFile::Named(const std::string& path) {
  return OutputAt(path, SystemPath(path), false);
}

Rewrite OpenRewrite(const WalkItem& item, FolderCache*) {
  Rewrite rewrite{OpenToRead(item, true), nullptr};
  rewrite.output = OutputAt(item.path, SystemPath(item.path), !item.root.empty());
  if (rewrite.output->Existing() != RegularFileId(rewrite.input.get())) {
    throw IoError{item.path, "replaced by another file while running; left alone"};
  }
  return rewrite;
}

void Rewrite::Commit() {
  // Windows replaces a file more readily when nothing holds it open.
  input = Fd();
  output->Commit();
}

std::unique_ptr<OutputFolder> OutputFolder::Open(const std::string& root) {
  const std::wstring wide = SystemPath(root);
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
