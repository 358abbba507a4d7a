#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a small routed network out of network namespaces for trace route tests, and writes what it made to
# ENVFILE. Needs root (exits 77, "skipped", without it). Stop with trace-netns-down.sh ENVFILE.
# Usage: trace-netns-up.sh ENVFILE
#
#   host 10.91.1.1 -- 10.91.1.2 r1 10.91.2.1 -- 10.91.2.2 r2 10.91.3.1 -- 10.91.3.2 target
#                                                            r2 10.91.4.1 -- 10.91.4.2 r3 (silent)
# - r1 answers "destination host unreachable" for 10.91.8.0/24 (an unreachable route);
# - 10.91.9.0/24 is routed r1 -> r2 -> r3, and r3 drops it without a word (a blackhole route), so hops 1 and 2
#   answer and hop 3 stays silent;
# - forwarding is on in the routers and ICMP rate limits are off everywhere, but for unreachable routes the
#   kernel keeps a limit of its own that only the machine's namespace can change: about five answers in a burst,
#   then one a second, counted per address asked, in a count that every time-exceeded answer to that address
#   empties. So the host sends to 10.91.8.0/24 from an address of its own, 10.91.1.3, that nothing else uses;
# - the host namespace lets every group use ping sockets (net.ipv4.ping_group_range);
# - inside the host namespace (as `ip netns exec` runs programs) /etc/hosts names r1 and the target, and the
#   resolver asks only 127.0.0.1 there, so reverse lookups never leave the namespace; r2 has no name.
#
# ENVFILE holds KEY=VALUE lines in shell syntax (only TRACE_NAMESPACES is quoted, being a list):
#   TRACE_NS_HOST      namespace to run the tracing program in (`ip netns exec $TRACE_NS_HOST PROGRAM`)
#   TRACE_NAMESPACES   every namespace made, separated by blanks (trace-netns-down.sh removes them)
#   TRACE_HOP1         r1's address as the first hop        TRACE_HOP1_NAME    its name (r1.trace.test)
#   TRACE_HOP2         r2's address as the second hop (no reverse name)
#   TRACE_TARGET       the target, three hops away           TRACE_TARGET_NAME  its name (target.trace.test)
#   TRACE_SILENT       an address whose third hop never answers
#   TRACE_UNREACHABLE  an address r1 reports unreachable (from TRACE_HOP1)
set -euo pipefail
envfile=$1
if [ "$(id -u)" != 0 ]; then
    echo "trace-netns-up: not root, so no network namespaces: skipped" >&2
    exit 77
fi
export PATH="$PATH:/usr/sbin:/sbin"

prefix="mervo-trace-$$"
host="$prefix-host" r1="$prefix-r1" r2="$prefix-r2" r3="$prefix-r3" target="$prefix-target"
all="$host $r1 $r2 $r3 $target"
made=""
cleanup() {
    for ns in $made; do ip netns delete "$ns" 2>/dev/null || true; done
    rm -rf "/etc/netns/$host"
}
trap 'cleanup' ERR

in_ns() {
    local ns=$1
    shift
    ip netns exec "$ns" "$@"
}
set_proc() {
    in_ns "$1" sh -c "echo '$3' > /proc/sys/net/ipv4/$2"
}
# link NS1 IF1 ADDR1 NS2 IF2 ADDR2: a veth pair made directly inside the two namespaces, so that the interface
# names never meet in the machine's own namespace.
link() {
    ip link add "$2" netns "$1" type veth peer name "$5" netns "$4"
    in_ns "$1" ip addr add "$3/24" dev "$2"
    in_ns "$4" ip addr add "$6/24" dev "$5"
    in_ns "$1" ip link set "$2" up
    in_ns "$4" ip link set "$5" up
}

for ns in $all; do
    ip netns add "$ns"
    made="$made $ns"
    in_ns "$ns" ip link set lo up
    set_proc "$ns" icmp_ratelimit 0
done
for ns in $r1 $r2 $r3; do set_proc "$ns" ip_forward 1; done
set_proc "$host" ping_group_range "0 2147483647"

link "$host" h0 10.91.1.1 "$r1" a0 10.91.1.2
link "$r1" a1 10.91.2.1 "$r2" b0 10.91.2.2
link "$r2" b1 10.91.3.1 "$target" t0 10.91.3.2
link "$r2" b2 10.91.4.1 "$r3" c0 10.91.4.2

in_ns "$host" ip route add default via 10.91.1.2
in_ns "$host" ip addr add 10.91.1.3/24 dev h0
in_ns "$host" ip route add 10.91.8.0/24 via 10.91.1.2 src 10.91.1.3
in_ns "$r1" ip route add default via 10.91.2.2
in_ns "$r1" ip route add unreachable 10.91.8.0/24
in_ns "$r2" ip route add 10.91.1.0/24 via 10.91.2.1
in_ns "$r2" ip route add 10.91.9.0/24 via 10.91.4.2
in_ns "$r3" ip route add default via 10.91.4.1
in_ns "$r3" ip route add blackhole 10.91.9.0/24
in_ns "$target" ip route add default via 10.91.3.1

# `ip netns exec` mounts these over /etc/hosts and /etc/resolv.conf for programs run in the host namespace.
mkdir -p "/etc/netns/$host"
printf '127.0.0.1 localhost\n10.91.1.2 r1.trace.test\n10.91.3.2 target.trace.test\n' >"/etc/netns/$host/hosts"
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"/etc/netns/$host/resolv.conf"

# Every link must have its carrier before anyone relies on the network.
for _ in $(seq 50); do
    down=0
    for ns in $all; do
        in_ns "$ns" ip -br link show type veth | grep -qv ' UP ' && down=1
    done
    [ "$down" = 0 ] && break
    sleep 0.1
done

cat >"$envfile" <<ENV
TRACE_NS_HOST=$host
TRACE_NAMESPACES="$all"
TRACE_HOP1=10.91.1.2
TRACE_HOP1_NAME=r1.trace.test
TRACE_HOP2=10.91.2.2
TRACE_TARGET=10.91.3.2
TRACE_TARGET_NAME=target.trace.test
TRACE_SILENT=10.91.9.9
TRACE_UNREACHABLE=10.91.8.8
ENV
