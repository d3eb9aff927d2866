// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Morvanta's comment engines for Object Pascal source.
//
// The classic engine is purely textual and line by line: it knows nothing of
// string literals or nesting and acts on at most one comment opening per
// line and pass. The exact engine removes every comment and keeps what the
// Free Pascal compiler sees. Lines are 8-bit byte strings without their
// terminators; every search compares single bytes, so the result is the
// same for UTF-8, any single-byte code page and NUL bytes.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvanta {

using LineList = std::vector<std::string>;

// ---- The window's routines: the classic engine over line lists ----

// True when `line` is empty or holds nothing but spaces (32) and horizontal
// tabs (9); any other byte, other control characters included, makes it
// non-blank.
bool IsBlankLine(std::string_view line) noexcept;

// The three passes, "(*" block, "{" block sparing first-column comments and
// "{$" directives, "//" line, each over the previous one's output. The
// input is not changed; the caller owns the result. Never fails.
LineList RemoveComments(const LineList& input, bool cutEmptyLines);

// The same, consuming a list the caller no longer needs: its lines are cut
// in place and moved into the result instead of copied.
LineList RemoveComments(LineList&& input, bool cutEmptyLines);

// Splits `text` into lines the way an editor counts them: empty text is no
// lines at all, and otherwise every CRLF, LF or lone CR starts a new line,
// so "a\n" is the two lines "a" and "".
LineList SplitLines(std::string_view text);

// ---- Settings ----

enum class Engine { Classic, Exact };

// Free Pascal's compiler modes; to the exact engine they differ only in
// whether comments nest.
enum class Dialect { Fpc, ObjFpc, Delphi, DelphiUnicode, Tp, MacPas, Iso, ExtendedPascal };

// The mode named `name`, in any case ("default" is fpc); nullopt for an
// unknown name.
std::optional<Dialect> ParseDialect(std::string_view name) noexcept;

// Every name `ParseDialect` knows, in lower case.
std::vector<std::string_view> DialectNames();

// Which engine, and how it starts. The exact engine starts each input in
// `dialect` and follows {$mode} and {$modeswitch nestedcomments} in the
// text where the compiler would compile them: it follows {$ifdef},
// {$ifndef}, {$else}, {$endif}, {$define} and {$undef} with the compiler's
// own symbols and `defines` (as its -d), and evaluates {$if} and {$elseif}
// as the compiler does; a mode directive under an {$if} whose value cannot
// be known here leaves the mode as it was. The classic engine ignores
// `dialect` and `defines`. With `cutEmptyLines`, a line that the removal
// left blank is dropped; blank lines that held no comment stay.
// An include file as the front end found it: a path that names it to the
// next lookup, and its text.
struct IncludedFile {
  std::string path;
  std::string text;
};

// What holds where a file is included: whether comments nest, whether
// the include stands in an asm block and with which reader, and whether it
// stands past the module header, where a mode directive no longer counts.
struct IncludeContext {
  bool nestedComments = false;
  bool inAsm = false;
  bool intelAsm = false;
  bool pastHeader = false;
  // A macro the exact engine does not follow is defined before: the
  // include file is to be left as it is.
  bool asIs = false;
  // In MacPas mode, whose directives are not the other modes'.
  bool macPas = false;
  friend bool operator==(const IncludeContext&, const IncludeContext&) = default;
};

// Finds the file that {$I name} or {$INCLUDE name} names, where the file
// `from` includes it ("" for the input itself) in `context`, as the
// compiler looks for it; nullopt when there is none.
using IncludeReader = std::function<std::optional<IncludedFile>(
    std::string_view name, std::string_view from, const IncludeContext& context)>;

// Whether `text` may hold an include directive, {$I}, {$INCLUDE} or (*$I*),
// in any context: false means the exact engine asks its reader for nothing
// in it, whatever the settings. A text read in pieces is asked piece by
// piece, each starting with the last `kIncludeOverlap` bytes of the one
// before. The bytes are those the engine reads (UTF-16 decoded first).
bool MayInclude(std::string_view text) noexcept;
inline constexpr std::size_t kIncludeOverlap = 10;

// How much of `text` the exact engine needs to read to ask its reader for
// every file it would ask for reading all of `text`, each in the same
// context: up to the end of the line that closes the last directive that
// may include a file, 0 for a text with none, or all of `text` where that
// end is in doubt.
std::size_t IncludesEnd(std::string_view text) noexcept;

// What the exact engine learns of include files as it reads them, kept
// for the inputs after: an include file met again at the same path, with
// the same text, in the same context and nesting depth, and where every
// symbol it consults has the same answer, is not read through again. Its
// effect, the lookups it makes, and what it warns and notes come as if it
// were. One may be shared by any inputs and threads; it holds at most
// about 32 MiB.
class IncludeMemory;
std::shared_ptr<IncludeMemory> MakeIncludeMemory();

