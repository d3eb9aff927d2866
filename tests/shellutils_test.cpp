// ShellExecuteFile against a real handler registered in a private desktop:
// temporary XDG directories with a .desktop file and mimeapps.list.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "ShellUtils.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spit(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string FileUri(const fs::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  std::string result = uri;
  g_free(uri);
  g_object_unref(file);
  return result;
}

class ShellUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/morvanta-shell-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // Only this desktop exists for the test: no system handlers, no gvfs.
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ / "system-data").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root_ / "system-config").c_str(), 1);
    setenv("GIO_USE_VFS", "local", 1);
    // The system's MIME database, but none of its applications.
    fs::create_directories(root_ / "system-data");
    fs::create_directory_symlink("/usr/share/mime", root_ / "system-data/mime");

    const fs::path script = root_ / "record.sh";
    Spit(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (root_ / "record.tmp").string() +
                     "\" && mv \"" + (root_ / "record.tmp").string() + "\" \"" + Record().string() +
                     "\"\n");
    fs::permissions(script, fs::perms::owner_all);
    Spit(root_ / "data/applications/recorder.desktop",
         "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script.string() +
             " %u\nMimeType=x-scheme-handler/http;text/x-pascal;\n");
    Spit(root_ / "config/mimeapps.list",
         "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
         "text/x-pascal=recorder.desktop\n");
  }

  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path Record() const { return root_ / "record"; }
  fs::path Recent() const { return root_ / "data/recently-used.xbel"; }

  // The handler's arguments, once it has written them.
  std::string WaitForRecord() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(Record()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Slurp(Record());
  }

  fs::path root_;
};

TEST_F(ShellUtilsTest, OpenStartsTheHandlerWithTheAddress) {
  EXPECT_TRUE(ShellExecuteFile("open", "http://example.test/quillfen/", false));
  EXPECT_EQ(WaitForRecord(), "http://example.test/quillfen/\n");
  EXPECT_FALSE(fs::exists(Recent()));
}

TEST_F(ShellUtilsTest, FailuresAreAQuietFalse) {
  EXPECT_FALSE(ShellExecuteFile("open", "morvanta-nothing://x", true));
  EXPECT_FALSE(ShellExecuteFile("open", (root_ / "missing.pas").string(), true));
  EXPECT_FALSE(ShellExecuteFile("open", FileUri(root_ / "missing.pas"), true));
  EXPECT_FALSE(ShellExecuteFile("open", "", true));
  EXPECT_FALSE(ShellExecuteFile("print", "http://example.test/", true));
  EXPECT_FALSE(ShellExecuteFile("explore", "http://example.test/", true));
  Spit(root_ / "unit1.pas", "unit unit1;\n");
  EXPECT_FALSE(ShellExecuteFile("explore", (root_ / "unit1.pas").string(), true));
  EXPECT_FALSE(fs::exists(Recent()));
  EXPECT_FALSE(fs::exists(Record()));
}

TEST_F(ShellUtilsTest, LocalFileOpensAsFileUriAndIsRecorded) {
  // An existing entry must survive the update.
  GBookmarkFile* existing = g_bookmark_file_new();
  g_bookmark_file_set_mime_type(existing, "file:///old/notes.txt", "text/plain");
  g_bookmark_file_add_application(existing, "file:///old/notes.txt", "editor", "editor %u");
  fs::create_directories(Recent().parent_path());
  ASSERT_TRUE(g_bookmark_file_to_file(existing, Recent().c_str(), nullptr));
  g_bookmark_file_free(existing);

  const fs::path unit = root_ / "unit1.pas";
  Spit(unit, "unit unit1;\n");
  EXPECT_TRUE(ShellExecuteFile("open", unit.string(), true));
  // The handler takes %u; GIO hands a local file to it as its path.
  EXPECT_EQ(WaitForRecord(), unit.string() + "\n");

  GBookmarkFile* recent = g_bookmark_file_new();
  ASSERT_TRUE(g_bookmark_file_load_from_file(recent, Recent().c_str(), nullptr));
  gsize count = 0;
  gchar** uris = g_bookmark_file_get_uris(recent, &count);
  std::vector<std::string> listed(uris, uris + count);
  g_strfreev(uris);
  g_bookmark_file_free(recent);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"file:///old/notes.txt", FileUri(unit)}));
}

TEST_F(ShellUtilsTest, RecentListIsUntouchedWithoutASuccessfulRequest) {
  Spit(Recent(), "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\"></xbel>\n");
  const std::string before = Slurp(Recent());
  EXPECT_TRUE(ShellExecuteFile("open", "http://example.test/", false));
  WaitForRecord();
  EXPECT_FALSE(ShellExecuteFile("open", (root_ / "missing.pas").string(), true));
  EXPECT_EQ(Slurp(Recent()), before);
}

TEST_F(ShellUtilsTest, NameStartingWithDashIsNoOption) {
  Spit(root_ / "-help.pas", "unit x;\n");
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  EXPECT_TRUE(ShellExecuteFile("open", "-help.pas", false));
  EXPECT_EQ(WaitForRecord(), (root_ / "-help.pas").string() + "\n");
  ASSERT_EQ(::chdir("/"), 0);
}

}  // namespace
