#!/usr/bin/env bash
# Checks the room order of server/README.md: every #include "room/file.h" of
# the server (and of the repo's shared/) must name a room below the file's own
# room, its own room, or a sibling in the entity tier. One header is an
# exception: plugins/plugin_manager.h, through which the entity tier and
# session/ raise plugin callbacks. (session/ and plugins/ reach the server
# through IServer, session/server_access.h, never core/server.h.) Then lists
# where g_pServer is used and fails when it is used anywhere but its
# declaration, the handler trampoline, the plugin functions and the process
# entry (core/server.*, core/process.cpp, core/main.cpp). A folder of server/
# that no rank names fails too.
#   scripts/check-layers.sh [REPO_DIR]
set -uo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root" || exit 2

files="$(git ls-files -co --exclude-standard -- 'server/*.h' 'server/*.cpp' 'shared/*.h' 'shared/*.cpp' | sort)"
rooms="$(cd server && find . -mindepth 1 -maxdepth 1 -type d -printf '%f ' )"
roots="$(cd server && find . -mindepth 1 -maxdepth 1 -type f -name '*.h' -printf '%f ')"

failed=0
# One pass over every file. Rank of a room: lower ranks are below; the entity
# tier shares rank 4.
# shellcheck disable=SC2086
if ! awk -v rooms="$rooms" -v roots="$roots" '
BEGIN {
    split("shared:0 plugin-interface:0 server-root:0 platform:1 net:2 entities:3 journal:3 players:4 streaming:4 world:4 content:4 session:5 plugins:6 core:7", pairs, " ")
    for (i in pairs) { split(pairs[i], kv, ":"); rank[kv[1]] = kv[2] }
    n = split(rooms, r, " "); for (i = 1; i <= n; ++i) isRoom[r[i]] = 1
    n = split(roots, r, " "); for (i = 1; i <= n; ++i) isRoot[r[i]] = 1
    bad = 0
}
function roomOfFile(f,   parts, n) {
    n = split(f, parts, "/")
    if (parts[1] == "shared") return "shared"
    return n >= 3 ? parts[2] : "server-root"
}
function roomOfInclude(inc,   parts, n) {
    n = split(inc, parts, "/")
    if (parts[1] == "shared") return "shared"
    if (n >= 2) return (parts[1] in isRoom) ? parts[1] : ""
    if (inc == "tazu_plugin.h") return "plugin-interface"
    return (inc in isRoot) ? "server-root" : ""
}
FNR == 1 {
    from = roomOfFile(FILENAME)
    if (!(from in rank)) { print "unknown room \"" from "\" for " FILENAME " (add it to server/README.md and scripts/check-layers.sh)"; bad = 1 }
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
    if (!(from in rank)) next
    inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
    to = roomOfInclude(inc)
    if (to == "" || to == from) next
    if (!(to in rank)) { print FILENAME ":" FNR ": includes \"" inc "\" of unknown room " to; bad = 1; next }
    if (rank[to] < rank[from]) next
    if (rank[to] == rank[from] && rank[from] == 4) next
    if (inc == "plugins/plugin_manager.h" && (rank[from] == 4 || rank[from] == 5)) next
    print FILENAME ":" FNR ": " from "/ includes \"" inc "\" (" to "/ is not below it)"
    bad = 1
}
END { exit bad }
' $files; then
    failed=1
fi

echo "g_pServer uses:"
uses="$(git ls-files -co --exclude-standard -- 'server/*.h' 'server/*.cpp' | sort | xargs grep -c 'g_pServer' | grep -v ':0$')"
while IFS=: read -r file count; do
    [[ -z "$file" ]] && continue
    case "$file" in
    server/session/server_access.h | server/session/handler_table.cpp | server/plugins/funcs_*.cpp | \
        server/core/server.h | server/core/server.cpp | \
        server/core/process.cpp | server/core/main.cpp)
        printf '  %-40s %3d\n' "$file" "$count" ;;
    *)
        printf '  %-40s %3d  not allowed here: pass what it needs down instead\n' "$file" "$count"
        failed=1 ;;
    esac
done <<<"$uses"

if ((failed)); then
    echo "layer check FAILED (see server/README.md)"
    exit 1
fi
echo "layer check passed"
