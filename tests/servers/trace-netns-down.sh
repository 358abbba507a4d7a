#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Removes the namespaces of trace-netns-up.sh and their /etc/netns files. Usage: trace-netns-down.sh ENVFILE
set -uo pipefail
envfile=$1
[ -f "$envfile" ] || exit 0
export PATH="$PATH:/usr/sbin:/sbin"
# shellcheck disable=SC1090
. "$envfile"
for ns in $TRACE_NAMESPACES; do
    case "$ns" in mervo-trace-*) ip netns delete "$ns" 2>/dev/null ;; esac
done
case "$TRACE_NS_HOST" in mervo-trace-*) rm -rf "/etc/netns/$TRACE_NS_HOST" ;; esac
rm -f "$envfile"
