// SPDX-License-Identifier: GPL-3.0-or-later
#include "Includes.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <new>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "Errors.h"
#include "Fd.h"
#include "Files.h"
#include "morvanta/IncludeSearch.h"

namespace morvanta::cli {

namespace {

constexpr std::size_t kMaxMissing = std::size_t{1} << 16;

// The places where no include file was found, for the run: most lookups
// miss (every folder before the one that holds the file), and a tree's
// files look for the same names in the same folders again and again.
std::unordered_set<std::string>& Missing() {
  static std::unordered_set<std::string> missing;
  return missing;
}

// Guards `Missing` and `Index`, which every job of the run shares.
std::mutex gShared;

// The program runs in the C locale, where these fold ASCII only.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// What folders hold, each listed once, as names with their ASCII letters
// in lower case: an include name that a folder's list does not hold in
// that form is not there in any case, on any file system, so most misses
// cost no system call (a tree's files look for thousands of names in the
// folders before the one that has them). Only plain ASCII names are
// answered from a list; a name that Windows may match by other means
// (short 8.3 names with '~', trailing dots, non-ASCII case folding) is
// looked up for real, and so is everything in a folder that cannot be
// listed. The lists held are bounded: past `kMaxNames` names in all they
// are dropped and read again as needed.
class FolderIndex {
 public:
  // False only when `name` is surely not in the folder named `folder`.
  // A name below a folder ("sub/name.inc") is not there when its first
  // part is not.
  bool MayHold(const std::string& folder, std::string_view name) {
    name = name.substr(0, name.find('/'));
    if (!IsPlain(name) || name == "." || name == "..") {
      return true;
    }
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
      it = folders_.emplace(folder, List(folder)).first;
    }
    const Listing& listing = it->second;
    return !listing.complete || listing.names.contains(Lower(std::string(name)));
  }

 private:
  static constexpr std::size_t kMaxNames = std::size_t{1} << 18;

  struct Listing {
    bool complete = false;
    std::unordered_set<std::string> names;
  };

  static bool IsPlain(std::string_view name) {
    if (name.empty() || name.back() == '.') {
      return false;
    }
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
      return (c < 0x80 && std::isalnum(c) != 0) || c == '_' || c == '-' || c == '.';
    });
  }

  Listing List(const std::string& folder) {
    Listing listing;
    bool tooLarge = false;
    const bool listed = ListFolder(folder.empty() ? "." : folder, [&](std::string_view name) {
      if (tooLarge) {
        return;
      }
      if (held_ + listing.names.size() >= kMaxNames) {
        folders_.clear();
        held_ = 0;
        // Too large a folder to hold: looked up name by name.
        tooLarge = listing.names.size() >= kMaxNames / 2;
      }
      listing.names.insert(Lower(std::string(name)));
    });
    if (!listed || tooLarge) {
      return {};
    }
    held_ += listing.names.size();
    listing.complete = true;
    return listing;
  }

  std::unordered_map<std::string, Listing> folders_;
  std::size_t held_ = 0;
};

FolderIndex& Index() {
  static FolderIndex index;
  return index;
}

// The include files read, by name: a tree's files include the same few
// again and again. An entry serves only while its file has the same
// stamp, so a file rewritten meanwhile is read again. Bounded like the
// folder lists: past `kMaxTextBytes` it is emptied.
struct ReadText {
  FileStamp stamp;
  std::string text;
};
constexpr std::size_t kMaxTextBytes = std::size_t{16} << 20;
std::unordered_map<std::string, ReadText>& Texts() {
  static std::unordered_map<std::string, ReadText> texts;
  return texts;
}
std::size_t gTextBytes = 0;

// Read whole: the engine follows an include file's text in one piece.
std::optional<std::string> ReadIfThere(const std::string& name) {
  {
    const std::lock_guard lock(gShared);
    if (Missing().contains(name)) {
      return std::nullopt;
    }
  }
  // A file read before and not written since is not opened again.
  if (const std::optional<FileStamp> known = StampOfName(name)) {
    const std::lock_guard lock(gShared);
    const auto cached = Texts().find(name);
    if (cached != Texts().end() && cached->second.stamp == *known) {
      return cached->second.text;
    }
  }
  const Fd fd = OpenRegular(name);
  if (!fd) {
    const std::lock_guard lock(gShared);
    // Bounded like the folder lists: hostile input names new paths without end.
    if (Missing().size() >= kMaxMissing) {
      Missing().clear();
    }
    Missing().insert(name);
    return std::nullopt;
  }
  const std::optional<FileStamp> stamp = StampOf(fd.get());
  std::string text;
  try {
    char buffer[1 << 16];
    while (const std::size_t got = ReadSome(fd.get(), buffer, sizeof buffer, name)) {
      text.append(buffer, got);
    }
  } catch (const std::bad_alloc&) {
    throw IoError{name, "include file too large to hold in memory"};
  }
  // Kept only when nothing wrote the file while it was read.
  if (stamp && text.size() <= kMaxTextBytes / 4 && StampOf(fd.get()) == stamp) {
    const std::lock_guard lock(gShared);
    std::unordered_map<std::string, ReadText>& texts = Texts();
    if (const auto old = texts.find(name); old != texts.end()) {
      gTextBytes -= old->second.text.size();
      texts.erase(old);
    }
    if (gTextBytes + text.size() > kMaxTextBytes) {
      texts.clear();
      gTextBytes = 0;
    }
    texts.emplace(name, ReadText{*stamp, text});
    gTextBytes += text.size();
  }
  return text;
}

// The files the filter reads, as the shared search asks for them.
class DiskHost final : public morvanta::IncludeHost {
 public:
  std::optional<std::string> Read(const std::string& path) override { return ReadIfThere(path); }
  bool MayHold(const std::string& folder, std::string_view name) override {
    const std::lock_guard lock(gShared);
    return Index().MayHold(folder, name);
  }
};

}  // namespace

morvanta::IncludeReader MakeIncludeReader(std::string input, std::vector<std::string> dirs,
                                          std::function<void(const std::string&)> missing) {
  return morvanta::MakeIncludeSearch(std::make_shared<DiskHost>(), std::move(input),
                                     std::move(dirs), std::move(missing));
}

}  // namespace morvanta::cli
