// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "TApplication.h"
#include "Unit1.h"
#include "morvanta/Version.h"

namespace {

constexpr const char* kHelp =
    "Usage: morvanta [OPTION]\n"
    "Open the Morvanta window, which removes comments from Object Pascal\n"
    "(Delphi, Free Pascal) source: paste the source into the left pane and\n"
    "press OK; the right pane shows it without its comments.\n"
    "\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Any other argument is ignored. The window needs a display, X11 or\n"
    "Wayland; where there is none, run it as: xvfb-run morvanta\n"
    "\n"
    "morvanta-strip(1) does the same on files and pipes.\n";

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Whether Qt will find somewhere to show the window. A platform named in
// QT_QPA_PLATFORM, such as offscreen, is taken at its word, except X11's
// without DISPLAY; otherwise X11 or Wayland must be there.
bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0') {
    return std::strncmp(platform, "xcb", 3) != 0 || IsSet("DISPLAY");
  }
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

// Prints `text` and tells whether it all went out.
int Print(const char* text) {
  std::fputs(text, stdout);
  return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  using morvanta::ui::TApplication;
  using morvanta::ui::TForm1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      return Print(kHelp);
    }
    if (arg == "--version") {
      std::printf("morvanta %s\n", morvanta::kVersion);
      return Print(morvanta::kVersionNotice);
    }
  }
  if (!HasDisplay()) {
    std::fputs(
        "morvanta: no display (DISPLAY and WAYLAND_DISPLAY are unset); "
        "run it on a desktop, or as: xvfb-run morvanta\n",
        stderr);
    return EXIT_FAILURE;
  }
  TApplication application(argc, argv);
  // Only the name: a separate display name would be appended to every
  // window title, and the title bar shows the caption alone.
  TApplication::setApplicationName(QStringLiteral("Morvanta"));
  TForm1 Form1;
  Form1.show();
  return TApplication::exec();
}
