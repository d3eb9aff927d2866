// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built morvanta-strip as a user would, through its streams, files
// and exit status. The suites LineEnds/CliStreamTest, FilterBehaviour and
// */ScenarioTest hold on every system: with MORVANTA_STRIP_COMMAND set
// (such as "wine build-win/bin/morvanta-strip.exe") they run against that
// command instead.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempFolder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The filter as a command line: this build's, or MORVANTA_STRIP_COMMAND's
// words, which may end with options for every run (--jobs=4).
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
  const std::vector<std::string> words = FilterCommand();
  return std::any_of(words.begin(), words.end(),
                     [](const std::string& word) { return word.ends_with(".exe"); });
}

// Whether it is the npm package's command, morvanta-strip-js.
bool ForNode() {
  const std::vector<std::string> words = FilterCommand();
  return std::any_of(words.begin(), words.end(), [](const std::string& word) {
    return word.ends_with(".cjs") || word.ends_with("morvanta-strip-js");
  });
}

// Under AddressSanitizer most of the filter's memory is the sanitizer's
// own shadow, which ulimit and the resident size count too: the tests that
// bound the filter's memory cannot judge it there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
#define SKIP_UNDER_SANITIZERS()                                          \
  if (kSanitized) {                                                      \
    GTEST_SKIP() << "the sanitizers' shadow memory is not the filter's"; \
  }

struct Result {
  int status = -1;
  long maxRssKb = 0;
  std::string out;
  std::string err;
};

class CliTest : public TempFolderTest {
 public:
  enum class Stdin { File, Pipe, Closed, Terminal };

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
    int feed[2] = {-1, -1};
    int terminal = -1;  // a pseudo-terminal's master side, typed into
    if (stdin_ == Stdin::Terminal) {
      terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      EXPECT_TRUE(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
      posix_spawn_file_actions_addopen(&actions, 0, ::ptsname(terminal), O_RDONLY | O_NOCTTY, 0);
    } else if (stdin_ == Stdin::Closed) {
      posix_spawn_file_actions_addclose(&actions, 0);
    } else if (stdin_ == Stdin::Pipe && ::pipe2(feed, O_CLOEXEC) == 0) {
      std::signal(SIGPIPE, SIG_IGN);  // a filter may stop reading early
      posix_spawn_file_actions_adddup2(&actions, feed[0], 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, Path(".stdin").c_str(), O_RDONLY, 0);
    }
    if (!cwd_.empty()) {
      posix_spawn_file_actions_addchdir_np(&actions, cwd_.c_str());
    }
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
    if (feed[0] >= 0) {
      ::close(feed[0]);
      std::thread([fd = feed[1], input] {
        for (std::string_view rest = input; !rest.empty();) {
          const ssize_t wrote = ::write(fd, rest.data(), rest.size());
          if (wrote <= 0) {
            break;
          }
          rest.remove_prefix(static_cast<std::size_t>(wrote));
        }
        ::close(fd);
      }).detach();
    }
    if (terminal >= 0) {
      // The line as typed, then Ctrl+D at the start of the next.
      const std::string typed = std::string(input) + "\x04";
      EXPECT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    }
    running_ = pid;
    int wstatus = 0;
    struct rusage usage {};
    ::wait4(pid, &wstatus, 0, &usage);
    running_ = 0;
    if (terminal >= 0) {
      ::close(terminal);
    }
    result.maxRssKb = usage.ru_maxrss;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.out = stdoutFd >= 0 ? "" : Slurp(Path(".stdout"));
    result.err = closeStderr_ ? "" : Slurp(Path(".stderr"));
    if (ForNode()) {
      // The npm package's command says its own name where the filter says
      // morvanta-strip; the rest of its words are the filter's.
      for (std::string* text : {&result.out, &result.err}) {
        for (std::size_t at = 0; (at = text->find("morvanta-strip-js", at)) != std::string::npos;) {
          text->erase(at + 14, 3);
        }
      }
    }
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

  // Names in the work directory with their contents, below `folder`.
  std::map<std::string, std::string> Tree(const std::string& folder) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(Path(folder))) {
      if (entry.is_regular_file() || entry.is_symlink()) {
        files[fs::relative(entry.path(), dir_).generic_string()] =
            entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                               : Slurp(entry.path());
      }
    }
    return files;
  }

  // Runs the filter with `args` while a thread watches `path` with inotify
  // for `mask`: at the first event `when` takes, the filter is stopped,
  // `act(event)` runs (another program's save, say), and the filter goes on.
  Result RunWhileWatching(const std::vector<std::string>& args, const fs::path& path,
                          std::uint32_t mask, std::function<bool(const inotify_event&)> when,
                          std::function<void(const inotify_event&)> act) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    EXPECT_GE(::inotify_add_watch(watch, path.c_str(), mask), 0);
    std::atomic<bool> done = false;
    std::thread watcher([&] {
      alignas(inotify_event) char events[4096];
      while (!done) {
        pollfd ready{watch, POLLIN, 0};
        const ssize_t got = ::poll(&ready, 1, 100) > 0 ? ::read(watch, events, sizeof events) : 0;
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          if (!when(*event)) {
            continue;
          }
          while (running_ == 0 && !done) {
            std::this_thread::yield();
          }
          const pid_t filter = running_;
          if (filter == 0) {
            return;
          }
          ::kill(filter, SIGSTOP);
          int status = 0;
          ::waitpid(filter, &status, WUNTRACED);
          act(*event);
          ::kill(filter, SIGCONT);
          return;
        }
      }
    });
    const Result r = Run(args);
    done = true;
    watcher.join();
    ::close(watch);
    return r;
  }

  std::vector<std::string> prefix_;  // a command that runs the filter, such as prlimit
  bool closeStderr_ = false;
  Stdin stdin_ = Stdin::File;       // how `Run`'s input reaches the filter
  std::string cwd_;                 // where the filter runs, when not here
  std::atomic<pid_t> running_ = 0;  // the filter while `Run` waits for it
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
  std::string name;
  std::vector<std::string> args = {};
  std::string input = {};
  std::string expected = {};
  friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
};

// A text of the shared table: bytes written with \r \n \t \0 \\ and \xHH.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (const char c = text[++i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
        out += '\0';
        break;
      case 'x':
        out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        i += 2;
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The filter's table of line ends and encodings, which the npm package's
// tests run too (tests/support/line-ends.tsv).
std::vector<StreamCase> LineEndCases() {
  std::ifstream in(MORVANTA_LINE_ENDS_TABLE);
  std::vector<StreamCase> cases;
  std::string row;
  while (std::getline(in, row)) {
    if (row.empty() || row[0] == '#') {
      continue;
    }
    std::vector<std::string> columns;
    std::istringstream split(row);
    for (std::string column; std::getline(split, column, '\t');) {
      columns.push_back(column);
    }
    columns.resize(5);
    StreamCase c{
        .name = columns[0], .input = Unescape(columns[3]), .expected = Unescape(columns[4])};
    std::istringstream words(columns[1]);
    for (std::string word; words >> word;) {
      c.args.push_back(word);
    }
    if (columns[2] != "-") {
      const bool big = columns[2] == "utf-16be";
      c.input = Utf16(big, c.input);
      c.expected = Utf16(big, c.expected);
    }
    cases.push_back(std::move(c));
  }
  if (cases.empty()) {
    // A table that cannot be read fails as a case, not as no case.
    cases.push_back(
        {.name = "TableUnreadable", .expected = "the table at " MORVANTA_LINE_ENDS_TABLE});
  }
  return cases;
}

