#!/usr/bin/env bash
# Installs what a fresh Debian (12 or later) lacks to build and test the
# server. Only missing packages are installed, without questions; needs root
# or sudo when something is missing. The RakNet source itself is fetched by
# the CMake configure step (through npm) and cached in ~/.cache/tazu. The
# browser test's driver, playwright-core, goes into tests/browser/node_modules
# at the version its package-lock.json names (it drives Debian's chromium).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# package:command pairs; a package without a command is checked with dpkg.
wanted=(
  cmake:cmake
  ninja-build:ninja
  g++:g++
  g++-multilib:
  clang:clang
  libclang-rt-dev:
  npm:npm
  patch:patch
  googletest:
  libgtest-dev:
  libgmock-dev:
  libbenchmark-dev:
  liblua5.4-dev:
  zlib1g-dev:
  libsystemd-dev:
  pkg-config:pkg-config
  libboost-dev:
  nlohmann-json3-dev:
  libsodium-dev:
  prometheus-cpp-dev:
  chromium:chromium
  # The Debian package and its tests: dpkg-shlibdeps, lintian, the unit
  # checks of systemd-analyze (which asks man for the unit's manual pages),
  # logrotate for the rotation snippet and strace, which holds the server's
  # system calls and files against the unit's sandbox.
  dpkg-dev:dpkg-shlibdeps
  lintian:lintian
  systemd:systemd-analyze
  man-db:man
  logrotate:
  strace:strace
)

missing=()
for entry in "${wanted[@]}"; do
  package="${entry%%:*}"
  command="${entry#*:}"
  if [[ -n "$command" ]]; then
    command -v "$command" >/dev/null 2>&1 && continue
  else
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" && continue
  fi
  missing+=("$package")
done

install_debian_packages() {
  if [[ ${#missing[@]} -eq 0 ]]; then
    echo "setup-debian: every Debian package needed is installed"
    return 0
  fi
  local sudo
  if [[ $(id -u) -eq 0 ]]; then
    sudo=()
  elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
  else
    echo "setup-debian: missing ${missing[*]}; run this script as root or install sudo" >&2
    exit 1
  fi
  echo "setup-debian: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# The npm packages of tests/browser, exactly as locked; nothing when the
# locked version is there already.
install_browser_driver() {
  local dir="$root/tests/browser"
  local want have
  want="$(node -p "require('$dir/package-lock.json').packages['node_modules/playwright-core'].version")"
  have="$(node -p "try { require('$dir/node_modules/playwright-core/package.json').version } catch (e) { '' }")"
  if [[ "$want" == "$have" ]]; then
    echo "setup-debian: playwright-core $have is installed"
    return 0
  fi
  echo "setup-debian: installing playwright-core $want into tests/browser/node_modules"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
}

install_debian_packages
install_browser_driver