struct StripOptions {
  Engine engine = Engine::Classic;
  Dialect dialect = Dialect::Delphi;
  bool cutEmptyLines = false;
  std::vector<std::string> defines = {};
  // With a reader, the exact engine reads each include file the compiler
  // would read, only for the mode changes it makes, and carries them on.
  IncludeReader includes = {};
  // Where include files read before may be recalled from; none by default.
  std::shared_ptr<IncludeMemory> includeMemory = {};
  // The exact engine starts inside an asm block: the input is an include
  // file that is the body of one.
  bool asmBody = false;
  // The asm reader the exact engine starts with: Intel's, whose "..."
  // strings have no escapes, rather than AT&T's ({$asmmode intel}).
  bool intelAsm = false;
  // The input is an include file that stands past its includer's module
  // header: a {$mode} in it comes too late to count, as the compiler says.
  bool pastHeader = false;
  // The input is an include file stripped on its own: the token before
  // its {$I} is not known, and with it whether a "^" before the input's
  // first token is a pointer's caret or a character such as ^M; the exact
  // engine then leaves the rest as it is.
  bool caretUnknown = false;
  // What the exact engine keeps. A kept comment stays byte for byte, its
  // nested comments with it. `removeKinds` is a set of `kLineComments`,
  // `kBraceComments` and `kParenComments`: the kinds that may go at all.
  // `keepHeader` keeps the comments before the first token of the input
  // (directives may stand among them); `keepDoc` keeps "///", "{**" and
  // "(**" comments. What any of them keeps is kept.
  unsigned removeKinds = 7;
  bool keepHeader = false;
  bool keepDoc = false;
  // Keeps every comment whose text, delimiters included, holds one of
  // these words, ASCII case ignored. A comment over several lines is
  // decided only at its end, so with words a `TextStripper` consumes
  // nothing before its final feed: the input is held whole.
  std::vector<std::string> keepIf = {};
  // Each comment the exact engine removes leaves as many blanks as it had
  // bytes (its tabs stay tabs) and its line ends, so every token that
  // remains keeps its line and column; blanks left at a line's end are
  // still trimmed. It keeps every line, so it does not go with
  // `cutEmptyLines`, and the classic engine does not offer it: a
  // `TextStripper` or `StripLines` given either throws
  // std::invalid_argument.
  bool keepPositions = false;
  // Hears what the compiler would report of the input's include files,
  // such as a nesting too deep to follow: the path of the file at fault,
  // as the reader named it, and the compiler's words.
  std::function<void(std::string_view path, std::string_view message)> warn = {};
  // Hears, once per input, of what the exact engine could not decide as
  // the compiler would, such as an {$if} condition whose value it cannot
  // know: the path of the file (empty for the input itself) and what.
  std::function<void(std::string_view path, std::string_view message)> note = {};
};

inline constexpr unsigned kLineComments = 1;
inline constexpr unsigned kBraceComments = 2;
inline constexpr unsigned kParenComments = 4;

// Either engine over a whole list; the caller owns the result. With the
// classic engine this is `RemoveComments`.
LineList StripLines(const LineList& input, const StripOptions& options);

// What a run removed: comments by kind, and lines dropped whole.
struct StripStats {
  std::size_t lineComments = 0;
  std::size_t braceComments = 0;
  std::size_t parenComments = 0;
  std::size_t linesDropped = 0;
};

// Receives output bytes; a view is valid only during the call.
using Sink = std::function<void(std::string_view)>;

// ---- Streams of bytes ----

// Strips text with its line terminators, given in chunks, with the engine
// `options` name and its state fresh. Every surviving line keeps its own
// terminator byte for byte (CRLF, LF or lone CR); a dropped line takes its
// terminator with it; a last line without one stays without one. Outside
// the removed comments (and the one space the exact engine may leave for
// one) the output is the input.
//
// A stripper that was moved from, or whose `Feed` threw (an include
// reader's exception, std::bad_alloc), cannot be fed again: `Feed` then
// throws std::logic_error. Start the input again with a new one.
class TextStripper {
 public:
  explicit TextStripper(const StripOptions& options);
  ~TextStripper();
  TextStripper(TextStripper&&) noexcept;
  TextStripper& operator=(TextStripper&&) noexcept;

  // Consumes whole lines from the front of `text`, handing their output to
  // `sink` in order, and returns how many bytes it consumed; the caller
  // presents the rest again with more bytes behind it. With `final` set,
  // `text` is the end of the input and is consumed whole.
  std::size_t Feed(std::string_view text, bool final, const Sink& sink);

  // True once any line has been changed or dropped.
  bool Changed() const noexcept;

  // What has been removed so far.
  StripStats Stats() const noexcept;

 private:
  friend class StreamDriver;
  // `Feed` over bytes the stream driver owns, which the engine may change.
  std::size_t FeedOwned(std::span<char> text, bool final, const Sink& sink);
  std::size_t Feed(std::string_view text, bool final, const Sink& sink, bool writable);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Where a stream's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Writes up to `room` bytes to `to` and returns how many; 0 only at the
  // end of the input. `room` is at least `MinRoom()`. Errors are the
  // source's to throw.
  virtual std::size_t Read(char* to, std::size_t room) = 0;
  virtual std::size_t MinRoom() const { return 1; }
};

// Streams whole inputs through an engine with one read buffer, reused from
// input to input. Memory grows with the longest line, not with the input:
// a line must fit in the buffer whole, which doubles until it does. Throws
// std::bad_alloc when it cannot, and then stays usable.
class StreamDriver {
 public:
  StreamDriver();
  ~StreamDriver();
  StreamDriver(const StreamDriver&) = delete;
  StreamDriver& operator=(const StreamDriver&) = delete;

  // Bytes that the next `Run` takes before the source's own, such as a
  // head read to sniff the input's encoding. More than `BufferSize()`
  // throws std::length_error.
  void Preload(std::string_view head);
  std::size_t BufferSize() const noexcept { return size_; }

  // Strips one whole input from `source` to `sink`; returns whether
  // anything was removed. A source that reports more bytes than the room
  // it was given throws std::length_error (after writing past it, which
  // no check can undo).
  bool Run(const StripOptions& options, ByteSource& source, const Sink& sink);

  // What the last `Run` removed, also when it threw.
  const StripStats& Stats() const noexcept { return stats_; }

 private:
  void Resize(std::size_t size);

  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::size_t have_ = 0;
  StripStats stats_;
};

}  // namespace morvanta