class CliStreamTest : public CliTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(CliStreamTest, StdinToStdout) {
  const StreamCase& c = GetParam();
  const Result r = Run(c.args, c.input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, c.expected);
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(LineEnds, CliStreamTest, ::testing::ValuesIn(LineEndCases()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                           return info.param.name;
                         });

// The rows of a table of ours, split into tab-separated columns; comments
// and blank lines are passed over.
std::vector<std::vector<std::string>> TableRows(const char* path, std::size_t columns) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  for (std::string row; std::getline(in, row);) {
    if (row.empty() || row[0] == '#') {
      continue;
    }
    std::vector<std::string> split(1);
    for (const char c : row) {
      if (c == '\t') {
        split.emplace_back();
      } else {
        split.back() += c;
      }
    }
    split.resize(columns);
    rows.push_back(std::move(split));
  }
  return rows;
}

struct IncludeCase {
  std::string name;
  std::vector<std::string> args = {};
  std::map<std::string, std::string> files = {};
  std::string input = {};
  std::string output = {};
  int status = 0;
  friend void PrintTo(const IncludeCase& c, std::ostream* os) { *os << c.name; }
};

// The compiler's include search, which the npm package's tests run too
// (tests/support/include-search.tsv).
std::vector<IncludeCase> IncludeSearchCases() {
  std::vector<IncludeCase> cases;
  for (const std::vector<std::string>& row : TableRows(MORVANTA_INCLUDE_SEARCH_TABLE, 6)) {
    IncludeCase c{.name = row[0],
                  .input = Unescape(row[3]),
                  .output = Unescape(row[4]),
                  .status = std::atoi(row[5].c_str())};
    std::istringstream words(row[1]);
    for (std::string word; words >> word;) {
      c.args.push_back(word);
    }
    std::istringstream files(row[2]);
    for (std::string file; std::getline(files, file, '|');) {
      const std::size_t equals = file.find('=');
      c.files[file.substr(0, equals)] = Unescape(file.substr(equals + 1));
    }
    cases.push_back(std::move(c));
  }
  if (cases.empty()) {
    cases.push_back({.name = "TableUnreadable", .output = MORVANTA_INCLUDE_SEARCH_TABLE});
  }
  return cases;
}

class IncludeSearchTest : public CliTest, public ::testing::WithParamInterface<IncludeCase> {};

TEST_P(IncludeSearchTest, FindsWhatTheCompilerFinds) {
  const IncludeCase& c = GetParam();
  for (const auto& [name, text] : c.files) {
    fs::create_directories(Path(name).parent_path());
    Spit(Path(name), text);
  }
  Spit(Path("p.pas"), c.input);
  std::vector<std::string> args = {"-x"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back("p.pas");
  cwd_ = dir_.string();
  const Result r = Run(args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, c.output);
  EXPECT_EQ(r.err.empty(), c.status == 0) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Table, IncludeSearchTest, ::testing::ValuesIn(IncludeSearchCases()),
                         [](const ::testing::TestParamInfo<IncludeCase>& info) {
                           return info.param.name;
                         });

// A run of the filter on files it is given, and what it must leave. In
// the names of files and in arguments, messages and outputs, "@" stands
// for the work folder. A row holds on every system unless `linuxOnly`;
// where Windows differs, the `windows...` fields say how.
struct Scenario {
  const char* name = "";
  std::map<std::string, std::string> files = {};  // made before the run
  std::vector<std::string> args = {};
  std::string input = {};  // on standard input
  int status = 0;
  std::string out = {};
  std::string err = {};
  std::map<std::string, std::string> after = {};  // files as they must be after it, "" for gone
  CliTest::Stdin feed = CliTest::Stdin::File;
  std::vector<std::string> links = {};  // "name -> target", made before the run
  bool linuxOnly = false;
  int windowsStatus = -1;                                // -1: as `status`
  const char* windowsErr = nullptr;                      // nullptr: as `err`
  std::map<std::string, std::string> windowsAfter = {};  // more or other files than `after`
  // Why morvanta-strip-js rightly differs, as its README says; the row is
  // then not run against it.
  const char* nodeDiffers = nullptr;
  friend void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }
};

class ScenarioTest : public CliTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  std::string At(std::string text) const {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
      text.replace(at, 1, dir_.string());
    }
    return text;
  }
};

TEST_P(ScenarioTest, LeavesWhatItMust) {
  const Scenario& c = GetParam();
  if (c.linuxOnly && ForWindows()) {
    GTEST_SKIP() << "a Linux behaviour";
  }
  if (c.nodeDiffers != nullptr && ForNode()) {
    GTEST_SKIP() << c.nodeDiffers;
  }
  for (const auto& [name, text] : c.files) {
    fs::create_directories(Path(name).parent_path());
    Spit(Path(name), text);
  }
  for (const std::string& link : c.links) {
    const std::size_t arrow = link.find(" -> ");
    fs::create_directories(Path(link.substr(0, arrow)).parent_path());
    fs::create_symlink(link.substr(arrow + 4), Path(link.substr(0, arrow)));
  }
  std::vector<std::string> args;
  for (const std::string& arg : c.args) {
    args.push_back(At(arg));
  }
  stdin_ = c.feed;
  const Result r = Run(args, c.input);
  const bool windows = ForWindows();
  EXPECT_EQ(r.status, windows && c.windowsStatus >= 0 ? c.windowsStatus : c.status) << r.err;
  // A walk on Windows names files with its separator, which
  // WalkedNamesAndHelpAreTheSystemsOwn checks; the rows name them with '/'.
  const auto slashes = [windows](std::string text) {
    if (windows) {
      std::replace(text.begin(), text.end(), '\\', '/');
    }
    return text;
  };
  EXPECT_EQ(slashes(r.out), At(c.out));
  EXPECT_EQ(slashes(r.err), At(windows && c.windowsErr ? c.windowsErr : c.err));
  std::map<std::string, std::string> after = c.after;
  if (windows) {
    for (const auto& [name, text] : c.windowsAfter) {
      after[name] = text;
    }
  }
  for (const auto& [name, text] : after) {
    if (text.empty()) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(Path(name)))) << name;
    } else if (text.starts_with("-> ")) {
      EXPECT_TRUE(fs::is_symlink(Path(name))) << name;
    } else {
      EXPECT_EQ(Slurp(Path(name)), text) << name;
    }
  }
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".morvanta-strip-"))
        << "temporary file left: " << entry.path();
  }
}

// What morvanta-strip-js refuses, naming the native filter.
constexpr const char* kNativeOutput = "-o is the native filter's";
constexpr const char* kNativeWalk = "-r is the native filter's";
constexpr const char* kNativeDiff = "--diff is the native filter's";

