// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>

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

  // The message box the default handler shows: wide enough for its title
  // to be read whole.
  static std::unique_ptr<QMessageBox> ExceptionBox(const QString& message);

  // What the user is told when memory runs out, in words: an exception of
  // the library says "std::bad_alloc".
  static QString OutOfMemoryMessage();

 private:
  static void ShowException(const QString& message);
};

}  // namespace morvanta::ui
