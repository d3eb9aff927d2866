// SPDX-License-Identifier: GPL-3.0-or-later
#include "morvanta/Settings.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>

namespace morvanta {

namespace {

#if defined(_WIN32)
// Read by EscapeName alone: when true, a name like a\b is written as it stands; when false, the
// backslash is doubled to a\\b, so that it can't be taken for the start of an escape.
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

// Length of the well-formed UTF-8 sequence at the front of `s`, or 0.
std::size_t Utf8Length(std::string_view s) {
  // The cast matters where plain char is signed: 0xC3 would compare as a negative number and miss
  // each range below. There is no bounds check, so `s` must hold at least one byte; EscapeName's
  // loop condition sees to that.
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // These limits hold for the second byte only, and some lead bytes narrow them below. Later bytes
  // may use the full range 0x80 to 0xBF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only spell a character below U+0080, which has a
  // one-byte form.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After 0xE0 a second byte under 0xA0 would be an overlong form of something below U+0800;
    // after 0xED one above 0x9F would be a surrogate, U+D800 to U+DFFF.
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After 0xF0 a second byte under 0x90 would be overlong, as the value is below U+10000; after
    // 0xF4 one above 0x8F would pass U+10FFFF, the last code point.
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    // ASCII, stray continuation bytes and leads that start no valid sequence all end here.
    return 0;
  }
  // The size is tested first, so a sequence cut off at the end of the name is refused before
  // byte(1) is read past it.
  if (s.size() < length || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  // U+0080..U+009F are the C1 controls, which some terminals obey.
  if (length == 2 && lead == 0xC2 && byte(1) <= 0x9F) {
    return 0;
  }
  return length;
}

}  // namespace

// Takes one character or one byte off the front of `name` each turn and appends its printable
// form. Well-formed UTF-8 goes through unchanged, while a lone 0xFF becomes the four characters
// \xff, so the result holds no raw control character and is valid UTF-8.
std::string EscapeName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // A first guess only: an escape is longer than the byte it stands for, so `out` may still grow.
  out.reserve(name.size());
  while (!name.empty()) {
    const auto c = static_cast<unsigned char>(name.front());
    std::size_t take = 1;
    // Where a backslash separates folders (Windows) it stays, and a name
    // cannot hold a control character there to be told from an escape.
    if (c >= 0x20 && c < 0x7F && (c != '\\' || kBackslashSeparates)) {
      out.push_back(static_cast<char>(c));
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c >= 0x80 && (take = Utf8Length(name)) != 0) {
      out.append(name.substr(0, take));
    } else {
      // A failed Utf8Length has just set `take` to 0. Without this reset nothing would be removed
      // from `name` and the loop would never end.
      take = 1;
      out += "\\x";
      // High half first, so byte 0x1B gives \x1b. Of a rejected sequence only the first byte is
      // written here; the next turn looks at the rest afresh, and so C2 85 comes out as \xc2\x85.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
    name.remove_prefix(take);
  }
  return out;
}

// The names carry no leading dot, the form ParseExtensions also produces. The static is built on
// the first call and the reference stays good after that.
const std::vector<std::string>& DefaultExtensions() {
  static const std::vector<std::string> extensions = {"pas", "pp", "p", "inc", "dpr", "dpk", "lpr"};
  return extensions;
}

// Replaces what `extensions` held. "pas,.pp" gives pas and pp; an empty item, as in "pas,," or
// "pas,.", makes it return false with the items before it already stored.
bool ParseExtensions(const std::string& list, std::vector<std::string>& extensions) {
  extensions.clear();
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = list.find(',', from);
    std::string item =
        list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    // One dot is dropped, not several: "..pp" is stored as ".pp".
    if (!item.empty() && item[0] == '.') {
      item.erase(0, 1);
    }
    if (item.empty()) {
      return false;
    }
    extensions.push_back(item);
    if (comma == std::string::npos) {
      return true;
    }
    // After a trailing comma `from` equals the list's size, which substr accepts; the empty item
    // it returns is then refused above.
    from = comma + 1;
  }
}

