#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh BUILD_DIR [extra CMake arguments...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build_dir="${1:?usage: scripts/build.sh BUILD_DIR [cmake args...]}"
shift
jobs="${TAZU_JOBS:-$(nproc)}"

cmake -S "$root" -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir" -j"$jobs"
