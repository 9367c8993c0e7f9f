#!/usr/bin/env bash
# Tries the client against the local simulator of the member site and the
# marketplace: builds both, starts the simulator, and starts the program in
# its own run directory (build/demo/) already bound to the member site and
# in simulator mode (the marketplace's host names lead to the simulator,
# whose CA certificate, build/demo/marketplace-ca.pem, it trusts). Closing
# the program stops the simulator.
#   scripts/demo.sh [--sim-only] [--port N] [--market-port N] [--schedule-minute SECONDS]
#                   [--tracking-delay SECONDS]
#                   [other tovanu_simulator options]
#   BUILD_DIR=dir   build directory (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

sim_only=0
port=8090
market_port=8443
schedule_minute=
sim_args=()
while (($#)); do
    case $1 in
        --sim-only) sim_only=1 ;;
        --port) port=$2; sim_args+=(--port "$2"); shift ;;
        --market-port) market_port=$2; shift ;;
        --schedule-minute) schedule_minute=$2; shift ;;
        *) sim_args+=("$1") ;;
    esac
    shift
done

scripts/deps.sh
[[ -f $build/build.ninja ]] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=(tovanu_simulator)
((sim_only)) || targets+=(tovanu)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

run_dir=$build/demo
mkdir -p "$run_dir"
ca_file=$run_dir/marketplace-ca.pem
sim_args+=(--market-port "$market_port" --ca-file "$ca_file")

cat <<TEXT

Demo login: demo / demo123. The demo member has a balance, two sender
addresses and three gift types; the order-number lookup knows the orders
3561201987654321001 to ...005.
Marketplace seller login: tovanu_shop / shop123. The same five orders await
shipment; the marketplace answers on 127.0.0.1:$market_port, its CA
certificate is $ca_file.

TEXT
if ((sim_only)); then
    echo "Bind the member-site domain that the simulator prints below."
    exec "$build/sim/tovanu_simulator" "${sim_args[@]}"
fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    scripts/no-display.sh "$build/src/app/tovanu"
    echo "(scripts/demo.sh --sim-only starts only the simulator.)" >&2
    exit 1
fi

# The simulator prints its addresses once it listens, and ends with its error
# when it cannot (a port in use): start the program only in the first case.
# It writes its CA file only once it listens, so a failed second start leaves
# the first simulator's file as it is.
sim_out=$(mktemp)
"$build/sim/tovanu_simulator" "${sim_args[@]}" > >(tee "$sim_out") &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; rm -f "$sim_out"' EXIT
for ((tries = 0; ; ++tries)); do
    [[ -s $sim_out ]] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        status=0
        wait "$sim_pid" || status=$?
        echo "demo.sh: the simulator did not start (exit code $status); the program is not started." >&2
        exit 1
    fi
    if ((tries >= 200)); then
        echo "demo.sh: the simulator did not report listening within 20 s." >&2
        exit 1
    fi
    sleep 0.1
done
# The simulator writes its CA certificate before it says that it listens.
for _ in $(seq 100); do
    [[ -s $ca_file ]] && break
    sleep 0.1
done
[[ -s $ca_file ]] || { echo "demo.sh: the simulator wrote no CA certificate." >&2; exit 1; }
program_args=(--marketplace-simulator="127.0.0.1:$market_port" --marketplace-ca="$ca_file")
[[ -n $schedule_minute ]] && program_args+=(--schedule-minute="$schedule_minute")

# A run directory of its own, bound to the simulator: [配置] 域名 (GBK).
cp -f "$build/src/app/tovanu" "$run_dir/tovanu"
rm -f "$run_dir/node.dll"
printf '[\xC5\xE4\xD6\xC3]\r\n\xD3\xF2\xC3\xFB=127.0.0.1:%s\r\n' "$port" > "$run_dir/Config.ini"

[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
"$run_dir/tovanu" "${program_args[@]}"
