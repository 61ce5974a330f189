#!/usr/bin/env bash
# Starts or stops a private PulseAudio server for tests, by PID.
#   pulse.sh start DIR   DIR becomes the server's XDG_RUNTIME_DIR; prints the server address
#                        ("unix:DIR/pulse/native") for PULSE_SERVER
#   pulse.sh stop DIR
# The server has a null sink as its default, so it "plays" without sound hardware; it runs at
# PulseAudio's own default rate, 44.1 kHz. Its log (DIR/pulse.log) names every client that
# connects. With NUVARO_OWNER_PID set, the server ends when that process ends, even when it
# never gets to call stop (a crash, kill -9).
set -euo pipefail

cmd=${1:?start or stop}
dir=${2:?runtime folder}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
chmod 700 "$dir"

export XDG_RUNTIME_DIR="$dir"
export HOME="$dir/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME"
# Nothing of the user's set-up reaches the server: its configuration, its paths, its address.
unset PULSE_SERVER PULSE_CONFIG PULSE_RUNTIME_PATH PULSE_STATE_PATH

case "$cmd" in
start)
    pulseaudio -n --daemonize=yes --exit-idle-time=-1 --system=false --use-pid-file=yes \
        --log-target=file:"$dir/pulse.log" --log-level=info \
        -L "module-native-protocol-unix" \
        -L "module-null-sink sink_name=nuvaro_null sink_properties=device.description=Salida_de_prueba" \
        -L "module-always-sink"
    for _ in $(seq 1 100); do
        [ -S "$dir/pulse/native" ] && break
        sleep 0.05
    done
    [ -S "$dir/pulse/native" ] || { echo "pulse.sh: PulseAudio did not start" >&2; cat "$dir/pulse.log" >&2 || true; exit 1; }
    pactl -s "unix:$dir/pulse/native" set-default-sink nuvaro_null
    if [ -f "$dir/pulse/pid" ]; then
        cp "$dir/pulse/pid" "$dir/pulse.pid"

        if [ -n "${NUVARO_OWNER_PID:-}" ]; then
            "$(dirname "$0")/end-with-owner.sh" "$NUVARO_OWNER_PID" "$(tr -d '[:space:]' < "$dir/pulse.pid")"
        fi
    fi
    echo "unix:$dir/pulse/native"
    ;;
stop)
    if [ -f "$dir/pulse.pid" ]; then
        kill "$(cat "$dir/pulse.pid")" 2>/dev/null || true
        rm -f "$dir/pulse.pid"
    fi
    ;;
*)
    echo "usage: pulse.sh start|stop DIR" >&2
    exit 2
    ;;
esac
