// SPDX-License-Identifier: GPL-3.0-or-later
#include "SynEdit.h"

#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>

#include <QKeyEvent>
#include <algorithm>
#include <iterator>

#include "SynPasSyn.h"

namespace {

using S = QsciScintillaBase;

constexpr int kMarkerCount = 10;

using E = TSynEditorCommand;

// The commands that are one Scintilla message each; the others are helpers.
struct CommandMessage {
  TSynEditorCommand command;
  unsigned int message;
};
constexpr CommandMessage kCommandMessages[] = {
    {E::ecUp, S::SCI_LINEUP},
    {E::ecSelUp, S::SCI_LINEUPEXTEND},
    {E::ecScrollUp, S::SCI_LINESCROLLUP},
    {E::ecDown, S::SCI_LINEDOWN},
    {E::ecSelDown, S::SCI_LINEDOWNEXTEND},
    {E::ecScrollDown, S::SCI_LINESCROLLDOWN},
    {E::ecLeft, S::SCI_CHARLEFT},
    {E::ecSelLeft, S::SCI_CHARLEFTEXTEND},
    {E::ecWordLeft, S::SCI_WORDLEFT},
    {E::ecSelWordLeft, S::SCI_WORDLEFTEXTEND},
    {E::ecRight, S::SCI_CHARRIGHT},
    {E::ecSelRight, S::SCI_CHARRIGHTEXTEND},
    {E::ecWordRight, S::SCI_WORDRIGHT},
    {E::ecSelWordRight, S::SCI_WORDRIGHTEXTEND},
    {E::ecPageDown, S::SCI_PAGEDOWN},
    {E::ecSelPageDown, S::SCI_PAGEDOWNEXTEND},
    {E::ecPageUp, S::SCI_PAGEUP},
    {E::ecSelPageUp, S::SCI_PAGEUPEXTEND},
    {E::ecLineStart, S::SCI_HOME},
    {E::ecSelLineStart, S::SCI_HOMEEXTEND},
    {E::ecEditorTop, S::SCI_DOCUMENTSTART},
    {E::ecSelEditorTop, S::SCI_DOCUMENTSTARTEXTEND},
    {E::ecLineEnd, S::SCI_LINEEND},
    {E::ecSelLineEnd, S::SCI_LINEENDEXTEND},
    {E::ecEditorBottom, S::SCI_DOCUMENTEND},
    {E::ecSelEditorBottom, S::SCI_DOCUMENTENDEXTEND},
    {E::ecToggleMode, S::SCI_EDITTOGGLEOVERTYPE},
    {E::ecPaste, S::SCI_PASTE},
    {E::ecCopy, S::SCI_COPY},
    {E::ecCut, S::SCI_CUT},
    {E::ecDeleteChar, S::SCI_CLEAR},
    {E::ecDeleteLastChar, S::SCI_DELETEBACK},
    {E::ecDeleteLastWord, S::SCI_DELWORDLEFT},
    {E::ecLineBreak, S::SCI_NEWLINE},
    {E::ecTab, S::SCI_TAB},
    {E::ecShiftTab, S::SCI_BACKTAB},
    {E::ecSelectAll, S::SCI_SELECTALL},
    {E::ecDeleteWord, S::SCI_DELWORDRIGHT},
    {E::ecDeleteLine, S::SCI_LINEDELETE},
    {E::ecDeleteEOL, S::SCI_DELLINERIGHT},
    {E::ecUndo, S::SCI_UNDO},
    {E::ecRedo, S::SCI_REDO},
};

}  // namespace

// ---------------------------------------------------------------------------
// TSynEditLines

void TSynEditLines::Clear() {
  edit_.ReplaceText({});
}

int TSynEditLines::Count() const {
  if (edit_.Send(S::SCI_GETLENGTH) == 0) {
    return 0;
  }
  return static_cast<int>(edit_.Send(S::SCI_GETLINECOUNT));
}

