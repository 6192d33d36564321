#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan+UBSan) and runs fuzz/run.sh: every
# corpus input is replayed, then every target is fuzzed for a bounded time.
#   fuzz/ci.sh BUILD_DIR [SECONDS_PER_TARGET]
# SECONDS_PER_TARGET defaults to TAZU_FUZZ_SECONDS, else 15.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build_dir="${1:?usage: fuzz/ci.sh BUILD_DIR [SECONDS]}"
seconds="${2:-${TAZU_FUZZ_SECONDS:-15}}"
jobs="${TAZU_JOBS:-$(nproc)}"

"$root/scripts/setup-debian.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DTAZU_FUZZ=ON -DTAZU_BUILD_TESTS=OFF
cmake --build "$build_dir" -j"$jobs" --target tazu_fuzz
"$here/run.sh" "$build_dir" "$seconds"
