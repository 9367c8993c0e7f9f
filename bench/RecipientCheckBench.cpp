// Checking pasted recipient lines: 1,000 to 100,000 lines of about 60 bytes
// (a name, an 11-digit phone, a four-piece region and an order number, in
// GBK), the pure rule without any window.
#include <benchmark/benchmark.h>

#include <string>

#include "data/Charset.h"
#include "workspace/RecipientLines.h"

namespace {

std::string RecipientText(int lines) {
    const std::string name = tovanu::charset::Gbk("张三丰");
    const std::string region = tovanu::charset::Gbk("浙江省 杭州市 西湖区 文三路100号");
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 64);
    for (int i = 0; i < lines; ++i) {
        text += name + ",138" + std::to_string(10000000 + i) + "," + region + ",356120198765" +
                std::to_string(1000000 + i) + "\r\n";
    }
    return text;
}

void BM_CheckRecipientText(benchmark::State& state) {
    const std::string text = RecipientText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tovanu::RecipientCheck check = tovanu::CheckRecipientText(text);
        benchmark::DoNotOptimize(check.rows.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CheckRecipientText)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
