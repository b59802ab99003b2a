#!/usr/bin/env bash
# The Debian package as a user meets it. Builds it, checks it with lintian,
# desktop-file-validate and appstreamcli, unpacks it into a temporary root
# (dpkg-deb -x, nothing is installed) and runs the unpacked kelvanis as an
# ordinary user with a fresh HOME, on a private Xvfb and session bus that the
# test starts and ends by pid:
#   - the first start makes ~/.local/share/kelvanis/ and shows the start page;
#   - an entry typed into the new-entry page is stored in its kelvanis.db;
#   - a second start brings the first window forward and ends, while a copy
#     in a program folder opens a window of its own;
#   - the unpacked kelvanis-db finds the same folder without --dir;
#   - nothing is written under the unpacked usr/, nor under a folder of
#     HOME named Kelvanis (WebKit's data);
#   - the package installs no terminal emulator, with or without its
#     recommends (apt-get install --simulate).
# Screenshots go to BUILD_DIR/package-*.png.
#
#   package_test.sh BUILD_DIR
#
# Run as root, the program runs as the user kelvanis-test (scripts/setup
# makes it); run as anyone else, as that user.
set -euo pipefail
build=$(cd "$1" && pwd)

fail() {
  echo "package_test: $*" >&2
  [[ -s ${tmp:-}/log ]] && sed 's/^/  /' "$tmp/log" >&2
  exit 1
}

