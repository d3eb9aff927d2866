// SPDX-License-Identifier: GPL-3.0-or-later
#include "SynPasSyn.h"

#include <Qsci/qscilexerpascal.h>

#include <QFont>

namespace morvanta::ui {

namespace {

constexpr int kCommentStyles[] = {QsciLexerPascal::Comment, QsciLexerPascal::CommentParenthesis,
                                  QsciLexerPascal::CommentLine};

// Scintilla's style numbers run to 127; the lexer names the ones it uses.
constexpr int kMaxStyle = 127;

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
  for (int style = 0; style <= kMaxStyle; ++style) {
    if (lexer->description(style).isEmpty()) {
      continue;
    }
    QFont styleFont = font;
    styleFont.setBold(lexer->defaultFont(style).bold());
    lexer->setFont(styleFont, style);
  }
  ApplyCommentColor(*lexer);
  lexers_.removeAll(nullptr);
  lexers_.append(lexer);
  return lexer;
}

void TSynPasSyn::ApplyCommentColor(QsciLexerPascal& lexer) const {
  for (int style : kCommentStyles) {
    lexer.setColor(commentColor_, style);
  }
}

}  // namespace morvanta::ui