// -o FILE is written only when every input was read whole.
// clang-format off
INSTANTIATE_TEST_SUITE_P(OutputFile, ScenarioTest, ::testing::Values(
    Scenario{.name = "MissingInputKeepsTheOldOutput",
        .files = {{"out.pas", "keep\n"}, {"a.pas", "a {x}\n"}},
        .args = {"-o", "@/out.pas", "@/a.pas", "@/nosuch.pas"},
        .status = 1,
        .err = "morvanta-strip: @/nosuch.pas: No such file or directory\n"
               "morvanta-strip: @/out.pas: not written, as an input could not be read; "
               "left as it was\n",
        .after = {{"out.pas", "keep\n"}},
        .nodeDiffers = kNativeOutput},
    Scenario{.name = "FolderAmongTheInputsMakesNoOutput",
        .files = {{"a.pas", "a {x}\n"}, {"dir/b.pas", "b\n"}},
        .args = {"-o", "@/new.pas", "@/a.pas", "@/dir"},
        .status = 1,
        .err = "morvanta-strip: @/dir: Is a directory (use -r)\n"
               "morvanta-strip: @/new.pas: not written, as an input could not be read; "
               "left as it was\n",
        .after = {{"new.pas", ""}},
        .nodeDiffers = kNativeOutput},
    Scenario{.name = "ClosedStandardInputIsNoEmptyInput",
        .files = {{"out.pas", "keep\n"}},
        .args = {"-o", "@/out.pas"},
        .status = 1,
        .err = "morvanta-strip: standard input: Bad file descriptor\n"
               "morvanta-strip: @/out.pas: not written, as an input could not be read; "
               "left as it was\n",
        .after = {{"out.pas", "keep\n"}},
        .feed = CliTest::Stdin::Closed,
        // Wine hands the program a handle that fails to read.
        .windowsErr = "morvanta-strip: -: Invalid argument\n"
                      "morvanta-strip: @/out.pas: not written, as an input could not be read; "
                      "left as it was\n",
        .nodeDiffers = kNativeOutput},
    Scenario{.name = "DeviceTakesWhatWasRead",
        .files = {{"a.pas", "a {x}\n"}},
        .args = {"-o", "/dev/null", "@/a.pas", "@/nosuch.pas"},
        .status = 1,
        .err = "morvanta-strip: @/nosuch.pas: No such file or directory\n",
        .linuxOnly = true,
        .nodeDiffers = kNativeOutput},
    Scenario{.name = "AllInputsReadReplaceIt",
        .files = {{"out.pas", "keep\n"}, {"a.pas", "a {x}\n"}},
        .args = {"-o", "@/out.pas", "@/a.pas", "-"},
        .input = "b // y\n",
        .after = {{"out.pas", "a \nb \n"}},
        .nodeDiffers = kNativeOutput}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// A mark that announces an encoding the filter cannot write back is refused
// before a byte goes out; UTF-16 without a mark is bytes, as documented.
INSTANTIATE_TEST_SUITE_P(Encodings, ScenarioTest, ::testing::Values(
    Scenario{.name = "Utf32LeLeftAsItWas",
        .files = {{"u.pas", std::string("\xFF\xFE\0\0x\0\0\0{\0\0\0}\0\0\0", 16)}},
        .args = {"-i", "@/u.pas"},
        .status = 1,
        .err = "morvanta-strip: @/u.pas: UTF-32 text, which is not stripped; "
               "convert it to UTF-8 first\n",
        .after = {{"u.pas", std::string("\xFF\xFE\0\0x\0\0\0{\0\0\0}\0\0\0", 16)}}},
    Scenario{.name = "Utf32BeWritesNothing",
        .args = {"-"},
        .input = std::string("\0\0\xFE\xFF\0\0\0x\0\0\0{\0\0\0}", 16),
        .status = 1,
        .err = "morvanta-strip: -: UTF-32 text, which is not stripped; convert it to UTF-8 first\n"},
    Scenario{.name = "Utf16WithNulFirstIsUtf16",
        .args = {"-"},
        .input = std::string("\xFF\xFEx\0{\0}\0", 8),
        .out = std::string("\xFF\xFEx\0", 4)}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// What the Windows build once got wrong, held on every system: Wine runs
// these rows against morvanta-strip.exe.
INSTANTIATE_TEST_SUITE_P(Windows, ScenarioTest, ::testing::Values(
    // ReplaceFileW moved A.pas away and then took a.pas for its name.
    Scenario{.name = "InPlaceBesideACaseTwin",
        .files = {{"A.pas", "unit Upper; { c }\r\n"}, {"a.pas", "unit lower; { c }\r\n"}},
        .args = {"-i", "@/A.pas"},
        .after = {{"A.pas", "unit Upper; \r\n"}, {"a.pas", "unit lower; { c }\r\n"}}},
    // Wine does not mark a Unix link as a reparse point.
    Scenario{.name = "LinksInATreeAreNotFollowed",
        .files = {{"elsewhere/shared.pas", "unit shared; { c }\r\n"},
                  {"other/o.pas", "o { c }\n"}, {"tree/t.pas", "t { c }\n"}},
        .args = {"-r", "-i", "@/tree"},
        .after = {{"elsewhere/shared.pas", "unit shared; { c }\r\n"},
                  {"tree/link.pas", "-> link"}, {"other/o.pas", "o { c }\n"},
                  {"tree/t.pas", "t \n"}},
        .links = {"tree/link.pas -> ../elsewhere/shared.pas", "tree/dir -> ../other"},
        .nodeDiffers = kNativeWalk},
    // A link named by -i or -o is written through: what it leads to is
    // replaced, and the link stays.
    Scenario{.name = "NamedLinksAreWrittenThrough",
        .files = {{"elsewhere/shared.pas", "unit shared; { c }\r\n"}},
        .args = {"-i", "@/tree/link.pas"},
        .after = {{"elsewhere/shared.pas", "unit shared; \r\n"}, {"tree/link.pas", "-> link"}},
        .links = {"tree/link.pas -> ../elsewhere/shared.pas"}},
    Scenario{.name = "NamedOutputLinkIsWrittenThrough",
        .files = {{"elsewhere/out.pas", "old\n"}, {"a.pas", "a { c }\n"}},
        .args = {"-o", "@/tree/out.pas", "@/a.pas"},
        .after = {{"elsewhere/out.pas", "a \n"}, {"tree/out.pas", "-> link"}},
        .links = {"tree/out.pas -> ../elsewhere/out.pas"},
        .nodeDiffers = kNativeOutput},
    // Outputs that one file system takes for one name: the first keeps it.
    Scenario{.name = "OutputsThatDifferInCaseOnly",
        .files = {{"src/A.pas", "A {c}\n"}, {"src/a.pas", "a {c}\n"}},
        .args = {"-r", "-o", "@/out", "@/src"},
        .after = {{"out/A.pas", "A \n"}, {"out/a.pas", "a \n"}},
        .windowsStatus = 1,
        .windowsErr = "morvanta-strip: @/src/a.pas: would overwrite the output of @/src/A.pas\n",
        .windowsAfter = {{"out/a.pas", ""}},
        .nodeDiffers = kNativeOutput},
    // Without a \\?\ path Windows reads "dir." as "dir".
    Scenario{.name = "FolderNamesEndingInADot",
        .files = {{"t/dir./f.pas", "x {c}\n"}, {"t/dir/f.pas", "y;\n"}},
        .args = {"--check", "-r", "@/t"},
        .status = 1,
        .out = "@/t/dir./f.pas\n",
        .nodeDiffers = kNativeWalk},
    // A wildcard in an option's value is the user's, not a list of files.
    Scenario{.name = "WildcardInAnOptionValueStaysAsWritten",
        .files = {{"keep.txt", "keep\n"}, {"x.pas", "k {c}\n"}},
        .args = {"-x", "-D", "*.txt", "-o", "@/*.txt", "@/x.pas"},
        .after = {{"keep.txt", "keep\n"}, {"*.txt", "k\n"}},
        .windowsStatus = 1,
        .windowsErr = "morvanta-strip: @/*.txt: No such file or directory\n",
        .windowsAfter = {{"*.txt", ""}},
        .nodeDiffers = kNativeOutput}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// Standard input follows its include files as a file in the current folder
// would, so an editor's filter strips as the compiler reads.
INSTANTIATE_TEST_SUITE_P(ExactIncludes, ScenarioTest, ::testing::Values(
    // An {$if} the engine cannot decide is told of with -v, once a file.
    Scenario{.name = "UndecidedConditionIsToldOfWithVerbose",
        .files = {{"u.pas", "{$if declared(TFoo)}{$mode objfpc}{$endif}\n"
                            "{$if declared(TBar)}{$endif}\n{ a { b } c } x\n"}},
        .args = {"-x", "-v", "@/u.pas"},
        .out = "{$if declared(TFoo)}{$mode objfpc}{$endif}\n{$if declared(TBar)}{$endif}\n c } x\n",
        .err = "morvanta-strip: @/u.pas: an {$if} condition whose value cannot be known here; "
               "a mode directive under it does not count\n"},
    Scenario{.name = "StandardInputFollowsIncludes",
        .files = {{"inc/defs.inc", "{$MODE DELPHI}\n"}},
        .args = {"-x", "--dialect=fpc", "-I", "@/inc"},
        .input = "{$I defs.inc}\nprogram q;\nbegin\n  { a { } writeln(1); { }\nend.\n",
        .out = "{$I defs.inc}\nprogram q;\nbegin\n   writeln(1);\nend.\n"}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// With -r and --exact, the contexts where include files are included are
// learnt in the pass that strips, so an input is read once and streamed.
INSTANTIATE_TEST_SUITE_P(RecursiveExact, ScenarioTest, ::testing::Values(
    // What "^" first in an include file is, its includer's last token
    // decides; stripped on its own, the file is left as it is.
    Scenario{.name = "CaretFirstInAnIncludeFileIsLeft",
        .files = {{"src/p.pas", "i := q\n{$I deref.inc}\n"}, {"src/deref.inc", "^{ c } ; { d }\n"}},
        .args = {"-r", "-x", "-i", "@/src"},
        .status = 3,
        .err = "morvanta-strip: @/src/deref.inc: a \"^\" before the first token of an include "
               "file, read as its includer reads it; the rest is left as it is\n",
        .after = {{"src/deref.inc", "^{ c } ; { d }\n"}},
        .nodeDiffers = kNativeWalk},
    Scenario{.name = "PipeIsReadOnce",
        .args = {"-r", "-x", "/dev/stdin"},
        .input = "a {x} b\n",
        .out = "a  b\n",
        .feed = CliTest::Stdin::Pipe,
        .linuxOnly = true,
        .nodeDiffers = kNativeWalk},
    Scenario{.name = "IncludeBeforeItsIncluderInTheOutput",
        .files = {{"src/a.inc", "{ a { b } c } x\n"}, {"src/b.pas", "{$mode objfpc}\n{$I a.inc}\n"}},
        .args = {"-r", "-x", "@/src"},
        .out = " x\n{$mode objfpc}\n{$I a.inc}\n",
        .nodeDiffers = kNativeWalk},
    Scenario{.name = "InPlaceIncludesAfterTheirIncluders",
        .files = {{"src/a.inc", "{ a { b } c } x\n"},
                  {"src/b.pas", "{$mode objfpc}\n{$I a.inc} // c\n"}},
        .args = {"-r", "-x", "-i", "@/src"},
        .after = {{"src/a.inc", " x\n"}, {"src/b.pas", "{$mode objfpc}\n{$I a.inc}\n"}},
        .nodeDiffers = kNativeWalk},
    // A mode an include sets after the header comes too late; an asm body
    // included in an Intel block is read with that block's reader.
    Scenario{.name = "IncludesKeepTheirIncludersPlace",
        .files = {{"src/p.pas", "unit p;\ninterface\nuses sysutils;\n{$I late.inc}\n"
                                "implementation\n{$asmmode intel}\nprocedure q; assembler;\n"
                                "asm\n{$I body.inc}\nend;\nend.\n"},
                  {"src/late.inc", "{$mode objfpc}\n{ a { b } c } x\n"},
                  {"src/body.inc", "db \"a\\\", \"{c}\" // c\n"}},
        .args = {"-r", "-x", "--dialect=delphi", "-i", "@/src"},
        .after = {{"src/late.inc", "{$mode objfpc}\n c } x\n"},
                  {"src/body.inc", "db \"a\\\", \"{c}\"\n"}},
        .nodeDiffers = kNativeWalk},
    // The rest of a file after a macro whose text the engine does not follow
    // stays as it is, and so does an include file read there.
    Scenario{.name = "AfterAMacroNotFollowedNothingChanges",
        .files = {{"src/m.pas", "{ a }\n{$define SKIP:=//}\n{ b }\n{$I m.inc}\n"},
                  {"src/m.inc", "SKIP { c }\n"}},
        .args = {"-r", "-x", "-i", "@/src"},
        .status = 3,
        .err = "morvanta-strip: @/src/m.pas: a macro whose text Morvanta cannot show to be "
               "harmless; it does not follow where it is used, so the rest is left as it is\n",
        .after = {{"src/m.pas", "\n{$define SKIP:=//}\n{ b }\n{$I m.inc}\n"},
                  {"src/m.inc", "SKIP { c }\n"}},
        .nodeDiffers = kNativeWalk},
    Scenario{.name = "CheckListsIncludesLast",
        .files = {{"src/a.inc", "{ a { b } c } x\n"}, {"src/b.pas", "{$mode objfpc}\n{$I a.inc} { c }\n"}},
        .args = {"--check", "-r", "-x", "@/src"},
        .status = 1,
        .out = "@/src/b.pas\n@/src/a.inc\n",
        .nodeDiffers = kNativeWalk}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });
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
  SKIP_UNDER_SANITIZERS();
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

// -r -x reads each input once, streamed, within the same memory as -x.
TEST_F(CliTest, RecursiveExactStreamsUnderAMemoryLimit) {
  SKIP_UNDER_SANITIZERS();
  const std::string line = "  Result := Items[I]; { the owner keeps it } // note\n";
  std::string block;
  while (block.size() < (std::size_t{1} << 20)) {
    block += line;
  }
  {
    std::ofstream out(Path("big.pas"), std::ios::binary);
    for (int i = 0; i < 64; ++i) {
      out << block;
    }
  }
  Spit(Path("body.inc"), "{ a }\n");
  prefix_ = {"prlimit", "--as=48000000", "--"};
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-r", "-x", "-o", Path("big.out"), Path("big.pas"), Path("body.inc")},
           {"-r", "-x", "-i", Path("big.pas"), Path("body.inc")}}) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << args[2] << ": " << r.err;
  }
  EXPECT_EQ(fs::file_size(Path("big.out/big.pas")), fs::file_size(Path("big.pas")));
  EXPECT_EQ(fs::file_size(Path("big.pas")), std::size_t{64} * (block.size() / line.size()) * 22);
}

// A changed line as long as the whole input, with one comment of each kind
// or with a comment every 64 bytes: --exact hands its kept pieces on as it
// finds them, and the classic engine cuts its comments out where the line
// lies. Neither holds a second copy.
TEST_F(CliTest, OneLongChangedLineCostsNoSecondCopy) {
  SKIP_UNDER_SANITIZERS();
  const std::size_t mib = std::size_t{1} << 20;
  {
    std::ofstream out(Path("long.pas"), std::ios::binary);
    for (const char c : {'a', 'b'}) {
      for (int i = 0; i < 32; ++i) {
        out << std::string(mib, c);
      }
      out << (c == 'a' ? "{ c }(* d *)" : "\n");
    }
    std::ofstream many(Path("many.pas"), std::ios::binary);
    const std::string piece = std::string(50, 'x') + " { c } (* d *)";
    for (std::size_t size = 0; size < 64 * mib; size += piece.size()) {
      many << piece;
    }
    many << "\n";
  }
  Spit(Path("small.pas"), "a{ c }(* d *)b\n");
  for (const char* engine : {"-x", "-e"}) {
    const Result small = Run({engine, Path("small.pas"), "-o", Path("small.out")});
    for (const char* name : {"long", "many"}) {
      const std::string input = std::string(name) + ".pas";
      const Result big = Run({engine, Path(input), "-o", Path("big.out")});
      EXPECT_EQ(big.status, 0) << engine << " " << name;
      EXPECT_LT(static_cast<double>(big.maxRssKb - small.maxRssKb), 1.2 * 64 * 1024)
          << engine << " " << name;
      if (name == std::string("long")) {
        EXPECT_EQ(fs::file_size(Path("big.out")), 64 * mib + (engine == std::string("-x") ? 2 : 1));
      }
    }
  }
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
                       Path("folder").string() + ": Is a directory (use -r)\n");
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

// A walk names its files as the system writes paths, and a Windows user's
// "/?" asks for help, as it does of every Windows program.
TEST_F(FilterBehaviour, WalkedNamesAndHelpAreTheSystemsOwn) {
  if (ForNode()) {
    GTEST_SKIP() << kNativeWalk;
  }
  fs::create_directories(Path("src/sub"));
  Spit(Path("src/sub/a.pas"), "a {1}\n");
  cwd_ = dir_.string();
  const Result walked = Run({"--check", "-r", "src"});
  EXPECT_EQ(walked.status, 1) << walked.err;
  EXPECT_EQ(walked.out, ForWindows() ? "src\\sub\\a.pas\n" : "src/sub/a.pas\n");
  const Result help = Run({"/?"});
  cwd_.clear();
  if (ForWindows()) {
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("Usage: morvanta-strip ")) << help.out;
  } else {
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err, "morvanta-strip: /?: No such file or directory\n");
  }
}

// A user who forgot the FILE is told that the filter waits for typing,
// and how to end it; a pipe or file on standard input is not talked to.
TEST_F(CliTest, TerminalOnStandardInputIsToldHowToEnd) {
  if (ForWindows()) {
    GTEST_SKIP() << "Wine gives no console for a pseudo-terminal";
  }
  stdin_ = Stdin::Terminal;
  const Result typed = Run({}, "a {x} b\n");
  EXPECT_EQ(typed.status, 0);
  EXPECT_EQ(typed.out, "a  b\n");
  EXPECT_EQ(typed.err, "morvanta-strip: reading standard input; end it with Ctrl+D (see --help)\n");
  stdin_ = Stdin::File;
  EXPECT_EQ(Run({}, "a {x} b\n").err, "");
}

TEST_F(CliTest, IncludeFilesCarryTheirModeAndMissingOnesAreNamed) {
  fs::create_directories(Path("inc"));
  Spit(Path("inc/mode.inc"), "{$mode objfpc} { not stripped here }\n");
  Spit(Path("unit1.pas"), "{$I mode.inc}{$I gone.inc}\n{ a { b } c } x\n{$I gone.inc}\n");
  // Named even without -v, with a status of its own: the output may then
  // differ from what the compiler sees. Once, however often it is asked for.
  const Result r = Run({"-x", "-I", Path("inc"), Path("unit1.pas")});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.out, "{$I mode.inc}{$I gone.inc}\n x\n{$I gone.inc}\n");
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("unit1.pas").string() +
                       ": include file 'gone.inc' not found; its mode changes are not followed\n");
  EXPECT_EQ(Slurp(Path("inc/mode.inc")), "{$mode objfpc} { not stripped here }\n");
}

// Lookups answered from a folder's listing still find every spelling the
// compiler tries: below a folder, in upper case, with a default extension,
// and names the listing does not answer for.
TEST_F(CliTest, IncludeFilesAreFoundInEveryCaseAndFolder) {
  fs::create_directories(Path("inc/SUB"));
  Spit(Path("inc/SUB/MODE.INC"), "{$mode objfpc}\n");
  Spit(Path("inc/odd~name.inc"), "{$mode objfpc}\n");
  Spit(Path("here.inc"), "{$mode objfpc}\n");
  for (const std::string directive :
       {"{$I Sub/Mode}", "{$I sub/mode.inc}", "{$I odd~name.inc}", "{$I HERE.inc}"}) {
    Spit(Path("unit1.pas"), directive + "\n{ a { b } c } x\n");
    const Result r = Run({"-x", "-I", Path("inc"), Path("unit1.pas")});
    EXPECT_EQ(r.status, 0) << directive << r.err;
    EXPECT_EQ(r.out, directive + "\n x\n") << directive;
  }
}

// Folders opened one by one: a tree deeper than any path the system takes
// in one piece, or than the program's stack would hold, is walked whole,
// and its include files are found.
TEST_F(CliTest, DeepAndLongTreesAreWalkedWhole) {
  SKIP_UNDER_SANITIZERS();
  const auto makeChain = [this](const std::string& top, const std::string& name, int depth,
                                const std::map<std::string, std::string>& files) {
    fs::create_directory(Path(top));
    int fd = ::open(Path(top).c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth; ++i) {
      ::mkdirat(fd, name.c_str(), 0755);
      const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = sub;
    }
    for (const auto& [leaf, text] : files) {
      const int file = ::openat(fd, leaf.c_str(), O_WRONLY | O_CREAT, 0644);
      EXPECT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ::close(file);
    }
    ::close(fd);
    std::string path = Path(top).string();
    for (int i = 0; i < depth; ++i) {
      path += "/" + name;
    }
    return path;
  };
  // Removed from the bottom up, as no path reaches the bottom in one piece.
  const auto removeChain = [](const std::string& bottom, const std::string& name, int depth) {
    std::string up = bottom.substr(0, bottom.find("/" + name));
    int fd = ::open(up.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth; ++i) {
      const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = sub;
    }
    for (int i = 0; i < depth; ++i) {
      for (const auto& entry : {"a.pas", "unit1.pas", "mode.inc"}) {
        ::unlinkat(fd, entry, 0);
      }
      const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = parent;
      ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
  };

  const int depth = 15000;
  const std::string bottom = makeChain("deep", "d", depth, {{"a.pas", "x {c}\n"}});
  const Result deep = Run({"--check", "-r", Path("deep")});
  EXPECT_EQ(deep.status, 1) << deep.err;
  EXPECT_EQ(deep.out, bottom + "/a.pas\n");
  EXPECT_LT(deep.maxRssKb, 64 * 1024) << "memory grows with the depth";
  removeChain(bottom, "d", depth);

  const std::string longName(250, 'n');
  const std::string far = makeChain(
      "long", longName, 20,
      {{"unit1.pas", "{$I mode.inc}\n{ a { b } c } x\n"}, {"mode.inc", "{$mode objfpc}\n"}});
  const Result found = Run({"-r", "-x", Path("long")});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "{$mode objfpc}\n{$I mode.inc}\n x\n");
  removeChain(far, longName, 20);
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
  // Left as it is, rightly: the output may still differ from what the
  // compiler reads, as for an include file not found.
  const Result r = Run({"-r", "-x", "--dialect=fpc", "-i", Path("src")});
  EXPECT_EQ(r.status, 3);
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

// --check changes nothing and tells three outcomes apart, as diff and
// grep do: clean (0), comments found (1, names on stdout), trouble (2, a
// line on stderr), which outweighs what was found.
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
  EXPECT_EQ(error.status, 2);
  EXPECT_EQ(error.out, "");
  EXPECT_EQ(error.err,
            "morvanta-strip: " + Path("missing.pas").string() + ": No such file or directory\n");
  EXPECT_EQ(Run({"--check", Path("missing.pas"), Path("tree/sub/b.pas")}).status, 2);

  const Result stats = Run({"--check", "--stats", Path("tree/sub/b.pas")});
  EXPECT_EQ(stats.status, 1);
  EXPECT_EQ(stats.err,
            "morvanta-strip: 1 file: 1 comment would be removed (0 line, 1 brace, 0 "
            "paren), 0 lines would be dropped, 9 bytes in, 4 bytes out\n");
}

// --diff shows what would change as a diff that patch applies, turning
// each file into what the filter writes, and exits as --check does.
TEST_F(CliTest, DiffAppliesToWhatTheFilterWrites) {
  if (ForWindows()) {
    GTEST_SKIP() << "patch runs on the Linux side";
  }
  struct DiffCase {
    const char* name;
    std::vector<std::string> options;
    std::string text;
  };
  const std::vector<DiffCase> cases = {
      {"ChangedLinesAmongContext",
       {},
       "a;\n{ c }\nb;\n\nc; // x\nd;\ne;\nf;\ng;\nh;\ni; (* y *)\n"},
      {"DroppedLinesAndNoLastNewline", {"-e", "-x"}, "unit u;\n{ one\n  two }\n\n  x; // c"},
      {"BlankLinesKeptBesideDropped", {"-e", "-x"}, "a;\n\n{ gone }\n\n{ gone }\nb;\r\n"},
      {"OpenCommentAtTheEnd", {"-x"}, "a; { open\nb;\n"},
      {"KeptPositions", {"--keep-positions"}, "a {x} b; // c\n"},
  };
  for (const DiffCase& c : cases) {
    Spit(Path("u.pas"), c.text);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", Path("want.pas")});
    args.push_back(Path("u.pas"));
    ASSERT_EQ(Run(args).status, 0) << c.name;
    args = c.options;
    args.insert(args.end(), {"--diff", "u.pas"});
    cwd_ = Path("").string();
    const Result diff = Run(args);
    cwd_.clear();
    EXPECT_EQ(diff.status, 1) << c.name << diff.err;
    Spit(Path("u.diff"), diff.out);
    const std::string apply = "cd '" + Path("").string() + "' && patch -s -p0 < u.diff";
    EXPECT_EQ(std::system(apply.c_str()), 0) << c.name << "\n" << diff.out;
    EXPECT_EQ(Slurp(Path("u.pas")), Slurp(Path("want.pas"))) << c.name << "\n" << diff.out;
  }
  const Result clean = Run({"--diff", Path("want.pas")});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out + clean.err, "");
  EXPECT_EQ(Run({"--diff", Path("want.pas"), Path("gone.pas")}).status, 2);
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
                                             {"--remove=line,comment"},
                                             {"--keep-positions", "-e"},
                                             {"-j", "0"},
                                             {"--jobs=2x"}}) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("morvanta-strip: ")) << r.err;
  }
}

