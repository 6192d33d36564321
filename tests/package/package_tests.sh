#!/usr/bin/env bash
# The Debian package, checked as an owner meets it: its tree and control
# data, lintian, the unit under systemd-analyze, the instance helper, and the
# packaged server started from an extracted tree in an instance folder.
#   tests/package/package_tests.sh CASE BUILD_DIR
# "build" makes BUILD_DIR/package-test/tazu-server_*.deb with cpack
# ($TAZU_CPACK; the package target runs the same); every other case uses
# that file. A case that
# needs a tool this machine lacks exits 77 (skipped) and says which;
# scripts/setup-debian.sh installs them all. Every wait is bounded.
set -euo pipefail

case_name="${1:?usage: package_tests.sh CASE BUILD_DIR}"
build_dir="$(cd "${2:?usage: package_tests.sh CASE BUILD_DIR}" && pwd)"
out_dir="$build_dir/package-test"
SKIP=77
# logrotate lives in sbin, which a user's PATH may lack.
export PATH="$PATH:/usr/sbin:/sbin"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip_without() {
  command -v "$1" >/dev/null 2>&1 && return 0
  echo "SKIPPED: $1 is not installed (scripts/setup-debian.sh installs it)"
  exit $SKIP
}

the_deb() {
  local debs=("$out_dir"/tazu-server_*.deb)
  [[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "expected one package in $out_dir, found: ${debs[*]}"
  echo "${debs[0]}"
}

work=""
server_pid=""
launcher_pid=""
instance=""
port=""
cleanup() {
  local pid
  for pid in $server_pid $launcher_pid; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  if [[ -n "$launcher_pid" ]]; then
    wait "$launcher_pid" 2>/dev/null || true
  fi
  if [[ -n "$work" ]]; then
    rm -rf "$work"
  fi
}
trap cleanup EXIT

# A scratch folder that an unprivileged user can enter: the server runs as
# nobody when the test runs as root, as the unit runs it as tazu.
make_work() {
  work="$(mktemp -d /tmp/tazu-package.XXXXXX)"
  chmod 0755 "$work"
}

extract() {
  make_work
  mkdir -m 0755 "$work/root"
  dpkg-deb -x "$(the_deb)" "$work/root"
}

# ---------------------------------------------------------------------------

case_build() {
  skip_without dpkg-deb
  # CPack asks it for the package's library dependencies.
  skip_without dpkg-shlibdeps
  rm -rf "$out_dir"
  mkdir -p "$out_dir"
  "${TAZU_CPACK:-cpack}" --config "$build_dir/CPackConfig.cmake" -G DEB -B "$out_dir" >"$out_dir/cpack.log" 2>&1 ||
    { cat "$out_dir/cpack.log"; fail "cpack failed"; }
  local deb arch version
  deb="$(the_deb)"
  arch="$(dpkg-deb -f "$deb" Architecture)"
  version="$(dpkg-deb -f "$deb" Version)"
  [[ "$(basename "$deb")" == "tazu-server_${version}_${arch}.deb" ]] ||
    fail "package file $(basename "$deb") is not named tazu-server_VERSION_ARCH.deb"
  echo "built $(basename "$deb")"
}

case_contents() {
  skip_without dpkg-deb
  local deb listing path
  deb="$(the_deb)"
  listing="$(dpkg-deb -c "$deb")"
  for path in \
    "-rwxr-xr-x ./usr/bin/tazu-server" \
    "-rwxr-xr-x ./usr/bin/tazu-query" \
    "-rwxr-xr-x ./usr/bin/tazu-bots" \
    "-rwxr-xr-x ./usr/bin/tazu-client" \
    "-rwxr-xr-x ./usr/bin/tazu-instance" \
    "-rw-r--r-- ./usr/lib/tazu/plugins/tazu-lua.so" \
    "-rw-r--r-- ./usr/share/tazu/server.cfg" \
    "-rw-r--r-- ./lib/systemd/system/tazu-server@.service" \
    "-rw-r--r-- ./etc/logrotate.d/tazu-server" \
    "-rw-r--r-- ./usr/share/man/man8/tazu-server.8.gz" \
    "-rw-r--r-- ./usr/share/man/man8/tazu-instance.8.gz" \
    "-rw-r--r-- ./usr/share/doc/tazu-server/copyright"; do
    local mode="${path%% *}" file="${path#* }"
    grep -Eq "^${mode//-/\\-} root/root +[0-9]+ [0-9-]+ [0-9:]+ ${file//./\\.}\$" <<<"$listing" ||
      fail "the package lacks $file with mode $mode, owned by root"
  done
  # Nothing of the test build may travel with it.
  if grep -Eq 'test-plugins|tazu_(unit|integration|binary)_tests|/examples/plugins/' <<<"$listing"; then
    fail "the package carries test or example build output:"$'\n'"$listing"
  fi

  local field
  for field in "Package: tazu-server" "Section: net" "Depends: .*adduser" "Depends: .*libc6"; do
    dpkg-deb -f "$deb" | grep -Eq "^$field" || fail "control lacks '$field':"$'\n'"$(dpkg-deb -f "$deb")"
  done
  # liblua comes in through the plugin's own dependency.
  dpkg-deb -f "$deb" Depends | grep -q "liblua5.4" || fail "Depends does not name the Lua library"

  make_work
  local control="$work/control"
  dpkg-deb -e "$deb" "$control"
  [[ "$(cat "$control/conffiles")" == "/etc/logrotate.d/tazu-server" ]] || fail "conffiles: $(cat "$control/conffiles")"
  local script
  for script in postinst prerm postrm; do
    [[ -x "$control/$script" ]] || fail "$script is missing or not executable"
    sh -n "$control/$script" || fail "$script is no valid shell script"
  done
  grep -q "adduser --system" "$control/postinst" || fail "postinst does not make the system user"
}

case_lintian() {
  skip_without lintian
  local report
  # lintian warns when it runs as root; only its findings matter here.
  report="$(lintian --tag-display-limit 0 "$(the_deb)" 2>&1 || true)"
  echo "$report"
  if grep -Eq '^E: ' <<<"$report"; then
    fail "lintian reports errors"
  fi
}

# The unit as systemd reads it: every key known, every command and manual
# page found. Paths into the package are pointed at the extracted tree.
case_unit_verifies() {
  skip_without systemd-analyze
  extract
  local units="$work/units"
  mkdir "$units"
  sed -e "s#/usr/bin/tazu-server#$work/root/usr/bin/tazu-server#" \
    "$work/root/lib/systemd/system/tazu-server@.service" >"$units/tazu-server@.service"
  local report
  # systemd-analyze exits 0 on unknown keys or bad values: any line counts.
  report="$(MANPATH="$work/root/usr/share/man" SYSTEMD_LOG_COLOR=0 \
    systemd-analyze verify "$units/tazu-server@ci.service" 2>&1)" || fail "systemd-analyze verify failed: $report"
  [[ -z "$report" ]] || fail "systemd-analyze verify complains:"$'\n'"$report"
  # The unit runs the server as tazu in its instance folder, as a notify
  # service with a watchdog; the instance's FIFO lives under /run/tazu.
  local key
  for key in "Type=notify" "User=tazu" "WorkingDirectory=/var/lib/tazu/%i" "Restart=on-failure" \
    "WatchdogSec=" "ExecReload=.*USR1" "RuntimeDirectory=tazu" "/run/tazu/%i.console" \
    "ReadWritePaths=/var/lib/tazu/%i" "RestrictAddressFamilies=AF_INET AF_UNIX" \
    "SystemCallFilter=@system-service" "CapabilityBoundingSet=$" "NoNewPrivileges=yes" \
    "ProtectSystem=strict" "ProtectHome=yes" "PrivateTmp=yes"; do
    grep -Eq "^[^#]*$key" "$units/tazu-server@.service" || fail "the unit lacks '$key'"
  done
}

case_unit_exposure() {
  skip_without systemd-analyze
  extract
  local unit="$work/root/lib/systemd/system/tazu-server@.service" report level
  report="$(SYSTEMD_LOG_COLOR=0 systemd-analyze security --offline=yes --no-pager "$unit" 2>&1)" ||
    fail "systemd-analyze security failed:"$'\n'"$report"
  level="$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$report")"
  [[ -n "$level" ]] || fail "no exposure level in:"$'\n'"$report"
  echo "exposure $level"
  awk -v level="$level" 'BEGIN { exit !(level <= 2.5) }' ||
    fail "exposure $level is above 2.5:"$'\n'"$(grep '✗' <<<"$report")"
}

# tazu-instance refuses what would escape the state folder, break a unit
# name or smuggle a second console command, and never touches an existing
# instance.
case_instance_helper() {
  extract
  local helper="$work/root/usr/bin/tazu-instance"
  export TAZU_STATE_DIR="$work/state" TAZU_RUN_DIR="$work/run" TAZU_USER="$(id -un)"
  mkdir -p "$TAZU_RUN_DIR"

  local name
  for name in "../escape" "a/b" ".hidden" "-dash" "with space" "dot.name" "" \
    "x123456789012345678901234567890123"; do
    if "$helper" create "$name" >/dev/null 2>&1; then
      fail "create accepted the name '$name'"
    fi
  done
  [[ ! -e "$work/escape" ]] || fail "an instance escaped the state folder"
  local port
  for port in 0 1023 65536 -1 abc 80x "" 99999999999999999999; do
    if "$helper" create bad --port "$port" >/dev/null 2>&1; then
      fail "create accepted the port '$port'"
    fi
  done
  if "$helper" create bad --plugins 'lua; rm -rf /' >/dev/null 2>&1; then
    fail "create accepted a plugin list with shell characters"
  fi
  [[ ! -e "$TAZU_STATE_DIR/bad" ]] || fail "a refused create left a folder behind"

  # Ports: the first free one from 8192 up, an explicit one as given.
  "$helper" create first >/dev/null
  "$helper" create second >/dev/null
  "$helper" create third --port 09000 >/dev/null
  local cfg
  for cfg in "first 8192" "second 8193" "third 9000"; do
    grep -qx "port ${cfg#* }" "$TAZU_STATE_DIR/${cfg% *}/server.cfg" || fail "instance ${cfg% *} is not on port ${cfg#* }"
  done
  grep -qx "console_fifo $TAZU_RUN_DIR/first.console" "$TAZU_STATE_DIR/first/server.cfg" || fail "no console_fifo line"
  grep -qx "plugins tazu-lua" "$TAZU_STATE_DIR/first/server.cfg" || fail "tazu-lua is not enabled"
  [[ -d "$TAZU_STATE_DIR/first/scripts" && -d "$TAZU_STATE_DIR/first/store" ]] || fail "scripts/ or store/ missing"
  [[ "$(readlink "$TAZU_STATE_DIR/first/plugins/tazu-lua.so")" == "$work/root/usr/lib/tazu/plugins/tazu-lua.so" ]] ||
    fail "plugins/tazu-lua.so does not link the installed plugin"

  # An existing instance is left exactly as it is.
  echo "servername Mine" >>"$TAZU_STATE_DIR/first/server.cfg"
  local before
  before="$(md5sum "$TAZU_STATE_DIR/first/server.cfg")"
  if "$helper" create first >/dev/null 2>&1; then
    fail "create overwrote an existing instance"
  fi
  [[ "$(md5sum "$TAZU_STATE_DIR/first/server.cfg")" == "$before" ]] || fail "create changed an existing server.cfg"

  # link: a new plugin appears, a removed one's link goes, the owner's own
  # file of the same name stays.
  cp "$work/root/usr/lib/tazu/plugins/tazu-lua.so" "$work/root/usr/lib/tazu/plugins/extra.so"
  ln -s "$work/root/usr/lib/tazu/plugins/gone.so" "$TAZU_STATE_DIR/first/plugins/gone.so"
  rm "$TAZU_STATE_DIR/second/plugins/tazu-lua.so"
  echo "own build" >"$TAZU_STATE_DIR/second/plugins/tazu-lua.so"
  "$helper" link first >/dev/null
  "$helper" link second >/dev/null
  [[ -L "$TAZU_STATE_DIR/first/plugins/extra.so" ]] || fail "link did not add a newly installed plugin"
  [[ ! -L "$TAZU_STATE_DIR/first/plugins/gone.so" ]] || fail "link kept a link to a plugin no longer installed"
  [[ "$(cat "$TAZU_STATE_DIR/second/plugins/tazu-lua.so")" == "own build" ]] || fail "link replaced an owner's own plugin"

  # console: a line with a control character is never sent; a FIFO that no
  # server reads gives up instead of hanging.
  mkfifo "$TAZU_RUN_DIR/first.console"
  if "$helper" console first "$(printf 'say hi\nstop')" >/dev/null 2>&1; then
    fail "console sent a line holding a line break"
  fi
  local started=$SECONDS
  if "$helper" console first players >/dev/null 2>&1; then
    fail "console reported success with nobody reading the FIFO"
  fi
  [[ $((SECONDS - started)) -lt 30 ]] || fail "console waited far too long for a reader"
  if "$helper" console nobody-here players >/dev/null 2>&1; then
    fail "console reported success for an instance without a FIFO"
  fi
  if [[ $(id -u) -eq 0 ]]; then
    # Somebody who may not write to the FIFO is told so, at once.
    chmod 0600 "$TAZU_RUN_DIR/first.console"
    local refusal
    refusal="$(setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups \
      "$helper" console first players 2>&1)" && fail "console reported success to a user who may not write"
    grep -q "run this as root" <<<"$refusal" || fail "console told a user who may not write: $refusal"
  fi

  local listed
  listed="$("$helper" list)"
  grep -Eq '^second +port 8193 ' <<<"$listed" || fail "list does not show the second instance: $listed"
}

# The maintainer scripts, run against stand-ins for the tools they call (the
# machine itself is never changed): the first configure makes the group, the
# system user and /var/lib/tazu; a second one (an upgrade) makes nothing
# again; remove stops the instances, an upgrade's prerm does not.
case_maintainer_scripts() {
  skip_without dpkg-deb
  make_work
  local control="$work/control" bin="$work/bin" calls="$work/calls.txt" tool
  dpkg-deb -e "$(the_deb)" "$control"
  mkdir "$bin"
  for tool in addgroup adduser mkdir chown chmod systemctl; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$calls" >"$bin/$tool"
  done
  # getent: nothing is known until the marker says the user was made.
  printf '#!/bin/sh\n[ -e "%s" ]\n' "$work/known" >"$bin/getent"
  chmod +x "$bin"/*

  run_script() {
    : >"$calls"
    PATH="$bin:$PATH" sh "$control/$1" "${@:2}" || fail "$1 $* failed"
  }
  run_script postinst configure
  grep -qx "addgroup --system --quiet tazu" "$calls" || fail "postinst made no system group: $(cat "$calls")"
  grep -Eq "^adduser --system .*--ingroup tazu .*--home /var/lib/tazu .*tazu$" "$calls" ||
    fail "postinst made no system user: $(cat "$calls")"
  if [[ ! -d /var/lib/tazu ]]; then
    grep -qx "mkdir -p /var/lib/tazu" "$calls" || fail "postinst did not make /var/lib/tazu"
    grep -qx "chown tazu:tazu /var/lib/tazu" "$calls" || fail "postinst did not give /var/lib/tazu to tazu"
  fi
  touch "$work/known"
  run_script postinst configure 0.4.0
  if grep -Eq "^(addgroup|adduser)" "$calls"; then
    fail "an upgrade's postinst made the user again: $(cat "$calls")"
  fi
  if [[ -d /run/systemd/system ]]; then
    run_script prerm remove
    grep -qx "systemctl stop tazu-server@\*.service" "$calls" || fail "prerm remove did not stop the instances"
    run_script prerm upgrade 0.4.1
    if grep -q "stop" "$calls"; then
      fail "an upgrade's prerm stopped the instances"
    fi
  fi
  run_script postrm purge
}

# The packaged logrotate snippet rotates the log of every instance folder and
# then runs its postrotate step (which reloads the instances: SIGUSR1).
case_logrotate() {
  skip_without logrotate
  extract
  local state="$work/state" conf="$work/logrotate.conf" me group
  me="$(id -un)"
  group="$(id -gn)"
  mkdir -m 0755 -p "$state/one" "$state/two"
  echo "old line one" >"$state/one/server_log.txt"
  echo "old line two" >"$state/two/server_log.txt"
  # The snippet, pointed at the test's folders and user; its postrotate step
  # leaves a mark instead of reloading units.
  sed -e "s#/var/lib/tazu#$state#" -e "s#su tazu tazu#su $me $group#" \
    -e "s#create 0640 tazu tazu#create 0640 $me $group#" \
    -e "s#if \\[ -d /run/systemd/system \\]#if true#" \
    -e "s#systemctl reload .*#echo reloaded >>$work/postrotate.txt#" \
    "$work/root/etc/logrotate.d/tazu-server" >"$conf"
  grep -q "postrotate.txt" "$conf" || fail "the snippet has no postrotate step to point at the test"
  logrotate -f -s "$work/logrotate.state" "$conf" || fail "logrotate failed on the snippet"
  local instance
  for instance in one two; do
    [[ "$(cat "$state/$instance/server_log.txt.1")" == "old line $instance" ]] ||
      fail "the log of instance $instance was not rotated"
    [[ -f "$state/$instance/server_log.txt" && ! -s "$state/$instance/server_log.txt" ]] ||
      fail "no fresh log for instance $instance"
  done
  # sharedscripts: one reload for all instances.
  [[ "$(cat "$work/postrotate.txt" 2>/dev/null)" == "reloaded" ]] || fail "postrotate did not run exactly once"
}

# The packaged server, from an extracted tree, in an instance folder made by
# the packaged helper, as the unit runs it: never as root. It loads the
# packaged Lua plugin through the link and runs a script. `launcher` may
# wrap it (strace); server_pid is the server itself, launcher_pid what to
# wait for.
start_packaged_server() {
  local launcher=("$@") run_as=()
  export TAZU_STATE_DIR="$work/state" TAZU_RUN_DIR="$work/run"
  if [[ $(id -u) -eq 0 ]]; then
    export TAZU_USER=nobody
    run_as=(setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups)
  else
    export TAZU_USER="$(id -un)"
  fi
  mkdir -p "$TAZU_RUN_DIR"
  instance="$TAZU_STATE_DIR/ci"
  local attempt
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    rm -rf "$instance"
    "$work/root/usr/bin/tazu-instance" create ci --port "$port" >/dev/null
    cat >"$instance/scripts/mode.lua" <<'LUA'
function OnServerInitialise()
  tazu.SetGameModeText("packaged lua")
  return true
end
LUA
    chown -R "$TAZU_USER" "$instance/scripts"
    # The server makes its console FIFO there, as in the unit's /run/tazu.
    chown "$TAZU_USER" "$TAZU_RUN_DIR"
    rm -f "$TAZU_RUN_DIR/ci.console"
    (cd "$instance" && exec "${run_as[@]}" "${launcher[@]}" "$work/root/usr/bin/tazu-server" \
      </dev/null >"$work/stdout.txt" 2>&1) &
    launcher_pid=$!
    server_pid=$launcher_pid
    local answered=0 waited
    for ((waited = 0; waited < 300; waited++)); do
      if "$work/root/usr/bin/tazu-query" --timeout 200 127.0.0.1 "$port" info >"$work/info.txt" 2>/dev/null &&
        grep -q "packaged lua" "$work/info.txt"; then
        answered=1
        break
      fi
      kill -0 "$launcher_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [[ $answered -eq 1 ]]; then
      if [[ ${#launcher[@]} -gt 0 ]]; then
        server_pid="$(pgrep -P "$launcher_pid" | head -n 1)"
        [[ -n "$server_pid" ]] || fail "no server process under the launcher"
      fi
      return 0
    fi
    if kill -0 "$launcher_pid" 2>/dev/null; then
      cat "$work/stdout.txt"
      fail "the server runs but did not answer with the script's game mode within 30 s"
    fi
    wait "$launcher_pid" || true
    server_pid=""
    # A taken port: try another one.
    grep -qi "port" "$work/stdout.txt" || { cat "$work/stdout.txt"; fail "the server ended at start-up"; }
  done
  fail "no free port in five tries"
}

# SIGTERM, as systemctl stop sends it: the server must end with 0.
stop_packaged_server() {
  kill -TERM "$server_pid"
  local code=0 waited
  for ((waited = 0; waited < 300; waited++)); do
    kill -0 "$launcher_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$launcher_pid" || code=$?
  server_pid=""
  launcher_pid=""
  [[ $code -eq 0 ]] || { cat "$work/stdout.txt"; fail "the server exited with $code after SIGTERM"; }
}

case_server_runs() {
  extract
  start_packaged_server
  cat "$work/info.txt"
  grep -q "Loaded plugin: tazu-lua" "$instance/server_log.txt" || fail "the log does not name the packaged plugin"
  [[ "$(stat -c %U "$instance/server_log.txt")" == "$TAZU_USER" ]] || fail "the log is not the service user's"
  # The configuration the helper wrote reads without a warning.
  if grep -i "warning" "$work/stdout.txt"; then
    fail "the instance's server.cfg draws warnings"
  fi
  check_console_and_log_reopen
  stop_packaged_server
  [[ ! -e "$TAZU_RUN_DIR/ci.console" ]] || fail "the console FIFO outlived the server"
}

# The console through the packaged helper and the FIFO the server made, and
# the log reopened on SIGUSR1 after a move, as logrotate does it.
check_console_and_log_reopen() {
  local helper="$work/root/usr/bin/tazu-instance" fifo="$TAZU_RUN_DIR/ci.console" answer
  [[ -p "$fifo" ]] || fail "the server made no console FIFO at $fifo"
  [[ "$(stat -c '%U %a' "$fifo")" == "$TAZU_USER 600" ]] ||
    fail "the console FIFO is $(stat -c '%U %a' "$fifo"), not the service user's alone"
  answer="$("$helper" console ci status)" || fail "console status failed"
  grep -q "Server 'Tazu Server': 0/50 players" <<<"$answer" || fail "console status answered: $answer"
  answer="$("$helper" console ci set servername Packaged Server)" || fail "console set failed"
  grep -q "set servername to 'Packaged Server'" <<<"$answer" || fail "console set answered: $answer"
  "$work/root/usr/bin/tazu-query" 127.0.0.1 "$port" info | grep -q "^name: *Packaged Server$" ||
    fail "the query does not show the name set on the console"

  mv "$instance/server_log.txt" "$instance/server_log.txt.1"
  kill -USR1 "$server_pid"
  local waited
  for ((waited = 0; waited < 300; waited++)); do
    [[ -e "$instance/server_log.txt" ]] && break
    sleep 0.1
  done
  [[ -e "$instance/server_log.txt" ]] || fail "no new server_log.txt within 30 s of SIGUSR1"
  "$helper" console ci status >/dev/null || fail "console status failed after the reopen"
  grep -q "Server 'Packaged Server'" "$instance/server_log.txt" || fail "the new log lacks the console's answer"
  if grep -q "Server 'Packaged Server'" "$instance/server_log.txt.1"; then
    fail "the server went on writing to the moved log"
  fi
}

# Every system call of a group named in the unit's SystemCallFilter lines,
# groups expanded, one a line.
expand_syscall_group() {
  local item
  for item in "$@"; do
    if [[ "$item" == @* ]]; then
      local members
      members="$(systemd-analyze syscall-filter "$item" | tail -n +2 | sed -e 's/^[[:space:]]*//' -e '/^#/d' -e '/^$/d')"
      # shellcheck disable=SC2086
      expand_syscall_group $members
    else
      echo "$item"
    fi
  done
}

# What the unit's sandbox allows, checked against what the packaged server
# does: every system call it makes from start-up through queries to a
# SIGTERM (strace) must pass the unit's SystemCallFilter lines, every
# socket it opens must be of a family in RestrictAddressFamilies. The
# service manager's variables are set, so the notify and watchdog calls run
# too (to a socket that is not there).
case_unit_sandbox() {
  skip_without systemd-analyze
  skip_without strace
  strace -f -qq -o /dev/null true 2>/dev/null || { echo "SKIPPED: strace cannot trace here"; exit $SKIP; }
  extract
  local unit="$work/root/lib/systemd/system/tazu-server@.service"
  local allowed="$work/allowed.txt" line list
  : >"$allowed"
  while IFS= read -r line; do
    list="${line#SystemCallFilter=}"
    if [[ "$list" == "~"* ]]; then
      # shellcheck disable=SC2086
      expand_syscall_group ${list#\~} | sort -u >"$work/denied.txt"
      grep -vxF -f "$work/denied.txt" "$allowed" >"$allowed.new" || true
      mv "$allowed.new" "$allowed"
    else
      # shellcheck disable=SC2086
      expand_syscall_group $list >>"$allowed"
      sort -u -o "$allowed" "$allowed"
    fi
  done < <(grep '^SystemCallFilter=' "$unit")
  [[ -s "$allowed" ]] || fail "the unit allows no system calls at all"

  export NOTIFY_SOCKET="$work/notify.socket" WATCHDOG_USEC=400000
  # Written as the server's user, into its instance folder.
  start_packaged_server strace -f -qq -o "$work/state/ci/trace.txt"
  "$work/root/usr/bin/tazu-query" 127.0.0.1 "$port" players >/dev/null || fail "no answer to a players query"
  check_console_and_log_reopen
  stop_packaged_server

  local trace="$instance/trace.txt" used blocked
  used="$(sed -nE -e 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/p' -e 's/^[0-9]+ +<\.\.\. ([a-z0-9_]+) resumed>.*/\1/p' "$trace" |
    sort -u)"
  [[ -n "$used" ]] || fail "strace saw no system call"
  blocked="$(grep -vxF -f "$allowed" <<<"$used" || true)"
  [[ -z "$blocked" ]] || fail "the unit's SystemCallFilter would block: $(echo $blocked)"
  local families family
  families="$(grep -oE '(socket|socketpair)\(AF_[A-Z0-9]+' "$trace" | sed 's/.*(//' | sort -u)"
  list="$(sed -n 's/^RestrictAddressFamilies=//p' "$unit")"
  for family in $families; do
    [[ " $list " == *" $family "* ]] || fail "the server opens $family sockets, which the unit forbids ($list)"
  done
  # ProtectSystem=strict: the server writes only in its instance folder
  # (ReadWritePaths, not plugins/) and /run/tazu (RuntimeDirectory);
  # ProcSubset=pid: of /proc it sees only processes.
  local path written=0
  while IFS= read -r path; do
    [[ "$path" == /* ]] || path="$instance/$path"
    path="$(realpath -m "$path")"
    written=$((written + 1))
    case "$path" in
      "$instance"/plugins | "$instance"/plugins/*) fail "the server writes $path, in the unit's read-only plugins/" ;;
      "$instance"/* | "$TAZU_RUN_DIR"/* | /dev/null) ;;
      *) fail "the server writes $path, outside what the unit lets it write" ;;
    esac
  done < <(sed -nE -e 's/^[0-9]+ +openat\(AT_FDCWD, "([^"]*)", [^)]*(O_WRONLY|O_RDWR|O_CREAT).*/\1/p' \
    -e 's/^[0-9]+ +(mknodat|mkdirat|unlinkat)\(AT_FDCWD, "([^"]*)".*/\2/p' \
    -e 's/^[0-9]+ +renameat2?\(AT_FDCWD, "([^"]*)", AT_FDCWD, "([^"]*)".*/\1\n\2/p' \
    -e 's/^[0-9]+ +(mknod|mkdir|unlink|rmdir)\("([^"]*)".*/\2/p' \
    -e 's/^[0-9]+ +rename\("([^"]*)", "([^"]*)".*/\1\n\2/p' "$trace")
  [[ $written -gt 0 ]] || fail "strace saw the server write no file (not even its log)"
  local proc
  proc="$(grep -oE '"/proc/[^"/]+' "$trace" | sed 's/^"//' | grep -vE '^/proc/(self|thread-self|[0-9]+)$' | sort -u || true)"
  [[ -z "$proc" ]] || fail "the server reads $proc, hidden by the unit's ProcSubset=pid"
  echo "system calls: $(echo $used)"
  echo "socket families: $(echo $families)"
}

case "$case_name" in
  build) case_build ;;
  contents) case_contents ;;
  lintian) case_lintian ;;
  unit-verifies) case_unit_verifies ;;
  unit-exposure) case_unit_exposure ;;
  logrotate) case_logrotate ;;
  maintainer-scripts) case_maintainer_scripts ;;
  instance-helper) case_instance_helper ;;
  server-runs) case_server_runs ;;
  unit-sandbox) case_unit_sandbox ;;
  *) fail "unknown case '$case_name'" ;;
esac
echo "PASS: $case_name"
