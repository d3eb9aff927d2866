// SPDX-License-Identifier: GPL-3.0-or-later
// The window when memory runs out: under an address-space limit a little
// above what the program already uses, a large paste and "OK" may fail,
// but the failure is shown, each pane is as it was or as intended, and once
// memory is back both work again. Run in its own process per limit:
//   window_memory_test MEGABYTES

#include <sys/resource.h>

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "SynEdit.h"
#include "TApplication.h"
#include "Unit1.h"

using namespace morvanta::ui;

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "window_memory_test: %s\n", what);
    ++failures;
  }
}

// Bytes of address space in use now.
rlim_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

void LimitTo(rlim_t bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_AS, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: window_memory_test MEGABYTES\n", stderr);
    return 2;
  }
  const rlim_t margin = std::strtoul(argv[1], nullptr, 10) << 20;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication application(argc, argv);
  int shown = 0;
  TApplication::SetExceptionHandler([&shown](const QString&) { ++shown; });

  TForm1 form;
  form.show();
  auto* memo1 = form.findChild<TSynEdit*>(QStringLiteral("Memo1"));
  auto* memo2 = form.findChild<TSynEdit*>(QStringLiteral("Memo2"));
  auto* ok = form.findChild<QPushButton*>(QStringLiteral("Button1"));

  // A million lines, about 30 MB.
  std::string big;
  for (int i = 0; i < 1000000; ++i) {
    big += "  Value" + std::to_string(i) + " := 1; { c }\n";
  }
  QApplication::clipboard()->setText(QString::fromStdString(big));
  const std::string sample = memo1->Text();
  ok->click();

  // Paste under the limit: Memo1 keeps the sample or has the whole text.
  rlimit unlimited{};
  getrlimit(RLIMIT_AS, &unlimited);
  const rlim_t before = unlimited.rlim_cur;
  memo1->setFocus();
  LimitTo(AddressSpace() + margin);
  QTest::keyClick(memo1, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(memo1, Qt::Key_V, Qt::ControlModifier);
  LimitTo(before);
  const std::string afterPaste = memo1->Text();
  Check(afterPaste == sample || afterPaste == big, "paste left Memo1 neither as it was nor whole");
  const bool pasted = afterPaste == big;

  // "OK" on the large text under the limit: Memo2 keeps what it showed or
  // gets the whole result.
  memo1->SetText(big);
  const std::string shownBefore = memo2->Text();
  LimitTo(AddressSpace() + margin);
  // Through the event loop's delivery, as a user's click comes.
  QTest::mouseClick(ok, Qt::LeftButton);
  LimitTo(before);
  QCoreApplication::processEvents();
  const std::string afterOk = memo2->Text();
  // As it was, whole, or (when the pane itself ran out while taking the
  // result) emptied, as the form clears Memo2 before it fills it.
  const bool stripped = afterOk != shownBefore;
  const bool whole = stripped && !afterOk.empty();
  if (whole) {
    ok->click();
    Check(memo2->Text() == afterOk, "OK left Memo2 neither as it was nor whole");
  }
  // Each failure is told once, and a success tells nothing.
  Check(shown == (pasted ? 0 : 1) + (whole ? 0 : 1), "a failure shown other than once");

  // With memory back, everything works again.
  memo1->SetText("a { b } c");
  ok->click();
  Check(memo2->Text() == "a  c", "OK after the failure");
  QApplication::clipboard()->setText(QStringLiteral("x // y"));
  QTest::keyClick(memo1, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(memo1, Qt::Key_V, Qt::ControlModifier);
  ok->click();
  Check(memo2->Text() == "x ", "paste and OK after the failure");
  std::printf("window_memory_test: margin %s MB: pasted %s, stripped %s, %d failure(s) shown\n",
              argv[1], pasted ? "yes" : "no", stripped ? "yes" : "no", shown);
  return failures == 0 ? 0 : 1;
}
