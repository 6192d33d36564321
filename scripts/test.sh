#!/usr/bin/env bash
# Installs what is missing, builds and runs the test suite.
#   scripts/test.sh [BUILD_DIR] [extra CMake arguments...]
# BUILD_DIR defaults to build/. CTest arguments (a subset with -R, say) can be
# given in TAZU_CTEST_ARGS; TAZU_JOBS overrides the parallelism.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build_dir="${1:-$root/build}"
[[ $# -gt 0 ]] && shift
jobs="${TAZU_JOBS:-$(nproc)}"

"$here/setup-debian.sh"
"$here/build.sh" "$build_dir" "$@"
# shellcheck disable=SC2086
ctest --test-dir "$build_dir" -j"$jobs" --output-on-failure ${TAZU_CTEST_ARGS:-}