morvanta::LineList TSynEditLines::Strings() const {
  // The document's own contiguous buffer: no copy until the lines are made.
  const auto* text =
      static_cast<const char*>(edit_.SendScintillaPtrResult(S::SCI_GETCHARACTERPOINTER));
  const auto length = static_cast<std::size_t>(edit_.Send(S::SCI_GETLENGTH));
  return morvanta::SplitLines(std::string_view(text, length));
}

void TSynEditLines::Assign(const morvanta::LineList& lines) {
  const std::string_view eol = edit_.LineEnd();
  std::size_t size = 0;
  for (const std::string& line : lines) {
    size += line.size() + eol.size();
  }
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      text.append(eol);
    }
    text.append(lines[i]);
  }
  edit_.ReplaceText(text);
}

// ---------------------------------------------------------------------------
// TSynEdit

TSynEdit::TSynEdit(QWidget* parent) : QsciScintilla(parent), lines_(*this) {
  setUtf8(true);

  // Only the binding table drives the pane: Scintilla's own keys all go.
  QsciCommandSet* commands = standardCommands();
  commands->clearKeys();
  commands->clearAlternateKeys();
  Send(SCI_CLEARALLCMDKEYS);

  // Bookmarks live on markers that draw nothing; the pane has no gutter to
  // draw them in.
  for (int marker = 0; marker < kMarkerCount; ++marker) {
    Send(SCI_MARKERDEFINE, static_cast<unsigned long>(marker), SC_MARK_EMPTY);
  }

  // Repaints report caret moves too, as a net under the explicit checks.
  connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { ReportStatus(); });
}

int TSynEdit::CaretY() const {
  return static_cast<int>(Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(CaretPosition()))) +
         1;
}

int TSynEdit::CaretX() const {
  const long pos = CaretPosition();
  const long line = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
  const long lineStart = Send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  return static_cast<int>(Send(SCI_COUNTCHARACTERS, static_cast<unsigned long>(lineStart), pos)) +
         1;
}

long TSynEdit::CaretPosition() const {
  return Send(SCI_GETCURRENTPOS);
}

void TSynEdit::SetCaretY(int line) {
  const int count = static_cast<int>(Send(SCI_GETLINECOUNT));
  MoveToLine(std::clamp(line, 1, std::max(count, 1)) - 1, false);
  ReportStatus();
}

void TSynEdit::MoveToLine(int line0, bool extend) {
  const long column = Send(SCI_GETCOLUMN, static_cast<unsigned long>(CaretPosition()));
  const long pos = Send(SCI_FINDCOLUMN, static_cast<unsigned long>(line0), column);
  if (extend) {
    Send(SCI_SETCURRENTPOS, static_cast<unsigned long>(pos));
  } else {
    Send(SCI_GOTOPOS, static_cast<unsigned long>(pos));
  }
  Send(SCI_SCROLLCARET);
}

void TSynEdit::SetHighlighter(TSynPasSyn* highlighter) {
  QsciLexer* old = lexer();
  highlighter_ = highlighter;
  setLexer(highlighter != nullptr ? highlighter->CreateLexer(this, font()) : nullptr);
  delete old;
}

TSynPasSyn* TSynEdit::Highlighter() const {
  return highlighter_;
}

void TSynEdit::ReportStatus(TSynStatusChanges changes) {
  const int line = CaretY();
  const int column = CaretX();
  if (line != reportedLine_) {
    changes |= TSynStatusChange::scCaretY;
  }
  if (column != reportedColumn_) {
    changes |= TSynStatusChange::scCaretX;
  }
  reportedLine_ = line;
  reportedColumn_ = column;
  if (changes) {
    emit OnStatusChange(this, changes);
  }
}