// --help, and -h for it, fit one screen: the manual holds the details.
TEST_F(FilterBehaviour, HelpAndVersion) {
  const Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: morvanta-strip")) << help.out;
  EXPECT_LE(std::count(help.out.begin(), help.out.end(), '\n'), 45) << help.out;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79U) << line;
  }
  EXPECT_EQ(Run({"-h"}).out, help.out);
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("morvanta-strip ")) << version.out;
}

TEST_F(FilterBehaviour, OutputFile) {
  if (ForNode()) {
    GTEST_SKIP() << kNativeOutput;
  }
  Spit(Path("in.pas"), "a {b} c\n");
  Spit(Path("out.pas"), "old content that is longer\n");
  EXPECT_EQ(Run({"-o", Path("out.pas"), Path("in.pas")}).status, 0);
  EXPECT_EQ(Slurp(Path("out.pas")), "a  c\n");
}

TEST_F(FilterBehaviour, OutputThatIsAnInputIsRefused) {
  if (ForNode()) {
    GTEST_SKIP() << kNativeOutput;
  }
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
  const Result r = Run({"-r", "-o", Path("out"), Path("missing.pas"), Path("good.pas")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Slurp(Path("out/good.pas")), "g \n");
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
                       "morvanta-strip: /dev/null: not a regular file\n" + "morvanta-strip: " +
                       Path("dir.pas").string() + ": Is a directory (use -r)\n");
}

