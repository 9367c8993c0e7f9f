#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. The program
# keeps its files next to the executable: build/src/app/.
#   BUILD_DIR=dir   build directory (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

scripts/deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target tovanu

app=$build/src/app/tovanu
# The program restores node.dll next to itself only when it is missing; drop
# one older than the program so that this build's browser engine runs.
if [[ -f $build/src/app/node.dll && $app -nt $build/src/app/node.dll ]]; then
    rm -f "$build/src/app/node.dll"
fi

# The browser engine (Chromium) will not run its sandbox as root.
if [[ $(id -u) -eq 0 ]]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    scripts/no-display.sh "$app"
    exit 1
fi
exec "$app"
