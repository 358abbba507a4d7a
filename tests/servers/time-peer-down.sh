#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Stops the xinetd of time-peer-up.sh and removes its folder. Usage: time-peer-down.sh ENVFILE
set -uo pipefail
envfile=$1
[ -f "$envfile" ] || exit 0
# shellcheck disable=SC1090
. "$envfile"
kill "$TIME_PID" 2>/dev/null
for _ in $(seq 50); do kill -0 "$TIME_PID" 2>/dev/null || break; sleep 0.05; done
case "$TIME_DIR" in /tmp/mervo-time.*) rm -rf "$TIME_DIR" ;; esac
rm -f "$envfile"