namespace {

using Value = OptionEntry::Value;
using Needs = OptionEntry::Needs;

// Calls `take` with each item of a comma list; false as soon as it
// returns false.
template <class Take>
bool EachListed(std::string_view list, Take take) {
  // `take` runs at least once, even for an empty list, and sees the empty items of "a,,b" too.
  // Whether an empty item is an error is left to `take`.
  for (;;) {
    const std::size_t comma = list.find(',');
    // Without a comma the count is npos, which substr cuts down to the rest of the list.
    if (!take(list.substr(0, comma))) {
      return false;
    }
    if (comma == std::string_view::npos) {
      return true;
    }
    list.remove_prefix(comma + 1);
  }
}

// ParseKinds picks the bit by index, so the order here is tied to the order of its tests. The row
// for --remove offers the same array as its choices.
constexpr std::string_view kKinds[] = {"line", "brace", "paren"};

// "line,brace" into a set of comment kinds.
bool ParseKinds(std::string_view list, unsigned& kinds) {
  // Starting from 0 lets the list replace the earlier set, so of two --remove options the last one
  // counts. "line,brace" ends with two bits set, and naming a kind twice changes nothing.
  kinds = 0;
  return EachListed(list, [&kinds](std::string_view kind) {
    // An unknown or empty name maps to 0, which the last line of the lambda turns into false and
    // so stops the walk.
    const unsigned bit = kind == kKinds[0]   ? morvanta::kLineComments
                         : kind == kKinds[1] ? morvanta::kBraceComments
                         : kind == kKinds[2] ? morvanta::kParenComments
                                             : 0;
    kinds |= bit;
    return bit != 0;
  });
}

// "copyright,TODO" into words; none may be empty.
bool ParseWords(std::string_view list, std::vector<std::string>& words) {
  // Nothing is cleared first, unlike in ParseKinds, so the words of several --keep-if options add
  // up.
  return EachListed(list, [&words](std::string_view word) {
    words.emplace_back(word);
    return !word.empty();
  });
}

// A function with a local static, because kTable calls it while it is itself being initialised.
// The message for a bad --dialect lists the same names.
const std::vector<std::string_view>& Dialects() {
  static const std::vector<std::string_view> names = morvanta::DialectNames();
  return names;
}

// A row's `take` for an option that only sets a flag.
template <bool Settings::*kFlag>
bool Set(Settings& options, std::string_view, std::string&) {
  // The member is a template argument and not a capture, so each flag gets a plain function of its
  // own with the signature a row's `take` needs. It can't fail, and leaves the value and the error
  // alone.
  options.*kFlag = true;
  return true;
}
template <bool morvanta::StripOptions::*kFlag>
bool SetStrip(Settings& options, std::string_view, std::string&) {
  options.strip.*kFlag = true;
  return true;
}

#if defined(_WIN32)
constexpr std::string_view kInPlaceDetails =
    "The new file takes the old one's place with ReplaceFileW, which keeps its ACL and its "
    "hidden, system and archive attributes; a read-only file is refused and left as it was.";
constexpr std::string_view kRecursiveDetails =
    "Hidden folders, links and junctions are passed over.";
#else
constexpr std::string_view kInPlaceDetails =
    "The new file keeps the old one's owner, group, mode, ACL and extended attributes.";
constexpr std::string_view kRecursiveDetails = "Hidden folders and symbolic links are passed over.";
#endif

// More threads than this only wait on one another and hold memory.
constexpr unsigned kMaxJobs = 256;

// The one list of options: the getopt_long tables, the help text, ValueFollows and SetOption are
// all driven by it. `take` stores the value, `impliesExact` makes Take switch the engine, `needs`
// is checked in CheckSettings once all options are known, and `engine` admits the row to
// SetOption. The order of rows is the order of the help text.
const OptionEntry kTable[] = {
    {.name = "cut-empty-lines",
     .shortName = 'e',
     .summary = "drop lines that the removal left blank",
     .details = "Lines that were blank before stay. Later lines move up, so line numbers "
                "change (see --keep-positions).",
     .engine = true,
     .take = SetStrip<&morvanta::StripOptions::cutEmptyLines>},
    {.name = "exact",
     .shortName = 'x',
     .summary = "use the exact engine: nothing the compiler sees changes",
     .details = "See ENGINES.",
     .impliesExact = true,
     .engine = true,
     .take = [](Settings&, std::string_view, std::string&) { return true; }},
    {.name = "dialect",
     .value = Value::Word,
     .valueName = "MODE",
     .choices = Dialects(),
     .summary = "the compiler mode at the start of each FILE",
     .details = "MODE is fpc (also called default), objfpc, delphi (the default here), "
                "delphiunicode, tp, macpas, iso or extendedpascal.",
     .needs = Needs::Exact,
     .engine = true,
     .take =
         [](Settings& options, std::string_view value, std::string& error) {
           // ParseDialect decides what is accepted; the list from Dialects() serves the message
           // alone.
           const std::optional<morvanta::Dialect> dialect = morvanta::ParseDialect(value);
           if (!dialect) {
             error = "unknown dialect '" + std::string(value) + "' (";
             for (const std::string_view name : Dialects()) {
               error += name;
               // The last name closes the bracket and the others are followed by a comma, so two
               // names would read "(a, b)". The comparison is by text, which needs the last name
               // to occur once.
               error += name == Dialects().back() ? ")" : ", ";
             }
             return false;
           }
           options.strip.dialect = *dialect;
           return true;
         }},
    {.name = "define",
     .shortName = 'D',
     .value = Value::Word,
     .valueName = "NAME",
     .summary = "NAME counts as defined, as with fpc -d",
     .details = "It decides {$ifdef NAME} and {$if defined(NAME)}, and with them where a "
                "mode directive counts. NAME:=TEXT also makes NAME a macro, as fpc -d does; "
                "unless TEXT is plain words, nothing is removed (exit status 3). May be given "
                "more than once.",
     .needs = Needs::Exact,
     .engine = true,
     .take =
         [](Settings& options, std::string_view value, std::string&) {
           // Stored as written, with a NAME:=TEXT left unsplit, and in the order given.
           options.strip.defines.emplace_back(value);
           return true;
         }},
    {.name = "include-dir",
     .shortName = 'I',
     .value = Value::Folder,
     .valueName = "DIR",
     .summary = "look for include files in DIR too, as fpc -Fi does",
     .details = "See INCLUDE FILES. May be given more than once.",
     .needs = Needs::Exact,
     .engine = true,
     .take =
         [](Settings& options, std::string_view value, std::string&) {
           options.includeDirs.emplace_back(value);
           return true;
         }},
    {.name = "verbose",
     .shortName = 'v',
     .summary = "name the FILEs where an {$if} could not be decided",
     .details = "With --stats, also a line for each FILE.",
     .take = Set<&Settings::verbose>},
    {.name = "asm",
     .summary = "each FILE is the body of an asm block",
     .details = "As an include file such as {$I body.inc} inside asm is.",
     .needs = Needs::Exact,
     .engine = true,
     .take = SetStrip<&morvanta::StripOptions::asmBody>},
    {.name = "keep-header",
     .summary = "keep the comments before the first token, such as a licence",
     .details = "Directives may stand among them.",
     .impliesExact = true,
     .engine = true,
     .take = SetStrip<&morvanta::StripOptions::keepHeader>},
    {.name = "keep-doc",
     .summary = "keep documentation comments: ///, {** and (**",
     .impliesExact = true,
     .engine = true,
     .take = SetStrip<&morvanta::StripOptions::keepDoc>},
    {.name = "keep-if",
     .value = Value::List,
     .valueName = "WORDS",
     .summary = "keep every comment that holds one of these comma-separated words",
     .details = "Words such as copyright,licence,TODO match in any ASCII case. Each input "
                "is then held in memory whole, since a comment over several lines is decided "
                "at its end.",
     .impliesExact = true,
     .engine = true,
     .take =
         [](Settings& options, std::string_view value, std::string& error) {
           if (!ParseWords(value, options.strip.keepIf)) {
             error = "bad word list '" + std::string(value) + "' (WORD[,WORD...])";
             return false;
           }
           return true;
         }},
    {.name = "remove",
     .value = Value::List,
     .valueName = "KINDS",
     .choices = kKinds,
     .summary = "remove only these kinds: a comma list of line, brace and paren",
     .details = "line is //, brace is { } and paren is (* *); the default is all three.",
     .impliesExact = true,
     .engine = true,
     .take =
         [](Settings& options, std::string_view value, std::string& error) {
           if (!ParseKinds(value, options.strip.removeKinds)) {
             error = "bad comment kinds '" + std::string(value) + "' (line, brace, paren)";
             return false;
           }
           return true;
         }},
    {.name = "keep-positions",
     .summary = "leave removed comments as blanks, so every token keeps its line and column",
     .details = "Each removed comment leaves as many blanks as it had bytes (its tabs stay "
                "tabs) and its line ends; not with -e.",
     .impliesExact = true,
     .engine = true,
     .take = SetStrip<&morvanta::StripOptions::keepPositions>},
    {.name = "check",
     .summary = "change nothing; list each FILE that holds something to remove",
     .details = "One name a line on standard output; exit status 1 when there is one, and "
                "3 when there is none but --exact could not follow everything.",
     .take = Set<&Settings::check>},
    {.name = "diff",
     .summary = "change nothing; show what would change as a unified diff",
     .details = "For FILEs, not standard input; each is held in memory whole. Names are "
                "written as git writes them, so patch -p0 and git apply -p0 run in the current "
                "folder apply the diff to the FILEs named below it (neither takes an absolute "
                "name or one with ..). The exit status is that of --check.",
     .take = Set<&Settings::diff>},
    {.name = "stats",
     .summary = "tell on standard error what was removed",
     .details = "How many files went through, the comments removed by kind, the lines "
                "dropped and the bytes in and out; with --check or --diff, what would be.",
     .take = Set<&Settings::stats>},
    {.name = "in-place",
     .shortName = 'i',
     .summary = "rewrite each FILE in place, atomically",
     .details = kInPlaceDetails,
     .take = Set<&Settings::inPlace>},
    {.name = "output",
     .shortName = 'o',
     .value = Value::File,
     .valueName = "FILE",
     .summary = "write the output to FILE; with -r, FILE is a folder",
     .details = "With -r each output lands at its file's place below its directory argument.",
     .take =
         [](Settings& options, std::string_view value, std::string&) {
           // A later -o replaces an earlier one. The value is never empty when it comes through
           // ParseOptions, so an empty `output` can stand for "no -o given" in Consistent.
           options.output = value;
           return true;
         }},
    {.name = "recursive",
     .shortName = 'r',
     .summary = "a directory stands for every Pascal file below it",
     .details = kRecursiveDetails,
     .take = Set<&Settings::recursive>},
    {.name = "ext",
     .value = Value::List,
     .valueName = "LIST",
     .summary = "the extensions -r takes, such as pas,pp,inc",
     .details = "Instead of *.pas *.pp *.p *.inc *.dpr *.dpk *.lpr, in any case.",
     .needs = Needs::Recursive,
     .take =
         [](Settings& options, std::string_view value, std::string& error) {
           // ParseExtensions clears the defaults that ParseOptions put there, so --ext replaces
           // the list and does not add to it.
           if (!ParseExtensions(std::string(value), options.extensions)) {
             error = "bad extension list '" + std::string(value) + "'";
             return false;
           }
           return true;
         }},
    {.name = "quiet",
     .shortName = 'q',
     .summary = "no progress line on a terminal with -r",
     .needs = Needs::Recursive,
     .take = Set<&Settings::quiet>},
    {.name = "jobs",
     .shortName = 'j',
     .value = Value::Word,
     .valueName = "N",
     .summary = "strip N files at once; the default is one per core",
     .details = "What is written, every message and the exit status are those of -j 1, in "
                "the same order. Each job holds up to 8 MB of the files it strips ahead of "
                "their turn.",
     .take =
         [](Settings& options, std::string_view value, std::string& error) {
           unsigned jobs = 0;
           const auto [end, failed] =
               std::from_chars(value.data(), value.data() + value.size(), jobs);
           // from_chars takes neither blanks nor a sign and reports overflow in `failed`. It stops
           // quietly at the first other character, so "8x" is caught only by comparing `end` with
           // the end of the value. 0 and 257 fail the range test.
           if (failed != std::errc() || end != value.data() + value.size() || jobs < 1 ||
               jobs > kMaxJobs) {
             error = "bad number of jobs '" + std::string(value) + "' (1 to " +
                     std::to_string(kMaxJobs) + ")";
             return false;
           }
           options.jobs = jobs;
           return true;
         }},
    {.name = "help",
     .shortName = 'h',
     .summary = "show this help and exit",
     .take = Set<&Settings::help>},
    {.name = "version", .summary = "show the version and exit", .take = Set<&Settings::version>},
};

// What getopt_long reads, made from the table: a row's code is its short
// name, or 256 and up for a long name alone.
struct Getopt {
  // Each entry points at a name inside kTable, which lives as long as the program. getopt_long
  // reads it as a C string, so a row's name must be a literal and not a piece of a longer text.
  std::vector<option> longs;
  // The leading colon makes getopt_long return ':' for a missing value instead of '?', and
  // Rejected relies on that to tell the two apart.
  std::string shorts = ":";

