// SPDX-License-Identifier: GPL-3.0-or-later
#include "Includes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <system_error>
#include <unordered_set>

#include "Fd.h"
#include "Files.h"
#include "Filter.h"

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

}  // namespace

morvanta::IncludeReader MakeIncludeReader(std::string input, std::vector<std::string> dirs,
                                          std::function<void(const std::string&)> missing) {
  return [input = std::move(input), dirs = std::move(dirs), missing = std::move(missing)](
             std::string_view name, std::string_view from,
             const morvanta::IncludeContext&) -> std::optional<IncludedFile> {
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
    for (const std::string& candidate : names) {
      // On a file system that tells case: as written, in lower case, and in
      // upper case (cfileutl.pas, FileExistsNonCase), each only if it differs.
      std::vector<fs::path> cased = {PathOf(candidate)};
      for (const std::string& other : {Lower(candidate), Upper(candidate)}) {
        if (other != candidate) {
          cased.push_back(PathOf(other));
        }
      }
      for (const fs::path& folder : folders) {
        for (const fs::path& path : cased) {
          if (auto file = ReadIfThere(folder.empty() ? path : folder / path)) {
            return file;
          }
        }
      }
    }
    if (missing) {
      missing(std::string(name));
    }
    return std::nullopt;
  };
}

}  // namespace morvanta::cli
