// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaneSettings.h"

#include <QColor>
#include <QFont>

#include "SynEdit.h"
#include "SynPasSyn.h"

namespace {

// Comments in the classic dark green, RGB 0,128,0.
const QColor kCommentColor(0, 128, 0);

QFont PaneFont() {
  QFont font(QStringLiteral("Courier New"));
  // 12 pixels high at the 96 dpi the form was made for. Scintilla sizes its
  // styles by points only, so the height goes in as 9 points.
  font.setPointSize(9);
  font.setFixedPitch(true);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

}  // namespace

void ConfigurePanes(TSynPasSyn& highlighter, std::initializer_list<TSynEdit*> panes) {
  highlighter.SetCommentColor(kCommentColor);
  const QFont font = PaneFont();
  for (TSynEdit* pane : panes) {
    pane->setFont(font);
    // No gutter: every margin, Scintilla's default symbol margin included.
    const int margins = static_cast<int>(pane->SendScintilla(QsciScintillaBase::SCI_GETMARGINS));
    for (int margin = 0; margin < margins; ++margin) {
      pane->setMarginWidth(margin, 0);
    }
    pane->viewport()->setCursor(Qt::IBeamCursor);
    pane->setReadOnly(false);
    pane->SetHighlighter(&highlighter);
  }
}
