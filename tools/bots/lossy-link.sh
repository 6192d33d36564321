#!/usr/bin/env bash
# The load of tazu-bots through a lossy, slow link built on this machine: two
# network namespaces joined by a veth pair whose both ends drop and delay
# datagrams (the kernel's netem queue, from iproute2). The server runs in one
# namespace on 10.77.0.1, the bots in the other on 10.77.0.2; nothing leaves
# the machine. Needs root. A tool run, not part of the suite.
#
#   tools/bots/lossy-link.sh BUILD_DIR LOSS% DELAY_MS JITTER_MS [tazu-bots options...]
#   e.g. tools/bots/lossy-link.sh build 20 100 50 --bots 20 --rate 10 --duration 60 --chat 10
#
# Prints the bots' report (add --json for one JSON object). Set
# TAZU_SERVER to run another tazu-server binary (an older build, say).
set -euo pipefail
build="$(cd "${1:?build directory}" && pwd)"
loss="${2:?loss percent}"
delay="${3:?delay ms}"
jitter="${4:?jitter ms}"
shift 4
options=("$@")
server="${TAZU_SERVER:-$build/tazu-server}"
bots="$build/tools/tazu-bots"
port=7777
ns_server=tazu-lossy-server
ns_bots=tazu-lossy-bots
work="$(mktemp -d /tmp/tazu-lossy-XXXXXX)"

cleanup() {
  [[ -n "${server_pid:-}" ]] && kill -INT "$server_pid" 2>/dev/null && sleep 1 && kill -KILL "$server_pid" 2>/dev/null
  ip netns del "$ns_server" 2>/dev/null || true
  ip netns del "$ns_bots" 2>/dev/null || true
}
trap cleanup EXIT
cleanup

ip netns add "$ns_server"
ip netns add "$ns_bots"
ip link add tazu-l-srv type veth peer name tazu-l-bots
ip link set tazu-l-srv netns "$ns_server"
ip link set tazu-l-bots netns "$ns_bots"
ip -n "$ns_server" addr add 10.77.0.1/24 dev tazu-l-srv
ip -n "$ns_bots" addr add 10.77.0.2/24 dev tazu-l-bots
for ns in "$ns_server" "$ns_bots"; do
  ip -n "$ns" link set lo up
done
ip -n "$ns_server" link set tazu-l-srv up
ip -n "$ns_bots" link set tazu-l-bots up
# Each direction loses and delays on its way out (normally distributed jitter).
for pair in "$ns_server:tazu-l-srv" "$ns_bots:tazu-l-bots"; do
  ip netns exec "${pair%%:*}" tc qdisc add dev "${pair#*:}" root netem loss "${loss}%" \
    delay "${delay}ms" "${jitter}ms" distribution normal limit 100000
done

printf 'port %d\nmaxplayers 100\nbindhost 10.77.0.1\n' "$port" > "$work/server.cfg"
(cd "$work" && exec ip netns exec "$ns_server" "$server" -allow-server-runas-root > "$work/output.txt" 2>&1) &
server_pid=$!
sleep 1
ip netns exec "$ns_bots" timeout 900 "$bots" 10.77.0.1 "$port" --quiet "${options[@]}"