// An include file too large for memory is its own fault, not its includer's.
TEST_F(CliTest, IncludeFileTooLargeIsNamed) {
  SKIP_UNDER_SANITIZERS();
  Spit(Path("p.pas"), "{$I huge.inc}\nx;\n");
  Spit(Path("huge.inc"), "");
  fs::resize_file(Path("huge.inc"), std::uintmax_t{1} << 30);
  prefix_ = {"prlimit", "--as=400000000", "--"};
  const Result r = Run({"-x", Path("p.pas")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("huge.inc").string() +
                       ": include file too large to hold in memory\n");
}

// An editor that saves the file while -i works on it keeps its save.
// -i on what a user names: the mode stays as it was, a link is written
// through, and what is no regular file is refused before a byte is read.
TEST_F(FilterBehaviour, InPlaceKeepsTheModeAndTheLinkAndRefusesAFifo) {
  if (ForWindows()) {
    GTEST_SKIP() << "modes, links and FIFOs of Linux";
  }
  Spit(Path("a.pas"), "x {c}\n");
  fs::permissions(Path("a.pas"), fs::perms(0664));
  fs::create_symlink("a.pas", Path("l.pas"));
  ASSERT_EQ(::mkfifo(Path("f.pas").c_str(), 0644), 0);
  const Result r = Run({"-i", Path("l.pas"), Path("f.pas")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("f.pas").string() + ": not a regular file\n");
  EXPECT_TRUE(fs::is_symlink(Path("l.pas")));
  EXPECT_EQ(Slurp(Path("a.pas")), "x \n");
  EXPECT_EQ(fs::status(Path("a.pas")).permissions(), fs::perms(0664));
  EXPECT_TRUE(fs::is_fifo(Path("f.pas")));
}

// A file refused among others is one line, and the rest go on.
TEST_F(FilterBehaviour, CheckGoesOnPastARefusedFile) {
  Spit(Path("u.pas"), std::string("\xFF\xFE\0\0x\0\0\0", 8));
  Spit(Path("d.pas"), "x {c}\n");
  const Result r = Run({"--check", Path("u.pas"), Path("d.pas")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, Path("d.pas").string() + "\n");
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("u.pas").string() +
                       ": UTF-32 text, which is not stripped; convert it to UTF-8 first\n");
}

TEST_F(FilterBehaviour, InPlaceLeavesAFileSavedMeanwhile) {
  std::string big;
  while (big.size() < (std::size_t{64} << 20)) {
    big += "  Result := Items[I]; { the owner keeps it } // note\n";
  }
  Spit(Path("a.pas"), big);
  // When the temporary file appears the filter is reading; stopped there,
  // it cannot have renamed anything yet if the temporary file is still
  // there once it has stopped.
  const Result r = RunWhileWatching(
      {"-i", Path("a.pas")}, dir_, IN_CREATE,
      [](const inotify_event& event) {
        return event.len > 0 && std::string_view(event.name).starts_with(".morvanta-strip-");
      },
      [&](const inotify_event& event) {
        EXPECT_TRUE(fs::exists(Path(event.name))) << "the filter was too quick to catch";
        Spit(Path("a.pas.new"), "saved\n");
        fs::rename(Path("a.pas.new"), Path("a.pas"));
      });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("a.pas").string() +
                       ": changed by another program meanwhile; left as it is now\n");
  const std::string now = Slurp(Path("a.pas"));
  EXPECT_TRUE(now == "saved\n") << "the save was lost: " << now.size() << " bytes";
  EXPECT_EQ(Listing(), std::vector<std::string>{"a.pas"});
}

// -i never deletes the old text before the new stands in its place, and
// never keeps it, even for an instant, in a file whose name says it is an
// unfinished output that can be deleted: a process killed at any instant
// leaves the text findable. (Windows moves the old file aside while it
// replaces it; Linux renames over it.)
TEST_F(FilterBehaviour, InPlaceKeepsTheOldTextUnderANameOfItsOwn) {
  Spit(Path("a.pas"), "unit a; { c }\r\n");
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE), 0);
  const Result r = Run({"-i", Path("a.pas")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(Path("a.pas")), "unit a; \r\n");
  alignas(inotify_event) char events[8192];
  const ssize_t got = ::read(watch, events, sizeof events);
  ::close(watch);
  std::set<std::uint32_t> movedAway;  // the cookies of a.pas's moves elsewhere
  for (ssize_t at = 0; at < got;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    const std::string_view name = event->len > 0 ? event->name : "";
    if (name == "a.pas") {
      EXPECT_FALSE(event->mask & IN_DELETE) << "the old text was deleted first";
      if (event->mask & IN_MOVED_FROM) {
        movedAway.insert(event->cookie);
      }
    } else if ((event->mask & IN_MOVED_TO) && movedAway.contains(event->cookie)) {
      EXPECT_TRUE(name.starts_with(".morvanta-strip-old-")) << "the old text went to " << name;
    }
  }
}

