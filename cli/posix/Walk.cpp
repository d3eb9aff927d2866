// SPDX-License-Identifier: GPL-3.0-or-later
#include "Walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "Errors.h"

namespace morvanta::cli {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The folder `folders` ('/'-separated, maybe empty) below the folder
// `root`, reached without following any symbolic link below the root; an
// empty result, with errno set, when it cannot be reached.
Fd OpenBelow(const std::string& root, std::string_view folders) {
  Fd dir = OpenAnyLength(root, kDirFlags);
  for (std::size_t from = 0; dir && from < folders.size();) {
    std::size_t slash = folders.find('/', from);
    slash = slash == std::string_view::npos ? folders.size() : slash;
    Fd sub(::openat(dir.get(), std::string(folders.substr(from, slash - from)).c_str(),
                    kDirFlags | O_NOFOLLOW));
    if (!sub) {
      const int error = errno;
      dir = Fd();
      errno = error;
      return dir;
    }
    dir = std::move(sub);
    from = slash + 1;
  }
  return dir;
}

// Walks one tree depth first, in sorted order, with an explicit stack and
// one folder open at a time: neither the stack, the open descriptors nor
// the memory grow with more than the tree's depth, whatever the depth.
class Walker {
 public:
  explicit Walker(WalkState& state) : state_(state) {}

  // Walks the folder `root`, open as `fd`.
  void Walk(Fd fd, const std::string& root) {
    root_ = root;
    path_ = root;
    relative_.clear();
    if (!Enter(fd)) {
      return;
    }
    Fd current = std::move(fd);
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.names.empty()) {
        open_.erase(level.id);
        levels_.pop_back();
        if (levels_.empty()) {
          break;
        }
        path_.resize(levels_.back().pathSize);
        relative_.resize(levels_.back().relativeSize);
        current = Up(current);
        if (!current) {
          Fail(path_, "changed while it was walked; the rest of it is passed over");
          break;
        }
        continue;
      }
      const std::string name = std::move(level.names.back());
      level.names.pop_back();
      path_.resize(level.pathSize);
      relative_.resize(level.relativeSize);
      const std::string child = Join(path_, name);
      const std::string childRelative = relative_.empty() ? name : relative_ + "/" + name;
      struct stat st {};
      if (::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        Fail(child, errno);
      } else if (S_ISDIR(st.st_mode)) {
        if (name[0] == '.' || (state_.skip && *state_.skip == IdOf(st))) {
          continue;
        }
        Fd sub(::openat(current.get(), name.c_str(), kDirFlags | O_NOFOLLOW));
        path_ = child;
        relative_ = childRelative;
        if (!sub) {
          Fail(child, errno);
        } else if (Enter(sub)) {
          current = std::move(sub);
        }
      } else if (S_ISREG(st.st_mode) && HasExtension(name, state_.extensions)) {
        state_.items.push_back(
            {child, root_, childRelative, static_cast<std::uintmax_t>(st.st_size), IdOf(st)});
      }
      // Symbolic links and special files are not followed or read.
    }
    levels_.clear();
    open_.clear();
  }

  void Fail(const std::string& path, int error) { Fail(path, std::strerror(error)); }
  void Fail(const std::string& path, const std::string& reason) { state_.Fail(path, reason); }

 private:
  struct Level {
    FileId id;
    std::vector<std::string> names;  // entries still to look at, the next one last
    std::size_t pathSize;            // of path_ and relative_ while at this level
    std::size_t relativeSize;
  };

  // Reads the folder open as `fd`, found at path_, into a new level; false
  // when it is not to be walked.
  bool Enter(const Fd& fd) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
      Fail(path_, errno);
      return false;
    }
    // A bind mount can lead back into a folder being walked.
    if (open_.contains(IdOf(st))) {
      return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)),
                                            &::closedir);
    if (!dir) {
      Fail(path_, errno);
      return false;
    }
    Level level{IdOf(st), {}, path_.size(), relative_.size()};
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        level.names.emplace_back(name);
      }
    }
    if (errno != 0) {
      Fail(path_, errno);
    }
    std::sort(level.names.begin(), level.names.end(), std::greater<>());
    open_.insert(level.id);
    levels_.push_back(std::move(level));
    return true;
  }

  // The folder of the innermost level, from its child `fd`: by "..", which
  // must lead back to the very folder, or else again from the root without
  // following any link.
  Fd Up(const Fd& fd) const {
    const FileId want = levels_.back().id;
    struct stat st {};
    Fd parent(::openat(fd.get(), "..", kDirFlags));
    if (parent && ::fstat(parent.get(), &st) == 0 && IdOf(st) == want) {
      return parent;
    }
    Fd dir = OpenBelow(root_, relative_);
    if (dir && ::fstat(dir.get(), &st) == 0 && IdOf(st) == want) {
      return dir;
    }
    return Fd();
  }

  WalkState& state_;
  std::string root_;
  std::string path_;      // of the folder being looked at, or of the child being entered
  std::string relative_;  // the same below the root
  std::vector<Level> levels_;
  std::set<FileId> open_;
};

