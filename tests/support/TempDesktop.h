// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A private freedesktop desktop for tests: temporary XDG directories with one
// handler, a script that records its arguments, registered for http
// addresses and Pascal files. The system's MIME database stays visible, its
// applications do not, so nothing is launched outside the directory.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

class TempDesktop {
 public:
  TempDesktop() {
    char tmpl[] = "/tmp/morvanta-desktop-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ / "system-data").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root_ / "system-config").c_str(), 1);
    setenv("GIO_USE_VFS", "local", 1);
    std::filesystem::create_directories(root_ / "system-data");
    std::filesystem::create_directory_symlink("/usr/share/mime", root_ / "system-data/mime");

    const std::filesystem::path script = root_ / "record.sh";
    const std::string tmp = (root_ / "record.tmp").string();
    Write(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + tmp + "\" && mv \"" + tmp + "\" \"" +
                      Record().string() + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    Write(root_ / "data/applications/recorder.desktop",
          "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script.string() +
              " %u\nMimeType=x-scheme-handler/http;text/x-pascal;\n");
    Write(root_ / "config/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
          "text/x-pascal=recorder.desktop\n");
  }
  TempDesktop(const TempDesktop&) = delete;
  TempDesktop& operator=(const TempDesktop&) = delete;
  ~TempDesktop() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Record() const { return root_ / "record"; }
  std::filesystem::path Recent() const { return root_ / "data/recently-used.xbel"; }

  // The handler's arguments, one per line, once it has written them; empty
  // when it never ran.
  std::string WaitForRecord() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(Record()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Read(Record());
  }

  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

 private:
  std::filesystem::path root_;
};
