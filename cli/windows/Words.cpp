// SPDX-License-Identifier: GPL-3.0-or-later
// The filter's words that are Windows's own: how it replaces a file, what
// ends it, and its examples.
#include "SystemWords.h"

namespace morvanta::cli {

namespace {

// Each entry pairs a command line with the text that explains it. A backslash is doubled for C++,
// so src\\*.pas in the source reads src\*.pas to the user. Neighbouring literals are joined with
// nothing between them, so a piece that breaks off between words must end in its own space:
// "blank; the " followed by "program" gives "blank; the program". At namespace scope the array has
// static storage, which lets the constexpr kWords below refer to it.
constexpr SystemWords::Example kExamples[] = {
    {"morvanta-strip -e -i src\\*.pas",
     "Rewrites the files in place, without the lines the removal left blank; the "
     "program expands the wildcard itself."},
    {"git show HEAD:unit1.pas | morvanta-strip > unit1-clean.pas",
     "Strips a committed file without touching the working copy."},
    {"morvanta-strip --check -r -x src && echo clean",
     "Lists the files below src that hold a comment; exits 1 if there is one."},
    {"morvanta-strip --diff -x src\\*.pas > strip.diff",
     "Writes what -x -i would change as a diff, for review; git apply -p0 strip.diff "
     "then makes the change."},
};

}  // namespace

const SystemWords& TheSystemWords() {
  // Built at compile time, so no call has to set it up and threads can read it without a lock.
  // Designated initialisers must follow the order in which SystemWords declares its members, or
  // the build fails; a member left out is no error by itself and takes its default. The compiler
  // can't check the prose: a change to how files are replaced, compared or named on the way has to
  // be carried over here by hand.
  static constexpr SystemWords kWords{
      .readingTerminal = "reading standard input; end it with Ctrl+Z then Enter (see --help)",
      .replaced =
          "An existing file is replaced with ReplaceFileW, which keeps its ACL and its hidden, "
          "system and archive attributes; a read-only file is refused and left as it was, and so "
          "is one that another program changed while it was being stripped.",
      .devices = "a device such as NUL or CON",
      .notRewritten = "A device or folder",
      .interrupts =
          "Temporary files are removed on every error and on Ctrl+C, Ctrl+Break and the closing "
          "of the console. Ending the process from outside, a crash or a power cut can leave one "
          "behind: it is an unfinished output, and the file it was meant to replace is intact. It "
          "can be deleted. While a file is replaced, Windows moves its old text aside for an "
          "instant, to .morvanta-strip-old-XXXXXXXX in the same folder, and deletes it once the "
          "new text stands in its place. One left behind by a process ended in that instant holds "
          "the old text of a file: if the file's name is missing from the folder, the temporary "
          "file beside it holds the whole new text (rename either to the file's name); if the "
          "name is there, it holds the new text, and the old one can be deleted.",
      .savedMeanwhile =
          "A program that appends to a file while -i rewrites it loses what it appended. A program "
          "that saves the file while it is being stripped keeps its save: just before the new file "
          "takes the old one's place, the name is looked at again, and a file whose file ID, size "
          "or last-write time changed is left as it is now and reported. A save that falls between "
          "that look and the replacement, a window of a few system calls, is still lost.",
      .systemNote =
          "Under Wine, a replaced file takes Wine's mode for new files (0644 under the usual "
          "umask, so 0600 becomes 0644): the Windows calls carry no Unix mode, only the "
          "read-only attribute. The hidden, system and archive attributes are kept.",
      .examples = kExamples,
      .seeAlso = "morvanta(1), fpc(1), git-apply(1)",
  };
  // Returned by reference, which holds only because kWords is static: as a plain local it would be
  // gone when the call ends.
  return kWords;
}

}  // namespace morvanta::cli
