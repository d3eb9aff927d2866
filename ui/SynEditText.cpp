// SPDX-License-Identifier: GPL-3.0-or-later
// A pane's text in and out: setting and replacing it a piece at a time,
// the clipboard's copy, cut and paste, and room for a large text.
#include <Qsci/qscidocument.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <algorithm>
#include <new>

#include "SynEdit.h"
#include "SynEditView.h"
#include "SynPasSyn.h"

namespace morvanta::ui {

namespace {

using S = QsciScintillaBase;

}  // namespace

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

}  // namespace morvanta::ui
