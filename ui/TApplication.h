// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace morvanta::ui {

// The application object: it shows the message of an exception that
// escapes an event handler, and keeps running.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  using ExceptionHandler = std::function<void(const QString& message)>;

  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Swaps how an escaped exception is shown; the default is a message box.
  // Returns the handler it replaces.
  static ExceptionHandler SetExceptionHandler(ExceptionHandler handler);

 private:
  static void ShowException(const QString& message);
};

}  // namespace morvanta::ui
