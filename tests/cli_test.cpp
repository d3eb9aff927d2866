// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built morvanta-strip as a user would, through its streams, files
// and exit status. The suites LineEnds/CliStreamTest and FilterBehaviour
// hold on every system: with MORVANTA_STRIP_COMMAND set (such as "wine
// build-win/bin/morvanta-strip.exe") they run against that command instead.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The filter as a command line: this build's, or MORVANTA_STRIP_COMMAND's
// words.
std::vector<std::string> FilterCommand() {
  const char* command = std::getenv("MORVANTA_STRIP_COMMAND");
  if (command == nullptr || *command == '\0') {
    return {MORVANTA_STRIP_BIN};
  }
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

// Whether the filter under test is the Windows one.
bool ForWindows() {
  return FilterCommand().back().ends_with(".exe");
}

struct Result {
  int status = -1;
  long maxRssKb = 0;
  std::string out;
  std::string err;
};

class CliTest : public TempFolderTest {
 protected:
  // Runs the filter with `input` on stdin; stdout and stderr go to files so
  // that no pipe can fill up and stall the test.
  Result Run(const std::vector<std::string>& args, std::string_view input = "", int stdoutFd = -1) {
    Spit(Path(".stdin"), input);
    std::vector<std::string> argv = prefix_;
    const std::vector<std::string> command = FilterCommand();
    argv.insert(argv.end(), command.begin(), command.end());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& arg : argv) {
      cargv.push_back(arg.data());
    }
    cargv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, Path(".stdin").c_str(), O_RDONLY, 0);
    if (stdoutFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, Path(".stdout").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    if (closeStderr_) {
      posix_spawn_file_actions_addclose(&actions, 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, Path(".stderr").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = 0;
    Result result;
    const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      return result;
    }
    if (stdoutFd >= 0) {
      ::close(stdoutFd);
    }
    int wstatus = 0;
    struct rusage usage {};
    ::wait4(pid, &wstatus, 0, &usage);
    result.maxRssKb = usage.ru_maxrss;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.out = stdoutFd >= 0 ? "" : Slurp(Path(".stdout"));
    result.err = closeStderr_ ? "" : Slurp(Path(".stderr"));
    return result;
  }

  // Names in the work directory other than the harness's own files.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename();
      if (name != ".stdin" && name != ".stdout" && name != ".stderr") {
        names.push_back(name);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> prefix_;  // a command that runs the filter, such as prlimit
  bool closeStderr_ = false;
};

// What the filter does the same on every system.
class FilterBehaviour : public CliTest {};

// A byte-order mark and then `latin1`, a byte a code unit, in UTF-16.
std::string Utf16(bool bigEndian, std::string_view latin1) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : latin1) {
    out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

struct StreamCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string expected;
  friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
};

class CliStreamTest : public CliTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(CliStreamTest, StdinToStdout) {
  const StreamCase& c = GetParam();
  const Result r = Run(c.args, c.input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, c.expected);
  EXPECT_EQ(r.err, "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(LineEnds, CliStreamTest, ::testing::Values(
    StreamCase{"EmptyInput", {}, "", ""},
    StreamCase{"MixedEndsKept", {},
        "a{x}\r\nb\rc(*y*)\n//z\r\nlast{q}", "a\r\nb\rc\n\r\nlast"},
    StreamCase{"DroppedLineTakesItsEnd", {"-e"},
        "a{x}\r\nb\rc(*y*)\n//z\r\nlast{q}", "a\r\nb\rc\nlast"},
    StreamCase{"MultiLineCommentKeepsEnds", {"--cut-empty-lines"},
        "x { a\r\n b\r\n c } y\r\n", "x \r\n y\r\n"},
    StreamCase{"DashIsStdin", {"-"}, "k(**)\n", "k\n"},
    StreamCase{"ExactKeepsStringsAndEnds", {"--exact"},
        "s := '//';{c}\r\nx{a}y // z\r\n{ a { b } c }", "s := '//';\r\nx y\r\n c }"},
    StreamCase{"ExactDialectNests", {"-x", "--dialect=objfpc", "-e"},
        "{ a { b } c }\nx\n", "x\n"},
    StreamCase{"BytesUntouched", {},
        std::string("\xEF\xBB\xBFp\0q{\xFF}r\r\n\xE4 // \xE4\n", 20),
        std::string("\xEF\xBB\xBFp\0qr\r\n\xE4 \n", 13)},
    StreamCase{"ExactDefineDecidesMode", {"-x", "-D", "WANT_NESTING"},
        "{$ifdef want_nesting}{$mode objfpc}{$endif}\n{ a { b } c } x\n",
        "{$ifdef want_nesting}{$mode objfpc}{$endif}\n x\n"},
    StreamCase{"PoliciesImplyExact", {"--keep-header", "--keep-doc", "--remove=brace,line"},
        "// licence\nunit u; // c\n/// doc\ns := '{x}'; (* kept kind *)\n",
        "// licence\nunit u;\n/// doc\ns := '{x}'; (* kept kind *)\n"},
    StreamCase{"KeepIfDecidesAtTheCommentsEnd", {"--keep-if=copyright,TODO", "-e"},
        "{ (c) 2026\r\n  Copyright: someone }\r\nunit u; { plain\r\n}\r\nx; // todo\r\n",
        "{ (c) 2026\r\n  Copyright: someone }\r\nunit u;\r\nx; // todo\r\n"},
    StreamCase{"Utf8MarkIsNotAColumn", {},
        "\xEF\xBB\xBF{ H }\nx { c }\n", "\xEF\xBB\xBF{ H }\nx \n"},
    StreamCase{"Utf16LeStrippedAsText", {},
        Utf16(false, "a{x}\r\n// c\r\n\xE4 (*y*) b"), Utf16(false, "a\r\n\r\n\xE4  b")},
    StreamCase{"Utf16BeExact", {"-x", "-e"},
        Utf16(true, "s := '//'; { c }\n// gone\nx\n"), Utf16(true, "s := '//';\nx\n")}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });
// clang-format on

TEST_F(CliTest, LongLinesAndBufferBoundaries) {
  // A CR as the last byte of the first buffer, and a line far longer than it.
  const std::size_t buffer = std::size_t{1} << 20;
  std::string input(buffer - 1, 'a');
  input += "\r\nb";
  input += std::string(5 * buffer, 'c') + "{x}d\rtail(*";
  const Result r = Run({}, input);
  EXPECT_EQ(r.status, 0);
  std::string expected(buffer - 1, 'a');
  expected += "\r\nb" + std::string(5 * buffer, 'c') + "d\rtail";
  EXPECT_TRUE(r.out == expected) << "output of " << r.out.size() << " bytes differs";
}

TEST_F(CliTest, MemoryDoesNotGrowWithInputSize) {
  const std::string line = "  Result := Items[I]; { the owner keeps it } // note\n";
  const std::string kept = "  Result := Items[I];  \n";
  std::string block;
  while (block.size() < (std::size_t{1} << 20)) {
    block += line;
  }
  // Written a block at a time, so that this process stays small: a spawned
  // child's peak memory counts from its parent's.
  std::size_t lines = 0;
  {
    std::ofstream out(Path("big.pas"), std::ios::binary);
    for (int i = 0; i < 128; ++i) {
      out << block;
      lines += block.size() / line.size();
    }
  }
  Spit(Path("small.pas"), line);
  const Result small = Run({Path("small.pas"), "-o", Path("small.out")});
  const Result big = Run({Path("big.pas"), "-o", Path("big.out")});
  EXPECT_EQ(big.status, 0);
  EXPECT_LT(big.maxRssKb - small.maxRssKb, 8 * 1024) << "128 MB of input";
  EXPECT_EQ(fs::file_size(Path("big.out")), lines * kept.size());
}

TEST_F(FilterBehaviour, SeveralFilesStartFresh) {
  Spit(Path("one.pas"), "x { open");
  Spit(Path("two.pas"), "y {c} z\n");
  const Result r = Run({Path("one.pas"), Path("two.pas")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "x y  z\n");
}

TEST_F(FilterBehaviour, MissingFileAndDirectoryAreReportedAndSkipped) {
  Spit(Path("ok.pas"), "a // b\n");
  fs::create_directory(Path("folder"));
  const Result r = Run({Path("nope.pas"), Path("folder"), Path("ok.pas")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a \n");
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("nope.pas").string() +
                       ": No such file or directory\n"
                       "morvanta-strip: " +
                       Path("folder").string() + ": Is a directory\n");
}

// A backslash is Windows's folder separator, shown as typed; elsewhere it
// is part of a name and escaped, as escapes start with it.
TEST_F(FilterBehaviour, BackslashInANameIsShownAsTheSystemReadsIt) {
  const Result r = Run({"no\\such.pas"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("morvanta-strip: ") +
                       (ForWindows() ? "no\\such.pas" : "no\\\\such.pas") +
                       ": No such file or directory\n");
}

TEST_F(CliTest, IncludeFilesCarryTheirModeAndMissingOnesAreNamed) {
  fs::create_directories(Path("inc"));
  Spit(Path("inc/mode.inc"), "{$mode objfpc} { not stripped here }\n");
  Spit(Path("unit1.pas"), "{$I mode.inc}{$I gone.inc}\n{ a { b } c } x\n");
  const Result r = Run({"-x", "-v", "-I", Path("inc"), Path("unit1.pas")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{$I mode.inc}{$I gone.inc}\n x\n");
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("unit1.pas").string() +
                       ": include file 'gone.inc' not found; its mode changes are not followed\n");
  EXPECT_EQ(Slurp(Path("inc/mode.inc")), "{$mode objfpc} { not stripped here }\n");
}

// An include file is stripped as the compiler reads it: in the mode and
// asm context of the place that includes it.
TEST_F(CliTest, RecursiveStripsIncludeFilesInTheirIncludersMode) {
  fs::create_directories(Path("src"));
  Spit(Path("src/unit1.pas"),
       "{$mode delphi}\n{$I body.inc}\nprocedure p; assembler;\nasm\n{$I code.inc}\nend;\n");
  Spit(Path("src/body.inc"), "{ a { b } c } x\n");
  Spit(Path("src/code.inc"), ".ascii \"http://x{y}\" // c\n");
  Spit(Path("src/alone.inc"), "{ a { b } c } y\n");
  Spit(Path("src/mixed.inc"), "{ a { b } c } z\n");
  Spit(Path("src/objfpc.pas"), "{$mode objfpc}\n{$I mixed.inc}\n");
  Spit(Path("src/delphi.pas"), "{$mode delphi}\n{$I mixed.inc}\n");
  const Result r = Run({"-r", "-x", "--dialect=fpc", "-i", Path("src")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("src/mixed.inc").string() +
                       ": included in different modes or asm contexts; left unchanged\n");
  EXPECT_EQ(Slurp(Path("src/body.inc")), " c } x\n");
  EXPECT_EQ(Slurp(Path("src/code.inc")), ".ascii \"http://x{y}\"\n");
  EXPECT_EQ(Slurp(Path("src/alone.inc")), " y\n");
  EXPECT_EQ(Slurp(Path("src/mixed.inc")), "{ a { b } c } z\n");

  // Alone, --asm says what no includer can.
  Spit(Path("body.inc"), ".ascii \"{x}\" // c\n");
  EXPECT_EQ(Run({"-x", "--asm", Path("body.inc")}).out, ".ascii \"{x}\"\n");
}

// --check changes nothing and tells three outcomes apart: clean (0),
// comments found (1, names on stdout), a file error (1, a line on stderr).
TEST_F(CliTest, CheckListsWhatHoldsComments) {
  fs::create_directories(Path("clean"));
  fs::create_directories(Path("tree/sub"));
  Spit(Path("clean/a.pas"), "x;\n");
  Spit(Path("tree/a.pas"), "x;\n");
  Spit(Path("tree/sub/b.pas"), "y; { c }\n");
  const Result clean = Run({"--check", "-r", Path("clean")});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out + clean.err, "");

  const Result found = Run({"--check", "-r", "-x", Path("tree")});
  EXPECT_EQ(found.status, 1);
  EXPECT_EQ(found.out, Path("tree/sub/b.pas").string() + "\n");
  EXPECT_EQ(found.err, "");
  EXPECT_EQ(Slurp(Path("tree/sub/b.pas")), "y; { c }\n");

  const Result error = Run({"--check", Path("missing.pas"), Path("clean/a.pas")});
  EXPECT_EQ(error.status, 1);
  EXPECT_EQ(error.out, "");
  EXPECT_EQ(error.err,
            "morvanta-strip: " + Path("missing.pas").string() + ": No such file or directory\n");
}

// --stats sums the files that went through on stderr; -v adds a line for
// each, and a file that failed is named but not counted.
TEST_F(CliTest, StatsSummariseTheRun) {
  Spit(Path("a.pas"), "x; // one\n{ two\n}\n");
  Spit(Path("b.pas"), "(* three *) y;\n");
  const Result r =
      Run({"--stats", "-v", "-x", "-e", Path("a.pas"), Path("missing.pas"), Path("b.pas")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "x;\n y;\n");
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("a.pas").string() +
                       ": 2 comments removed (1 line, 1 brace, 0 paren), 2 lines dropped, "
                       "18 bytes in, 3 bytes out\n"
                       "morvanta-strip: " +
                       Path("missing.pas").string() +
                       ": No such file or directory\n"
                       "morvanta-strip: " +
                       Path("b.pas").string() +
                       ": 1 comment removed (0 line, 0 brace, 1 paren), 0 lines dropped, "
                       "15 bytes in, 4 bytes out\n"
                       "morvanta-strip: 2 files: 3 comments removed (1 line, 1 brace, 1 paren), "
                       "2 lines dropped, 33 bytes in, 7 bytes out\n");
  const Result quiet = Run({"--stats", "-x"}, "a {b}\n");
  EXPECT_EQ(quiet.err,
            "morvanta-strip: 1 file: 1 comment removed (0 line, 1 brace, 0 paren), "
            "0 lines dropped, 6 bytes in, 2 bytes out\n");
  EXPECT_EQ(quiet.out, "a\n");
}

TEST_F(FilterBehaviour, UsageErrors) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--bogus"},
                                             {"-z"},
                                             {"--exact", "--dialect=turbo"},
                                             {"--dialect=objfpc"},
                                             {"-o"},
                                             {"-i"},
                                             {"-i", "-"},
                                             {"-i", "-o", "f", "g"},
                                             {"--help=3"},
                                             {"--check", "-i", "f"},
                                             {"--keep-if=a,,b"},
                                             {"--remove=line,comment"}}) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("morvanta-strip: ")) << r.err;
  }
}

