// SPDX-License-Identifier: GPL-3.0-or-later
// The host side of the engine's include reader (see MorvantaC.cpp): the
// package puts a function on the module, `readInclude(stripper, name,
// from, sizeAt)`, which answers for the stripper it names.
mergeInto(LibraryManager.library, {
  morvanta_read_include: function (stripper, name, from, sizeAt) {
    return Module['readInclude'](stripper, UTF8ToString(name), UTF8ToString(from), sizeAt);
  },
});
