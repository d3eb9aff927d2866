// SPDX-License-Identifier: GPL-3.0-or-later
// The filter's file handling on POSIX systems.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Errors.h"
#include "Files.h"
#include "SafeReplace.h"
#include "Walk.h"

namespace morvanta::cli {

namespace {

// The file a new output replaces: open, so that its owner, mode, ACL and
// extended attributes can be kept.
struct Replaced {
  Fd fd;
  struct stat st;
};

// `name` in `dir` when it is a regular file, opened without following a
// symbolic link or waiting on a FIFO; none when there is no such entry.
std::optional<Replaced> OpenReplaced(int dir, const std::string& name, const std::string& shown) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    ThrowIoError(shown, errno, true);
  }
  if (S_ISLNK(st.st_mode)) {
    return std::nullopt;  // the link itself is replaced; what it points to is left alone
  }
  if (S_ISDIR(st.st_mode)) {
    ThrowIoError(shown, EISDIR, true);
  }
  if (!S_ISREG(st.st_mode)) {
    throw IoError{shown, "not a regular file", true};
  }
  Replaced replaced{
      Fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)),
      {}};
  if (!replaced.fd || ::fstat(replaced.fd.get(), &replaced.st) != 0) {
    ThrowIoError(shown, errno, true);
  }
  return replaced;
}

// The entry `leaf` of the open folder `dir`, written by way of a temporary
// file renamed over it.
class ReplacingFile : public OutputFile {
 public:
  ReplacingFile(Fd dir, std::string leaf, std::string shown, std::optional<Replaced> replaced)
      : dir_(std::move(dir)),
        leaf_(std::move(leaf)),
        shown_(std::move(shown)),
        replaced_(std::move(replaced)) {}

  std::optional<FileId> Existing() const override {
    return replaced_ ? std::optional<FileId>(IdOf(replaced_->st)) : std::nullopt;
  }

  int Open(int like) override {
    struct stat st {};
    const bool hasLike = like >= 0 && ::fstat(like, &st) == 0;
    const mode_t mode = (hasLike ? st.st_mode & 0777 : 0666) & ~Umask();
    writer_ = std::make_unique<SafeWriter>(dir_.get(), leaf_, shown_, mode);
    return writer_->fd();
  }

  // Over an existing file the new one takes its metadata and reaches the
  // disk before the rename.
  std::optional<FileId> Commit() override {
    if (replaced_) {
      writer_->KeepMetadata(replaced_->fd.get(), replaced_->st);
    }
    return writer_->Commit(replaced_ ? &replaced_->st : nullptr);
  }

 private:
  Fd dir_;
  std::string leaf_;
  std::string shown_;
  std::optional<Replaced> replaced_;
  std::unique_ptr<SafeWriter> writer_;
};

class Folder : public OutputFolder {
 public:
  Folder(std::string root, Fd fd, FileId id)
      : root_(std::move(root)), fd_(std::move(fd)), id_(id) {}

  FileId Id() const override { return id_; }

  std::unique_ptr<OutputFile> Place(const std::string& relative) override {
    const std::size_t slash = relative.rfind('/');
    std::string leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
    std::string shown = Join(root_, relative);
    Fd folder = MakeFolders(fd_.get(), root_, relative);
    std::optional<Replaced> replaced = OpenReplaced(folder.get(), leaf, shown);
    return std::make_unique<ReplacingFile>(std::move(folder), std::move(leaf), std::move(shown),
                                           std::move(replaced));
  }

 private:
  std::string root_;
  Fd fd_;
  FileId id_;
};

// Whether the process was started without standard input: it then reads
// /dev/null, which must not pass for an empty input.
bool gNoStandardInput = false;

// Opens /dev/null on any of the descriptors 0, 1 and 2 that is closed, so
// that no file opened later takes its place and receives error text.
void EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      gNoStandardInput = gNoStandardInput || fd == 0;
      // open() takes the lowest free descriptor, which is this one.
      if (::open("/dev/null", O_RDWR) != fd) {
        std::abort();
      }
    }
  }
}

}  // namespace

bool IsSeparator(char c) {
  return c == '/';
}

bool StandardInputMissing() {
  return gNoStandardInput;
}

std::vector<Stranded> TakeStranded() {
  return TakeStrandedTemps();
}

