#include "Options.h"

#include <string_view>

#include "Walk.h"

namespace morvanta::cli {

const char* HelpText() {
  return R"HELP(Usage: morvanta-strip [OPTION]... [FILE]...
Remove comments from Object Pascal (Delphi, Free Pascal) source.

With no FILE, or when FILE is -, read standard input. Output goes to
standard output unless -o or -i is given. Each FILE is processed on its own
and the outputs follow one another in order.

  -e, --cut-empty-lines  drop lines that the removal left blank
  -x, --exact            use the exact engine (see below)
      --dialect=MODE     with --exact: the compiler mode at the start of each
                         FILE: fpc, objfpc, delphi (default), delphiunicode,
                         tp, macpas or iso
  -i, --in-place         rewrite each FILE in place, atomically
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
directives and {%...} IDE markers whole. Where a removed comment stood
between two tokens, one space is left; whitespace a removal leaves at the
end of a line is trimmed.

Either way, every byte outside the removed comments is kept as it was; CRLF,
LF and lone CR line ends are kept line by line.

Exit status:
  0  success, also when standard output was closed early (broken pipe)
  1  at least one FILE or folder could not be read or written
  2  usage error
)HELP";
}

namespace {

bool TakeValue(std::string_view name, std::string_view inlineValue, int& i, int argc, char** argv,
               std::string& value, std::string& error) {
  if (!inlineValue.empty()) {
    value = inlineValue;
    return true;
  }
  if (i + 1 >= argc) {
    error = "option '" + std::string(name) + "' requires an argument";
    return false;
  }
  value = argv[++i];
  return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  bool optionsEnded = false;
  bool extGiven = false;
  options.extensions = DefaultExtensions();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      options.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg.starts_with("--")) {
      const std::size_t eq = arg.find('=');
      const std::string_view name = arg.substr(0, eq);
      const std::string_view value = eq == std::string_view::npos ? "" : arg.substr(eq + 1);
      const bool hasValue = eq != std::string_view::npos;
      if (name == "--dialect") {
        std::string mode;
        if (!TakeValue(name, value, i, argc, argv, mode, error)) {
          return false;
        }
        const std::optional<morvanta::Dialect> dialect = morvanta::ParseDialect(mode);
        if (!dialect) {
          error = "unknown dialect '" + mode + "'";
          return false;
        }
        options.dialect = *dialect;
        options.dialectGiven = true;
        continue;
      }
      if (name == "--ext") {
        std::string list;
        if (!TakeValue(name, value, i, argc, argv, list, error)) {
          return false;
        }
        if (!ParseExtensions(list, options.extensions)) {
          error = "bad extension list '" + list + "'";
          return false;
        }
        extGiven = true;
        continue;
      }
      if (name == "--output") {
        if (hasValue && value.empty()) {
          error = "option '--output' requires an argument";
          return false;
        }
        if (!TakeValue(name, value, i, argc, argv, options.output, error)) {
          return false;
        }
        continue;
      }
      if (hasValue) {
        error = "option '" + std::string(name) + "' takes no argument";
        return false;
      }
      if (name == "--cut-empty-lines") {
        options.cutEmptyLines = true;
      } else if (name == "--recursive") {
        options.recursive = true;
      } else if (name == "--quiet") {
        options.quiet = true;
      } else if (name == "--exact") {
        options.exact = true;
      } else if (name == "--in-place") {
        options.inPlace = true;
      } else if (name == "--help") {
        options.help = true;
      } else if (name == "--version") {
        options.version = true;
      } else {
        error = "unrecognised option '" + std::string(arg) + "'";
        return false;
      }
      continue;
    }
    // A cluster of short options, such as -ei or -oOUT.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const char c = arg[k];
      if (c == 'e') {
        options.cutEmptyLines = true;
      } else if (c == 'r') {
        options.recursive = true;
      } else if (c == 'q') {
        options.quiet = true;
      } else if (c == 'x') {
        options.exact = true;
      } else if (c == 'i') {
        options.inPlace = true;
      } else if (c == 'o') {
        if (!TakeValue("-o", arg.substr(k + 1), i, argc, argv, options.output, error)) {
          return false;
        }
        break;
      } else {
        error = std::string("invalid option -- '") + c + "'";
        return false;
      }
    }
  }
  if (options.help || options.version) {
    return true;
  }
  if (extGiven && !options.recursive) {
    error = "--ext goes with --recursive";
    return false;
  }
  if (options.dialectGiven && !options.exact) {
    error = "--dialect goes with --exact";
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
