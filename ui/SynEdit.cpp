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

#include "SynPasSyn.h"

namespace morvanta::ui {

namespace {

using S = QsciScintillaBase;

constexpr int kMarkerCount = 10;

// QScintilla tells accessibility of every insertion and deletion with its
// whole text in a QString, whatever the notice mask, and Qt ends the
// program when that QString cannot be had. Large texts therefore go in and
// out a piece at a time. Each piece also costs a pass over the text before
// it, where QScintilla counts characters for that notice: so the pieces
// are few and large, 4 MiB (a QString of 8 MB).
constexpr std::size_t kPiece = std::size_t{1} << 22;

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

// The Scintilla widget inside a pane. It hands every event to its pane
// first, so the pane's rules hold whichever way an event arrives.
class TSynEditView : public QsciScintilla {
 public:
  TSynEditView(TSynEdit& pane) : QsciScintilla(&pane), pane_(pane) {}

  // The context menu's clipboard commands go the keys' way.
  void copy() override { pane_.Copy(); }
  void cut() override { pane_.Cut(); }
  void paste() override { pane_.Paste(); }

  // Whether `data` holds a block copied by column selection, in the
  // flavour the editing component gives one.
  bool HoldsBlock(const QMimeData* data) const {
    bool block = false;
    fromMimeData(data, block);
    return block;
  }
  QMimeData* MimeDataOf(const QByteArray& text) const { return toMimeData(text, false); }

 protected:
  bool event(QEvent* e) override {
    return pane_.Dispatch(e, [this, e] { return QsciScintilla::event(e); });
  }
  bool viewportEvent(QEvent* e) override {
    return pane_.Dispatch(e, [this, e] { return QsciScintilla::viewportEvent(e); });
  }

