// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

#include "FrameExtents.h"
#include "PaneSettings.h"
#include "ShellUtils.h"
#include "SynPasSyn.h"
#include "morvanta/Stripper.h"

#ifndef MORVANTA_HOME_PAGE
#error "MORVANTA_HOME_PAGE is set by the build"
#endif

// Resources in a static library are registered by hand.
static void InitResources() {
  Q_INIT_RESOURCE(Unit1);
}

namespace morvanta::ui {

namespace {

// The panel text for a caret position; printf-style, so a line number wider
// than its six places shows in full.
QString CaretText(const TSynEdit& pane) {
  return QString::asprintf("%6d:%4d", pane.CaretY(), pane.CaretX());
}

constexpr QColor kActiveCaption(0, 84, 227);
// The same blue, light enough to read on a dark button face.
constexpr QColor kActiveCaptionOnDark(138, 180, 248);

// WCAG's contrast ratio of two colours, from 1 to 21.
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The caption colour of "Home Page": the title blue where it reads (4.5:1,
// WCAG AA), a light blue on a dark face, else the face's own text colour.
QColor CaptionOn(const QColor& face, const QColor& faceText) {
  for (const QColor& blue : {kActiveCaption, kActiveCaptionOnDark}) {
    if (Contrast(blue, face) >= 4.5) {
      return blue;
    }
  }
  return faceText;
}

// The window's shortcuts for the buttons that take no focus. No pane
// command is bound to them, so they work wherever the focus is.
constexpr QKeyCombination kHomePageKey(Qt::Key_F1);
constexpr QKeyCombination kToResultKey(Qt::AltModifier, Qt::Key_Right);
constexpr QKeyCombination kToSourceKey(Qt::AltModifier, Qt::Key_Left);

// What a screen reader says of a control, and what its tooltip shows.
void Describe(QWidget* control, const QString& name, const QString& description,
              std::optional<QKeyCombination> key = std::nullopt) {
  control->setAccessibleName(name);
  control->setAccessibleDescription(description);
  QString tip = description;
  if (key) {
    tip += QStringLiteral(" (") + QKeySequence(*key).toString(QKeySequence::NativeText) +
           QLatin1Char(')');
  }
  control->setToolTip(tip);
}

bool TouchesCaret(TSynStatusChanges changes) {
  return changes.testAnyFlags(TSynStatusChange::All | TSynStatusChange::CaretX |
                              TSynStatusChange::CaretY);
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  InitResources();
  setupUi(this);
  built_ = true;
  setFixedSize(size());

  // uic stores fonts in points only; the form's font is 11 pixels high.
  // Linux has no "MS Sans Serif"; Liberation Sans keeps the captions within
  // the widths the form was laid out for.
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  QFont formFont(QStringLiteral("MS Sans Serif"));
  formFont.setPixelSize(11);
  setFont(formFont);
  QPalette formPalette = palette();
  formPalette.setColor(QPalette::Window, formPalette.color(QPalette::Button));
  setPalette(formPalette);
  setAutoFillBackground(true);

  // Qt's palette has no title-bar colour. The caption takes the active
  // title blue of the classic Windows scheme, RGB 0,84,227, which stands
  // out from the button face at 5.4:1, readable by WCAG AA.
  QPalette homePalette = SpeedButton1->palette();
  homePalette.setColor(QPalette::ButtonText, CaptionOn(homePalette.color(QPalette::Button),
                                                       homePalette.color(QPalette::ButtonText)));
  SpeedButton1->setPalette(homePalette);

  // Code reads left to right, and ">>" points at the right pane, also on
  // a right-to-left desktop. The panes and buttons draw their text in the
  // application's direction whatever their own, and the form is laid out
  // by fixed places, not mirrored: so the whole program reads left to
  // right.
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  FitCheckBox();

  Describe(Memo1, tr("Source"), tr("The Pascal source, with its comments"));
  Describe(Memo2, tr("Result"), tr("The source without its comments, made by OK"));
  Describe(Panel1, tr("Caret position of the source"), tr("Line and column of the source's caret"));
  Describe(Panel2, tr("Caret position of the result"), tr("Line and column of the result's caret"));
  Describe(SpeedButton3, tr("Result to source line"),
           tr("Move the result's caret to the source's line"), kToResultKey);
  Describe(SpeedButton2, tr("Source to result line"),
           tr("Move the source's caret to the result's line"), kToSourceKey);
  Describe(SpeedButton1, tr("Home Page"), tr("Open the home page in the browser"), kHomePageKey);
  Describe(CheckBox1, tr("Cut of empty lines"), tr("Drop the lines that the removal leaves empty"));
  Describe(Button1, tr("OK"), tr("Remove the comments from the source into the result"));
  for (const auto& [key, button] :
       {std::pair{kHomePageKey, SpeedButton1}, std::pair{kToResultKey, SpeedButton3},
        std::pair{kToSourceKey, SpeedButton2}}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
  }

  SynPasSyn1 = new TSynPasSyn(this);
  ConfigurePanes(*SynPasSyn1, {Memo1, Memo2});

  // The sample goes in before the handlers listen, so both panels start
  // empty, as their captions are stored.
  QFile sample(QStringLiteral(":/sample.pas"));
  if (sample.open(QIODevice::ReadOnly)) {
    const QByteArray text = sample.readAll();
    Memo1->Lines().Assign(morvanta::SplitLines(std::string_view(text.constData(), text.size())));
  }

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Memo1, &TSynEdit::OnStatusChange, this, &TForm1::Memo1StatusChange);
  connect(Memo2, &TSynEdit::OnStatusChange, this, &TForm1::Memo2StatusChange);
  connect(SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
  connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);

  // A focused push button takes Return and Enter as it takes Space.
  Button1->setAutoDefault(true);
  Button1->setFocus();

  frameWatch_.setInterval(kFrameLookInterval);
  connect(&frameWatch_, &QTimer::timeout, this, [this] {
    if (frameCentred_) {
      SettleFrame();
      return;
    }
    if (++frameLooks_ >= kFrameLooks) {
      frameWatch_.stop();  // no window manager frames it: centred as it is
    }
    CentreFrame();
  });

  FormCreate();
}

const char* TForm1::HomePage() {
  return MORVANTA_HOME_PAGE;
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!centred_) {
    centred_ = true;
    Centre(QMargins());
    // The focus mark on "OK" shows from the start, before any key is
    // pressed, so a keyboard user sees where the keys go.
    setAttribute(Qt::WA_KeyboardFocusChange);
    // A window manager frames the window only after it is shown, and
    // tells of the frame when it will: no event of the window's need
    // follow. So the frame is also looked for on a short watch.
    frameWatch_.start();
  }
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange && built_) {
    FitCheckBox();
  }
}