void TSynEdit::ExecuteCommand(TSynEditorCommand command) {
  const auto* simple =
      std::find_if(std::begin(kCommandMessages), std::end(kCommandMessages),
                   [command](const CommandMessage& row) { return row.command == command; });
  if (simple != std::end(kCommandMessages)) {
    Send(simple->message);
  } else {
    switch (command) {
      case E::ecPageBottom:
        PageEdge(true, false);
        break;
      case E::ecSelPageBottom:
        PageEdge(true, true);
        break;
      case E::ecPageTop:
        PageEdge(false, false);
        break;
      case E::ecSelPageTop:
        PageEdge(false, true);
        break;
      case E::ecMatchBracket:
        MatchBracket();
        break;
      case E::ecColumnSelect:
        SetSelectionMode(SC_SEL_RECTANGLE);
        break;
      case E::ecLineSelect:
        SetSelectionMode(SC_SEL_LINES);
        break;
      case E::ecNormalSelect:
        SetSelectionMode(SC_SEL_STREAM);
        break;
      case E::ecBlockIndent:
        IndentBlock(1);
        break;
      case E::ecBlockUnindent:
        IndentBlock(-1);
        break;
      case E::ecInsertLine:
        InsertLine();
        break;
      default:
        if (command >= E::ecGotoMarker0 && command <= E::ecGotoMarker9) {
          GotoMarker(static_cast<int>(command) - static_cast<int>(E::ecGotoMarker0));
        } else if (command >= E::ecSetMarker0 && command <= E::ecSetMarker9) {
          SetMarker(static_cast<int>(command) - static_cast<int>(E::ecSetMarker0));
        }
        break;
    }
  }
  ReportStatus(command == E::ecToggleMode ? TSynStatusChanges(TSynStatusChange::scInsertMode)
                                          : TSynStatusChanges());
}

void TSynEdit::PageEdge(bool bottom, bool extend) {
  const long first = Send(SCI_GETFIRSTVISIBLELINE);
  const long onScreen = std::max(Send(SCI_LINESONSCREEN), 1L);
  const long display = bottom ? first + onScreen - 1 : first;
  const long line = std::min(Send(SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(display)),
                             Send(SCI_GETLINECOUNT) - 1);
  MoveToLine(static_cast<int>(line), extend);
}

void TSynEdit::MatchBracket() {
  const long pos = CaretPosition();
  long match = Send(SCI_BRACEMATCH, static_cast<unsigned long>(pos), 0);
  if (match < 0 && pos > 0) {
    match = Send(SCI_BRACEMATCH, static_cast<unsigned long>(pos - 1), 0);
  }
  if (match >= 0) {
    Send(SCI_GOTOPOS, static_cast<unsigned long>(match));
  }
}

std::string_view TSynEdit::LineEnd() const {
  switch (Send(SCI_GETEOLMODE)) {
    case SC_EOL_CRLF:
      return "\r\n";
    case SC_EOL_CR:
      return "\r";
    default:
      return "\n";
  }
}

void TSynEdit::ReplaceText(std::string_view text) {
  // Replacing the text ends the undo history, so none is recorded.
  Send(SCI_SETUNDOCOLLECTION, 0);
  Send(SCI_CLEARALL);
  Send(SCI_ALLOCATE, text.size() + 1);
  SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(text.size()), text.data());
  Send(SCI_SETUNDOCOLLECTION, 1);
  Send(SCI_EMPTYUNDOBUFFER);
  ReportStatus(TSynStatusChange::scAll);
}

void TSynEdit::InsertLine() {
  const long pos = CaretPosition();
  // LineEnd views a string literal, so it is NUL-ended as the call wants.
  SendScintilla(SCI_INSERTTEXT, static_cast<uintptr_t>(pos), LineEnd().data());
  Send(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(pos));
}

void TSynEdit::IndentBlock(int delta) {
  const long start = Send(SCI_GETSELECTIONSTART);
  const long end = Send(SCI_GETSELECTIONEND);
  const long first = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
  long last = Send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(end));
  // A selection that ends at the start of a line leaves that line alone.
  if (last > first && end == Send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(last))) {
    --last;
  }
  long step = Send(SCI_GETINDENT);
  if (step == 0) {
    step = Send(SCI_GETTABWIDTH);
  }
  Send(SCI_BEGINUNDOACTION);
  for (long line = first; line <= last; ++line) {
    const long indent = Send(SCI_GETLINEINDENTATION, static_cast<unsigned long>(line));
    Send(SCI_SETLINEINDENTATION, static_cast<unsigned long>(line),
         std::max(0L, indent + delta * step));
  }
  Send(SCI_ENDUNDOACTION);
}

