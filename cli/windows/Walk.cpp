// SPDX-License-Identifier: GPL-3.0-or-later
// The tree walk of -r on Windows: folders listed in sorted order, and no
// link or junction followed.
#include <algorithm>
#include <string>
#include <vector>

#include "Files.h"
#include "Names.h"

namespace morvanta::cli {

using namespace win;

namespace {

// Walks one tree depth first, in sorted order, with an explicit stack, so
// that no depth can exhaust the program's own stack.
class Walker {
 public:
  explicit Walker(WalkState& state) : state_(state) {}

  void Walk(const std::string& root) {
    root_ = root;
    path_ = root;
    relative_.clear();
    const std::wstring final = RootFinalPath(root);
    if (final.empty()) {
      Fail(root, ::GetLastError());
      return;
    }
    Enter(final);
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.entries.empty()) {
        levels_.pop_back();
        continue;
      }
      const Entry entry = std::move(level.entries.back());
      level.entries.pop_back();
      path_.resize(level.pathSize);
      relative_.resize(level.relativeSize);
      const std::string child = Join(path_, entry.name);
      const std::string childRelative =
          relative_.empty() ? entry.name : relative_ + "/" + entry.name;
      const bool folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // Links and junctions are not followed or read.
      if (IsLink(entry.attributes) || (folder && entry.name[0] == '.') ||
          (!folder && !HasExtension(entry.name, state_.extensions))) {
        continue;
      }
      const std::wstring expected = level.final + L"\\" + Wide(entry.name);
      const Handle handle(OpenToLook(SystemPath(child), FILE_READ_ATTRIBUTES, true));
      Looked looked;
      if (!handle.valid() || !LookAt(handle.get(), looked)) {
        Fail(child, ::GetLastError());
        continue;
      }
      if (IsLink(looked.attributes) || !ReachedAsNamed(handle.get(), expected)) {
        continue;
      }
      if (!folder) {
        state_.items.push_back({child, root_, childRelative, looked.size, looked.id});
      } else if (!(state_.skip && *state_.skip == looked.id)) {
        path_ = child;
        relative_ = childRelative;
        Enter(expected);
      }
    }
  }

  void Fail(const std::string& path, DWORD error) { state_.Fail(path, Reason(error)); }

 private:
  struct Entry {
    std::string name;
    DWORD attributes;
  };
  struct Level {
    std::wstring final;          // the folder's final path
    std::vector<Entry> entries;  // still to look at, the next one last
    std::size_t pathSize;        // of path_ and relative_ while at this level
    std::size_t relativeSize;
  };

  // Lists the folder at path_, whose final path is `final`, into a level.
  void Enter(const std::wstring& final) {
    Level level{final, {}, path_.size(), relative_.size()};
    WIN32_FIND_DATAW data{};
    const HANDLE find =
        ::FindFirstFileExW(SystemPath(Join(path_, "*")).c_str(), FindExInfoBasic, &data,
                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      Fail(path_, ::GetLastError());
      return;
    }
    do {
      std::string name = Narrow(data.cFileName);
      if (name != "." && name != "..") {
        level.entries.push_back({std::move(name), data.dwFileAttributes});
      }
    } while (::FindNextFileW(find, &data));
    const DWORD error = ::GetLastError();
    ::FindClose(find);
    if (error != ERROR_NO_MORE_FILES) {
      Fail(path_, error);
    }
    std::sort(level.entries.begin(), level.entries.end(),
              [](const Entry& a, const Entry& b) { return a.name > b.name; });
    levels_.push_back(std::move(level));
  }

  WalkState& state_;
  std::string root_;
  std::string path_;
  std::string relative_;
  std::vector<Level> levels_;
};

}  // namespace

WalkItem FileItem(const std::string& path) {
  WalkItem item{path, "", path.substr(LeafStart(path)), 0, std::nullopt};
  if (path == "-") {
    return item;
  }
  if (const std::optional<Looked> looked = LookAtPath(SystemPath(path), false)) {
    item.size = looked->size;
    item.id = looked->id;
  }
  return item;
}

bool WalkFolder(const std::string& root, WalkState& state) {
  const DWORD attributes = ::GetFileAttributesW(SystemPath(root).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  Walker(state).Walk(root);
  return true;
}

}  // namespace morvanta::cli
