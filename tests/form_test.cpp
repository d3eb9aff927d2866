// SPDX-License-Identifier: GPL-3.0-or-later
// The main window through its real widgets: clicks and keys, as a user
// drives it.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <new>
#include <stdexcept>

#include "SynEdit.h"
#include "TApplication.h"
#include "TPanel.h"
#include "Unit1.h"
#include "morvanta/Stripper.h"
#include "support/SampleResults.h"
#include "support/TempDesktop.h"

Q_DECLARE_METATYPE(morvanta::LineList)

class FormTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QApplication::setActiveWindow(form_.get());
  }
  void cleanup() { form_.reset(); }

  void startState() {
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Morvanta"));
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Morvanta"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("Morvanta 1.0"));
    QCOMPARE(form_->size(), QSize(681, 423));
    QCOMPARE(form_->minimumSize(), QSize(681, 423));
    QCOMPARE(form_->maximumSize(), QSize(681, 423));
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(form_->font().pixelSize(), 11);
    QVERIFY(form_->windowIcon().isNull());

    QFile sample(QStringLiteral(MORVANTA_SAMPLE_FILE));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QByteArray text = sample.readAll();
    QCOMPARE(Pane("Memo1")->Lines().Strings(),
             morvanta::SplitLines(std::string_view(text.constData(), text.size())));
    QCOMPARE(Pane("Memo2")->Lines().Count(), 0);
    QVERIFY(!Find<QCheckBox>("CheckBox1")->isChecked());
    QCOMPARE(Panel("Panel1"), QStringLiteral("     1:   1"));
    QCOMPARE(Panel("Panel2"), QString());
    QVERIFY(Find<QPushButton>("Button1")->hasFocus());
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    QTest::newRow("left pane") << "Memo1" << QRect(0, 0, 337, 385) << QString();
    QTest::newRow("right pane") << "Memo2" << QRect(344, 0, 337, 385) << QString();
    QTest::newRow("home page") << "SpeedButton1" << QRect(8, 392, 105, 25) << "Home Page";
    QTest::newRow("align right") << "SpeedButton3" << QRect(216, 392, 25, 25) << ">>";
    QTest::newRow("left panel") << "Panel1" << QRect(248, 392, 89, 25) << QString();
    QTest::newRow("right panel") << "Panel2" << QRect(344, 392, 89, 25) << QString();
    QTest::newRow("align left") << "SpeedButton2" << QRect(440, 392, 25, 25) << "<<";
    QTest::newRow("check box") << "CheckBox1" << QRect(480, 392, 113, 25) << "Cut of empty lines ";
    QTest::newRow("OK") << "Button1" << QRect(600, 392, 75, 25) << "OK";
  }

  void controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    auto* widget = form_->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->geometry(), geometry);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      QCOMPARE(button->text(), caption);
    }
    if (auto* speed = qobject_cast<QToolButton*>(widget)) {
      QCOMPARE(speed->focusPolicy(), Qt::NoFocus);
      QVERIFY(!speed->autoRaise());
    }
  }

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

    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(Pane("Memo2")->Lines().Strings(), expected);
    QCOMPARE(Panel("Panel2"), QStringLiteral("     1:   1"));
  }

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
      text += QStringLiteral("  Value%1 := Items[%1]; { item } // note\n").arg(i);
    }
    QApplication::clipboard()->setText(text);
    TSynEdit* memo1 = Pane("Memo1");
    memo1->setFocus();
    QTest::keyClick(memo1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(memo1->Lines().Count(), 100001);
    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    const morvanta::LineList result = Pane("Memo2")->Lines().Strings();
    QCOMPARE(result.size(), std::size_t{100001});
    QCOMPARE(result[99999], std::string("  Value99999 := Items[99999];  "));
    QVERIFY(result == morvanta::RemoveComments(memo1->Lines().Strings(), false));
  }

  void panelsFollowCarets() {
    TSynEdit* memo1 = Pane("Memo1");
    memo1->setFocus();
    QTest::keyClick(memo1, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(Panel("Panel1"), QStringLiteral("    22:  13"));
    QTest::keyClick(memo1, Qt::Key_Up);
    QTest::keyClick(memo1, Qt::Key_Up);
    QCOMPARE(Panel("Panel1"), QStringLiteral("    20:  13"));

    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    TSynEdit* memo2 = Pane("Memo2");
    QCOMPARE(Panel("Panel2"), QStringLiteral("     1:   1"));
    const QPoint lineSix(
        memo2->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0,
                             memo2->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 5UL)) +
            2,
        memo2->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0,
                             memo2->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 5UL)) +
            4);
    QTest::mouseClick(memo2->viewport(), Qt::LeftButton, {}, lineSix);
    QCOMPARE(Panel("Panel2"), QStringLiteral("     6:   1"));
    QTest::keyClick(memo2, Qt::Key_End);
    QCOMPARE(Panel("Panel2"), QStringLiteral("     6:   5"));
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
    QCOMPARE(Panel("Panel1").left(7), QStringLiteral("     2:"));
    QVERIFY(memo2->hasFocus());
  }

  void homePageOpensInTheHandler() {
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
    const TApplication::ExceptionHandler previous =
        TApplication::SetExceptionHandler([&shown](const QString& message) { shown << message; });
    auto* align = Find<QToolButton>("SpeedButton3");
    const QMetaObject::Connection thrower = connect(
        align, &QToolButton::clicked, this, [] { throw std::runtime_error("out of paint"); });
    QTest::mouseClick(align, Qt::LeftButton);
    disconnect(thrower);
    TApplication::SetExceptionHandler(previous);
    QCOMPARE(shown, QStringList{QStringLiteral("out of paint")});

    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(Pane("Memo2")->Lines().Count(), 22);
  }

  void failedOkLeavesTheRightPaneClearedNotHalfWritten() {
    QStringList shown;
    const TApplication::ExceptionHandler previous =
        TApplication::SetExceptionHandler([&shown](const QString& message) { shown << message; });
    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(Pane("Memo2")->Lines().Count(), 22);

    // The pane's report that it was cleared fails, as an exhausted system
    // would fail the next allocation.
    bool armed = true;
    const QMetaObject::Connection failer = connect(Pane("Memo2"), &TSynEdit::OnStatusChange, this,
                                                   [&armed](QObject*, TSynStatusChanges) {
                                                     if (armed) {
                                                       armed = false;
                                                       throw std::bad_alloc();
                                                     }
                                                   });
    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    disconnect(failer);
    TApplication::SetExceptionHandler(previous);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(Pane("Memo2")->Lines().Count(), 0);

    QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(Pane("Memo2")->Lines().Strings(), SampleResult(false));
  }

 private:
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

  std::unique_ptr<TForm1> form_;
};

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TApplication::setApplicationName(QStringLiteral("Morvanta"));
  FormTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "form_test.moc"