  Getopt() {
    for (std::size_t k = 0; k < std::size(kTable); ++k) {
      const OptionEntry& row = kTable[k];
      const bool value = row.value != Value::None;
      // With a null flag pointer getopt_long returns the code itself, so a long name and its short
      // name arrive in ParseOptions as the same number.
      longs.push_back(
          {row.name.data(), value ? required_argument : no_argument, nullptr, Code(row, k)});
      if (row.shortName != 0) {
        // A colon after the letter means that a value is required. The string starts ":exD:I:v"
        // for the rows as they stand.
        shorts += row.shortName;
        shorts += value ? ":" : "";
      }
    }
    // getopt_long finds the end of the array by this all-zero entry.
    longs.push_back({nullptr, 0, nullptr, 0});
  }

  static int Code(const OptionEntry& row, std::size_t k) {
    // Row 2, --dialect, has no short name and gets 258. Starting at 256 keeps these codes clear of
    // the letters and of the '?' and ':' that getopt_long returns for errors; no row may take
    // either of those as its short name.
    return row.shortName != 0 ? row.shortName : static_cast<int>(256 + k);
  }
};

const Getopt& Tables() {
  // Built on the first call, by which time kTable has been filled, and shared by later calls.
  static const Getopt tables;
  return tables;
}

const OptionEntry* RowOf(int code) {
  // The inverse of Getopt::Code. It gives null for a code that no row has, which is how Rejected
  // and ValueFollows recognise an unknown letter.
  for (std::size_t k = 0; k < std::size(kTable); ++k) {
    if (Getopt::Code(kTable[k], k) == code) {
      return &kTable[k];
    }
  }
  return nullptr;
}

// How the user wrote the option `code`, for a message.
std::string Spelling(int code, std::string_view arg) {
  // An option with a short name can be written either way, so `arg` decides. An abbreviated long
  // name is shown in full: "--out" becomes "--output". The last line needs a `code` that belongs
  // to a row.
  if (code < 256 && !arg.starts_with("--")) {
    return std::string("-") + static_cast<char>(code);
  }
  return "--" + std::string(RowOf(code)->name);
}

// How a message names an option: by its short name when it has one.
std::string Named(const OptionEntry& row) {
  return row.shortName != 0 ? std::string("-") + row.shortName : "--" + std::string(row.name);
}

// The message for what getopt_long did not accept; `arg` is the argument
// it stopped at.
std::string Rejected(int code, int optopt, std::string_view arg) {
  if (code == ':') {
    return "option '" + Spelling(optopt, arg) + "' requires an argument";
  }
  // A known option refused with a long argument was given a value it does not take, as in
  // "--stats=1".
  if (optopt != 0 && RowOf(optopt) != nullptr && arg.starts_with("--")) {
    return "option '" + Spelling(optopt, arg) + "' takes no argument";
  }
  // What remains with `optopt` set is an unknown letter, such as the z of "-z".
  if (optopt != 0) {
    return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
  }
  // Here a long name was unknown or ambiguous. The name is cut before any '='; without one, the
  // count wraps to a huge number and substr stops at the end of `arg`.
  const std::string_view name = arg.substr(2, arg.find('=') - 2);
  int matches = 0;
  // getopt_long reports both cases alike, so the prefixes are counted again. "--keep" begins four
  // names and is ambiguous, while "--kep" begins none and is unrecognised.
  for (const OptionEntry& row : kTable) {
    matches += row.name.starts_with(name) ? 1 : 0;
  }
  if (matches > 1) {
    return "option '" + std::string(arg) + "' is ambiguous";
  }
  return "unrecognised option '" + std::string(arg) + "'";
}

// Takes one option's value into `options`, with what it implies.
bool Take(Settings& options, const OptionEntry& row, std::string_view value, std::string& error) {
  // A refused value returns before the engine is switched or the row is noted, so `given` lists
  // accepted options only.
  if (!row.take(options, value, error)) {
    return false;
  }
  if (row.impliesExact) {
    options.strip.engine = morvanta::Engine::Exact;
  }
  // Noted for CheckSettings, which can judge `needs` only when every option is in. The pointer
  // stays good because kTable is never changed or destroyed before the program ends. An option
  // given twice is listed twice.
  options.given.push_back(&row);
  return true;
}

// The checks that tie options together, beyond what a row says.
bool Consistent(const Settings& options, std::string& error) {
  // The first conflict found is the one reported, so the order of these tests picks the message
  // when several apply.
  if (options.strip.keepPositions && options.strip.cutEmptyLines) {
    error = "--keep-positions keeps every line, so it does not go with -e";
  } else if (options.check && options.diff) {
    error = "--check and --diff cannot be used together";
  } else if (options.Reports() && (options.inPlace || !options.output.empty())) {
    error = std::string(options.check ? "--check" : "--diff") +
            " changes no file, so it takes neither -i nor -o";
  } else if (options.diff &&
             (options.files.empty() ||
              std::find(options.files.begin(), options.files.end(), "-") != options.files.end())) {
    error = "--diff compares FILEs, not standard input";
  } else if (options.inPlace && !options.output.empty()) {
    error = "-i and -o cannot be used together";
  } else if (options.inPlace && options.files.empty()) {
    error = "-i needs at least one FILE";
  } else if (options.inPlace &&
             std::find(options.files.begin(), options.files.end(), "-") != options.files.end()) {
    error = "-i cannot rewrite standard input";
  }
  // Success is read from `error` itself, so the caller has to pass it in empty; text from an
  // earlier failure would count as a conflict.
  return error.empty();
}

}  // namespace

