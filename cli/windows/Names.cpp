// SPDX-License-Identifier: GPL-3.0-or-later
#include "Names.h"

#include <map>
#include <vector>

#include "morvanta/Encoding.h"

namespace morvanta::cli::win {

// Turns UTF-8 names into prefixed wide paths, and open handles into identities and paths that can
// be compared. A name goes through Wide and SystemPath to OpenToLook, and LookAt reads what the
// handle has open. To tell a link, ExpectedFinalPath builds the path a file should have from the
// final path of its root, and ReachedAsNamed compares it with the one FinalPath reports.
// ThrowSystemError carries Reason's text for an error code in an IoError. The map in RootFinalPath
// is the only state kept between calls.
std::wstring Wide(const std::string& name) {
  std::string units;
  Utf16Encoder(false).Encode(name, units);
  std::wstring wide(units.size() / 2, L'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // The low byte comes first: 3D 20 gives 0x203D. Without the unsigned casts a byte from 0x80 up
    // would be sign-extended and overwrite the high half.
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
  // The buffer gets the largest size the decoder may need, then shrinks to the length it reports.
  std::string name(Utf16Decoder::MaxOutput(units.size()), '\0');
  name.resize(Utf16Decoder(false).Decode(units, name.data(), true));
  return name;
}

bool IsDeviceName(std::wstring_view name) {
  // Cuts at the first dot, then drops trailing spaces, so "com1 .txt" becomes "com1" and counts as
  // a device, while "COM0" and "COM10" do not.
  name = name.substr(0, name.find(L'.'));
  while (!name.empty() && name.back() == L' ') {
    name.remove_suffix(1);
  }
  std::wstring upper(name);
  for (wchar_t& c : upper) {
    c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  }
  if (upper == L"NUL" || upper == L"CON" || upper == L"PRN" || upper == L"AUX" ||
      upper == L"CONIN$" || upper == L"CONOUT$") {
    return true;
  }
  return upper.size() == 4 && (upper.starts_with(L"COM") || upper.starts_with(L"LPT")) &&
         upper[3] >= L'1' && upper[3] <= L'9';
}

std::wstring SystemPath(const std::string& name) {
  std::wstring path = Wide(name);
  for (wchar_t& c : path) {
    c = c == L'/' ? L'\\' : c;
  }
  if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\") ||
      IsDeviceName(std::wstring_view(path).substr(LeafStart(path)))) {
    return path;
  }
  std::wstring root;  // "C:" or "UNC\\server\\share"
  std::wstring rest;  // below it, from a separator
  // For "\\server\share\dir" the second search stops at the separator after "share", so root is
  // "UNC\server\share" and rest is "\dir". Without a separator there, the whole path is the root.
  if (path.starts_with(L"\\\\")) {
    std::size_t share = path.find(L'\\', 2);
    share = share == std::wstring::npos ? path.size() : path.find(L'\\', share + 1);
    share = share == std::wstring::npos ? path.size() : share;
    root = L"UNC\\" + path.substr(2, share - 2);
    rest = path.substr(share);
  } else {
    std::wstring base;
    if (path.size() >= 2 && path[1] == L':') {
      root = path.substr(0, 2);
      rest = path.substr(2);
      if (rest.empty() || rest[0] != L'\\') {
        // "C:name" is below the drive's current folder.
        base = root;
      }
    } else {
      base = L".";
      rest = path;
      if (path.starts_with(L"\\")) {
        base = L"\\";  // the current drive's root
        rest = path.substr(1);
      }
    }
    // Only the base goes through GetFullPathNameW, which would trim trailing dots and spaces from
    // the user's own name. With C:\work as the drive's current folder, "C:name" gives root "C:"
    // and rest "\work\name".
    if (!base.empty()) {
      wchar_t buffer[MAX_PATH * 2];
      std::wstring full(buffer, ::GetFullPathNameW(base.c_str(), MAX_PATH * 2, buffer, nullptr));
      // A failed call gives length 0, and a current folder on a network share starts with two
      // backslashes; neither offers a drive letter to build on.
      if (full.size() < 2 || full[1] != L':') {
        return path;  // nothing better can be had
      }
      root = full.substr(0, 2);
      rest = full.substr(2) + L"\\" + rest;
    }
  }
  // "." and ".." are resolved here, as the system resolves nothing after
  // the prefix; every other name is kept exactly.
  std::vector<std::wstring> parts;
  std::size_t from = 0;
  while (from <= rest.size()) {
    std::size_t end = rest.find(L'\\', from);
    end = end == std::wstring::npos ? rest.size() : end;
    const std::wstring part = rest.substr(from, end - from);
    // Works on the text alone: "\a\.\b\..\c" leaves a and c, and a ".." at the root is dropped.
    // Doubled separators give empty parts, which vanish too.
    if (part == L"..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    from = end + 1;
  }
  std::wstring result = L"\\\\?\\" + root;
  for (const std::wstring& part : parts) {
    result += L"\\" + part;
  }
  // A bare drive needs the closing separator: "\\?\C:\" is its root folder, "\\?\C:" the volume
  // itself.
  if (parts.empty()) {
    result += L"\\";
  }
  return result;
}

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
  // The system allocates this buffer and LocalFree releases it; it stays null when no message is
  // found, which LocalFree accepts.
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length > 0 ? Narrow(std::wstring_view(text, length)) : "";
  ::LocalFree(text);
  // System messages end in a full stop and a line break, which would spoil a one-line report.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "system error " + std::to_string(error) : reason;
}

void ThrowSystemError(const std::string& name, DWORD error, bool onOutput) {
  throw IoError{name, Reason(error), onOutput};
}

// Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened. The caller must close the
// handle; a failure gives INVALID_HANDLE_VALUE.
HANDLE OpenToLook(const std::wstring& path, DWORD access, bool noFollow) {
  return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                       nullptr);
}