TEST_F(FilterBehaviour, HelpAndVersion) {
  const Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: morvanta-strip")) << help.out;
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("morvanta-strip ")) << version.out;
}

TEST_F(FilterBehaviour, OutputFile) {
  Spit(Path("in.pas"), "a {b} c\n");
  Spit(Path("out.pas"), "old content that is longer\n");
  EXPECT_EQ(Run({"-o", Path("out.pas"), Path("in.pas")}).status, 0);
  EXPECT_EQ(Slurp(Path("out.pas")), "a  c\n");
}

TEST_F(FilterBehaviour, OutputThatIsAnInputIsRefused) {
  Spit(Path("in.pas"), "a {b} c\n");
  const Result r = Run({"-o", Path("in.pas"), Path("in.pas")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("in.pas").string() + ": input file is output file\n");
  EXPECT_EQ(Slurp(Path("in.pas")), "a {b} c\n");
}

TEST_F(CliTest, WriteErrorIsReported) {
  const Result r = Run({"-o", "/dev/full"}, "x\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morvanta-strip: /dev/full: No space left on device\n");
}

TEST_F(CliTest, BrokenPipeKeepsAnEarlierFailure) {
  Spit(Path("big.pas"), std::string(4 << 20, 'x'));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const Result r = Run({Path("missing.pas"), Path("big.pas")}, "", fds[1]);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "morvanta-strip: " + Path("missing.pas").string() + ": No such file or directory\n");
}

