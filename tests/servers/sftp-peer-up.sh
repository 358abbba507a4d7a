#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts a private OpenSSH server for SFTP on a free loopback port, all of it in a new temporary folder: its own
# host key, its own authorized_keys and configuration, and one test user with a random password. The user
# exists only inside the server's own mount namespace, where passwd, group and shadow files of the fixture are
# bound over /etc's: the machine's accounts are never touched. Needs root (sshd changes to the user).
# Writes SFTP_PORT, SFTP_USER, SFTP_PASS, SFTP_HOME, SFTP_HOST_KEY (the server's public key, one line),
# SFTP_OTHER_HOST_KEY (a key the server does not have), SFTP_CLIENT_KEY (a private key the server accepts),
# SFTP_STRANGER_KEY (one it does not), SFTP_LOG (its log, which names each login's method),
# SFTP_DIR and SFTP_PID to ENVFILE.
# Usage: sftp-peer-up.sh ENVFILE      Stop with sftp-peer-down.sh ENVFILE.
set -euo pipefail
envfile=$1
sshd=/usr/sbin/sshd
[ "$(id -u)" = 0 ] || { echo "sftp-peer-up: needs root (sshd logs the test user in)" >&2; exit 77; }
if ! [ -x "$sshd" ] || ! command -v ssh-keygen >/dev/null || ! command -v unshare >/dev/null; then
    echo "sftp-peer-up: openssh-server, openssh-client and util-linux are needed (scripts/packages/net.txt)" >&2
    exit 1
fi
getent passwd sshd >/dev/null || { echo "sftp-peer-up: the sshd account is missing (reinstall openssh-server)" >&2; exit 1; }

dir=$(mktemp -d /tmp/mervo-sftp.XXXXXX)
trap 'rm -rf "$dir"' ERR
# The user's processes must reach the home below it.
chmod 755 "$dir"
mkdir -m 700 "$dir/keys"
ssh-keygen -q -t ed25519 -N '' -C mervo-test-host -f "$dir/keys/host_ed25519"
ssh-keygen -q -t ed25519 -N '' -C mervo-test-other-host -f "$dir/keys/other_host_ed25519"
ssh-keygen -q -t ed25519 -N '' -C mervo-test-client -f "$dir/keys/client_ed25519"
ssh-keygen -q -t ed25519 -N '' -C mervo-test-stranger -f "$dir/keys/stranger_ed25519"
install -m 644 "$dir/keys/client_ed25519.pub" "$dir/authorized_keys"

# An id no account of the machine has, so that files the server writes belong to no one real.
uid=61000
while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
user=mervo-sftp
pass="test-$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')"
home=$dir/home
mkdir -p "$home/sub" "$home/incoming"
printf 'Hello from the SFTP test server.\n' >"$home/readme.txt"
head -c 1048583 /dev/urandom >"$home/blob.bin"
printf 'inside sub\n' >"$home/sub/deep.txt"
chown -R "$uid:$uid" "$home"

mkdir -m 755 "$dir/etc"
{ getent passwd root sshd nobody; echo "$user:x:$uid:$uid:Mervo SFTP test:$home:/bin/sh"; } >"$dir/etc/passwd"
{ getent group root nogroup; echo "$user:x:$uid:"; } >"$dir/etc/group"
echo "$user:$(openssl passwd -6 "$pass"):::::::" >"$dir/etc/shadow"
chmod 644 "$dir/etc/passwd" "$dir/etc/group"
chmod 600 "$dir/etc/shadow"

port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$dir/sshd_config" <<EOF
ListenAddress 127.0.0.1:$port
HostKey $dir/keys/host_ed25519
PidFile $dir/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
StrictModes no
UsePAM no
PubkeyAuthentication yes
PasswordAuthentication yes
KbdInteractiveAuthentication no
PermitRootLogin no
AllowUsers $user
Subsystem sftp internal-sftp
ForceCommand internal-sftp
AllowTcpForwarding no
AllowAgentForwarding no
X11Forwarding no
PermitTTY no
LogLevel VERBOSE
EOF

# The namespace holds the accounts and an empty /run (sshd's privilege separation folder is /run/sshd); it goes
# away with the server.
# shellcheck disable=SC2016 # the inner shell expands its own argument
unshare --mount --propagation private -- /bin/sh -ec '
    d=$1
    mount --bind "$d/etc/passwd" /etc/passwd
    mount --bind "$d/etc/group" /etc/group
    mount --bind "$d/etc/shadow" /etc/shadow
    mount -t tmpfs -o mode=755 mervo-sftp-run /run
    mkdir -m 755 /run/sshd
    /usr/sbin/sshd -t -f "$d/sshd_config"
    exec /usr/sbin/sshd -D -f "$d/sshd_config" -E "$d/sshd.log"' sftp-peer "$dir" </dev/null >"$dir/start.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
    ss -Hltn "sport = :$port" | grep -q . && break
    [ -e "/proc/$pid" ] || break
    sleep 0.05
done
ss -Hltn "sport = :$port" | grep -q . || {
    echo "sftp-peer-up: sshd did not listen" >&2
    cat "$dir/start.log" "$dir/sshd.log" >&2 2>/dev/null
    kill "$pid" 2>/dev/null
    rm -rf "$dir"
    exit 1
}
printf 'SFTP_PORT=%s\nSFTP_USER=%s\nSFTP_PASS=%s\nSFTP_HOME=%s\nSFTP_HOST_KEY=%s\nSFTP_OTHER_HOST_KEY=%s\n' \
    "$port" "$user" "$pass" "$home" "$(cut -d' ' -f1,2 "$dir/keys/host_ed25519.pub")" \
    "$(cut -d' ' -f1,2 "$dir/keys/other_host_ed25519.pub")" >"$envfile"
printf 'SFTP_CLIENT_KEY=%s\nSFTP_STRANGER_KEY=%s\nSFTP_LOG=%s\nSFTP_DIR=%s\nSFTP_PID=%s\n' "$dir/keys/client_ed25519" \
    "$dir/keys/stranger_ed25519" "$dir/sshd.log" "$dir" "$pid" >>"$envfile"
