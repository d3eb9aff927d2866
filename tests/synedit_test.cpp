// SPDX-License-Identifier: GPL-3.0-or-later
// The editor layer on its own: two configured panes, their keys, their
// lines and their caret reports.

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <set>

#include "PaneSettings.h"
#include "SynEdit.h"
#include "SynEditKeys.h"
#include "SynPasSyn.h"

using namespace morvanta::ui;

// Sends key and mouse events to two editor panes that share one highlighter, then compares text,
// caret, selection, clipboard and status signals. Qt Test runs init before and cleanup after each
// test function, and again for each data row, so a row starts with new panes. A function ending in
// _data fills the table that the function of the same name reads with QFETCH. The clipboard is not
// reset between tests, so a test that pastes first puts there what it needs. The metatype
// declarations let table columns hold these types.
Q_DECLARE_METATYPE(morvanta::LineList)
Q_DECLARE_METATYPE(TSynSelectionMode)

namespace {

// The length travels with the string, so bytes behind a NUL take part in the comparison.
QByteArray Text(const TSynEdit& pane) {
  return QByteArray::fromStdString(pane.Text());
}

// The size is passed along, as a view made from the pointer alone would end at the first NUL.
void SetBytes(TSynEdit& pane, const QByteArray& text) {
  pane.SetText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

// The line comes first and then the column, both counted from 1, although the call it wraps ends
// in XY.
void PutCaret(TSynEdit& pane, int line, int column) {
  pane.SetCaretXY(line, column);
}

// A line of each kind of token the highlighter tells apart.
constexpr char kTokens[] = "begin x := 'str'; { brace } (* paren *) // line\n{$R+} 42";

}  // namespace

// Qt Test runs the private slots as tests, so a new check must be declared among them to run, and
// a plain helper belongs elsewhere.
class SynEditTest : public QObject {
  Q_OBJECT

 private slots:
  // Everything made here is a child of the window, so deleting the window deletes the lot.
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
    // Focus, mouse clicks and the count of visible lines depend on a window that is really on
    // screen, so a test does not start until it is.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    left_->setFocus();
  }
  // The raw pointers below dangle from here until the next init sets them again.
  void cleanup() { window_.reset(); }

  void settingsAUserSees() {
    for (TSynEdit* pane : {left_, right_}) {
      QCOMPARE(pane->font().family(), QStringLiteral("Courier New"));
      QCOMPARE(pane->font().pointSize(), 9);
      // QFont tells what was asked for, QFontInfo what the system found. The asked family is
      // Courier New, but the match must be Liberation Mono, so that font has to be installed where
      // the test runs.
      QCOMPARE(QFontInfo(pane->font()).family(), QStringLiteral("Liberation Mono"));
      // Nine points are 12 pixels at 96 dots per inch: 9 * 96 / 72 = 12.
      QCOMPARE(QFontInfo(pane->font()).pixelSize(), 12);
      QVERIFY(QFontInfo(pane->font()).fixedPitch());
      QCOMPARE(pane->GutterWidth(), 0);
      QCOMPARE(pane->TextArea()->cursor().shape(), Qt::IBeamCursor);
      QVERIFY(!pane->ReadOnly());
      QCOMPARE(pane->Highlighter(), highlighter_);

      // What is drawn, token by token: every token in the pane's font, the
      // comments green, the rest in the highlighter's own colours.
      SetBytes(*pane, kTokens);
      const QColor green(0, 128, 0);
      // The columns fall on "begin", "x", the string, the brace comment, the star that opens the
      // paren comment and the line comment. Comments start at column 19, hence the comparison with
      // column >= 19 below.
      for (const int column : {1, 7, 12, 19, 30, 41}) {
        const QFont font = pane->FontAt(1, column);
        QCOMPARE(font.family(), QStringLiteral("Courier New"));
        QCOMPARE(font.pointSize(), 9);
        QVERIFY(!font.italic());
        QCOMPARE(pane->ForegroundAt(1, column) == green, column >= 19);
      }
      QVERIFY(pane->ForegroundAt(2, 1) != green);  // a directive
    }
  }

  void oneHighlighterRecoloursBothPanes() {
    SetBytes(*left_, kTokens);
    SetBytes(*right_, kTokens);
    // The colour is set once on the shared object and neither pane is told, yet both must show it,
    // in a brace comment on the left and a line comment on the right.
    highlighter_->SetCommentColor(Qt::red);
    QCOMPARE(left_->ForegroundAt(1, 19), QColor(Qt::red));
    QCOMPARE(right_->ForegroundAt(1, 41), QColor(Qt::red));
  }

