// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "SynEdit.h"
#include "ui_Unit1.h"

namespace morvanta::ui {

class TSynPasSyn;

// The main window. Its controls come from the form (Unit1.ui); the class
// only wires the panes to the engine and the shell opener.
class TForm1 : public QWidget, private ::Ui::TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  // The home page the "Home Page" button opens, fixed at build time.
  static const char* HomePage();

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private slots:
  void FormCreate();
  void Button1Click();
  void Memo1StatusChange(QObject* Sender, TSynStatusChanges Changes);
  void Memo2StatusChange(QObject* Sender, TSynStatusChanges Changes);
  void SpeedButton3Click();
  void SpeedButton2Click();
  void SpeedButton1Click();

 private:
  // Centres the window's frame, title bar included, on its screen.
  void Centre();

  TSynPasSyn* SynPasSyn1 = nullptr;
  bool centred_ = false;
  bool frameCentred_ = false;
};

}  // namespace morvanta::ui
