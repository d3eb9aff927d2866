// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace morvanta::ui {

// The frame that the window manager put around `window`, as it states it
// (_NET_FRAME_EXTENTS on X11), in the window's own pixels: left, top,
// right and bottom. Qt reads the frame once and may keep a frame it read
// before the window manager was done with it; this asks again. nullopt
// when there is no such statement (another platform, no frame yet).
std::optional<QMargins> StatedFrame(const QWidget& window);

}  // namespace morvanta::ui