std::span<const OptionEntry> OptionTable() {
  return kTable;
}

std::string Spelled(const OptionEntry& option) {
  // "-e, " is four characters wide, and the blanks for a row without a short name match it, so the
  // long names line up: "-o, --output=FILE" above "    --ext=LIST".
  std::string out = option.shortName != 0 ? std::string("-") + option.shortName + ", " : "    ";
  out += "--";
  out += option.name;
  if (option.value != Value::None) {
    out += "=";
    out += option.valueName;
  }
  return out;
}

std::string HelpText(std::string_view program) {
  std::string out = "Usage: " + std::string(program) +
                    " [OPTION]... [FILE]...\n"
                    "Remove comments from Object Pascal (Delphi, Free Pascal) source.\n"
                    "With no FILE, or when FILE is -, read standard input. Output goes to\n"
                    "standard output unless -o or -i is given.\n\n";
  constexpr std::size_t kColumn = 26;
  constexpr std::size_t kWidth = 79;
  for (const OptionEntry& row : kTable) {
    std::string line = "  " + Spelled(row);
    // Summaries start at column 26, or two blanks after the option where it is too long for that.
    // "  -e, --cut-empty-lines" is 23 characters, and 25 is still below 26, so it is padded to the
    // column.
    line.resize(std::max(line.size() + 2, kColumn), ' ');
    std::string text(row.summary);
    // --exact carries the flag as well, but a note that it implies itself would be of no use.
    if (row.impliesExact && row.name != "exact") {
      text += " (implies -x)";
    } else if (row.needs == Needs::Exact) {
      text += " (with -x)";
    }
    // Word by word, continued under the first.
    std::size_t from = 0;
    bool fresh = true;
    while (from < text.size()) {
      // Past the last blank find gives npos, and min turns that into the end of the text; `from`
      // then lands one beyond the size and the loop ends.
      const std::size_t end = std::min(text.find(' ', from), text.size());
      const std::string_view word = std::string_view(text).substr(from, end - from);
      // A line may fill all 79 columns. The test on `fresh` puts the first word down even if it is
      // too wide, which would otherwise leave a line of blanks above it.
      if (!fresh && line.size() + 1 + word.size() > kWidth) {
        out += line + '\n';
        line.assign(kColumn, ' ');
        fresh = true;
      }
      line += fresh ? "" : " ";
      line += word;
      fresh = false;
      from = end + 1;
    }
    out += line + '\n';
  }
  out +=
      "\nExit status: 0 done; 1 a FILE could not be read or written; 2 usage error;\n"
      "3 --exact could not follow everything the compiler reads. With --check and\n"
      "--diff: 0 nothing to remove, 1 something to remove, 2 trouble, 3 nothing\n"
      "found but --exact could not follow everything.\n";
#if defined(_WIN32)
  out += "The manual, morvanta-strip.txt, tells the rest.\n";
#else
  out += "The manual (man morvanta-strip) tells the rest.\n";
#endif
  return out;
}

