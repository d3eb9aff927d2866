// SPDX-License-Identifier: GPL-3.0-or-later
// The filter's units in-process: names in messages, options, the walk,
// safe replacement with its metadata and signals, and UTF-16.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Batch.h"
#include "Console.h"
#include "Filter.h"
#include "Includes.h"
#include "Options.h"
#include "SafeReplace.h"
#include "Walk.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using namespace morvanta::cli;

namespace {

// Flushes and rewinds first, so the whole file comes back wherever its last writer left the
// position. That also serves a file shared with a forked child, whose writes move the same offset
// the parent sees.
std::string ReadAll(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  // An int, not a char, so that EOF stays distinct from a 0xFF byte.
  for (int c; (c = std::fgetc(file)) != EOF;) {
    text.push_back(static_cast<char>(c));
  }
  return text;
}

class TempDir : public TempFolderTest {
 protected:
  // Hidden files are listed too, only "." and ".." being skipped, so a leftover temporary file
  // shows up whatever its name. The sort is needed because a directory iterator promises no order.
  std::vector<std::string> Listing(const fs::path& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

struct NameCase {
  const char* name;
  std::string raw;
  std::string shown;
};

TEST(EscapeNameTest, ControlsAndBadBytesCannotReachTheTerminal) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\x9C"
  // directly followed by "bung" would swallow the "b". Doubling the backslash keeps a name holding
  // a backslash and an "n" apart from one holding a newline. U+009B is valid UTF-8 and still
  // escaped, byte by byte, as \xc2\x9b.
  const std::vector<NameCase> cases = {
      {"PlainAndUtf8Kept",
       "src/\xC3\x9C"
       "bung \xE6\x97\xA5.pas",
       "src/\xC3\x9C"
       "bung \xE6\x97\xA5.pas"},
      {"NewlineCannotFakeALine", "a\nmorvanta-strip: b", "a\\nmorvanta-strip: b"},
      {"EscapeSequence", "\x1b[2J\x1b]0;t\x07", "\\x1b[2J\\x1b]0;t\\x07"},
      {"CarriageReturnAndTab", "x\ry\tz", "x\\ry\\tz"},
      {"BackslashDoubled", "a\\nb", "a\\\\nb"},
      {"C1ControlEscaped",
       "a\xC2\x9B"
       "b",
       "a\\xc2\\x9bb"},
      {"InvalidUtf8Escaped", "a\xFF\xC3", "a\\xff\\xc3"},
      {"DeleteEscaped", "a\x7F", "a\\x7f"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(EscapeName(c.raw), c.shown) << c.name;
  }
}

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  std::string error;  // empty: accepted
};

TEST(OptionsTest, GetoptRules) {
  // An empty value counts as given, so in "--dialect=" "fpc" the next word is not taken in its
  // place. In "-ez" the complaint names only "z", since "e" is a known flag. "--e" is ambiguous
  // because both --exact and --ext begin with it.
  const std::vector<OptionCase> cases = {
      {"EmptyDialectIsNoValue", {"-x", "--dialect=", "f"}, "option '--dialect' needs a value"},
      {"EmptyDialectDoesNotTakeNext",
       {"-x", "--dialect=", "fpc"},
       "option '--dialect' needs a value"},
      {"EmptyExt", {"-r", "--ext=", "pas"}, "option '--ext' needs a value"},
      {"EmptyOutputIsNotStdout", {"-o", "", "f"}, "option '-o' needs a value"},
      {"EmptyOutputWithInPlace", {"-i", "-o", "", "f"}, "option '-o' needs a value"},
      {"UnknownWithValue", {"--color=never"}, "unrecognised option '--color=never'"},
      {"FlagWithValue", {"--help=3"}, "option '--help' takes no argument"},
      {"BadShort", {"-ez"}, "invalid option -- 'z'"},
      {"MissingValue", {"f", "-o"}, "option '-o' requires an argument"},
      {"DefineWithoutExact", {"-D", "X", "f"}, "-D goes with --exact"},
      {"IncludeDirWithoutExact", {"-I", "inc", "f"}, "-I goes with --exact"},
      {"Ambiguous", {"--e", "f"}, "option '--e' is ambiguous"},
      {"DiffOfStandardInput", {"--diff", "-"}, "--diff compares FILEs, not standard input"},
      {"DiffWritesNoFile", {"--diff", "-i", "f"}, "--diff changes no file"},
      {"ExtWithoutRecursive", {"--ext=pas", "f"}, "--ext goes with --recursive"},
      {"QuietWithoutRecursive", {"-q", "f"}, "-q goes with --recursive"},
      {"PolicyImpliesExact", {"--keep-doc", "--dialect=tp", "f"}, ""},
      {"ValueInNextArgument", {"--output", "o.pas", "-x", "--dialect", "tp", "f"}, ""},
  };
  for (const OptionCase& c : cases) {
    std::vector<std::string> args = {"morvanta-strip"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The pointers lead into the strings of args, so args must be complete before this loop and
    // must not grow or go away while argv is in use.
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    Options options;
    std::string error;
    // The closing null pointer is left out of the count, as for main: one case argument gives
    // three entries in argv and a count of 2.
    const bool ok = ParseOptions(static_cast<int>(argv.size() - 1), argv.data(), options, error);
    EXPECT_EQ(ok, c.error.empty()) << c.name << ": " << error;
    // Only the start of the message is compared, so it may go on after the listed text. For
    // accepted cases the expected text is empty and matches anything, which leaves the check above
    // to decide them.
    EXPECT_TRUE(error.starts_with(c.error)) << c.name << ": " << error;
  }
}

TEST(OptionsTest, AbbreviationsAndFilesAfterDashes) {
  // Long options may be shortened while they stay unique, also with a value attached: --exa for
  // --exact, --dia=objfpc for --dialect=objfpc. After "--" the word "-i" is a file name, so
  // inPlace must stay false.
  std::vector<std::string> args = {"morvanta-strip", "--cut", "--exa", "--dia=objfpc", "--", "-i"};
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  Options options;
  std::string error;
  ASSERT_TRUE(ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error)) << error;
  EXPECT_TRUE(options.strip.cutEmptyLines);
  EXPECT_TRUE(options.Exact());
  EXPECT_EQ(options.strip.dialect, morvanta::Dialect::ObjFpc);
  EXPECT_FALSE(options.inPlace);
  EXPECT_EQ(options.files, std::vector<std::string>{"-i"});
}

// Which words are an option's value, which Windows must not expand as
// file names.
TEST(OptionsTest, ValueFollowsTheOptionsThatTakeOne) {
  // In a cluster such as "-eo" the last letter takes the value, and nothing is left in the word to
  // supply it, so the next word does.
  for (const char* word : {"-o", "-I", "-D", "-eo", "-xD", "--output", "--out", "--define",
                           "--include-dir", "--ext"}) {
    EXPECT_TRUE(ValueFollows(word)) << word;
  }
  // Here the value is already in the word ("-oe" gives "e" to -o, "--output=f" gives "f"), or the
  // word has no option that takes one. The ambiguous "--e" and the unknown "-Z" count as taking
  // none.
  for (const char* word :
       {"-ofile", "-oe", "-e", "-x", "--output=f", "--exact", "--e", "-", "--", "file", "-Z"}) {
    EXPECT_FALSE(ValueFollows(word)) << word;
  }
}

using WalkTest = TempDir;

// A folder or file swapped for a symbolic link after the walk saw it is not
// followed when the file is opened to be rewritten.
TEST_F(WalkTest, LinkSwappedInAfterTheWalkIsNotFollowed) {
  fs::create_directories(Path("src/sub"));
  fs::create_directories(Path("victim"));
  Spit(Path("src/sub/a.pas"), "a {1}\n");
  Spit(Path("src/b.pas"), "b {2}\n");
  Spit(Path("victim/a.pas"), "secret {x}\n");
  Spit(Path("victim/b.pas"), "secret {y}\n");
  std::vector<WalkItem> items;
  ASSERT_TRUE(ExpandArguments({Path("src")}, DefaultExtensions(), items, {}));
  ASSERT_EQ(items.size(), 2U);

  // The victim folder holds files of the same names, so the old paths still lead to readable files
  // through the links. The expected error therefore comes from the link and not from a missing
  // file. One item has the link in its folder part, the other as its last component.
  fs::rename(Path("src/sub"), Path("src/old"));
  fs::create_directory_symlink("../victim", Path("src/sub"));
  fs::rename(Path("src/b.pas"), Path("src/b.old"));
  fs::create_symlink("../victim/b.pas", Path("src/b.pas"));
  for (const WalkItem& item : items) {
    EXPECT_THROW(OpenForRewrite(item), IoError) << item.path;
  }

  // Nor is a file that was replaced by another one.
  fs::remove(Path("src/b.pas"));
  // Name and content equal those of the file the walk saw, so only its identity can tell them
  // apart. The first file still exists as src/b.old, which keeps its inode number from being given
  // to this one.
  Spit(Path("src/b.pas"), "b {2}\n");
  EXPECT_THROW(OpenForRewrite(items[0]), IoError);
}

TEST_F(WalkTest, OutputFolderInsideTheTreeIsLeftOut) {
  fs::create_directories(Path("src/out"));
  Spit(Path("src/a.pas"), "a\n");
  Spit(Path("src/out/a.pas"), "old output\n");
  struct stat st {};
  // The folder to leave out is passed as device and inode number, so it is known by identity and
  // not by how its path is spelled.
  ASSERT_EQ(::stat(Path("src/out").c_str(), &st), 0);
  std::vector<WalkItem> items;
  ASSERT_TRUE(
      ExpandArguments({Path("src")}, DefaultExtensions(), items, {}, FileId{st.st_dev, st.st_ino}));
  // The old output has a matching extension and would be a second item if its folder were entered.
  // The remaining path is relative to the argument src, hence "a.pas" without the folder.
  ASSERT_EQ(items.size(), 1U);
  EXPECT_EQ(items[0].relative, "a.pas");
}

class SafeReplaceTest : public TempDir {
 protected:
  // Rewrites `files` in place as the filter's -i does; returns the exit
  // status and what went to stderr.
  std::pair<int, std::string> InPlace(const std::vector<std::string>& files) {
    Options options;
    options.inPlace = true;
    options.files = files;
    // The messages go to an unnamed temporary file, which does not appear in the listings of the
    // test folder. It disappears when closed, so its text is read first.
    std::FILE* err = std::tmpfile();
    Console console(err);
    const int status = RunBatch(options, console);
    std::string text = ReadAll(err);
    std::fclose(err);
    return {status, text};
  }
};

std::string Xattr(const fs::path& path, const char* name) {
  std::vector<char> value(4096);
  const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
  return got < 0 ? "<none>" : std::string(value.data(), static_cast<std::size_t>(got));
}

// An access ACL as the kernel stores it: user::rw- user:4321:rw-
// group::r-- mask::rw- other::---.
std::string AccessAcl() {
  // The fields add up to 2 + 2 + 4 = 8 bytes without padding, so the array can be copied as raw
  // bytes. Five entries after the 4-byte version make 44 bytes. Entries that name no particular
  // user carry the id 0xFFFFFFFF.
  struct Entry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
  };
  const Entry entries[] = {
      {0x01, 6, 0xFFFFFFFF}, {0x02, 6, 4321},       {0x04, 4, 0xFFFFFFFF},
      {0x10, 6, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF},
  };
  const std::uint32_t version = 2;
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return acl;
}

TEST_F(SafeReplaceTest, InPlaceKeepsModeAclAndAttributes) {
  const fs::path file = Path("f.pas");
  Spit(file, "x := 1; { c }\n");
  ASSERT_EQ(::chmod(file.c_str(), 06750), 0);
  const std::string acl = AccessAcl();
  if (::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
      ::setxattr(file.c_str(), "user.origin", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "no ACLs or user attributes here: " << std::strerror(errno);
  }
  // Taken after the ACL is set, because that rewrites the permission bits: the group bits show the
  // mask, so 750 becomes 660. Comparing with the mode given to chmod would fail.
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);

  const auto [status, err] = InPlace({file});
  EXPECT_EQ(status, 0) << err;
  // Only the comment itself goes; the space before it stays.
  EXPECT_EQ(Slurp(file), "x := 1; \n");
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written over";
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(Xattr(file, "system.posix_acl_access"), acl);
  EXPECT_EQ(Xattr(file, "user.origin"), "kept");
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"f.pas"});
}