bool TForm1::event(QEvent* event) {
  if (event->type() == QEvent::Paint || event->type() == QEvent::Move) {
    CentreFrame();
  }
  return QWidget::event(event);
}

std::optional<QMargins> TForm1::KnownFrame() const {
  // Until the frame is known, Qt may report none, or a frame smaller than
  // the window (1x1) that it read while the window manager was still
  // making it, and keep that one until the window moves. Then the window
  // manager's own statement of the frame counts.
  const auto framed = [](const QMargins& frame) {
    return frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0 &&
           !frame.isNull();
  };
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                       outer.right() - inner.right(), outer.bottom() - inner.bottom());
  if (framed(frame)) {
    return frame;
  }
  const std::optional<QMargins> stated = StatedFrame(*this);
  if (stated && framed(*stated)) {
    return stated;
  }
  return std::nullopt;
}

void TForm1::CentreFrame() {
  if (!centred_ || frameCentred_) {
    return;
  }
  if (const std::optional<QMargins> frame = KnownFrame()) {
    frameCentred_ = true;
    Centre(*frame);
  }
}

void TForm1::SettleFrame() {
  // A window manager may still move the window once after it was placed
  // (seen once in some hundred starts): for a short while the frame is
  // looked at again, and put back, at most twice.
  constexpr int kSettleLooks = 20;
  constexpr int kMaxCorrections = 2;
  if (++settleLooks_ >= kSettleLooks) {
    frameWatch_.stop();
  }
  const std::optional<QMargins> frame = KnownFrame();
  const QScreen* screen = this->screen();
  if (!frame || screen == nullptr || corrections_ >= kMaxCorrections) {
    return;
  }
  const QRect whole = geometry().marginsAdded(*frame);
  if ((whole.topLeft() - Placed(*frame, screen->availableGeometry())).manhattanLength() > 2) {
    ++corrections_;
    Centre(*frame);
  }
}