// Opens `name` in `dir` without following a final symbolic link, and
// without waiting on a FIFO; it must be the regular file `id`.
OpenedInPlace OpenEntryAt(int dir, const std::string& name, const std::string& shown,
                          const std::optional<FileId>& id, bool named) {
  const int fd =
      ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    ThrowIoError(shown, errno);
  }
  OpenedInPlace opened{Fd(), {}, Fd(fd), {}};
  if (::fstat(fd, &opened.st) != 0) {
    ThrowIoError(shown, errno);
  }
  if (S_ISDIR(opened.st.st_mode)) {
    if (named) {
      throw IoError{shown, kFolderNamed};
    }
    ThrowIoError(shown, EISDIR);
  }
  if (!S_ISREG(opened.st.st_mode)) {
    throw IoError{shown, "not a regular file"};
  }
  if (id && *id != IdOf(opened.st)) {
    throw IoError{shown, "replaced by another file while running; left alone"};
  }
  // F_SETFL sets only the status flags, and of those the open set
  // O_NONBLOCK alone: no F_GETFL is needed to clear it.
  if (::fcntl(fd, F_SETFL, 0) != 0) {
    ThrowIoError(shown, errno);
  }
  return opened;
}

OpenedInPlace OpenEntry(Fd dir, std::string name, const std::string& shown,
                        const std::optional<FileId>& id, bool named) {
  OpenedInPlace opened = OpenEntryAt(dir.get(), name, shown, id, named);
  opened.dir = std::move(dir);
  opened.name = std::move(name);
  return opened;
}

// The folders of a walked item below its root, each with its '/' ("" for
// none), and its own name there.
std::string_view FoldersOf(const WalkItem& item) {
  return std::string_view(item.relative).substr(0, item.relative.rfind('/') + 1);
}
std::string LeafOf(const WalkItem& item) {
  return item.relative.substr(item.relative.rfind('/') + 1);
}

// The folder of `item`, found by the walk, open in `cache`: reached as
// `OpenBelow` reaches it, unless the file before was in it too.
int CachedFolderOf(const WalkItem& item, FolderCache& cache) {
  const std::string_view folders = FoldersOf(item);
  if (!cache.dir || cache.root != item.root || cache.folders != folders) {
    Fd dir = OpenBelow(item.root, folders);
    if (!dir) {
      ThrowIoError(item.path, errno);
    }
    cache.root = item.root;
    cache.folders = folders;
    cache.dir = std::move(dir);
  }
  return cache.dir.get();
}

}  // namespace

FileId IdOf(const struct stat& st) {
  return {st.st_dev, st.st_ino};
}

WalkItem FileItem(const std::string& path) {
  WalkItem item{path, "", path.substr(path.find_last_of('/') + 1), 0, std::nullopt};
  struct stat st {};
  if (path != "-" && ::stat(path.c_str(), &st) == 0) {
    item.size = static_cast<std::uintmax_t>(st.st_size);
    item.id = IdOf(st);
  }
  return item;
}

bool WalkFolder(const std::string& root, WalkState& state) {
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return false;
  }
  Walker walker(state);
  Fd fd = OpenAnyLength(root, kDirFlags);
  if (!fd) {
    walker.Fail(root, errno);
  } else {
    walker.Walk(std::move(fd), root);
  }
  return true;
}

