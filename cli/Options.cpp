// SPDX-License-Identifier: GPL-3.0-or-later
#include "Options.h"

#include <getopt.h>

#include <cstring>

#include <string_view>

#include "Files.h"

namespace morvanta::cli {

// Holds the help text, the option tables for getopt_long and the parser that turns a command line
// into Options. The help text is data too: OptionTable searches it for the line of each option and
// takes its summary from there, so the two-space indent and the common text column must be kept.
// ParseOptions runs getopt_long over kShortOptions and kLongOptions, words errors through Rejected
// and Spelling, and checks combinations only once all options are read. It works on getopt's
// global variables, so two calls must not overlap.
const char* HelpText() {
  return R"HELP(Usage: morvanta-strip [OPTION]... [FILE]...
Remove comments from Object Pascal (Delphi, Free Pascal) source.

With no FILE, or when FILE is -, read standard input. Output goes to
standard output unless -o or -i is given. Each FILE is processed on its own
and the outputs follow one another in order.

  -e, --cut-empty-lines  drop lines that the removal left blank
  -x, --exact            use the exact engine (see below)
      --dialect=MODE     with --exact: the compiler mode at the start of each
                         FILE: fpc (also called default), objfpc, delphi
                         (the default here), delphiunicode, tp, macpas, iso
                         or extendedpascal
  -D, --define=NAME      with --exact: NAME counts as defined, as with the
                         compiler's -d, where {$ifdef} decides the mode
  -I, --include-dir=DIR  with --exact: look for include files here too, as
                         the compiler's -Fi does (see below)
  -v, --verbose          with --exact, name the FILEs where an {$if} could
                         not be decided; with --stats, also a line for each
                         FILE
      --asm              with --exact: each FILE is the body of an asm block,
                         an include file such as {$I body.inc} inside asm
      --keep-header      keep the comments before the first token of each
                         FILE, such as a licence (implies --exact)
      --keep-doc         keep documentation comments: ///, {** and (**
                         (implies --exact)
      --keep-if=WORDS    keep every comment whose text holds one of these
                         comma-separated words, in any ASCII case, such as
                         copyright,licence,TODO (implies --exact; each
                         input is then held in memory whole, since a comment
                         over several lines is decided at its end)
      --remove=KINDS     remove only these kinds: a comma list of line (//),
                         brace ({ }) and paren ((* *)); the default is all
                         three (implies --exact)
      --keep-positions   leave each removed comment as blanks and keep its
                         line ends, so that every remaining token keeps its
                         line and column (implies --exact; not with -e)
      --check            write nothing and change no file: list each FILE
                         that holds something to remove, one name a line on
                         standard output (see the exit status)
      --stats            at the end, tell on standard error how many files
                         went through, the comments removed by kind, the
                         lines dropped and the bytes in and out; with -v,
                         also one such line per FILE
  -i, --in-place         rewrite each FILE in place, atomically, keeping its
                         owner, group, mode, ACL and extended attributes
  -o, --output=FILE      write the output to FILE instead; with -r, FILE is a
                         folder that gets each output at the file's place
                         below its directory argument
  -r, --recursive        a directory stands for every Pascal file below it
                         (*.pas *.pp *.p *.inc *.dpr *.dpk *.lpr, in any case),
                         in sorted order; hidden folders and symbolic links
                         are passed over
      --ext=LIST         with -r: the extensions to take instead, such as
                         pas,pp,inc
  -q, --quiet            with -r: no progress line on a terminal
      --help             show this help and exit
      --version          show the version and exit

The classic engine is textual: "(*...*)", "{...}" and "//..." comments are
removed, at most one per line and pass, string literals are not recognised,
and brace comments in the first column and "{$" directives are kept.

The exact engine removes every comment and keeps what the compiler sees:
it knows strings (also Delphi's multi-line strings and "..." in asm blocks),
nests comments in the fpc and objfpc modes (following {$mode} and
{$modeswitch nestedcomments} in the source), and keeps {$...} and (*$...*)
directives and {%...} IDE markers whole, ending each where the compiler
does: at its closer, blind to quotes, but for the quoted argument of
$MESSAGE, $LINK ($L), $LINKLIB, $R and the like and the strings of $IF
conditions; a (*$...*) directive ends at its first *). It reads ^' and ^{
as characters, and "..." in asm blocks with backslash escapes only under
{$asmmode att}, the default, as it stood where the block began. A mode
directive counts where the compiler would compile it, also after a chain
of switches ({$H+,MODE DELPHI}): {$ifdef}, {$ifndef}, {$else}, {$endif},
{$define} and {$undef} are followed, with the symbols Free Pascal 3.2.2
defines on x86_64 Linux and those of -D, and {$if} and {$elseif}
conditions are evaluated as the compiler does; a mode directive under one
whose value cannot be known here (declared(), a constant of the program)
leaves the mode as it was. Text in a branch the compiler skips is read
by its skip rules. After a {$define NAME:=text} macro whose text holds a
quote or a comment's delimiter nothing more of the file is changed (see
the exit status). A comment left open at the end of the file, or cut by
a Ctrl+Z, stays open, so that the compiler still rejects the copy. The include files a FILE names ({$I name}, {$INCLUDE name}) are
read, where the compiler would read them, only for the mode changes they
make, which then hold in FILE: they are looked for in FILE's folder, the
current folder and each -I DIR (for standard input: the current folder and
each -I DIR); one that cannot be found is named on
standard error (see the exit status). An include file is never rewritten
this way.
With -r, an include file of the walk is stripped in the mode, and asm
context, where the walk's other files include it; one that no file of the
walk includes starts in --dialect; one included in two different modes is
left unchanged and reported. With -i, -o DIR and --check the walk's
include files are stripped after its other files, which tell where they
are included; an output in the walk's order has the other regular files
read twice for that (a pipe only once, its includes not counted). Where a removed comment stood
between two tokens, one space is left; whitespace a removal leaves at the
end of a line is trimmed.

So a removal moves what follows it on its line to the left, and -e moves
every line after a dropped one up: {$I %LINE%}, Assert messages and debug
line tables then change. --keep-positions keeps them: a removed comment
leaves as many blanks as it had bytes (its tabs stay tabs) and no line is
dropped, so line numbers and columns stay as they were.

Either way, every byte outside the removed comments is kept as it was; CRLF,
LF and lone CR line ends are kept line by line. A byte-order mark is kept
and is not part of the first line; text with a UTF-16 mark (LE or BE) is
stripped as text and written back in UTF-16; text with a UTF-32 mark is
refused and left as it was. Other text is taken as bytes: 8-bit code pages
and UTF-8 come out right, but UTF-16 without a mark does not (its comment
delimiters are two bytes wide, so a removal cuts a character in half and
the rest no longer decodes): give it a mark first. Memory grows with the
longest line, not with the input; a line too long to hold in memory is an
error of its file.

Output files (-i, -o) are written to a temporary file in the same folder,
named .morvanta-strip-XXXXXXXX, and renamed over the target only when
complete (a device or FIFO named by -o is written to as it is). An
existing file that is replaced keeps its owner, group, mode,
ACL and extended attributes; when its owner cannot be kept it is left alone
and reported, and so is one that another program changed while it was
being stripped. -o FILE is replaced only when every input was read whole.
A FIFO, device or folder is never rewritten by -i.

Exit status:
  0  success, also when standard output was closed early (broken pipe);
     with --check, no FILE holds anything to remove
  1  at least one FILE or folder (or standard output) could not be read or
     written; a broken pipe afterwards does not change that. With --check
     also: some FILE holds something to remove. The two are told apart by
     standard error: every FILE that could not be read has a line there,
     while a clean --check run with names on standard output leaves it empty
  2  usage error
  3  done, but --exact could not follow all the compiler reads: an include
     file was not found or nested too deep, so the output may differ from
     what the compiler sees, or a macro it does not follow left the rest of
     a file unchanged (each is named on standard error)
)HELP";
}

