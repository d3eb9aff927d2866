// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The exact engine: removes every Object Pascal comment while keeping what
// the compiler sees. It knows strings ('...', Delphi's multi-line '''
// strings, and "..." in asm blocks), nested comments where the mode has
// them, directives ({$...}, (*$...*)) and IDE markers ({%...}), which it
// keeps whole. A removed comment never joins two tokens: where it stood
// between two non-blank characters a space takes its place. Whitespace a
// removal leaves at a line's end is trimmed. Lines are kept with cut-empty
// off; with it on, a line goes only when the removal made it blank.
//
// It is organised as the compiler's scanner is (compiler/scanner.pas and
// scandir.pas): a scanner that classifies bytes with one routine per kind
// of comment (ExactScanner.cpp, ExactComments.cpp), directives read
// (ExactDirectives.cpp) and acted on through a table (ExactActions.cpp,
// Directives.h), a preprocessor stack and the
// symbols (Conditionals.h), include files followed for the state they
// leave (ExactIncludes.cpp); the line's output (LineBuilder.h), the module
// header (ModuleHeader.h) and the keep policies (KeepPolicy.h) are units
// of their own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Conditionals.h"
#include "Directives.h"
#include "Drivers.h"
#include "KeepPolicy.h"
#include "LineBuilder.h"
#include "ModuleHeader.h"
#include "Scan.h"
#include "morvanta/Stripper.h"

namespace morvanta {

// True for the modes in which { { } } and (* (* *) *) nest.
constexpr bool NestsComments(Dialect dialect) noexcept {
  return dialect == Dialect::Fpc || dialect == Dialect::ObjFpc;
}

// The exact engine over a stream of lines, one line at a time, like
// `CommentPipeline`. `dialect` is the mode at the start; {$mode ...} and
// {$modeswitch nestedcomments...} in the text change it from there on. The
// returned view is valid until the next call to `Apply`.
class ExactPipeline {
 public:
  friend class IncludeMemory;

  ExactPipeline(bool cutEmptyLines, Dialect dialect);
  // As `options` say: their symbols defined as by the compiler's -d, beside
  // its own, the include files their reader finds read for their mode
  // changes, and maybe starting in an asm block.
  explicit ExactPipeline(const StripOptions& options);

  std::optional<std::string_view> Apply(std::string_view line);
  // A line of plain code passed over while idle.
  void Passed(std::string_view line) noexcept {
    codeFrom_ = 0;
    if (!conditionals_.Skipped()) {
      NoteTokenBefore(line, line.size());
    }
  }

  // True in plain code: then a line `FindTrigger` passes over is unchanged.
  // Not before the first token where a "^" there is in doubt, which no
  // trigger finds.
  bool Idle() const noexcept {
    return state_ == State::Code && !inAsm_ && header_.Done() && !caretUnknown_;
  }
  static LineTrigger FindTrigger(std::string_view text) noexcept { return FindExactTrigger(text); }
  StripStats Stats() const noexcept { return stats_; }
  // At the end of the input: the openers of a comment it leaves open, which
  // the compiler rejects, so that the output is rejected too.
  std::string_view End();

  // With words to keep by, a comment that runs on is read ahead to its end
  // before its first line is written: `SetAhead` gives what follows the
  // next line `Apply` takes.
  bool NeedsAhead() const noexcept { return policy_.NeedsAhead(); }
  // Where a long changed line's kept pieces go before `Apply` returns.
  void HandOutTo(PieceSink sink) noexcept { out_.HandOutTo(sink); }
  void SetAhead(LinesAhead ahead) noexcept { ahead_ = ahead; }

 private:
  enum class State : std::uint8_t {
    Code,
    BraceComment,
    ParenComment,
    BraceDirective,  // {$...} or an IDE marker {%...}
    ParenDirective,  // (*$...*)
    MultiLineString,
  };

