#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails on a formatting slip or a lint finding: C and C++ against
# .clang-format, JavaScript against prettier and eslint as pinned in
# web/package-lock.json (web/node_modules, from npm ci).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' '*.c' '*.ipp' | xargs -0 clang-format-14 --dry-run -Werror
git ls-files -z '*.js' '*.mjs' '*.cjs' '*.ts' | xargs -0 web/node_modules/.bin/prettier --config web/.prettierrc.json --check --log-level warn
(cd web && node_modules/.bin/eslint --max-warnings 0 .)
