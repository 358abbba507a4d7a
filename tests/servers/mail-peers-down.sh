#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Stops the mail test peers started by mail-peers-up.sh and removes their folder. Usage: mail-peers-down.sh ENVFILE
set -u
envfile=$1
[ -f "$envfile" ] || exit 0
# shellcheck disable=SC1090
source "$envfile"
alive() { [ -e "/proc/$1" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]; }
for pid in ${MERVO_POSTFIX_PID:-} ${MERVO_DOVECOT_PID:-}; do
    kill "$pid" 2>/dev/null || true
done
for pid in ${MERVO_POSTFIX_PID:-} ${MERVO_DOVECOT_PID:-}; do
    for _ in $(seq 100); do alive "$pid" || break; sleep 0.05; done
done
case "${MERVO_PEERS_DIR:-}" in
/tmp/mervo-peers.*) rm -rf "$MERVO_PEERS_DIR" ;;
esac
rm -f "$envfile"
