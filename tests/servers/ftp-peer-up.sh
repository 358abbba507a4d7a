#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts a private FTP server (python3-pyftpdlib) on two free loopback ports, plain FTP and explicit FTPS with a
# certificate of a throwaway CA, for one user whose home holds a few test files, all in a new temporary folder.
# Writes FTP_PORT, FTPS_PORT, FTP_USER, FTP_PASS, FTP_HOME, FTP_CA, FTP_DIR and FTP_PID to ENVFILE.
# Usage: ftp-peer-up.sh ENVFILE      Stop with ftp-peer-down.sh ENVFILE.
set -euo pipefail
envfile=$1
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 -c 'import pyftpdlib, OpenSSL' 2>/dev/null ||
    { echo "ftp-peer-up: python3-pyftpdlib and python3-openssl are needed (see scripts/packages/net.txt)" >&2; exit 1; }

dir=$(mktemp -d /tmp/mervo-ftp.XXXXXX)
bash "$here/test-ca.sh" "$dir"
home=$dir/home
mkdir -p "$home/pub/x" "$home/pub/Another folder" "$home/incoming"
printf 'Hello from the test server.\r\n' >"$home/readme.txt"
printf 'x' >"$home/pub/one-byte.bin"
head -c 1023 /dev/zero >"$home/pub/size-1023.bin"
head -c 1024 /dev/zero >"$home/pub/size-1024.bin"
head -c 3145728 /dev/urandom >"$home/pub/blob.bin"
printf 'inside x\n' >"$home/pub/x/deep.txt"

ports=$(/usr/bin/python3 - <<'PY'
import socket
a = socket.socket(); a.bind(("127.0.0.1", 0))
b = socket.socket(); b.bind(("127.0.0.1", 0))
print(a.getsockname()[1], b.getsockname()[1])
a.close(); b.close()
PY
)
read -r port tls_port <<<"$ports"
user=mervo pass="test-$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')"
/usr/bin/python3 "$here/ftp-peer.py" "$home" "$port" "$tls_port" "$user" "$pass" "$dir/tls/server.crt" \
    "$dir/tls/server.key" >"$dir/server.log" 2>&1 </dev/null &
pid=$!
for _ in $(seq 100); do
    ss -Hltn "sport = :$port" | grep -q . && ss -Hltn "sport = :$tls_port" | grep -q . && break
    sleep 0.05
done
ss -Hltn "sport = :$tls_port" | grep -q . || { echo "ftp-peer-up: the server did not listen" >&2; cat "$dir/server.log" >&2; kill $pid; exit 1; }
printf 'FTP_PORT=%s\nFTPS_PORT=%s\nFTP_USER=%s\nFTP_PASS=%s\nFTP_HOME=%s\nFTP_CA=%s\nFTP_DIR=%s\nFTP_PID=%s\n' \
    "$port" "$tls_port" "$user" "$pass" "$home" "$dir/tls/ca.crt" "$dir" "$pid" >"$envfile"
