#!/usr/bin/env bash
# Checks the room order of server/README.md: every #include "room/file.h" of
# the server (and of the repo's shared/) must name a room below the file's own
# room, its own room, or a sibling in the entity tier. Two headers are
# exceptions: plugins/plugin_manager.h, through which the entity tier and
# session/ raise plugin callbacks, and core/server.h, the server object that
# session/ handlers get in their context and plugins/ functions reach through
# g_pServer (it forward-declares what it owns). Then lists where g_pServer is used and fails when it is
# used anywhere but the handler trampoline, the plugin functions and the
# process entry (core/server.*, core/process.cpp, core/main.cpp).
#   scripts/check-layers.sh [REPO_DIR]
set -uo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root" || exit 2

# Rank of a room: lower ranks are below. The entity tier shares rank 4.
rank() {
    case "$1" in
    shared | plugin-interface | server-root) echo 0 ;;
    platform) echo 1 ;;
    net) echo 2 ;;
    entities) echo 3 ;;
    players | streaming | world | content) echo 4 ;;
    session) echo 5 ;;
    plugins) echo 6 ;;
    core) echo 7 ;;
    *) echo "" ;;
    esac
}

# The room a file of the tree belongs to.
room_of_file() {
    case "$1" in
    shared/*) echo shared ;;
    server/*/*) local rest="${1#server/}"; echo "${rest%%/*}" ;;
    server/*) echo server-root ;;
    esac
}

# The room an include names, or nothing for a header outside the tree
# (RakNet's, the system's).
room_of_include() {
    local path="$1"
    case "$path" in
    shared/*) echo shared ;;
    */*) local first="${path%%/*}"; [[ -d "server/$first" ]] && echo "$first" ;;
    tazu_plugin.h) echo plugin-interface ;;
    *) [[ -f "server/$path" ]] && echo server-root ;;
    esac
}

failed=0
while IFS= read -r file; do
    from="$(room_of_file "$file")"
    from_rank="$(rank "$from")"
    if [[ -z "$from_rank" ]]; then
        echo "unknown room '$from' for $file (add it to server/README.md and scripts/check-layers.sh)"
        failed=1
        continue
    fi
    while IFS=: read -r line include; do
        to="$(room_of_include "$include")"
        [[ -z "$to" || "$to" == "$from" ]] && continue
        to_rank="$(rank "$to")"
        if [[ -z "$to_rank" ]]; then
            echo "$file:$line: includes \"$include\" of unknown room '$to'"
            failed=1
        elif ((to_rank < from_rank)); then
            continue
        elif ((to_rank == from_rank && from_rank == 4)); then
            continue
        elif [[ "$include" == "plugins/plugin_manager.h" ]] && ((from_rank == 4 || from_rank == 5)); then
            continue
        elif [[ "$include" == "core/server.h" ]] && [[ "$from" == session || "$from" == plugins ]]; then
            continue
        else
            echo "$file:$line: $from/ includes \"$include\" ($to/ is not below it)"
            failed=1
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done < <(git ls-files -co --exclude-standard -- 'server/*.h' 'server/*.cpp' 'shared/*.h' 'shared/*.cpp' | sort)

echo "g_pServer uses:"
uses="$(git ls-files -co --exclude-standard -- 'server/*.h' 'server/*.cpp' | sort | xargs grep -c 'g_pServer' | grep -v ':0$')"
while IFS=: read -r file count; do
    [[ -z "$file" ]] && continue
    case "$file" in
    server/session/handler_table.cpp | server/plugins/funcs_*.cpp | server/core/server.h | server/core/server.cpp | \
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
