#include "SynEdit.h"

#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>

#include <QKeyEvent>
#include <algorithm>

#include "SynPasSyn.h"
#include "morvanta/TextStream.h"

namespace {

using S = QsciScintillaBase;

constexpr int kMarkerCount = 10;

}  // namespace

// ---------------------------------------------------------------------------
// TSynEditLines

void TSynEditLines::Clear() {
  // Replacing the lines ends the undo history, so none is recorded.
  edit_.Send(S::SCI_SETUNDOCOLLECTION, 0);
  edit_.Send(S::SCI_CLEARALL);
  edit_.Send(S::SCI_SETUNDOCOLLECTION, 1);
  edit_.Send(S::SCI_EMPTYUNDOBUFFER);
  edit_.ReportStatus(TSynStatusChange::scAll);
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
  const long eolMode = edit_.Send(S::SCI_GETEOLMODE);
  const std::string_view eol = eolMode == S::SC_EOL_CRLF ? "\r\n"
                               : eolMode == S::SC_EOL_CR ? "\r"
                                                         : "\n";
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
  edit_.Send(S::SCI_SETUNDOCOLLECTION, 0);
  edit_.Send(S::SCI_CLEARALL);
  edit_.Send(S::SCI_ALLOCATE, text.size() + 1);
  edit_.SendScintilla(S::SCI_APPENDTEXT, static_cast<uintptr_t>(text.size()), text.data());
  edit_.Send(S::SCI_SETUNDOCOLLECTION, 1);
  edit_.Send(S::SCI_EMPTYUNDOBUFFER);
  edit_.ReportStatus(TSynStatusChange::scAll);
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
  using E = TSynEditorCommand;
  TSynStatusChanges changes;
  switch (command) {
    case E::ecUp:
      Send(SCI_LINEUP);
      break;
    case E::ecSelUp:
      Send(SCI_LINEUPEXTEND);
      break;
    case E::ecScrollUp:
      Send(SCI_LINESCROLLUP);
      break;
    case E::ecDown:
      Send(SCI_LINEDOWN);
      break;
    case E::ecSelDown:
      Send(SCI_LINEDOWNEXTEND);
      break;
    case E::ecScrollDown:
      Send(SCI_LINESCROLLDOWN);
      break;
    case E::ecLeft:
      Send(SCI_CHARLEFT);
      break;
    case E::ecSelLeft:
      Send(SCI_CHARLEFTEXTEND);
      break;
    case E::ecWordLeft:
      Send(SCI_WORDLEFT);
      break;
    case E::ecSelWordLeft:
      Send(SCI_WORDLEFTEXTEND);
      break;
    case E::ecRight:
      Send(SCI_CHARRIGHT);
      break;
    case E::ecSelRight:
      Send(SCI_CHARRIGHTEXTEND);
      break;
    case E::ecWordRight:
      Send(SCI_WORDRIGHT);
      break;
    case E::ecSelWordRight:
      Send(SCI_WORDRIGHTEXTEND);
      break;
    case E::ecPageDown:
      Send(SCI_PAGEDOWN);
      break;
    case E::ecSelPageDown:
      Send(SCI_PAGEDOWNEXTEND);
      break;
    case E::ecPageBottom:
      PageEdge(true, false);
      break;
    case E::ecSelPageBottom:
      PageEdge(true, true);
      break;
    case E::ecPageUp:
      Send(SCI_PAGEUP);
      break;
    case E::ecSelPageUp:
      Send(SCI_PAGEUPEXTEND);
      break;
    case E::ecPageTop:
      PageEdge(false, false);
      break;
    case E::ecSelPageTop:
      PageEdge(false, true);
      break;
    case E::ecLineStart:
      Send(SCI_HOME);
      break;
    case E::ecSelLineStart:
      Send(SCI_HOMEEXTEND);
      break;
    case E::ecEditorTop:
      Send(SCI_DOCUMENTSTART);
      break;
    case E::ecSelEditorTop:
      Send(SCI_DOCUMENTSTARTEXTEND);
      break;
    case E::ecLineEnd:
      Send(SCI_LINEEND);
      break;
    case E::ecSelLineEnd:
      Send(SCI_LINEENDEXTEND);
      break;
    case E::ecEditorBottom:
      Send(SCI_DOCUMENTEND);
      break;
    case E::ecSelEditorBottom:
      Send(SCI_DOCUMENTENDEXTEND);
      break;
    case E::ecToggleMode:
      Send(SCI_EDITTOGGLEOVERTYPE);
      changes |= TSynStatusChange::scInsertMode;
      break;
    case E::ecPaste:
      Send(SCI_PASTE);
      break;
    case E::ecCopy:
      Send(SCI_COPY);
      break;
    case E::ecCut:
      Send(SCI_CUT);
      break;
    case E::ecDeleteChar:
      Send(SCI_CLEAR);
      break;
    case E::ecDeleteLastChar:
      Send(SCI_DELETEBACK);
      break;
    case E::ecDeleteLastWord:
      Send(SCI_DELWORDLEFT);
      break;
    case E::ecLineBreak:
      Send(SCI_NEWLINE);
      break;
    case E::ecTab:
      Send(SCI_TAB);
      break;
    case E::ecShiftTab:
      Send(SCI_BACKTAB);
      break;
    case E::ecSelectAll:
      Send(SCI_SELECTALL);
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
    case E::ecDeleteWord:
      Send(SCI_DELWORDRIGHT);
      break;
    case E::ecDeleteLine:
      Send(SCI_LINEDELETE);
      break;
    case E::ecDeleteEOL:
      Send(SCI_DELLINERIGHT);
      break;
    case E::ecUndo:
      Send(SCI_UNDO);
      break;
    case E::ecRedo:
      Send(SCI_REDO);
      break;
    default:
      if (command >= E::ecGotoMarker0 && command <= E::ecGotoMarker9) {
        GotoMarker(static_cast<int>(command) - static_cast<int>(E::ecGotoMarker0));
      } else if (command >= E::ecSetMarker0 && command <= E::ecSetMarker9) {
        SetMarker(static_cast<int>(command) - static_cast<int>(E::ecSetMarker0));
      }
      break;
  }
  ReportStatus(changes);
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

void TSynEdit::InsertLine() {
  const long pos = CaretPosition();
  const long eolMode = Send(SCI_GETEOLMODE);
  const char* eol = eolMode == SC_EOL_CRLF ? "\r\n" : eolMode == SC_EOL_CR ? "\r" : "\n";
  SendScintilla(SCI_INSERTTEXT, static_cast<uintptr_t>(pos), eol);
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