namespace {

// Codes for options without a short letter. They start at 256, above every character code, so one
// `val` can hold either a letter or one of these, and `val < 256` tells whether a short form
// exists. Spelling and OptionTable rely on that.
enum LongOnly {
  kDialect = 256,
  kExt,
  kHelp,
  kVersion,
  kAsm,
  kCheck,
  kKeepHeader,
  kKeepDoc,
  kKeepIf,
  kRemove,
  kKeepPositions,
  kStats
};

// Read by getopt_long, but also walked by LongOptionFor, ValueFollows, Rejected and OptionTable,
// which stop at the entry whose name is null; that entry must stay last. The order here is the
// order of OptionTable's result. A new entry also needs a case in ParseOptions and, to get a
// summary, a line of its own in HelpText.
constexpr option kLongOptions[] = {
    {"cut-empty-lines", no_argument, nullptr, 'e'},
    {"exact", no_argument, nullptr, 'x'},
    {"dialect", required_argument, nullptr, kDialect},
    {"define", required_argument, nullptr, 'D'},
    {"include-dir", required_argument, nullptr, 'I'},
    {"verbose", no_argument, nullptr, 'v'},
    {"asm", no_argument, nullptr, kAsm},
    {"check", no_argument, nullptr, kCheck},
    {"keep-header", no_argument, nullptr, kKeepHeader},
    {"keep-doc", no_argument, nullptr, kKeepDoc},
    {"keep-if", required_argument, nullptr, kKeepIf},
    {"keep-positions", no_argument, nullptr, kKeepPositions},
    {"remove", required_argument, nullptr, kRemove},
    {"stats", no_argument, nullptr, kStats},
    {"in-place", no_argument, nullptr, 'i'},
    {"output", required_argument, nullptr, 'o'},
    {"recursive", no_argument, nullptr, 'r'},
    {"ext", required_argument, nullptr, kExt},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// The leading colon makes getopt_long return ':' for a missing value and '?' for other errors,
// which Rejected tells apart. A colon after a letter means that the option takes a value. Each
// letter here must also be some entry's `val` in kLongOptions.
constexpr char kShortOptions[] = ":exio:rqD:I:v";

// Finds the entry by its code, not its name; null when no long option has that code, as for a
// mistyped short letter.
const option* LongOptionFor(int val) {
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (o->val == val) {
      return o;
    }
  }
  return nullptr;
}

}  // namespace

