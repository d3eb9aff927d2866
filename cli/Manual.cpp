// SPDX-License-Identifier: GPL-3.0-or-later
#include "Manual.h"

#include <vector>

#include "Options.h"
#include "SystemWords.h"

namespace morvanta::cli {

namespace {

struct Block {
  enum class Kind { Text, Tagged, Code };
  Kind kind = Kind::Text;
  std::string tag;  // for Tagged
  std::string text;
};

struct Section {
  std::string_view title;
  std::vector<Block> blocks;
};

Block Text(std::string_view text) {
  return {Block::Kind::Text, {}, std::string(text)};
}
Block Tagged(std::string_view tag, std::string_view text) {
  return {Block::Kind::Tagged, std::string(tag), std::string(text)};
}
Block Code(std::string_view text) {
  return {Block::Kind::Code, {}, std::string(text)};
}

std::string OptionText(const OptionEntry& option) {
  std::string text(option.summary);
  text[0] = static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 'a' + 'A' : text[0]);
  text += '.';
  if (!option.details.empty()) {
    text += ' ';
    text += option.details;
  }
  if (option.impliesExact && option.name != "exact") {
    text += " Implies --exact.";
  } else if (option.needs == OptionEntry::Needs::Exact) {
    text += " Goes with --exact.";
  } else if (option.needs == OptionEntry::Needs::Recursive) {
    text += " Goes with --recursive.";
  }
  return text;
}

std::vector<Section> Sections() {
  std::vector<Section> sections;
  sections.push_back(
      {"DESCRIPTION",
       {Text("Removes comments from Object Pascal (Delphi, Free Pascal) source. With no FILE, "
             "or when FILE is -, it reads standard input. Output goes to standard output "
             "unless -o or -i is given. Each FILE is processed on its own and the outputs "
             "follow one another in order.")}});
  Section options{"OPTIONS", {}};
  for (const OptionEntry& option : OptionTable()) {
    options.blocks.push_back(
        Tagged(Spelled(option).substr(option.shortName != 0 ? 0 : 4), OptionText(option)));
  }
  sections.push_back(std::move(options));
  sections.push_back(
      {"ENGINES",
       {Text("The classic engine, the default, is textual: \"(*...*)\", \"{...}\" and \"//...\" "
             "comments are removed, at most one per line and pass, string literals are not "
             "recognised, and brace comments in the first column and \"{$\" directives are "
             "kept."),
        Text("The exact engine (-x) removes every comment and keeps what the compiler sees. "
             "It knows strings (also Delphi's multi-line strings and \"...\" in asm blocks), "
             "nests comments in the fpc and objfpc modes (following {$mode} and {$modeswitch "
             "nestedcomments} in the source), and keeps {$...} and (*$...*) directives and "
             "{%...} IDE markers whole, ending each where the compiler does: at its closer, "
             "blind to quotes, but for the quoted argument of $MESSAGE, $LINK ($L), $LINKLIB, "
             "$R and the like and the strings of $IF conditions; a (*$...*) directive ends at "
             "its first *). It reads ^' and ^{ as characters, and \"...\" in asm blocks with "
             "backslash escapes only under {$asmmode att}, the default, as it stood where the "
             "block began."),
        Text("A mode directive counts where the compiler would compile it, also after a chain "
             "of switches ({$H+,MODE DELPHI}): {$ifdef}, {$ifndef}, {$else}, {$endif}, "
             "{$define} and {$undef} are followed, with the symbols Free Pascal 3.2.2 defines "
             "on x86_64 Linux and those of -D, and {$if} and {$elseif} conditions are "
             "evaluated as the compiler does; a mode directive under one whose value cannot "
             "be known here (declared(), a constant of the program) leaves the mode as it "
             "was. Text in a branch the compiler skips is read by its skip rules. In MacPas "
             "mode the directives are MacPas's: {$ifc}, {$elifc}, {$elsec}, {$endc}, "
             "{$definec}, {$undefc} and {$setc}, and no {$ifend}, {$ifopt} or {$include}. The "
             "compiler reads a macro's text where the macro is used, in the middle of the "
             "token it was reading; so after a macro ({$define NAME:=text}, {$definec NAME "
             "text}, -D NAME:=text) whose text is more than plain words, or ends in a number "
             "or a reserved word, nothing more of the file is changed (see EXIT STATUS), also "
             "where its {$if} cannot be decided. A comment left open at "
             "the end of the file, or cut by a Ctrl+Z, stays open, so that the compiler still "
             "rejects the copy."),
        Text("Where a removed comment stood between two tokens, one space is left; "
             "whitespace a removal leaves at the end of a line is trimmed.")}});
  sections.push_back(
      {"INCLUDE FILES",
       {Text("With -x, the include files a FILE names ({$I name}, {$INCLUDE name}) are read, "
             "where the compiler would read them, only for the mode changes they make, which "
             "then hold in FILE: they are looked for in FILE's folder, the current folder and "
             "each -I DIR (for standard input: the current folder and each -I DIR); one that "
             "cannot be found is named once on standard error (see EXIT STATUS). An include "
             "file is never rewritten this way."),
        Text("With -r, an include file of the walk is stripped in the mode, and asm context, "
             "where the walk's other files include it; one that no file of the walk includes "
             "starts in --dialect; one included in two different modes is left unchanged and "
             "reported. With -i, -o DIR, --check and --diff the walk's include files are "
             "stripped after its other files, which tell where they are included; an output "
             "in the walk's order has the other regular files read twice for that (a pipe "
             "only once, its includes not counted).")}});
  sections.push_back(
      {"LINES AND COLUMNS",
       {Text("A removal moves what follows it on its line to the left, and -e moves every "
             "line after a dropped one up: {$I %LINE%}, Assert messages and debug line tables "
             "then change. --keep-positions keeps them: a removed comment leaves as many "
             "blanks as it had bytes (its tabs stay tabs) and no line is dropped, so line "
             "numbers and columns stay as they were.")}});
  sections.push_back(
      {"TEXT",
       {Text("Every byte outside the removed comments is kept as it was; CRLF, LF and lone CR "
             "line ends are kept line by line. A byte-order mark is kept and is not part of "
             "the first line; text with a UTF-16 mark (LE or BE) is stripped as text and "
             "written back in UTF-16; text with a UTF-32 mark is refused and left as it was. "
             "Other text is taken as bytes: 8-bit code pages and UTF-8 come out right, but "
             "UTF-16 without a mark does not (its comment delimiters are two bytes wide, so a "
             "removal cuts a character in half and the rest no longer decodes): give it a "
             "mark first. Memory grows with the longest line, not with the input; a line too "
             "long to hold in memory is an error of its file.")}});
  const SystemWords& words = TheSystemWords();
  sections.push_back(
      {"OUTPUT FILES",
       {Text("Output files (-i, -o) are written to a temporary file in the same folder, named "
             ".morvanta-strip-XXXXXXXX, and renamed over the target only when complete (" +
             std::string(words.devices) + " named by -o is written to as it is)."),
        Text(words.replaced),
        Text("-o FILE is replaced only when every input was read whole. " +
             std::string(words.notRewritten) +
             " is never rewritten by -i. A file with nothing to remove is left untouched.")}});
  sections.push_back(
      {"EXIT STATUS",
       {Tagged("0",
               "Success, also when standard output was closed early (broken pipe). With "
               "--check or --diff: no FILE holds anything to remove."),
        Tagged("1",
               "At least one FILE or folder (or standard output) could not be read or "
               "written; a broken pipe afterwards does not change that. With --check or "
               "--diff: some FILE holds something to remove, and all could be read."),
        Tagged("2",
               "Usage error. With --check or --diff also: a FILE or folder could not be "
               "read, or the output could not be written."),
        Tagged("3",
               "Done, but --exact could not follow all the compiler reads, so the output may "
               "differ from what the compiler sees: an include file was not found or nested "
               "too deep, a macro it does not follow left the rest of a file unchanged, or an "
               "include file of a walk that is included in two different modes was left "
               "unchanged (each is named on standard error). With --check or --diff: nothing "
               "to remove was found, but the same holds.")}});
  Section notes{"NOTES",
                {Text(words.interrupts),
                 Text("-i replaces each file by a new one, so it splits hard links: the file's "
                      "other names keep the old content."),
                 Text(words.savedMeanwhile)}};
  notes.blocks.push_back(Text(words.systemNote));
  notes.blocks.push_back(
      Text("-i in a read-only folder fails even for a file with nothing to remove, since the "
           "temporary file is made before the file is read."));
  sections.push_back(std::move(notes));
  Section examples{
      "EXAMPLES",
      {Code("morvanta-strip hello.pas"), Text("Writes hello.pas without its comments.")}};
  for (const SystemWords::Example& example : words.examples) {
    examples.blocks.push_back(Code(example.command));
    examples.blocks.push_back(Text(example.does));
  }
  examples.blocks.push_back(
      Code("morvanta-strip -x --keep-header --keep-if=TODO -o clean.pas unit1.pas"));
  examples.blocks.push_back(Text("Keeps the licence at the top and every TODO."));
  sections.push_back(std::move(examples));
  sections.push_back({"SEE ALSO", {Text(words.seeAlso)}});
  return sections;
}

// `text` as roff takes it: backslashes and dashes escaped.
std::string Roff(std::string_view text) {
  // A line that would start with a control character is made plain.
  std::string out = text.starts_with('.') || text.starts_with('\'') ? "\\&" : "";
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// `text` broken into lines of at most `width` after `indent` blanks.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t width) {
  std::string out;
  std::string line;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find(' ', from);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view word = text.substr(from, end - from);
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += line.empty() ? "" : " ";
    line += word;
    from = end + 1;
  }
  if (!line.empty()) {
    out += std::string(indent, ' ') + line + "\n";
  }
  return out;
}