bool ValueFollows(std::string_view argument) {
  if (argument.starts_with("--")) {
    const std::string_view name = argument.substr(2);
    // A bare "--" is no option, and "--output=x" already carries its value.
    if (name.empty() || name.find('=') != std::string_view::npos) {
      return false;
    }
    const OptionEntry* match = nullptr;
    int matches = 0;
    for (const OptionEntry& row : kTable) {
      // A full name wins at once, whatever other names it may begin.
      if (name == row.name) {
        return row.value != Value::None;
      }
      if (row.name.starts_with(name)) {
        match = &row;
        ++matches;
      }
    }
    // An abbreviation counts only when a single row matches, as getopt_long has it: "--out" can
    // only be --output, so a value follows, but "--in" fits both --include-dir and --in-place and
    // gives false.
    return matches == 1 && match->value != Value::None;
  }
  // A plain operand and the lone "-" for standard input take no value.
  if (argument.size() < 2 || argument[0] != '-') {
    return false;
  }
  // A cluster such as -eo: the first option that takes a value takes the
  // rest of the word, or the next word when nothing is left.
  for (std::size_t i = 1; i < argument.size(); ++i) {
    const OptionEntry* row = argument[i] == ':' ? nullptr : RowOf(argument[i]);
    if (row == nullptr) {
      return false;
    }
    if (row->value != Value::None) {
      // In "-io" the o is the last letter, so its value is the next argument; in "-oout" the value
      // is the "out" in the same word.
      return i + 1 == argument.size();
    }
  }
  return false;
}

