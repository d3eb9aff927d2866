// SPDX-License-Identifier: GPL-3.0-or-later
// The page as one file: the worker (the package, the wasm inside) bundled
// into a string, the page's script around it, both inlined in the HTML.
//   node web/page/build.mjs PACKAGE_DIR OUTPUT_HTML [HOME_PAGE]
import { build } from 'esbuild';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const [packageDir, output, homePage = 'http://example.com/quillfen/'] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
const common = {
  bundle: true,
  write: false,
  minify: true,
  format: 'iife',
  platform: 'browser',
  target: ['es2022'],
  legalComments: 'none',
  logLevel: 'warning',
};

const worker = await build({
  ...common,
  entryPoints: [join(here, 'worker.js')],
  alias: { morvanta: packageDir },
});
const page = await build({
  ...common,
  entryPoints: [join(here, 'main.js')],
  loader: { '.pas': 'text' },
  define: {
    WORKER_SOURCE: JSON.stringify(worker.outputFiles[0].text),
    HOME_PAGE: JSON.stringify(homePage),
  },
});
// A warning here is a likely fault, as a compiler's is.
if (worker.warnings.length + page.warnings.length > 0) {
  throw new Error('the bundles have warnings (above)');
}
const script = page.outputFiles[0].text;
// An inline script ends at the first "</script", wherever it stands.
if (/<\/script/i.test(script)) {
  throw new Error('the bundle holds "</script" and cannot be inlined');
}
const html = readFileSync(join(here, 'index.html'), 'utf8');
writeFileSync(
  output,
  html.replace('/*SCRIPT*/', () => script),
);
