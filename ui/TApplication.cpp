// SPDX-License-Identifier: GPL-3.0-or-later
#include "TApplication.h"

#include <QMessageBox>
#include <exception>

namespace morvanta::ui {

namespace {

void ShowInMessageBox(const QString& message) {
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), message);
}

TApplication::ExceptionHandler& CurrentHandler() {
  static TApplication::ExceptionHandler handler = ShowInMessageBox;
  return handler;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ShowException(QStringLiteral("Unknown exception"));
  }
  return false;
}

TApplication::ExceptionHandler TApplication::SetExceptionHandler(ExceptionHandler handler) {
  ExceptionHandler previous = std::move(CurrentHandler());
  CurrentHandler() = std::move(handler);
  return previous;
}

void TApplication::ShowException(const QString& message) {
  CurrentHandler()(message);
}

}  // namespace morvanta::ui
