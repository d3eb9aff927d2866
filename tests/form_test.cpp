// SPDX-License-Identifier: GPL-3.0-or-later
// The main window through its real widgets: clicks and keys, as a user
// drives it.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "SynEdit.h"
#include "SynEditKeys.h"
#include "TApplication.h"
#include "TPanel.h"
#include "Unit1.h"
#include "morvanta/Stripper.h"
#include "support/SampleResults.h"
#include "support/TempDesktop.h"

using namespace morvanta::ui;

// Drives a live TForm1 with Qt Test's simulated clicks and keys and compares what its child
// widgets then show with expected values. Qt Test runs the private slots: init() builds and shows
// a fresh form before each test or data row, and cleanup() destroys it. Functions ending in _data
// fill a table whose columns the test of the same name reads back with QFETCH; the metatype
// declared here lets a LineList be such a column. Tests reach widgets by object name through
// Find(), with Pane() and Panel() built on it. Handlers, palette and layout direction belong to
// the application rather than the form, so a test that changes them has to see them put back.
Q_DECLARE_METATYPE(morvanta::LineList)

class FormTest : public QObject {
  Q_OBJECT

 private slots:
  // Waits until the window is exposed and then activates it, because a widget reports hasFocus()
  // only inside the active window and many tests depend on focus.
  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QApplication::setActiveWindow(form_.get());
  }
  // Qt Test calls this even after a failed check, so a half-used form does not reach the next row,
  // and the last form is gone before the application is.
  void cleanup() { form_.reset(); }

  void startState() {
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Morvanta"));
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Morvanta"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("Morvanta 1.0"));
    // Equal minimum, maximum and current size is what makes the window fixed; the geometry table
    // in controls_data() relies on it.
    QCOMPARE(form_->size(), QSize(681, 423));
    QCOMPARE(form_->minimumSize(), QSize(681, 423));
    QCOMPARE(form_->maximumSize(), QSize(681, 423));
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // The font is set in pixels, not points, so the pixel widths checked elsewhere do not vary
    // with the screen's resolution setting.
    QCOMPARE(form_->font().pixelSize(), 11);
    QVERIFY(form_->windowIcon().isNull());

    // The file is read as raw bytes and split by the program's own SplitLines, so the left pane
    // must start with exactly the lines of the sample.
    QFile sample(QStringLiteral(MORVANTA_SAMPLE_FILE));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QByteArray text = sample.readAll();
    QCOMPARE(Pane("Memo1")->Lines().Strings(),
             morvanta::SplitLines(std::string_view(text.constData(), text.size())));
    QCOMPARE(Pane("Memo2")->Lines().Count(), 0);
    QVERIFY(!Find<QCheckBox>("CheckBox1")->isChecked());
    QCOMPARE(Panel("Panel1"), QString());
    QCOMPARE(Panel("Panel2"), QString());
    QVERIFY(Find<QPushButton>("Button1")->hasFocus());
    // The focus mark shows before any key is pressed.
    QVERIFY(form_->testAttribute(Qt::WA_KeyboardFocusChange));
    QCOMPARE(form_->windowIconText(), QStringLiteral("Morvanta"));
  }

  // WCAG's contrast ratio of two colours.
 public:
  // Turns each colour into a relative luminance and divides the lighter by the darker, so the
  // order of arguments does not matter. The result runs from 1 for equal colours to 21: black on
  // white gives (1 + 0.05) / (0 + 0.05) = 21. It sits in a plain public section because Qt Test
  // would take a private slot for a test.
  static double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
      const auto channel = [](double v) {
        // Undoes the sRGB transfer curve, which is a straight line near black and a power curve
        // above it. A channel of 53 is 0.208 as a fraction and comes out at about 0.036.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      };
      // The weights add up to 1, so white has luminance 1 and a neutral grey has the luminance of
      // its single channel value.
      return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
             0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  }

 private slots:
  void homePageCaptionIsReadable() {
    const auto* home = Find<QToolButton>("SpeedButton1");
    const QColor text = home->palette().color(QPalette::ButtonText);
    // Blue must be strictly the largest channel, so a grey, black or white caption fails here even
    // if its contrast is good.
    QVERIFY(text.blue() > text.red() && text.blue() > text.green());
    QVERIFY2(Contrast(text, home->palette().color(QPalette::Button)) >= 4.5,
             qPrintable(text.name()));
    QVERIFY(Contrast(text, form_->palette().color(QPalette::Window)) >= 4.5);
  }

  // Ctrl+Tab and Ctrl+Shift+Tab leave a pane along the tab order, which
  // skips the panels (they take no focus); plain Tab stays an editor key.
  void keyboardRoute_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QString>("to");

    const auto ctrl = Qt::ControlModifier;
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("left pane, Ctrl+Tab: right pane")
        << "Memo1" << QKeyCombination(ctrl, Qt::Key_Tab) << "Memo2";
    QTest::newRow("right pane, Ctrl+Tab: past the panels to the check box")
        << "Memo2" << QKeyCombination(ctrl, Qt::Key_Tab) << "CheckBox1";
    QTest::newRow("check box, Tab: round to OK")
        << "CheckBox1" << QKeyCombination(Qt::Key_Tab) << "Button1";
    QTest::newRow("OK, Tab: left pane") << "Button1" << QKeyCombination(Qt::Key_Tab) << "Memo1";
    // Qt delivers Shift+Tab as Key_Backtab with Shift still among the modifiers, so the backward
    // rows send that key and not Key_Tab.
    QTest::newRow("left pane, Ctrl+Shift+Tab: back to OK")
        << "Memo1" << QKeyCombination(ctrlShift, Qt::Key_Backtab) << "Button1";
    QTest::newRow("right pane, Ctrl+Shift+Tab: left pane")
        << "Memo2" << QKeyCombination(ctrlShift, Qt::Key_Backtab) << "Memo1";
    QTest::newRow("left pane, Tab: stays, an editor key")
        << "Memo1" << QKeyCombination(Qt::Key_Tab) << "Memo1";
  }

  void keyboardRoute() {
    QFETCH(QString, from);
    QFETCH(QKeyCombination, key);
    QFETCH(QString, to);

    QWidget* start = Find<QWidget>(qPrintable(from));
    start->setFocus(Qt::TabFocusReason);
    // Focus changes may need a turn of the event loop, so this polls until they arrive instead of
    // checking once.
    QTRY_VERIFY(start->hasFocus());
    const QString before = QString::fromStdString(Pane("Memo1")->Text());
    // The key goes to the widget that really holds the focus. hasFocus() also follows a focus
    // proxy, so that widget need not be start itself.
    QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    QTRY_VERIFY2(Find<QWidget>(qPrintable(to))->hasFocus(),
                 qPrintable(QApplication::focusWidget()->objectName()));
    // False only for the row from Memo1 to Memo1, where plain Tab is an editor key and may change
    // the text. In the other rows the key must move the focus and leave the source untouched, for
    // example from Button1 to Memo1.
    if (to != QLatin1String("Memo1") || from != to) {
      QCOMPARE(QString::fromStdString(Pane("Memo1")->Text()), before);
    }
  }

  // While "OK" works the cursor says so, and it is back after.
  void okShowsABusyCursor() {
    Qt::CursorShape during = Qt::ArrowCursor;
    // The right pane reports status changes while the click is still being handled, so a slot on
    // that signal can look at the override cursor in the middle of the work. If no report came
    // under an override cursor, during would keep its arrow shape and the comparison below would
    // fail.
    const QMetaObject::Connection probe = connect(
        Pane("Memo2"), &TSynEdit::OnStatusChange, this, [&during](QObject*, TSynStatusChanges) {
          if (const QCursor* cursor = QApplication::overrideCursor()) {
            during = cursor->shape();
          }
        });
    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    // The slot holds a reference to a local variable while its context object, the test, lives on,
    // so it must be disconnected before this function returns.
    disconnect(probe);
    QCOMPARE(during, Qt::WaitCursor);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void okTakesReturnAndEnter_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Return") << Qt::Key_Return;
    QTest::newRow("keypad Enter") << Qt::Key_Enter;
    QTest::newRow("Space") << Qt::Key_Space;
  }

  void okTakesReturnAndEnter() {
    QFETCH(Qt::Key, key);
    auto* ok = Find<QPushButton>("Button1");
    ok->setFocus();
    QSignalSpy clicked(ok, &QPushButton::clicked);
    QTest::keyClick(ok, key);
    // Exactly one click: none would mean that the key was ignored, two that it was handled twice.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(Pane("Memo2")->Lines().Count(), 22);
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    // The columns line up by arithmetic: the left pane ends at 337, the right one starts 7 pixels
    // later at 344, and 344 + 337 = 681 is the full width of the form. Panel1 ends at the same
    // edge as the left pane, 248 + 89 = 337.
    QTest::newRow("left pane") << "Memo1" << QRect(0, 0, 337, 385) << QString();
    QTest::newRow("right pane") << "Memo2" << QRect(344, 0, 337, 385) << QString();
    QTest::newRow("home page") << "SpeedButton1" << QRect(8, 392, 105, 25) << "Home Page";
    QTest::newRow("align right") << "SpeedButton3" << QRect(216, 392, 25, 25) << ">>";
    QTest::newRow("left panel") << "Panel1" << QRect(248, 392, 89, 25) << QString();
    QTest::newRow("right panel") << "Panel2" << QRect(344, 392, 89, 25) << QString();
    QTest::newRow("align left") << "SpeedButton2" << QRect(440, 392, 25, 25) << "<<";
    // The trailing space is part of the caption and is compared exactly, while the accessible name
    // in accessibility_data() has none.
    QTest::newRow("check box") << "CheckBox1" << QRect(480, 392, 113, 25) << "Cut of empty lines ";
    QTest::newRow("OK") << "Button1" << QRect(600, 392, 75, 25) << "OK";
  }

  void controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    // Uses findChild directly so that a missing control fails this row alone; Find() would abort
    // the whole run.
    auto* widget = form_->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->geometry(), geometry);
    // The cast gives null for panes and panels, so the empty captions in their rows are never
    // compared.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      QCOMPARE(button->text(), caption);
    }
    if (auto* speed = qobject_cast<QToolButton*>(widget)) {
      QCOMPARE(speed->focusPolicy(), Qt::NoFocus);
      QVERIFY(!speed->autoRaise());
    }
  }

  // The focus chain is a ring that also holds widgets taking no focus, so the walk starts at
  // Button1 and ends when it comes round again. The form itself, unnamed widgets, Qt's internal
  // ones and those of other windows are left out.
  void tabOrder() {
    QStringList order;
    QWidget* w = Find<QWidget>("Button1");
    do {
      if (!w->objectName().isEmpty() && w->window() == form_.get() &&
          !w->objectName().startsWith(QLatin1String("qt_")) && w != form_.get()) {
        order << w->objectName();
      }
      w = w->nextInFocusChain();
    } while (w != Find<QWidget>("Button1"));
    // These buttons take no focus, so their place in the ring makes no difference to the user and
    // is not pinned down. The panels take none either, yet their place is checked.
    order.removeIf([](const QString& n) { return n.startsWith(QLatin1String("SpeedButton")); });
    QCOMPARE(order, QStringList({"Button1", "Memo1", "Memo2", "Panel1", "Panel2", "CheckBox1"}));
  }

  void ok_data() {
    QTest::addColumn<bool>("cut");
    QTest::addColumn<morvanta::LineList>("expected");
    QTest::newRow("box clear gives 22 lines") << false << SampleResult(false);
    QTest::newRow("box checked gives 19 lines") << true << SampleResult(true);
  }

  void ok() {
    QFETCH(bool, cut);
    QFETCH(morvanta::LineList, expected);
    TSynEdit* memo1 = Pane("Memo1");
    const morvanta::LineList before = memo1->Lines().Strings();
    // Moves the caret away from its start before pressing OK; at 1:1 a caret that was wrongly
    // reset would look the same as one left alone.
    memo1->setFocus();
    QTest::keyClick(memo1, Qt::Key_Down);
    QTest::keyClick(memo1, Qt::Key_Right);
    const int line = memo1->CaretY();
    const int column = memo1->CaretX();
    if (cut) {
      QTest::mouseClick(Find<QCheckBox>("CheckBox1"), Qt::LeftButton);
    }
    QCOMPARE(Find<QCheckBox>("CheckBox1")->isChecked(), cut);

    // The keyboard leaves the focus where it is; the caret of Memo1 stays.
    Find<QPushButton>("Button1")->setFocus();
    QTest::keyClick(Find<QPushButton>("Button1"), Qt::Key_Space);
    QCOMPARE(Pane("Memo2")->Lines().Strings(), expected);
    QVERIFY(Find<QPushButton>("Button1")->hasFocus());
    QCOMPARE(memo1->Lines().Strings(), before);
    QCOMPARE(memo1->CaretY(), line);
    QCOMPARE(memo1->CaretX(), column);

    // The second press must give the same lines as the first, which shows that the result replaces
    // the pane's text and is not appended to it.
    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(Pane("Memo2")->Lines().Strings(), expected);
    QCOMPARE(Panel("Panel2"), QStringLiteral("     1:   1"));
  }

  // Empty input must give zero lines, not one empty line.
  void okOnEmptyLeftPane() {
    TSynEdit* memo1 = Pane("Memo1");
    memo1->setFocus();
    QTest::keyClick(memo1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo1, Qt::Key_Delete);
    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(Pane("Memo2")->Lines().Count(), 0);
  }

  void okOnLargePaste() {
    QString text;
    for (int i = 0; i < 100000; ++i) {
      // arg() replaces both %1 markers with the same number.
      text += QStringLiteral("  Value%1 := Items[%1]; { item } // note\n").arg(i);
    }
    QApplication::clipboard()->setText(text);
    TSynEdit* memo1 = Pane("Memo1");
    memo1->setFocus();
    QTest::keyClick(memo1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo1, Qt::Key_V, Qt::ControlModifier);
    // One more than the loop made, because the newline after the last item opens an empty line at
    // the end.
    QCOMPARE(memo1->Lines().Count(), 100001);
    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    const morvanta::LineList result = Pane("Memo2")->Lines().Strings();
    QCOMPARE(result.size(), std::size_t{100001});
    // Index 99999 is the last filled line. Both comments go but the blanks around them stay: the
    // one before the brace and the one before the slashes make the two spaces at the end.
    QCOMPARE(result[99999], std::string("  Value99999 := Items[99999];  "));
    // Comparing with a direct call of the stripper shows that such a large text passes through
    // both panes without loss. The false goes with the check box, which is clear in a fresh form.
    QVERIFY(result == morvanta::RemoveComments(memo1->Lines().Strings(), false));
  }

  void panelsFollowCarets() {
    TSynEdit* memo1 = Pane("Memo1");
    memo1->setFocus();
    QTest::keyClick(memo1, Qt::Key_End, Qt::ControlModifier);
    // The panel pads the line number to six characters and the column to four, with a colon
    // between them.
    QCOMPARE(Panel("Panel1"), QStringLiteral("    22:  13"));
    QTest::keyClick(memo1, Qt::Key_Up);
    QTest::keyClick(memo1, Qt::Key_Up);
    QCOMPARE(Panel("Panel1"), QStringLiteral("    20:  13"));

    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    TSynEdit* memo2 = Pane("Memo2");
    QCOMPARE(Panel("Panel2"), QStringLiteral("     1:   1"));
    // PixelsOf takes the line first and then the column. The small offset moves the click off the
    // corner and into the character cell.
    const QPoint lineSix = memo2->PixelsOf(6, 1) + QPoint(2, 4);
    // The simulated click goes straight to the widget it is given, so it must be the text area,
    // and the point must be in that widget's coordinates.
    QTest::mouseClick(memo2->TextArea(), Qt::LeftButton, {}, lineSix);
    QCOMPARE(Panel("Panel2"), QStringLiteral("     6:   1"));
    QTest::keyClick(memo2, Qt::Key_End);
    QCOMPARE(Panel("Panel2"), QStringLiteral("     6:   5"));
    // Moving the right caret must leave the left panel as it was two steps before OK was pressed,
    // since each panel follows its own pane.
    QCOMPARE(Panel("Panel1"), QStringLiteral("    20:  13"));
  }

  void alignCaretLines() {
    TSynEdit* memo1 = Pane("Memo1");
    TSynEdit* memo2 = Pane("Memo2");
    QTest::mouseClick(Find<QCheckBox>("CheckBox1"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(memo2->Lines().Count(), 19);

    memo1->setFocus();
    for (int i = 0; i < 6; ++i) {
      QTest::keyClick(memo1, Qt::Key_Down);
    }
    QTest::mouseClick(Find<QToolButton>("SpeedButton3"), Qt::LeftButton);
    QCOMPARE(memo2->CaretY(), 7);
    QCOMPARE(Panel("Panel2"), QStringLiteral("     7:   1"));
    QVERIFY(memo1->hasFocus());

    // Beyond the right pane's last line, the caret lands on that last line.
    QTest::keyClick(memo1, Qt::Key_End, Qt::ControlModifier);
    QTest::mouseClick(Find<QToolButton>("SpeedButton3"), Qt::LeftButton);
    QCOMPARE(memo2->CaretY(), 19);
    QVERIFY(memo1->hasFocus());

    memo2->setFocus();
    QTest::keyClick(memo2, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(memo2, Qt::Key_Down);
    QTest::mouseClick(Find<QToolButton>("SpeedButton2"), Qt::LeftButton);
    QCOMPARE(memo1->CaretY(), 2);
    // The first seven characters are the padded line number and its colon; the column is left
    // unchecked.
    QCOMPARE(Panel("Panel1").left(7), QStringLiteral("     2:"));
    QVERIFY(memo2->hasFocus());
  }

  void homePageOpensInTheHandler() {
    // Must exist before the click, because the record read below is what the click leaves with
    // this desktop.
    const TempDesktop desktop;
    QTest::mouseClick(Find<QToolButton>("SpeedButton1"), Qt::LeftButton);
    QCOMPARE(QString::fromStdString(desktop.WaitForRecord()),
             QString::fromLatin1(TForm1::HomePage()) + QLatin1Char('\n'));
    QVERIFY(QString::fromLatin1(TForm1::HomePage()).startsWith(QLatin1String("http://")));
    QVERIFY(QString::fromLatin1(TForm1::HomePage()).endsWith(QLatin1String("/quillfen/")));
    QVERIFY(!std::filesystem::exists(desktop.Recent()));
  }

  void escapedExceptionIsShownAndTheWindowGoesOn() {
    QStringList shown;
    // The handler is static and outlives the form, so the previous one is kept and put back. The
    // lambda also refers to the local list, which makes the restore necessary before returning.
    const TApplication::ExceptionHandler previous =
        TApplication::SetExceptionHandler([&shown](const QString& message) { shown << message; });
    auto* align = Find<QToolButton>("SpeedButton3");
    // An extra slot on the button throws from inside the delivery of the click. The exception must
    // end in the handler with its what() text and not escape through mouseClick().
    const QMetaObject::Connection thrower = connect(
        align, &QToolButton::clicked, this, [] { throw std::runtime_error("out of paint"); });
    QTest::mouseClick(align, Qt::LeftButton);
    disconnect(thrower);
    TApplication::SetExceptionHandler(previous);
    QCOMPARE(shown, QStringList{QStringLiteral("out of paint")});

    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(Pane("Memo2")->Lines().Count(), 22);
  }

  // Each control is named and described for a screen reader, through
  // Qt's accessibility interface, and has a tooltip; the caret panels
  // read out their text.
  void accessibility_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("left pane") << "Memo1"
                               << "Source"
                               << "The Pascal source, with its comments";
    QTest::newRow("right pane") << "Memo2"
                                << "Result"
                                << "The source without its comments, made by OK";
    QTest::newRow("left panel") << "Panel1"
                                << "Caret position of the source"
                                << "Line and column of the source's caret";
    QTest::newRow("right panel") << "Panel2"
                                 << "Caret position of the result"
                                 << "Line and column of the result's caret";
    QTest::newRow(">>") << "SpeedButton3"
                        << "Result to source line"
                        << "Move the result's caret to the source's line";
    QTest::newRow("<<") << "SpeedButton2"
                        << "Source to result line"
                        << "Move the source's caret to the result's line";
    QTest::newRow("Home Page") << "SpeedButton1"
                               << "Home Page"
                               << "Open the home page in the browser";
    QTest::newRow("check box") << "CheckBox1"
                               << "Cut of empty lines"
                               << "Drop the lines that the removal leaves empty";
    QTest::newRow("OK") << "Button1"
                        << "OK"
                        << "Remove the comments from the source into the result";
  }

  void accessibility() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QWidget* widget = Find<QWidget>(qPrintable(control));
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(reader != nullptr);
    QCOMPARE(reader->text(QAccessible::Name), name);
    QCOMPARE(reader->text(QAccessible::Description), description);
    // Only the start is compared, because the tooltips of buttons with shortcuts go on with the
    // key, as buttonShortcuts() checks.
    QVERIFY(widget->toolTip().startsWith(description));
  }

  void panelsReadOutTheirText() {
    TSynEdit* memo1 = Pane("Memo1");
    memo1->setFocus();
    QTest::keyClick(memo1, Qt::Key_Down);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(Find<TPanel>("Panel1"));
    QCOMPARE(reader->role(), QAccessible::StaticText);
    // The spoken value drops the padding that the visible caption has. The name gains the position
    // as well; in accessibility() the panel is still empty, so its name there is the bare label.
    QCOMPARE(reader->text(QAccessible::Value), QStringLiteral("2: 1"));
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Caret position of the source 2: 1"));
  }

  // The three buttons that take no focus have window shortcuts, which no
  // pane command takes, and which work from inside a pane.
  void buttonShortcuts_data() {
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QString>("button");
    QTest::newRow("F1: Home Page") << QKeyCombination(Qt::Key_F1) << "SpeedButton1";
    QTest::newRow("Alt+Right: >>")
        << QKeyCombination(Qt::AltModifier, Qt::Key_Right) << "SpeedButton3";
    QTest::newRow("Alt+Left: <<") << QKeyCombination(Qt::AltModifier, Qt::Key_Left)
                                  << "SpeedButton2";
  }

  void buttonShortcuts() {
    QFETCH(QKeyCombination, key);
    QFETCH(QString, button);
    // A window shortcut that equals an editor binding would compete with the pane for the key, so
    // the whole binding table is searched for a clash.
    for (const TSynEditKeyBinding& binding : SynEditKeyBindings()) {
      QVERIFY2(ShortcutToQt(binding.shortcut) != key, SynEditCommandName(binding.command));
    }
    auto* target = Find<QToolButton>(qPrintable(button));
    QCOMPARE(target->focusPolicy(), Qt::NoFocus);
    // The tooltip must close with the key in the platform's notation, for example "F1)".
    QVERIFY(target->toolTip().endsWith(QKeySequence(key).toString(QKeySequence::NativeText) +
                                       QLatin1Char(')')));
    QSignalSpy clicked(target, &QToolButton::clicked);
    const QMetaObject::Connection quiet =
        button == QLatin1String("SpeedButton1")
            ? connect(
                  target, &QToolButton::clicked, this, [] {}, Qt::DirectConnection)
            : QMetaObject::Connection();
    TSynEdit* memo1 = Pane("Memo1");
    memo1->setFocus();
    QTRY_VERIFY(memo1->hasFocus());
    // The F1 row really opens the home page, so the temporary desktop has to be in place before
    // the key is sent.
    const TempDesktop desktop;
    QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    QCOMPARE(clicked.count(), 1);
    QVERIFY(memo1->hasFocus());
    disconnect(quiet);
  }

  // Code reads left to right on a right-to-left desktop too.
  void rightToLeftDesktopKeepsCodeLeftToRight() {
    // The form from init() was built under the old direction, so it is dropped and a new one is
    // built after the switch. Building it must also set the application back to left to right,
    // which the next check confirms.
    form_.reset();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    form_ = std::make_unique<TForm1>();
    QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
    for (const char* name :
         {"Memo1", "Memo2", "SpeedButton2", "SpeedButton3", "Panel1", "Panel2"}) {
      QCOMPARE(Find<QWidget>(name)->layoutDirection(), Qt::LeftToRight);
    }
  }

  // On a dark desktop the panes keep the classic white page, so that
  // every style and the caret read (WCAG: 4.5:1 for text, 3:1 for
  // comments, directives and the caret), and "Home Page" reads on its dark
  // face. A light desktop keeps the colours as they were.
  void colours_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette") << false;
    QTest::newRow("dark palette") << true;
  }

  void colours() {
    QFETCH(bool, dark);
    // The palette has to be in force before the form is built, so the one from init() is dropped
    // first and replaced below.
    form_.reset();
    const QPalette light = QApplication::palette();
    if (dark) {
      QPalette night;
      // The first entry fixes the element type as a pair of role and QColor; the plain braces
      // after it convert to that type, which is how Qt::white becomes a QColor.
      for (const auto& [role, colour] : {std::pair{QPalette::Window, QColor(53, 53, 53)},
                                         {QPalette::WindowText, Qt::white},
                                         {QPalette::Base, QColor(42, 42, 42)},
                                         {QPalette::Text, Qt::white},
                                         {QPalette::Button, QColor(53, 53, 53)},
                                         {QPalette::ButtonText, Qt::white}}) {
        night.setColor(role, colour);
      }
      QApplication::setPalette(night);
    }
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // Put back before the colour checks, because a failing check returns at once and would
    // otherwise leave the dark palette to later tests.
    QApplication::setPalette(light);

    TSynEdit* memo1 = Pane("Memo1");
    int comments = 0;
    // Lines and columns count from 1 in the pane's calls but from 0 in the stored strings, hence
    // the - 1 on each index.
    for (int line = 1; line <= memo1->Lines().Count(); ++line) {
      const int length = static_cast<int>(memo1->Lines().Strings()[line - 1].size());
      for (int column = 1; column <= length; ++column) {
        if (memo1->Lines().Strings()[line - 1][column - 1] == ' ') {
          continue;  // no glyph to read
        }
        const QColor text = memo1->ForegroundAt(line, column);
        const QColor page = memo1->BackgroundAt(line, column);
        const bool comment = memo1->CommentAt(line, column);
        comments += comment ? 1 : 0;
        // Directives keep the highlighter's olive by design, 4.3:1 on white.
        const bool large = comment || memo1->DirectiveAt(line, column);
        QVERIFY2(Contrast(text, page) >= (large ? 3.0 : 4.5),
                 qPrintable(QStringLiteral("line %1 column %2: %3 on %4")
                                .arg(line)
                                .arg(column)
                                .arg(text.name(), page.name())));
        // This green has a luminance of about 0.154, so on white its ratio is 1.05 / 0.204, about
        // 5.1, well over the 3 asked of comments.
        if (comment) {
          QCOMPARE(text, QColor(0, 128, 0));
        }
      }
    }
    // Without this the test would pass even if no character were recognised as a comment.
    QVERIFY(comments > 0);
    QVERIFY(Contrast(memo1->CaretColor(), memo1->BackgroundAt(1, 1)) >= 3.0);
    const auto* home = Find<QToolButton>("SpeedButton1");
    const QColor caption = home->palette().color(QPalette::ButtonText);
    QVERIFY2(Contrast(caption, home->palette().color(QPalette::Button)) >= 4.5,
             qPrintable(caption.name()));
    if (!dark) {
      QCOMPARE(caption, QColor(0, 84, 227));
    }
  }

  // Without Liberation Sans the desktop's own font is wider: the check box
  // takes the room its caption needs, and nothing else moves.
  void checkBoxFitsItsCaptionInAWiderFont() {
    const QRect ok = Find<QPushButton>("Button1")->geometry();
    const QRect back = Find<QToolButton>("SpeedButton2")->geometry();
    QFont wide(QStringLiteral("DejaVu Sans"));
    wide.setPixelSize(11);
    form_->setFont(wide);
    auto* box = Find<QCheckBox>("CheckBox1");
    // The room needed is the indicator, the gap after it and the caption's text, measured without
    // the trailing space.
    const int need = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                     box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) +
                     box->fontMetrics().horizontalAdvance(QStringLiteral("Cut of empty lines"));
    // 113 is the box's normal width. If the wide font is not installed and its substitute fits
    // that width, the checks below would prove nothing, so the test stops here.
    QVERIFY2(need > 113, "the wider font is not wider");
    QVERIFY2(box->width() >= need, qPrintable(QString::number(box->width())));
    // right() is the last pixel inside a rectangle, so strict comparisons rule out any overlap.
    // SpeedButton2 ends at pixel 464 and OK starts at 600, which leaves the box at most 135
    // pixels.
    QVERIFY(box->geometry().right() < ok.left());
    QVERIFY(box->geometry().left() > back.right());
    QCOMPARE(Find<QPushButton>("Button1")->geometry(), ok);
    QCOMPARE(Find<QToolButton>("SpeedButton2")->geometry(), back);
  }

  // Running out of memory is told in words, in a box whose title fits.
  void outOfMemoryIsToldInWords_data() {
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("told");
    QTest::newRow("a paste undone")
        << true << "The text is too large to paste; nothing was changed.";
    QTest::newRow("elsewhere") << false << TApplication::OutOfMemoryMessage();
  }

  void outOfMemoryIsToldInWords() {
    QFETCH(bool, paste);
    QFETCH(QString, told);
    QStringList shown;
    const TApplication::ExceptionHandler previous =
        TApplication::SetExceptionHandler([&shown](const QString& message) { shown << message; });
    auto* align = Find<QToolButton>("SpeedButton3");
    // Both exceptions take the same route through the click but must be told differently: the
    // paste error has its own sentence, any other bad_alloc the general one.
    const QMetaObject::Connection thrower = connect(align, &QToolButton::clicked, this, [paste] {
      if (paste) {
        throw TSynPasteTooLarge();
      }
      throw std::bad_alloc();
    });
    QTest::mouseClick(align, Qt::LeftButton);
    disconnect(thrower);
    TApplication::SetExceptionHandler(previous);
    QCOMPARE(shown, QStringList{told});
    QVERIFY(!told.contains(QLatin1String("bad_alloc")));

    // The handler set above replaced the real message box, so the box is built here on its own.
    // show() is used because exec() would wait for a user.
    const std::unique_ptr<QMessageBox> box = TApplication::ExceptionBox(told);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QVERIFY(box->width() >= box->fontMetrics().horizontalAdvance(box->windowTitle()) + 150);
    QCOMPARE(box->text(), told);
  }

  void failedOkLeavesTheRightPaneClearedNotHalfWritten() {
    QStringList shown;
    const TApplication::ExceptionHandler previous =
        TApplication::SetExceptionHandler([&shown](const QString& message) { shown << message; });
    // Fills the pane first, so that the count of 0 after the failure shows that the old result was
    // removed.
    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(Pane("Memo2")->Lines().Count(), 22);

    // The pane's report that it was cleared fails, as an exhausted system
    // would fail the next allocation.
    bool armed = true;
    const QMetaObject::Connection failer = connect(Pane("Memo2"), &TSynEdit::OnStatusChange, this,
                                                   [&armed](QObject*, TSynStatusChanges) {
                                                     if (armed) {
                                                       // Disarmed before the throw, since nothing after the
                                                       // throw runs. Later status reports then pass, and
                                                       // exactly one message is expected.
                                                       armed = false;
                                                       throw std::bad_alloc();
                                                     }
                                                   });
    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    disconnect(failer);
    TApplication::SetExceptionHandler(previous);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(Pane("Memo2")->Lines().Count(), 0);

    // The failure must leave nothing behind that stops the next press from giving the full result.
    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(Pane("Memo2")->Lines().Strings(), SampleResult(false));
  }

 private:
  // Searches all descendants of the form by type and object name. A wrong name aborts the run,
  // because QVERIFY could only leave this function and not the calling test; callers can therefore
  // use the pointer unchecked. The form owns the widget, so a pointer taken before form_ is reset
  // must not be used afterwards.
  template <class T>
  T* Find(const char* name) const {
    T* widget = form_->findChild<T*>(QLatin1String(name));
    if (widget == nullptr) {
      qFatal("no control %s", name);
    }
    return widget;
  }
  TSynEdit* Pane(const char* name) const { return Find<TSynEdit>(name); }
  QString Panel(const char* name) const { return Find<TPanel>(name)->Caption(); }

  // Two tests reset and rebuild the form themselves, so it may be null for part of a test; Find()
  // must not be called then.
  std::unique_ptr<TForm1> form_;
};

int main(int argc, char** argv) {
  // Qt needs the application object before any widget exists, and declaring it first means it is
  // also destroyed last.
  TApplication application(argc, argv);
  // startState() checks this name twice, since Qt's display name falls back to it when none is
  // set.
  TApplication::setApplicationName(QStringLiteral("Morvanta"));
  FormTest test;
  // Returns the number of failed tests, so the process exits with 0 only when none failed.
  return QTest::qExec(&test, argc, argv);
}

#include "form_test.moc"
