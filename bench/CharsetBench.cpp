// Converting a recipient box of N lines (about 45 characters each) between
// the box's UTF-16 and the GBK the program works in, as each check and each
// import does with the whole box.
//
// BM_BoxToGbk/N and BM_BoxFromGbk/N: charset::Utf16ToGbk and GbkToUtf16.
// BM_BoxIconvBaseline/N: the floor, one bare iconv call from UTF-16LE to GBK
// into a buffer allocated once, outside the timing.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <memory>
#include <string>

#include "data/Charset.h"

namespace {

std::u16string Box(int lines) {
    const std::u16string line =
        u"\x5F20\x4E09\x4E30,13812345678,\x6D59\x6C5F\x7701 \x676D\x5DDE\x5E02 "
        u"\x897F\x6E56\x533A \x6587\x4E09\x8DEF"
        u"100\x53F7,3561201987654321001\n";
    std::u16string box;
    box.reserve(line.size() * static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i)
        box += line;
    return box;
}

void BM_BoxToGbk(benchmark::State& state) {
    const std::u16string box = Box(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tovanu::charset::Utf16ToGbk(box));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(box.size() * 2));
}
BENCHMARK(BM_BoxToGbk)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BoxFromGbk(benchmark::State& state) {
    const std::string gbk = tovanu::charset::Utf16ToGbk(Box(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(tovanu::charset::GbkToUtf16(gbk));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(gbk.size()));
}
BENCHMARK(BM_BoxFromGbk)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BoxIconvBaseline(benchmark::State& state) {
    const std::u16string box = Box(static_cast<int>(state.range(0)));
    const std::unique_ptr<void, int (*)(iconv_t)> handle(iconv_open("CP936", "UTF-16LE"),
                                                         &iconv_close);
    std::string out(box.size() * 2, '\0');
    for (auto _ : state) {
        iconv(handle.get(), nullptr, nullptr, nullptr, nullptr);
        char* in = reinterpret_cast<char*>(const_cast<char16_t*>(box.data()));
        std::size_t inLeft = box.size() * 2;
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        iconv(handle.get(), &in, &inLeft, &outPtr, &outLeft);
        benchmark::DoNotOptimize(outPtr);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(box.size() * 2));
}
BENCHMARK(BM_BoxIconvBaseline)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
