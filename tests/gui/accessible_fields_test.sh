#!/usr/bin/env bash
# The program as a screen reader meets it, read through AT-SPI by CHECKER
# (accessible_fields.py by default: the accessible names of every field of
# the start page, the new-entry, edit and search pages) from the real
# program in a copy of the program folder holding two entries, on a private
# Xvfb, session bus and accessibility bus that this script starts and ends
# by pid.
#
#   accessible_fields_test.sh PROGRAM_DIR [CHECKER]
set -euo pipefail
program=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
checker=${2:-accessible_fields.py}

tmp=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  # The program's web processes may still be writing as they end.
  rm -rf "$tmp" 2>/dev/null || { sleep 1 && rm -rf "$tmp"; }
}
trap cleanup EXIT
fail() {
  echo "accessible_fields_test: $*" >&2
  [[ -s $tmp/log ]] && sed 's/^/  /' "$tmp/log" >&2
  exit 1
}
retry() {
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

cp -r "$program" "$tmp/program"
rm -f "$tmp/program/page/home.html"
"$tmp/program/kelvanis-db" --dir "$tmp/program" add 'title=Accessible&desc=d&keywd=k&rout=r' >/dev/null
"$tmp/program/kelvanis-db" --dir "$tmp/program" add 'title=Accessible+two&desc=&keywd=&rout=' >/dev/null

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" 2>/dev/null &
pids+=($!)
retry 200 grep -q . "$tmp/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$tmp/display")"
mkdir -m 700 "$tmp/run"
export XDG_RUNTIME_DIR=$tmp/run HOME=$tmp XDG_CACHE_HOME=$tmp/cache XDG_DATA_HOME=$tmp/data
export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/run/bus
cat >"$tmp/session.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>$DBUS_SESSION_BUS_ADDRESS</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$tmp/session.conf" --nofork >>"$tmp/log" 2>&1 &
pids+=($!)
retry 100 test -S "$tmp/run/bus" || fail "dbus-daemon did not start"
# The accessibility bus; the launcher ends its bus (and the registry with
# it) when it is ended.
/usr/libexec/at-spi-bus-launcher --launch-immediately >>"$tmp/log" 2>&1 &
pids+=($!)
retry 100 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress ||
  fail "no accessibility bus"

"$tmp/program/kelvanis" >>"$tmp/log" 2>&1 &
pids+=($!)
/usr/bin/python3 "$here/$checker" Accessible || fail "$checker found the program wanting"
echo "accessible_fields_test: $checker passed"