// Another user's file in a folder anyone may write to: the rewrite would
// hand it to whoever runs the filter, so it is refused.
TEST_F(SafeReplaceTest, FileThatWouldChangeOwnerIsLeftAlone) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to make a file of another user";
  }
  // Folder and file are open to everyone, so the unprivileged child can read the file and create
  // others beside it. What stops the rewrite is then ownership and not a plain permission error.
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  const fs::path file = Path("theirs.pas");
  Spit(file, "a {b}\n");
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  // Opened before the fork, so that the parent can read what the child reports.
  std::FILE* err = std::tmpfile();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Groups are dropped before the user id, because a process that has given up root may no
    // longer change them. Failure here exits with 99, which the parent can tell from the expected
    // status 1.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(99);
    }
    Options options;
    options.inPlace = true;
    options.files = {file};
    Console console(err);
    ::_exit(RunBatch(options, console));
  }
  int wstatus = 0;
  ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 1);
  EXPECT_EQ(ReadAll(err),
            "morvanta-strip: " + file.string() +
                ": cannot keep the file's owner and group: Operation not permitted\n");
  std::fclose(err);
  // The refusal must leave content, mode and folder as they were, with no temporary file beside
  // the original.
  EXPECT_EQ(Slurp(file), "a {b}\n");
  EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(0666));
  EXPECT_EQ(Listing(dir_), std::vector<std::string>{"theirs.pas"});
}