QPoint TForm1::Placed(const QMargins& frame, const QRect& room) const {
  QRect whole = QRect(QPoint(), size()).marginsAdded(frame);
  whole.moveCenter(room.center());
  // A frame larger than the screen (a high scale factor) keeps its title
  // bar and its left edge on the screen, where the user can take them.
  whole.moveTop(std::max(whole.top(), room.top()));
  whole.moveLeft(std::max(whole.left(), room.left()));
  return whole.topLeft();
}

void TForm1::Centre(const QMargins& frame) {
  const QScreen* screen = this->screen();
  QWindow* window = windowHandle();
  if (screen == nullptr || window == nullptr) {
    return;
  }
  // Placed by the window area, not the frame: for the frame Qt would
  // go by the frame it keeps, which may be the early, wrong one.
  window->setPosition(Placed(frame, screen->availableGeometry()) +
                      QPoint(frame.left(), frame.top()));
}

void TForm1::FitCheckBox() {
  // The caption needs more room in a wider font than the form was made
  // for (when Liberation Sans is missing): the box grows to the right up
  // to "OK", then to the left up to "<<"; nothing else moves.
  constexpr int kGap = 4;
  // The box, the space after it and the caption's words: the caption's
  // trailing blank may be cut.
  const QStyle* style = CheckBox1->style();
  const int need = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, CheckBox1) +
                   style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, CheckBox1) +
                   CheckBox1->fontMetrics().horizontalAdvance(CheckBox1->text().trimmed());
  QRect box = CheckBox1->geometry();
  if (need <= box.width()) {
    return;
  }
  box.setRight(std::min(box.left() + need - 1, Button1->geometry().left() - kGap - 1));
  box.setLeft(std::max(box.right() + 1 - need, SpeedButton2->geometry().right() + kGap + 1));
  CheckBox1->setGeometry(box);
}

void TForm1::FormCreate() {
  setWindowTitle(QApplication::applicationName() + QStringLiteral(" 1.0"));
  // Where the desktop names the program outside the window (task bar,
  // icon), it shows the bare application title.
  setWindowIconText(QApplication::applicationName());
}

void TForm1::Button1Click() {
  const TBusyCursor busy;
  // The result is made whole before Memo2 is touched: when memory runs out
  // on the way, Memo2 keeps what it showed; once cleared, it is filled.
  const morvanta::LineList result =
      morvanta::RemoveComments(Memo1->Lines().Strings(), CheckBox1->isChecked());
  Memo2->Lines().Clear();
  Memo2->Lines().Reserve(Memo1->Lines().Count());
  Memo2->Lines().Assign(result);
}

void TForm1::Memo1StatusChange(QObject* /*Sender*/, TSynStatusChanges Changes) {
  if (TouchesCaret(Changes)) {
    Panel1->SetCaption(CaretText(*Memo1));
  }
}

void TForm1::Memo2StatusChange(QObject* /*Sender*/, TSynStatusChanges Changes) {
  if (TouchesCaret(Changes)) {
    Panel2->SetCaption(CaretText(*Memo2));
  }
}

void TForm1::SpeedButton3Click() {
  Memo2->SetCaretY(Memo1->CaretY());
}

void TForm1::SpeedButton2Click() {
  Memo1->SetCaretY(Memo2->CaretY());
}

void TForm1::SpeedButton1Click() {
  shell::ShellExecuteFile("open", HomePage(), false);
}

}  // namespace morvanta::ui
