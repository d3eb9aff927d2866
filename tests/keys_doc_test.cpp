// SPDX-License-Identifier: GPL-3.0-or-later
// The documented list of keys is the binding table, not a copy that can drift.

#include <gtest/gtest.h>

#include <QKeySequence>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "SynEditKeys.h"

using namespace morvanta::ui;

namespace {

// One row per command, in table order, with every key bound to it.
std::string KeysMarkdown() {
  // A std::map walks its commands in enum order, so the order in which the table first names them
  // is kept apart here.
  std::vector<TSynEditorCommand> order;
  std::map<TSynEditorCommand, std::vector<std::string>> keys;
  for (const TSynEditKeyBinding& binding : SynEditKeyBindings()) {
    // This test has to come before the push_back below, because operator[] creates the entry and
    // the command would then look already listed.
    if (keys.find(binding.command) == keys.end()) {
      order.push_back(binding.command);
    }
    // A shortcut must have a Qt equivalent, as the optional is dereferenced unchecked.
    // PortableText does not vary with platform or language.
    const QString text =
        QKeySequence(*ShortcutToQt(binding.shortcut)).toString(QKeySequence::PortableText);
    keys[binding.command].push_back(text.toStdString());
  }
  std::string out = "| Command | Keys |\n|---|---|\n";
  for (TSynEditorCommand command : order) {
    out += "| `" + std::string(SynEditCommandName(command)) + "` | ";
    for (std::size_t i = 0; i < keys[command].size(); ++i) {
      out += (i > 0 ? ", " : "") + keys[command][i];
    }
    out += " |\n";
  }
  return out;
}

TEST(KeysDocTest, ListMatchesTheBindingTable) {
  std::ifstream in(MORVANTA_KEYS_DOC, std::ios::binary);
  const std::string doc{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string begin = "<!-- keys:begin -->\n";
  const std::string end = "<!-- keys:end -->";
  // If the file cannot be opened, doc is empty and the marker check below fails.
  const std::size_t from = doc.find(begin);
  const std::size_t to = doc.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // The begin marker takes its line end with it, so the comparison starts at the table's first
  // byte.
  EXPECT_EQ(doc.substr(from + begin.size(), to - from - begin.size()), KeysMarkdown())
      << "Put this between the key markers of docs/keys.md:\n"
      << KeysMarkdown();
}

}  // namespace