  void bindingTableHasEightyDistinctKeys() {
    const auto bindings = SynEditKeyBindings();
    QCOMPARE(bindings.size(), std::size_t{80});
    std::set<std::uint16_t> keys;
    for (const TSynEditKeyBinding& binding : bindings) {
      // insert reports false for a key already in the set, so a shortcut bound twice fails with
      // the name of the second command.
      QVERIFY2(keys.insert(binding.shortcut).second, SynEditCommandName(binding.command));
      QVERIFY(ShortcutToQt(binding.shortcut).has_value());
    }
    QCOMPARE(*FindSynEditCommand(8230), TSynEditorCommand::ecSelUp);
    QCOMPARE(*FindSynEditCommand(24613), TSynEditorCommand::ecSelWordLeft);
  }

  // A row gives the text and caret to start from, the keys to press, and the text and caret
  // expected afterwards. Values are streamed in the order of the addColumn calls, so the two must
  // change together.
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
    // Delete takes the "b" after the caret and leaves "ac def"; Backspace then takes the "a"
    // before it, which leaves the caret in column 1.
    QTest::newRow("Delete and Backspace")
        << abc << 1 << 2 << QList<K>{K(Qt::Key_Delete), K(Qt::Key_Backspace)}
        << QByteArray("c def\nghi\njkl") << 1 << 1;
    // The space after the word goes with it.
    QTest::newRow("Ctrl+T deletes the word")
        << abc << 1 << 1 << QList<K>{K(ctrl, Qt::Key_T)} << QByteArray("def\nghi\njkl") << 1 << 1;
    // From the end of the line "def" goes and the space before it stays, so the caret lands in
    // column 5.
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
    // The cut takes "ghi" but not its line end, so an empty line stays behind.
    QTest::newRow("Shift+Delete cuts, Ctrl+V pastes")
        << abc << 2 << 1
        << QList<K>{K(shift, Qt::Key_End), K(shift, Qt::Key_Delete), K(ctrl, Qt::Key_Home),
                    K(ctrl, Qt::Key_V)}
        << QByteArray("ghiabc def\n\njkl") << 1 << 4;
    QTest::newRow("Ctrl+A and Ctrl+X cut everything")
        << abc << 2 << 2 << QList<K>{K(ctrl, Qt::Key_A), K(ctrl, Qt::Key_X)} << QByteArray() << 1
        << 1;
    // The opening bracket is the 6th character and its partner the 12th.
    QTest::newRow("Ctrl+Shift+B matches the bracket")
        << QByteArray("x := (a + b);") << 1 << 6 << QList<K>{K(ctrl | shift, Qt::Key_B)}
        << QByteArray("x := (a + b);") << 1 << 12;
    // Two indents less one leave a single tab, and the caret stays in column 1.
    QTest::newRow("Ctrl+Shift+I and U indent and unindent")
        << abc << 2 << 1
        << QList<K>{K(ctrl | shift, Qt::Key_I), K(ctrl | shift, Qt::Key_I),
                    K(ctrl | shift, Qt::Key_U)}
        << QByteArray("abc def\n\tghi\njkl") << 2 << 1;
    // The text ends up as in the row above, but here the caret moves with the tabs: to column 3
    // after two, back to 2 after one is removed.
    QTest::newRow("Tab and Shift+Tab")
        << abc << 2 << 1 << QList<K>{K(Qt::Key_Tab), K(Qt::Key_Tab), K(shift, Qt::Key_Backtab)}
        << QByteArray("abc def\n\tghi\njkl") << 2 << 2;
    // In overwrite mode X replaces the "g", giving "xhi"; after the second Insert, Y goes in
    // between, giving "xyhi".
    QTest::newRow("Insert toggles overwrite")
        << abc << 2 << 1
        << QList<K>{K(Qt::Key_Insert), K(Qt::Key_X), K(Qt::Key_Insert), K(Qt::Key_Y)}
        << QByteArray("abc def\nxyhi\njkl") << 2 << 3;
    // Ctrl+End moves the caret away in between, so its return shows that the bookmark was found,
    // column included.
    QTest::newRow("bookmark set and gone to")
        << abc << 1 << 3
        << QList<K>{K(ctrl | shift, Qt::Key_3), K(ctrl, Qt::Key_End), K(ctrl, Qt::Key_3)} << abc
        << 1 << 3;
    // With Shift held, a US layout reports the 3 key as a number sign, and that must still set
    // bookmark 3.
    QTest::newRow("bookmark by shifted digit as X sends it")
        << abc << 2 << 2
        << QList<K>{K(ctrl | shift, Qt::Key_NumberSign), K(ctrl, Qt::Key_End), K(ctrl, Qt::Key_3)}
        << abc << 2 << 2;
    // Keypad digits arrive with an extra modifier, which must not keep the key from matching.
    QTest::newRow("bookmark gone to with a keypad digit")
        << abc << 2 << 2
        << QList<K>{K(ctrl | shift, Qt::Key_4), K(ctrl, Qt::Key_End),
                    K(ctrl | Qt::KeypadModifier, Qt::Key_4)}
        << abc << 2 << 2;
    QTest::newRow("bookmark toggled off stays put")
        << abc << 2 << 2
        << QList<K>{K(ctrl | shift, Qt::Key_7), K(ctrl | shift, Qt::Key_7), K(ctrl, Qt::Key_End),
                    K(ctrl, Qt::Key_7)}
        << abc << 3 << 4;
    // Scintilla's own defaults duplicate on Ctrl+D and cut the line on Ctrl+L, so these rows also
    // show that such defaults are off. Starting in the middle of the text lets both an edit and a
    // caret move show up.
    for (const K& chord : {K(ctrl, Qt::Key_D), K(ctrl, Qt::Key_L), K(alt, Qt::Key_D),
                           K(ctrl | shift, Qt::Key_A), K(shift, Qt::Key_Return)}) {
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
    // Tab is among the keys pressed, and in a plain Qt window it would hand the focus to the next
    // widget.
    QVERIFY(left_->hasFocus());
  }