  // The scanner (ExactScanner.cpp): each routine scans from `i` and
  // returns where scanning goes on.
  std::size_t ScanCode(std::string_view line, std::size_t i);
  // Text the compiler skips in a branch not taken.
  std::size_t ScanSkipped(std::string_view line, std::size_t i);
  // The '{', '(' or '/' at `i`, which may open a comment or a directive.
  std::size_t OnOpener(std::string_view line, std::size_t i);
  std::size_t OnQuote(std::string_view line, std::size_t i);
  std::size_t OnBrace(std::string_view line, std::size_t i);
  std::size_t OnParen(std::string_view line, std::size_t i);
  std::size_t OnSlash(std::string_view line, std::size_t i);
  std::size_t OnWord(std::string_view line, std::size_t i);
  // A comment opening at `i`, of `kind`, whose text goes on at `from`.
  std::size_t OpenComment(std::string_view line, std::size_t i, unsigned kind, std::size_t from);
  // An open comment of either kind: only its own delimiters count, and
  // they nest when the mode says so.
  std::size_t ScanComment(std::string_view line, std::size_t i, std::string_view opener,
                          std::string_view closer);
  // A Ctrl+Z in the open comment, which the compiler takes for the end of
  // the file: the comment is kept open, its opener put back if it stood
  // on an earlier line, and nothing after it changes.
  void CutByCtrlZ(std::string_view line, std::string_view opener, std::size_t depth);
  // The open region of `opener` and `closer` at `depth` levels: past its
  // closer on this line, or npos. `NextOpener` finds an opener that nests:
  // none where the mode does not nest, and none in a (*$...*) directive,
  // which the compiler ends at its first "*)" (readcomment, comment_oldtp).
  std::size_t FindRegionEnd(std::string_view line, std::size_t i, std::string_view opener,
                            std::string_view closer, std::size_t& depth) const;
  std::size_t NextOpener(std::string_view line, std::string_view opener,
                         std::size_t from) const noexcept;
  std::size_t ScanMultiLineString(std::string_view line, std::size_t i);
  bool Keeps(std::string_view line, std::size_t i, unsigned kind);
  // Whether the byte at `i` would open a string or comment where the
  // compiler skips text: after a "^" character in code it does not.
  static bool OpensWhenSkipped(std::string_view line, std::size_t i) noexcept;
  // Text in a branch not known to be compiled or skipped that the two read
  // differently: nothing after it is removed.
  void ReadsTwoWays();
  // Whether a "^" at `i` is the caret of a pointer: the compiler decides
  // by the token before it (readtoken's lasttoken), which may stand on an
  // earlier line or before a comment.
  bool CaretBefore(std::string_view line, std::size_t i) const noexcept;
  // Where the code between `codeFrom_` and `i` ends, its trailing blanks
  // apart: `codeFrom_` where it holds no token.
  std::size_t TokenEnd(std::string_view line, std::size_t i) const noexcept;
  // Whether a "^" after the token that ends at `end`, after `codeFrom_`,
  // is a pointer's caret.
  bool CaretAfterToken(std::string_view line, std::size_t end) const noexcept;
  // What a "^" after the code before `i` is, for the text after it.
  void NoteTokenBefore(std::string_view line, std::size_t i) noexcept;

  // Directives (ExactDirectives.cpp). A directive whose name starts at `i`;
  // returns the position after it.
  std::size_t OpenDirective(std::string_view line, std::size_t i, bool marker);
  std::size_t ScanDirective(std::string_view line, std::size_t i, std::string_view opener,
                            std::string_view closer);
  std::size_t ReadQuotedArgument(std::string_view line, std::size_t i);
  std::size_t ScanExpression(std::string_view line, std::size_t i, std::size_t start,
                             std::string_view opener, std::string_view closer);
  // The first quote on the line at or after `i`.
  std::size_t NextQuote(std::string_view line, std::size_t i);
  // The open directive's `text` up to the end of the line, or up to its
  // close; both return `next`, where scanning goes on.
  std::size_t DirectiveRunsOn(std::string_view text, std::size_t next);
  std::size_t CloseDirective(std::string_view line, std::string_view text, std::size_t next);
  void NoteDirective(std::string_view text);
  void ApplyDirective();
  bool ApplyConditional(std::string_view argument);
  std::optional<bool> Condition(std::string_view argument);
  // Applies {$modeswitch}; returns where its argument ends.
  std::size_t ApplyModeSwitch(std::string_view argument);
  // After a mode directive that changed the mode from `nested`: `rest` is
  // the directive's text after its argument.
  void EndsInNewMode(bool nested, std::string_view rest);
  // Nothing more is removed from here, and the reason is told once.
  void LeaveAsIs(std::string_view why);
  // The rest of a {$define} after its name (":=" and a macro's text), or
  // with `macStyle` of a {$definec} (the text alone): a macro whose text
  // is not surely harmless leaves the rest unchanged.
  void ApplyMacro(std::string_view text, bool macStyle);

