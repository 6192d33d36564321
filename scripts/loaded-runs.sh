#!/usr/bin/env bash
# Runs the whole test suite several times in a row on a machine kept busy, to
# show that no test depends on a quiet machine.
#   scripts/loaded-runs.sh [-c CORES] [-n RUNS] [BUILD_DIR]
# CORES is a CPU list as taskset takes it (default: every core, e.g. 0-3 or
# 0,2,4-7); everything below runs on those cores only, so the rest of the
# machine stays free. With N cores in the list, each run is
#   ctest -j(2N)                    the suite, at twice the cores
#   2N busy loops                   two CPU hogs per core
#   a parallel build (-jN)          of the project in BUILD_DIR-load, cleaned
#                                   and rebuilt in a loop
# RUNS defaults to 10; BUILD_DIR to build/ (built first, before the load
# starts). Each run's output goes to BUILD_DIR/loaded-runs/run-K.log. The
# exit code is 0 only if every run passed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"

usage()
{
    echo "usage: scripts/loaded-runs.sh [-c CORES] [-n RUNS] [BUILD_DIR]" >&2
    exit 2
}

cores="0-$(($(nproc) - 1))"
runs=10
while getopts "c:n:h" option; do
    case "$option" in
    c) cores="$OPTARG" ;;
    n) runs="$OPTARG" ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
[[ $# -le 1 ]] || usage
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || usage
build_dir="$(realpath -m "${1:-$root/build}")"
load_dir="$build_dir-load"

# The number of cores in a list such as 0-3,6,8-9.
count_cores()
{
    local total=0 part from to
    IFS=',' read -ra parts <<<"$1"
    for part in "${parts[@]}"; do
        if [[ "$part" =~ ^([0-9]+)-([0-9]+)$ ]]; then
            from="${BASH_REMATCH[1]}"
            to="${BASH_REMATCH[2]}"
            ((to >= from)) || return 1
            total=$((total + to - from + 1))
        elif [[ "$part" =~ ^[0-9]+$ ]]; then
            total=$((total + 1))
        else
            return 1
        fi
    done
    echo "$total"
}

core_count="$(count_cores "$cores")" || { echo "loaded-runs: not a CPU list: $cores" >&2; exit 2; }
taskset -c "$cores" true 2>/dev/null || { echo "loaded-runs: taskset cannot use CPUs $cores" >&2; exit 2; }
pin=(taskset -c "$cores")

echo "loaded-runs: building $build_dir"
"$here/build.sh" "$build_dir" >/dev/null
echo "loaded-runs: configuring the load build in $load_dir"
cmake -S "$root" -B "$load_dir" -G Ninja >/dev/null

# Every background job gets a process group of its own, so that stopping it
# stops what it started (the compiler processes of the build, say).
set -m
load_groups=()
stop_load()
{
    local group
    for group in "${load_groups[@]}"; do
        kill -- "-$group" 2>/dev/null || true
    done
    for group in "${load_groups[@]}"; do
        wait "$group" 2>/dev/null || true
    done
    load_groups=()
}
trap stop_load EXIT
trap 'exit 130' INT TERM

for ((i = 0; i < 2 * core_count; ++i)); do
    "${pin[@]}" sh -c 'while :; do :; done' &
    load_groups+=("$!")
done
# shellcheck disable=SC2016 # expanded by the inner shell
"${pin[@]}" bash -c '
    while :; do
        cmake --build "$1" --target clean >/dev/null 2>&1 || true
        cmake --build "$1" -j"$2" >/dev/null 2>&1 || true
    done' loaded-build "$load_dir" "$core_count" &
load_groups+=("$!")
echo "loaded-runs: on CPUs $cores ($core_count cores): $((2 * core_count)) hogs, a build with -j$core_count, ctest -j$((2 * core_count))"

log_dir="$build_dir/loaded-runs"
mkdir -p "$log_dir"
passed=0
for ((run = 1; run <= runs; ++run)); do
    log="$log_dir/run-$run.log"
    if "${pin[@]}" ctest --test-dir "$build_dir" -j"$((2 * core_count))" --output-on-failure >"$log" 2>&1; then
        passed=$((passed + 1))
        echo "loaded-runs: run $run passed ($(grep -m1 'tests passed' "$log"))"
    else
        echo "loaded-runs: run $run FAILED (see $log):"
        sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^\s+[0-9]+ - ' || tail -n 5 "$log"
    fi
done
stop_load
echo "loaded-runs: $passed of $runs runs passed"
[[ "$passed" -eq "$runs" ]]