TEST_F(CliTest, ClosedStderrDoesNotLeakIntoTheOutput) {
  Spit(Path("good.pas"), "g {x}\n");
  closeStderr_ = true;
  const Result r = Run({"-o", Path("out.pas"), Path("missing.pas"), Path("good.pas")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Slurp(Path("out.pas")), "g \n");
}

TEST_F(CliTest, BrokenPipeEndsQuietly) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const Result r = Run({}, std::string(4 << 20, 'x'), fds[1]);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, InPlaceRewritesAtomicallyAndKeepsMode) {
  Spit(Path("a.pas"), "x := 1; { c }\r\n// gone\r\n");
  fs::permissions(Path("a.pas"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Spit(Path("b.pas"), "plain;\n");
  const auto before = fs::last_write_time(Path("b.pas")) - std::chrono::hours(1);
  fs::last_write_time(Path("b.pas"), before);

  const Result r = Run({"-i", "-e", Path("a.pas"), Path("b.pas")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(Path("a.pas")), "x := 1; \r\n");
  EXPECT_EQ(fs::status(Path("a.pas")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A file with nothing to remove is not rewritten.
  EXPECT_EQ(fs::last_write_time(Path("b.pas")), before);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"a.pas", "b.pas"}));
}

// A read-only file: Windows will not have it replaced, so it is reported
// and left alone; POSIX guards a name by its folder, so it is replaced
// with its mode kept. Either way no temporary file stays, and one with
// nothing to remove is no error.
TEST_F(FilterBehaviour, InPlaceReplacesWholeOrLeavesAlone) {
  Spit(Path("Übung.pas"), "x := 1; { c }\r\n// gone\r\n");
  Spit(Path("plain.pas"), "plain;\n");
  Spit(Path("ro.pas"), "y; { c }\n");
  Spit(Path("ro-plain.pas"), "z;\n");
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read;
  fs::permissions(Path("ro.pas"), readOnly);
  fs::permissions(Path("ro-plain.pas"), readOnly);
  const Result r =
      Run({"-i", "-e", Path("Übung.pas"), Path("ro.pas"), Path("ro-plain.pas"), Path("plain.pas")});
  EXPECT_EQ(Slurp(Path("ro-plain.pas")), "z;\n");
  EXPECT_EQ(Slurp(Path("Übung.pas")), "x := 1; \r\n");
  EXPECT_EQ(Slurp(Path("plain.pas")), "plain;\n");
  if (ForWindows()) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "morvanta-strip: " + Path("ro.pas").string() +
                         ": file is read-only; left unchanged\n");
    EXPECT_EQ(Slurp(Path("ro.pas")), "y; { c }\n");
  } else {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(Path("ro.pas")), "y; \n");
    EXPECT_EQ(fs::status(Path("ro.pas")).permissions(), readOnly);
  }
  EXPECT_EQ(Listing(),
            (std::vector<std::string>{"plain.pas", "ro-plain.pas", "ro.pas", "Übung.pas"}));
}

