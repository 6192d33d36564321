#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh BUILD_DIR [extra CMake arguments...]
# TAZU_BUILD_TARGETS (space-separated) builds only those targets and what
# they need; by default everything is built.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build_dir="${1:?usage: scripts/build.sh BUILD_DIR [cmake args...]}"
shift
jobs="${TAZU_JOBS:-$(nproc)}"

cmake -S "$root" -B "$build_dir" -G Ninja "$@"
targets=()
if [[ -n "${TAZU_BUILD_TARGETS:-}" ]]; then
  # shellcheck disable=SC2206
  targets=(--target ${TAZU_BUILD_TARGETS})
fi
cmake --build "$build_dir" -j"$jobs" "${targets[@]}"