Fd OpenAnyLength(const std::string& path, int flags) {
  Fd fd(::open(path.c_str(), flags, 0));
  if (fd || errno != ENAMETOOLONG) {
    return fd;
  }
  // Longer than the system takes in one name: one folder at a time, each
  // followed as open(2) would follow it.
  Fd dir(::open(path[0] == '/' ? "/" : ".", kDirFlags));
  std::size_t from = 0;
  while (dir) {
    const std::size_t slash = path.find('/', from);
    const std::string part = path.substr(from, slash == std::string::npos ? slash : slash - from);
    if (slash == std::string::npos) {
      return Fd(::openat(dir.get(), part.empty() ? "." : part.c_str(), flags, 0));
    }
    if (!part.empty()) {
      dir = Fd(::openat(dir.get(), part.c_str(), kDirFlags));
    }
    from = slash + 1;
  }
  return Fd();
}

NamedFile LocateNamedFile(const std::string& path, bool mayBeMissing, bool onOutput) {
  std::string target = path;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (real) {
    target = real.get();
  } else if (!(mayBeMissing && errno == ENOENT)) {
    ThrowIoError(path, errno, onOutput);
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target.substr(0, slash);
  NamedFile file{Fd(::open(folder.c_str(), kDirFlags)), target.substr(slash + 1)};
  if (!file.dir) {
    ThrowIoError(path, errno, onOutput);
  }
  return file;
}

// The folder of `item`, found by the walk, reached as `OpenBelow` reaches
// it, or kept in `cache` from the file before.
Fd FolderOf(const WalkItem& item, FolderCache* cache) {
  Fd dir = cache ? Fd(::fcntl(CachedFolderOf(item, *cache), F_DUPFD_CLOEXEC, 0))
                 : OpenBelow(item.root, FoldersOf(item));
  if (!dir) {
    ThrowIoError(item.path, errno);
  }
  return dir;
}

OpenedInPlace OpenForRewrite(const WalkItem& item, FolderCache* folders) {
  if (item.root.empty()) {
    NamedFile file = LocateNamedFile(item.path, false, false);
    return OpenEntry(std::move(file.dir), std::move(file.name), item.path, item.id, true);
  }
  return OpenEntry(FolderOf(item, folders), LeafOf(item), item.path, item.id, false);
}

Fd OpenToRead(const WalkItem& item, bool regularOnly, FolderCache* folders) {
  if (item.path == "-") {
    struct stat st {};
    if (StandardInputMissing()) {
      ThrowIoError("standard input", EBADF);
    }
    if (::fstat(STDIN_FILENO, &st) != 0) {
      ThrowIoError(item.path, errno);
    }
    return Fd();
  }
  if (!item.root.empty() && folders) {
    // Read only: the folder stays with the cache, not with the file.
    return std::move(
        OpenEntryAt(CachedFolderOf(item, *folders), LeafOf(item), item.path, item.id, false).file);
  }
  if (regularOnly || !item.root.empty()) {
    return std::move(OpenForRewrite(item, folders).file);
  }
  Fd fd(::open(item.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    ThrowIoError(item.path, errno);
  }
  if (S_ISDIR(st.st_mode)) {
    throw IoError{item.path, kFolderNamed};
  }
  return fd;
}

Fd MakeFolders(int base, const std::string& shown, const std::string& relative) {
  Fd dir(::fcntl(base, F_DUPFD_CLOEXEC, 0));
  if (!dir) {
    ThrowIoError(shown, errno);
  }
  std::string path = shown;
  std::size_t from = 0;
  for (std::size_t slash; (slash = relative.find('/', from)) != std::string::npos;
       from = slash + 1) {
    const std::string part = relative.substr(from, slash - from);
    path = Join(path, part);
    if (::mkdirat(dir.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
      ThrowIoError(path, errno);
    }
    Fd sub(::openat(dir.get(), part.c_str(), kDirFlags | O_NOFOLLOW));
    if (!sub) {
      if (errno == ELOOP || errno == ENOTDIR) {
        throw IoError{path, "not a folder (a symbolic link or a file); nothing written there"};
      }
      ThrowIoError(path, errno);
    }
    dir = std::move(sub);
  }
  return dir;
}

}  // namespace morvanta::cli
