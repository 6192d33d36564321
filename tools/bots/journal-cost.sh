#!/usr/bin/env bash
# What the session journal costs under load: the same bot load (default 100
# bots at 30 Hz, all in view, for 60 s) against tazu-server with the perf
# plugin, once without and once with `journal 1`, on a free loopback port.
# Prints, per run, the server's CPU (tazu-bots --pid) and the perf plugin's
# tick CPU, and for the journalling run the writer thread's CPU and the
# journal's growth per minute, both taken between second 15 and second 55
# of the measured window's minute.
#   tools/bots/journal-cost.sh BUILD_DIR [BOTS [RATE [SECONDS]]]
set -euo pipefail
build="$(cd "${1:?usage: tools/bots/journal-cost.sh BUILD_DIR [BOTS [RATE [SECONDS]]]}" && pwd)"
bots="${2:-100}"
rate="${3:-30}"
seconds="${4:-60}"
server="$build/tazu-server"
perf="$build/examples/plugins/perf.so"
tool="$build/tools/tazu-bots"
for f in "$server" "$perf" "$tool"; do
  [[ -e "$f" ]] || { echo "journal-cost: $f is missing" >&2; exit 2; }
done

ticks=$(getconf CLK_TCK)
thread_cpu() {  # seconds of CPU of the server's journal writer thread
  local pid=$1 task
  for task in /proc/"$pid"/task/*; do
    if [[ "$(cat "$task/comm" 2>/dev/null)" == tazu-journal ]]; then
      awk -v t="$ticks" '{ sub(/.*\) /, ""); print ($12 + $13) / t }' "$task/stat"
      return
    fi
  done
  echo 0
}
journal_bytes() { du -sb "$1/journal" 2>/dev/null | cut -f1 || echo 0; }

run() {
  local journal=$1 dir port pid out
  dir=$(mktemp -d /tmp/tazu-journal-cost-XXXXXX)
  # A port nobody listens on (ss lists the UDP sockets bound).
  port=$(( 40000 + RANDOM % 20000 ))
  while ss -Hlun "sport = :$port" 2>/dev/null | grep -q .; do port=$(( 40000 + RANDOM % 20000 )); done
  mkdir -p "$dir/plugins"
  cp "$perf" "$dir/plugins/perf.so"
  printf 'port %d\nmaxplayers 100\nbindhost 127.0.0.1\nplugins perf\njournal %d\n' "$port" "$journal" > "$dir/server.cfg"
  local args=()
  [[ $(id -u) -eq 0 ]] && args+=(-allow-server-runas-root)
  (cd "$dir" && TAZU_PERF_SECONDS=10 exec "$server" "${args[@]}" > output.txt 2>&1) &
  pid=$!
  sleep 1
  out="$dir/bots.json"
  "$tool" 127.0.0.1 "$port" --bots "$bots" --rate "$rate" --duration "$seconds" --pid "$pid" --json --quiet > "$out" &
  local bots_pid=$!
  # The bots join (25 a second) and settle 3 s before the window opens.
  local join=$(( bots / 25 + 4 ))
  sleep $(( join + 15 ))
  local c0 b0 c1 b1
  c0=$(thread_cpu "$pid"); b0=$(journal_bytes "$dir")
  sleep 40
  c1=$(thread_cpu "$pid"); b1=$(journal_bytes "$dir")
  wait "$bots_pid" || true
  kill -INT "$pid" 2>/dev/null || echo "  (the server had ended: $(tail -n 2 "$dir/output.txt" | tr "\n" " "))"
  wait "$pid" || true
  local cpu
  cpu=$(grep -o '"cpu_percent":[0-9.]*' "$out" | cut -d: -f2 || echo "?")
  local tick
  tick=$(grep -o 'cpu p50 [0-9.]* ms p99 [0-9.]* ms' "$dir/server_log.txt" | tail -n 3 | tr '\n' ';' || true)
  echo "journal $journal: server CPU ${cpu}% of a core; perf (last reports): $tick"
  if [[ $journal -eq 1 ]]; then
    awk -v c0="$c0" -v c1="$c1" -v b0="$b0" -v b1="$b1" 'BEGIN {
      printf "  writer thread %.2f%% of a core, journal %.1f MB a minute (%.0f KiB/s)\n",
             (c1 - c0) / 40 * 100, (b1 - b0) / 40 * 60 / 1e6, (b1 - b0) / 40 / 1024 }'
    echo "  journal: $(du -sh "$dir/journal" | cut -f1) in $dir/journal"
    ls "$dir/journal"
  fi
  grep -o '"disconnects":[0-9]*' "$out" | head -1 || true
  [[ $journal -eq 1 ]] && echo "$dir" > /tmp/journal-cost-dir || rm -rf "$dir"
}

run 0
run 1
