// SPDX-License-Identifier: GPL-3.0-or-later
// "OK" on a 100,000-line paste against QScintilla's own setText of the same
// text, and Ctrl+V of 1,000,000 lines into a pane against QScintilla's own
// paste of them, in one run, offscreen. Compare the _median rows in pairs.

#include <benchmark/benchmark.h>

#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "PaneSettings.h"
#include "PascalCorpus.h"
#include "SynEdit.h"
#include "SynPasSyn.h"
#include "TApplication.h"
#include "Unit1.h"
#include "morvanta/Stripper.h"

using namespace morvanta::ui;

namespace {

constexpr std::size_t kLines = 100000;

const morvanta::LineList& Paste() {
  static const morvanta::LineList lines = [] {
    morvanta::LineList all = morvanta::SplitLines(morvanta::bench::GeneratePascal(8 << 20));
    all.resize(kLines);
    return all;
  }();
  return lines;
}

void BM_OkClick(benchmark::State& state) {
  TForm1 form;
  auto* memo1 = form.findChild<TSynEdit*>(QStringLiteral("Memo1"));
  auto* ok = form.findChild<QPushButton*>(QStringLiteral("Button1"));
  memo1->Lines().Assign(Paste());
  for (auto _ : state) {
    ok->click();
  }
  state.counters["lines"] = static_cast<double>(memo1->Lines().Count());
}
BENCHMARK(BM_OkClick)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_QScintillaSetText(benchmark::State& state) {
  QWidget window;
  TSynPasSyn highlighter;
  auto* pane = new TSynEdit(&window);
  ConfigurePanes(highlighter, {pane});
  std::string text;
  for (const std::string& line : Paste()) {
    text += line;
    text += '\n';
  }
  text.pop_back();
  for (auto _ : state) {
    pane->SetText(text);
  }
}
BENCHMARK(BM_QScintillaSetText)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// One million lines of Pascal, as one clipboard text.
const QString& BigClipboardText() {
  static const QString text = [] {
    const std::string pascal = morvanta::bench::GeneratePascal(40 << 20);
    std::size_t end = 0;
    for (std::size_t lines = 0; lines < 1000000 && end < pascal.size(); ++lines) {
      end = pascal.find('\n', end) + 1;
    }
    return QString::fromUtf8(pascal.data(), static_cast<qsizetype>(end));
  }();
  return text;
}

void BM_PaneCtrlV(benchmark::State& state) {
  QWidget window;
  TSynPasSyn highlighter;
  auto* pane = new TSynEdit(&window);
  ConfigurePanes(highlighter, {pane});
  QApplication::clipboard()->setText(BigClipboardText());
  for (auto _ : state) {
    state.PauseTiming();
    pane->SetText("");
    state.ResumeTiming();
    QTest::keyClick(pane, Qt::Key_V, Qt::ControlModifier);
  }
  state.counters["lines"] = static_cast<double>(pane->Lines().Count());
}
BENCHMARK(BM_PaneCtrlV)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_QScintillaPaste(benchmark::State& state) {
  QsciScintilla editor;
  QsciLexerPascal lexer;
  editor.setLexer(&lexer);
  QApplication::clipboard()->setText(BigClipboardText());
  for (auto _ : state) {
    state.PauseTiming();
    editor.clear();
    state.ResumeTiming();
    editor.SendScintilla(QsciScintillaBase::SCI_PASTE);
  }
  state.counters["lines"] = static_cast<double>(editor.lines());
}
BENCHMARK(BM_QScintillaPaste)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TApplication application(argc, argv);
  TApplication::setApplicationName(QStringLiteral("Morvanta"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
