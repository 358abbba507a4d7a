#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test program with a private PulseAudio server whose only output is a null sink, records that sink,
# and fails unless the program passed and something audible was played. Usage: with-null-sink.sh PROGRAM...
set -euo pipefail
for tool in pulseaudio pactl parec sox; do
    command -v "$tool" >/dev/null || { echo "with-null-sink: $tool is not installed (scripts/packages/desktop.txt)" >&2; exit 1; }
done
XDG_RUNTIME_DIR="$(mktemp -d)"
export XDG_RUNTIME_DIR
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr --load="module-native-protocol-unix" \
    --load="module-null-sink sink_name=null" >"$XDG_RUNTIME_DIR/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null 2>&1 || { cat "$XDG_RUNTIME_DIR/pulse.log" >&2; exit 1; }

parec -d null.monitor --file-format=wav "$XDG_RUNTIME_DIR/out.wav" &
recorder=$!
status=0
MERVO_EXPECT_AUDIO=1 "$@" || status=$?
kill -INT "$recorder" 2>/dev/null || true
wait "$recorder" 2>/dev/null || true
[ $status -eq 0 ] || exit $status

# The monitor records only while something plays; trimmed of silence, what is left was heard.
sox "$XDG_RUNTIME_DIR/out.wav" "$XDG_RUNTIME_DIR/voiced.wav" silence 1 0.01 0.1% reverse silence 1 0.01 0.1% reverse
voiced=$(soxi -D "$XDG_RUNTIME_DIR/voiced.wav")
echo "audible output: $voiced s"
awk -v v="$voiced" 'BEGIN { exit !(v > 0.5) }' || { echo "nothing audible was played" >&2; exit 1; }