constexpr std::string_view kName = "remove comments from Object Pascal source";

}  // namespace

std::string ManualPage(std::string_view version) {
  std::string out = ".\\\" Made from morvanta-strip's option table; do not edit.\n";
  out += ".TH MORVANTA-STRIP 1 \"\" \"morvanta-strip " + std::string(version) +
         "\" \"User Commands\"\n";
  out += ".SH NAME\nmorvanta\\-strip \\- " + Roff(kName) + "\n";
  out += ".SH SYNOPSIS\n.B morvanta\\-strip\n[\\fIOPTION\\fR]... [\\fIFILE\\fR]...\n";
  for (const Section& section : Sections()) {
    out += ".SH " + std::string(section.title) + "\n";
    for (const Block& block : section.blocks) {
      switch (block.kind) {
        case Block::Kind::Text:
          out += ".PP\n" + Roff(block.text) + "\n";
          break;
        case Block::Kind::Tagged:
          out += ".TP\n.B " + Roff(block.tag) + "\n" + Roff(block.text) + "\n";
          break;
        case Block::Kind::Code:
          out += ".PP\n.RS\n.nf\n" + Roff(block.text) + "\n.fi\n.RE\n";
          break;
      }
    }
  }
  return out;
}

std::string ManualText(std::string_view version) {
  constexpr std::size_t kWidth = 78;
  std::string out = "MORVANTA-STRIP(1)             morvanta-strip " + std::string(version) +
                    "\n\nNAME\n       morvanta-strip - " + std::string(kName) +
                    "\n\nSYNOPSIS\n       morvanta-strip [OPTION]... [FILE]...\n";
  for (const Section& section : Sections()) {
    out += '\n';
    out += section.title;
    out += '\n';
    bool first = true;
    for (const Block& block : section.blocks) {
      out += first ? "" : "\n";
      first = false;
      switch (block.kind) {
        case Block::Kind::Text:
          out += Wrapped(block.text, 7, kWidth);
          break;
        case Block::Kind::Tagged:
          out += std::string(7, ' ') + block.tag + "\n" + Wrapped(block.text, 14, kWidth);
          break;
        case Block::Kind::Code:
          out += std::string(10, ' ') + block.text + "\n";
          break;
      }
    }
  }
  return out;
}

}  // namespace morvanta::cli