// A signal that ends the program while a temporary file is open removes
// it, and the program still dies by that signal.
TEST_F(SafeReplaceTest, SignalRemovesTheTemporaryFile) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::signal(sig, SIG_DFL);
      // Comes after the reset to the default action, which would otherwise take away the handler
      // installed here. The reset also undoes an ignored signal inherited from the parent, such as
      // SIGHUP under nohup.
      InstallTempCleanup();
      const int dir = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
      // The child never completes the replacement, so the temporary file is still open and partly
      // written when the signal arrives.
      SafeWriter writer(dir, "f.pas", "f.pas", 0644);
      if (::write(writer.fd(), "partial", 7) != 7) {
        ::_exit(98);
      }
      ::raise(sig);
      ::_exit(99);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    // A child that failed to write (98) or outlived the signal (99) exits normally, so WIFSIGNALED
    // is false for both.
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << strsignal(sig);
    EXPECT_EQ(Listing(dir_), std::vector<std::string>{}) << strsignal(sig);
  }
}

// The workers of -j never take a signal: its handler may run only where
// the one temporary file is known, on the filter's own thread.
TEST(ThreadsTest, WorkersHoldEverySignalBack) {
  std::array<bool, 3> held{};
  std::thread worker;
  // A new thread inherits the signal mask of the thread that creates it, so the worker must be
  // started inside this callback. It is declared outside so that it can be joined afterwards.
  StartQuietThreads([&] {
    worker = std::thread([&held] {
      sigset_t mask;
      ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      held = {sigismember(&mask, SIGINT) == 1, sigismember(&mask, SIGTERM) == 1,
              sigismember(&mask, SIGHUP) == 1};
    });
  });
  // The join must come before held is read, since the worker writes it without a lock.
  worker.join();
  EXPECT_EQ(held, (std::array<bool, 3>{true, true, true}));
  sigset_t mine;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mine);
  EXPECT_EQ(sigismember(&mine, SIGINT), 0) << "the caller's own mask comes back";
}

