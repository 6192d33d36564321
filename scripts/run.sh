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
  cp "$root/packaging/server.cfg" server.cfg
  echo "run.sh: wrote a commented $PWD/server.cfg with every key and its default"
fi
args=("$@")
if [[ $(id -u) -eq 0 ]]; then
  echo "run.sh: running as root: passing -allow-server-runas-root, since the server refuses root otherwise (its plugins and scripts get root's rights); a service should run as a user of its own"
  args=(-allow-server-runas-root "${args[@]}")
fi
echo "run.sh: starting $build_dir/tazu-server in $PWD (Ctrl+C stops it)"
exec "$build_dir/tazu-server" "${args[@]}"
