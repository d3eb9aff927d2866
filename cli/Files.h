// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The filter's view of the file system, the same on every system. The
// portable parts live in Files.cpp; the rest has one unit per system
// (posix/, windows/), picked at build time. Names are UTF-8 throughout;
// on Windows the system unit speaks UTF-16 to the system.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Errors.h"
#include "Fd.h"

namespace morvanta::cli {

// Which file a name led to when it was looked at: device and inode, or
// volume serial number and file index.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

// Whether `c` separates folders in a path: '/', and on Windows '\\' too.
bool IsSeparator(char c);

// `name` in the folder `dir`.
std::string Join(const std::string& dir, const std::string& name);

// The path the library should use for the UTF-8 name `name`.
std::filesystem::path PathOf(const std::string& name);
// The UTF-8 name of `path`.
std::string NameOf(const std::filesystem::path& path);

// One file to process: its path as the user will see it in messages, and
// its path below the directory argument it was found in (its own name for a
// file given directly), which is where -o DIR puts its output.
struct WalkItem {
  std::string path;
  std::string root;          // the directory argument; empty for a file given directly
  std::string relative;      // '/'-separated below `root`
  std::uintmax_t size = 0;   // bytes, as the walk found them; 0 when unknown
  std::optional<FileId> id;  // the file the walk found; none for stdin or a missing file
};

// The item for a file named directly; "-" is standard input.
WalkItem FileItem(const std::string& path);

// Whether the file name `name` ends in one of `extensions`, ASCII case
// ignored. A name that only starts with a dot has no extension.
bool HasExtension(const std::string& name, const std::vector<std::string>& extensions);

using Reporter = std::function<void(const std::string&, const std::string&)>;

// Expands `arguments` for --recursive: a directory stands for every file
// below it whose extension is in `extensions` (compared without case), in
// sorted order, skipping hidden directories, the directory `skip` and any
// directory already open above, and following no symbolic links (on
// Windows: no reparse points); anything else stays as given. A directory or
// file that cannot be read goes to `report` (name, reason) and the walk
// goes on; returns false if that happened.
bool ExpandArguments(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& extensions, std::vector<WalkItem>& items,
                     const Reporter& report, std::optional<FileId> skip = std::nullopt);

// What a walk gathers, and whether it met an error; each system's walk of
// one folder fills it, under the rules of `ExpandArguments`.
struct WalkState {
  const std::vector<std::string>& extensions;
  std::vector<WalkItem>& items;
  const Reporter& report;
  std::optional<FileId> skip;
  bool ok = true;

