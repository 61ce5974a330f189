#!/usr/bin/env bash
# What an all-day meter costs: runs the program under a private Xvfb (with openbox) and a private
# PulseAudio server while pink noise plays, and prints the share of one core that the program takes
# in the strip and in the big look, and the share that the sound server takes beside it.
#   cpu-share.sh [PROGRAM] [SECONDS]     defaults: build/nuvaro, 60
# The sound server's share is also measured with the noise playing and the program not yet
# started, so that the part our capture causes shows as the difference.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../build/nuvaro}")
seconds=${2:-60}
settle=3

work=$(mktemp -d /tmp/nuvaro-cpu.XXXXXX)
pids=()

cleanup()
{
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || true
    done
    for p in "${pids[@]}"; do
        wait "$p" 2>/dev/null || true
    done
    "$here/pulse.sh" stop "$work/pulse" > /dev/null 2>&1 || true
    "$here/xvfb.sh" stop "$work/x" > /dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

display=$(NUVARO_WM=1 "$here/xvfb.sh" start "$work/x" 1920x1080)
server=$("$here/pulse.sh" start "$work/pulse")
pulsePid=$(cat "$work/pulse/pulse.pid")

export DISPLAY="$display"
export PULSE_SERVER="$server"
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
# Its own runtime folder, so that the program's single-instance channel is not shared with another
# copy running on this machine, which would take over the start.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# An hour of stereo pink noise at a moderate level, played into the default sink.
sox -q -n -r 48000 -c 2 -b 16 -e signed-integer -t raw - synth 3600 pinknoise vol 0.3 \
    | pacat --raw --rate=48000 --channels=2 --format=s16le &
pids+=($!)

clockTicks=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks.
cpuTicks()
{
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# Prints "PROGRAM_SHARE SERVER_SHARE" in percent of one core over the given seconds; a program
# PID of 0 measures the server alone.
measure()
{
    local pid=$1 span=$2
    local p0=0 p1=0 s0 s1 t0 t1
    [ "$pid" = 0 ] || p0=$(cpuTicks "$pid")
    s0=$(cpuTicks "$pulsePid")
    t0=$(date +%s.%N)
    sleep "$span"
    [ "$pid" = 0 ] || p1=$(cpuTicks "$pid")
    s1=$(cpuTicks "$pulsePid")
    t1=$(date +%s.%N)
    awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v hz="$clockTicks" -v t0="$t0" -v t1="$t1" \
        'BEGIN { d = t1 - t0; printf "%.1f %.1f\n", 100 * p / hz / d, 100 * s / hz / d }'
}

sleep "$settle"
read -r _ serverAlone < <(measure 0 "$seconds")

"$program" > "$work/nuvaro.log" 2>&1 &
nuvaro=$!
pids+=("$nuvaro")

for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --pid "$nuvaro" 2>/dev/null | tail -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "${window:-}" ] || { echo "cpu-share.sh: the program showed no window" >&2; cat "$work/nuvaro.log" >&2; exit 1; }

sleep "$settle"
read -r stripShare stripServer < <(measure "$nuvaro" "$seconds")

# F switches to the big look; the view needs the keyboard focus for it.
xdotool windowactivate --sync "$window" > /dev/null 2>&1 || true
xdotool key f
sleep "$settle"
# The big look has a native title bar, for which the framework makes a new window.
window=$(xdotool search --onlyvisible --pid "$nuvaro" 2>/dev/null | tail -n 1 || true)
size=$(xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ { print $2 }' || true)
read -r bigShare bigServer < <(measure "$nuvaro" "$seconds")

echo "program: $program"
echo "over ${seconds} s each, in % of one core; load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "(the shares rise with the machine's load: compare runs made one after the other)"
printf "%-34s %8s %8s\n" "look" "program" "server"
printf "%-34s %8s %8s\n" "none (pink noise only)" "-" "$serverAlone"
printf "%-34s %8s %8s\n" "strip" "$stripShare" "$stripServer"
printf "%-34s %8s %8s\n" "big ($size)" "$bigShare" "$bigServer"
