#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Stops the SSH server of sftp-peer-up.sh (its namespace goes with it) and removes its folder.
# Usage: sftp-peer-down.sh ENVFILE
set -uo pipefail
envfile=$1
[ -f "$envfile" ] || exit 0
# Only the two values needed: the host key lines of the file hold spaces.
SFTP_PID=$(sed -n 's/^SFTP_PID=//p' "$envfile")
SFTP_DIR=$(sed -n 's/^SFTP_DIR=//p' "$envfile")
[ -n "$SFTP_PID" ] && kill "$SFTP_PID" 2>/dev/null
for _ in $(seq 50); do
    [ -e "/proc/$SFTP_PID" ] && [ "$(cut -d' ' -f3 "/proc/$SFTP_PID/stat" 2>/dev/null)" != Z ] || break
    sleep 0.05
done
case "$SFTP_DIR" in /tmp/mervo-sftp.*) rm -rf "$SFTP_DIR" ;; esac
rm -f "$envfile"
