// SPDX-License-Identifier: GPL-3.0-or-later
#include "SynPasSyn.h"

#include <Qsci/qscilexerpascal.h>

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <iterator>

namespace morvanta::ui {

namespace {

constexpr int kCommentStyles[] = {QsciLexerPascal::Comment, QsciLexerPascal::CommentParenthesis,
                                  QsciLexerPascal::CommentLine};

// Scintilla's style numbers run to 127; the lexer names the ones it uses.
constexpr int kMaxStyle = 127;

const QColor kPage(Qt::white);
const QColor kText(Qt::black);

}  // namespace

TSynPasSyn::TSynPasSyn(QObject* owner) : QObject(owner) {
  const QsciLexerPascal defaults;
  commentColor_ = defaults.defaultColor(QsciLexerPascal::Comment);
}

void TSynPasSyn::SetCommentColor(const QColor& color) {
  commentColor_ = color;
  for (const QPointer<QsciLexerPascal>& lexer : lexers_) {
    if (lexer) {
      ApplyCommentColor(*lexer);
    }
  }
}

QsciLexer* TSynPasSyn::CreateLexer(QObject* pane, const QFont& font) {
  auto* lexer = new QsciLexerPascal(pane);
  lexer->setDefaultFont(font);
  // The classic window colours, black on white, whatever the desktop's
  // palette: the highlighter's colours are made for a white page, and on
  // a dark one its keywords and comments would not read.
  lexer->setDefaultPaper(kPage);
  lexer->setPaper(kPage);
  lexer->setDefaultColor(kText);
  const QColor paletteText = QGuiApplication::palette().color(QPalette::Text);
  for (int style = 0; style <= kMaxStyle; ++style) {
    if (lexer->description(style).isEmpty()) {
      continue;
    }
    QFont styleFont = font;
    styleFont.setBold(lexer->defaultFont(style).bold());
    lexer->setFont(styleFont, style);
    // The styles the highlighter draws in the palette's text colour.
    if (lexer->color(style) == paletteText) {
      lexer->setColor(kText, style);
    }
  }
  ApplyCommentColor(*lexer);
  lexers_.removeAll(nullptr);
  lexers_.append(lexer);
  return lexer;
}

bool TSynPasSyn::IsComment(int style) {
  return std::find(std::begin(kCommentStyles), std::end(kCommentStyles), style) !=
         std::end(kCommentStyles);
}

bool TSynPasSyn::IsDirective(int style) {
  return style == QsciLexerPascal::PreProcessor ||
         style == QsciLexerPascal::PreProcessorParenthesis;
}

void TSynPasSyn::ApplyCommentColor(QsciLexerPascal& lexer) const {
  for (int style : kCommentStyles) {
    lexer.setColor(commentColor_, style);
  }
}

}  // namespace morvanta::ui