 private:
  TSynEdit& pane_;
};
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

std::string_view TSynEdit::LineEnd() const {
  switch (Send(S::SCI_GETEOLMODE)) {
    case S::SC_EOL_CRLF:
      return "\r\n";
    case S::SC_EOL_CR:
      return "\r";
    default:
      return "\n";
  }
}

std::string TSynEdit::CopyOut() const {
  // By ranges, which read the text where it lies; the character pointer
  // would first write behind it, which a buffer that failed to grow has
  // no room for.
  const auto length = static_cast<std::size_t>(Send(S::SCI_GETLENGTH));
  std::string text(length, '\0');
  for (std::size_t from = 0; from < length; from += kPiece) {
    const std::size_t to = std::min(length, from + kPiece);
    const QByteArray piece = view_->bytes(static_cast<int>(from), static_cast<int>(to));
    text.replace(from, to - from, piece.constData(),
                 std::min(to - from, static_cast<std::size_t>(piece.size())));
  }
  return text;
}

void TSynEdit::ReserveRoom(std::size_t bytes, std::string_view added, bool keepText) {
  Mend();
  // Scintilla widens a buffer's gap before it has the memory for it, so a
  // buffer that fails to grow is broken for good. The memory that the text,
  // its styles and its line index will take is therefore had here first,
  // and let go: failing here changes nothing. Then the text and style
  // buffers grow to their full size at once.
  const std::size_t lines = static_cast<std::size_t>(Send(S::SCI_GETLINECOUNT)) +
                            static_cast<std::size_t>(std::count(added.begin(), added.end(), '\n'));
  const std::size_t need = 2 * bytes + 4 * sizeof(long) * lines;
  const std::unique_ptr<char[]> room(new char[need]);
  // The compiler may drop an allocation that nothing uses; this one is the
  // point.
  asm volatile("" : : "r"(room.get()) : "memory");
  Send(S::SCI_SETSTATUS, S::SC_STATUS_OK);
  bool failed = false;
  try {
    Send(S::SCI_ALLOCATE, static_cast<unsigned long>(bytes + 1));
  } catch (const std::bad_alloc&) {
    // QScintilla passes Scintilla's exceptions on as they are.
    failed = true;
  }
  if (failed || Send(S::SCI_GETSTATUS) == S::SC_STATUS_BADALLOC) {
    // The buffers may be broken now: a fresh document, with their text
    // when it is to be kept.
    if (keepText) {
      try {
        Renew(CopyOut());
      } catch (const std::bad_alloc&) {
        Discard();
      }
    } else {
      Discard();
    }
    ReportStatus(TSynStatusChange::All);
    throw std::bad_alloc();
  }
}

void TSynEdit::Discard() {
  try {
    Renew();
  } catch (const std::bad_alloc&) {
    // Not even that: the pane tries again before it is next used.
    broken_ = true;
    QTimer::singleShot(0, this, [this] { Mend(); });
  }
}

void TSynEdit::Mend() const {
  if (broken_) {
    auto& self = const_cast<TSynEdit&>(*this);
    self.broken_ = false;
    self.Renew();
    self.ReportStatus(TSynStatusChange::All);
  }
}

void TSynEdit::ReplaceText(std::string_view text) {
  ReserveRoom(text.size(), text, false);
  const bool failed = !Put(text);
  if (failed) {
    // Out of memory on the way, and a buffer that failed to grow may be
    // broken: the pane starts a fresh, empty document, which takes little.
    Discard();
  }
  // New text is shown from its start, as a cleared list shows it.
  Send(S::SCI_SETXOFFSET, 0);
  Send(S::SCI_SETFIRSTVISIBLELINE, 0);
  ReportStatus(TSynStatusChange::All);
  if (failed) {
    throw std::bad_alloc();
  }
}

void TSynEdit::DeleteRange(long start, long end) {
  for (long to = end; to > start && Send(S::SCI_GETSTATUS) != S::SC_STATUS_BADALLOC;) {
    const long from = std::max(start, to - static_cast<long>(kPiece));
    Send(S::SCI_DELETERANGE, static_cast<unsigned long>(from), to - from);
    to = from;
  }
}

void TSynEdit::AddText(std::string_view text, bool atEnd) {
  while (!text.empty() && Send(S::SCI_GETSTATUS) != S::SC_STATUS_BADALLOC) {
    const std::size_t piece = std::min(text.size(), kPiece);
    SendText(atEnd ? S::SCI_APPENDTEXT : S::SCI_ADDTEXT, static_cast<unsigned long>(piece),
             text.data());
    text.remove_prefix(piece);
  }
}

bool TSynEdit::Put(std::string_view text) {
  // Replacing the text ends the undo history, so none is recorded.
  Send(S::SCI_SETUNDOCOLLECTION, 0);
  bool failed = false;
  try {
    DeleteRange(0, Send(S::SCI_GETLENGTH));
    AddText(text, true);
  } catch (const std::bad_alloc&) {
    // QScintilla's notices run outside Scintilla's own guard.
    failed = true;
  }
  Send(S::SCI_SETUNDOCOLLECTION, 1);
  Send(S::SCI_EMPTYUNDOBUFFER);
  failed = failed || Send(S::SCI_GETSTATUS) == S::SC_STATUS_BADALLOC;
  Send(S::SCI_SETSTATUS, S::SC_STATUS_OK);
  return !failed && static_cast<std::size_t>(Send(S::SCI_GETLENGTH)) == text.size();
}

void TSynEdit::Renew(std::string_view keep) {
  Send(S::SCI_SETSTATUS, S::SC_STATUS_OK);
  // A copy: `keep` may view the document that is let go.
  const std::string text(keep);
  view_->setDocument(QsciDocument());
  // The code page, the highlighting and the markers belong to the
  // document.
  view_->setUtf8(true);
  SetHighlighter(highlighter_);
  markerColumns_ = {};
  Send(S::SCI_SETUNDOCOLLECTION, 0);
  AddText(text, true);
  Send(S::SCI_SETUNDOCOLLECTION, 1);
  Send(S::SCI_SETSTATUS, S::SC_STATUS_OK);
}

bool TSynEdit::CopiesAsItIs() const {
  // A block or several selections: the editing component's own copy, which
  // marks a block as one.
  return Send(S::SCI_SELECTIONISRECTANGLE) == 0 && Send(S::SCI_GETSELECTIONS) == 1;
}

void TSynEdit::Copy() {
  if (!CopiesAsItIs()) {
    Send(S::SCI_COPY);
    return;
  }
  const long start = Send(S::SCI_GETSELECTIONSTART);
  const long end = Send(S::SCI_GETSELECTIONEND);
  if (start == end) {
    return;
  }
  // The selected bytes as they are: a NUL among them stays a NUL.
  const std::string_view bytes =
      TextView().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  QApplication::clipboard()->setMimeData(
      view_->MimeDataOf(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))));
}

