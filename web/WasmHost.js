// SPDX-License-Identifier: GPL-3.0-or-later
// The JavaScript side of web/WasmHost.cpp: the package puts `host` on the
// module, an object whose readFile, findInclude and report answer for the
// stripper whose number they are given.
mergeInto(LibraryManager.library, {
  morvanta_js_read_file: function (id, path, sizeAt, failedAt) {
    return Module['host'].readFile(id, UTF8ToString(path), sizeAt, failedAt);
  },
  morvanta_js_find_include: function (id, name, from, sizeAt, failedAt) {
    return Module['host'].findInclude(id, UTF8ToString(name), UTF8ToString(from), sizeAt, failedAt);
  },
  morvanta_js_report: function (id, kind, path, message) {
    Module['host'].report(id, kind, UTF8ToString(path), UTF8ToString(message));
  },
});
