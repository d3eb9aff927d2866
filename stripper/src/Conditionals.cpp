// SPDX-License-Identifier: GPL-3.0-or-later
#include "Conditionals.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "Ascii.h"

namespace morvanta {

namespace {

// What the compiler (3.2.2, x86_64 Linux, its default mode) defines before
// it reads a line, as `fpc -va` lists it.
constexpr std::string_view kPredefined[] = {
    "CONSOLE",
    "CPU64",
    "CPUAMD64",
    "CPUATHLON64",
    "CPUINT64",
    "CPUX64",
    "CPUX86_64",
    "CPUX86_HAS_CMOV",
    "CPUX86_HAS_SSE2",
    "CPUX86_HAS_SSEUNIT",
    "ENDIAN_LITTLE",
    "FPC",
    "FPC_ABI_DEFAULT",
    "FPC_DYNARRAYCOPY_FIXED",
    "FPC_HAS_CEXTENDED",
    "FPC_HAS_CONSTREF",
    "FPC_HAS_CPSTRING",
    "FPC_HAS_FEATURE_ANSISTRINGS",
    "FPC_HAS_FEATURE_CLASSES",
    "FPC_HAS_FEATURE_COMMANDARGS",
    "FPC_HAS_FEATURE_CONSOLEIO",
    "FPC_HAS_FEATURE_DYNARRAYS",
    "FPC_HAS_FEATURE_DYNLIBS",
    "FPC_HAS_FEATURE_EXCEPTIONS",
    "FPC_HAS_FEATURE_EXITCODE",
    "FPC_HAS_FEATURE_FILEIO",
    "FPC_HAS_FEATURE_HEAP",
    "FPC_HAS_FEATURE_INITFINAL",
    "FPC_HAS_FEATURE_OBJECTIVEC1",
    "FPC_HAS_FEATURE_OBJECTS",
    "FPC_HAS_FEATURE_PROCESSES",
    "FPC_HAS_FEATURE_RANDOM",
    "FPC_HAS_FEATURE_RESOURCES",
    "FPC_HAS_FEATURE_RTTI",
    "FPC_HAS_FEATURE_SOFTFPU",
    "FPC_HAS_FEATURE_STACKCHECK",
    "FPC_HAS_FEATURE_SUPPORT",
    "FPC_HAS_FEATURE_TEXTIO",
    "FPC_HAS_FEATURE_THREADING",
    "FPC_HAS_FEATURE_UNICODESTRINGS",
    "FPC_HAS_FEATURE_VARIANTS",
    "FPC_HAS_FEATURE_WIDESTRINGS",
    "FPC_HAS_INDIRECT_ENTRY_INFORMATION",
    "FPC_HAS_INTERNAL_ABS_INT64",
    "FPC_HAS_INTERNAL_ABS_LONG",
    "FPC_HAS_INTERNAL_BSF",
    "FPC_HAS_INTERNAL_BSR",
    "FPC_HAS_INTERNAL_ROX",
    "FPC_HAS_INTERNAL_SAR",
    "FPC_HAS_MEMBAR",
    "FPC_HAS_OPERATOR_ENUMERATOR",
    "FPC_HAS_RESSTRINITS",
    "FPC_HAS_RIP_RELATIVE",
    "FPC_HAS_TYPE_DOUBLE",
    "FPC_HAS_TYPE_EXTENDED",
    "FPC_HAS_TYPE_SINGLE",
    "FPC_HAS_UNICODESTRING",
    "FPC_HAS_WINLIKERESOURCES",
    "FPC_LINK_STATIC",
    "FPC_LITTLE_ENDIAN",
    "FPC_RTTI_PACKSET1",
    "FPC_SETBASE_USED",
    "FPC_STATICRIPFIXED",
    "FPC_VARIANTCOPY_FIXED",
    "FPC_WIDESTRING_EQUAL_UNICODESTRING",
    "FPUSSE64",
    "HASUNIX",
    "INTERNAL_BACKTRACE",
    "LINUX",
    "REGCALL",
    "STR_CONCAT_PROCS",
    "UNIX",
    "VER3",
    "VER3_2",
    "VER3_2_2",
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

std::span<const std::string_view> PredefinedSymbols() noexcept {
  return kPredefined;
}

Symbols::Symbols(const std::vector<std::string>& defines) {
  for (const std::string& define : defines) {
    // NAME:=text is a macro as fpc -d takes it, and defines NAME.
    Define(std::string_view(define).substr(0, define.find(":=")));
  }
}

void Symbols::Set(const std::string& upper, bool defined) {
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
    log_.push_back({upper, defined});
  }
}

std::size_t Symbols::Mark() noexcept {
  ++marks_;
  return log_.size();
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

void Symbols::Heard(const std::string& upper, bool defined) {
  if (observer_ != nullptr) {
    observer_->Set(upper, defined);
  }
  Set(upper, defined);
}

void Symbols::Define(std::string_view name) {
  Heard(Upper(name), true);
}

void Symbols::Undefine(std::string_view name) {
  Heard(Upper(name), false);
}

std::optional<bool> Symbols::IsDefined(std::string_view name) const {
  const std::string upper = Upper(name);
  const std::optional<bool> answer = Lookup(upper);
  if (observer_ != nullptr) {
    observer_->Asked(upper, answer);
  }
  return answer;
}

std::optional<bool> Symbols::Lookup(const std::string& upper) const {
  if (const auto known = set_.find(upper); known != set_.end()) {
    return known->second;
  }
  // Asked of nearly every {$ifdef}: a hash lookup, not a walk over the list.
  static const std::unordered_set<std::string_view> predefined(std::begin(kPredefined),
                                                               std::end(kPredefined));
  if (predefined.contains(upper)) {
    return true;
  }
  // The compiler defines more FPC_ symbols than are listed here, by mode
  // and by feature; guessing them would be guessing the mode.
  if (upper.starts_with("FPC_")) {
    return std::nullopt;
  }
  return false;
}

void Conditionals::Set(Branch branch) {
  Branch& top = open_.back();
  notActive_ += (branch != Branch::Active) - (top != Branch::Active);
  skipped_ += Skips(branch) - Skips(top);
  top = branch;
}

void Conditionals::Open(std::optional<bool> holds) {
  // Inside a block the compiler skips, no branch of this one can become
  // active; inside one it may or may not skip, none is known to.
  const Branch branch = Skipped()               ? Branch::Done
                        : !Compiled() || !holds ? Branch::Unknown
                        : *holds                ? Branch::Active
                                                : Branch::NotYet;
  open_.push_back(branch);
  notActive_ += branch != Branch::Active;
  skipped_ += Skips(branch);
}

void Conditionals::Else() {
  if (!open_.empty()) {
    const Branch top = open_.back();
    Set(top == Branch::NotYet ? Branch::Active : top == Branch::Active ? Branch::Done : top);
  }
}

void Conditionals::ElseIf(std::optional<bool> holds) {
  if (open_.empty()) {
    return;
  }
  const Branch top = open_.back();
  if (top == Branch::NotYet) {
    Set(!holds ? Branch::Unknown : *holds ? Branch::Active : Branch::NotYet);
  } else if (top == Branch::Active) {
    Set(Branch::Done);
  }
}

void Conditionals::Close() {
  if (!open_.empty()) {
    notActive_ -= open_.back() != Branch::Active;
    skipped_ -= Skips(open_.back());
    open_.pop_back();
  }
}

}  // namespace morvanta
