// SPDX-License-Identifier: GPL-3.0-or-later
#include "TPanel.h"

#include <QPainter>

namespace morvanta::ui {

namespace {

// One bevel ring: `topLeft` on the top and left edges, `bottomRight` on
// the others.
void DrawBevel(QPainter& painter, const QRect& r, const QColor& topLeft,
               const QColor& bottomRight) {
  painter.setPen(topLeft);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(bottomRight);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  setFocusPolicy(Qt::NoFocus);
}

void TPanel::SetCaption(const QString& caption) {
  if (caption == caption_) {
    return;
  }
  caption_ = caption;
  update();
}

void TPanel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QPalette& pal = palette();
  const QRect outer = rect().adjusted(0, 0, -1, -1);
  DrawBevel(painter, outer, pal.color(QPalette::Dark), pal.color(QPalette::Light));
  DrawBevel(painter, outer.adjusted(1, 1, -1, -1), pal.color(QPalette::Light),
            pal.color(QPalette::Dark));
  painter.setPen(pal.color(QPalette::WindowText));
  painter.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter, caption_);
}

}  // namespace morvanta::ui
