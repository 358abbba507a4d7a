#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program inside the host namespace that trace-netns-up.sh made, with the KEY=VALUE lines of its
# ENVFILE in the environment. Exits 77 (skipped) when not root, as the namespaces need root.
# Usage: in-trace-netns.sh ENVFILE PROGRAM [ARGS...]
set -euo pipefail
envfile=$1
shift
if [ "$(id -u)" != 0 ]; then
    echo "in-trace-netns: not root, so no network namespaces: skipped" >&2
    exit 77
fi
[ -f "$envfile" ] || { echo "in-trace-netns: $envfile is missing: the namespaces were not made" >&2; exit 1; }
export PATH="$PATH:/usr/sbin:/sbin"
set -a
# shellcheck disable=SC1090
. "$envfile"
set +a
exec ip netns exec "$TRACE_NS_HOST" "$@"
