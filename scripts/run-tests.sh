#!/usr/bin/env bash
# Runs every test. Tests that need a display or a sound server start their own through
# scripts/xvfb.sh and scripts/pulse.sh, so nothing is started here.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"

cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
