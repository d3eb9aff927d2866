// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The POSIX side of the filter's file handling: folders held open as
// descriptors, so that a name is looked up once and no link is followed
// where none may be.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "Fd.h"
#include "Files.h"

namespace morvanta::cli {

// The file `st` describes.
FileId IdOf(const struct stat& st);

// open(2) for a path of any length, also one longer than PATH_MAX.
Fd OpenAnyLength(const std::string& path, int flags);

// Whether the process was started without standard input.
bool StandardInputMissing();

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
OpenedInPlace OpenForRewrite(const WalkItem& item, FolderCache* folders = nullptr);

// The folder `relative` below the open folder `base`, made as needed; a
// symbolic link on the way is an error, so that nothing lands outside
// `base`. `shown` names `base` in messages. Throws IoError.
Fd MakeFolders(int base, const std::string& shown, const std::string& relative);

}  // namespace morvanta::cli
