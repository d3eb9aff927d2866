// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Fd.h"

namespace morvanta::cli {

// Which file a name led to when it was looked at.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

// The file `st` describes.
FileId IdOf(const struct stat& st);

// `name` in the folder `dir`.
std::string Join(const std::string& dir, const std::string& name);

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

// The Pascal file extensions a directory stands for by default.
const std::vector<std::string>& DefaultExtensions();

// Parses "pas,.PP,inc" into extensions without dots, which match without
// regard to ASCII case. Returns false for an empty list or an empty member.
bool ParseExtensions(const std::string& list, std::vector<std::string>& extensions);

using Reporter = std::function<void(const std::string&, const std::string&)>;

// Expands `arguments` for --recursive: a directory stands for every file
// below it whose extension is in `extensions` (compared without case), in
// sorted order, skipping hidden directories, the directory `skip` and any
// directory already open above, and following no symbolic links; anything
// else stays as given. A directory or file that cannot be read goes to
// `report` (name, reason) and the walk goes on; returns false if that
// happened.
bool ExpandArguments(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& extensions, std::vector<WalkItem>& items,
                     const Reporter& report, std::optional<FileId> skip = std::nullopt);

// An input file opened to be replaced: the directory that holds it and its
// name there, so that the replacement lands on the very entry that was read.
struct OpenedInPlace {
  Fd dir;
  std::string name;
  Fd file;
  struct stat st;
};

// The file the user named as `path`, found where its symbolic links lead,
// as the user asked for that file: its folder, open, and its name there.
// With `mayBeMissing`, a path that does not exist yet (a file to create)
// is taken as written. Errors throw IoError, marked `onOutput` as given.
struct NamedFile {
  Fd dir;
  std::string name;
};
NamedFile LocateNamedFile(const std::string& path, bool mayBeMissing, bool onOutput);

// Opens `item` for a rewrite. A file found by the walk is reached again from
// its directory argument without following any symbolic link; a file given
// directly has its symbolic links followed, and the file they lead to is
// rewritten. Either way it must still be the file first seen, and a
// regular file: a FIFO, device or folder is refused before a byte is read.
// Throws IoError.
OpenedInPlace OpenForRewrite(const WalkItem& item);

// Opens an input for reading: standard input for "-", a file found by the
// walk as `OpenForRewrite` does, any other name as given. `st` receives its
// status. Throws IoError; the caller closes the result unless it is stdin.
int OpenInput(const WalkItem& item, struct stat& st);

// The folder `relative` below the open folder `base`, made as needed; a
// symbolic link on the way is an error, so that nothing lands outside
// `base`. `shown` names `base` in messages. Throws IoError.
Fd MakeFolders(int base, const std::string& shown, const std::string& relative);

}  // namespace morvanta::cli