TEST_F(CliTest, WriteFailureLeavesOriginalAndNoTemporary) {
  // A file size limit makes writing the larger output fail, even for root.
  const std::string big = "a {b}\n" + std::string(8192, 'x') + "\n";
  Spit(Path("big.pas"), big);
  Spit(Path("ok.pas"), "c {d}\n");
  Spit(Path("out.pas"), "old\n");
  prefix_ = {"prlimit", "--fsize=4096", "--"};
  const Result inPlace = Run({"-i", Path("big.pas"), Path("ok.pas")});
  EXPECT_EQ(inPlace.status, 1);
  EXPECT_EQ(inPlace.err, "morvanta-strip: " + Path("big.pas").string() + ": File too large\n");
  EXPECT_EQ(Slurp(Path("big.pas")), big);
  EXPECT_EQ(Slurp(Path("ok.pas")), "c \n");

  const Result output = Run({"-o", Path("out.pas"), Path("ok.pas"), Path("big.pas")});
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.err, "morvanta-strip: " + Path("out.pas").string() + ": File too large\n");
  EXPECT_EQ(Slurp(Path("out.pas")), "old\n");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"big.pas", "ok.pas", "out.pas"}));
}

TEST_F(CliTest, InPlaceRefusesWhatIsNotARegularFile) {
  ASSERT_EQ(::mkfifo(Path("fifo.pas").c_str(), 0644), 0);
  fs::create_directory(Path("dir.pas"));
  const Result r = Run({"-i", Path("fifo.pas"), "/dev/null", Path("dir.pas")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("fifo.pas").string() + ": not a regular file\n" +
                       "morvanta-strip: /dev/null: not a regular file\n" +
                       "morvanta-strip: " + Path("dir.pas").string() + ": Is a directory\n");
}

TEST_F(CliTest, LineTooLongForMemoryIsReportedAndTheBatchGoesOn) {
  fs::create_directory(Path("src"));
  Spit(Path("src/a.pas"), "a {x}\n");
  Spit(Path("src/z.pas"), "z {x}\n");
  // One line of a gigabyte, and no room for it.
  Spit(Path("src/huge.pas"), "");
  fs::resize_file(Path("src/huge.pas"), std::uintmax_t{1} << 30);
  prefix_ = {"prlimit", "--as=400000000", "--"};
  const Result r = Run({"-r", "-q", "-o", Path("out"), Path("src")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("src/huge.pas").string() +
                       ": line too long to hold in memory\n");
  EXPECT_EQ(Slurp(Path("out/a.pas")), "a \n");
  EXPECT_EQ(Slurp(Path("out/z.pas")), "z \n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Path("out"))) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.pas", "z.pas"}));
}