  void clipboardIsPlainText() {
    SetBytes(*left_, "copy me");
    QTest::keyClick(left_, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(left_, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copy me"));
    // The clipboard is replaced from outside the panes, so the paste must read the system
    // clipboard and not a copy kept since Ctrl+C.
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
    // The number of visible lines depends on font and window size, so it is asked for and not
    // written down.
    const int onScreen = left_->LinesInWindow();
    // With too few lines on screen the caret would hardly move and the checks below would show
    // little.
    QVERIFY(onScreen > 2);
    QTest::keyClick(left_, Qt::Key_PageDown, Qt::ControlModifier);
    // The caret goes to the last visible line in the same column while the view stays put, as the
    // unchanged top line shows.
    QCOMPARE(left_->CaretY(), onScreen);
    QCOMPARE(left_->CaretX(), 3);
    QCOMPARE(left_->TopLine(), 1);
    QTest::keyClick(left_, Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(left_->CaretY(), 1);
    QCOMPARE(left_->SelText().count(QLatin1Char('\n')), onScreen - 1);
  }

  void selectionModes_data() {
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<TSynSelectionMode>("mode");
    QTest::addColumn<QString>("selected");

    using K = QKeyCombination;
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const auto shift = Qt::ShiftModifier;
    // One step down and one right enclose column 2 of two lines, "b" and "f", and each piece is
    // given with a line end.
    QTest::newRow("column mode: Shift+arrows extend a block")
        << QList<K>{K(ctrlShift, Qt::Key_C), K(shift, Qt::Key_Down), K(shift, Qt::Key_Right)}
        << TSynSelectionMode::Column << QStringLiteral("b\nf\n");
    // The block is gone but the mode remains Column.
    QTest::newRow("column mode: a plain arrow moves and drops the block")
        << QList<K>{K(ctrlShift, Qt::Key_C), K(shift, Qt::Key_Down), K(shift, Qt::Key_Right),
                    K(Qt::Key_Right)}
        << TSynSelectionMode::Column << QString();
    QTest::newRow("line mode: Shift+Down takes whole lines")
        << QList<K>{K(ctrlShift, Qt::Key_L), K(shift, Qt::Key_Down)} << TSynSelectionMode::Line
        << QStringLiteral("abcd\nefgh");
    QTest::newRow("normal mode drops the line highlight")
        << QList<K>{K(ctrlShift, Qt::Key_L), K(shift, Qt::Key_Down), K(ctrlShift, Qt::Key_N)}
        << TSynSelectionMode::Normal << QString();
    QTest::newRow("normal mode: Shift+arrows select a stream")
        << QList<K>{K(ctrlShift, Qt::Key_C), K(ctrlShift, Qt::Key_N), K(shift, Qt::Key_Down)}
        << TSynSelectionMode::Normal << QStringLiteral("bcd\ne");
  }

  void selectionModes() {
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(TSynSelectionMode, mode);
    QFETCH(QString, selected);

    SetBytes(*left_, "abcd\nefgh\nijkl");
    PutCaret(*left_, 1, 2);
    for (const QKeyCombination& key : keys) {
      QTest::keyClick(left_, key.key(), key.keyboardModifiers());
    }
    QCOMPARE(left_->SelectionMode(), mode);
    QCOMPARE(left_->SelText(), selected);
    // SelAvail has to agree with the text, also in the rows that end with nothing selected.
    QCOMPARE(left_->SelAvail(), !selected.isEmpty());
  }

  void newTextIsShownFromItsStart() {
    // The text is both longer and wider than the window, so it can scroll in both directions.
    morvanta::LineList lines(300, std::string(400, 'x'));
    left_->Lines().Assign(lines);
    left_->SetCaretY(250);
    left_->SetLeftChar(200);
    // Without a view that has really moved, the checks after the second Assign would hold for no
    // reason.
    QVERIFY(left_->TopLine() > 1);
    QVERIFY(left_->LeftChar() > 1);
    left_->Lines().Assign({"short"});
    QCOMPARE(left_->TopLine(), 1);
    QCOMPARE(left_->LeftChar(), 1);
    QCOMPARE(left_->CaretY(), 1);
    QCOMPARE(left_->CaretX(), 1);
  }

  // The context menu's clipboard commands are the keys': the bytes copied
  // are the bytes pasted, a NUL included, all of them.
  void contextMenuPasteAndCopyKeepEveryByte() {
    // The length is given because the constructor would otherwise stop at the NUL.
    const QByteArray bytes("a\0b\nc", 5);
    SetBytes(*left_, bytes);
    QTest::keyClick(left_, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(left_, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text().toUtf8(), bytes);

    SetBytes(*right_, "");
    // The menu is that of the QsciScintilla widget inside the pane, and the caller owns it, hence
    // the unique_ptr.
    std::unique_ptr<QMenu> menu(right_->findChild<QsciScintilla*>()->createStandardContextMenu());
    QAction* paste = nullptr;
    for (QAction* action : menu->actions()) {
      // Menu texts carry an ampersand that marks the shortcut letter, so it is dropped before
      // comparing.
      if (action->text().remove(QLatin1Char('&')) == QLatin1String("Paste")) {
        paste = action;
      }
    }
    QVERIFY(paste != nullptr);
    paste->trigger();
    QCOMPARE(Text(*right_), bytes);

    // Emptied so that the last comparison cannot pass on bytes left from the first copy.
    QApplication::clipboard()->clear();
    right_->setFocus();
    QTest::keyClick(right_, Qt::Key_A, Qt::ControlModifier);
    // Built anew after Ctrl+A, so that the menu is made while there is a selection to copy.
    menu.reset(right_->findChild<QsciScintilla*>()->createStandardContextMenu());
    for (QAction* action : menu->actions()) {
      if (action->text().remove(QLatin1Char('&')) == QLatin1String("Copy")) {
        action->trigger();
      }
    }
    QCOMPARE(QApplication::clipboard()->text().toUtf8(), bytes);
  }

  // A column block goes back in as a block, line under line.
  void copiedBlockPastesAsABlock() {
    SetBytes(*left_, "ab\ncd\n");
    PutCaret(*left_, 1, 1);
    // The left pane alone is put in column mode. The right one still pastes a block, so that form
    // has to travel with the clipboard.
    QTest::keyClick(left_, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(left_, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(left_, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(left_, Qt::Key_C, Qt::ControlModifier);
    SetBytes(*right_, "12\n34\n");
    PutCaret(*right_, 1, 2);
    // The block is "a" over "c". Pasted at column 2, "a" goes between 1 and 2, and "c" goes
    // between 3 and 4 on the line below.
    QTest::keyClick(right_, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Text(*right_), QByteArray("1a2\n3c4\n"));
  }

  // While a paste works the cursor says so, and it is back after.
  void pasteShowsABusyCursor() {
    QApplication::clipboard()->setText(QStringLiteral("x := 1;\n"));
    SetBytes(*left_, "");
    // Starts as a shape other than the expected one, so the test fails if the probe does not run
    // or finds no override cursor.
    Qt::CursorShape during = Qt::ArrowCursor;
    // The wait cursor is gone once keyClick returns, so it has to be looked at from inside the
    // paste, when the text changes.
    const QMetaObject::Connection probe =
        connect(left_->findChild<QsciScintilla*>(), &QsciScintilla::textChanged, this, [&during] {
          if (const QCursor* cursor = QApplication::overrideCursor()) {
            during = cursor->shape();
          }
        });
    QTest::keyClick(left_, Qt::Key_V, Qt::ControlModifier);
    // The lambda refers to a local variable, so it must be cut off before this function ends;
    // later text changes would write through a dead reference.
    disconnect(probe);
    QCOMPARE(during, Qt::WaitCursor);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void pasteTakesTheWholeText() {
    const QString text = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b\nc");
    QApplication::clipboard()->setText(text);
    SetBytes(*left_, "");
    QTest::keyClick(left_, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Text(*left_), QByteArray("a\0b\nc", 5));
    QCOMPARE(left_->CaretY(), 2);
    QCOMPARE(left_->CaretX(), 2);
    // One undo step takes it all back.
    QTest::keyClick(left_, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Text(*left_), QByteArray());
  }

  void tabStaysInThePane() {
    SetBytes(*left_, "x");
    left_->setFocus();
    QTest::keyClick(left_, Qt::Key_Tab);
    QVERIFY(left_->hasFocus());
    QTest::keyClick(left_, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(left_->hasFocus());
  }

  // A row holds the text put in, the lines read from it, and the text that results when those
  // lines are assigned to the other pane. The first and last differ where the input has CR or
  // CRLF, as Assign joins lines with LF.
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
    // The lines go to the other pane, so what is read back cannot be left over from the text set
    // above.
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
    left_->ExecuteCommand(TSynEditorCommand::ecLineEnd);
    QCOMPARE(left_->CaretY(), 1);
    // The line holds 4 characters, so its end is column 5. Counted in UTF-8 bytes it would be 8,
    // as "ä" takes 2 and "€" 3, and the tab counts as one character whatever its width.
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
    // "ab" has 2 characters, so column 5 is pulled back to 3, the place after the last one.
    QTest::newRow("short line clamps the column") << text << 5 << 2 << 2 << 3;
    // The target is held between 1 and the number of lines: 99 becomes 3, and -4 in the next row
    // becomes 1.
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
    // Takes the newest signal off the spy and returns its second argument, the set of changes. A
    // signal must be waiting, so each use below follows an action that sends one.
    const auto last = [&spy] { return qvariant_cast<TSynStatusChanges>(spy.takeLast().at(1)); };

    // The steps build on each other, with the caret going 1:1, 1:2, 2:2, 2:3, 3:3 as line and
    // column. Each step changes one coordinate, which is why the exact comparisons hold.
    QTest::keyClick(left_, Qt::Key_Right);
    QCOMPARE(spy.count(), 1);
    // Read before last() removes the entry; the first argument is the pane that sent the signal.
    QCOMPARE(spy.at(0).at(0).value<QObject*>(), left_);
    QCOMPARE(last(), TSynStatusChanges(TSynStatusChange::CaretX));

    QTest::keyClick(left_, Qt::Key_Down);
    QCOMPARE(last(), TSynStatusChanges(TSynStatusChange::CaretY));

    QTest::keyClick(left_, Qt::Key_Z);
    QCOMPARE(last(), TSynStatusChanges(TSynStatusChange::CaretX));

    left_->SetCaretY(3);
    QCOMPARE(last(), TSynStatusChanges(TSynStatusChange::CaretY));

    const QPoint lineOne = left_->PixelsOf(1, 3) + QPoint(0, 5);
    QTest::mouseClick(left_->TextArea(), Qt::LeftButton, {}, lineOne);
    QCOMPARE(left_->CaretY(), 1);
    // After the click just the flag for the line is required; other changes may be reported with
    // it.
    QVERIFY(last().testFlag(TSynStatusChange::CaretY));

    left_->Lines().Assign({"x"});
    QVERIFY(last().testFlag(TSynStatusChange::All));
    left_->Lines().Clear();
    QCOMPARE(last(), TSynStatusChanges(TSynStatusChange::All));

    QTest::keyClick(left_, Qt::Key_Insert);
    QCOMPARE(last(), TSynStatusChanges(TSynStatusChange::InsertMode));
  }

 private:
  // Owns the highlighter and both panes through Qt's parent links; the pointers below merely
  // borrow them.
  std::unique_ptr<QWidget> window_;
  TSynPasSyn* highlighter_ = nullptr;
  TSynEdit* left_ = nullptr;
  TSynEdit* right_ = nullptr;
};

// Supplies main with an application object and runs the slots. The .moc include holds the
// meta-object code for a Q_OBJECT class declared in a .cpp file, so it has to come after the
// class.
QTEST_MAIN(SynEditTest)
#include "synedit_test.moc"
