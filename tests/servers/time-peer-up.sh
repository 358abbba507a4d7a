#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts a private xinetd whose built-in Time service (RFC 868) answers on one free loopback port, over TCP and
# UDP, in a new temporary folder. Writes TIME_PORT, TIME_DIR and TIME_PID to ENVFILE as KEY=VALUE lines.
# Usage: time-peer-up.sh ENVFILE      Stop with time-peer-down.sh ENVFILE.
set -euo pipefail
envfile=$1
export PATH="$PATH:/usr/sbin:/sbin"
command -v xinetd >/dev/null || { echo "time-peer-up: xinetd is not installed (see scripts/packages/net.txt)" >&2; exit 1; }

dir=$(mktemp -d /tmp/mervo-time.XXXXXX)
# One port free for both protocols.
port=$(/usr/bin/python3 - <<'PY'
import socket
while True:
    t = socket.socket(); t.bind(("127.0.0.1", 0)); p = t.getsockname()[1]
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        u.bind(("127.0.0.1", p)); print(p); break
    except OSError:
        pass
    finally:
        t.close(); u.close()
PY
)
# xinetd finds its built-in services by the service name, so both are called "time" and told apart by id.
cat >"$dir/xinetd.conf" <<CONF
defaults
{
    instances = 20
}
service time
{
    type = INTERNAL UNLISTED
    id = time-stream
    socket_type = stream
    protocol = tcp
    wait = no
    port = $port
    bind = 127.0.0.1
    user = $(id -un)
}
service time
{
    type = INTERNAL UNLISTED
    id = time-dgram
    socket_type = dgram
    protocol = udp
    wait = yes
    port = $port
    bind = 127.0.0.1
    user = $(id -un)
}
CONF
xinetd -f "$dir/xinetd.conf" -pidfile "$dir/xinetd.pid" -filelog "$dir/xinetd.log"
for _ in $(seq 100); do
    ss -Hltn "sport = :$port" | grep -q . && break
    sleep 0.05
done
ss -Hltn "sport = :$port" | grep -q . || { echo "time-peer-up: xinetd did not listen" >&2; cat "$dir/xinetd.log" >&2; exit 1; }
printf 'TIME_PORT=%s\nTIME_DIR=%s\nTIME_PID=%s\n' "$port" "$dir" "$(cat "$dir/xinetd.pid")" >"$envfile"