// --diff reads each file once: a save made while it works gives a diff of
// one version or the other, never of both mixed. (Under Wine the save may
// come before the read.)
TEST_F(FilterBehaviour, DiffIsOfOneVersionOfAFileSavedMeanwhile) {
  if (ForNode()) {
    GTEST_SKIP() << kNativeDiff;
  }
  const std::string line = "  Result := Items[I]; { the owner keeps it }\n";
  std::string big;
  while (big.size() < (std::size_t{16} << 20)) {
    big += line;
  }
  Spit(Path("a.pas"), big);
  // Once the file has been read and closed, it is saved again in place.
  bool read = false;
  const Result r = RunWhileWatching(
      {"--diff", Path("a.pas")}, Path("a.pas"), IN_ACCESS | IN_CLOSE_NOWRITE,
      [&read](const inotify_event& event) {
        read = read || (event.mask & IN_ACCESS) != 0;
        return read && (event.mask & IN_CLOSE_NOWRITE) != 0;
      },
      [this](const inotify_event&) { Spit(Path("a.pas"), "saved; { new }\n"); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  const std::size_t lines = big.size() / line.size();
  std::size_t removed = 0;
  std::size_t added = 0;
  for (std::string_view rest = r.out; !rest.empty();) {
    const std::string_view got = rest.substr(0, rest.find('\n') + 1);
    rest.remove_prefix(got.size());
    removed += got == "-" + line ? 1 : 0;
    added += got == "+  Result := Items[I]; \n" ? 1 : 0;
  }
  const bool old = removed == lines && added == lines && r.out.find("saved") == std::string::npos;
  const bool saved = removed == 0 && added == 0 && r.out.ends_with("\n-saved; { new }\n+saved; \n");
  EXPECT_TRUE(old || saved) << removed << " lines removed, " << added << " added, of " << lines;
}

// Every name --diff writes applies with patch -p0 and git apply -p0 run
// where the walk ran, and no name can make a line of the diff: one that
// holds a whole hunk for another file changes only itself.
TEST_F(CliTest, DiffNamesApplyAndMakeNoLinesOfTheirOwn) {
  if (std::system("command -v patch >/dev/null && command -v git >/dev/null") != 0) {
    GTEST_SKIP() << "needs patch and git";
  }
  const std::vector<std::string> names = {
      "plain.pas",
      "sp ace.pas",
      "ta\tb.pas",
      "qu\"ote.pas",
      "back\\slash.pas",
      "\xc3\xbcmlaut.pas",
      "q\n+++ victim.pas\n@@ -1 +1,2 @@\n const Secret = 1;\n+Backdoor;\nz.pas",
      "sub/deep.pas"};
  for (const std::string tool : {"patch -p0 -s", "git apply -p0 --whitespace=nowarn"}) {
    const fs::path tree = Path(tool.substr(0, tool.find(' ')));
    fs::create_directories(tree / "sub");
    Spit(tree / "victim.pas", "const Secret = 1;\n");
    for (const std::string& name : names) {
      Spit(tree / name, "x; { c }\n");
    }
    cwd_ = tree.string();
    const Result r = Run({"--diff", "-r", "."});
    cwd_.clear();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.find("./"), std::string::npos) << r.out;
    Spit(Path("strip.diff"), r.out);
    EXPECT_EQ(std::system(("cd " + tree.string() + " && " + tool + " < ../strip.diff").c_str()), 0)
        << tool;
    for (const std::string& name : names) {
      EXPECT_EQ(Slurp(tree / name), "x; \n") << tool << ": " << name;
    }
    EXPECT_EQ(Slurp(tree / "victim.pas"), "const Secret = 1;\n") << tool;
  }
}

// A temporary file that cannot be removed is named, so the user can.
TEST_F(CliTest, StrandedTemporaryFileIsNamed) {
  fs::create_directory(Path("d"));
  Spit(Path("d/f.pas"), "y {c}\n");
  if (std::system(("chattr +a " + Path("d").string() + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no append-only folders here";
  }
  const Result r = Run({"-i", Path("d/f.pas")});
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Path("d"))) {
    names.push_back(entry.path().filename());
  }
  EXPECT_EQ(std::system(("chattr -a " + Path("d").string()).c_str()), 0);
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2U);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "morvanta-strip: " + Path("d/f.pas").string() +
                ": Operation not permitted\nmorvanta-strip: " + Path("d/" + names[0]).string() +
                ": temporary file could not be removed: Operation not permitted\n");
  EXPECT_EQ(Slurp(Path("d/f.pas")), "y {c}\n");
}

