#!/usr/bin/env bash
# Replays every fuzz target's corpus (seeds and found regression inputs) and
# then fuzzes each target for a bounded time, TAZU_JOBS targets at a time
# (default: the number of cores).
#   fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET] [TARGET...]
# BUILD_DIR is a tree configured with TAZU_FUZZ=ON and built (its
# fuzz/targets.txt lists the targets). SECONDS_PER_TARGET defaults to 20; 0
# only replays. New inputs the fuzzer finds stay in a scratch folder, not in
# the repository; a crash fails the run, and its input is printed and kept
# under BUILD_DIR/fuzz/artifacts/ to be added to fuzz/corpus/TARGET/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS] [TARGET...]}"
# Absolute: the handler targets change their working directory.
build_dir="$(cd "$build_dir" && pwd)"
seconds="${2:-20}"
shift $(( $# >= 2 ? 2 : 1 ))
list="$build_dir/fuzz/targets.txt"
[[ -f "$list" ]] || { echo "no $list: configure with -DTAZU_FUZZ=ON and build target tazu_fuzz" >&2; exit 2; }

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
artifacts="$build_dir/fuzz/artifacts"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$artifacts"

# One target: replay, then fuzz. Its summary line goes to $scratch/NAME.result,
# prefixed "FAILED " when it found a fault; what explains a fault goes to
# $scratch/NAME.err.
run_target() {
  local name="$1" program="$2"
  local corpus="$here/corpus/$name"
  local result="$scratch/$name.result"
  exec 2> "$scratch/$name.err"
  # 1. Replay: every file once.
  if [[ -d "$corpus" ]] && compgen -G "$corpus/*" > /dev/null; then
    if ! "$program" -runs=1 "$corpus"/* > "$scratch/$name.replay.log" 2>&1; then
      echo "::: $name: a corpus input fails" >&2
      tail -40 "$scratch/$name.replay.log" >&2
      echo "FAILED $name (replay)" > "$result"
      return
    fi
  fi
  # 2. Fuzz, unless the family has no handler yet.
  if [[ "$seconds" -eq 0 ]]; then
    echo "$name: replayed" > "$result"
    return
  fi
  if [[ "$name" == handlers_* ]] && [[ "$(TAZU_FUZZ_PROBE=1 "$program" 2>/dev/null || true)" == "0" ]]; then
    echo "$name: no handler yet, replayed only" > "$result"
    return
  fi
  local work="$scratch/$name"
  mkdir -p "$work"
  [[ -d "$corpus" ]] && cp "$corpus"/* "$work"/ 2>/dev/null || true
  local log="$scratch/$name.log"
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 -print_final_stats=1 \
       -artifact_prefix="$artifacts/$name-" "$work" > "$log" 2>&1; then
    echo "::: $name: fuzzing found a fault" >&2
    grep -E "ERROR|SUMMARY|check failed|runtime error|Test unit written" "$log" >&2 || tail -40 "$log" >&2
    echo "FAILED $name" > "$result"
    return
  fi
  local runs rate rss
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
  rss="$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")"
  echo "$name: ${runs:-?} runs in ${seconds}s (${rate:-?}/s, peak ${rss:-?} MB)" > "$result"
}

# Each target is one single-threaded process, so TAZU_JOBS of them (by
# default one per core) run side by side, each for its full time.
jobs="${TAZU_JOBS:-$(nproc)}"
names=()
running=0
while read -r name program; do
  [[ -n "$name" ]] || continue
  if [[ $# -gt 0 ]] && [[ ! " $* " == *" $name "* ]]; then
    continue
  fi
  if [[ $running -ge $jobs ]]; then
    wait -n || true
    running=$((running - 1))
  fi
  names+=("$name")
  run_target "$name" "$program" < /dev/null &
  running=$((running + 1))
done < "$list"
wait

failed=()
summary=()
for name in "${names[@]}"; do
  cat "$scratch/$name.err" >&2
  line="$(cat "$scratch/$name.result" 2>/dev/null || echo "FAILED $name (no result)")"
  if [[ "$line" == FAILED\ * ]]; then
    failed+=("${line#FAILED }")
  else
    summary+=("$line")
  fi
done

[[ ${#summary[@]} -eq 0 ]] || printf '::: %s\n' "${summary[@]}"
if [[ ${#failed[@]} -gt 0 ]]; then
  printf '::: FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
