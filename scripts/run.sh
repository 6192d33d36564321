#!/usr/bin/env bash
# Builds the server (Release) and starts it on its defaults in run/, a
# working directory of its own: server.cfg, the log, the ban list, plugins/
# and store/ all live there. Extra arguments go to the server.
#   scripts/run.sh [server options...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build_dir="${TAZU_BUILD_DIR:-$root/build-release}"

"$here/setup-debian.sh"
"$here/build.sh" "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTAZU_BUILD_TESTS=OFF

mkdir -p "$root/run/plugins"
cd "$root/run"
# A first start leaves a commented server.cfg to edit; an existing one is
# never touched.
if [[ ! -e server.cfg ]]; then
  cat > server.cfg <<'CFG'
# Tazu server configuration: one "key value" per line, keys in any case.
# A line whose first word is no key, like every line starting with #, is a
# comment. Each key below shows its default; remove the "# " to change it.
# "tazu-server --help" lists the keys and the command-line options.
#
# servername Tazu Server
# mapname Corvana
# gamemode Default
# Password players need to connect (none: an open server).
# password secret
# Administrator login password (none: no administrator login).
# adminpass secret
# Plugins from plugins/, by name, separated by spaces (none by default).
# plugins greeter
# Local address to bind (none: all addresses).
# bindhost 127.0.0.1
# version 04rel004
# maxplayers 50
# port 8192
# anticheat 1
# query_burst 16
# query_rate 4
# query_global_rate 500
# handshakes_per_address 8
# admin_tries 5
# admin_lockout_seconds 600
# admin_lockout_ban 0
# journal 0
# journal_addresses 0
# journal_megabytes 256
CFG
  echo "run.sh: wrote a commented $PWD/server.cfg with every key and its default"
fi
args=("$@")
if [[ $(id -u) -eq 0 ]]; then
  echo "run.sh: running as root: passing -allow-server-runas-root, since the server refuses root otherwise (its plugins and scripts get root's rights); a service should run as a user of its own"
  args=(-allow-server-runas-root "${args[@]}")
fi
echo "run.sh: starting $build_dir/tazu-server in $PWD (Ctrl+C stops it)"
exec "$build_dir/tazu-server" "${args[@]}"