// For a device or pipe this succeeds with only `disk` set, so check that before using the other
// fields. False means the system call failed, with the reason in GetLastError.
bool LookAt(HANDLE handle, Looked& looked) {
  BY_HANDLE_FILE_INFORMATION info{};
  looked.disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  if (!looked.disk) {
    return true;
  }
  if (!::GetFileInformationByHandle(handle, &info)) {
    return false;
  }
  // Volume and file index together identify the file; halves 1 and 5 join to 0x100000005.
  looked.id = {info.dwVolumeSerialNumber,
               static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  looked.attributes = info.dwFileAttributes;
  looked.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  looked.lastWrite = info.ftLastWriteTime;
  return true;
}

bool IsFolder(const Looked& looked) {
  return (looked.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
bool IsLink(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// An absent path, a refused open and a device all give nullopt, so a caller cannot tell them
// apart.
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

std::wstring FinalPath(HANDLE handle) {
  std::wstring real(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle, real.data(), static_cast<DWORD>(real.size()), 0);
    if (length == 0) {
      return {};
    }
    // On success the length excludes the terminator and is below the buffer's size; otherwise it
    // is the size needed, terminator included. A result of 300 grows the buffer to 300, and the
    // next call returns 299.
    if (length < real.size()) {
      real.resize(length);
      return real;
    }
    real.resize(length);
  }
}

std::string UserPath(std::wstring_view path) {
  // Tested before the shorter prefix, which it also matches. Skipping 8 characters turns
  // "\\?\UNC\server\share" into "\\server\share".
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    return "\\\\" + Narrow(path.substr(8));
  }
  if (path.starts_with(L"\\\\?\\")) {
    path.remove_prefix(4);
  }
  return Narrow(path);
}

bool SameNameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring Trimmed(std::wstring_view path) {
  std::wstring trimmed;
  for (const wchar_t c : path) {
    // A separator ends a part, so its trailing dots and spaces go before it is added: "a. \b."
    // becomes "a\b".
    if (c == L'\\') {
      while (!trimmed.empty() && (trimmed.back() == L'.' || trimmed.back() == L' ')) {
        trimmed.pop_back();
      }
    }
    trimmed.push_back(c);
  }
  while (!trimmed.empty() && (trimmed.back() == L'.' || trimmed.back() == L' ')) {
    trimmed.pop_back();
  }
  return trimmed;
}

bool ReachedAsNamed(HANDLE handle, std::wstring_view expected) {
  const std::wstring final = FinalPath(handle);
  // A handle whose path the system will not tell passes as reached by name. An empty `expected`
  // does not match a known path, so it gives false.
  return final.empty() || SameNameIgnoringCase(Trimmed(final), Trimmed(expected));
}

const std::wstring& RootFinalPath(const std::string& root) {
  // A failed lookup is kept as an empty string and not tried again. Map entries do not move, so
  // returned references stay valid as roots are added.
  static std::map<std::string, std::wstring> known;
  const auto found = known.find(root);
  if (found != known.end()) {
    return found->second;
  }
  const Handle handle(OpenToLook(SystemPath(root), FILE_READ_ATTRIBUTES, false));
  return known.emplace(root, handle.valid() ? FinalPath(handle.get()) : std::wstring())
      .first->second;
}

// With root at "\\?\C:\src", "a/b.pas" gives "\\?\C:\src\a\b.pas".
std::wstring ExpectedFinalPath(const std::string& root, const std::string& relative) {
  std::wstring path = RootFinalPath(root);
  if (path.empty()) {
    return path;
  }
  path.push_back(L'\\');
  for (wchar_t c : Wide(relative)) {
    path.push_back(c == L'/' ? L'\\' : c);
  }
  return path;
}

}  // namespace morvanta::cli::win