TEST_F(CliTest, InPlaceInReadOnlyDirectory) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind root";
  }
  fs::create_directory(Path("ro"));
  Spit(Path("ro/a.pas"), "a {b}\n");
  fs::permissions(Path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  const Result r = Run({"-i", Path("ro/a.pas")});
  fs::permissions(Path("ro"), fs::perms::owner_all);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("ro/a.pas").string() + ": Permission denied\n");
  EXPECT_EQ(Slurp(Path("ro/a.pas")), "a {b}\n");
  EXPECT_EQ(fs::directory_iterator(Path("ro"))->path().filename(), "a.pas");
}

// A tree with nested folders, extensions in mixed case, a hidden folder, a
// file of another kind, a symbolic link loop and a linked file.
void MakeTree(const fs::path& src) {
  fs::create_directories(src / "sub/deep");
  fs::create_directories(src / ".hidden");
  Spit(src / "A.PAS", "a {1}\n");
  Spit(src / "sub/b.Pp", "b // 2\n");
  Spit(src / "sub/deep/c.inc", "c (*3*)\n");
  Spit(src / "sub/plain.lpr", "program p;\n");
  Spit(src / ".hidden/h.pas", "h {4}\n");
  Spit(src / "notes.txt", "n {5}\n");
  fs::create_directory_symlink("..", src / "sub/loop");
  fs::create_symlink("../A.PAS", src / "sub/link.pas");
}

