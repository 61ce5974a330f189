#!/usr/bin/env bash
# Starts or stops a private Xvfb display for tests, by PID.
#   xvfb.sh start DIR [WIDTHxHEIGHT]   prints the display name (":N"); DIR keeps the PID
#   xvfb.sh stop DIR
# The display reports a refresh rate of 60 Hz, as a monitor does (Xvfb's own mode has none, and
# the framework then paces its window repaints at a 100 Hz fallback); this needs xrandr.
# With NUVARO_WM=1 in the environment, openbox runs on the display too, so that always-on-top,
# decorations and minimising behave as on a desktop. With NUVARO_OWNER_PID set, the servers end
# when that process ends, even when it never gets to call stop (a crash, kill -9). The server's
# log (DIR/xvfb.log) names every client that connects.
set -euo pipefail

cmd=${1:?start or stop}
dir=${2:?state folder}
size=${3:-1920x1080}
mkdir -p "$dir"

case "$cmd" in
start)
    # -displayfd lets the server pick a free display number and tell us which.
    exec 3> "$dir/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset -audit 4 > "$dir/xvfb.log" 2>&1 &
    echo $! > "$dir/xvfb.pid"
    exec 3>&-
    for _ in $(seq 1 100); do
        [ -s "$dir/display" ] && break
        sleep 0.05
    done
    [ -s "$dir/display" ] || { echo "xvfb.sh: Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
    display=":$(head -n 1 "$dir/display" | tr -d '[:space:]')"
    width=${size%x*}
    height=${size#*x}
    if command -v xrandr > /dev/null; then
        # A mode of the screen's size whose timings give 60 Hz: dot clock = total width x total
        # height x 60.
        clock=$(awk -v w="$width" -v h="$height" 'BEGIN { printf "%.4f", (w + 160) * (h + 40) * 60 / 1e6 }')
        DISPLAY="$display" xrandr --newmode nuvaro60 "$clock" "$width" $((width + 48)) $((width + 80)) $((width + 160)) \
            "$height" $((height + 3)) $((height + 8)) $((height + 40)) > /dev/null 2>&1 \
            && DISPLAY="$display" xrandr --addmode screen nuvaro60 > /dev/null 2>&1 \
            && DISPLAY="$display" xrandr --output screen --mode nuvaro60 > /dev/null 2>&1 \
            || echo "xvfb.sh: the display keeps Xvfb's mode without a refresh rate" >&2
    fi
    if [ "${NUVARO_WM:-0}" = "1" ]; then
        DISPLAY="$display" openbox --sm-disable > "$dir/openbox.log" 2>&1 &
        echo $! > "$dir/wm.pid"
        for _ in $(seq 1 100); do
            DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
            sleep 0.05
        done
    else
        # Without a window manager nobody names the work area; a desktop always does, and the
        # framework reads the displays' refresh rates only where it finds one.
        DISPLAY="$display" xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $width, $height" \
            || echo "xvfb.sh: no work area set on the display" >&2
    fi
    if [ -n "${NUVARO_OWNER_PID:-}" ]; then
        "$(dirname "$0")/end-with-owner.sh" "$NUVARO_OWNER_PID" $(cat "$dir/xvfb.pid" "$dir/wm.pid" 2>/dev/null)
    fi
    echo "$display"
    ;;
stop)
    for f in wm.pid xvfb.pid; do
        if [ -f "$dir/$f" ]; then
            kill "$(cat "$dir/$f")" 2>/dev/null || true
            rm -f "$dir/$f"
        fi
    done
    ;;
*)
    echo "usage: xvfb.sh start|stop DIR" >&2
    exit 2
    ;;
esac
