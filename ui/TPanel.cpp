// SPDX-License-Identifier: GPL-3.0-or-later
#include "TPanel.h"

#include <QAccessible>
#include <QAccessibleWidget>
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

// What a screen reader is told of a panel: a line of text, named as the
// panel is, whose value is its caption.
class PanelAccessible : public QAccessibleWidget {
 public:
  explicit PanelAccessible(TPanel* panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}

  QString text(QAccessible::Text kind) const override {
    const auto* panel = static_cast<const TPanel*>(widget());
    const QString caption = panel->Caption().simplified();
    switch (kind) {
      case QAccessible::Value:
        return caption;
      case QAccessible::Name:
        // Read as one: "Caret position of the source 12: 5".
        return caption.isEmpty() ? panel->accessibleName()
                                 : panel->accessibleName() + QLatin1Char(' ') + caption;
      default:
        return QAccessibleWidget::text(kind);
    }
  }
};

QAccessibleInterface* PanelAccessibleFor(const QString& className, QObject* object) {
  if (className == QLatin1String(TPanel::staticMetaObject.className())) {
    return new PanelAccessible(static_cast<TPanel*>(object));
  }
  return nullptr;
}

}  // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent) {
  static const bool installed = [] {
    QAccessible::installFactory(PanelAccessibleFor);
    return true;
  }();
  static_cast<void>(installed);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::NoFocus);
}

void TPanel::SetCaption(const QString& caption) {
  if (caption == caption_) {
    return;
  }
  caption_ = caption;
  update();
  QAccessibleEvent changed(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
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
