#!/usr/bin/env bash
# The load of tazu-bots through a lossy, slow link on loopback: the bots
# connect to tazu-lossy-proxy, which forwards to a tazu-server started here,
# dropping and delaying datagrams both ways. Nothing leaves the machine. A
# tool run, not part of the suite; it ends by itself.
#
#   tools/bots/lossy-link.sh BUILD_DIR LOSS% DELAY_MS JITTER_MS [tazu-bots options...]
#   e.g. tools/bots/lossy-link.sh build 20 100 50 --bots 20 --rate 10 --duration 60 --chat 10
#
# Prints the bots' report (add --json for one JSON object). TAZU_SERVER runs
# another tazu-server binary (an older build, say).
#
# Every bot reaches the server from the proxy's one address, as players
# behind one shared address would, so the server runs without the
# per-address handshake budget (handshakes_per_address 0), as an owner with
# such players would set it; TAZU_HANDSHAKES_PER_ADDRESS sets another value.
set -euo pipefail
build="$(cd "${1:?build directory}" && pwd)"
loss="${2:?loss percent}"
delay="${3:?delay ms}"
jitter="${4:?jitter ms}"
shift 4
server="${TAZU_SERVER:-$build/tazu-server}"
server_port=$((20000 + RANDOM % 10000))
proxy_port=$((server_port + 1))
work="$(mktemp -d /tmp/tazu-lossy-XXXXXX)"

cleanup() {
  for pid in ${proxy_pid:-} ${server_pid:-}; do
    kill -INT "$pid" 2>/dev/null || true
  done
  sleep 1
  for pid in ${proxy_pid:-} ${server_pid:-}; do
    kill -KILL "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT

printf 'port %d\nmaxplayers 100\nbindhost 127.0.0.1\nhandshakes_per_address %d\n' "$server_port" \
  "${TAZU_HANDSHAKES_PER_ADDRESS:-0}" > "$work/server.cfg"
root_flag=()
[[ $(id -u) -eq 0 ]] && root_flag=(-allow-server-runas-root)
(cd "$work" && exec "$server" "${root_flag[@]}" > "$work/output.txt" 2>&1) &
server_pid=$!
"$build/tools/tazu-lossy-proxy" "$proxy_port" "$server_port" --loss "$loss" --delay "$delay" \
  --jitter "$jitter" --seconds 900 &
proxy_pid=$!
sleep 1
timeout 900 "$build/tools/tazu-bots" 127.0.0.1 "$proxy_port" --quiet "$@"
