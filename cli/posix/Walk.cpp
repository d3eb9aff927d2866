// SPDX-License-Identifier: GPL-3.0-or-later
#include "Walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Filter.h"

namespace morvanta::cli {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

class Walker {
 public:
  explicit Walker(WalkState& state) : state_(state) {}

  // Walks the open folder `fd` (taken over), found at `path`.
  void Directory(int fd, const std::string& root, const std::string& path,
                 const std::string& relative) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      Fail(path, errno);
      return;
    }
    // A bind mount can lead back into a folder being walked.
    if (std::find(open_.begin(), open_.end(), IdOf(st)) != open_.end()) {
      ::close(fd);
      return;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
    if (!dir) {
      ::close(fd);
      Fail(path, errno);
      return;
    }
    open_.push_back(IdOf(st));
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    if (errno != 0) {
      Fail(path, errno);
    }
    std::sort(names.begin(), names.end());
    const int dfd = ::dirfd(dir.get());
    for (const std::string& name : names) {
      const std::string child = Join(path, name);
      const std::string childRelative = relative.empty() ? name : relative + "/" + name;
      struct stat cst {};
      if (::fstatat(dfd, name.c_str(), &cst, AT_SYMLINK_NOFOLLOW) != 0) {
        Fail(child, errno);
      } else if (S_ISDIR(cst.st_mode)) {
        if (name[0] == '.' || (state_.skip && *state_.skip == IdOf(cst))) {
          continue;
        }
        const int sub = ::openat(dfd, name.c_str(), kDirFlags | O_NOFOLLOW);
        if (sub < 0) {
          Fail(child, errno);
        } else {
          Directory(sub, root, child, childRelative);
        }
      } else if (S_ISREG(cst.st_mode) && HasExtension(name, state_.extensions)) {
        state_.items.push_back(
            {child, root, childRelative, static_cast<std::uintmax_t>(cst.st_size), IdOf(cst)});
      }
      // Symbolic links and special files are not followed or read.
    }
    open_.pop_back();
  }

  void Fail(const std::string& path, int error) { state_.Fail(path, std::strerror(error)); }

 private:
  WalkState& state_;
  std::vector<FileId> open_;
};

// Opens `name` in `dir` without following a final symbolic link, and
// without waiting on a FIFO; it must be the regular file `id`.
OpenedInPlace OpenEntry(Fd dir, std::string name, const std::string& shown,
                        const std::optional<FileId>& id) {
  const int fd =
      ::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    ThrowIoError(shown, errno);
  }
  OpenedInPlace opened{std::move(dir), std::move(name), Fd(fd), {}};
  if (::fstat(fd, &opened.st) != 0) {
    ThrowIoError(shown, errno);
  }
  if (S_ISDIR(opened.st.st_mode)) {
    ThrowIoError(shown, EISDIR);
  }
  if (!S_ISREG(opened.st.st_mode)) {
    throw IoError{shown, "not a regular file"};
  }
  if (id && *id != IdOf(opened.st)) {
    throw IoError{shown, "replaced by another file while running; left alone"};
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ThrowIoError(shown, errno);
  }
  return opened;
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
  const int fd = ::open(root.c_str(), kDirFlags);
  if (fd < 0) {
    walker.Fail(root, errno);
  } else {
    walker.Directory(fd, root, root, "");
  }
  return true;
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

OpenedInPlace OpenForRewrite(const WalkItem& item) {
  if (item.root.empty()) {
    NamedFile file = LocateNamedFile(item.path, false, false);
    return OpenEntry(std::move(file.dir), std::move(file.name), item.path, item.id);
  }
  Fd dir(::open(item.root.c_str(), kDirFlags));
  if (!dir) {
    ThrowIoError(item.path, errno);
  }
  std::size_t from = 0;
  for (std::size_t slash; (slash = item.relative.find('/', from)) != std::string::npos;
       from = slash + 1) {
    const std::string part = item.relative.substr(from, slash - from);
    Fd sub(::openat(dir.get(), part.c_str(), kDirFlags | O_NOFOLLOW));
    if (!sub) {
      ThrowIoError(item.path, errno);
    }
    dir = std::move(sub);
  }
  return OpenEntry(std::move(dir), item.relative.substr(from), item.path, item.id);
}

Fd OpenToRead(const WalkItem& item, bool regularOnly) {
  if (item.path == "-") {
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0) {
      ThrowIoError(item.path, errno);
    }
    return Fd();
  }
  if (regularOnly || !item.root.empty()) {
    return std::move(OpenForRewrite(item).file);
  }
  Fd fd(::open(item.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    ThrowIoError(item.path, errno);
  }
  if (S_ISDIR(st.st_mode)) {
    ThrowIoError(item.path, EISDIR);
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