Fd OpenRegular(const std::string& path) {
  // Non-blocking, so that a FIFO there cannot stall the open; a regular
  // file reads the same either way.
  Fd fd = OpenAnyLength(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Fd();
  }
  return fd;
}

Fd OpenToWrite(const std::string& path) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    ThrowIoError(path, errno, true);
  }
  return fd;
}

void StartQuietThreads(const std::function<void()>& start) {
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &old);
  struct Restore {
    const sigset_t& old;
    ~Restore() { ::pthread_sigmask(SIG_SETMASK, &old, nullptr); }
  } restore{old};
  start();
}

bool ListFolder(const std::string& folder, const std::function<void(std::string_view)>& each) {
  Fd fd = OpenAnyLength(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(fd ? ::fdopendir(fd.get()) : nullptr, &::closedir);
  if (!dir) {
    return false;
  }
  fd.Release();  // the listing owns it now
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      each(name);
    }
    errno = 0;
  }
  return errno == 0;
}

bool Rewind(int fd) {
  return ::lseek(fd, 0, SEEK_SET) == 0;
}

namespace {

std::optional<FileStamp> StampIfRegular(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return FileStamp{IdOf(st), static_cast<std::uint64_t>(st.st_size),
                   std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// stat(2) of a name of any length, links followed.
bool StatName(const std::string& path, struct stat& st) {
  if (::stat(path.c_str(), &st) == 0) {
    return true;
  }
  if (errno != ENAMETOOLONG) {
    return false;
  }
  const Fd fd = OpenAnyLength(path, O_PATH | O_CLOEXEC);
  return fd && ::fstat(fd.get(), &st) == 0;
}

}  // namespace

std::optional<FileStamp> StampOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? StampIfRegular(st) : std::nullopt;
}

std::optional<FileId> RegularFileId(int fd) {
  const std::optional<FileStamp> stamp = StampOf(fd);
  return stamp ? std::optional(stamp->id) : std::nullopt;
}

std::optional<FileStamp> StampOfName(const std::string& path) {
  struct stat st {};
  return StatName(path, st) ? StampIfRegular(st) : std::nullopt;
}

std::optional<FileId> IdOfName(const std::string& path) {
  struct stat st {};
  return StatName(path, st) ? std::optional(IdOf(st)) : std::nullopt;
}

bool IsConsole(int fd) {
  return ::isatty(fd) == 1;
}

long WriteFd(int fd, const char* bytes, std::size_t size) {
  return ::write(fd, bytes, size);
}

long ReadFd(int fd, char* to, std::size_t room) {
  return ::read(fd, to, room);
}

void PrepareProcess() {
  EnsureStandardDescriptors();
  // A closed pipe shows up as EPIPE from write, which ends the filter quietly.
  std::signal(SIGPIPE, SIG_IGN);
  InstallTempCleanup();
}

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::unique_ptr<OutputFile> OutputFile::Named(const std::string& path) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    ThrowIoError(path, errno, true);
  }
  if (exists && S_ISDIR(st.st_mode)) {
    ThrowIoError(path, EISDIR, true);
  }
  if (exists && !S_ISREG(st.st_mode)) {
    return DirectOutput(path, IdOf(st));
  }
  NamedFile file = LocateNamedFile(path, !exists, true);
  std::optional<Replaced> replaced = OpenReplaced(file.dir.get(), file.name, path);
  return std::make_unique<ReplacingFile>(std::move(file.dir), std::move(file.name), path,
                                         std::move(replaced));
}

Rewrite OpenRewrite(const WalkItem& item, FolderCache* folders) {
  OpenedInPlace in = OpenForRewrite(item, folders);
  Fd again(::fcntl(in.file.get(), F_DUPFD_CLOEXEC, 0));
  if (!again) {
    ThrowIoError(item.path, errno);
  }
  return {std::move(in.file),
          std::make_unique<ReplacingFile>(std::move(in.dir), std::move(in.name), item.path,
                                          Replaced{std::move(again), in.st})};
}

void Rewrite::Commit() {
  output->Commit();
}

std::unique_ptr<OutputFolder> OutputFolder::Open(const std::string& root) {
  if (::mkdir(root.c_str(), 0777) != 0 && errno != EEXIST) {
    ThrowIoError(root, errno, true);
  }
  Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    ThrowIoError(root, errno, true);
  }
  return std::make_unique<Folder>(root, std::move(fd), IdOf(st));
}

}  // namespace morvanta::cli
