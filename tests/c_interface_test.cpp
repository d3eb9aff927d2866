// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's C interface as a host sees it: statuses and words for every
// refusal and failure, a stripper spent after one, and what it tells.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "morvanta/morvanta.h"

// Drives the C interface through settings, host callbacks, feeding and ending. Most tests go
// through Begin, which turns name and value pairs into either a running stripper or the refusal's
// status and words. They then feed text, compare the status and message that come back, and end
// the stripper themselves. Callback results return either through the stripper's error or through
// a Told passed as the host's context. StripFromC is compiled as C, hence the C linkage here.
extern "C" int StripFromC(const char* text, char* out, size_t room);

namespace {

struct Told {
  std::vector<std::string> lines;
};

// Reports failure through `failed` and returns the words in a malloc'd buffer that is not freed
// here, so it passes to the caller. "disk on fire" takes 13 bytes with its terminator, within the
// 16 allocated.
char* Fails(void*, const char*, size_t*, int* failed) {
  *failed = 1;
  char* message = static_cast<char*>(std::malloc(16));
  std::strcpy(message, "disk on fire");
  return message;
}

// `context` must point to a Told that is still alive whenever a report arrives, as the cast is
// unchecked. A line reads "1 in.pas: message", with the kind first.
void Hear(void* context, int kind, const char* path, const char* message) {
  static_cast<Told*>(context)->lines.push_back(std::to_string(kind) + " " + path + ": " + message);
}

// Begins a stripper with `settings` (name, value pairs), or returns the
// status and words of the refusal.
struct Begun {
  int status = 0;
  std::string error;
  morvanta_stripper* stripper = nullptr;
};
Begun Begin(const std::vector<std::pair<const char*, const char*>>& settings,
            const morvanta_host* host = nullptr) {
  morvanta_settings* s = morvanta_settings_new();
  Begun begun;
  for (const auto& [name, value] : settings) {
    // Stopping at the first refusal keeps its status from being overwritten by a later setting
    // that is accepted.
    if ((begun.status = morvanta_settings_set(s, name, value)) != MORVANTA_OK) {
      break;
    }
  }
  if (begun.status == MORVANTA_OK) {
    begun.status = morvanta_begin(s, "in.pas", host, &begun.stripper);
  }
  // Copied into a std::string before the settings that supply the words are freed.
  begun.error = morvanta_settings_error(s);
  morvanta_settings_free(s);
  return begun;
}

TEST(CInterfaceTest, SettingsAreRefusedInTheFiltersWords) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    int status;
    std::string error;
  };
  // Names are given without dashes, though the messages show them. A null value means none was
  // given, while "" is an empty one, refused in its own words.
  const Case cases[] = {
      {"UnknownName", {{"bogus", nullptr}}, MORVANTA_E_OPTION, "unrecognised option '--bogus'"},
      {"FilterOnlyOption",
       {{"in-place", nullptr}},
       MORVANTA_E_OPTION,
       "unrecognised option '--in-place'"},
      {"ValueMissing",
       {{"dialect", ""}},
       MORVANTA_E_OPTION,
       "option '--dialect' needs a value, not an empty one"},
      {"BadValue",
       {{"remove", "line,curly"}},
       MORVANTA_E_VALUE,
       "bad comment kinds 'line,curly' (line, brace, paren)"},
      {"NeedsExact", {{"define", "X"}}, MORVANTA_E_CONFLICT, "-D goes with --exact"},
      {"Conflict",
       {{"keep-positions", nullptr}, {"cut-empty-lines", nullptr}},
       MORVANTA_E_CONFLICT,
       "--keep-positions keeps every line, so it does not go with -e"},
  };
  for (const Case& c : cases) {
    const Begun begun = Begin(c.settings);
    EXPECT_EQ(begun.status, c.status) << c.name;
    EXPECT_EQ(begun.error, c.error) << c.name;
    EXPECT_EQ(begun.stripper, nullptr) << c.name;
  }
}