TEST_F(CliTest, RecursiveWalksPascalFilesInOrder) {
  MakeTree(Path("src"));
  const Result all = Run({"-r", Path("src")});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, "a \nb \nc \nprogram p;\n");
  EXPECT_EQ(all.err, "");

  const Result other = Run({"--recursive", "--ext=.TXT,inc", Path("src")});
  EXPECT_EQ(other.out, "n \nc \n");

  const Result intoDir = Run({"-r", "-e", "-o", Path("out"), Path("src")});
  EXPECT_EQ(intoDir.status, 0) << intoDir.err;
  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(Path("out"))) {
    if (entry.is_regular_file()) {
      written.push_back(fs::relative(entry.path(), Path("out")));
    }
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written,
            (std::vector<std::string>{"A.PAS", "sub/b.Pp", "sub/deep/c.inc", "sub/plain.lpr"}));
  EXPECT_EQ(Slurp(Path("out/sub/deep/c.inc")), "c \n");

  // A second tree with a file of the same relative name does not overwrite.
  fs::create_directories(Path("more"));
  Spit(Path("more/A.PAS"), "other\n");
  const Result clash = Run({"-r", "-o", Path("out2"), Path("src"), Path("more")});
  EXPECT_EQ(clash.status, 1);
  EXPECT_EQ(clash.err, "morvanta-strip: " + Path("more/A.PAS").string() +
                           ": would overwrite the output of " + Path("src/A.PAS").string() + "\n");
  EXPECT_EQ(Slurp(Path("out2/A.PAS")), "a \n");
}

