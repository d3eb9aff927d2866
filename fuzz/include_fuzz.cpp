// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the include search over a tree held in memory. The
// input's lines are the name written in {$I}, the including file's path,
// the -Fi folders (separated by ';'), then the tree's files. A host that
// lists folders may spare lookups but never change what is found; a found
// file is one of the tree's; and a lookup reads a bounded number of paths.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ascii.h"
#include "morvanta/IncludeSearch.h"

namespace {

std::vector<std::string> Split(std::string_view text, char at) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = text.find(at, from);
    parts.emplace_back(text.substr(from, end - from));
    if (end == std::string_view::npos) {
      return parts;
    }
    from = end + 1;
  }
}

// The current folder is "" or ".", as the search names it.
std::string_view Relative(std::string_view path) {
  while (path.starts_with("./")) {
    path.remove_prefix(2);
  }
  return path == "." ? std::string_view() : path;
}

class Tree : public morvanta::IncludeHost {
 public:
  Tree(const std::map<std::string, std::string>& files, bool listed)
      : files_(files), listed_(listed) {}

  std::optional<std::string> Read(const std::string& path) override {
    ++reads;
    const auto found = files_.find(std::string(Relative(path)));
    return found == files_.end() ? std::nullopt : std::optional(found->second);
  }

  // As the filter's disk host lists a folder: the name's first part must
  // be an entry of the folder, in any case; a name it cannot judge may be
  // there.
  bool MayHold(const std::string& folder, std::string_view name) override {
    const std::string_view first = name.substr(0, name.find('/'));
    if (!listed_ || first.empty() || first.back() == '.') {
      return true;
    }
    std::string prefix(Relative(folder));
    if (!prefix.empty() && prefix.back() != '/') {
      prefix += '/';
    }
    for (const auto& [path, content] : files_) {
      if (path.starts_with(prefix)) {
        const std::string_view rest = std::string_view(path).substr(prefix.size());
        if (morvanta::detail::EqualsNoCase(rest.substr(0, rest.find('/')), first)) {
          return true;
        }
      }
    }
    return false;
  }

  std::size_t reads = 0;

 private:
  const std::map<std::string, std::string>& files_;
  bool listed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines =
      Split(std::string_view(reinterpret_cast<const char*>(data), size), '\n');
  if (lines.size() < 3 || lines.size() > 64) {
    return 0;
  }
  const std::string& name = lines[0];
  const std::string& input = lines[1];
  std::vector<std::string> dirs = Split(lines[2], ';');
  if (dirs.size() > 8) {
    return 0;
  }
  std::map<std::string, std::string> files;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    files.emplace(lines[i], "file " + std::to_string(i));
  }

  std::optional<morvanta::IncludedFile> found[2];
  std::size_t reads[2] = {};
  for (const bool listed : {false, true}) {
    auto tree = std::make_shared<Tree>(files, listed);
    found[listed] =
        morvanta::MakeIncludeSearch(tree, input, dirs)(name, "", morvanta::IncludeContext{});
    reads[listed] = tree->reads;
  }
  if (found[0].has_value() != found[1].has_value() ||
      (found[0] && (found[0]->path != found[1]->path || found[0]->text != found[1]->text))) {
    std::abort();
  }
  if (found[0] && !files.contains(std::string(Relative(found[0]->path)))) {
    std::abort();
  }
  // At most five spellings of the name (as written, with .inc, .pp and
  // .pas, without a last dot), three cases of each, in the includer's
  // folder, the current one and every -Fi folder.
  if (reads[1] > reads[0] || reads[0] > 5 * 3 * (2 + dirs.size())) {
    std::abort();
  }
  return 0;
}
