#!/usr/bin/env bash
# One-time (and idempotent) set-up: Debian packages, then the JUCE 8 module sources.
# Quick when everything is already in place: it only asks dpkg and reads a stamp file.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache"

packages=(
    # build tools
    build-essential cmake ninja-build pkgconf ccache
    # what JUCE's Linux back-ends build against
    libfreetype-dev libfontconfig-dev libasound2-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    # our own dependencies
    libmp3lame-dev libpulse-dev libgtest-dev libbenchmark-dev fonts-dejavu-core
    # what the tests need at run time (displays, a sound server, independent references)
    xvfb xauth x11-apps x11-utils xdotool openbox imagemagick
    pulseaudio pulseaudio-utils libasound2-plugins sox lame libebur128-dev
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

"$root/scripts/fetch-juce.sh"