bool ParseOptions(int argc, char** argv, Settings& options, std::string& error, Refusal* refusal) {
  // Returns false so that a caller can report the kind and leave in one statement. `refusal` may
  // be null, and on success ParseOptions does not write to it.
  const auto refuse = [refusal](Refusal kind) {
    if (refusal != nullptr) {
      *refusal = kind;
    }
    return false;
  };
  const Getopt& tables = Tables();
  // Set before the options are read, so that --ext can replace it.
  options.extensions = DefaultExtensions();
  optind = 0;  // start afresh, also when called more than once
  // Keeps getopt_long from printing messages of its own; they go to the caller through `error`.
  // Its state is in globals such as optind and optarg, so two threads must not run this loop at
  // once.
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv, tables.shorts.c_str(), tables.longs.data(), nullptr);
    if (code == -1) {
      break;
    }
    if (code == '?' || code == ':') {
      error = Rejected(code, optopt, argv[optind - 1]);
      return refuse(Refusal::Option);
    }
    // The code came from Getopt::Code by way of the tables, so there is a row for it and the
    // pointer is not null.
    const OptionEntry& row = *RowOf(code);
    const std::string_view value = optarg != nullptr ? optarg : "";
    // Refuses both "--output=" and -o with an empty argument, before Take sees them.
    if (row.value != Value::None && value.empty()) {
      error = "option '" + Spelling(code, argv[optind - 1]) + "' needs a value, not an empty one";
      return refuse(Refusal::Option);
    }
    if (!Take(options, row, value, error)) {
      return refuse(Refusal::Value);
    }
  }
  // What getopt_long left over are the operands. "-" is kept as a name here and recognised later
  // as standard input.
  for (int i = optind; i < argc; ++i) {
    options.files.emplace_back(argv[i]);
  }
  // Help and version skip the checks between options, so "-q -h" shows the help although -q alone
  // would be refused for want of -r.
  if (options.help || options.version) {
    return true;
  }
  return CheckSettings(options, error) || refuse(Refusal::Conflict);
}

