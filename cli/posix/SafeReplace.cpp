// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafeReplace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "Errors.h"
#include "Walk.h"

namespace morvanta::cli {

namespace {

// The one temporary file that exists at any time, for the signal handler.
// Written only with the cleanup signals blocked, so the handler never sees
// it half changed.
struct PendingTemp {
  int dir = -1;
  char name[64] = {};
};
PendingTemp gPending;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::vector<Stranded> gStranded;

void OnCleanupSignal(int sig) {
  if (gPending.dir >= 0) {
    ::unlinkat(gPending.dir, gPending.name, 0);
  }
  // SA_RESETHAND restored the default; the signal is blocked until this
  // handler returns, and then ends the process as it would have.
  ::raise(sig);
}

// Blocks the cleanup signals for its lifetime.
class SignalGuard {
 public:
  SignalGuard() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kCleanupSignals) {
      sigaddset(&set, sig);
    }
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalGuard() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  sigset_t old_;
};

std::string RandomSuffix() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<unsigned> counter{0};
    const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761U + counter++;
    std::memcpy(bytes, &seed, sizeof seed);
  }
  std::string suffix;
  for (const unsigned char b : bytes) {
    suffix.push_back(kAlphabet[b % (sizeof kAlphabet - 1)]);
  }
  return suffix;
}

// Copies every extended attribute, POSIX ACLs (system.posix_acl_access)
// among them. A file system without them has none to copy.
void CopyXattrs(int from, int to, const std::string& shown) {
  std::vector<char> names;
  for (;;) {
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) {
        return;
      }
      ThrowIoError(shown, errno, true);
    }
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) {  // ERANGE: the list grew in between
      ThrowIoError(shown, errno, true);
    }
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t got = -1;
    do {
      const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
      if (size < 0) {
        if (errno == ENODATA) {
          break;  // removed in between
        }
        ThrowIoError(shown, errno, true);
      }
      value.resize(static_cast<std::size_t>(size));
      got = ::fgetxattr(from, name, value.data(), value.size());
    } while (got < 0 && errno == ERANGE);
    if (got < 0) {
      if (errno == ENODATA) {
        continue;
      }
      ThrowIoError(shown, errno, true);
    }
    // An attribute the new file already has as it should (a security label
    // given on creation) needs no right to set it again.
    const auto size = static_cast<std::size_t>(got);
    std::vector<char> present(size + 1);
    if (::fgetxattr(to, name, present.data(), present.size()) == static_cast<ssize_t>(size) &&
        std::memcmp(present.data(), value.data(), size) == 0) {
      continue;
    }
    if (::fsetxattr(to, name, value.data(), size, 0) != 0) {
      throw IoError{
          shown,
          std::string("cannot keep extended attribute ") + name + ": " + std::strerror(errno),
          true};
    }
  }
}

}  // namespace

mode_t Umask() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return mask;
}

void InstallTempCleanup() {
  for (const int sig : kCleanupSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = OnCleanupSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int other : kCleanupSignals) {
      sigaddset(&action.sa_mask, other);
    }
    ::sigaction(sig, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

SafeWriter::SafeWriter(int dir, std::string name, std::string shown, mode_t mode)
    : dir_(dir), name_(std::move(name)), shown_(std::move(shown)), newMode_(mode) {
  // Readable by the owner only until it is complete and has its metadata.
  const SignalGuard guard;
  for (int attempt = 0;; ++attempt) {
    std::string temp = kTempPrefix + RandomSuffix();
    const int fd = ::openat(dir_, temp.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
      fd_ = Fd(fd);
      temp_ = std::move(temp);
      break;
    }
    if (errno != EEXIST || attempt == 100) {
      ThrowIoError(shown_, errno, true);
    }
  }
  gPending.dir = dir_;
  std::memcpy(gPending.name, temp_.c_str(), temp_.size() + 1);
}

SafeWriter::~SafeWriter() {
  if (!committed_) {
    Discard();
  }
}

void SafeWriter::Discard() noexcept {
  const SignalGuard guard;
  if (::unlinkat(dir_, temp_.c_str(), 0) != 0 && errno != ENOENT) {
    const int error = errno;
    try {
      gStranded.push_back({shown_.substr(0, shown_.rfind('/') + 1) + temp_, std::strerror(error)});
    } catch (...) {
      // Out of memory: the name goes untold, the file stays as it is.
    }
  }
  gPending.dir = -1;
}

std::vector<Stranded> TakeStrandedTemps() {
  return std::exchange(gStranded, {});
}

void SafeWriter::KeepMetadata(int original, const struct stat& st) {
  struct stat now {};
  if (::fstat(fd_.get(), &now) != 0) {
    ThrowIoError(shown_, errno, true);
  }
  // Owner first: a change of owner clears the set-id bits that chmod sets.
  if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
      ::fchown(fd_.get(), st.st_uid, st.st_gid) != 0) {
    throw IoError{shown_,
                  std::string("cannot keep the file's owner and group: ") + std::strerror(errno),
                  true};
  }
  if (::fchmod(fd_.get(), st.st_mode & 07777) != 0) {
    ThrowIoError(shown_, errno, true);
  }
  CopyXattrs(original, fd_.get(), shown_);
  // The kernel may drop a set-group-ID bit without an error.
  if (::fstat(fd_.get(), &now) != 0) {
    ThrowIoError(shown_, errno, true);
  }
  if ((now.st_mode & 07777) != (st.st_mode & 07777)) {
    throw IoError{shown_, "cannot keep the file's mode", true};
  }
  metadataKept_ = true;
}

FileId SafeWriter::Commit(const struct stat* replaced) {
  if (!metadataKept_ && ::fchmod(fd_.get(), newMode_ & 07777) != 0) {
    ThrowIoError(shown_, errno, true);
  }
  if (replaced && ::fsync(fd_.get()) != 0) {
    ThrowIoError(shown_, errno, true);
  }
  struct stat written {};
  if (::fstat(fd_.get(), &written) != 0) {
    ThrowIoError(shown_, errno, true);
  }
  if (fd_.Close() != 0) {
    ThrowIoError(shown_, errno, true);
  }
  if (replaced) {
    struct stat now {};
    if (::fstatat(dir_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != replaced->st_dev || now.st_ino != replaced->st_ino ||
        now.st_size != replaced->st_size || now.st_mtim.tv_sec != replaced->st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != replaced->st_mtim.tv_nsec) {
      throw IoError{shown_, "changed by another program meanwhile; left as it is now", true};
    }
  }
  const SignalGuard guard;
  if (::renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) {
    ThrowIoError(shown_, errno, true);
  }
  committed_ = true;
  gPending.dir = -1;
  return IdOf(written);
}

}  // namespace morvanta::cli
