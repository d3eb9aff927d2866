// SPDX-License-Identifier: GPL-3.0-or-later
#include "Console.h"

#include <cerrno>
#include <cstring>

#include "Files.h"

namespace morvanta::cli {

namespace {

// Length of the well-formed UTF-8 sequence at the front of `s`, or 0.
std::size_t Utf8Length(std::string_view s) {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (s.size() < length || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  // U+0080..U+009F are the C1 controls, which some terminals obey.
  if (length == 2 && lead == 0xC2 && byte(1) <= 0x9F) {
    return 0;
  }
  return length;
}

}  // namespace

std::string EscapeName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const auto c = static_cast<unsigned char>(name.front());
    std::size_t take = 1;
    // Where a backslash separates folders (Windows) it stays, and a name
    // cannot hold a control character there to be told from an escape.
    if (c >= 0x20 && c < 0x7F && (c != '\\' || IsSeparator('\\'))) {
      out.push_back(static_cast<char>(c));
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c >= 0x80 && (take = Utf8Length(name)) != 0) {
      out.append(name.substr(0, take));
    } else {
      take = 1;
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
    name.remove_prefix(take);
  }
  return out;
}

namespace {

// The first error in writing standard output through stdio, an errno value.
int gStdoutError = 0;

}  // namespace

bool PutStandardOutput(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) {
    return true;
  }
  if (gStdoutError == 0) {
    gStdoutError = errno;
  }
  return false;
}

int CloseStandardOutput(Console& console, int status) {
  if (std::fclose(stdout) != 0 && gStdoutError == 0) {
    gStdoutError = errno;
  }
  if (gStdoutError == 0 || gStdoutError == EPIPE) {
    return status;
  }
  console.Error("standard output", std::strerror(gStdoutError));
  return status == kExitOk || status == kExitIncludeMissing ? kExitFileFailed : status;
}

void Console::Error(std::string_view name, std::string_view reason) {
  Note(name, reason);
  failed_ = true;
}

void Console::Note(std::string_view name, std::string_view text) {
  ClearProgress();
  Line(EscapeName(name) + ": " + std::string(text));
}

void Console::Summary(std::string_view text) {
  ClearProgress();
  Line(std::string(text));
}

void Console::Line(std::string text) {
  // Whole, in one write: an unbuffered stream writes each piece of a
  // format on its own, and on Windows each write is a trip to the system.
  text.insert(0, "morvanta-strip: ");
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fflush(err_);
}

void Console::StartProgress(std::size_t totalFiles) {
  progress_ = true;
  total_ = totalFiles;
}

void Console::FileDone(std::uintmax_t bytes) {
  if (!progress_) {
    return;
  }
  ++done_;
  bytes_ += static_cast<double>(bytes);
  std::fprintf(err_, "\r\033[Kmorvanta-strip: %zu/%zu files, %.1f MB", done_, total_,
               bytes_ / (1024.0 * 1024.0));
  std::fflush(err_);
}

void Console::ClearProgress() {
  if (progress_ && done_ > 0) {
    std::fputs("\r\033[K", err_);
  }
}

void Console::EndProgress() {
  if (progress_ && done_ > 0) {
    std::fputs("\n", err_);
  }
  progress_ = false;
}

}  // namespace morvanta::cli