// Tells whether the word after `argument` would be taken as its value, by applying getopt_long's
// rules to this one word without touching getopt's global state. Long names may be shortened to a
// unique beginning and short letters may be clustered. `--output` and `-eo` give true;
// `--output=a`, `-oa` and a lone `-` give false.
bool ValueFollows(std::string_view argument) {
  if (argument.starts_with("--")) {
    const std::string_view name = argument.substr(2);
    // A bare `--` ends the options and takes no value; with an `=` the value is already in the
    // same word, so the next word is separate.
    if (name.empty() || name.find('=') != std::string_view::npos) {
      return false;
    }
    const option* match = nullptr;
    int matches = 0;
    for (const option* o = kLongOptions; o->name != nullptr; ++o) {
      // A full name decides at once, before prefixes are counted, so a name that is also the
      // beginning of a longer one would not become ambiguous.
      if (name == o->name) {
        return o->has_arg == required_argument;
      }
      if (std::string_view(o->name).starts_with(name)) {
        match = o;
        ++matches;
      }
    }
    // `--out` fits only `output`, so a value follows; `--in` fits both `include-dir` and
    // `in-place`, so the answer is false although one of them takes a value. Testing the count
    // first also keeps `match` from being dereferenced while null.
    return matches == 1 && match->has_arg == required_argument;
  }
  if (argument.size() < 2 || argument[0] != '-') {
    return false;
  }
  // A cluster such as -eo: the first option that takes a value takes the
  // rest of the word, or the next word when nothing is left.
  for (std::size_t i = 1; i < argument.size(); ++i) {
    // The search starts after the leading colon, which is a flag for getopt and not an option. A
    // ':' in the argument would still hit one of the value markers, hence the separate test below.
    const char* found = std::strchr(kShortOptions + 1, argument[i]);
    if (found == nullptr || argument[i] == ':') {
      return false;
    }
    // In `-eo` the 'o' is at index 2 of 3 characters, so nothing is left and the next word is the
    // value. In `-oe` the 'o' is at index 1 and takes "e" as its value, so the letters after it
    // are not looked at as options.
    if (found[1] == ':') {
      return i + 1 == argument.size();
    }
  }
  return false;
}

