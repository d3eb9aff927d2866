// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFlags>
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <array>
#include <new>
#include <string>
#include <string_view>

#include "SynEditKeys.h"
#include "morvanta/Stripper.h"

namespace morvanta::ui {

// The busy cursor for as long as it lives, for the work that takes a
// second or more on a large text (a paste, "OK").
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// A paste that memory could not hold, undone: the pane is as it was.
class TSynPasteTooLarge : public std::bad_alloc {
 public:
  const char* what() const noexcept override {
    return "The text is too large to paste; nothing was changed.";
  }
};

class TSynEdit;
class TSynEditView;
class TSynPasSyn;

// Kinds of change a pane reports through OnStatusChange.
enum class TSynStatusChange {
  All = 0x01,         // a general reset: the text was cleared or replaced
  CaretX = 0x02,      // the caret column changed
  CaretY = 0x04,      // the caret line changed
  InsertMode = 0x08,  // insert and overwrite were toggled
};
Q_DECLARE_FLAGS(TSynStatusChanges, TSynStatusChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSynStatusChanges)

// How a selection made with Shift and the movement keys is shaped.
enum class TSynSelectionMode { Normal, Column, Line };

// A pane's text as a line list. Lines are the pane's UTF-8 bytes without
// their terminators; reading splits at CRLF, LF and a lone CR.
class TSynEditLines {
 public:
  // Empties the pane; an empty pane is no lines at all.
  void Clear();
  int Count() const;
  // A capacity hint. The component sizes its line index as it goes, so
  // there is nothing to prepare here; the bytes are reserved when lines
  // are assigned.
  void Reserve(int count) const { static_cast<void>(count); }
  morvanta::LineList Strings() const;
  // Replaces every line: the lines joined with the pane's line end and no
  // end after the last, so the count is kept. Like Clear, it ends the undo
  // history and reports All. On std::bad_alloc the pane is as it was.
  void Assign(const morvanta::LineList& lines);

 private:
  friend class TSynEdit;
  explicit TSynEditLines(TSynEdit& edit) : edit_(edit) {}

  TSynEdit& edit_;
};

// A Pascal code editor pane, driven by the panes' own binding table: no key
// outside the table does anything but type its text, and Ctrl+Tab and
// Ctrl+Shift+Tab, which no command takes, move the focus on through the
// window. The editing component (Scintilla) is kept inside: this is the
// whole of what the window and the tests see.
class TSynEdit : public QWidget {
  Q_OBJECT

 public:
  explicit TSynEdit(QWidget* parent = nullptr);
  ~TSynEdit() override;

  TSynEditLines& Lines() { return lines_; }

  // All the text, line ends included, as the pane's UTF-8 bytes; setting it
  // replaces the text like `Lines().Assign`.
  std::string Text() const;
  void SetText(std::string_view text);

  // Caret line and column, both from 1. The column counts characters, so a
  // tab or an "ä" is one.
  int CaretY() const;
  int CaretX() const;
  // Puts the caret at a line and column from 1, clamped to the text.
  void SetCaretXY(int line, int column);

  // Moves the caret to line `line`, clamped to the existing lines (line 1 in
  // an empty pane), keeping the display column as a vertical move does;
  // scrolls it into view and reports the change.
  void SetCaretY(int line);

  // The view: the first line shown (from 1), how many lines fit, the first
  // column shown (from 1, in average character widths), and where the
  // character at a line and column is drawn in `TextArea()`.
  int TopLine() const;
  int LinesInWindow() const;
  int LeftChar() const;
  void SetLeftChar(int column);
  QPoint PixelsOf(int line, int column) const;
  // The widget the text is drawn on, which takes the mouse.
  QWidget* TextArea() const;

  QString SelText() const;
  bool SelAvail() const;
  TSynSelectionMode SelectionMode() const { return selectionMode_; }

  // How the character at a line and column is drawn, after highlighting,
  // and the caret.
  QColor ForegroundAt(int line, int column) const;
  QColor BackgroundAt(int line, int column) const;
  QColor CaretColor() const;
  // Whether the character at a line and column is in a comment, or in a
  // directive.
  bool CommentAt(int line, int column) const;
  bool DirectiveAt(int line, int column) const;
  QFont FontAt(int line, int column) const;