void TSynEdit::Cut() {
  if (view_->isReadOnly()) {
    return;
  }
  if (!CopiesAsItIs()) {
    Send(S::SCI_CUT);
    return;
  }
  Copy();
  SendText(S::SCI_REPLACESEL, 0, "");
}

TBusyCursor::TBusyCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor() {
  QApplication::restoreOverrideCursor();
}

void TSynEdit::Paste() {
  if (view_->isReadOnly()) {
    return;
  }
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) {
    return;
  }
  if (view_->HoldsBlock(data)) {
    // A column block goes in as a block, line under line.
    Send(S::SCI_PASTE);
    return;
  }
  const TBusyCursor busy;
  // All of the text: a NUL byte in it is a character like any other, where
  // Scintilla's own paste would stop at it.
  QByteArray text = data->text().toUtf8();
  ReserveRoom(static_cast<std::size_t>(Send(S::SCI_GETLENGTH) + text.size()),
              std::string_view(text.constData(), static_cast<std::size_t>(text.size())), true);
  if (Send(S::SCI_SELECTIONISRECTANGLE) != 0 || Send(S::SCI_GETSELECTIONS) > 1) {
    // A block or several selections: Scintilla's own rules for them.
    Send(S::SCI_BEGINUNDOACTION);
    SendText(S::SCI_REPLACESEL, 0, "");
    AddText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), false);
    Send(S::SCI_ENDUNDOACTION);
    Send(S::SCI_SCROLLCARET);
    if (Send(S::SCI_GETSTATUS) == S::SC_STATUS_BADALLOC) {
      text.clear();
      Renew(CopyOut());
      throw std::bad_alloc();
    }
    return;
  }
  // What the paste replaces is kept until it has succeeded, so that a
  // paste that runs out of memory leaves the text as it was.
  const long start = Send(S::SCI_GETSELECTIONSTART);
  const long end = Send(S::SCI_GETSELECTIONEND);
  const std::string replaced(
      TextView().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  const long lengthBefore = Send(S::SCI_GETLENGTH);
  Send(S::SCI_BEGINUNDOACTION);
  bool failed = false;
  try {
    DeleteRange(start, end);
    Send(S::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(start));
    AddText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), false);
  } catch (const std::bad_alloc&) {
    // QScintilla's notices run outside Scintilla's own guard.
    failed = true;
  }
  Send(S::SCI_ENDUNDOACTION);
  Send(S::SCI_SCROLLCARET);
  if (failed || Send(S::SCI_GETSTATUS) == S::SC_STATUS_BADALLOC) {
    // Out with what went in, back with what was replaced, using no more
    // memory than they held; only a document that refuses the change is
    // rebuilt from a copy.
    text.clear();
    Send(S::SCI_SETSTATUS, S::SC_STATUS_OK);
    const long added = Send(S::SCI_GETLENGTH) - (lengthBefore - (end - start));
    Send(S::SCI_SETUNDOCOLLECTION, 0);
    DeleteRange(start, start + std::max(added, 0L));
    Send(S::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(start));
    AddText(replaced, false);
    Send(S::SCI_SETUNDOCOLLECTION, 1);
    if (Send(S::SCI_GETSTATUS) == S::SC_STATUS_BADALLOC || Send(S::SCI_GETLENGTH) != lengthBefore) {
      std::string before = CopyOut();
      before.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(std::max(added, 0L)),
                     replaced);
      Renew(before);
    }
    // The half-made paste must not come back with Redo, nor its halves
    // with Undo.
    Send(S::SCI_EMPTYUNDOBUFFER);
    Send(S::SCI_SETSEL, static_cast<unsigned long>(start), end);
    throw TSynPasteTooLarge();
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
