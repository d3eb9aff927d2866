// SPDX-License-Identifier: GPL-3.0-or-later
#include "SynEditKeys.h"

#include <QKeyEvent>
#include <QMetaEnum>
#include <algorithm>
#include <array>

namespace morvanta::ui {

namespace {

using E = TSynEditorCommand;

// A shortcut is one 16-bit number: a virtual-key code in the low byte and these flags in the top
// three bits. Every key code used here is below 0x100, so joining them with | loses nothing.
// Ctrl+Shift+Z is 0x4000 | 0x2000 | 0x5A = 0x605A.
constexpr std::uint16_t kShift = 0x2000;
constexpr std::uint16_t kCtrl = 0x4000;
constexpr std::uint16_t kAlt = 0x8000;
constexpr std::uint16_t kModifiers = kShift | kCtrl | kAlt;

// Virtual-key codes of the keys that are not letters or digits (which are
// their own ASCII codes).
constexpr std::uint16_t kVkBack = 0x08;
constexpr std::uint16_t kVkTab = 0x09;
constexpr std::uint16_t kVkReturn = 0x0D;
constexpr std::uint16_t kVkPrior = 0x21;  // Page Up
constexpr std::uint16_t kVkNext = 0x22;   // Page Down
constexpr std::uint16_t kVkEnd = 0x23;
constexpr std::uint16_t kVkHome = 0x24;
constexpr std::uint16_t kVkLeft = 0x25;
constexpr std::uint16_t kVkUp = 0x26;
constexpr std::uint16_t kVkRight = 0x27;
constexpr std::uint16_t kVkDown = 0x28;
constexpr std::uint16_t kVkInsert = 0x2D;
constexpr std::uint16_t kVkDelete = 0x2E;

// clang-format off
constexpr std::array<TSynEditKeyBinding, 80> kBindings = {{
    {kVkUp, E::ecUp},
    {kShift | kVkUp, E::ecSelUp},
    {kCtrl | kVkUp, E::ecScrollUp},
    {kVkDown, E::ecDown},
    {kShift | kVkDown, E::ecSelDown},
    {kCtrl | kVkDown, E::ecScrollDown},
    {kVkLeft, E::ecLeft},
    {kShift | kVkLeft, E::ecSelLeft},
    {kCtrl | kVkLeft, E::ecWordLeft},
    {kCtrl | kShift | kVkLeft, E::ecSelWordLeft},
    {kVkRight, E::ecRight},
    {kShift | kVkRight, E::ecSelRight},
    {kCtrl | kVkRight, E::ecWordRight},
    {kCtrl | kShift | kVkRight, E::ecSelWordRight},
    {kVkNext, E::ecPageDown},
    {kShift | kVkNext, E::ecSelPageDown},
    {kCtrl | kVkNext, E::ecPageBottom},
    {kCtrl | kShift | kVkNext, E::ecSelPageBottom},
    {kVkPrior, E::ecPageUp},
    {kShift | kVkPrior, E::ecSelPageUp},
    {kCtrl | kVkPrior, E::ecPageTop},
    {kCtrl | kShift | kVkPrior, E::ecSelPageTop},
    {kVkHome, E::ecLineStart},
    {kShift | kVkHome, E::ecSelLineStart},
    {kCtrl | kVkHome, E::ecEditorTop},
    {kCtrl | kShift | kVkHome, E::ecSelEditorTop},
    {kVkEnd, E::ecLineEnd},
    {kShift | kVkEnd, E::ecSelLineEnd},
    {kCtrl | kVkEnd, E::ecEditorBottom},
    {kCtrl | kShift | kVkEnd, E::ecSelEditorBottom},
    {kVkInsert, E::ecToggleMode},
    {kShift | kVkInsert, E::ecPaste},
    {kCtrl | kVkInsert, E::ecCopy},
    {kVkDelete, E::ecDeleteChar},
    {kShift | kVkDelete, E::ecCut},
    {kVkBack, E::ecDeleteLastChar},
    {kShift | kVkBack, E::ecDeleteLastChar},
    {kCtrl | kVkBack, E::ecDeleteLastWord},
    {kVkReturn, E::ecLineBreak},
    {kVkTab, E::ecTab},
    {kShift | kVkTab, E::ecShiftTab},
    {kCtrl | 'A', E::ecSelectAll},
    {kCtrl | kShift | 'B', E::ecMatchBracket},
    {kCtrl | 'C', E::ecCopy},
    {kCtrl | kShift | 'C', E::ecColumnSelect},
    {kCtrl | kShift | 'I', E::ecBlockIndent},
    {kCtrl | kShift | 'L', E::ecLineSelect},
    {kCtrl | 'M', E::ecLineBreak},
    {kCtrl | 'N', E::ecInsertLine},
    {kCtrl | kShift | 'N', E::ecNormalSelect},
    {kCtrl | 'T', E::ecDeleteWord},
    {kCtrl | kShift | 'U', E::ecBlockUnindent},
    {kCtrl | 'V', E::ecPaste},
    {kCtrl | 'X', E::ecCut},
    {kCtrl | 'Y', E::ecDeleteLine},
    {kCtrl | kShift | 'Y', E::ecDeleteEOL},
    {kCtrl | 'Z', E::ecUndo},
    {kCtrl | kShift | 'Z', E::ecRedo},
    {kCtrl | '0', E::ecGotoMarker0},
    {kCtrl | '1', E::ecGotoMarker1},
    {kCtrl | '2', E::ecGotoMarker2},
    {kCtrl | '3', E::ecGotoMarker3},
    {kCtrl | '4', E::ecGotoMarker4},
    {kCtrl | '5', E::ecGotoMarker5},
    {kCtrl | '6', E::ecGotoMarker6},
    {kCtrl | '7', E::ecGotoMarker7},
    {kCtrl | '8', E::ecGotoMarker8},
    {kCtrl | '9', E::ecGotoMarker9},
    {kCtrl | kShift | '0', E::ecSetMarker0},
    {kCtrl | kShift | '1', E::ecSetMarker1},
    {kCtrl | kShift | '2', E::ecSetMarker2},
    {kCtrl | kShift | '3', E::ecSetMarker3},
    {kCtrl | kShift | '4', E::ecSetMarker4},
    {kCtrl | kShift | '5', E::ecSetMarker5},
    {kCtrl | kShift | '6', E::ecSetMarker6},
    {kCtrl | kShift | '7', E::ecSetMarker7},
    {kCtrl | kShift | '8', E::ecSetMarker8},
    {kCtrl | kShift | '9', E::ecSetMarker9},
    {kAlt | kVkBack, E::ecUndo},
    {kShift | kAlt | kVkBack, E::ecRedo},
}};
// clang-format on

// Virtual-key codes beside their Qt keys; letters and digits are the same
// in both and need no row.
struct KeyPair {
  std::uint16_t vk;
  Qt::Key key;
};
// Searched in both directions, so the order matters. Return and Enter share a code: a search by Qt
// key finds either row and gives 0x0D, while a search by code stops at the first row, Return. With
// the Enter row first, ShortcutToQt would answer Enter instead.
constexpr std::array<KeyPair, 14> kKeys = {{
    {kVkBack, Qt::Key_Backspace},
    {kVkTab, Qt::Key_Tab},
    {kVkReturn, Qt::Key_Return},
    {kVkPrior, Qt::Key_PageUp},
    {kVkNext, Qt::Key_PageDown},
    {kVkEnd, Qt::Key_End},
    {kVkHome, Qt::Key_Home},
    {kVkLeft, Qt::Key_Left},
    {kVkUp, Qt::Key_Up},
    {kVkRight, Qt::Key_Right},
    {kVkDown, Qt::Key_Down},
    {kVkInsert, Qt::Key_Insert},
    {kVkDelete, Qt::Key_Delete},
    {kVkReturn, Qt::Key_Enter},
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

// The key code without modifiers, or 0 for a key that has none here. The tests go from the most
// certain source to the least: the physical digit key, then Qt's own key value, then the table,
// and last the guess from a shifted character.
std::uint16_t VirtualKey(const QKeyEvent& event) {
  const int key = event.key();
  const quint32 scan = event.nativeScanCode();
  // With Shift or another layout, key() may name the character and not the digit, so Ctrl+Shift+1
  // can arrive as an exclamation mark. The scan code still tells which key was pressed. A code
  // outside the row, such as 0 where none is reported, falls through to the tests below.
  if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0 &&
      scan >= kFirstDigitScanCode && scan <= kLastDigitScanCode) {
    // Scan code 10 gives (0 + 1) % 10 = 1, and 19 gives 10 % 10 = 0, which puts the 0 key after 9.
    return static_cast<std::uint16_t>('0' + (scan - kFirstDigitScanCode + 1) % 10);
  }
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
    return static_cast<std::uint16_t>(key);
  }
  // Qt reports Shift+Tab as a key of its own. It becomes plain Tab here, and ShortcutFromKeyEvent
  // adds the Shift flag.
  if (key == Qt::Key_Backtab) {
    return kVkTab;
  }
  for (const KeyPair& pair : kKeys) {
    if (pair.key == key) {
      return pair.vk;
    }
  }
  // The index in the array is the digit: the exclamation mark is at 1 and the right parenthesis at
  // 0. Shift must be down, so a layout that has such a character on an unshifted key doesn't have
  // it taken for a digit.
  const auto shifted = std::find(kShiftedDigits.begin(), kShiftedDigits.end(), key);
  if (shifted != kShiftedDigits.end() && (event.modifiers() & Qt::ShiftModifier) != 0) {
    return static_cast<std::uint16_t>('0' + (shifted - kShiftedDigits.begin()));
  }
  return 0;
}

}  // namespace

// The span points at a constant with static storage, so it stays valid as long as the program
// runs.
std::span<const TSynEditKeyBinding> SynEditKeyBindings() {
  return kBindings;
}

// The whole number must match, modifiers included: Ctrl+Shift+A finds nothing although Ctrl+A is
// bound. No row has shortcut 0, so an unknown key from ShortcutFromKeyEvent gives nullopt.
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
  // Leaves before any flag is added, so that Ctrl pressed alone gives 0 and not a bare 0x4000.
  if (vk == 0) {
    return 0;
  }
  std::uint16_t shortcut = vk;
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  // Backtab counts as Shift even if the event doesn't carry the modifier, so it gives 0x2009, the
  // shortcut of ecShiftTab.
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

// The way back from a table shortcut to a Qt key, nullopt when the key code is unknown. Shift+Tab
// comes back as Tab with Shift, not as Backtab.
std::optional<QKeyCombination> ShortcutToQt(std::uint16_t shortcut) {
  const std::uint16_t vk = shortcut & static_cast<std::uint16_t>(~kModifiers);
  Qt::Key key = Qt::Key_unknown;
  // The codes in kKeys end at 0x2E, below '0' at 0x30, so this test can't take one of them for a
  // letter or digit.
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

// The name comes from Qt's meta-object data, which owns the string, so the caller must not free
// it. A value that is no enumerator gives a null pointer.
const char* SynEditCommandName(TSynEditorCommand command) {
  return QMetaEnum::fromType<TSynEditorCommand>().valueToKey(static_cast<int>(command));
}

}  // namespace morvanta::ui
