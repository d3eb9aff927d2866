// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The panes' key bindings, kept in the shortcut encoding of the form data
// they come from: a virtual-key code plus 0x2000 for Shift, 0x4000 for Ctrl
// and 0x8000 for Alt.

#include <QKeyCombination>
#include <QObject>
#include <cstdint>
#include <optional>
#include <span>

class QKeyEvent;

namespace morvanta::ui {

Q_NAMESPACE

enum class TSynEditorCommand {
  ecUp,
  ecSelUp,
  ecScrollUp,
  ecDown,
  ecSelDown,
  ecScrollDown,
  ecLeft,
  ecSelLeft,
  ecWordLeft,
  ecSelWordLeft,
  ecRight,
  ecSelRight,
  ecWordRight,
  ecSelWordRight,
  ecPageDown,
  ecSelPageDown,
  ecPageBottom,
  ecSelPageBottom,
  ecPageUp,
  ecSelPageUp,
  ecPageTop,
  ecSelPageTop,
  ecLineStart,
  ecSelLineStart,
  ecEditorTop,
  ecSelEditorTop,
  ecLineEnd,
  ecSelLineEnd,
  ecEditorBottom,
  ecSelEditorBottom,
  ecToggleMode,
  ecPaste,
  ecCopy,
  ecDeleteChar,
  ecCut,
  ecDeleteLastChar,
  ecDeleteLastWord,
  ecLineBreak,
  ecTab,
  ecShiftTab,
  ecSelectAll,
  ecMatchBracket,
  ecColumnSelect,
  ecBlockIndent,
  ecLineSelect,
  ecInsertLine,
  ecNormalSelect,
  ecDeleteWord,
  ecBlockUnindent,
  ecDeleteLine,
  ecDeleteEOL,
  ecUndo,
  ecRedo,
  ecGotoMarker0,
  ecGotoMarker1,
  ecGotoMarker2,
  ecGotoMarker3,
  ecGotoMarker4,
  ecGotoMarker5,
  ecGotoMarker6,
  ecGotoMarker7,
  ecGotoMarker8,
  ecGotoMarker9,
  ecSetMarker0,
  ecSetMarker1,
  ecSetMarker2,
  ecSetMarker3,
  ecSetMarker4,
  ecSetMarker5,
  ecSetMarker6,
  ecSetMarker7,
  ecSetMarker8,
  ecSetMarker9,
};
Q_ENUM_NS(TSynEditorCommand)

struct TSynEditKeyBinding {
  std::uint16_t shortcut;
  TSynEditorCommand command;
};

// The one binding table of both panes.
std::span<const TSynEditKeyBinding> SynEditKeyBindings();

// The command bound to `shortcut`, if any.
std::optional<TSynEditorCommand> FindSynEditCommand(std::uint16_t shortcut);

// The shortcut a key press stands for, or 0 for a key the encoding cannot
// name. Digits count by key position, so Ctrl+Shift+1 is 1 whatever
// character Shift makes of it.
std::uint16_t ShortcutFromKeyEvent(const QKeyEvent& event);

// The Qt key combination of a shortcut, or nullopt when there is none.
std::optional<QKeyCombination> ShortcutToQt(std::uint16_t shortcut);

// The command's name as the enum spells it, such as "ecDeleteLine".
const char* SynEditCommandName(TSynEditorCommand command);

}  // namespace morvanta::ui
