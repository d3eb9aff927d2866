# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the project needs that are not yet present.
# Sourced by run.sh and test.sh.

# What the two programs need to build and run; run.sh needs no more.
MORVANTA_PACKAGES=(
  cmake g++ make pkgconf
  qt6-base-dev libqscintilla2-qt6-dev libglib2.0-dev libxcb1-dev
  shared-mime-info fonts-liberation
)

# What the tests, benchmarks, manuals and package need besides.
MORVANTA_TEST_PACKAGES=(
  libgtest-dev libbenchmark-dev xvfb xauth
  help2man desktop-file-utils dpkg-dev lintian vim-tiny openbox xdotool x11-utils patch pre-commit git
  zsh fish
  # The sanitizer and fuzz build, and the C++ formatting check.
  clang-14 libclang-rt-14-dev clang-format-14
)

# What the Windows build of the filter needs, and Wine to run and test it.
MORVANTA_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64)

morvanta_install_deps() {
  local missing=() pkg
  for pkg in "${MORVANTA_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null | grep -qx installed; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing Debian packages: ${missing[*]}; install them as root." >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "Installing Debian packages: ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# Configures and builds into build/; extra arguments go to cmake.
morvanta_build() {
  cmake -S . -B build "$@" >/dev/null
  cmake --build build --parallel "$(nproc)"
}
