// JsonDocument on a ~1 MB member-site reply: parsing plus reading every field
// of every record by path, against a bare nlohmann parse of the same text.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "data/Charset.h"
#include "data/JsonDocument.h"

namespace {

// These must match the keys MakeReply writes into each record. The reading benchmarks only add up
// text lengths, so a misspelt name would not stop them.
constexpr const char* kFields[] = {"id",          "order_sn", "rec_name",   "rec_phone",
                                   "rec_address", "express",  "express_no", "price",
                                   "weight",      "status",   "add_time",   "rec_zipcode"};

// A reply in GBK like the member site's order list: names and addresses as
// GBK text, courier names as \u escapes, numbers of both kinds.
std::string MakeReply(std::size_t targetSize) {
    using tovanu::charset::Gbk;
    const std::string names[] = {Gbk("张三"), Gbk("李四"), Gbk("王小明"), Gbk("欧阳娜娜")};
    const std::string addresses[] = {Gbk("浙江省 杭州市 西湖区 文三路 100号 3幢 201室"),
                                     Gbk("广东省 深圳市 南山区 科技园 南区 8栋"),
                                     Gbk("北京市 北京市 朝阳区 建国路 88号 SOHO现代城")};
    // The doubled backslashes put the escapes into the reply as plain ASCII, so the JSON parser
    // has to decode them, while names and addresses arrive as raw GBK bytes.
    const char* couriers[] = {"\\u5706\\u901a\\u901f\\u9012", "\\u4e2d\\u901a\\u5feb\\u9012",
                              "\\u97f5\\u8fbe\\u5feb\\u9012"};
    std::string reply = "{\"status\":1,\"msg\":\"\\u83b7\\u53d6\\u6210\\u529f\",\"data\":[";
    // The size is checked before each record, so the record that crosses the target is still
    // written whole and the reply ends slightly above it.
    for (int i = 0; reply.size() < targetSize; ++i) {
        if (i > 0) reply += ',';
        // The id, price, weight and status are bare numbers and the rest are strings. Record 0 has
        // price 2.5 and weight 0.10. The remainders keep the weight at two decimals and the day at
        // one digit after its leading zero.
        reply += "{\"id\":" + std::to_string(100000 + i) + ",\"order_sn\":\"2024" +
                 std::to_string(10000000 + i * 7) + "\",\"rec_name\":\"" + names[i % 4] +
                 "\",\"rec_phone\":\"138" + std::to_string(10000000 + i) + "\",\"rec_address\":\"" +
                 addresses[i % 3] + "\",\"express\":\"" + couriers[i % 3] +
                 "\",\"express_no\":\"YT" + std::to_string(4000000000LL + i) +
                 "\",\"price\":" + std::to_string(2 + i % 5) + ".5,\"weight\":0." +
                 std::to_string(10 + i % 90) + ",\"status\":" + std::to_string(i % 3) +
                 ",\"add_time\":\"2024-05-0" + std::to_string(1 + i % 9) +
                 " 12:30:45\",\"rec_zipcode\":\"" + std::to_string(3000000000000000LL + i) + "\"}";
    }
    reply += "]}";
    return reply;
}

// Built once, on the first call, with a target of 1,048,576 bytes, and shared by all the
// benchmarks here so that they work on the same text.
const std::string& Reply() {
    static const std::string reply = MakeReply(1 << 20);
    return reply;
}

void BM_JsonDocumentParseAndReadAll(benchmark::State& state) {
    const std::string& reply = Reply();
    std::string path;
    std::size_t checksum = 0;
    for (auto _ : state) {
        tovanu::JsonDocument doc;
        doc.Parse(reply);
        const int count = doc.GetCount("data");
        for (int i = 0; i < count; ++i) {
            const std::string prefix = "data[" + std::to_string(i) + "].";
            for (const char* field : kFields) {
                // Gives paths such as data[0].rec_name. Assigning into the same string reuses its
                // storage, which keeps the cost of building paths low beside the look-ups being
                // timed.
                path.assign(prefix).append(field);
                checksum += doc.GetText(path).size();
            }
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_JsonDocumentParseAndReadAll)->Unit(benchmark::kMillisecond);

// The reading part alone, for profiling.
void BM_JsonDocumentReadAll(benchmark::State& state) {
    // Parsed once before the loop, so the iterations time only the building of paths and the
    // look-ups.
    tovanu::JsonDocument doc;
    doc.Parse(Reply());
    const int count = doc.GetCount("data");
    std::string path;
    std::size_t checksum = 0;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            const std::string prefix = "data[" + std::to_string(i) + "].";
            for (const char* field : kFields) {
                path.assign(prefix).append(field);
                checksum += doc.GetText(path).size();
            }
        }
    }
    benchmark::DoNotOptimize(checksum);
}
BENCHMARK(BM_JsonDocumentReadAll)->Unit(benchmark::kMillisecond);

// Parsing alone (GBK decoding included), for profiling.
void BM_JsonDocumentParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        tovanu::JsonDocument doc;
        benchmark::DoNotOptimize(doc.Parse(Reply()));
    }
}
BENCHMARK(BM_JsonDocumentParseOnly)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseOnly(benchmark::State& state) {
    // Converted outside the timing, so unlike JsonDocument's parse this one carries no decoding
    // cost. The throughput below counts UTF-8 bytes, which outnumber the GBK ones, so compare the
    // times and not the byte rates.
    const std::string utf8 = tovanu::charset::GbkToUtf8(Reply());
    for (auto _ : state) {
        // The last argument turns exceptions off: bad input would give a discarded value instead
        // of a throw. The ordered variant keeps the keys of each object in the order they were
        // written.
        auto value = nlohmann::ordered_json::parse(utf8, nullptr, false);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_NlohmannParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace
