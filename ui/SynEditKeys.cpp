// SPDX-License-Identifier: GPL-3.0-or-later
#include "SynEditKeys.h"

#include <QKeyEvent>
#include <algorithm>
#include <array>

namespace {

using E = TSynEditorCommand;

constexpr std::uint16_t kShift = 0x2000;
constexpr std::uint16_t kCtrl = 0x4000;
constexpr std::uint16_t kAlt = 0x8000;
constexpr std::uint16_t kModifiers = kShift | kCtrl | kAlt;

// clang-format off
constexpr std::array<TSynEditKeyBinding, 80> kBindings = {{
    {38, E::ecUp},  // Up
    {8230, E::ecSelUp},  // Shift+Up
    {16422, E::ecScrollUp},  // Ctrl+Up
    {40, E::ecDown},  // Down
    {8232, E::ecSelDown},  // Shift+Down
    {16424, E::ecScrollDown},  // Ctrl+Down
    {37, E::ecLeft},  // Left
    {8229, E::ecSelLeft},  // Shift+Left
    {16421, E::ecWordLeft},  // Ctrl+Left
    {24613, E::ecSelWordLeft},  // Ctrl+Shift+Left
    {39, E::ecRight},  // Right
    {8231, E::ecSelRight},  // Shift+Right
    {16423, E::ecWordRight},  // Ctrl+Right
    {24615, E::ecSelWordRight},  // Ctrl+Shift+Right
    {34, E::ecPageDown},  // PageDown
    {8226, E::ecSelPageDown},  // Shift+PageDown
    {16418, E::ecPageBottom},  // Ctrl+PageDown
    {24610, E::ecSelPageBottom},  // Ctrl+Shift+PageDown
    {33, E::ecPageUp},  // PageUp
    {8225, E::ecSelPageUp},  // Shift+PageUp
    {16417, E::ecPageTop},  // Ctrl+PageUp
    {24609, E::ecSelPageTop},  // Ctrl+Shift+PageUp
    {36, E::ecLineStart},  // Home
    {8228, E::ecSelLineStart},  // Shift+Home
    {16420, E::ecEditorTop},  // Ctrl+Home
    {24612, E::ecSelEditorTop},  // Ctrl+Shift+Home
    {35, E::ecLineEnd},  // End
    {8227, E::ecSelLineEnd},  // Shift+End
    {16419, E::ecEditorBottom},  // Ctrl+End
    {24611, E::ecSelEditorBottom},  // Ctrl+Shift+End
    {45, E::ecToggleMode},  // Insert
    {8237, E::ecPaste},  // Shift+Insert
    {16429, E::ecCopy},  // Ctrl+Insert
    {46, E::ecDeleteChar},  // Delete
    {8238, E::ecCut},  // Shift+Delete
    {8, E::ecDeleteLastChar},  // Backspace
    {8200, E::ecDeleteLastChar},  // Shift+Backspace
    {16392, E::ecDeleteLastWord},  // Ctrl+Backspace
    {13, E::ecLineBreak},  // Enter
    {9, E::ecTab},  // Tab
    {8201, E::ecShiftTab},  // Shift+Tab
    {16449, E::ecSelectAll},  // Ctrl+A
    {24642, E::ecMatchBracket},  // Ctrl+Shift+B
    {16451, E::ecCopy},  // Ctrl+C
    {24643, E::ecColumnSelect},  // Ctrl+Shift+C
    {24649, E::ecBlockIndent},  // Ctrl+Shift+I
    {24652, E::ecLineSelect},  // Ctrl+Shift+L
    {16461, E::ecLineBreak},  // Ctrl+M
    {16462, E::ecInsertLine},  // Ctrl+N
    {24654, E::ecNormalSelect},  // Ctrl+Shift+N
    {16468, E::ecDeleteWord},  // Ctrl+T
    {24661, E::ecBlockUnindent},  // Ctrl+Shift+U
    {16470, E::ecPaste},  // Ctrl+V
    {16472, E::ecCut},  // Ctrl+X
    {16473, E::ecDeleteLine},  // Ctrl+Y
    {24665, E::ecDeleteEOL},  // Ctrl+Shift+Y
    {16474, E::ecUndo},  // Ctrl+Z
    {24666, E::ecRedo},  // Ctrl+Shift+Z
    {16432, E::ecGotoMarker0},  // Ctrl+0
    {16433, E::ecGotoMarker1},  // Ctrl+1
    {16434, E::ecGotoMarker2},  // Ctrl+2
    {16435, E::ecGotoMarker3},  // Ctrl+3
    {16436, E::ecGotoMarker4},  // Ctrl+4
    {16437, E::ecGotoMarker5},  // Ctrl+5
    {16438, E::ecGotoMarker6},  // Ctrl+6
    {16439, E::ecGotoMarker7},  // Ctrl+7
    {16440, E::ecGotoMarker8},  // Ctrl+8
    {16441, E::ecGotoMarker9},  // Ctrl+9
    {24624, E::ecSetMarker0},  // Ctrl+Shift+0
    {24625, E::ecSetMarker1},  // Ctrl+Shift+1
    {24626, E::ecSetMarker2},  // Ctrl+Shift+2
    {24627, E::ecSetMarker3},  // Ctrl+Shift+3
    {24628, E::ecSetMarker4},  // Ctrl+Shift+4
    {24629, E::ecSetMarker5},  // Ctrl+Shift+5
    {24630, E::ecSetMarker6},  // Ctrl+Shift+6
    {24631, E::ecSetMarker7},  // Ctrl+Shift+7
    {24632, E::ecSetMarker8},  // Ctrl+Shift+8
    {24633, E::ecSetMarker9},  // Ctrl+Shift+9
    {32776, E::ecUndo},  // Alt+Backspace
    {40968, E::ecRedo},  // Alt+Shift+Backspace
}};
// clang-format on

// Virtual-key codes beside their Qt keys; letters and digits are the same
// in both and need no row.
struct KeyPair {
  std::uint16_t vk;
  Qt::Key key;
};
constexpr std::array<KeyPair, 14> kKeys = {{
    {0x08, Qt::Key_Backspace},
    {0x09, Qt::Key_Tab},
    {0x0D, Qt::Key_Return},
    {0x21, Qt::Key_PageUp},
    {0x22, Qt::Key_PageDown},
    {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home},
    {0x25, Qt::Key_Left},
    {0x26, Qt::Key_Up},
    {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},
    {0x2D, Qt::Key_Insert},
    {0x2E, Qt::Key_Delete},
    {0x0D, Qt::Key_Enter},
}};

// X11 and Wayland key codes of the digit row, 1 to 9 then 0.
constexpr quint32 kFirstDigitScanCode = 10;
constexpr quint32 kLastDigitScanCode = 19;

// What Shift makes of the digit row on the common layout, for platforms
// that report no scan code.
constexpr std::array<Qt::Key, 10> kShiftedDigits = {
    Qt::Key_ParenRight, Qt::Key_Exclam,   Qt::Key_At,          Qt::Key_NumberSign,
    Qt::Key_Dollar,     Qt::Key_Percent,  Qt::Key_AsciiCircum, Qt::Key_Ampersand,
    Qt::Key_Asterisk,   Qt::Key_ParenLeft};

std::uint16_t VirtualKey(const QKeyEvent& event) {
  const int key = event.key();
  const quint32 scan = event.nativeScanCode();
  if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0 &&
      scan >= kFirstDigitScanCode && scan <= kLastDigitScanCode) {
    return static_cast<std::uint16_t>('0' + (scan - kFirstDigitScanCode + 1) % 10);
  }
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
    return static_cast<std::uint16_t>(key);
  }
  if (key == Qt::Key_Backtab) {
    return 0x09;
  }
  for (const KeyPair& pair : kKeys) {
    if (pair.key == key) {
      return pair.vk;
    }
  }
  const auto shifted = std::find(kShiftedDigits.begin(), kShiftedDigits.end(), key);
  if (shifted != kShiftedDigits.end() && (event.modifiers() & Qt::ShiftModifier) != 0) {
    return static_cast<std::uint16_t>('0' + (shifted - kShiftedDigits.begin()));
  }
  return 0;
}

}  // namespace

std::span<const TSynEditKeyBinding> SynEditKeyBindings() {
  return kBindings;
}

std::optional<TSynEditorCommand> FindSynEditCommand(std::uint16_t shortcut) {
  for (const TSynEditKeyBinding& binding : kBindings) {
    if (binding.shortcut == shortcut) {
      return binding.command;
    }
  }
  return std::nullopt;
}

std::uint16_t ShortcutFromKeyEvent(const QKeyEvent& event) {
  const std::uint16_t vk = VirtualKey(event);
  if (vk == 0) {
    return 0;
  }
  std::uint16_t shortcut = vk;
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  if ((modifiers & Qt::ShiftModifier) != 0 || event.key() == Qt::Key_Backtab) {
    shortcut |= kShift;
  }
  if ((modifiers & Qt::ControlModifier) != 0) {
    shortcut |= kCtrl;
  }
  if ((modifiers & Qt::AltModifier) != 0) {
    shortcut |= kAlt;
  }
  return shortcut;
}

std::optional<QKeyCombination> ShortcutToQt(std::uint16_t shortcut) {
  const std::uint16_t vk = shortcut & static_cast<std::uint16_t>(~kModifiers);
  Qt::Key key = Qt::Key_unknown;
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
    key = static_cast<Qt::Key>(vk);
  } else {
    const auto pair =
        std::find_if(kKeys.begin(), kKeys.end(), [vk](const KeyPair& p) { return p.vk == vk; });
    if (pair == kKeys.end()) {
      return std::nullopt;
    }
    key = pair->key;
  }
  Qt::KeyboardModifiers modifiers;
  if ((shortcut & kShift) != 0) {
    modifiers |= Qt::ShiftModifier;
  }
  if ((shortcut & kCtrl) != 0) {
    modifiers |= Qt::ControlModifier;
  }
  if ((shortcut & kAlt) != 0) {
    modifiers |= Qt::AltModifier;
  }
  return QKeyCombination(modifiers, key);
}

const char* SynEditCommandName(TSynEditorCommand command) {
  switch (command) {
    case E::ecUp:
      return "ecUp";
    case E::ecSelUp:
      return "ecSelUp";
    case E::ecScrollUp:
      return "ecScrollUp";
    case E::ecDown:
      return "ecDown";
    case E::ecSelDown:
      return "ecSelDown";
    case E::ecScrollDown:
      return "ecScrollDown";
    case E::ecLeft:
      return "ecLeft";
    case E::ecSelLeft:
      return "ecSelLeft";
    case E::ecWordLeft:
      return "ecWordLeft";
    case E::ecSelWordLeft:
      return "ecSelWordLeft";
    case E::ecRight:
      return "ecRight";
    case E::ecSelRight:
      return "ecSelRight";
    case E::ecWordRight:
      return "ecWordRight";
    case E::ecSelWordRight:
      return "ecSelWordRight";
    case E::ecPageDown:
      return "ecPageDown";
    case E::ecSelPageDown:
      return "ecSelPageDown";
    case E::ecPageBottom:
      return "ecPageBottom";
    case E::ecSelPageBottom:
      return "ecSelPageBottom";
    case E::ecPageUp:
      return "ecPageUp";
    case E::ecSelPageUp:
      return "ecSelPageUp";
    case E::ecPageTop:
      return "ecPageTop";
    case E::ecSelPageTop:
      return "ecSelPageTop";
    case E::ecLineStart:
      return "ecLineStart";
    case E::ecSelLineStart:
      return "ecSelLineStart";
    case E::ecEditorTop:
      return "ecEditorTop";
    case E::ecSelEditorTop:
      return "ecSelEditorTop";
    case E::ecLineEnd:
      return "ecLineEnd";
    case E::ecSelLineEnd:
      return "ecSelLineEnd";
    case E::ecEditorBottom:
      return "ecEditorBottom";
    case E::ecSelEditorBottom:
      return "ecSelEditorBottom";
    case E::ecToggleMode:
      return "ecToggleMode";
    case E::ecPaste:
      return "ecPaste";
    case E::ecCopy:
      return "ecCopy";
    case E::ecDeleteChar:
      return "ecDeleteChar";
    case E::ecCut:
      return "ecCut";
    case E::ecDeleteLastChar:
      return "ecDeleteLastChar";
    case E::ecDeleteLastWord:
      return "ecDeleteLastWord";
    case E::ecLineBreak:
      return "ecLineBreak";
    case E::ecTab:
      return "ecTab";
    case E::ecShiftTab:
      return "ecShiftTab";
    case E::ecSelectAll:
      return "ecSelectAll";
    case E::ecMatchBracket:
      return "ecMatchBracket";
    case E::ecColumnSelect:
      return "ecColumnSelect";
    case E::ecBlockIndent:
      return "ecBlockIndent";
    case E::ecLineSelect:
      return "ecLineSelect";
    case E::ecInsertLine:
      return "ecInsertLine";
    case E::ecNormalSelect:
      return "ecNormalSelect";
    case E::ecDeleteWord:
      return "ecDeleteWord";
    case E::ecBlockUnindent:
      return "ecBlockUnindent";
    case E::ecDeleteLine:
      return "ecDeleteLine";
    case E::ecDeleteEOL:
      return "ecDeleteEOL";
    case E::ecUndo:
      return "ecUndo";
    case E::ecRedo:
      return "ecRedo";
    case E::ecGotoMarker0:
      return "ecGotoMarker0";
    case E::ecGotoMarker1:
      return "ecGotoMarker1";
    case E::ecGotoMarker2:
      return "ecGotoMarker2";
    case E::ecGotoMarker3:
      return "ecGotoMarker3";
    case E::ecGotoMarker4:
      return "ecGotoMarker4";
    case E::ecGotoMarker5:
      return "ecGotoMarker5";
    case E::ecGotoMarker6:
      return "ecGotoMarker6";
    case E::ecGotoMarker7:
      return "ecGotoMarker7";
    case E::ecGotoMarker8:
      return "ecGotoMarker8";
    case E::ecGotoMarker9:
      return "ecGotoMarker9";
    case E::ecSetMarker0:
      return "ecSetMarker0";
    case E::ecSetMarker1:
      return "ecSetMarker1";
    case E::ecSetMarker2:
      return "ecSetMarker2";
    case E::ecSetMarker3:
      return "ecSetMarker3";
    case E::ecSetMarker4:
      return "ecSetMarker4";
    case E::ecSetMarker5:
      return "ecSetMarker5";
    case E::ecSetMarker6:
      return "ecSetMarker6";
    case E::ecSetMarker7:
      return "ecSetMarker7";
    case E::ecSetMarker8:
      return "ecSetMarker8";
    case E::ecSetMarker9:
      return "ecSetMarker9";
  }
  return "";
}
