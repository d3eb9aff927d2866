// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace morvanta::shell {

// Hands a document, folder or web address to the desktop's registered
// handler, the freedesktop way (GIO: .desktop files and mimeapps.list).
//
// `Operation` is a verb: "open" opens `FileName` with its default handler,
// "explore" opens a folder in the folder handler; any other verb is one the
// desktop cannot honour. `FileName` with a scheme ("http://...") is taken as
// a URI; anything else is a local path, made absolute and turned into a file
// URI, so it is never read as an option or by a shell. Returns true only
// when a handler was found and started; every failure (no handler, missing
// item, launch error) is a quiet false. When `AddToRecent` is set and the
// request succeeded, the item is recorded among the recently used documents
// in $XDG_DATA_HOME/recently-used.xbel (~/.local/share when unset).
//
// There is no owner window or show command: a freedesktop handler opens
// its own windows, shown normally.
bool ShellExecuteFile(std::string_view Operation, std::string_view FileName, bool AddToRecent);

}  // namespace morvanta::shell
