#include "morvanta/TextStream.h"

namespace morvanta {

LineList SplitLines(std::string_view text) {
  LineList lines;
  if (text.empty()) {
    return lines;
  }
  std::size_t pos = 0;
  for (;;) {
    const std::size_t end = pos + FindLineEnd(text.substr(pos));
    if (end == text.size()) {
      lines.emplace_back(text.substr(pos));
      return lines;
    }
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
}

}  // namespace morvanta