  // Include files (ExactIncludes.cpp).
  void FollowInclude(std::string_view argument);
  // What an include of `name` is known by within an input: the include,
  // the file naming it, the depth and the state it starts in, the symbols
  // apart (`Fingerprint` adds them).
  std::string IncludeKey(std::string_view name) const;
  // An include key with the symbols' fingerprint: what `Run::known` holds.
  std::string KnownKey(const std::string& includeKey) const;
  // What the context an include file starts in is recalled by.
  std::string StartKey() const;
  // What an include file changes of the state its includer goes on in,
  // the symbols apart; see `Carried` in ExactIncludes.cpp.
  struct Carried;
  Carried Carry() const noexcept;
  void TakeBack(const Carried& carried) noexcept;
  // What one reading of an include file did, to be done again without it
  // (ExactIncludes.cpp), and the reading that records it.
  struct Trace;
  struct Recording;
  // Of an include file read before, a trace whose symbols agree with
  // these and whose lookups still find what they found.
  std::shared_ptr<const Trace> Recall(const std::string& path, std::string_view text);
  bool Agrees(const Trace& trace) const;
  bool StillFinds(const Trace& trace);
  // Does what the reading did: its symbols, messages and the includes it
  // read, each known to this input from then on.
  void Replay(const Trace& trace);
  // The reading of `text`, found at `path`, that `start` begins, recorded.
  std::shared_ptr<const Trace> Read(std::string_view name, const IncludeContext& context,
                                    std::string path, std::string_view text, const Carried& start);
  Symbols& SharedSymbols() noexcept;
  // Tells, once per input, that an {$if} was left undecided.
  void NoteUndecided();
  // Tells what the compiler would warn of, or what is not followed here.
  void Warn(std::string_view message) const;
  bool FollowsIncludes() const noexcept;

  // Directive text beyond this is not needed to read {$mode x}, an {$if}
  // condition or a switch chain, so a long directive costs no memory.
  static constexpr std::size_t kDirectiveKeep = 255;

  bool cutEmpty_;
  bool nesting_;
  bool macPas_;  // {$mode macpas}: the compiler's MacPas table of directives
  State state_ = State::Code;
  bool inAsm_ = false;
  std::size_t depth_ = 0;      // open comment or directive levels
  std::size_t quoteRun_ = 0;   // quotes that close the open multi-line string
  bool isMarker_ = false;      // the open brace directive is {%...}
  bool isParen_ = false;       // the open directive is (*$...*)
  bool openedOnLine_ = false;  // the open comment opened on this line
  // Nothing more is removed: the compiler reads what follows in a way not
  // followed here (a macro), or not at all (after a Ctrl+Z).
  bool asIs_ = false;
  bool intelAsm_ = false;    // {$asmmode intel}: asm strings have no escapes
  bool blockIntel_ = false;  // the open asm block's reader
  Argument argument_ = Argument::Text;
  Action action_ = Action::None;  // of the open directive
  std::string directive_;         // the open directive's first bytes, for {$mode}
  std::string end_;               // what `End` adds
  Conditionals conditionals_;
  // What the input and the include files it reads share: the symbols, the
  // reader, and what is known of each include file.
  struct Run;
  // A run of its own, with the symbols, reader and hearers of `options`.
  static std::shared_ptr<Run> NewRun(const StripOptions& options);
  ExactPipeline(bool cutEmptyLines, Dialect dialect, std::shared_ptr<Run> run);
  std::shared_ptr<Run> run_;
  ModuleHeader header_;
  KeepPolicy policy_;
  bool keeping_ = false;  // the open comment stays
  LinesAhead ahead_;
  StripStats stats_;
  std::string path_;  // of the file being read, as the reader named it
  int includeDepth_ = 0;
  LineBuilder out_;
  std::size_t codeFrom_ = 0;  // where this line's code goes on after a comment
  // The first quote on this line at or after `quoteFrom_`: every directive
  // of a line asks, and a line of many must not be searched to its end
  // for each.
  static constexpr std::size_t kNoQuoteYet = std::string_view::npos;
  std::size_t quoteFrom_ = kNoQuoteYet;
  std::size_t quoteAt_ = 0;
  bool caretAfter_ = false;    // a "^" after what came before codeFrom_ is a caret
  bool caretUnknown_ = false;  // no token yet, and what came before the input is not known
};

// The exact engine over a whole list; the caller owns the result.
LineList RemoveCommentsExact(const LineList& input, bool cutEmptyLines, Dialect dialect);

}  // namespace morvanta
