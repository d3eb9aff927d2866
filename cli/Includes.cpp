// SPDX-License-Identifier: GPL-3.0-or-later
#include "Includes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "Errors.h"
#include "Fd.h"
#include "Files.h"
#include "morvanta/IncludeSearch.h"

namespace morvanta::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxMissing = std::size_t{1} << 16;

// The places where no include file was found, for the run: most lookups
// miss (every folder before the one that holds the file), and a tree's
// files look for the same names in the same folders again and again.
std::unordered_set<std::string>& Missing() {
  static std::unordered_set<std::string> missing;
  return missing;
}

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
  // False only when `name` is surely not in `folder`, whose name is `key`.
  // A name below a folder ("sub/name.inc") is not there when its first
  // part is not.
  bool MayHold(const std::string& key, const fs::path& folder, std::string_view name) {
    name = name.substr(0, name.find('/'));
    if (!IsPlain(name) || name == "." || name == "..") {
      return true;
    }
    auto it = folders_.find(key);
    if (it == folders_.end()) {
      it = folders_.emplace(key, List(folder)).first;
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

  Listing List(const fs::path& folder) {
    Listing listing;
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
    for (const fs::directory_iterator end; !error && entries != end; entries.increment(error)) {
      if (held_ + listing.names.size() >= kMaxNames) {
        folders_.clear();
        held_ = 0;
        if (listing.names.size() >= kMaxNames / 2) {
          return {};  // too large a folder to hold: looked up name by name
        }
      }
      listing.names.insert(Lower(NameOf(entries->path().filename())));
    }
    if (error) {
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

// Read whole: the engine follows an include file's text in one piece.
std::optional<std::string> ReadIfThere(const std::string& name) {
  if (Missing().contains(name)) {
    return std::nullopt;
  }
  const Fd fd = OpenRegular(name);
  if (!fd) {
    // Bounded like the folder lists: hostile input names new paths without end.
    if (Missing().size() >= kMaxMissing) {
      Missing().clear();
    }
    Missing().insert(name);
    return std::nullopt;
  }
  std::string text;
  try {
    char buffer[1 << 16];
    while (const std::size_t got = ReadSome(fd.get(), buffer, sizeof buffer, name)) {
      text.append(buffer, got);
    }
  } catch (const std::bad_alloc&) {
    throw IoError{name, "include file too large to hold in memory"};
  }
  return text;
}

// The files the filter reads, as the shared search asks for them.
class DiskHost final : public morvanta::IncludeHost {
 public:
  std::optional<std::string> Read(const std::string& path) override { return ReadIfThere(path); }
  bool MayHold(const std::string& folder, std::string_view name) override {
    return Index().MayHold(folder, folder.empty() ? fs::path(".") : PathOf(folder), name);
  }
};

}  // namespace

morvanta::IncludeReader MakeIncludeReader(std::string input, std::vector<std::string> dirs,
                                          std::function<void(const std::string&)> missing) {
  return morvanta::MakeIncludeSearch(std::make_shared<DiskHost>(), std::move(input),
                                     std::move(dirs), std::move(missing));
}

}  // namespace morvanta::cli