namespace {

// How the user wrote the option `val`, for a message.
std::string Spelling(int val, std::string_view arg) {
  // A code below 256 has two spellings, so the argument's own dashes choose between them: 'x' is
  // shown as `-x` unless `arg` starts with `--`.
  if (val < 256 && !arg.starts_with("--")) {
    return std::string("-") + static_cast<char>(val);
  }
  // The lookup is dereferenced without a test, so `val` must be a code from kLongOptions. That
  // holds for the codes getopt_long returns for accepted options, since every letter in
  // kShortOptions has a long entry too.
  return std::string("--") + LongOptionFor(val)->name;
}

// The message for what getopt_long did not accept; `arg` is the argument
// it stopped at.
std::string Rejected(int code, int optopt, std::string_view arg) {
  if (code == ':') {
    return "option '" + Spelling(optopt, arg) + "' requires an argument";
  }
  // A value given to a long option that takes none: for `--exact=1` getopt_long leaves 'x' in
  // optopt. An unknown short letter has no entry in kLongOptions and so falls through to the next
  // test.
  if (optopt != 0 && LongOptionFor(optopt) != nullptr && arg.starts_with("--")) {
    return "option '" + Spelling(optopt, arg) + "' takes no argument";
  }
  if (optopt != 0) {
    return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
  }
  // Here optopt is 0, which getopt_long leaves for a long name that it could not match to one
  // option. Without an '=' the count `npos - 2` is still huge, so substr takes all that follows
  // the dashes.
  const std::string_view name = arg.substr(2, arg.find('=') - 2);
  int matches = 0;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    matches += std::string_view(o->name).starts_with(name) ? 1 : 0;
  }
  // getopt_long returns the same code for an ambiguous name and an unknown one, so the prefixes
  // are counted again: `--ex` fits `exact` and `ext` and is ambiguous, `--foo` fits none.
  if (matches > 1) {
    return "option '" + std::string(arg) + "' is ambiguous";
  }
  return "unrecognised option '" + std::string(arg) + "'";
}

// Calls `take` with each item of a comma list; false as soon as it
// returns false.
template <class Take>
bool EachListed(std::string_view list, Take take) {
  for (;;) {
    const std::size_t comma = list.find(',');
    // Without a comma the count is npos, so the last item is simply the rest of the list. Empty
    // items are passed on as well: `line,` gives "line" and then "", and an empty list gives one
    // empty item. Refusing them is up to `take`.
    if (!take(list.substr(0, comma))) {
      return false;
    }
    if (comma == std::string_view::npos) {
      return true;
    }
    list.remove_prefix(comma + 1);
  }
}

// "line,brace" into a set of comment kinds.
bool ParseKinds(std::string_view list, unsigned& kinds) {
  // Starting from zero makes a second --remove replace the first, and also drops the default set.
  // On failure `kinds` holds the items read so far, so it must not be used then.
  kinds = 0;
  return EachListed(list, [&kinds](std::string_view kind) {
    const unsigned bit = kind == "line"    ? morvanta::kLineComments
                         : kind == "brace" ? morvanta::kBraceComments
                         : kind == "paren" ? morvanta::kParenComments
                                           : 0;
    // `line,brace` sets two bits; a kind named twice sets the same bit again and does no harm. An
    // unknown or empty kind gives 0, which ends the list with an error.
    kinds |= bit;
    return bit != 0;
  });
}

// "copyright,TODO" into words; none may be empty.
bool ParseWords(std::string_view list, std::vector<std::string>& words) {
  return EachListed(list, [&words](std::string_view word) {
    // Words are appended to those already there, so several --keep-if options add up, unlike
    // --remove and --ext, where the last one counts. An empty word is refused only after it was
    // added, which leaves it in `words` when the parse fails.
    words.emplace_back(word);
    return !word.empty();
  });
}

}  // namespace

