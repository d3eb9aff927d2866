// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The editing component inside a pane, for the pane's units only.

#include <Qsci/qsciscintilla.h>

#include <QMimeData>
#include <cstddef>

#include "SynEdit.h"

namespace morvanta::ui {

// QScintilla tells accessibility of every insertion and deletion with its
// whole text in a QString, whatever the notice mask, and Qt ends the
// program when that QString cannot be had. Large texts therefore go in and
// out a piece at a time. Each piece also costs a pass over the text before
// it, where QScintilla counts characters for that notice: so the pieces
// are few and large, 4 MiB (a QString of 8 MB).
constexpr std::size_t kPiece = std::size_t{1} << 22;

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
  // Defined beside the pane's dispatch, which they hand each event to.
  bool event(QEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  TSynEdit& pane_;
};

}  // namespace morvanta::ui
