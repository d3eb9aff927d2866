// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "support/TempDesktop.h"

namespace fs = std::filesystem;

using morvanta::shell::ShellExecuteFile;

namespace {

// Calls ShellExecuteFile and judges it by three things: the returned bool, the record the handler
// writes and the recently used list. The fixture builds a TempDesktop first, so the XDG variables
// are set before a request is made. The handler runs as a process of its own, so tests that expect
// it to start wait for its record. FileUri lets GIO build the expected URI, which gives it GIO's
// own escaping.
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
  fs::path Record() const { return desktop_.Record(); }
  fs::path Recent() const { return desktop_.Recent(); }
  std::string WaitForRecord() const { return desktop_.WaitForRecord(); }
  static std::string Slurp(const fs::path& path) { return TempDesktop::Read(path); }
  static void Spit(const fs::path& path, const std::string& text) {
    TempDesktop::Write(path, text);
  }

  // Stays above root_, whose initializer reads it; members are built in the order they are
  // declared.
  TempDesktop desktop_;
  const fs::path root_ = desktop_.Root();
};

TEST_F(ShellUtilsTest, OpenStartsTheHandlerWithTheAddress) {
  EXPECT_TRUE(ShellExecuteFile("open", "http://example.test/quillfen/", false));
  // The script prints each argument followed by a line end, so one line here also shows that the
  // handler got a single argument.
  EXPECT_EQ(WaitForRecord(), "http://example.test/quillfen/\n");
  EXPECT_FALSE(fs::exists(Recent()));
}

TEST_F(ShellUtilsTest, FailuresAreAQuietFalse) {
  // The calls here pass true, which for a successful local file adds a recent entry, so the
  // missing list at the end shows that a failure adds none.
  EXPECT_FALSE(ShellExecuteFile("open", "morvanta-nothing://x", true));
  EXPECT_FALSE(ShellExecuteFile("open", (root_ / "missing.pas").string(), true));
  EXPECT_FALSE(ShellExecuteFile("open", FileUri(root_ / "missing.pas"), true));
  EXPECT_FALSE(ShellExecuteFile("open", "", true));
  EXPECT_FALSE(ShellExecuteFile("print", "http://example.test/", true));
  EXPECT_FALSE(ShellExecuteFile("explore", "http://example.test/", true));
  // This file exists, so the refusal below comes from the verb and not from a missing path.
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
  // The strings are copied before g_strfreev releases the array.
  std::vector<std::string> listed(uris, uris + count);
  g_strfreev(uris);
  g_bookmark_file_free(recent);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"file:///old/notes.txt", FileUri(unit)}));
}

TEST_F(ShellUtilsTest, RecentListIsUntouchedWithoutASuccessfulRequest) {
  // The list is compared byte for byte, so even a rewrite that kept its meaning would fail.
  Spit(Recent(), "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\"></xbel>\n");
  const std::string before = Slurp(Recent());
  EXPECT_TRUE(ShellExecuteFile("open", "http://example.test/", false));
  WaitForRecord();
  EXPECT_FALSE(ShellExecuteFile("open", (root_ / "missing.pas").string(), true));
  EXPECT_EQ(Slurp(Recent()), before);
}

TEST_F(ShellUtilsTest, NameStartingWithDashIsNoOption) {
  Spit(root_ / "-help.pas", "unit x;\n");
  // The name has to be relative to begin with a dash, so the working folder must be the one that
  // holds the file.
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  EXPECT_TRUE(ShellExecuteFile("open", "-help.pas", false));
  EXPECT_EQ(WaitForRecord(), (root_ / "-help.pas").string() + "\n");
  // The working folder belongs to the whole process, so it is moved out before the fixture deletes
  // root_.
  ASSERT_EQ(::chdir("/"), 0);
}

}  // namespace