bool SetOption(Settings& options, std::string_view name, std::string_view value, std::string& error,
               Refusal* refusal) {
  // Only rows marked `engine` can be set this way, and the name must be complete and without
  // dashes: "keep-doc" is found, "keep-d" and "output" are not.
  const auto row = std::find_if(std::begin(kTable), std::end(kTable), [name](const OptionEntry& r) {
    return r.engine && r.name == name;
  });
  Refusal kind = Refusal::None;
  if (row == std::end(kTable)) {
    error = "unrecognised option '--" + std::string(name) + "'";
    kind = Refusal::Option;
  } else if (row->value != Value::None && value.empty()) {
    error = "option '--" + std::string(name) + "' needs a value, not an empty one";
    // A value given for an option that takes none is not an error; it is dropped and Take gets an
    // empty one.
    kind = Refusal::Option;
  } else if (!Take(options, *row, row->value == Value::None ? "" : value, error)) {
    kind = Refusal::Value;
  }
  // Written on success too, as Refusal::None, unlike in ParseOptions. Ties between options are not
  // looked at here; CheckSettings does that once all of them are set.
  if (refusal != nullptr) {
    *refusal = kind;
  }
  return kind == Refusal::None;
}

bool CheckSettings(const Settings& options, std::string& error) {
  // Goes by the options given and not by the settings, since a value equal to its default would
  // not show. Running after all of them makes their order irrelevant: "-q -r" passes just as "-r
  // -q" does.
  for (const OptionEntry* row : options.given) {
    if (row->needs == Needs::Exact && !options.Exact()) {
      error = Named(*row) + " goes with --exact";
      return false;
    }
    if (row->needs == Needs::Recursive && !options.recursive) {
      error = Named(*row) + " goes with --recursive";
      return false;
    }
  }
  return Consistent(options, error);
}

}  // namespace morvanta
