// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the filter's tree walk (-r). The input's lines make
// a tree in a folder of its own: "d PATH" a folder, "f PATH" a file,
// "l PATH TARGET" a symbolic link. The walk must list exactly the files a
// model of the same tree lists, in its order: depth first, names sorted,
// hidden folders and every link passed over, only the chosen extensions.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Files.h"
#include "morvanta/Settings.h"

namespace fs = std::filesystem;

namespace {

enum class Kind { Folder, File, Link };

// A relative path of at most six plain parts, or "" when the line names
// none.
std::string Clean(std::string_view path) {
  std::string out;
  int parts = 0;
  std::size_t from = 0;
  while (from <= path.size() && parts < 6) {
    const std::size_t end = std::min(path.find('/', from), path.size());
    std::string part;
    for (const char c : path.substr(from, end - from)) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '_' || c == '-') {
        part += c;
      }
    }
    if (!part.empty() && part != "." && part != "..") {
      out += (out.empty() ? "" : "/") + part.substr(0, 16);
      ++parts;
    }
    from = end + 1;
  }
  return out;
}

// The files the walk should list below `folder` of `tree`, in its order.
void Expect(const std::map<std::string, Kind>& tree, const std::string& folder,
            const std::vector<std::string>& extensions, std::vector<std::string>& out) {
  std::vector<std::string> names;
  for (const auto& [path, kind] : tree) {
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
    if (parent == folder) {
      names.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
    }
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder.empty() ? name : folder + "/" + name;
    const Kind kind = tree.at(path);
    if (kind == Kind::Folder && name[0] != '.') {
      Expect(tree, path, extensions, out);
    } else if (kind == Kind::File && morvanta::cli::HasExtension(name, extensions)) {
      out.push_back(path);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::map<std::string, Kind> tree;
  std::vector<std::pair<std::string, std::string>> links;
  std::size_t from = 0;
  for (int line = 0; from < input.size() && line < 48; ++line) {
    const std::size_t end = std::min(input.find('\n', from), input.size());
    const std::string_view text = input.substr(from, end - from);
    from = end + 1;
    if (text.size() < 3 || text[1] != ' ') {
      continue;
    }
    const std::string_view rest = text.substr(2);
    const std::size_t space = rest.find(' ');
    const std::string path = Clean(rest.substr(0, space));
    if (path.empty() || tree.contains(path)) {
      continue;
    }
    // Every folder on the way must be one of the tree's folders, or made one.
    bool placed = true;
    for (std::size_t slash = path.find('/'); slash != std::string::npos && placed;
         slash = path.find('/', slash + 1)) {
      const auto at = tree.find(path.substr(0, slash));
      placed = at == tree.end() || at->second == Kind::Folder;
    }
    if (!placed) {
      continue;
    }
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      tree.emplace(path.substr(0, slash), Kind::Folder);
    }
    if (text[0] == 'd') {
      tree.emplace(path, Kind::Folder);
    } else if (text[0] == 'f') {
      tree.emplace(path, Kind::File);
    } else if (text[0] == 'l') {
      tree.emplace(path, Kind::Link);
      links.emplace_back(
          path, space == std::string_view::npos ? "." : std::string(rest.substr(space + 1)));
    }
  }

  char dir[] = "/tmp/morvanta-walk-fuzz-XXXXXX";
  if (::mkdtemp(dir) == nullptr) {
    return 0;
  }
  const fs::path root(dir);
  for (const auto& [path, kind] : tree) {
    if (kind == Kind::Folder) {
      fs::create_directories(root / path);
    } else if (kind == Kind::File) {
      fs::create_directories((root / path).parent_path());
      std::ofstream(root / path) << "x";
    }
  }
  for (const auto& [path, target] : links) {
    fs::create_directories((root / path).parent_path());
    std::error_code ignored;
    fs::create_symlink(target, root / path, ignored);
  }

  std::vector<std::string> extensions;
  morvanta::ParseExtensions("pas,inc", extensions);
  std::vector<morvanta::cli::WalkItem> items;
  const morvanta::cli::Reporter report = [](const std::string&, const std::string&) {
    std::abort();
  };
  morvanta::cli::WalkState state{extensions, items, report, std::nullopt};
  const bool walked = morvanta::cli::WalkFolder(root.string(), state);

  std::vector<std::string> expected;
  Expect(tree, "", extensions, expected);
  std::vector<std::string> got;
  for (const morvanta::cli::WalkItem& item : items) {
    got.push_back(item.relative);
  }
  fs::remove_all(root);
  if (!walked || !state.ok || got != expected) {
    std::abort();
  }
  return 0;
}
