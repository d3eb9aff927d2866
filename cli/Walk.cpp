/*
 * Turns the arguments of a recursive run into a flat list of files. ExpandArguments keeps plain
 * names as they are and hands each directory to a Walker, which calls itself for subdirectories
 * and appends matching files to the shared `items`. A failure goes to `report` and clears the
 * walker's ok flag, but the walk goes on, so the list may be incomplete when the result is false.
 * Extensions are compared in lower case, which ParseExtensions and DefaultExtensions provide.
 */
#include "Walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace morvanta::cli {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    // Only ASCII letters change, so the result does not depend on the locale.
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return text;
}

bool HasExtension(const std::string& name, const std::vector<std::string>& extensions) {
  const std::size_t dot = name.rfind('.');
  // A name such as `.pas` is a hidden file without an extension, so a dot at the start does not
  // count.
  if (dot == std::string::npos || dot == 0) {
    return false;
  }
  const std::string extension = Lower(name.substr(dot + 1));
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

class Walker {
 public:
  // Keeps references only, so all three arguments must outlive the walker.
  Walker(const std::vector<std::string>& extensions, std::vector<WalkItem>& items,
         const std::function<void(const std::string&, const std::string&)>& report)
      : extensions_(extensions), items_(items), report_(report) {}

  bool ok() const { return ok_; }

  void Directory(const std::string& path, const std::string& relative) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
    if (!dir) {
      Fail(path, errno);
      return;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    if (errno != 0) {
      Fail(path, errno);
    }
    // Directory order is arbitrary; sorting makes runs repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string child = Join(path, name);
      const std::string childRelative = relative.empty() ? name : relative + "/" + name;
      struct stat st {};
      // lstat does not follow links, so a link to a parent folder cannot send the walk in circles.
      if (::lstat(child.c_str(), &st) != 0) {
        Fail(child, errno);
      } else if (S_ISDIR(st.st_mode)) {
        if (name[0] != '.') {
          Directory(child, childRelative);
        }
      } else if (S_ISREG(st.st_mode) && HasExtension(name, extensions_)) {
        items_.push_back({child, childRelative, static_cast<std::uintmax_t>(st.st_size)});
      }
      // Symbolic links and special files are not followed or read.
    }
  }

 private:
  void Fail(const std::string& path, int error) {
    report_(path, std::strerror(error));
    ok_ = false;
  }

  const std::vector<std::string>& extensions_;
  std::vector<WalkItem>& items_;
  const std::function<void(const std::string&, const std::string&)>& report_;
  bool ok_ = true;
};

}  // namespace

const std::vector<std::string>& DefaultExtensions() {
  static const std::vector<std::string> extensions = {"pas", "pp", "p", "inc", "dpr", "dpk", "lpr"};
  return extensions;
}

bool ParseExtensions(const std::string& list, std::vector<std::string>& extensions) {
  extensions.clear();
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = list.find(',', from);
    std::string item =
        list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (!item.empty() && item[0] == '.') {
      item.erase(0, 1);
    }
    // Refuses `pas,,inc`, a trailing comma and a lone dot.
    if (item.empty()) {
      return false;
    }
    extensions.push_back(Lower(item));
    if (comma == std::string::npos) {
      return true;
    }
    from = comma + 1;
  }
}

WalkItem FileItem(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is kept.
  return {path, path.substr(path.find_last_of('/') + 1)};
}

bool ExpandArguments(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& extensions, std::vector<WalkItem>& items,
                     const std::function<void(const std::string&, const std::string&)>& report) {
  Walker walker(extensions, items, report);
  for (const std::string& argument : arguments) {
    struct stat st {};
    // Unlike entries inside a folder, a link named by the user is followed. A missing file stays
    // in the list and is not reported here.
    const bool known = argument != "-" && ::stat(argument.c_str(), &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
      walker.Directory(argument, "");
    } else {
      items.push_back(FileItem(argument));
      if (known) {
        items.back().size = static_cast<std::uintmax_t>(st.st_size);
      }
    }
  }
  return walker.ok();
}

}  // namespace morvanta::cli
