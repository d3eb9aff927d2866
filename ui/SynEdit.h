// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QFlags>
#include <QPointer>
#include <array>

#include "SynEditKeys.h"
#include "morvanta/Stripper.h"

class TSynEdit;
class TSynPasSyn;

// Kinds of change a pane reports through OnStatusChange.
enum class TSynStatusChange {
  scAll = 0x01,         // a general reset: the text was cleared or replaced
  scCaretX = 0x02,      // the caret column changed
  scCaretY = 0x04,      // the caret line changed
  scInsertMode = 0x08,  // insert and overwrite were toggled
};
Q_DECLARE_FLAGS(TSynStatusChanges, TSynStatusChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSynStatusChanges)

// A pane's text as a line list. Lines are the pane's UTF-8 bytes without
// their terminators; reading splits at CRLF, LF and a lone CR.
class TSynEditLines {
 public:
  // Empties the pane; an empty pane is no lines at all.
  void Clear();
  int Count() const;
  // A capacity hint. Scintilla sizes its line index as it goes, so there is
  // nothing to prepare here; the bytes are reserved when lines are assigned.
  void Reserve(int count) const { static_cast<void>(count); }
  morvanta::LineList Strings() const;
  // Replaces every line: the lines joined with the pane's line end and no
  // end after the last, so the count is kept. Like Clear, it ends the undo
  // history and reports scAll.
  void Assign(const morvanta::LineList& lines);

 private:
  friend class TSynEdit;
  explicit TSynEditLines(TSynEdit& edit) : edit_(edit) {}

  TSynEdit& edit_;
};

// A Pascal code editor pane on Scintilla, driven by the panes' own binding
// table: Scintilla's default keys are all gone, and no key outside the table
// does anything but type its text.
class TSynEdit : public QsciScintilla {
  Q_OBJECT

 public:
  explicit TSynEdit(QWidget* parent = nullptr);

  TSynEditLines& Lines() { return lines_; }

  // Caret line and column, both from 1. The column counts characters, so a
  // tab or an "ä" is one.
  int CaretY() const;
  int CaretX() const;

  // Moves the caret to line `line`, clamped to the existing lines (line 1 in
  // an empty pane), keeping the display column as a vertical move does;
  // scrolls it into view and reports the change.
  void SetCaretY(int line);

  // Draws the text through `highlighter` in the pane's font.
  void SetHighlighter(TSynPasSyn* highlighter);
  TSynPasSyn* Highlighter() const;

  void ExecuteCommand(TSynEditorCommand command);

 signals:
  void OnStatusChange(QObject* Sender, TSynStatusChanges Changes);

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  friend class TSynEditLines;

  // Compares the caret with what was last reported and raises
  // OnStatusChange with `changes` plus the caret kinds that apply. Scintilla
  // tells of caret moves only when it paints, so the pane asks itself after
  // everything that can move the caret.
  void ReportStatus(TSynStatusChanges changes = {});

  long Send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const {
    return SendScintilla(message, wParam, lParam);
  }
  long CaretPosition() const;
  // The pane's line end, by its end-of-line mode.
  std::string_view LineEnd() const;
  // Replaces all the text, ending the undo history, and reports scAll.
  void ReplaceText(std::string_view text);
  void MoveToLine(int line0, bool extend);
  void PageEdge(bool bottom, bool extend);
  void MatchBracket();
  void InsertLine();
  void IndentBlock(int delta);
  void SetSelectionMode(int mode);
  void SetMarker(int marker);
  void GotoMarker(int marker);

  TSynEditLines lines_;
  QPointer<TSynPasSyn> highlighter_;
  // Where a new, empty pane has its caret: nothing to report until it moves.
  int reportedLine_ = 1;
  int reportedColumn_ = 1;
  // Bookmarks keep the column they were set at; the line travels with the
  // Scintilla marker.
  std::array<int, 10> markerColumns_{};
};
