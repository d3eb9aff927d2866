// SPDX-License-Identifier: GPL-3.0-or-later
// The JavaScript of the page, the package, their tests and the scripts:
// eslint's recommended rules, with each file's own globals.
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['node_modules/**', '**/*.d.ts', '**/*.ts'] },
  js.configs.recommended,
  {
    languageOptions: { ecmaVersion: 2024, sourceType: 'module', globals: { ...globals.node } },
    rules: { 'no-unused-vars': ['error', { args: 'none' }] },
  },
  { files: ['**/*.cjs'], languageOptions: { sourceType: 'commonjs' } },
  {
    files: ['page/main.js', 'page/Keys.js', 'page/PascalMode.js'],
    languageOptions: { globals: { ...globals.browser } },
  },
  { files: ['page/worker.js'], languageOptions: { globals: { ...globals.worker } } },
  // The functions the page's tests hand to the browser run there.
  { files: ['test/page.test.mjs'], languageOptions: { globals: { ...globals.browser } } },
  // An emscripten library: its names are emscripten's own.
  {
    files: ['WasmHost.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { mergeInto: 'readonly', LibraryManager: 'readonly', UTF8ToString: 'readonly', Module: 'readonly' },
    },
  },
];
