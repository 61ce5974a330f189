#!/usr/bin/env bash
# Fetches JUCE 8's module sources from the next Debian release (the current one only has JUCE 7)
# through a private apt configuration: the machine's own sources stay untouched, and apt still
# checks the archive signature against the machine's Debian keyring.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache"
dest="$cache/juce"
package=juce-modules-source-data
suite=trixie

if [ -f "$dest/VERSION" ] && [ -d "$dest/modules/juce_core" ]; then
    exit 0
fi

# The archive's address comes from the machine's apt configuration, so no host is named here.
mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    mirror=$(awk '/^URIs:/ { for (i = 2; i <= NF; ++i) if ($i ~ /\/debian\/?$/) { print $i; exit } }' "$f")
    [ -n "$mirror" ] && break
done
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\/.*\/debian\/?$/) { print $i; exit } }' /etc/apt/sources.list)
fi
if [ -z "$mirror" ]; then
    echo "fetch-juce: no Debian archive found in the apt configuration" >&2
    exit 1
fi

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -f "$keyring" ] || { echo "fetch-juce: $keyring is missing" >&2; exit 1; }

apt_dir="$cache/apt"
rm -rf "$apt_dir"
mkdir -p "$apt_dir/etc" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/download"
echo "deb [signed-by=$keyring] $mirror $suite main" > "$apt_dir/etc/sources.list"
: > "$apt_dir/etc/preferences"

opts=(
    -o "Dir::Etc::SourceList=$apt_dir/etc/sources.list"
    -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::Etc::Preferences=$apt_dir/etc/preferences"
    -o "Dir::Etc::PreferencesParts=/dev/null"
    -o "Dir::State=$apt_dir/state"
    -o "Dir::State::status=/var/lib/dpkg/status"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=root"
)

echo "fetch-juce: fetching $package from $suite"
apt-get "${opts[@]}" -q update
(cd "$apt_dir/download" && apt-get "${opts[@]}" -q download "$package")

deb=$(ls "$apt_dir"/download/"${package}"_*.deb | head -n 1)
version=$(dpkg-deb -f "$deb" Version)

rm -rf "$dest" "$cache/juce-unpack"
dpkg-deb -x "$deb" "$cache/juce-unpack"
mkdir -p "$dest"
mv "$cache/juce-unpack/usr/share/juce/modules" "$dest/modules"
rm -rf "$cache/juce-unpack" "$apt_dir"
echo "$version" > "$dest/VERSION"
echo "fetch-juce: JUCE $version in $dest"
