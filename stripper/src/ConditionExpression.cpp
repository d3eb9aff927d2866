// SPDX-License-Identifier: GPL-3.0-or-later
// The conditions of {$if} and {$elseif}, evaluated as the compiler's
// parse_compiler_expr (scanner.pas) does, as far as their values can be
// known here.

#include <cstdint>
#include <functional>
#include <optional>

#include "Ascii.h"
#include "Conditionals.h"

namespace morvanta {

namespace {

// A value of a condition: a number, or a truth; nullopt where not known.
struct Value {
  enum class Kind : std::uint8_t { Unknown, Number, Truth } kind = Kind::Unknown;
  std::int64_t number = 0;
  bool truth = false;
};

constexpr Value Unknown() {
  return {};
}
constexpr Value Number(std::int64_t n) {
  return {Value::Kind::Number, n, false};
}
constexpr Value Truth(bool t) {
  return {Value::Kind::Truth, 0, t};
}

// Recursive descent over the condition, with Pascal's precedence: not and
// unary minus, then * div mod and shl shr, then + - or xor, then the
// comparisons.
class Evaluator {
 public:
  Evaluator(std::string_view text, const Symbols& symbols) : text_(text), symbols_(symbols) {}

  std::optional<bool> Run() {
    const Value value = Comparison();
    Blanks();
    if (at_ != text_.size() || value.kind != Value::Kind::Truth) {
      return std::nullopt;
    }
    return value.truth;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && detail::IsBlank(text_[at_])) {
      ++at_;
    }
  }
  bool Take(std::string_view symbol) {
    Blanks();
    if (text_.substr(at_).starts_with(symbol)) {
      at_ += symbol.size();
      return true;
    }
    return false;
  }
  std::string_view PeekWord() {
    Blanks();
    std::size_t end = at_;
    while (end < text_.size() && detail::IsWordByte(text_[end])) {
      ++end;
    }
    return text_.substr(at_, end - at_);
  }
  bool TakeWord(std::string_view word) {
    if (detail::EqualsNoCase(PeekWord(), word)) {
      at_ += word.size();
      return true;
    }
    return false;
  }

  Value Comparison() {
    const Value left = Sum();
    for (const std::string_view op : {"<>", "<=", ">=", "=", "<", ">"}) {
      if (Take(op)) {
        return Compare(left, Sum(), op);
      }
    }
    return left;
  }

  static Value Compare(const Value& a, const Value& b, std::string_view op) {
    if (a.kind == Value::Kind::Unknown || b.kind == Value::Kind::Unknown || a.kind != b.kind) {
      return Unknown();
    }
    const std::int64_t x = a.kind == Value::Kind::Number ? a.number : a.truth;
    const std::int64_t y = b.kind == Value::Kind::Number ? b.number : b.truth;
    return Truth(op == "="    ? x == y
                 : op == "<>" ? x != y
                 : op == "<"  ? x < y
                 : op == ">"  ? x > y
                 : op == "<=" ? x <= y
                              : x >= y);
  }

  Value Sum() {
    Value left = Product();
    for (;;) {
      if (Take("+") || Take("-")) {
        const bool plus = text_[at_ - 1] == '+';
        const Value right = Product();
        left = left.kind == Value::Kind::Number && right.kind == Value::Kind::Number
                   ? Number(plus ? left.number + right.number : left.number - right.number)
                   : Unknown();
      } else if (TakeWord("or")) {
        left = Logic(left, Product(), 'o');
      } else if (TakeWord("xor")) {
        left = Logic(left, Product(), 'x');
      } else {
        return left;
      }
    }
  }

  Value Product() {
    Value left = Factor();
    for (;;) {
      if (TakeWord("and")) {
        left = Logic(left, Factor(), 'a');
      } else if (Take("*") || TakeWord("div") || TakeWord("mod") || TakeWord("shl") ||
                 TakeWord("shr")) {
        // Arithmetic beyond sums is rare in conditions: not evaluated.
        Factor();
        left = Unknown();
      } else {
        return left;
      }
    }
  }

  // Three-valued: an unknown side does not matter where the other decides.
  static Value Logic(const Value& a, const Value& b, char op) {
    const auto truth = [](const Value& v) -> std::optional<bool> {
      return v.kind == Value::Kind::Truth ? std::optional<bool>(v.truth) : std::nullopt;
    };
    const std::optional<bool> x = truth(a);
    const std::optional<bool> y = truth(b);
    if (op == 'a' && ((x && !*x) || (y && !*y))) {
      return Truth(false);
    }
    if (op == 'o' && ((x && *x) || (y && *y))) {
      return Truth(true);
    }
    if (!x || !y) {
      return Unknown();
    }
    return Truth(op == 'a' ? *x && *y : op == 'o' ? *x || *y : *x != *y);
  }

  Value Factor() {
    if (TakeWord("not")) {
      const Value value = Factor();
      return value.kind == Value::Kind::Truth ? Truth(!value.truth) : Unknown();
    }
    if (Take("-")) {
      const Value value = Factor();
      return value.kind == Value::Kind::Number ? Number(-value.number) : Unknown();
    }
    if (Take("(")) {
      const Value value = Comparison();
      return Take(")") ? value : Unknown();
    }
    Blanks();
    if (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      std::int64_t n = 0;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && n < (1LL << 40)) {
        n = n * 10 + (text_[at_++] - '0');
      }
      return Number(n);
    }
    const std::string_view word = PeekWord();
    if (word.empty()) {
      at_ = text_.size();  // a string or a sign not understood: stop here
      return Unknown();
    }
    at_ += word.size();
    if (detail::EqualsNoCase(word, "defined") || detail::EqualsNoCase(word, "undefined")) {
      return Defined(detail::EqualsNoCase(word, "defined"));
    }
    return Named(word);
  }

  Value Defined(bool defined) {
    const bool paren = Take("(");
    const std::string_view name = PeekWord();
    at_ += name.size();
    if (name.empty() || (paren && !Take(")"))) {
      return Unknown();
    }
    const std::optional<bool> known = symbols_.IsDefined(name);
    return known ? Truth(*known == defined) : Unknown();
  }

  static Value Named(std::string_view word) {
    struct Known {
      std::string_view name;
      Value value;
    };
    static constexpr Known kKnown[] = {
        {"true", Truth(true)},      {"false", Truth(false)},  {"fpc_version", Number(3)},
        {"fpc_release", Number(2)}, {"fpc_patch", Number(2)}, {"fpc_fullversion", Number(30202)},
    };
    for (const Known& known : kKnown) {
      if (detail::EqualsNoCase(word, known.name)) {
        return known.value;
      }
    }
    return Unknown();  // a macro, a constant or a function of the program
  }

  std::string_view text_;
  const Symbols& symbols_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<bool> EvaluateCondition(std::string_view expression, const Symbols& symbols) {
  return Evaluator(expression, symbols).Run();
}

}  // namespace morvanta
