#!/usr/bin/env bash
# Ends server processes when the process that owns them ends, however it ends (a crash or kill -9
# included), so that no private display or sound server outlives its user.
#   end-with-owner.sh OWNER_PID SERVER_PID...
# It returns at once; a background watcher checks twice a second and leaves as soon as the
# servers are gone by other means (a normal stop).
set -euo pipefail

owner=${1:?owner pid}
shift
[ $# -gt 0 ] || exit 0

(
    alive() { for p in "$@"; do kill -0 "$p" 2>/dev/null && return 0; done; return 1; }

    while kill -0 "$owner" 2>/dev/null && alive "$@"; do
        sleep 0.5
    done

    alive "$@" || exit 0
    kill "$@" 2>/dev/null || true

    for _ in $(seq 1 20); do
        alive "$@" || exit 0
        sleep 0.1
    done

    kill -9 "$@" 2>/dev/null || true
) < /dev/null > /dev/null 2>&1 &
