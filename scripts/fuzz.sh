#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while; fails on the first crash.
#   scripts/fuzz.sh BUILD_DIR SECONDS
#   FUZZ_SEED=N  libFuzzer seed (default 1, so a short run is repeatable; 0 = random)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-60}

shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
((${#targets[@]})) || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
for target in "${targets[@]}"; do
    name=$(basename "$target")
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [[ -d fuzz/seeds/${name#fuzz_} ]] && seeds=("fuzz/seeds/${name#fuzz_}")
    # Pages nested deeper than any real page take megabytes to write.
    max_len=65536
    if [[ $name == fuzz_HtmlDocument ]]; then max_len=$((3 * 1024 * 1024)); fi
    # Many start markers before a far end marker cost most on big pages.
    if [[ $name == fuzz_CollectBetween ]]; then max_len=$((1024 * 1024)); fi
    echo "fuzzing $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=10 \
        -seed="${FUZZ_SEED:-1}" -artifact_prefix="$build/" -print_final_stats=0 \
        "$corpus" "${seeds[@]}" > "$build/$name.log" 2>&1 ||
        { tail -40 "$build/$name.log"; echo "fuzz target $name failed" >&2; exit 1; }
done
echo "fuzz smoke: ${#targets[@]} targets clean"
