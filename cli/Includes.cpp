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

namespace morvanta::cli {

namespace fs = std::filesystem;

namespace {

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

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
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

// The misses one reader holds, so that hostile input cannot grow them
// without end.
constexpr std::size_t kMaxMisses = std::size_t{1} << 16;

FolderIndex& Index() {
  static FolderIndex index;
  return index;
}

// Read whole: the engine follows an include file's text in one piece.
std::optional<morvanta::IncludedFile> ReadIfThere(const fs::path& path) {
  const std::string name = NameOf(path);
  if (Missing().contains(name)) {
    return std::nullopt;
  }
  const Fd fd = OpenRegular(name);
  if (!fd) {
    Missing().insert(name);
    return std::nullopt;
  }
  morvanta::IncludedFile file{name, {}};
  try {
    char buffer[1 << 16];
    while (const std::size_t got = ReadSome(fd.get(), buffer, sizeof buffer, name)) {
      file.text.append(buffer, got);
    }
  } catch (const std::bad_alloc&) {
    throw IoError{name, "include file too large to hold in memory"};
  }
  return file;
}

}  // namespace

morvanta::IncludeReader MakeIncludeReader(std::string input, std::vector<std::string> dirs,
                                          std::function<void(const std::string&)> missing) {
  // What one includer looked for and did not find: a file includes the
  // same name again and again (fpcdefs.inc in every unit of a joined
  // text), and each miss would otherwise build and ask every candidate.
  std::unordered_set<std::string> misses;
  return [input = std::move(input), dirs = std::move(dirs), missing = std::move(missing),
          misses = std::move(misses)](
             std::string_view name, std::string_view from,
             const morvanta::IncludeContext&) mutable -> std::optional<IncludedFile> {
    std::string asked(from);
    asked += '\0';
    asked += name;
    if (misses.contains(asked)) {
      if (missing) {
        missing(std::string(name));
      }
      return std::nullopt;
    }
    const fs::path written = PathOf(std::string(name));
    // The names the compiler tries (scanner.pas, findincludefile): as
    // written, then without an extension with .inc, .pp and .pas, then
    // without a last dot; each in every folder before the next name.
    std::vector<std::string> names = {std::string(name)};
    if (!written.has_extension()) {
      for (const char* extension : {".inc", ".pp", ".pas"}) {
        names.push_back(NameOf(fs::path(written).replace_extension(extension)));
      }
    }
    if (name.size() >= 2 && name.back() == '.') {
      names.emplace_back(name.substr(0, name.size() - 1));
    }
    std::vector<fs::path> folders;
    if (written.is_absolute()) {
      folders.emplace_back();
    } else {
      const std::string includer = from.empty() ? input : std::string(from);
      folders.push_back(includer == "-" ? fs::path(".") : PathOf(includer).parent_path());
      folders.emplace_back(".");
      for (const std::string& dir : dirs) {
        folders.push_back(PathOf(dir));
      }
    }
    std::vector<std::string> keys;
    keys.reserve(folders.size());
    for (const fs::path& folder : folders) {
      keys.push_back(NameOf(folder));
    }
    for (const std::string& candidate : names) {
      // On a file system that tells case: as written, in lower case, and in
      // upper case (cfileutl.pas, FileExistsNonCase), each only if it differs.
      std::vector<fs::path> cased;
      for (std::size_t k = 0; k < folders.size(); ++k) {
        const fs::path& folder = folders[k];
        // An empty folder is the current one (a name's own, or an
        // absolute name, which is no plain name).
        if (!Index().MayHold(keys[k], folder, candidate)) {
          continue;
        }
        if (cased.empty()) {
          cased.push_back(PathOf(candidate));
          for (const std::string& other : {Lower(candidate), Upper(candidate)}) {
            if (other != candidate) {
              cased.push_back(PathOf(other));
            }
          }
        }
        for (const fs::path& path : cased) {
          if (auto file = ReadIfThere(folder.empty() ? path : folder / path)) {
            return file;
          }
        }
      }
    }
    if (misses.size() < kMaxMisses) {
      misses.insert(std::move(asked));
    }
    if (missing) {
      missing(std::string(name));
    }
    return std::nullopt;
  };
}

}  // namespace morvanta::cli
