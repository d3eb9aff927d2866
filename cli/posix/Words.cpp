// SPDX-License-Identifier: GPL-3.0-or-later
// The filter's words that are POSIX's own: how it replaces a file, what
// ends it, and its examples.
#include "SystemWords.h"

namespace morvanta::cli {

namespace {

// Holds the help wording of the POSIX build as compile-time data: a table of command examples, and
// one object that joins it to the notes on replacing files, interrupts and concurrent saves.
// TheSystemWords hands out that object, so no text is put together at run time. The notes state
// promises about behaviour, such as which signals remove temporary files and that inode, size and
// modification time are compared before the rename, so a change to that behaviour needs a change
// of words here.
constexpr SystemWords::Example kExamples[] = {
    {"morvanta-strip -e -i src/*.pas",
     "Rewrites the files in place, without the lines the removal left blank."},
    {"git show HEAD:unit1.pas | morvanta-strip | wc -l",
     "Counts the lines of a committed file without its comments."},
    {"morvanta-strip --check -r -x src/ && echo clean",
     "Lists the files below src/ that hold a comment; exits 1 if there is one."},
    {"morvanta-strip --diff -x src/*.pas > strip.diff; [ $? -eq 1 ] && patch -p0 < "
     "strip.diff",
     "Writes what -x -i would change as a diff (exit status 1: there is a change), "
     "then makes the change with patch."},
};

}  // namespace

// Returns a reference to one constant with static storage, so a caller may hold on to it for the
// whole run.
const SystemWords& TheSystemWords() {
  // Being constexpr, the object is ready before any code runs, whatever the order of static
  // initialisers. The designated initialisers must stay in the order in which SystemWords declares
  // its fields.
  static constexpr SystemWords kWords{
      .readingTerminal = "reading standard input; end it with Ctrl+D (see --help)",
      .replaced =
          "An existing file that is replaced keeps its owner, group, mode, ACL and extended "
          "attributes; when its owner cannot be kept it is left alone and reported, and so is one "
          "that another program changed while it was being stripped.",
      .devices = "a device or FIFO",
      .notRewritten = "A FIFO, device or folder",
      .interrupts =
          "Temporary files are removed on every error and on SIGINT, SIGTERM, SIGHUP and SIGQUIT. "
          "SIGKILL, a crash or a power cut can leave one behind: it is an unfinished output, and "
          "the file it was meant to replace is intact. It can be deleted.",
      .savedMeanwhile =
          "A program that appends to a file while -i rewrites it loses what it appended. A program "
          "that saves the file while it is being stripped keeps its save: just before the new file "
          "takes the old one's place, the name is looked at again, and a file whose inode, size or "
          "modification time changed is left as it is now and reported. A save that falls between "
          "that look and the rename, a window of a few system calls, is still lost.",
      .systemNote =
          "A temporary file that cannot be removed (a folder with the append-only attribute "
          "lets files in but not out) is named on standard error.",
      .examples = kExamples,
      .seeAlso = "morvanta(1), fpc(1), patch(1), git-apply(1)",
  };
  return kWords;
}

}  // namespace morvanta::cli
