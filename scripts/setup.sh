#!/usr/bin/env bash
# Installs what is missing, then fetches the JUCE 8 module sources:
#   setup.sh run    what building and running the program need (make run)
#   setup.sh test   that and what the tests and benchmarks need (make test; the default)
# Missing Debian packages are installed with apt-get, as root or through sudo. When nothing is
# missing it is quick: a stamp newer than dpkg's database answers at once, else one dpkg-query
# call checks every package.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache"
profile=${1:-test}

run_packages=(
    # build tools
    build-essential cmake ninja-build pkgconf ccache
    # what JUCE's Linux back-ends build against
    libfreetype-dev libfontconfig-dev libasound2-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    # our own dependencies
    libmp3lame-dev libpulse-dev fonts-dejavu-core
)

test_packages=(
    # test and benchmark frameworks
    libgtest-dev libbenchmark-dev
    # what the tests need at run time (displays, a sound server, independent references)
    xvfb xauth x11-apps x11-utils x11-xserver-utils xdotool openbox imagemagick
    pulseaudio pulseaudio-utils libasound2-plugins sox lame libebur128-dev
    libsndfile1-dev sndfile-programs
)

case "$profile" in
run)  packages=("${run_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*)    echo "usage: setup.sh [run|test]" >&2; exit 2 ;;
esac

# The stamp holds the package list it vouches for; any install or removal since then touches
# dpkg's status file and makes the stamp older than it.
stamp="$cache/setup-$profile.stamp"
wanted=$(printf '%s\n' "${packages[@]}")
juce_ready() { [ -f "$cache/juce/VERSION" ] && [ -d "$cache/juce/modules/juce_core" ]; }

if [ -f "$stamp" ] && [ "$stamp" -nt /var/lib/dpkg/status ] && [ "$(cat "$stamp")" = "$wanted" ] && juce_ready; then
    exit 0
fi

declare -A installed=()
while read -r name status; do
    [ "$status" = "installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()

    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo > /dev/null; then
            echo "setup: installing Debian packages needs root; run as root, or install sudo, or install them yourself:" >&2
            echo "  apt-get install ${missing[*]}" >&2
            exit 1
        fi
        sudo_cmd=(sudo)
    fi

    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

"$root/scripts/fetch-juce.sh"

mkdir -p "$cache"
printf '%s\n' "$wanted" > "$stamp.$$"
mv -f "$stamp.$$" "$stamp"
