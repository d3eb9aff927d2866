// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <QWidget>
#include <optional>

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
  void changeEvent(QEvent* event) override;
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
  // Widens the check box to its caption, in whatever font the desktop has.
  void FitCheckBox();
  // Centres the window with a frame of these sides, title bar included,
  // on its screen, and keeps the title bar on it.
  void Centre(const QMargins& frame);
  // Centres the frame once it is known, the first time it is, and puts it
  // back if the window manager moves it just after.
  void CentreFrame();
  void SettleFrame();
  // The frame's sides, once known; where a frame of those sides goes.
  std::optional<QMargins> KnownFrame() const;
  QPoint Placed(const QMargins& frame, const QRect& room) const;

  TSynPasSyn* SynPasSyn1 = nullptr;
  bool built_ = false;  // the controls exist
  bool centred_ = false;
  bool frameCentred_ = false;
  // How long the frame is looked for: 2 s, also on a busy machine.
  static constexpr int kFrameLookInterval = 25;
  static constexpr int kFrameLooks = 80;
  QTimer frameWatch_;
  int frameLooks_ = 0;
  int settleLooks_ = 0;
  int corrections_ = 0;
};

}  // namespace morvanta::ui
