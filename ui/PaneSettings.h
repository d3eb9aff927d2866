// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>

namespace morvanta::ui {

class TSynEdit;
class TSynPasSyn;

// The settings both panes share, as the form stores them: the fixed
// "Courier New" font, no gutter, an I-beam over the text, editable, and
// drawn through `highlighter` with comments in green. One routine, so the
// panes cannot drift apart.
void ConfigurePanes(TSynPasSyn& highlighter, std::initializer_list<TSynEdit*> panes);

}  // namespace morvanta::ui