using IncludesTest = TempFolderTest;

// The compiler's lookup order: the includer's folder, the current folder,
// then -I folders; lower case and default extensions as fallbacks.
TEST_F(IncludesTest, FoundWhereTheCompilerLooks) {
  fs::create_directories(Path("src/sub"));
  fs::create_directories(Path("extra"));
  Spit(Path("src/local.inc"), "local");
  Spit(Path("src/sub/nested.inc"), "nested");
  Spit(Path("extra/shared.inc"), "shared");
  Spit(Path("extra/defaults.pas"), "by extension");
  std::vector<std::string> missing;
  // The unit itself is never created: its path only tells which folder to search first. The
  // callback keeps a reference to missing, which must therefore outlive the reader.
  const morvanta::IncludeReader read =
      MakeIncludeReader(Path("src/unit1.pas"), {Path("extra")},
                        [&missing](const std::string& name) { missing.push_back(name); });
  EXPECT_EQ(read("local.inc", "", {})->text, "local");
  // No file has this spelling, so on a case-sensitive file system it is found by the lower case
  // fallback.
  EXPECT_EQ(read("LOCAL.INC", "", {})->text, "local");
  EXPECT_EQ(read("sub/nested.inc", "", {})->text, "nested");
  EXPECT_EQ(read("shared.inc", "", {})->text, "shared");
  // Needs two rules at once, the -I folder and a default extension, to reach extra/defaults.pas.
  EXPECT_EQ(read("defaults", "", {})->text, "by extension");
  // A nested include is looked for beside the file that includes it.
  const std::string nestedPath = read("sub/nested.inc", "", {})->path;
  // Written after the reader was made, and into a folder that is searched only because nestedPath
  // names a file there.
  Spit(Path("src/sub/inner.inc"), "inner");
  EXPECT_EQ(read("inner.inc", nestedPath, {})->text, "inner");
  EXPECT_FALSE(read("absent.inc", "", {}));
  // One entry shows that names found through a fallback or a later folder are not reported, and
  // that a failed lookup is reported once, not once for each place tried.
  EXPECT_EQ(missing, std::vector<std::string>{"absent.inc"});
}

}  // namespace
