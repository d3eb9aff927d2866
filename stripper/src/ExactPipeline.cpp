// SPDX-License-Identifier: GPL-3.0-or-later
// The exact engine's start: the mode, the symbols and the policies its
// options give.
#include "ExactPipeline.h"

#include <utility>

namespace morvanta {

// Both public constructors end here. The mode becomes two separate flags: Fpc and ObjFpc set
// `nesting_`, while MacPas sets only `macPas_`.
ExactPipeline::ExactPipeline(bool cutEmptyLines, Dialect dialect, std::shared_ptr<Run> run)
    : cutEmpty_(cutEmptyLines),
      nesting_(NestsComments(dialect)),
      macPas_(dialect == Dialect::MacPas),
      run_(std::move(run)) {}

ExactPipeline::ExactPipeline(bool cutEmptyLines, Dialect dialect)
    : ExactPipeline(cutEmptyLines, dialect, NewRun({})) {}

ExactPipeline::ExactPipeline(const StripOptions& options)
    : ExactPipeline(options.cutEmptyLines, options.dialect, NewRun(options)) {
  inAsm_ = options.asmBody;
  // Input that starts inside an asm block never shows the block's opening, so the open block's
  // reader is set here along with the mode.
  intelAsm_ = blockIntel_ = options.intelAsm;
  if (options.pastHeader) {
    header_.set_stage(ModuleHeader::Stage::Done);
  }
  caretUnknown_ = options.caretUnknown;
  policy_ = KeepPolicy(options);
  out_.KeepPositions(options.keepPositions);
  for (const std::string& define : options.defines) {
    // Only a define with a macro text matters here: "Foo:=1" hands on ":=1", the form a {$define}
    // leaves after its name, and a plain "Foo" is passed over. A text not surely harmless leaves
    // the whole input unchanged.
    if (const std::size_t at = define.find(":="); at != std::string::npos) {
      ApplyMacro(std::string_view(define).substr(at), false);
    }
  }
}

}  // namespace morvanta
