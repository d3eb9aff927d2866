// SPDX-License-Identifier: GPL-3.0-or-later
// The host of the C interface (morvanta.h) in WebAssembly: its readers and
// its reports are the JavaScript functions of web/WasmHost.js, which
// answer for the stripper whose number they are given.

#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>

#include "morvanta/morvanta.h"

extern "C" {
char* morvanta_js_read_file(void* id, const char* path, std::size_t* size, int* failed);
char* morvanta_js_find_include(void* id, const char* name, const char* from, std::size_t* size,
                               int* failed);
void morvanta_js_report(void* id, int kind, const char* path, const char* message);

// morvanta_begin with the JavaScript host of number `id`: it reads files
// where the engine looks for include files (`reads`), or it finds them by
// a reader of its own (`finds`), or neither.
EMSCRIPTEN_KEEPALIVE int morvanta_js_begin(const morvanta_settings* settings, const char* input,
                                           std::uintptr_t id, int reads, int finds,
                                           morvanta_stripper** out) {
  const morvanta_host host{
      .context = reinterpret_cast<void*>(id),
      .read_file = reads != 0 ? morvanta_js_read_file : nullptr,
      .find_include = finds != 0 ? morvanta_js_find_include : nullptr,
      .report = morvanta_js_report,
  };
  return morvanta_begin(settings, input, &host, out);
}
}
