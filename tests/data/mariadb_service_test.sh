#!/usr/bin/env bash
# The private MariaDB service script: first start, reuse, recovery after a crash, clean stop,
# the layout other scripts rely on, and the password kept out of process arguments.
set -euo pipefail

script="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/kiosk-svc-XXXXXX")"
dir="$work/db"
cleanup() {
  "$script" stop "$dir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

server_pid() { cat "$dir/pid"; }
root_sql() { mariadb --no-defaults -S "$dir/sock" -uroot -N -B kelvaro -e "$1"; }

# First start: initialises, provisions, leaves the layout.
"$script" start "$dir"
[ -S "$dir/sock" ] || fail "no socket"
[ -f "$dir/odbc.ini" ] || fail "no odbc.ini"
grep -qx '\[kelvaro\]' "$dir/odbc.ini" || fail "no [kelvaro] in odbc.ini"
grep -qx 'Driver=MariaDB Unicode' "$dir/odbc.ini" || fail "driver line"
grep -qx "SOCKET=$dir/sock" "$dir/odbc.ini" || fail "socket line"
grep -qx 'DATABASE=kelvaro' "$dir/odbc.ini" || fail "database line"
pwfile="$dir/config/turn-kiosk/password"
[ "$(stat -c %a "$pwfile")" = 600 ] || fail "password file mode $(stat -c %a "$pwfile")"
password="$(cat "$pwfile")"
[ "${#password}" -ge 16 ] || fail "password too short"
[ "$(root_sql "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='kelvaro' AND TABLE_NAME='turnos'")" = 5 ] ||
  fail "turnos has not five columns"
[ "$(root_sql "SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM information_schema.COLUMNS WHERE TABLE_NAME='turnos'")" = "id,numero,fecha,medio,sucursal" ] ||
  fail "column order"
[ "$(root_sql "SELECT @@skip_networking")" = 1 ] || fail "networking is on"
# The password never reaches a process argument.
for cmdline in /proc/[0-9]*/cmdline; do
  if { tr '\0' ' ' <"$cmdline"; } 2>/dev/null | grep -qF -- "$password"; then
    fail "password in the arguments of $cmdline"
  fi
done
# brivalto gets in with the password (from the environment, not an argument).
[ "$(MYSQL_PWD="$password" mariadb --no-defaults -S "$dir/sock" -ubrivalto -N -B kelvaro \
  -e 'SELECT CURRENT_USER()')" = "brivalto@localhost" ] || fail "brivalto cannot log in"
root_sql "INSERT INTO turnos VALUES (NULL,'41',NOW(),'Local','Torvel')"

# A second start reuses the running server and keeps the rows and the password.
first_pid="$(server_pid)"
"$script" start "$dir"
[ "$(server_pid)" = "$first_pid" ] || fail "second start replaced the server"
[ "$(cat "$pwfile")" = "$password" ] || fail "password changed"
[ "$(root_sql "SELECT numero FROM turnos")" = 41 ] || fail "rows lost on reuse"

# A crash leaves a stale pid and socket; the next start cleans up and serves the same data.
kill -KILL "$first_pid"
while [ -e "/proc/$first_pid" ] && ! grep -q '^State:.*Z' "/proc/$first_pid/status" 2>/dev/null; do sleep 0.1; done
[ -e "$dir/pid" ] && [ -e "$dir/sock" ] || fail "the crash left no stale files to clean"
"$script" start "$dir"
[ "$(server_pid)" != "$first_pid" ] || fail "no new server after the crash"
[ "$(root_sql "SELECT numero FROM turnos")" = 41 ] || fail "rows lost after the crash"

# A stale pid file naming some other live process is not ours to stop.
"$script" stop "$dir"
[ ! -e "$dir/sock" ] && [ ! -e "$dir/pid" ] || fail "stop left the socket or pid"
echo $$ >"$dir/pid"
"$script" stop "$dir"
kill -0 $$ || fail "stop killed a process that was not its server"
"$script" stop "$dir"

# Stop, then start again: the same data, the same password.
"$script" start "$dir"
[ "$(root_sql "SELECT numero FROM turnos")" = 41 ] || fail "rows lost on restart"
[ "$(cat "$pwfile")" = "$password" ] || fail "password changed on restart"
pid="$(server_pid)"
"$script" stop "$dir"
[ ! -e "/proc/$pid" ] || grep -q '^State:.*Z' "/proc/$pid/status" || fail "server still running"
echo "PASS"
