// Scrambling a shop cookie text of about 10 KB, with a pump hook installed as
// the GUI would have one.
#include <benchmark/benchmark.h>

#include <string>

#include "data/Events.h"
#include "settings/Scrambler.h"

namespace {

// Builds the same text for a given size on every call, so timings of separate runs compare like
// with like.
std::string CookieLikeText(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        text += "_tb_token_" + std::to_string(i) + "=e3b5f7a1c9d" + std::to_string(i * 7919) +
                "; cookie2=1f0d4c8e2a" + std::to_string(i) + "b6; ";
    }
    // The loop adds whole entries and so can overshoot; the cut gives exactly `size` bytes, even
    // if that splits the last entry.
    text.resize(size);
    return text;
}

void BM_ScrambleCookieText(benchmark::State& state) {
    const auto cookie = CookieLikeText(10 * 1024);
    long pumps = 0;
    // The hook holds a reference to `pumps`, so the counter is declared first and outlives it.
    tovanu::ScopedPumpHook hook([&pumps] { ++pumps; });
    for (auto _ : state) {
        auto scrambled = tovanu::ScrambleText(cookie, tovanu::config::kScrambleKey);
        benchmark::DoNotOptimize(scrambled);
    }
    // Counts the plain input's bytes, 10,240 per iteration, whatever the length of the scrambled
    // result.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cookie.size()));
    state.counters["pumpsPerRun"] =
        benchmark::Counter(static_cast<double>(pumps) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ScrambleCookieText)->Unit(benchmark::kMicrosecond);

void BM_UnscrambleCookieText(benchmark::State& state) {
    // Scrambled once, ahead of the timed loop and with the key used there, so only unscrambling is
    // measured.
    const auto stored =
        tovanu::ScrambleText(CookieLikeText(10 * 1024), tovanu::config::kScrambleKey);
    long pumps = 0;
    tovanu::ScopedPumpHook hook([&pumps] { ++pumps; });
    for (auto _ : state) {
        auto plain = tovanu::UnscrambleText(stored, tovanu::config::kScrambleKey);
        benchmark::DoNotOptimize(plain);
    }
}
BENCHMARK(BM_UnscrambleCookieText)->Unit(benchmark::kMicrosecond);

}  // namespace
