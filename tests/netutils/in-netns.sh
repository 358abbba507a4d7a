#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program in a network namespace of its own whose ping_group_range lets every group use ping
# sockets, so that the ICMP echo is tested through them too (the machine's own range may allow only raw ones).
# Needs root for the namespace; exits 77 (skipped) without it. Usage: in-netns.sh PROGRAM [ARGS...]
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
    echo "in-netns: not root, so no network namespace: skipped" >&2
    exit 77
fi
export PATH="$PATH:/usr/sbin:/sbin"
exec unshare --net -- sh -c 'ip link set lo up && echo "0 2147483647" >/proc/sys/net/ipv4/ping_group_range && exec "$@"' \
    in-netns "$@"
