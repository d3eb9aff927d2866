// SPDX-License-Identifier: GPL-3.0-or-later
#include "PascalCorpus.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace morvanta::bench {

namespace {

// A tiny fixed generator, so corpora are identical across standard libraries.
class Lcg {
 public:
  explicit Lcg(unsigned seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  template <std::size_t N>
  std::string_view Pick(const std::array<std::string_view, N>& items) {
    return items[Next() % N];
  }

 private:
  std::uint64_t state_;
};

// Names and statements shaped like those of real units (the Free Pascal
// sources average 38 bytes a line).
constexpr std::array<std::string_view, 8> kNames = {"ItemCount",   "CurrentIndex", "SourceBuffer",
                                                    "OwnerObject", "ListItems",    "ResultValue",
                                                    "InputStream", "FileHandle"};
constexpr std::array<std::string_view, 6> kTypes = {"Integer", "string",   "Boolean",
                                                    "TObject", "Cardinal", "Double"};
constexpr std::array<std::string_view, 16> kStatements = {
    "    Result := {NAME} + GetDefaultOffset(Self);",
    "    if ({NAME} > 0) and Assigned(FOnChange) then",
    "      Inc({NAME}, FStepSize);",
    "    for I := 0 to {NAME}.Count - 1 do",
    "    begin",
    "    end;",
    "      WriteLn(StdErr, '{NAME}: ', {NAME});",
    "    F{NAME} := nil; // released by the owner",
    "    {NAME} := Copy(SourceText, StartPos, Length(SourceText) - 1);",
    "    { keep the order: the owner reads it back }",
    "    Assert({NAME} <> nil, 'not assigned in ' + ClassName);",
    "    (* old code: FreeAndNil({NAME}); *)",
    "    try",
    "    finally",
    "      raise EListError.CreateFmt(SListIndexError, [{NAME}]);",
    "    Exit({NAME} div 2); {$IFDEF DEBUG} Dump({NAME}); {$ENDIF}",
};

void Append(std::string& out, std::string_view pattern, std::string_view name) {
  for (std::size_t at = 0;;) {
    const std::size_t hole = pattern.find("{NAME}", at);
    out.append(pattern.substr(at, hole - at));
    if (hole == std::string_view::npos) {
      break;
    }
    out.append(name);
    at = hole + 6;
  }
  out.push_back('\n');
}

}  // namespace

std::string GeneratePascal(std::size_t bytes, unsigned seed) {
  Lcg rng(seed);
  std::string out;
  out.reserve(bytes + 4096);
  for (unsigned unit = 0; out.size() < bytes; ++unit) {
    out += "{******************************************************}\n";
    out += "{ Unit generated for measurements; not meant to build  }\n";
    out += "{******************************************************}\n";
    out += "unit Gen" + std::to_string(unit) + ";\n\n{$mode objfpc}{$H+}\n\ninterface\n\nuses\n";
    out += "  Classes, SysUtils; // runtime\n\ntype\n";
    out += "  TGen" + std::to_string(unit) + " = class(TObject)\n  private\n";
    for (int field = 0; field < 6; ++field) {
      out += "    F";
      out += rng.Pick(kNames);
      out += ": ";
      out += rng.Pick(kTypes);
      out += ";\n";
    }
    out += "  end;\n\nimplementation\n\n";
    for (int routine = 0; routine < 12; ++routine) {
      const std::string_view name = rng.Pick(kNames);
      out += "(*\n  Computes the ";
      out += name;
      out += " of the generator.\n*)\nfunction TGen" + std::to_string(unit) + ".Get";
      out += name;
      out += std::to_string(routine) + "(const S: string): ";
      out += rng.Pick(kTypes);
      out += ";\nvar\n  I: Integer; { loop }\nbegin\n";
      const int statements = 6 + static_cast<int>(rng.Next() % 14);
      for (int s = 0; s < statements; ++s) {
        Append(out, rng.Pick(kStatements), rng.Pick(kNames));
      }
      out += "end;\n\n";
    }
    out += "end.\n\n";
  }
  return out;
}

}  // namespace morvanta::bench