// Describes each option for other code to use, joining what getopt needs with what the help says.
// Name, short letter and kind of value come from kLongOptions; the summary is cut out of HelpText,
// so it has to be worded in one place only. An option without a help line of its own gets an empty
// summary.
std::vector<OptionEntry> OptionTable() {
  const std::string_view help = HelpText();
  std::vector<OptionEntry> table;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    OptionEntry entry;
    entry.name = o->name;
    // `--output` has the code 'o' and gets that letter; `--dialect` has 256 and gets 0, which
    // stands for no short form.
    entry.shortName = o->val < 256 ? static_cast<char>(o->val) : 0;
    if (o->has_arg == required_argument) {
      entry.value = o->val == 'o'   ? OptionEntry::Value::File
                    : o->val == 'I' ? OptionEntry::Value::Folder
                                    : OptionEntry::Value::Word;
    }
    if (o->val == kDialect) {
      entry.choices = morvanta::DialectNames();
    } else if (o->val == kRemove) {
      entry.choices = {"line", "brace", "paren"};
    }
    // The help line that names the option, from after its spelling.
    const std::string spelling = std::string("--") + o->name;
    for (std::size_t at = help.find(spelling); at != std::string_view::npos;
         at = help.find(spelling, at + 1)) {
      const char next = help[at + spelling.size()];
      const std::size_t lineStart = help.rfind('\n', at) + 1;
      // The spelling may turn up elsewhere first: `--stats` is named in the text of `--verbose`,
      // where a comma follows it, so that hit is passed over. The character after it must be a
      // space or '=', which also rules out a longer name, and the line must be indented, which
      // rules out the prose at the left margin.
      if ((next != ' ' && next != '=') || help.substr(lineStart, 2) != "  ") {
        continue;
      }
      // Its text runs on over the lines indented as deep as its first.
      std::size_t from = help.find_first_not_of(' ', help.find("  ", at));
      // The column is measured, not fixed: for `  -e, --cut-empty-lines  drop` the two spaces
      // after the name lead to "drop" at column 25. At least two spaces must therefore part an
      // option from its text in HelpText.
      const std::size_t column = from - lineStart;
      for (;;) {
        const std::size_t end = help.find('\n', from);
        entry.summary += help.substr(from, end - from);
        const std::size_t next = end + 1 + column;
        // The summary ends where the text does, where something stands left of the column (the
        // next option, or the line end of an empty line), or where a line is indented deeper. For
        // `--ext` the second line begins at column 25, so "pas,pp,inc" is joined on after a space.
        if (next >= help.size() ||
            help.substr(end + 1, column).find_first_not_of(' ') != std::string_view::npos ||
            help[next] == ' ') {
          break;
        }
        entry.summary += ' ';
        from = next;
      }
      break;
    }
    table.push_back(std::move(entry));
  }
  return table;
}

