// SPDX-License-Identifier: GPL-3.0-or-later
#include "SynEdit.h"

#include <Qsci/qscicommandset.h>
#include <Qsci/qscidocument.h>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

#include "SynEditView.h"
#include "SynPasSyn.h"

namespace morvanta::ui {

namespace {

using S = QsciScintillaBase;

constexpr int kMarkerCount = 10;

// The movements that Shift extends, with the plain move each one makes:
// in column and line mode the plain move runs with the mode set, so that
// it extends a block or whole lines.
struct ExtendingMove {
  TSynEditorCommand command;
  unsigned int plainMessage;
};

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

constexpr ExtendingMove kExtendingMoves[] = {
    {E::ecSelUp, S::SCI_LINEUP},
    {E::ecSelDown, S::SCI_LINEDOWN},
    {E::ecSelLeft, S::SCI_CHARLEFT},
    {E::ecSelRight, S::SCI_CHARRIGHT},
    {E::ecSelWordLeft, S::SCI_WORDLEFT},
    {E::ecSelWordRight, S::SCI_WORDRIGHT},
    {E::ecSelPageDown, S::SCI_PAGEDOWN},
    {E::ecSelPageUp, S::SCI_PAGEUP},
    {E::ecSelLineStart, S::SCI_HOME},
    {E::ecSelLineEnd, S::SCI_LINEEND},
    {E::ecSelEditorTop, S::SCI_DOCUMENTSTART},
    {E::ecSelEditorBottom, S::SCI_DOCUMENTEND},
};

bool IsKeyEvent(QEvent::Type type) {
  return type == QEvent::KeyPress || type == QEvent::KeyRelease ||
         type == QEvent::ShortcutOverride || type == QEvent::InputMethod;
}

// Events after which the caret may stand elsewhere.
bool MayMoveCaret(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Drop:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TSynEditView::event(QEvent* e) {
  return pane_.Dispatch(e, [this, e] { return QsciScintilla::event(e); });
}

bool TSynEditView::viewportEvent(QEvent* e) {
  return pane_.Dispatch(e, [this, e] { return QsciScintilla::viewportEvent(e); });
}

// ---------------------------------------------------------------------------
// TSynEditLines

void TSynEditLines::Clear() {
  edit_.ReplaceText({});
}

int TSynEditLines::Count() const {
  edit_.Mend();
  if (edit_.Send(S::SCI_GETLENGTH) == 0) {
    return 0;
  }
  return static_cast<int>(edit_.Send(S::SCI_GETLINECOUNT));
}

morvanta::LineList TSynEditLines::Strings() const {
  // The document's own contiguous buffer: no copy until the lines are made.
  return morvanta::SplitLines(edit_.TextView());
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

TSynEdit::TSynEdit(QWidget* parent)
    : QWidget(parent), view_(new TSynEditView(*this)), lines_(*this) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  setFocusProxy(view_);
  setFocusPolicy(view_->focusPolicy());

  view_->setUtf8(true);
  // Only the binding table drives the pane: Scintilla's own keys all go.
  QsciCommandSet* commands = view_->standardCommands();
  commands->clearKeys();
  commands->clearAlternateKeys();
  Send(S::SCI_CLEARALLCMDKEYS);

  // Bookmarks live on markers that draw nothing; the pane has no gutter to
  // draw them in.
  for (int marker = 0; marker < kMarkerCount; ++marker) {
    Send(S::SCI_MARKERDEFINE, static_cast<unsigned long>(marker), S::SC_MARK_EMPTY);
  }
  // The horizontal scroll range follows the longest line drawn so far,
  // rather than a fixed 2000 pixels.
  Send(S::SCI_SETSCROLLWIDTH, 1);
  Send(S::SCI_SETSCROLLWIDTHTRACKING, 1);

  // The caret on the classic white page, whatever the desktop's palette.
  view_->setCaretForegroundColor(Qt::black);

  // Repaints report caret moves too, as a net under the explicit checks.
  connect(view_, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { ReportStatus(); });
}

TSynEdit::~TSynEdit() = default;

long TSynEdit::Send(unsigned int message, unsigned long wParam, long lParam) const {
  return view_->SendScintilla(message, wParam, lParam);
}

long TSynEdit::SendText(unsigned int message, unsigned long wParam, const char* text) const {
  return view_->SendScintilla(message, wParam, text);
}

std::string_view TSynEdit::TextView() const {
  Mend();
  const auto* text =
      static_cast<const char*>(view_->SendScintillaPtrResult(S::SCI_GETCHARACTERPOINTER));
  return {text, static_cast<std::size_t>(Send(S::SCI_GETLENGTH))};
}

std::string TSynEdit::Text() const {
  return std::string(TextView());
}

void TSynEdit::SetText(std::string_view text) {
  ReplaceText(text);
}

int TSynEdit::CaretY() const {
  return static_cast<int>(
             Send(S::SCI_LINEFROMPOSITION, static_cast<unsigned long>(CaretPosition()))) +
         1;
}

int TSynEdit::CaretX() const {
  const long pos = CaretPosition();
  const long line = Send(S::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
  const long lineStart = Send(S::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  return static_cast<int>(
             Send(S::SCI_COUNTCHARACTERS, static_cast<unsigned long>(lineStart), pos)) +
         1;
}

void TSynEdit::SetCaretXY(int line, int column) {
  view_->setCursorPosition(std::max(line, 1) - 1, std::max(column, 1) - 1);
  ReportStatus();
}

long TSynEdit::CaretPosition() const {
  return Send(S::SCI_GETCURRENTPOS);
}

void TSynEdit::SetCaretY(int line) {
  const int count = static_cast<int>(Send(S::SCI_GETLINECOUNT));
  MoveToLine(std::clamp(line, 1, std::max(count, 1)) - 1, false);
  ReportStatus();
}

int TSynEdit::TopLine() const {
  return static_cast<int>(Send(S::SCI_GETFIRSTVISIBLELINE)) + 1;
}

int TSynEdit::LinesInWindow() const {
  return static_cast<int>(Send(S::SCI_LINESONSCREEN));
}

int TSynEdit::CharWidth() const {
  return std::max(static_cast<int>(SendText(S::SCI_TEXTWIDTH, S::STYLE_DEFAULT, "x")), 1);
}

int TSynEdit::LeftChar() const {
  return static_cast<int>(Send(S::SCI_GETXOFFSET)) / CharWidth() + 1;
}

void TSynEdit::SetLeftChar(int column) {
  Send(S::SCI_SETXOFFSET, static_cast<unsigned long>(std::max(column - 1, 0) * CharWidth()));
}

QPoint TSynEdit::PixelsOf(int line, int column) const {
  const long pos = Send(S::SCI_FINDCOLUMN, static_cast<unsigned long>(line - 1), column - 1);
  return {static_cast<int>(Send(S::SCI_POINTXFROMPOSITION, 0, pos)),
          static_cast<int>(Send(S::SCI_POINTYFROMPOSITION, 0, pos))};
}

QWidget* TSynEdit::TextArea() const {
  return view_->viewport();
}

QString TSynEdit::SelText() const {
  // Asked of Scintilla itself: QScintilla learns of a new selection only
  // when it repaints.
  std::string text(static_cast<std::size_t>(Send(S::SCI_GETSELTEXT, 0, 0L)) + 1, '\0');
  SendText(S::SCI_GETSELTEXT, 0, text.data());
  return QString::fromUtf8(text.c_str());
}

bool TSynEdit::SelAvail() const {
  return Send(S::SCI_GETSELECTIONEMPTY) == 0;
}

int TSynEdit::StyleAt(int line, int column) const {
  const long pos = Send(S::SCI_FINDCOLUMN, static_cast<unsigned long>(line - 1), column - 1);
  // Highlighting runs as the text is drawn; this position may not be yet.
  Send(S::SCI_COLOURISE, 0, pos + 1);
  return static_cast<int>(Send(S::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)));
}

QColor TSynEdit::ForegroundAt(int line, int column) const {
  const long bgr = Send(S::SCI_STYLEGETFORE, static_cast<unsigned long>(StyleAt(line, column)));
  return {static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
          static_cast<int>((bgr >> 16) & 0xFF)};
}

QColor TSynEdit::BackgroundAt(int line, int column) const {
  const long bgr = Send(S::SCI_STYLEGETBACK, static_cast<unsigned long>(StyleAt(line, column)));
  return {static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
          static_cast<int>((bgr >> 16) & 0xFF)};
}

QColor TSynEdit::CaretColor() const {
  const long bgr = Send(S::SCI_GETCARETFORE);
  return {static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
          static_cast<int>((bgr >> 16) & 0xFF)};
}

bool TSynEdit::CommentAt(int line, int column) const {
  const int style = StyleAt(line, column);
  return highlighter_ != nullptr && highlighter_->IsComment(style);
}

bool TSynEdit::DirectiveAt(int line, int column) const {
  return highlighter_ != nullptr && highlighter_->IsDirective(StyleAt(line, column));
}

QFont TSynEdit::FontAt(int line, int column) const {
  const auto style = static_cast<unsigned long>(StyleAt(line, column));
  char family[256] = {};
  SendText(S::SCI_STYLEGETFONT, style, family);
  QFont font(QString::fromUtf8(family));
  font.setPointSize(static_cast<int>(Send(S::SCI_STYLEGETSIZE, style)));
  font.setBold(Send(S::SCI_STYLEGETBOLD, style) != 0);
  font.setItalic(Send(S::SCI_STYLEGETITALIC, style) != 0);
  return font;
}

void TSynEdit::SetFont(const QFont& font) {
  QWidget::setFont(font);
  view_->setFont(font);
}

void TSynEdit::HideGutter() {
  const int margins = static_cast<int>(Send(S::SCI_GETMARGINS));
  for (int margin = 0; margin < margins; ++margin) {
    view_->setMarginWidth(margin, 0);
  }
}

int TSynEdit::GutterWidth() const {
  int width = 0;
  const int margins = static_cast<int>(Send(S::SCI_GETMARGINS));
  for (int margin = 0; margin < margins; ++margin) {
    width += view_->marginWidth(margin);
  }
  return width;
}

void TSynEdit::SetReadOnly(bool readOnly) {
  view_->setReadOnly(readOnly);
}

bool TSynEdit::ReadOnly() const {
  return view_->isReadOnly();
}

void TSynEdit::MoveToLine(int line0, bool extend) {
  const long column = Send(S::SCI_GETCOLUMN, static_cast<unsigned long>(CaretPosition()));
  const long pos = Send(S::SCI_FINDCOLUMN, static_cast<unsigned long>(line0), column);
  if (extend) {
    Send(S::SCI_SETCURRENTPOS, static_cast<unsigned long>(pos));
  } else {
    Send(S::SCI_GOTOPOS, static_cast<unsigned long>(pos));
  }
  Send(S::SCI_SCROLLCARET);
}

void TSynEdit::SetHighlighter(TSynPasSyn* highlighter) {
  QsciLexer* old = view_->lexer();
  highlighter_ = highlighter;
  view_->setLexer(highlighter != nullptr ? highlighter->CreateLexer(view_, font()) : nullptr);
  delete old;
}

TSynPasSyn* TSynEdit::Highlighter() const {
  return highlighter_;
}

void TSynEdit::ReportStatus(TSynStatusChanges changes) {
  const int line = CaretY();
  const int column = CaretX();
  if (line != reportedLine_) {
    changes |= TSynStatusChange::CaretY;
  }
  if (column != reportedColumn_) {
    changes |= TSynStatusChange::CaretX;
  }
  reportedLine_ = line;
  reportedColumn_ = column;
  if (changes) {
    emit OnStatusChange(this, changes);
  }
}

void TSynEdit::ExecuteCommand(TSynEditorCommand command) {
  Mend();
  const auto* simple =
      std::find_if(std::begin(kCommandMessages), std::end(kCommandMessages),
                   [command](const CommandMessage& row) { return row.command == command; });
  const auto* extending =
      std::find_if(std::begin(kExtendingMoves), std::end(kExtendingMoves),
                   [command](const ExtendingMove& row) { return row.command == command; });
  if (extending != std::end(kExtendingMoves) && selectionMode_ != TSynSelectionMode::Normal) {
    ExtendBlock(extending->plainMessage);
  } else if (simple != std::end(kCommandMessages)) {
    Send(simple->message);
  } else {
    switch (command) {
      case E::ecPaste:
        Paste();
        break;
      case E::ecCopy:
        Copy();
        break;
      case E::ecCut:
        Cut();
        break;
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
        SetSelectionMode(TSynSelectionMode::Column);
        break;
      case E::ecLineSelect:
        SetSelectionMode(TSynSelectionMode::Line);
        break;
      case E::ecNormalSelect:
        SetSelectionMode(TSynSelectionMode::Normal);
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
  ReportStatus(command == E::ecToggleMode ? TSynStatusChanges(TSynStatusChange::InsertMode)
                                          : TSynStatusChanges());
}

void TSynEdit::PageEdge(bool bottom, bool extend) {
  const long first = Send(S::SCI_GETFIRSTVISIBLELINE);
  const long onScreen = std::max(Send(S::SCI_LINESONSCREEN), 1L);
  const long display = bottom ? first + onScreen - 1 : first;
  const long line = std::min(Send(S::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(display)),
                             Send(S::SCI_GETLINECOUNT) - 1);
  MoveToLine(static_cast<int>(line), extend);
}

void TSynEdit::MatchBracket() {
  const long pos = CaretPosition();
  long match = Send(S::SCI_BRACEMATCH, static_cast<unsigned long>(pos), 0);
  if (match < 0 && pos > 0) {
    match = Send(S::SCI_BRACEMATCH, static_cast<unsigned long>(pos - 1), 0);
  }
  if (match >= 0) {
    Send(S::SCI_GOTOPOS, static_cast<unsigned long>(match));
  }
}

void TSynEdit::InsertLine() {
  const long pos = CaretPosition();
  // LineEnd views a string literal, so it is NUL-ended as the call wants.
  SendText(S::SCI_INSERTTEXT, static_cast<unsigned long>(pos), LineEnd().data());
  Send(S::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(pos));
}

void TSynEdit::IndentBlock(int delta) {
  const long start = Send(S::SCI_GETSELECTIONSTART);
  const long end = Send(S::SCI_GETSELECTIONEND);
  const long first = Send(S::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
  long last = Send(S::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end));
  // A selection that ends at the start of a line leaves that line alone.
  if (last > first && end == Send(S::SCI_POSITIONFROMLINE, static_cast<unsigned long>(last))) {
    --last;
  }
  long step = Send(S::SCI_GETINDENT);
  if (step == 0) {
    step = Send(S::SCI_GETTABWIDTH);
  }
  Send(S::SCI_BEGINUNDOACTION);
  for (long line = first; line <= last; ++line) {
    const long indent = Send(S::SCI_GETLINEINDENTATION, static_cast<unsigned long>(line));
    Send(S::SCI_SETLINEINDENTATION, static_cast<unsigned long>(line),
         std::max(0L, indent + delta * step));
  }
  Send(S::SCI_ENDUNDOACTION);
}

void TSynEdit::ExtendBlock(unsigned int move) {
  // The block grows from where the last one was anchored, as long as the
  // caret has not been moved some other way since.
  const long caret = CaretPosition();
  const long anchor = caret == blockCaret_ ? blockAnchor_ : caret;
  // From a bare caret: a move out of a selection would first collapse it.
  Send(S::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(caret));
  Send(move);
  const long to = CaretPosition();
  if (selectionMode_ == TSynSelectionMode::Column) {
    Send(S::SCI_SETRECTANGULARSELECTIONANCHOR, static_cast<unsigned long>(anchor));
    Send(S::SCI_SETRECTANGULARSELECTIONCARET, static_cast<unsigned long>(to));
  } else {
    Send(S::SCI_SETSEL, static_cast<unsigned long>(anchor), to);
    Send(S::SCI_SETSELECTIONMODE, S::SC_SEL_LINES);
    // Scintilla's lines mode would make the next plain move extend too.
    Send(S::SCI_CANCEL);
  }
  blockAnchor_ = anchor;
  blockCaret_ = CaretPosition();
}

void TSynEdit::SetSelectionMode(TSynSelectionMode mode) {
  selectionMode_ = mode;
  if (mode == TSynSelectionMode::Normal) {
    // Back to a plain caret: no block or whole lines stay highlighted.
    Send(S::SCI_SETSELECTIONMODE, S::SC_SEL_STREAM);
    Send(S::SCI_CANCEL);
    Send(S::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(CaretPosition()));
  }
}

void TSynEdit::SetMarker(int marker) {
  const long line = CaretY() - 1;
  const long mask = 1L << marker;
  if ((Send(S::SCI_MARKERGET, static_cast<unsigned long>(line)) & mask) != 0) {
    Send(S::SCI_MARKERDELETE, static_cast<unsigned long>(line), marker);
    return;
  }
  Send(S::SCI_MARKERDELETEALL, static_cast<unsigned long>(marker));
  Send(S::SCI_MARKERADD, static_cast<unsigned long>(line), marker);
  markerColumns_[static_cast<std::size_t>(marker)] = CaretX() - 1;
}

void TSynEdit::GotoMarker(int marker) {
  const long line = Send(S::SCI_MARKERNEXT, 0, 1L << marker);
  if (line < 0) {
    return;
  }
  const long lineStart = Send(S::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const long lineEnd = Send(S::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
  long pos = lineStart;
  for (int k = 0; k < markerColumns_[static_cast<std::size_t>(marker)] && pos < lineEnd; ++k) {
    pos = Send(S::SCI_POSITIONAFTER, static_cast<unsigned long>(pos));
  }
  Send(S::SCI_GOTOPOS, static_cast<unsigned long>(std::min(pos, lineEnd)));
}

bool TSynEdit::event(QEvent* e) {
  // A key the view leaves unaccepted travels on to its parent, this pane,
  // and must then go on past it rather than back to the view.
  if (IsKeyEvent(e->type()) && !forwarding_) {
    forwarding_ = true;
    const struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{forwarding_};
    return QCoreApplication::sendEvent(view_, e);
  }
  return QWidget::event(e);
}

template <class Base>
bool TSynEdit::Dispatch(QEvent* e, Base base) {
  const QEvent::Type type = e->type();
  if (type == QEvent::ShortcutOverride) {
    // Bound keys belong to the pane, not to any shortcut around it.
    if (FindSynEditCommand(ShortcutFromKeyEvent(*static_cast<QKeyEvent*>(e)))) {
      e->accept();
      return true;
    }
  } else if (type == QEvent::KeyPress && HandleKey(*static_cast<QKeyEvent*>(e))) {
    return true;
  }
  const bool handled = base();
  if (MayMoveCaret(type)) {
    ReportStatus();
  }
  return handled;
}

bool TSynEdit::HandleKey(QKeyEvent& key) {
  const bool tab = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
  if (tab && (key.modifiers() & Qt::ControlModifier) != 0) {
    // The way out of a pane that keeps Tab for itself.
    const bool back = key.key() == Qt::Key_Backtab || (key.modifiers() & Qt::ShiftModifier) != 0;
    focusNextPrevChild(!back);
    key.accept();
    return true;
  }
  if (const auto command = FindSynEditCommand(ShortcutFromKeyEvent(key))) {
    ExecuteCommand(*command);
    key.accept();
    return true;
  }
  // Scintilla would still type the text of an unbound Ctrl or Alt chord,
  // and an unbound Tab must not leave the pane.
  if ((key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0 || tab) {
    key.accept();
    return true;
  }
  return false;
}

}  // namespace morvanta::ui
