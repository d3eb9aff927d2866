#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace morvanta::cli {

// One file to process: its path as the user will see it in messages, and
// its path below the directory argument it was found in (its own name for a
// file given directly), which is where -o DIR puts its output.
struct WalkItem {
  std::string path;
  std::string relative;
  std::uintmax_t size = 0;  // bytes, as the walk found them; 0 when unknown
};

// The item for a file named directly.
WalkItem FileItem(const std::string& path);

// The Pascal file extensions a directory stands for by default.
const std::vector<std::string>& DefaultExtensions();

// Parses "pas,.PP,inc" into lower-case extensions without dots. Returns
// false for an empty list or an empty member.
bool ParseExtensions(const std::string& list, std::vector<std::string>& extensions);

// Expands `arguments` for --recursive: a directory stands for every file
// below it whose extension is in `extensions` (compared without case), in
// sorted order, skipping hidden directories and following no symbolic
// links; anything else stays as given. A directory or file that cannot be
// read goes to `report` (name, reason) and the walk goes on; returns false
// if that happened.
bool ExpandArguments(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& extensions, std::vector<WalkItem>& items,
                     const std::function<void(const std::string&, const std::string&)>& report);

}  // namespace morvanta::cli
