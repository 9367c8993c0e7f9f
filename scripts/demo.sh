#!/usr/bin/env bash
# Builds (when needed) and starts the local member-site simulator, the site
# to point the client at when trying it by hand. Stop it with Ctrl+C.
#   scripts/demo.sh [--port N] [--tracking-delay SECONDS]
#   BUILD_DIR=dir   build directory (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

scripts/deps.sh
[[ -f $build/build.ninja ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target tovanu_simulator

cat <<'TEXT'

In the client, bind the member-site domain that the simulator prints below
(on first start the client asks for it), then log in with the demo login.
The demo member has a balance, two sender addresses and three gift types;
the order-number lookup knows the orders 3561201987654321001 to ...005.

TEXT
exec "$build/sim/tovanu_simulator" "$@"
