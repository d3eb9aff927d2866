// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How far the module header has come, as far as it decides where {$mode}
// and {$modeswitch} still count: before the first token, or for a program
// or library up to the token after its header, for a unit up to the token
// after "interface".

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvanta {

class ModuleHeader {
 public:
  enum class Stage : std::uint8_t { Start, Program, Unit, AfterHeader, Done };

  // Notes the byte at `i` of `line`, which is code: a token's start moves
  // the header on.
  void Note(std::string_view line, std::size_t i) noexcept;

  // Before the first token of the input.
  bool AtStart() const noexcept { return stage_ == Stage::Start; }
  // Past where a mode directive counts.
  bool Done() const noexcept { return stage_ == Stage::Done; }

  Stage stage() const noexcept { return stage_; }
  void set_stage(Stage stage) noexcept { stage_ = stage; }

 private:
  Stage stage_ = Stage::Start;
};

}  // namespace morvanta
