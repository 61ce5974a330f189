#!/usr/bin/env bash
# What an all-day meter costs: runs the program under a private Xvfb (with openbox) and a private
# PulseAudio server while pink noise plays, and prints the share of one core that the program takes
# in the strip and in the big look, and the share that the sound server takes beside it.
#   cpu-share.sh [PROGRAM] [SECONDS]     defaults: build/nuvaro, 60
# The sound server's share is also measured with the noise playing and the program not yet
# started, so that the part our capture causes shows as the difference. After the shares comes
# each of the program's threads: its share and how often it woke up (voluntary context switches
# per second), since on a virtual machine each wake-up costs noticeably. Where perf can place a probe
# on the program (as root, with the kernel's tracing folder), the frames it painted per second are
# printed too, so that a lower share never hides a lower frame rate. The display reports 60 Hz, as
# a monitor does (scripts/xvfb.sh). Before each look the same fixed job (sox making pink noise) is
# timed: a virtual machine's speed varies from minute to minute, and a share read while that job
# takes longer than usual was read on a slower machine.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../build/nuvaro}")
seconds=${2:-60}
settle=3

work=$(mktemp -d /tmp/nuvaro-cpu.XXXXXX)
pids=()

# A probe on the view's paint, when perf and the kernel's tracing allow it.
tracing=/sys/kernel/tracing
probe=""
paintAddress=$(nm -C "$program" 2>/dev/null | awk '$2 == "T" && $3 == "nuv::Impl::paint(juce::Graphics&)" && ! found { print $1; found = 1 }')
if command -v perf > /dev/null && [ -n "$paintAddress" ] && [ -w "$tracing/uprobe_events" ]; then
    probe="nuvaro_paint_$$"
    echo "p:$probe $program:0x$paintAddress" >> "$tracing/uprobe_events" 2>/dev/null || probe=""
fi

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
    [ -z "$probe" ] || echo "-:$probe" >> "$tracing/uprobe_events" 2>/dev/null || true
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

# One line per thread of a process: "TID NANOSECONDS_ON_CPU VOLUNTARY_SWITCHES NAME".
threadTimes()
{
    local task
    for task in /proc/"$1"/task/*; do
        printf "%s %s %s %s\n" "${task##*/}" "$(cut -d ' ' -f 1 "$task/schedstat" 2>/dev/null || echo 0)" \
            "$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null || echo 0)" \
            "$(cat "$task/comm" 2>/dev/null || echo '?')"
    done
}

# Prints "PROGRAM_SHARE SERVER_SHARE" in percent of one core over the given seconds; a program
# PID of 0 measures the server alone. With a program, its threads' figures go to the file named
# third: "NAME SHARE WAKEUPS_PER_SECOND", the main thread named "main".
measure()
{
    local pid=$1 span=$2 threads=${3:-/dev/null}
    local p0=0 p1=0 s0 s1 t0 t1
    [ "$pid" = 0 ] || { p0=$(cpuTicks "$pid"); threadTimes "$pid" > "$work/threads.before"; }
    s0=$(cpuTicks "$pulsePid")
    t0=$(date +%s.%N)
    if [ "$pid" != 0 ] && [ -n "$probe" ]; then
        perf stat -x , -e "uprobes:$probe" -p "$pid" -o "$work/frames" -- sleep "$span" > /dev/null 2>&1 || true
    else
        rm -f "$work/frames"
        sleep "$span"
    fi
    [ "$pid" = 0 ] || { p1=$(cpuTicks "$pid"); threadTimes "$pid" > "$work/threads.after"; }
    s1=$(cpuTicks "$pulsePid")
    t1=$(date +%s.%N)
    if [ "$pid" != 0 ]; then
        # Threads that began during the look count from zero.
        awk -v d="$(awk -v t0="$t0" -v t1="$t1" 'BEGIN { print t1 - t0 }')" -v main="$pid" '
            NR == FNR { ns[$1] = $2; sw[$1] = $3; next }
            {
                name = $4; for (i = 5; i <= NF; ++i) name = name " " $i
                if ($1 == main) name = "main"
                printf "%s\t%.2f\t%.0f\n", name, 100 * ($2 - ns[$1]) / 1e9 / d, ($3 - sw[$1]) / d
            }' "$work/threads.before" "$work/threads.after" | sort -t "$(printf '\t')" -k 2 -n -r > "$threads"
    fi
    local frames=-
    [ -s "$work/frames" ] && frames=$(awk -F , -v span="$span" '/uprobes/ { printf "%.1f", $1 / span }' "$work/frames")
    awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v hz="$clockTicks" -v t0="$t0" -v t1="$t1" -v f="${frames:--}" \
        'BEGIN { d = t1 - t0; printf "%.1f %.1f %s\n", 100 * p / hz / d, 100 * s / hz / d, f }'
}

# CPU seconds of a fixed single-threaded job, or "-" without GNU time or when the job fails: the
# reference never stops the measurement.
referenceSeconds()
{
    local times
    [ -x /usr/bin/time ] || { echo "-"; return; }
    times=$(/usr/bin/time -f "%U %S" sox -q -n -r 48000 -c 2 -t f32 /dev/null synth 900 pinknoise 2>&1) \
        || { echo "-"; return; }
    awk '{ printf "%.2f", $1 + $2 }' <<< "$times"
}

sleep "$settle"
noneReference=$(referenceSeconds)
read -r _ serverAlone _ < <(measure 0 "$seconds")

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
stripReference=$(referenceSeconds)
read -r stripShare stripServer stripFrames < <(measure "$nuvaro" "$seconds" "$work/threads.strip")

# F switches to the big look; the view needs the keyboard focus for it.
xdotool windowactivate --sync "$window" > /dev/null 2>&1 || true
xdotool key f
sleep "$settle"
# The big look has a native title bar, for which the framework makes a new window.
window=$(xdotool search --onlyvisible --pid "$nuvaro" 2>/dev/null | tail -n 1 || true)
size=$(xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ { print $2 }' || true)
bigReference=$(referenceSeconds)
read -r bigShare bigServer bigFrames < <(measure "$nuvaro" "$seconds" "$work/threads.big")

echo "program: $program"
echo "over ${seconds} s each, in % of one core; load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "(the shares rise with the machine's load: compare runs made one after the other)"
echo "(reference: CPU seconds of the same fixed job just before the look; higher on a slower machine)"
printf "%-34s %8s %8s %8s %9s\n" "look" "program" "server" "frames/s" "reference"
printf "%-34s %8s %8s %8s %9s\n" "none (pink noise only)" "-" "$serverAlone" "-" "$noneReference"
printf "%-34s %8s %8s %8s %9s\n" "strip" "$stripShare" "$stripServer" "$stripFrames" "$stripReference"
printf "%-34s %8s %8s %8s %9s\n" "big ($size)" "$bigShare" "$bigServer" "$bigFrames" "$bigReference"

echo
echo "per thread, in % of one core and wake-ups per second:"
for look in strip big; do
    awk -F '\t' -v look="$look" '{ printf "%-8s %-28s %7s %8s\n", look, $1, $2, $3 }' "$work/threads.$look"
done