  // Settings: the font of the text, the gutter (hidden means no margin
  // of any kind, and a width of 0), editing allowed or not.
  void SetFont(const QFont& font);
  void HideGutter();
  int GutterWidth() const;
  void SetReadOnly(bool readOnly);
  bool ReadOnly() const;

  // Draws the text through `highlighter` in the pane's font.
  void SetHighlighter(TSynPasSyn* highlighter);
  TSynPasSyn* Highlighter() const;

  void ExecuteCommand(TSynEditorCommand command);

 signals:
  void OnStatusChange(QObject* Sender, TSynStatusChanges Changes);

 protected:
  // Keys sent to the pane itself go to the view inside it.
  bool event(QEvent* e) override;

 private:
  friend class TSynEditLines;
  friend class TSynEditView;

  // Everything the view receives passes here first: bound keys, focus
  // keys, and a caret report after whatever may have moved the caret.
  // `base` lets the view handle the event as Scintilla would.
  template <class Base>
  bool Dispatch(QEvent* e, Base base);
  bool HandleKey(QKeyEvent& key);

  // Compares the caret with what was last reported and raises
  // OnStatusChange with `changes` plus the caret kinds that apply. Scintilla
  // tells of caret moves only when it paints, so the pane asks itself after
  // everything that can move the caret.
  void ReportStatus(TSynStatusChanges changes = {});

  long Send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
  long SendText(unsigned int message, unsigned long wParam, const char* text) const;
  long CaretPosition() const;
  // The document's own bytes, valid until its next change.
  std::string_view TextView() const;
  // The pane's line end, by its end-of-line mode.
  std::string_view LineEnd() const;
  // Room for `bytes` bytes of text in all, `added` among them, asked for
  // before any change: it throws std::bad_alloc when there is none, with
  // the text as it was if `keepText`, else with the pane empty.
  void ReserveRoom(std::size_t bytes, std::string_view added, bool keepText);
  // All the text, read safely even from a buffer that failed to grow.
  std::string CopyOut() const;
  // Replaces all the text, ending the undo history, shows its start and
  // reports All.
  void ReplaceText(std::string_view text);
  // The clipboard commands, for the keys and the context menu alike: the
  // bytes copied are the bytes pasted, NULs included.
  void Paste();
  void Copy();
  void Cut();
  // The text in place of all there was, with no undo step; false when the
  // component ran out of memory on the way.
  bool Put(std::string_view text);
  // A fresh document holding `keep`. Scintilla catches a failed allocation
  // inside a change, and the document it was changing may refuse every
  // change after it.
  void Renew(std::string_view keep = {});
  // Renews a document that a failed allocation may have broken, before
  // anything reads or changes it; `Discard` does so at once if it can.
  void Mend() const;
  void Discard();
  // Deletes and adds text in pieces (see kPiece); `atEnd` appends, else the
  // text goes in at the caret, which moves past it.
  void DeleteRange(long start, long end);
  void AddText(std::string_view text, bool atEnd);
  void MoveToLine(int line0, bool extend);
  void PageEdge(bool bottom, bool extend);
  void MatchBracket();
  void InsertLine();
  void IndentBlock(int delta);
  void SetSelectionMode(TSynSelectionMode mode);
  // A Shift+movement in column or line mode: the plain `move`, with the
  // block or the lines between the anchor and the new caret selected.
  void ExtendBlock(unsigned int move);
  int CharWidth() const;
  void SetMarker(int marker);
  void GotoMarker(int marker);
  int StyleAt(int line, int column) const;
  // Whether the selection is one plain range, which the pane copies itself.
  bool CopiesAsItIs() const;

  TSynEditView* view_;
  TSynEditLines lines_;
  QPointer<TSynPasSyn> highlighter_;
  TSynSelectionMode selectionMode_ = TSynSelectionMode::Normal;
  bool forwarding_ = false;  // a key event is on its way to the view
  bool broken_ = false;      // the document may be broken; see Mend
  long blockAnchor_ = -1;    // where the last column or line block began
  long blockCaret_ = -1;     // and where its caret was left
  // Where a new, empty pane has its caret: nothing to report until it moves.
  int reportedLine_ = 1;
  int reportedColumn_ = 1;
  // Bookmarks keep the column they were set at; the line travels with the
  // Scintilla marker.
  std::array<int, 10> markerColumns_{};
};

}  // namespace morvanta::ui