# Runs "$@" until it succeeds, for at most about $1 tenths of a second.
retry() {
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

cmake --build "$build" --target package_deb >/dev/null
deb=$(ls -t "$build"/kelvanis_*.deb | head -n 1)
lintian --fail-on error "$deb" || fail "lintian found errors in $deb"

tmp=$(mktemp -d)
chmod 755 "$tmp"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

root=$tmp/root
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop-file-validate failed"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null ||
  fail "appstreamcli validate failed"
# In Japanese an entry is a 項目, as in the window; エントリ stays a search word.
grep -q '^GenericName\[ja\]=項目管理$' "$root"/usr/share/applications/*.desktop ||
  fail "the desktop entry does not call entries 項目"
grep -q '^Keywords\[ja\]=.*エントリ;' "$root"/usr/share/applications/*.desktop ||
  fail "the desktop entry lost the search word エントリ"
! grep -q 'エントリ' "$root"/usr/share/metainfo/*.metainfo.xml ||
  fail "the metainfo still calls entries エントリ"
[[ -f $root/usr/share/bash-completion/completions/kelvanis-db ]] ||
  fail "the package holds no bash completion for kelvanis-db"
touch "$tmp/unpacked"

# What apt would install besides what is here already, with and without the
# recommends: never a terminal emulator.
for recommends in --no-install-recommends --install-recommends; do
  terminals=$(apt-get install --simulate "$recommends" "$deb" 2>/dev/null |
    awk '/^Inst/ { print $2 }' | xargs -r apt-cache show 2>/dev/null |
    grep -E '^Provides:.*x-terminal-emulator' || true)
  [[ -z $terminals ]] || fail "installing with $recommends brings a terminal emulator"
done

home=$tmp/home
mkdir -p "$home" "$tmp/run"
chmod 700 "$tmp/run"
as=()
if [[ $(id -u) -eq 0 ]]; then
  id kelvanis-test >/dev/null 2>&1 || fail "no user kelvanis-test (scripts/setup makes it)"
  chown kelvanis-test: "$home" "$tmp/run"
  as=(setpriv --reuid=kelvanis-test --regid=kelvanis-test --init-groups)
fi

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" 2>/dev/null &
pids+=($!)
retry 200 grep -q . "$tmp/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$tmp/display")"
bus=unix:path=$tmp/run/bus
# user runs "$@" as the user, with nothing of the test's environment but
# these; user_exec does so in place of the shell, so that put in the
# background its pid is the program's own.
as+=(env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$tmp/run"
  DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$bus")
user() { "${as[@]}" "$@"; }
user_exec() { exec "${as[@]}" "$@"; }
# A session bus that starts no services (no accessibility bus either), so
# that nothing outlives the test.
cat >"$tmp/session.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>$bus</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
user_exec dbus-daemon --config-file="$tmp/session.conf" --nofork >>"$tmp/log" 2>&1 &
pids+=($!)
retry 100 test -S "$tmp/run/bus" || fail "dbus-daemon did not start"

window() { user xdotool search --onlyvisible --name '^Kelvanis Personal$'; }
data=$home/.local/share/kelvanis

# First start: the data folder is made and the start page is shown.
user_exec "$root/usr/bin/kelvanis" >>"$tmp/log" 2>&1 &
first=$!
pids=("$first" "${pids[@]}")
retry 300 window || fail "no window"
xid=$(window)
retry 100 test -s "$data/page/home.html" || fail "no start page in $data/page/"
for file in kelvanis.ini kelvanis.db page/sviewl.css page/streetviewl.js; do
  [[ -f $data/$file ]] || fail "$data/$file was not made"
done
cmp "$root/usr/share/kelvanis/kelvanis.ini" "$data/kelvanis.ini" || fail "kelvanis.ini differs"

# Whether the window shows more than a blank area at $1 (WIDTHxHEIGHT+X+Y).
painted() {
  local colors
  colors=$(import -window "$xid" png:- | convert - -crop "$1" +repage -format %k info:)
  ((colors > 4))
}
# The start page's heading and search form, below the menu bar.
retry 300 painted 1000x120+50+30 || fail "the start page is not shown"
import -window root "$build/package-start.png"

# A new entry, typed as a person would: the start page's search box has the
# focus; Tab, Tab reaches the new-entry link; its page puts the focus in the
# title; Enter in the keyword box submits.
user xdotool windowfocus --sync "$xid"
user xdotool key Tab Tab Return
# The new-entry form fills the area that the empty list leaves blank.
retry 300 painted 1000x300+50+260 || fail "the new-entry page is not shown"
user xdotool type --delay 30 "Packaged entry"
user xdotool key Tab
user xdotool type --delay 30 "typed under Xvfb"
user xdotool key Tab
user xdotool type --delay 30 "pkg"
user xdotool key Return
stored() {
  [[ $(sqlite3 "$data/kelvanis.db" "select title || ' ' || keywd from mcnt") == \
    "5061636b6167656420656e747279 706b67" ]]
}
retry 100 stored || fail "the entry is not in $data/kelvanis.db"
import -window root "$build/package-entry.png"

# A second start on the same folder brings the hidden first window back and
# ends; no second window opens.
user xdotool windowunmap --sync "$xid"
user timeout 30 "$root/usr/bin/kelvanis" >>"$tmp/log" 2>&1 || fail "the second start did not end with 0"
retry 50 window || fail "the first window did not come forward"
[[ $(window) == "$xid" ]] || fail "another window: $(window)"
[[ $(user xdotool getwindowfocus) == "$xid" ]] || fail "the first window has no focus"

# A program folder made from the same files is another data folder: its
# program opens a window of its own beside the first.
portable=$tmp/portable
mkdir -p "$portable"
cp -r "$root/usr/bin/kelvanis" "$root/usr/bin/kelvanis-db" "$root/usr/share/kelvanis/." "$portable/"
[[ $(id -u) -ne 0 ]] || chown -R kelvanis-test: "$portable"
user "$portable/kelvanis-db" init
user_exec "$portable/kelvanis" >>"$tmp/log" 2>&1 &
other=$!
pids=("$other" "${pids[@]}")
two_windows() { [[ $(window | wc -l) -eq 2 ]]; }
retry 300 two_windows || fail "the program folder's copy opened no window of its own"
retry 100 test -s "$portable/page/home.html" || fail "no start page in $portable/page/"
kill "$other"
wait "$other" || true

# kelvanis-db without --dir works on the same folder.
user "$root/usr/bin/kelvanis-db" --help | grep -qF "$data/ (the user's data folder" ||
  fail "kelvanis-db --help does not name $data/"
user "$root/usr/bin/kelvanis-db" list | grep -q '"title":"Packaged entry"' ||
  fail "kelvanis-db list does not show the entry"

# 終了 (Alt+F) ends the first program with 0.
user xdotool key alt+f
status=0
timeout 20 tail --pid="$first" -f /dev/null || fail "the program did not end"
wait "$first" || status=$?
[[ $status -eq 0 ]] || fail "the program ended with $status"

# Nothing was written under a folder named after the program with a capital
# K (~/.local/share/Kelvanis, ~/.cache/Kelvanis): WebKit keeps its website
# data and cache in memory.
capital=$(find "$home" -name 'Kelvanis*')
[[ -z $capital ]] || fail "written under a capital-K folder: $capital"

changed=$(find "$root" -newer "$tmp/unpacked")
[[ -z $changed ]] || fail "written under the unpacked tree: $changed"
echo "package_test: $(basename "$deb") passed"