// Fills `options` from the command line; on false, `error` holds the message and `options` may be
// half filled. Options that take lists or files append to what is there, so the caller should pass
// a fresh object. Errors in a single option end the loop at once, while conflicts between options
// wait until all are known.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  bool extGiven = false;
  options.extensions = DefaultExtensions();
  optind = 0;  // start afresh, also when called more than once
  // Keeps getopt_long from printing messages of its own; the caller gets the text in `error`
  // instead.
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (code == -1) {
      break;
    }
    if (code == '?' || code == ':') {
      // For a long option optind has already moved past the word, so the word is at optind - 1;
      // its leading `--` is what Rejected uses to pick the wording.
      error = Rejected(code, optopt, argv[optind - 1]);
      return false;
    }
    const char* value = optarg;
    // optarg is null for an option without a value, so only options that take one can fail here.
    // The cases below may then use `value` untested and not empty.
    if (value != nullptr && *value == '\0') {
      error = "option '" + Spelling(code, argv[optind - 1]) + "' needs a value, not an empty one";
      return false;
    }
    switch (code) {
      case 'e':
        options.cutEmptyLines = true;
        break;
      case 'x':
        options.exact = true;
        break;
      case 'i':
        options.inPlace = true;
        break;
      case 'r':
        options.recursive = true;
        break;
      case 'q':
        options.quiet = true;
        break;
      case 'o':
        options.output = value;
        break;
      case kDialect: {
        const std::optional<morvanta::Dialect> dialect = morvanta::ParseDialect(value);
        if (!dialect) {
          error = "unknown dialect '" + std::string(value) + "'";
          return false;
        }
        options.dialect = *dialect;
        options.dialectGiven = true;
        break;
      }
      case 'D':
        options.defines.emplace_back(value);
        break;
      case 'I':
        options.includeDirs.emplace_back(value);
        break;
      case 'v':
        options.verbose = true;
        break;
      case kAsm:
        options.asmBody = true;
        break;
      case kCheck:
        options.check = true;
        break;
      case kKeepHeader:
        // An option that only the exact engine can carry out switches that engine on itself, so
        // the checks after the loop accept it without -x.
        options.keepHeader = true;
        options.exact = true;
        break;
      case kKeepDoc:
        options.keepDoc = true;
        options.exact = true;
        break;
      case kKeepIf:
        if (!ParseWords(value, options.keepIf)) {
          error = "bad word list '" + std::string(value) + "' (WORD[,WORD...])";
          return false;
        }
        options.exact = true;
        break;
      case kKeepPositions:
        options.keepPositions = true;
        options.exact = true;
        break;
      case kStats:
        options.stats = true;
        break;
      case kRemove:
        if (!ParseKinds(value, options.removeKinds)) {
          error = "bad comment kinds '" + std::string(value) + "' (line, brace, paren)";
          return false;
        }
        options.exact = true;
        break;
      case kExt:
        // ParseExtensions clears the list first, so the defaults set above are replaced, not
        // extended.
        if (!ParseExtensions(value, options.extensions)) {
          error = "bad extension list '" + std::string(value) + "'";
          return false;
        }
        extGiven = true;
        break;
      case kHelp:
        options.help = true;
        break;
      case kVersion:
        options.version = true;
        break;
      default:
        break;
    }
  }
  // getopt_long normally moves the operands behind the options as it goes, so `a.pas -e b.pas`
  // leaves both files from optind on, in their order. A lone `-` counts as an operand and lands
  // here too.
  for (int i = optind; i < argc; ++i) {
    options.files.emplace_back(argv[i]);
  }
  // A request for help or the version succeeds even beside options that conflict, such as `--help
  // --ext=pas`. A malformed option has already failed in the loop.
  if (options.help || options.version) {
    return true;
  }
  if (extGiven && !options.recursive) {
    error = "--ext goes with --recursive";
    return false;
  }
  if (options.keepPositions && options.cutEmptyLines) {
    error = "--keep-positions keeps every line, so it does not go with -e";
    return false;
  }
  // These tests must follow the loop, since what sets `exact` may come later on the line: `-D X
  // --keep-doc` passes because --keep-doc turns the engine on, while `-D X` alone is refused.
  if (options.dialectGiven && !options.exact) {
    error = "--dialect goes with --exact";
    return false;
  }
  if (!options.defines.empty() && !options.exact) {
    error = "-D goes with --exact";
    return false;
  }
  if (!options.includeDirs.empty() && !options.exact) {
    error = "-I goes with --exact";
    return false;
  }
  if (options.asmBody && !options.exact) {
    error = "--asm goes with --exact";
    return false;
  }
  // An empty value was refused in the loop, so an empty `output` can stand for "no -o given".
  if (options.check && (options.inPlace || !options.output.empty())) {
    error = "--check writes nothing, so it takes neither -i nor -o";
    return false;
  }
  if (options.inPlace && !options.output.empty()) {
    error = "-i and -o cannot be used together";
    return false;
  }
  if (options.inPlace) {
    if (options.files.empty()) {
      error = "-i needs at least one FILE";
      return false;
    }
    // A `-` anywhere among the files fails the whole command before any file is touched, not just
    // that one entry.
    for (const std::string& file : options.files) {
      if (file == "-") {
        error = "-i cannot rewrite standard input";
        return false;
      }
    }
  }
  return true;
}

}  // namespace morvanta::cli
