// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>

class QFont;
class QsciLexer;
class QsciLexerPascal;

namespace morvanta::ui {

// The Pascal highlighter: one object, shared by every pane that draws
// through it. Scintilla needs a lexer per editor, so this keeps one per
// pane and holds them all to the same attributes.
class TSynPasSyn : public QObject {
  Q_OBJECT

 public:
  explicit TSynPasSyn(QObject* owner = nullptr);

  // The foreground of all three comment forms ({ }, (* *) and //).
  void SetCommentColor(const QColor& color);

  // A lexer for one pane, drawn in `font`: every style takes the font's
  // family and size and keeps only its default boldness. The lexer is a
  // child of `pane` and follows this highlighter's attributes from now on.
  QsciLexer* CreateLexer(QObject* pane, const QFont& font);

  // Whether the lexer's style `style` is one of the comment forms, or a
  // directive ({$...}, (*$...*)).
  static bool IsComment(int style);
  static bool IsDirective(int style);

 private:
  void ApplyCommentColor(QsciLexerPascal& lexer) const;

  QColor commentColor_;
  QList<QPointer<QsciLexerPascal>> lexers_;
};

}  // namespace morvanta::ui