TEST(CInterfaceTest, AFailingHostSpendsTheStripperWithItsWords) {
  const morvanta_host host{
      .context = nullptr, .read_file = Fails, .find_include = nullptr, .report = nullptr};
  Begun begun = Begin({{"exact", nullptr}}, &host);
  ASSERT_EQ(begun.status, MORVANTA_OK);
  // The include directive is what makes the engine call the host, and so reach Fails.
  const std::string text = "{$I a.inc}\n{ x }\n";
  EXPECT_EQ(morvanta_feed(begun.stripper, text.data(), text.size(), 0), MORVANTA_E_HOST);
  EXPECT_STREQ(morvanta_error(begun.stripper), "disk on fire");
  EXPECT_EQ(morvanta_feed(begun.stripper, "x", 1, 1), MORVANTA_E_SPENT);
  morvanta_end(begun.stripper);
}

TEST(CInterfaceTest, AMissingIncludeIsToldOnceAndMakesTheRunIncomplete) {
  Told told;
  const morvanta_host host{.context = &told,
                           .read_file = nullptr,
                           .find_include = [](void*, const char*, const char*, size_t*,
                                              int*) { return static_cast<char*>(nullptr); },
                           .report = Hear};
  Begun begun = Begin({{"exact", nullptr}}, &host);
  ASSERT_EQ(begun.status, MORVANTA_OK);
  const std::string text = "{$I a.inc}{$I a.inc}\n{ x }\n";
  ASSERT_EQ(morvanta_feed(begun.stripper, text.data(), text.size(), 1), MORVANTA_OK);
  EXPECT_EQ(morvanta_incomplete(begun.stripper), 1);
  EXPECT_EQ(told.lines, std::vector<std::string>{
                            "1 in.pas: include file 'a.inc' not found; its mode changes are "
                            "not followed"});
  uint64_t counts[MORVANTA_STAT_COUNT] = {};
  morvanta_stats(begun.stripper, counts);
  // The two include directives are in braces too, yet `{ x }` alone is counted.
  EXPECT_EQ(counts[MORVANTA_STAT_BRACE_COMMENTS], 1U);
  morvanta_end(begun.stripper);
}

TEST(CInterfaceTest, Utf32IsRefusedWhereMarksAreRead) {
  Begun begun = Begin({{"read-marks", nullptr}});
  ASSERT_EQ(begun.status, MORVANTA_OK);
  // The length is explicit because the text holds NULs: strlen would stop after two bytes, where
  // the mark still looks like UTF-16.
  EXPECT_EQ(morvanta_feed(begun.stripper, "\xFF\xFE\0\0x\0\0\0", 8, 1), MORVANTA_E_ENCODING);
  EXPECT_STREQ(morvanta_error(begun.stripper),
               "UTF-32 text, which is not stripped; convert it to UTF-8 first");
  morvanta_end(begun.stripper);
}

TEST(CInterfaceTest, NullsAreRefusedNotFollowed) {
  morvanta_stripper* stripper = nullptr;
  EXPECT_EQ(morvanta_begin(nullptr, nullptr, nullptr, &stripper), MORVANTA_E_ARGUMENT);
  EXPECT_EQ(morvanta_feed(nullptr, "x", 1, 1), MORVANTA_E_ARGUMENT);
  EXPECT_EQ(morvanta_settings_set(nullptr, "exact", nullptr), MORVANTA_E_ARGUMENT);
  // Passes by returning at all. StripFromC relies on this, as it ends a null stripper after a
  // refusal.
  morvanta_end(nullptr);
}

TEST(CInterfaceTest, AWholeRunFromC) {
  char out[64];
  // Must be an ASSERT: StripFromC leaves `out` unwritten on failure, and the next line would read
  // it uninitialised.
  ASSERT_EQ(StripFromC("a := 1; { note } // more\n", out, sizeof out), MORVANTA_OK);
  EXPECT_STREQ(out, "a := 1;\n");
}

}  // namespace
