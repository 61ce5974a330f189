#!/usr/bin/env bash
# Makes the README's pictures: the strip and the big view of the real program, metering a tone.
#   scripts/screenshots.sh [BUILD_DIR]     writes docs/images/strip.png and docs/images/big.png
# Everything runs privately: its own X display with a window manager, its own PulseAudio server
# playing the tone into a null sink, a fresh home folder (default settings), all ended at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out="$root/docs/images"
seconds_of_sound=6

"$root/scripts/setup.sh" test
"$root/scripts/configure.sh" "$build"
cmake --build "$build" --target nuvaro > /dev/null

work=$(mktemp -d /tmp/nuvaro-shots.XXXXXX)
app=""

cleanup()
{
    [ -n "$app" ] && kill "$app" 2> /dev/null || true
    "$root/scripts/pulse.sh" stop "$work/pulse" > /dev/null 2>&1 || true
    "$root/scripts/xvfb.sh" stop "$work/x" > /dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# The servers end with this script even if it is killed.
export NUVARO_OWNER_PID=$$

wait_until()   # seconds, command...: true once the command succeeds
{
    local end=$((SECONDS + $1)); shift
    until "$@" > /dev/null 2>&1; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.1
    done
}

display=$(NUVARO_WM=1 "$root/scripts/xvfb.sh" start "$work/x" 1920x1080)
pulse=$("$root/scripts/pulse.sh" start "$work/pulse")

export DISPLAY=$display PULSE_SERVER=$pulse
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
unset XDG_CONFIG_HOME XDG_DATA_HOME
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# A tone (A4), a quarter period later on the right so that the stereo scope draws a figure, and
# a slow swell so that the waveform and the loudness history move.
sox -q -n -r 48000 -c 2 -b 16 "$work/tone.wav" synth 60 sine 440 sine 440 0 25 tremolo 0.4 50 vol 0.3

"$build/nuvaro" > "$work/nuvaro.log" 2>&1 &
app=$!

window=""
find_window() { window=$(xdotool search --onlyvisible --name 'VARO' | head -n 1); [ -n "$window" ]; }
wait_until 30 find_window || { echo "screenshots: the window did not appear" >&2; cat "$work/nuvaro.log" >&2; exit 1; }

paplay "$work/tone.wav" &
player=$!

shoot()   # file
{
    xwd -silent -id "$window" | convert-im6.q16 xwd:- "png:$1"
}

mkdir -p "$out"
sleep "$seconds_of_sound"
shoot "$out/strip.png"

# F for the big view; the window comes back as a new X window in its new mode.
xdotool windowactivate --sync "$window" > /dev/null 2>&1 || true
xdotool key f
find_big()
{
    for w in $(xdotool search --onlyvisible --name 'VARO'); do
        if [ "$(xwininfo -id "$w" | awk '/Height:/ { print $2 }')" -ge 260 ]; then
            window=$w
            return 0
        fi
    done
    return 1
}
wait_until 10 find_big || { echo "screenshots: F did not open the big view" >&2; exit 1; }
sleep 2
shoot "$out/big.png"

kill "$player" 2> /dev/null || true
echo "screenshots: $out/strip.png, $out/big.png"
