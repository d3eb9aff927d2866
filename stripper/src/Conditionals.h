// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Conditional compilation as far as the exact engine follows it: the
// symbols the compiler knows, and the stack of open {$if...} blocks, as the
// compiler's preprocessor stack (scanner.pas) keeps them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvanta {

// The symbols the compiler defines before it reads a line, upper case.
std::span<const std::string_view> PredefinedSymbols() noexcept;

// The symbols defined and undefined so far, beside the compiler's own.
// Names compare without regard to ASCII case, as the compiler's do. Every
// operation costs the length of the name, whatever the number of symbols.
class Symbols {
 public:
  // `defines` count as defined, as the compiler's -d gives them.
  explicit Symbols(const std::vector<std::string>& defines = {});

  void Define(std::string_view name);
  void Undefine(std::string_view name);
  // Whether `name` is defined; nullopt where the compiler's answer is not
  // known here (an FPC_ symbol it sets by mode or feature).
  std::optional<bool> IsDefined(std::string_view name) const;

  // Hears, while set, every answer `IsDefined` gives and every define and
  // undefine, changing or not: what an include file consulted and did, so
  // that it can be done again without reading it.
  class Observer {
   public:
    virtual void Asked(const std::string& upper, std::optional<bool> answer) = 0;
    virtual void Set(const std::string& upper, bool defined) = 0;

   protected:
    ~Observer() = default;
  };
  void Observe(Observer* observer) noexcept { observer_ = observer; }
  // As `IsDefined` and `Define` or `Undefine`, for a name in upper case,
  // unheard.
  std::optional<bool> Lookup(const std::string& upper) const;
  void Set(const std::string& upper, bool defined);

  // The changes made between `Mark` and `ChangesSince`, in order: made
  // again in the state of the mark, they lead to the same state. Kept
  // only while a mark is open.
  struct Change {
    std::string name;  // upper case
    bool defined;
  };
  std::size_t Mark() noexcept;
  std::vector<Change> ChangesSince(std::size_t mark);
  void Replay(const std::vector<Change>& changes);

  // A fingerprint of the whole set, kept up to date with every change.
  std::uint64_t Fingerprint() const noexcept { return fingerprint_; }

 private:
  void Heard(const std::string& upper, bool defined);

  std::unordered_map<std::string, bool> set_;  // by upper-case name
  std::uint64_t fingerprint_ = 0;
  Observer* observer_ = nullptr;
  std::vector<Change> log_;
  std::size_t marks_ = 0;  // open marks
};

// The value of the condition of an {$if} or {$elseif}, as the compiler
// evaluates it (parse_compiler_expr in scanner.pas): defined(), undefined(),
// not, and, or, xor, parentheses, integers, true and false, the version
// macros FPC_VERSION, FPC_RELEASE, FPC_PATCH and FPC_FULLVERSION, and the
// comparisons and arithmetic between them. Nullopt where the value cannot
// be known here (another function, a macro, a constant of the program, a
// string), unless the rest decides it (true or anything is true).
std::optional<bool> EvaluateCondition(std::string_view expression, const Symbols& symbols);

// The open {$ifdef}, {$ifndef}, {$if} and {$ifopt} blocks, innermost on top.
// Whether the compiler compiles the text at hand is known at once, however
// deep the blocks are nested.
class Conditionals {
 public:
  // A new block whose condition holds, does not, or is not known here.
  void Open(std::optional<bool> holds);
  void Else();
  // An {$elseif} whose condition holds, does not, or is not known here.
  void ElseIf(std::optional<bool> holds);
  void Close();

  // Whether any block is open here: an {$else} or {$endif} with none
  // closes one its includer opened.
  bool AnyOpen() const noexcept { return !open_.empty(); }
  // Whether the compiler may or may not compile what follows: an open
  // block's condition is not known here.
  bool Undecided() const noexcept { return notActive_ != 0 && skipped_ == 0; }
  // Whether the compiler compiles what follows: every open block is in
  // its active branch.
  bool Compiled() const noexcept { return notActive_ == 0; }
  // Whether the compiler surely skips what follows: some open block is in
  // a branch known not to be taken. It then reads the text by its skip
  // routine's rules, not as code.
  bool Skipped() const noexcept { return skipped_ != 0; }
  // Whether the compiler evaluates the condition of an {$elseif} here,
  // rather than skipping over it as text.
  bool EvaluatesElseIf() const noexcept {
    return !open_.empty() && open_.back() == Branch::NotYet && notActive_ == 1;
  }

 private:
  enum class Branch : std::uint8_t { Active, NotYet, Done, Unknown };
  static bool Skips(Branch branch) noexcept {
    return branch == Branch::NotYet || branch == Branch::Done;
  }
  void Set(Branch branch);

  std::vector<Branch> open_;
  std::size_t notActive_ = 0;  // open blocks not in their active branch
  std::size_t skipped_ = 0;    // open blocks in a branch known not taken
};

}  // namespace morvanta