// A file named twice, or inside a folder also named, is rewritten once.
TEST_F(CliTest, FileNamedTwiceIsTakenOnce) {
  fs::create_directories(Path("t/sub"));
  Spit(Path("t/sub/a.pas"), "a {c}\n");
  const Result r = Run({"-r", "-i", Path("t"), Path("t/sub"), Path("t/sub/a.pas")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(Path("t/sub/a.pas")), "a \n");
  const Result check = Run({"--check", Path("t/sub/a.pas"), Path("t/sub/a.pas")});
  EXPECT_EQ(check.status, 0) << check.err;
}

// Standard output that cannot be written is an error, whatever went there.
TEST_F(CliTest, FullStandardOutputIsReported) {
  Spit(Path("c.pas"), "c {x}\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--check", Path("c.pas")}, {"--help"}, {"--version"}}) {
    const Result r = Run(args, "", ::open("/dev/full", O_WRONLY));
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "morvanta-strip: standard output: No space left on device\n") << args[0];
  }
}

// The progress line on a terminal ends its line however the batch ends.
TEST_F(CliTest, ProgressLineEndsOnABrokenPipe) {
  fs::create_directory(Path("src"));
  // The first file fits the output buffer, so that it is done before the
  // second one meets the closed pipe.
  Spit(Path("src/f0.pas"), "x\n");
  Spit(Path("src/f1.pas"), std::string(4 << 20, 'x') + "\n");
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const int side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  prefix_ = {"sh", "-c", "exec \"$0\" \"$@\" 2>&" + std::to_string(side)};
  const Result r = Run({"-r", Path("src")}, "", fds[1]);
  ::close(side);
  std::string shown;
  char buffer[4096];
  for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(got));
    if (shown.find("files") != std::string::npos && shown.ends_with("\n")) {
      break;
    }
  }
  ::close(terminal);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(shown.find("files"), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("\n")) << shown;
}

