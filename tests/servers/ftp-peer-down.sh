#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Stops the FTP server of ftp-peer-up.sh and removes its folder. Usage: ftp-peer-down.sh ENVFILE
set -uo pipefail
envfile=$1
[ -f "$envfile" ] || exit 0
# shellcheck disable=SC1090
. "$envfile"
kill "$FTP_PID" 2>/dev/null
for _ in $(seq 50); do
    [ -e "/proc/$FTP_PID" ] && [ "$(cut -d' ' -f3 "/proc/$FTP_PID/stat" 2>/dev/null)" != Z ] || break
    sleep 0.05
done
case "$FTP_DIR" in /tmp/mervo-ftp.*) rm -rf "$FTP_DIR" ;; esac
rm -f "$envfile"