  void Fail(const std::string& path, const std::string& reason) {
    report(path, reason);
    ok = false;
  }
};

// Walks `root` into `state` when it is a folder; false when it is not
// (a file, or nothing), so that it stands for itself.
bool WalkFolder(const std::string& root, WalkState& state);

// The folder a thread last reached below a directory argument, held open
// for the next file there: the walk lists a folder's files together, so a
// file costs one lookup, not one for each folder above it. A folder renamed
// or replaced meanwhile is still the one the walk listed. One per thread.
struct FolderCache {
  std::string root;
  std::string folders;
  Fd dir;
};

// Opens an input for reading: standard input for "-" (an empty result, as
// it is not owned; an error when the process was started without one), a file found by the walk
// only if it is still the file first seen, any other name as given. A folder is refused; so is a
// FIFO or device found by the walk, or any with `regularOnly`. Throws IoError.
Fd OpenToRead(const WalkItem& item, bool regularOnly = false, FolderCache* folders = nullptr);

// Why a folder named as an input is refused: only -r reads folders.
constexpr const char* kFolderNamed = "Is a directory (use -r)";

// Opens `path`, however long, to read it when it is a regular file; an
// empty result when there is none there (or not one it may read).
Fd OpenRegular(const std::string& path);

// The file behind the open descriptor `fd` when it is a regular file.
std::optional<FileId> RegularFileId(int fd);

// A regular file as it was when looked at: which file, its size and when
// it was last written. Equal stamps mean no other program wrote it between.
struct FileStamp {
  FileId id;
  std::uint64_t size = 0;
  std::int64_t written = 0;  // nanoseconds, in the system's own epoch
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// Of the open descriptor `fd`, when it is a regular file.
std::optional<FileStamp> StampOf(int fd);
// Of the regular file the name `path` leads to, links followed.
std::optional<FileStamp> StampOfName(const std::string& path);

// The file the name `path` (of any length) leads to, links followed; none
// when there is none.
std::optional<FileId> IdOfName(const std::string& path);

// Whether `fd` is a terminal or console, where progress may be drawn.
bool IsConsole(int fd);

// write(2): some of `bytes` written to `fd`, or -1 and errno, which is
// EPIPE when the reader of a pipe has gone.
long WriteFd(int fd, const char* bytes, std::size_t size);
// read(2): up to `room` bytes of `fd`, 0 at the end, or -1 and errno.
long ReadFd(int fd, char* to, std::size_t room);

// Calls `each` with the name of every entry of the folder `folder` but "."
// and ".."; false when the folder cannot be listed whole. Throws only what
// `each` throws, and std::bad_alloc.
bool ListFolder(const std::string& folder, const std::function<void(std::string_view)>& each);

// Back to the start of the regular file open as `fd`; false when it failed.
bool Rewind(int fd);

// ReadFd of up to `room` bytes, again when interrupted; 0 only at the end.
// Throws the IoError of `name` for an error.
std::size_t ReadSome(int fd, char* to, std::size_t room, const std::string& name);

// Runs `start`, which starts threads, with every signal held back from
// them: a signal then reaches this thread alone, whose handler knows the
// one temporary file there may be.
void StartQuietThreads(const std::function<void()>& start);

// Readies the process for the filter: standard streams open and binary,
// temporary files removed on an interrupt, a closed pipe a write error.
void PrepareProcess();

// The command line as UTF-8 arguments; on Windows read as UTF-16 from the
// system, whatever the code page.
std::vector<std::string> Arguments(int argc, char** argv);

// Every temporary file starts with this, in the folder of the file it is
// to replace. One left behind was cut short by SIGKILL or a crash.
inline constexpr char kTempPrefix[] = ".morvanta-strip-";

// A file to be written whole: either left as it was or replaced entire
// with its owner, mode, ACL and attributes kept. A device (or FIFO) is
// written to directly instead, as it cannot be replaced. Errors throw
// IoError naming the file as the user did, marked as output errors.
class OutputFile {
 public:
  virtual ~OutputFile() = default;

  // The file it writes over, if there is one, to be checked against the inputs.
  virtual std::optional<FileId> Existing() const = 0;
  // Whether what is written goes straight to its target (a device or
  // FIFO), so that there is nothing to keep or throw away.
  virtual bool Direct() const { return false; }
  // Starts writing, and gives the descriptor to write to. A new file takes
  // the permissions of the open file `like` when given (and the process's
  // defaults otherwise).
  virtual int Open(int like = -1) = 0;
  // Puts what was written in place: only now is the old content gone. Not
  // called, the output is thrown away on destruction. Returns the file now
  // in place, when it can be told.
  virtual std::optional<FileId> Commit() = 0;

  // -o FILE: found where its links lead; a missing file is created.
  static std::unique_ptr<OutputFile> Named(const std::string& path);
};

// A temporary file that could not be removed (an append-only folder), by
// the name the user would find it under, and why.
struct Stranded {
  std::string name;
  std::string reason;
};
// Those met since the last call.
std::vector<Stranded> TakeStranded();

// A device (or FIFO) named `path`, the file `id`: written to as it is,
// since it cannot be replaced.
std::unique_ptr<OutputFile> DirectOutput(std::string path, std::optional<FileId> id);

// Opens `path` for writing as it is: no file is made, nothing is cut.
// Throws IoError.
Fd OpenToWrite(const std::string& path);

// The input `item` opened for an in-place rewrite, and the output that will
// replace it: the very entry that was read, with its metadata.
struct Rewrite {
  Fd input;
  std::unique_ptr<OutputFile> output;
  // Puts the output in the input's place, which it closes.
  void Commit();
};
Rewrite OpenRewrite(const WalkItem& item, FolderCache* folders = nullptr);

// -r -o DIR: the folder made if missing, and a place in it for each file.
class OutputFolder {
 public:
  virtual ~OutputFolder() = default;

  // Makes or opens the folder `root`. Throws IoError.
  static std::unique_ptr<OutputFolder> Open(const std::string& root);

  virtual FileId Id() const = 0;
  // The file `relative` ('/'-separated) below the folder, its folders
  // made; a link on the way is an error, so nothing lands outside it.
  virtual std::unique_ptr<OutputFile> Place(const std::string& relative) = 0;
};

}  // namespace morvanta::cli
