// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaneSettings.h"

#include <QColor>
#include <QFont>

#include "SynEdit.h"
#include "SynPasSyn.h"

namespace morvanta::ui {

namespace {

// Comments in green, clGreen: RGB 0,128,0.
const QColor kCommentColor(0, 128, 0);

QFont PaneFont() {
  QFont font(QStringLiteral("Courier New"));
  // 12 pixels high at the 96 dpi the form was made for. The editing
  // component sizes its styles by points only, so the height goes in as 9
  // points.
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
    pane->SetFont(font);
    pane->HideGutter();
    pane->TextArea()->setCursor(Qt::IBeamCursor);
    pane->SetReadOnly(false);
    pane->SetHighlighter(&highlighter);
  }
}

}  // namespace morvanta::ui