// Extensions in any case, names in any script, hidden folders and other
// files left out; in the byte order of the names' UTF-8.
TEST_F(FilterBehaviour, RecursiveTakesAnyCaseAndAnyName) {
  fs::create_directories(Path("src/Sub"));
  fs::create_directories(Path("src/.git"));
  Spit(Path("src/Übung.PAS"), "u {1}\n");
  Spit(Path("src/日本.pas"), "n // 2\n");
  Spit(Path("src/Sub/x.Inc"), "x (*3*)\n");
  Spit(Path("src/.git/h.pas"), "h {4}\n");
  Spit(Path("src/notes.txt"), "t {5}\n");
  const Result all = Run({"-r", Path("src")});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, "x \nu \nn \n");

  const Result into = Run({"-r", "-o", Path("out"), Path("src")});
  EXPECT_EQ(into.status, 0) << into.err;
  EXPECT_EQ(Slurp(Path("out/Übung.PAS")), "u \n");
  EXPECT_EQ(Slurp(Path("out/日本.pas")), "n \n");
  EXPECT_EQ(Slurp(Path("out/Sub/x.Inc")), "x \n");
  EXPECT_FALSE(fs::exists(Path("out/.git")));
  EXPECT_FALSE(fs::exists(Path("out/notes.txt")));
}

// An output folder that is, or holds, the inputs: no input is written over,
// and the output is not taken as input on the next run.
TEST_F(CliTest, OutputFolderNeverWritesOverAnInput) {
  fs::create_directories(Path("src/sub"));
  Spit(Path("src/a.pas"), "a {1}\n");
  Spit(Path("src/sub/b.pas"), "b {2}\n");
  const Result same = Run({"-r", "-o", Path("src"), Path("src")});
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(same.err, "morvanta-strip: " + Path("src/a.pas").string() +
                          ": input file is output file\n" + "morvanta-strip: " +
                          Path("src/sub/b.pas").string() + ": input file is output file\n");
  EXPECT_EQ(Slurp(Path("src/a.pas")), "a {1}\n");

  const Result named = Run({"-r", "-o", dir_ / "src/.", Path("src/a.pas")});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(Slurp(Path("src/a.pas")), "a {1}\n");

  for (int run = 0; run < 2; ++run) {
    const Result inside = Run({"-r", "-o", Path("src/out"), Path("src")});
    EXPECT_EQ(inside.status, 0) << inside.err;
  }
  EXPECT_FALSE(fs::exists(Path("src/out/out")));
  EXPECT_EQ(Slurp(Path("src/out/sub/b.pas")), "b \n");
}

TEST_F(CliTest, LinkedFolderInOutputIsNotFollowed) {
  fs::create_directories(Path("src/sub"));
  Spit(Path("src/sub/b.pas"), "b {2}\n");
  fs::create_directories(Path("victim"));
  Spit(Path("victim/b.pas"), "victim's\n");
  fs::create_directories(Path("out"));
  fs::create_directory_symlink("../victim", Path("out/sub"));
  const Result r = Run({"-r", "-o", Path("out"), Path("src")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("out/sub").string() +
                       ": not a folder (a symbolic link or a file); nothing written there\n");
  EXPECT_EQ(Slurp(Path("victim/b.pas")), "victim's\n");
}

TEST_F(CliTest, RecursiveInPlaceLeavesUnchangedFilesAlone) {
  MakeTree(Path("src"));
  const auto before = fs::last_write_time(Path("src/sub/plain.lpr")) - std::chrono::hours(1);
  fs::last_write_time(Path("src/sub/plain.lpr"), before);
  const Result r = Run({"-r", "-i", Path("src")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(Path("src/sub/b.Pp")), "b \n");
  EXPECT_EQ(Slurp(Path("src/.hidden/h.pas")), "h {4}\n");
  EXPECT_EQ(Slurp(Path("src/notes.txt")), "n {5}\n");
  EXPECT_TRUE(fs::is_symlink(Path("src/sub/link.pas")));
  EXPECT_EQ(fs::last_write_time(Path("src/sub/plain.lpr")), before);
}

TEST_F(CliTest, RecursiveReportsWhatItCannotReadAndGoesOn) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind root";
  }
  MakeTree(Path("src"));
  fs::permissions(Path("src/A.PAS"), fs::perms::none);
  fs::permissions(Path("src/sub/deep"), fs::perms::none);
  const Result r = Run({"-r", Path("src")});
  fs::permissions(Path("src/sub/deep"), fs::perms::owner_all);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "b \nprogram p;\n");
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("src/sub/deep").string() + ": Permission denied\n" +
                       "morvanta-strip: " + Path("src/A.PAS").string() + ": Permission denied\n");
}

}  // namespace
