#!/usr/bin/env bash
# Runs every test (or those that ctest's arguments after the build folder pick). Tests that need a display or a sound server start their own through
# scripts/xvfb.sh and scripts/pulse.sh, so nothing is started here for them.
#
# The run stands on a desktop whose user has a sound server (at PulseAudio's default 44.1 kHz)
# and a display, reachable the usual ways (XDG_RUNTIME_DIR, PULSE_SERVER, DISPLAY): decoys that
# no test may reach, as no test may reach the real user's. Any client that either of them saw
# during the tests fails the run, named.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
shift || true

desktop=$(mktemp -d /tmp/nuvaro-desktop-XXXXXX)
stop_desktop()
{
    "$root/scripts/pulse.sh" stop "$desktop/run" || true
    "$root/scripts/xvfb.sh" stop "$desktop/x" || true
    rm -rf "$desktop"
}
trap stop_desktop EXIT

sound=$(NUVARO_OWNER_PID=$$ "$root/scripts/pulse.sh" start "$desktop/run")
display=$(NUVARO_OWNER_PID=$$ NUVARO_WM=0 "$root/scripts/xvfb.sh" start "$desktop/x" 640x480)

# Setting the servers up connected to them; only what comes after counts.
sound_seen=$(wc -l < "$desktop/run/pulse.log")
display_seen=$(wc -l < "$desktop/x/xvfb.log")

status=0
(
    export XDG_RUNTIME_DIR="$desktop/run" PULSE_SERVER="$sound" DISPLAY="$display"
    cd "$build"
    ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
) || status=$?

# What connected after the set-up, one line per kind of client with its count.
clients()
{
    local log=$1 seen=$2 pattern=$3 shorten=$4
    tail -n +"$((seen + 1))" "$log" | grep -a -- "$pattern" | sed "s/$shorten/" | sort | uniq -c || true
}

# The sound server names a client by its application only once the client has said it, so the
# name comes with the client's going.
sound_clients=$(clients "$desktop/run/pulse.log" "$sound_seen" 'client.c: \(Created\|Freed\)' '^.*client.c: \([A-Za-z]*\) [0-9]* \(.*\)$/\1 \2')
display_clients=$(clients "$desktop/x/xvfb.log" "$display_seen" ' connected from' '^.*\( connected from.*\)$/\1')

if [ -n "$sound_clients" ]; then
    echo "run-tests: tests reached the user's sound server:" >&2
    echo "$sound_clients" >&2
    status=1
fi

if [ -n "$display_clients" ]; then
    echo "run-tests: tests reached the user's display:" >&2
    echo "$display_clients" >&2
    status=1
fi

exit "$status"