void TSynEdit::SetSelectionMode(int mode) {
  Send(SCI_SETSELECTIONMODE, static_cast<unsigned long>(mode));
  if (mode == SC_SEL_STREAM) {
    // Scintilla toggles "moves extend the selection" on a repeated stream
    // request; normal selection means plain moves just move.
    Send(SCI_CANCEL);
  }
}

void TSynEdit::SetMarker(int marker) {
  const long line = CaretY() - 1;
  const long mask = 1L << marker;
  if ((Send(SCI_MARKERGET, static_cast<unsigned long>(line)) & mask) != 0) {
    Send(SCI_MARKERDELETE, static_cast<unsigned long>(line), marker);
    return;
  }
  Send(SCI_MARKERDELETEALL, static_cast<unsigned long>(marker));
  Send(SCI_MARKERADD, static_cast<unsigned long>(line), marker);
  markerColumns_[static_cast<std::size_t>(marker)] = CaretX() - 1;
}

void TSynEdit::GotoMarker(int marker) {
  const long line = Send(SCI_MARKERNEXT, 0, 1L << marker);
  if (line < 0) {
    return;
  }
  const long lineStart = Send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const long lineEnd = Send(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
  long pos = lineStart;
  for (int k = 0; k < markerColumns_[static_cast<std::size_t>(marker)] && pos < lineEnd; ++k) {
    pos = Send(SCI_POSITIONAFTER, static_cast<unsigned long>(pos));
  }
  Send(SCI_GOTOPOS, static_cast<unsigned long>(std::min(pos, lineEnd)));
}

bool TSynEdit::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // Bound keys belong to the pane, not to any shortcut around it.
    if (FindSynEditCommand(ShortcutFromKeyEvent(*static_cast<QKeyEvent*>(e)))) {
      e->accept();
      return true;
    }
  } else if (e->type() == QEvent::KeyPress) {
    // Tab would otherwise move the focus to the next control.
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QsciScintilla::event(e);
}

void TSynEdit::keyPressEvent(QKeyEvent* e) {
  if (const auto command = FindSynEditCommand(ShortcutFromKeyEvent(*e))) {
    ExecuteCommand(*command);
    e->accept();
    return;
  }
  // Scintilla would still type the text of an unbound Ctrl or Alt chord, and
  // an unbound Tab must not leave the pane.
  if ((e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0 || e->key() == Qt::Key_Tab ||
      e->key() == Qt::Key_Backtab) {
    e->accept();
    return;
  }
  QsciScintilla::keyPressEvent(e);
  ReportStatus();
}

void TSynEdit::inputMethodEvent(QInputMethodEvent* e) {
  QsciScintilla::inputMethodEvent(e);
  ReportStatus();
}

void TSynEdit::mousePressEvent(QMouseEvent* e) {
  QsciScintilla::mousePressEvent(e);
  ReportStatus();
}

void TSynEdit::mouseMoveEvent(QMouseEvent* e) {
  QsciScintilla::mouseMoveEvent(e);
  ReportStatus();
}

void TSynEdit::mouseReleaseEvent(QMouseEvent* e) {
  QsciScintilla::mouseReleaseEvent(e);
  ReportStatus();
}

void TSynEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  QsciScintilla::mouseDoubleClickEvent(e);
  ReportStatus();
}

void TSynEdit::dropEvent(QDropEvent* e) {
  QsciScintilla::dropEvent(e);
  ReportStatus();
}

void TSynEdit::contextMenuEvent(QContextMenuEvent* e) {
  QsciScintilla::contextMenuEvent(e);
  ReportStatus();
}
