#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts (or stops) a private system-type D-Bus with one python3-dbusmock template on it, waiting until the
# template owns its bus name. Usage: dbus-mock.sh start DIR TEMPLATE BUSNAME | dbus-mock.sh stop DIR.
# "start" writes DIR/address (the bus address) and DIR/pids; the machine's own system bus and services are
# never touched.
set -euo pipefail
cmd=$1 dir=$2
template=${3:-} busname=${4:-}

alive() { [ -e "/proc/$1" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]; }

stop() {
    [ -f "$dir/pids" ] || return 0
    while read -r pid; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done <"$dir/pids"
    while read -r pid; do
        for _ in $(seq 100); do alive "$pid" || break; sleep 0.02; done
    done <"$dir/pids"
    rm -f "$dir/pids" "$dir/address"
}

if [ "$cmd" = stop ]; then
    stop
    exit 0
fi

[ -n "$template" ] && [ -n "$busname" ] || { echo "usage: dbus-mock.sh start DIR TEMPLATE BUSNAME" >&2; exit 2; }
stop
rm -rf "$dir" && mkdir -p "$dir"
cat >"$dir/system.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system_bus_socket</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
out=$(dbus-daemon --config-file="$dir/system.conf" --fork --print-address=1 --print-pid=1)
addr=$(echo "$out" | sed -n 1p)
buspid=$(echo "$out" | sed -n 2p)
echo "$buspid" >"$dir/pids"
# /usr/bin/python3 on purpose: another python3 first on PATH may lack the dbus and gi modules.
DBUS_SYSTEM_BUS_ADDRESS=$addr setsid /usr/bin/python3 -m dbusmock --system --template "$template" \
    -l "$dir/mock.log" >"$dir/mock.out" 2>&1 </dev/null &
echo $! >>"$dir/pids"
for _ in $(seq 200); do
    if dbus-send --bus="$addr" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$busname" 2>/dev/null | grep -q 'boolean true'; then
        echo "$addr" >"$dir/address"
        exit 0
    fi
    sleep 0.05
done
echo "the mock $template did not come up:" >&2
cat "$dir/mock.out" >&2 || true
stop
exit 1
