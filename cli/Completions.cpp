// SPDX-License-Identifier: GPL-3.0-or-later
#include "Completions.h"

#include <string_view>

namespace morvanta::cli {

namespace {

constexpr std::string_view kMade = "made from morvanta-strip's option table; do not edit";

std::string Joined(std::span<const std::string_view> words, std::string_view between) {
  std::string out;
  for (const std::string_view word : words) {
    if (!out.empty()) {
      out += between;
    }
    out += word;
  }
  return out;
}

// `text` inside single quotes for any of the three shells.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

bool TakesValue(const OptionEntry& option) {
  return option.value != OptionEntry::Value::None;
}

}  // namespace

std::string BashCompletion(std::span<const OptionEntry> table) {
  std::string words;
  std::string cases;
  for (const OptionEntry& option : table) {
    const std::string dashed = "--" + std::string(option.name);
    const std::string shortDashed =
        option.shortName != 0 ? std::string("-") + option.shortName : "";
    words += " " + dashed + (TakesValue(option) ? "=" : "");
    if (!shortDashed.empty()) {
      words += " " + shortDashed;
    }
    if (!TakesValue(option)) {
      continue;
    }
    // Only where a file name is completed does bash treat the words as
    // names: set for the whole command, it would quote the '=' of
    // "--dialect=" and nothing would complete after it.
    std::string reply = "COMPREPLY=()";
    if (option.value == OptionEntry::Value::File) {
      reply = "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))";
    } else if (option.value == OptionEntry::Value::Folder) {
      reply = "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\"))";
    } else if (!option.choices.empty() && option.value == OptionEntry::Value::List) {
      // Each item of a comma list in turn, after the ones already written.
      reply = "local head=${cur%${cur##*,}}; COMPREPLY=($(compgen -P \"$head\" -W " +
              Quoted(Joined(option.choices, " ")) +
              " -- \"${cur##*,}\")); compopt -o nospace 2>/dev/null";
    } else if (!option.choices.empty()) {
      reply = "COMPREPLY=($(compgen -W " + Quoted(Joined(option.choices, " ")) + " -- \"$cur\"))";
    }
    cases +=
        "    " + dashed + (shortDashed.empty() ? "" : "|" + shortDashed) + ") " + reply + " ;;\n";
  }
  return "# bash completion for morvanta-strip, " + std::string(kMade) +
         ".\n"
         "_morvanta_strip() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  local opt=$prev prefix=\n"
         "  # --opt=value arrives as three words where '=' breaks words, else as one.\n"
         "  if [ \"$cur\" = = ]; then\n"
         "    cur=\n"
         "  elif [ \"$prev\" = = ] && [ \"$COMP_CWORD\" -ge 2 ]; then\n"
         "    opt=${COMP_WORDS[COMP_CWORD-2]}\n"
         "  elif [[ $cur == --*=* ]]; then\n"
         "    opt=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}\n"
         "  fi\n"
         "  case $opt in\n" +
         cases +
         "    *) opt= ;;\n"
         "  esac\n"
         "  if [ -n \"$opt\" ]; then\n"
         "    [ -z \"$prefix\" ] || COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\")\n"
         "    return\n"
         "  fi\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W '" +
         words.substr(1) +
         "' -- \"$cur\"))\n"
         "    [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null\n"
         "    return\n"
         "  fi\n"
         "  compopt -o filenames 2>/dev/null\n"
         "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "}\n"
         "complete -F _morvanta_strip morvanta-strip\n";
}

std::string ZshCompletion(std::span<const OptionEntry> table) {
  std::string out = "#compdef morvanta-strip\n# " + std::string(kMade) + ".\n_arguments -s -S \\\n";
  for (const OptionEntry& option : table) {
    std::string action;
    switch (option.value) {
      case OptionEntry::Value::None:
        break;
      case OptionEntry::Value::File:
        action = ":file:_files";
        break;
      case OptionEntry::Value::Folder:
        action = ":folder:_files -/";
        break;
      case OptionEntry::Value::Word:
        action =
            option.choices.empty() ? ":value: " : ":value:(" + Joined(option.choices, " ") + ")";
        break;
      case OptionEntry::Value::List:
        action = option.choices.empty() ? ":value: "
                                        : ":value:_values -s , " + std::string(option.valueName) +
                                              " " + Joined(option.choices, " ");
        break;
    }
    std::string summary(option.summary);
    for (char& c : summary) {
      if (c == '[' || c == ']') {
        c = c == '[' ? '(' : ')';
      }
    }
    const std::string description = "[" + summary + "]" + action;
    const std::string longForm =
        "--" + std::string(option.name) + (TakesValue(option) ? "=" : "") + description;
    if (option.shortName != 0) {
      out += "  " +
             Quoted("(-" + std::string(1, option.shortName) + " --" + std::string(option.name) +
                    ")" + "-" + std::string(1, option.shortName) + description) +
             " \\\n";
      out += "  " +
             Quoted("(-" + std::string(1, option.shortName) + " --" + std::string(option.name) +
                    ")" + longForm) +
             " \\\n";
    } else {
      out += "  " + Quoted(longForm) + " \\\n";
    }
  }
  return out + "  '*:file:_files'\n";
}

std::string FishCompletion(std::span<const OptionEntry> table) {
  std::string out = "# fish completion for morvanta-strip, " + std::string(kMade) + ".\n";
  for (const OptionEntry& option : table) {
    out += "complete -c morvanta-strip -l " + std::string(option.name);
    if (option.shortName != 0) {
      out += " -s " + std::string(1, option.shortName);
    }
    switch (option.value) {
      case OptionEntry::Value::None:
        break;
      case OptionEntry::Value::File:
        out += " -r -F";
        break;
      case OptionEntry::Value::Folder:
        out += " -x -a '(__fish_complete_directories)'";
        break;
      case OptionEntry::Value::Word:
      case OptionEntry::Value::List:
        out += " -x";
        if (!option.choices.empty()) {
          out += " -a " + Quoted(Joined(option.choices, " "));
        }
        break;
    }
    out += " -d " + Quoted(option.summary) + "\n";
  }
  return out;
}

}  // namespace morvanta::cli
