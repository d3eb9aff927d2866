// SPDX-License-Identifier: GPL-3.0-or-later
#include "TApplication.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <exception>
#include <new>
#include <typeinfo>

namespace morvanta::ui {

namespace {

// Exceptions that escape an event handler are caught in notify, turned into a message and passed
// through ShowException to one replaceable handler shared by the whole process. Until
// SetExceptionHandler swaps it, that handler is this function, which blocks in a modal box until
// the user closes it.
void ShowInMessageBox(const QString& message) {
  TApplication::ExceptionBox(message)->exec();
}

// Returned by reference so that SetExceptionHandler can replace the stored function in place; the
// static is built on first use.
TApplication::ExceptionHandler& CurrentHandler() {
  static TApplication::ExceptionHandler handler = ShowInMessageBox;
  return handler;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc& error) {
    // Ours say what happened; the library's only its own name.
    ShowException(typeid(error) == typeid(std::bad_alloc) ? OutOfMemoryMessage()
                                                          : QString::fromUtf8(error.what()));
  } catch (const std::exception& error) {
    ShowException(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ShowException(QStringLiteral("Unknown exception"));
  }
  // Reached only after an exception: the event counts as not handled, and the event loop goes on.
  return false;
}

TApplication::ExceptionHandler TApplication::SetExceptionHandler(ExceptionHandler handler) {
  // The move leaves the stored handler unspecified, so the new one must be assigned before
  // anything calls it.
  ExceptionHandler previous = std::move(CurrentHandler());
  CurrentHandler() = std::move(handler);
  return previous;
}

QString TApplication::OutOfMemoryMessage() {
  return tr("There is not enough memory for a text this large.");
}

std::unique_ptr<QMessageBox> TApplication::ExceptionBox(const QString& message) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, applicationName(), message,
                                           QMessageBox::Ok, activeWindow());
  // A window manager cuts a title that the box is too narrow for; the
  // title bar also holds an icon and buttons.
  constexpr int kTitleBarRoom = 160;
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    const int width = box->fontMetrics().horizontalAdvance(box->windowTitle()) + kTitleBarRoom;
    // An empty row of zero height across all columns forces the width: a 200-pixel title gives
    // 360. The grid owns the spacer.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

void TApplication::ShowException(const QString& message) {
  CurrentHandler()(message);
}

}  // namespace morvanta::ui
