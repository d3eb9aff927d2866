// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameExtents.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <memory>

namespace morvanta::ui {

namespace {

template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t FrameExtentsAtom(xcb_connection_t* connection) {
  static const xcb_atom_t atom = [connection] {
    constexpr char kName[] = "_NET_FRAME_EXTENTS";
    const Owned<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }();
  return atom;
}

}  // namespace

std::optional<QMargins> StatedFrame(const QWidget& window) {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || !window.testAttribute(Qt::WA_WState_Created)) {
    return std::nullopt;
  }
  xcb_connection_t* const connection = x11->connection();
  const xcb_atom_t atom = FrameExtentsAtom(connection);
  if (atom == XCB_ATOM_NONE) {
    return std::nullopt;
  }
  const auto id = static_cast<xcb_window_t>(window.winId());
  const Owned<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, id, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr),
      &std::free);
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) {
    return std::nullopt;
  }
  const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The window manager counts device pixels; the window, its own.
  const qreal ratio = window.devicePixelRatioF();
  const auto own = [ratio](std::uint32_t pixels) { return qRound(pixels / ratio); };
  return QMargins(own(sides[0]), own(sides[2]), own(sides[1]), own(sides[3]));
}

}  // namespace morvanta::ui
