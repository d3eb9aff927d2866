// SPDX-License-Identifier: GPL-3.0-or-later
// The editor layer on its own: two configured panes, their keys, their
// lines and their caret reports.

#include <Qsci/qscilexer.h>
#include <Qsci/qscilexerpascal.h>

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <set>

#include "PaneSettings.h"
#include "SynEdit.h"
#include "SynEditKeys.h"
#include "SynPasSyn.h"

Q_DECLARE_METATYPE(morvanta::LineList)

namespace {

using S = QsciScintillaBase;

QColor StyleFore(const TSynEdit& pane, int style) {
  const long bgr = pane.SendScintilla(S::SCI_STYLEGETFORE, static_cast<unsigned long>(style));
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

QByteArray Text(const TSynEdit& pane) {
  const auto* text =
      static_cast<const char*>(pane.SendScintillaPtrResult(S::SCI_GETCHARACTERPOINTER));
  return QByteArray(text, pane.length());
}

void SetBytes(TSynEdit& pane, const QByteArray& text) {
  pane.Lines().Clear();
  pane.SendScintilla(S::SCI_APPENDTEXT, static_cast<uintptr_t>(text.size()), text.constData());
}

void PutCaret(TSynEdit& pane, int line, int column) {
  pane.setCursorPosition(line - 1, column - 1);
}

}  // namespace

class SynEditTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    window_ = std::make_unique<QWidget>();
    highlighter_ = new TSynPasSyn(window_.get());
    left_ = new TSynEdit(window_.get());
    right_ = new TSynEdit(window_.get());
    auto* layout = new QHBoxLayout(window_.get());
    layout->addWidget(left_);
    layout->addWidget(right_);
    ConfigurePanes(*highlighter_, {left_, right_});
    window_->resize(700, 400);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    left_->setFocus();
  }
  void cleanup() { window_.reset(); }

  void settingsAUserSees() {
    for (TSynEdit* pane : {left_, right_}) {
      QCOMPARE(pane->font().family(), QStringLiteral("Courier New"));
      QCOMPARE(pane->font().pointSize(), 9);
      QCOMPARE(QFontInfo(pane->font()).family(), QStringLiteral("Liberation Mono"));
      QCOMPARE(QFontInfo(pane->font()).pixelSize(), 12);
      // What Scintilla draws with, not only what it was given.
      QCOMPARE(pane->SendScintilla(S::SCI_STYLEGETSIZE, long(S::STYLE_DEFAULT)), 9L);
      QVERIFY(QFontInfo(pane->font()).fixedPitch());
      const long margins = pane->SendScintilla(S::SCI_GETMARGINS);
      for (int margin = 0; margin < margins; ++margin) {
        QCOMPARE(pane->marginWidth(margin), 0);
      }
      QCOMPARE(pane->viewport()->cursor().shape(), Qt::IBeamCursor);
      QVERIFY(!pane->isReadOnly());
      QCOMPARE(pane->Highlighter(), highlighter_);
      for (int style : {int(QsciLexerPascal::Comment), int(QsciLexerPascal::CommentParenthesis),
                        int(QsciLexerPascal::CommentLine)}) {
        QCOMPARE(StyleFore(*pane, style), QColor(0, 128, 0));
      }
      const QsciLexerPascal defaults;
      QCOMPARE(StyleFore(*pane, QsciLexerPascal::PreProcessor),
               defaults.defaultColor(QsciLexerPascal::PreProcessor));
      for (int style = 0; style <= QsciLexerPascal::Asm; ++style) {
        const QFont font = pane->lexer()->font(style);
        QCOMPARE(font.family(), QStringLiteral("Courier New"));
        QCOMPARE(font.pointSize(), 9);
        QCOMPARE(pane->SendScintilla(S::SCI_STYLEGETSIZE, static_cast<unsigned long>(style)), 9L);
        QVERIFY(!font.italic());
        QCOMPARE(font.bold(), defaults.defaultFont(style).bold());
      }
    }
  }

  void oneHighlighterRecoloursBothPanes() {
    highlighter_->SetCommentColor(Qt::red);
    QCOMPARE(StyleFore(*left_, QsciLexerPascal::Comment), QColor(Qt::red));
    QCOMPARE(StyleFore(*right_, QsciLexerPascal::CommentLine), QColor(Qt::red));
  }

  void bindingTableHasEightyDistinctKeys() {
    const auto bindings = SynEditKeyBindings();
    QCOMPARE(bindings.size(), std::size_t{80});
    std::set<std::uint16_t> keys;
    for (const TSynEditKeyBinding& binding : bindings) {
      QVERIFY2(keys.insert(binding.shortcut).second, SynEditCommandName(binding.command));
      QVERIFY(ShortcutToQt(binding.shortcut).has_value());
    }
    QCOMPARE(*FindSynEditCommand(8230), TSynEditorCommand::ecSelUp);
    QCOMPARE(*FindSynEditCommand(24613), TSynEditorCommand::ecSelWordLeft);
  }

  void keys_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("expectedLine");
    QTest::addColumn<int>("expectedColumn");

    using K = QKeyCombination;
    const auto ctrl = Qt::ControlModifier;
    const auto shift = Qt::ShiftModifier;
    const auto alt = Qt::AltModifier;
    const QByteArray abc = "abc def\nghi\njkl";

    QTest::newRow("arrows move") << abc << 1 << 1 << QList<K>{K(Qt::Key_Down), K(Qt::Key_Right)}
                                 << abc << 2 << 2;
    QTest::newRow("Ctrl+Right moves a word")
        << abc << 1 << 1 << QList<K>{K(ctrl, Qt::Key_Right)} << abc << 1 << 5;
    QTest::newRow("End and Ctrl+Home")
        << abc << 2 << 1 << QList<K>{K(Qt::Key_End), K(ctrl, Qt::Key_Home)} << abc << 1 << 1;
    QTest::newRow("Ctrl+End goes to the end")
        << abc << 1 << 1 << QList<K>{K(ctrl, Qt::Key_End)} << abc << 3 << 4;
    QTest::newRow("typing inserts")
        << abc << 2 << 1 << QList<K>{K(Qt::Key_X)} << QByteArray("abc def\nxghi\njkl") << 2 << 2;
    QTest::newRow("Enter breaks the line") << abc << 2 << 2 << QList<K>{K(Qt::Key_Return)}
                                           << QByteArray("abc def\ng\nhi\njkl") << 3 << 1;
    QTest::newRow("Ctrl+M breaks the line") << abc << 2 << 2 << QList<K>{K(ctrl, Qt::Key_M)}
                                            << QByteArray("abc def\ng\nhi\njkl") << 3 << 1;
    QTest::newRow("Ctrl+N inserts a line, caret stays")
        << abc << 2 << 2 << QList<K>{K(ctrl, Qt::Key_N)} << QByteArray("abc def\ng\nhi\njkl") << 2
        << 2;
    QTest::newRow("Ctrl+Y deletes the line")
        << abc << 2 << 2 << QList<K>{K(ctrl, Qt::Key_Y)} << QByteArray("abc def\njkl") << 2 << 1;
    QTest::newRow("Ctrl+Shift+Y deletes to the line end")
        << abc << 1 << 3 << QList<K>{K(ctrl | shift, Qt::Key_Y)} << QByteArray("ab\nghi\njkl") << 1
        << 3;
    QTest::newRow("Delete and Backspace")
        << abc << 1 << 2 << QList<K>{K(Qt::Key_Delete), K(Qt::Key_Backspace)}
        << QByteArray("c def\nghi\njkl") << 1 << 1;
    QTest::newRow("Ctrl+T deletes the word")
        << abc << 1 << 1 << QList<K>{K(ctrl, Qt::Key_T)} << QByteArray("def\nghi\njkl") << 1 << 1;
    QTest::newRow("Ctrl+Backspace deletes the last word")
        << abc << 1 << 8 << QList<K>{K(ctrl, Qt::Key_Backspace)} << QByteArray("abc \nghi\njkl")
        << 1 << 5;
    QTest::newRow("Alt+Backspace undoes")
        << abc << 2 << 1 << QList<K>{K(Qt::Key_X), K(alt, Qt::Key_Backspace)} << abc << 2 << 1;
    QTest::newRow("Ctrl+Z undoes, Ctrl+Shift+Z redoes")
        << abc << 2 << 1 << QList<K>{K(Qt::Key_X), K(ctrl, Qt::Key_Z), K(ctrl | shift, Qt::Key_Z)}
        << QByteArray("abc def\nxghi\njkl") << 2 << 2;
    QTest::newRow("Alt+Shift+Backspace redoes")
        << abc << 2 << 1
        << QList<K>{K(Qt::Key_X), K(ctrl, Qt::Key_Z), K(alt | shift, Qt::Key_Backspace)}
        << QByteArray("abc def\nxghi\njkl") << 2 << 2;
    QTest::newRow("Ctrl+Insert copies, Shift+Insert pastes")
        << abc << 1 << 1
        << QList<K>{K(shift, Qt::Key_End), K(ctrl, Qt::Key_Insert), K(ctrl, Qt::Key_End),
                    K(shift, Qt::Key_Insert)}
        << QByteArray("abc def\nghi\njklabc def") << 3 << 11;
    QTest::newRow("Shift+Delete cuts, Ctrl+V pastes")
        << abc << 2 << 1
        << QList<K>{K(shift, Qt::Key_End), K(shift, Qt::Key_Delete), K(ctrl, Qt::Key_Home),
                    K(ctrl, Qt::Key_V)}
        << QByteArray("ghiabc def\n\njkl") << 1 << 4;
    QTest::newRow("Ctrl+A and Ctrl+X cut everything")
        << abc << 2 << 2 << QList<K>{K(ctrl, Qt::Key_A), K(ctrl, Qt::Key_X)} << QByteArray() << 1
        << 1;
    QTest::newRow("Ctrl+Shift+B matches the bracket")
        << QByteArray("x := (a + b);") << 1 << 6 << QList<K>{K(ctrl | shift, Qt::Key_B)}
        << QByteArray("x := (a + b);") << 1 << 12;
    QTest::newRow("Ctrl+Shift+I and U indent and unindent")
        << abc << 2 << 1
        << QList<K>{K(ctrl | shift, Qt::Key_I), K(ctrl | shift, Qt::Key_I),
                    K(ctrl | shift, Qt::Key_U)}
        << QByteArray("abc def\n\tghi\njkl") << 2 << 1;
    QTest::newRow("Tab and Shift+Tab")
        << abc << 2 << 1 << QList<K>{K(Qt::Key_Tab), K(Qt::Key_Tab), K(shift, Qt::Key_Backtab)}
        << QByteArray("abc def\n\tghi\njkl") << 2 << 2;
    QTest::newRow("Insert toggles overwrite")
        << abc << 2 << 1
        << QList<K>{K(Qt::Key_Insert), K(Qt::Key_X), K(Qt::Key_Insert), K(Qt::Key_Y)}
        << QByteArray("abc def\nxyhi\njkl") << 2 << 3;
    QTest::newRow("bookmark set and gone to")
        << abc << 1 << 3
        << QList<K>{K(ctrl | shift, Qt::Key_3), K(ctrl, Qt::Key_End), K(ctrl, Qt::Key_3)} << abc
        << 1 << 3;
    QTest::newRow("bookmark by shifted digit as X sends it")
        << abc << 2 << 2
        << QList<K>{K(ctrl | shift, Qt::Key_NumberSign), K(ctrl, Qt::Key_End), K(ctrl, Qt::Key_3)}
        << abc << 2 << 2;
    QTest::newRow("bookmark toggled off stays put")
        << abc << 2 << 2
        << QList<K>{K(ctrl | shift, Qt::Key_7), K(ctrl | shift, Qt::Key_7), K(ctrl, Qt::Key_End),
                    K(ctrl, Qt::Key_7)}
        << abc << 3 << 4;
    for (const K& chord :
         {K(ctrl, Qt::Key_D), K(ctrl, Qt::Key_L), K(alt, Qt::Key_D), K(ctrl | shift, Qt::Key_A),
          K(ctrl, Qt::Key_Tab), K(shift, Qt::Key_Return)}) {
      QTest::addRow("unbound %s does nothing",
                    qPrintable(QKeySequence(chord).toString(QKeySequence::PortableText)))
          << abc << 2 << 2 << QList<K>{chord} << abc << 2 << 2;
    }
  }

  void keys() {
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QByteArray, expected);
    QFETCH(int, expectedLine);
    QFETCH(int, expectedColumn);

    SetBytes(*left_, text);
    PutCaret(*left_, line, column);
    for (const QKeyCombination& key : keys) {
      QTest::keyClick(left_, key.key(), key.keyboardModifiers());
    }
    QCOMPARE(Text(*left_), expected);
    QCOMPARE(left_->CaretY(), expectedLine);
    QCOMPARE(left_->CaretX(), expectedColumn);
    QVERIFY(left_->hasFocus());
  }

  void clipboardIsPlainText() {
    SetBytes(*left_, "copy me");
    QTest::keyClick(left_, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(left_, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copy me"));
    QApplication::clipboard()->setText(QStringLiteral("from outside"));
    QTest::keyClick(right_, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Text(*right_), QByteArray("from outside"));
  }

  void pageTopAndBottom() {
    morvanta::LineList lines;
    for (int i = 1; i <= 200; ++i) {
      lines.push_back("line " + std::to_string(i));
    }
    left_->Lines().Assign(lines);
    PutCaret(*left_, 1, 3);
    const int onScreen = static_cast<int>(left_->SendScintilla(S::SCI_LINESONSCREEN));
    QVERIFY(onScreen > 2);
    QTest::keyClick(left_, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(left_->CaretY(), onScreen);
    QCOMPARE(left_->CaretX(), 3);
    QCOMPARE(left_->SendScintilla(S::SCI_GETFIRSTVISIBLELINE), 0L);
    QTest::keyClick(left_, Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(left_->CaretY(), 1);
    QCOMPARE(left_->selectedText().count(QLatin1Char('\n')), onScreen - 1);
  }

  void selectionModes() {
    SetBytes(*left_, "abcd\nefgh\nijkl");
    PutCaret(*left_, 1, 2);
    // Scintilla's rule: after a mode command, moves extend the selection.
    QTest::keyClick(left_, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(left_, Qt::Key_Down);
    QTest::keyClick(left_, Qt::Key_Right);
    QVERIFY(left_->SendScintilla(S::SCI_SELECTIONISRECTANGLE) != 0);
    QCOMPARE(left_->selectedText(), QStringLiteral("b\nf\n"));
    QTest::keyClick(left_, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(left_->SendScintilla(S::SCI_GETSELECTIONMODE), long(S::SC_SEL_LINES));
    QTest::keyClick(left_, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(left_->SendScintilla(S::SCI_GETSELECTIONMODE), long(S::SC_SEL_STREAM));
    QTest::keyClick(left_, Qt::Key_Right);
    QVERIFY(!left_->hasSelectedText());
  }

  void tabStaysInThePane() {
    SetBytes(*left_, "x");
    left_->setFocus();
    QTest::keyClick(left_, Qt::Key_Tab);
    QVERIFY(left_->hasFocus());
    QTest::keyClick(left_, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(left_->hasFocus());
  }

  void linesRoundTrip_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<morvanta::LineList>("lines");
    QTest::addColumn<QByteArray>("assigned");

    QTest::newRow("empty pane is no lines") << QByteArray() << morvanta::LineList{} << QByteArray();
    QTest::newRow("CRLF, CR and LF all split")
        << QByteArray("a\r\nb\rc\nd") << morvanta::LineList{"a", "b", "c", "d"}
        << QByteArray("a\nb\nc\nd");
    QTest::newRow("final line end makes an empty last line")
        << QByteArray("a\n") << morvanta::LineList{"a", ""} << QByteArray("a\n");
    QTest::newRow("UTF-8 stays bytes")
        << QByteArray("ä € 𝄞\n{ü}") << morvanta::LineList{"ä € 𝄞", "{ü}"}
        << QByteArray("ä € 𝄞\n{ü}");
  }

  void linesRoundTrip() {
    QFETCH(QByteArray, text);
    QFETCH(morvanta::LineList, lines);
    QFETCH(QByteArray, assigned);

    SetBytes(*left_, text);
    QCOMPARE(left_->Lines().Count(), static_cast<int>(lines.size()));
    QCOMPARE(left_->Lines().Strings(), lines);
    right_->Lines().Assign(lines);
    QCOMPARE(Text(*right_), assigned);
    QCOMPARE(right_->Lines().Strings(), lines);
  }

  void manyLinesRoundTrip() {
    morvanta::LineList lines;
    for (int i = 0; i < 100000; ++i) {
      lines.push_back(i % 7 == 0 ? std::string() : "  Result := Value" + std::to_string(i) + ";");
    }
    left_->Lines().Assign(lines);
    QCOMPARE(left_->Lines().Count(), 100000);
    QVERIFY(left_->Lines().Strings() == lines);
    left_->Lines().Clear();
    QCOMPARE(left_->Lines().Count(), 0);
  }

  void caretColumnCountsCharacters() {
    SetBytes(*left_, "\tä€x\nb");
    left_->SendScintilla(S::SCI_LINEEND);
    QCOMPARE(left_->CaretY(), 1);
    QCOMPARE(left_->CaretX(), 5);
  }

  void setCaretLine_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("expectedLine");
    QTest::addColumn<int>("expectedColumn");

    const QByteArray text = "abcdef\nab\nabcdef";
    QTest::newRow("column kept") << text << 5 << 3 << 3 << 5;
    QTest::newRow("short line clamps the column") << text << 5 << 2 << 2 << 3;
    QTest::newRow("beyond the end goes to the last line") << text << 2 << 99 << 3 << 2;
    QTest::newRow("below one goes to line one") << text << 2 << -4 << 1 << 2;
    QTest::newRow("empty pane stays on line one") << QByteArray() << 1 << 7 << 1 << 1;
  }

  void setCaretLine() {
    QFETCH(QByteArray, text);
    QFETCH(int, column);
    QFETCH(int, target);
    QFETCH(int, expectedLine);
    QFETCH(int, expectedColumn);

    SetBytes(*left_, text);
    PutCaret(*left_, 1, column);
    left_->SetCaretY(target);
    QCOMPARE(left_->CaretY(), expectedLine);
    QCOMPARE(left_->CaretX(), expectedColumn);
  }

  void statusKinds() {
    SetBytes(*left_, "abc\ndef\nghi");
    PutCaret(*left_, 1, 1);
    QSignalSpy spy(left_, &TSynEdit::OnStatusChange);
    const auto last = [&spy] { return qvariant_cast<TSynStatusChanges>(spy.takeLast().at(1)); };

    QTest::keyClick(left_, Qt::Key_Right);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QObject*>(), left_);
    QCOMPARE(last(), TSynStatusChanges(TSynStatusChange::scCaretX));

    QTest::keyClick(left_, Qt::Key_Down);
    QCOMPARE(last(), TSynStatusChanges(TSynStatusChange::scCaretY));

    QTest::keyClick(left_, Qt::Key_Z);
    QCOMPARE(last(), TSynStatusChanges(TSynStatusChange::scCaretX));

    left_->SetCaretY(3);
    QCOMPARE(last(), TSynStatusChanges(TSynStatusChange::scCaretY));

    const QPoint lineOne(left_->SendScintilla(S::SCI_POINTXFROMPOSITION, 0, 2L),
                         left_->SendScintilla(S::SCI_POINTYFROMPOSITION, 0, 2L) + 5);
    QTest::mouseClick(left_->viewport(), Qt::LeftButton, {}, lineOne);
    QCOMPARE(left_->CaretY(), 1);
    QVERIFY(last().testFlag(TSynStatusChange::scCaretY));

    left_->Lines().Assign({"x"});
    QVERIFY(last().testFlag(TSynStatusChange::scAll));
    left_->Lines().Clear();
    QCOMPARE(last(), TSynStatusChanges(TSynStatusChange::scAll));

    QTest::keyClick(left_, Qt::Key_Insert);
    QCOMPARE(last(), TSynStatusChanges(TSynStatusChange::scInsertMode));
  }

 private:
  std::unique_ptr<QWidget> window_;
  TSynPasSyn* highlighter_ = nullptr;
  TSynEdit* left_ = nullptr;
  TSynEdit* right_ = nullptr;
};

QTEST_MAIN(SynEditTest)
#include "synedit_test.moc"