TEST_F(CliTest, LineTooLongForMemoryIsReportedAndTheBatchGoesOn) {
  SKIP_UNDER_SANITIZERS();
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
  if (ForNode()) {
    GTEST_SKIP() << kNativeWalk;
  }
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

// An include file that cannot be replaced when its turn comes takes the
// context it was planned to start in no further: the next file starts in
// its own.
TEST_F(CliTest, RecursiveInPlaceStartsEachFileFresh) {
  SKIP_UNDER_SANITIZERS();
  fs::create_directories(Path("src"));
  Spit(Path("src/a.pas"), "{$mode objfpc}{$I a.inc} { c }\n");
  std::string big;
  while (big.size() < (std::size_t{32} << 20)) {
    big += "  Result := Items[I]; { the owner keeps it } // note\n";
  }
  Spit(Path("src/b.pas"), big);
  Spit(Path("src/a.inc"), "{ a }\n");
  Spit(Path("src/b.inc"), "{ a { b } c }\n");
  // While b.pas is stripped, another program saves a.inc anew.
  const Result r = RunWhileWatching(
      {"-j", "1", "-r", "-x", "-i", Path("src")}, Path("src"), IN_MOVED_TO,
      [](const inotify_event& event) {
        return event.len > 0 && std::string_view(event.name) == "a.pas";
      },
      [this](const inotify_event&) {
        Spit(Path("src/a.inc.new"), "{ theirs }\n");
        fs::rename(Path("src/a.inc.new"), Path("src/a.inc"));
      });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morvanta-strip: " + Path("src/a.inc").string() +
                       ": replaced by another file while running; left alone\n");
  EXPECT_EQ(Slurp(Path("src/a.inc")), "{ theirs }\n");
  EXPECT_EQ(Slurp(Path("src/b.inc")), " c }\n") << "stripped in a.inc's nested mode";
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

// A tree with what each job must get right: include files read in one
// mode and in two, an include file not found, a file too large for a
// worker to hold, UTF-16 text, a FIFO the walk refuses and files with
// nothing to remove. The same tree goes to `folder`.
void MakeJobsTree(const fs::path& folder) {
  for (int k = 0; k < 24; ++k) {
    const std::string number = std::to_string(k);
    const fs::path place = folder / (k % 3 == 0 ? "" : k % 3 == 1 ? "one" : "two/deep");
    fs::create_directories(place);
    const std::string name = "u" + number + ".pas";
    std::string text = "unit ";
    text += number;
    text += ";\n";
    text += k % 4 == 0 ? "{$mode objfpc}{$I shared.inc}\n" : "{$I shared.inc}\n";
    text += k % 5 == 0 ? "{$I once.inc} {$I missing.inc}\n" : "";
    text += k % 6 == 0 ? "x := 1;\n" : "x := 1; { gone } // gone\n(* gone *)\n";
    Spit(place / name, text);
  }
  Spit(folder / "shared.inc", "{ nested (* mixed *) } x;\n");
  Spit(folder / "once.inc", "(* once *) y;\n");
  std::string big;
  while (big.size() < (std::size_t{3} << 20)) {
    big += "  a := b; { a comment } // and another\n";
  }
  Spit(folder / "one" / "big.pas", big);
  Spit(folder / "two" / "wide.pas", std::string("\xff\xfe{\0x\0}\0y\0\n\0", 12));
  ASSERT_EQ(::mkfifo((folder / "two" / "pipe.pas").c_str(), 0644), 0);
}

struct JobsCase {
  const char* name;
  std::vector<std::string> args;  // @ stands for the tree, ! for an output folder
};
void PrintTo(const JobsCase& c, std::ostream* os) {
  *os << c.name;
}

class JobsTest : public CliTest, public ::testing::WithParamInterface<JobsCase> {};

// Whatever the number of jobs, the same bytes go out, the same messages in
// the same order, the same files are written and the same status comes.
TEST_P(JobsTest, GivesWhatOneJobGives) {
  const JobsCase& c = GetParam();
  std::map<std::string, Result> results;
  std::map<std::string, std::map<std::string, std::string>> trees;
  for (const std::string jobs : {"1", "4"}) {
    const std::string tree = "tree" + jobs;
    MakeJobsTree(Path(tree));
    std::vector<std::string> args = {"-j", jobs};
    for (const std::string& arg : c.args) {
      args.push_back(arg == "@"   ? Path(tree).string()
                     : arg == "!" ? Path("out" + jobs).string()
                                  : arg);
    }
    Result r = Run(args);
    // Named the same, so that the two can be compared.
    for (std::string* text : {&r.out, &r.err}) {
      for (const std::string& from : {Path(tree).string(), Path("out" + jobs).string()}) {
        std::string named;
        std::size_t done = 0;
        for (std::size_t at; (at = text->find(from, done)) != std::string::npos;) {
          named.append(*text, done, at - done).append(from, 0, from.size() - 1) += 'N';
          done = at + from.size();
        }
        *text = named.append(*text, done);
      }
    }
    fs::remove(Path(tree) / "two" / "pipe.pas");
    for (const std::string& folder : {tree, "out" + jobs}) {
      if (fs::exists(Path(folder))) {
        for (const auto& [name, text] : Tree(folder)) {
          trees[jobs][name.substr(name.find('/'))] = text;
        }
      }
    }
    results[jobs] = r;
  }
  EXPECT_NE(results["1"].err, "") << "the tree should give something to tell";
  EXPECT_EQ(results["4"].status, results["1"].status);
  EXPECT_EQ(results["4"].out, results["1"].out);
  EXPECT_EQ(results["4"].err, results["1"].err);
  EXPECT_EQ(trees["4"], trees["1"]);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, JobsTest, ::testing::Values(
    JobsCase{"ToStandardOutput", {"-r", "-v", "--stats", "@"}},
    JobsCase{"ExactToStandardOutput", {"-r", "-x", "-v", "--stats", "@"}},
    JobsCase{"ExactIntoAFolder", {"-r", "-x", "-e", "-o", "!", "@"}},
    JobsCase{"ExactInPlace", {"-r", "-x", "-i", "--stats", "@"}},
    JobsCase{"Check", {"-r", "-x", "--check", "@"}},
    JobsCase{"Diff", {"-r", "-x", "-e", "--diff", "@"}}),
    [](const ::testing::TestParamInfo<JobsCase>& info) { return info.param.name; });
// clang-format on

}  // namespace
