// SPDX-License-Identifier: GPL-3.0-or-later
#include "Conditionals.h"

#include <algorithm>
#include <functional>

#include "Ascii.h"

namespace morvanta {

namespace {

// What the compiler (3.2.2, x86_64 Linux) defines before it reads a line.
constexpr std::string_view kPredefined[] = {
    "FPC",
    "VER3",
    "VER3_2",
    "VER3_2_2",
    "LINUX",
    "UNIX",
    "HASUNIX",
    "CONSOLE",
    "CPUX86_64",
    "CPUAMD64",
    "CPU64",
    "CPUX64",
    "CPUINT64",
    "ENDIAN_LITTLE",
    "FPC_LITTLE_ENDIAN",
    "FPUSSE64",
    "CPUATHLON64",
    "REGCALL",
    "FPC_HAS_UNICODESTRING",
    "FPC_HAS_CPSTRING",
    "FPC_HAS_TYPE_EXTENDED",
    "FPC_HAS_TYPE_DOUBLE",
    "FPC_HAS_TYPE_SINGLE",
    "FPC_LINK_STATIC",
    "FPC_HAS_FEATURE_SUPPORT",
};

std::string Upper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  return upper;
}

std::uint64_t EntryHash(std::string_view upper, bool defined) {
  const std::uint64_t h = std::hash<std::string_view>{}(upper);
  return (h * 0x9E3779B97F4A7C15ULL) ^ (defined ? 0x5bd1e995ULL : 0xc2b2ae35ULL);
}

}  // namespace

Symbols::Symbols(const std::vector<std::string>& defines) {
  for (const std::string& name : defines) {
    Define(name);
  }
}

std::size_t Symbols::Mark() noexcept {
  ++marks_;
  return log_.size();
}

void Symbols::Set(std::string upper, bool defined) {
  const auto [at, fresh] = set_.try_emplace(upper, defined);
  if (!fresh) {
    if (at->second == defined) {
      return;
    }
    fingerprint_ ^= EntryHash(upper, at->second);
    at->second = defined;
  }
  fingerprint_ ^= EntryHash(upper, defined);
  if (marks_ > 0) {
    log_.push_back({std::move(upper), defined});
  }
}

void Symbols::Define(std::string_view name) {
  Set(Upper(name), true);
}

void Symbols::Undefine(std::string_view name) {
  Set(Upper(name), false);
}

std::optional<bool> Symbols::IsDefined(std::string_view name) const {
  const std::string upper = Upper(name);
  if (const auto known = set_.find(upper); known != set_.end()) {
    return known->second;
  }
  if (std::find(std::begin(kPredefined), std::end(kPredefined), upper) != std::end(kPredefined)) {
    return true;
  }
  // The compiler defines more FPC_ symbols than are listed here, by mode
  // and by feature; guessing them would be guessing the mode.
  if (upper.starts_with("FPC_")) {
    return std::nullopt;
  }
  return false;
}

std::vector<Symbols::Change> Symbols::ChangesSince(std::size_t mark) {
  std::vector<Change> changes(log_.begin() + static_cast<std::ptrdiff_t>(mark), log_.end());
  if (--marks_ == 0) {
    log_.clear();
  }
  return changes;
}

void Symbols::Replay(const std::vector<Change>& changes) {
  for (const Change& change : changes) {
    Set(change.name, change.defined);
  }
}

void Conditionals::Set(Branch branch) {
  Branch& top = open_.back();
  notActive_ += (branch != Branch::Active) - (top != Branch::Active);
  top = branch;
}

void Conditionals::Open(std::optional<bool> holds) {
  // Inside a block the compiler skips, nothing is compiled either way: no
  // branch of this one can become active.
  const Branch branch = !Compiled() ? Branch::Done
                        : !holds    ? Branch::Unknown
                        : *holds    ? Branch::Active
                                    : Branch::NotYet;
  open_.push_back(branch);
  notActive_ += branch != Branch::Active;
}

void Conditionals::Else() {
  if (!open_.empty()) {
    const Branch top = open_.back();
    Set(top == Branch::NotYet ? Branch::Active : top == Branch::Active ? Branch::Done : top);
  }
}

void Conditionals::ElseIf() {
  if (!open_.empty()) {
    const Branch top = open_.back();
    Set(top == Branch::NotYet ? Branch::Unknown : top == Branch::Active ? Branch::Done : top);
  }
}

void Conditionals::Close() {
  if (!open_.empty()) {
    notActive_ -= open_.back() != Branch::Active;
    open_.pop_back();
  }
}

}  // namespace morvanta
