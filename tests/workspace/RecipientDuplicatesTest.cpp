#include "workspace/RecipientDuplicates.h"

#include <gtest/gtest.h>

#include "data/Charset.h"

namespace tovanu {
namespace {

using charset::Gbk;

// Marketplace order numbers (12 to 20 digits), as imported rows carry them.
constexpr const char* kOrderA = "3876543210123456";
constexpr const char* kOrderB = "3876543210123457";
constexpr const char* kOrderC = "3876543210123458";

// Province, city and district are fixed, so two rows are the same person exactly when name, phone
// and street agree.
RecipientRow Row(std::string_view name, std::string phone, std::string_view street,
                 std::string order) {
    return {Gbk(name),     std::move(phone), Gbk("浙江省"),   Gbk("杭州市"),
            Gbk("西湖区"), Gbk(street),      std::move(order)};
}

TEST(FindDuplicateRows, SameOrderNumberOrSamePersonPointsAtTheFirstRow) {
    const RecipientRow a = Row("张三", "13800138000", "文三路100号", kOrderA);
    struct Case {
        const char* what;
        std::vector<RecipientRow> rows;
        std::vector<bool> included;
        std::vector<int> expected;
    } cases[] = {
        {"no repeats", {a, Row("李四", "13900139000", "中山路1号", kOrderB)}, {}, {-1, -1}},
        {"same order number, other person",
         {a, Row("李四", "13900139000", "中山路1号", kOrderA)},
         {},
         {-1, 0}},
        {"same person, other order number",
         {a, Row("张三", "13800138000", "文三路100号", kOrderB)},
         {},
         {-1, 0}},
        {"two empty order numbers are no repeat",
         {Row("张三", "1", "文三路100号", ""), Row("李四", "2", "中山路1号", "")},
         {},
         {-1, -1}},
        {"same person, both without order number",
         {Row("张三", "1", "文三路100号", ""), Row("张三", "1", "文三路100号", "")},
         {},
         {-1, 0}},
        {"another phone is another person",
         {a, Row("张三", "13800138001", "文三路100号", kOrderB)},
         {},
         {-1, -1}},
        {"order number 1 is not a part of 10",
         {Row("张三", "1", "路1号", "300000000001"), Row("李四", "2", "路2号", "3000000000010")},
         {},
         {-1, -1}},
        {"fields do not run into one another",
         {Row("张三", "12", "路", kOrderA), Row("张三1", "2", "路", kOrderB)},
         {},
         {-1, -1}},
        {"the third repeats the first, the fourth the second by person",
         {a, Row("李四", "2", "路2号", kOrderB), Row("王五", "3", "路3号", kOrderA),
          Row("李四", "2", "路2号", kOrderC)},
         {},
         {-1, -1, 0, 1}},
        {"the earliest of two matches",
         {Row("李四", "2", "路2号", kOrderB), a, Row("李四", "2", "路2号", kOrderA)},
         {},
         {-1, -1, 0}},
        {"same postcode, two people: typed rows carry a postcode there",
         {Row("张三", "13800138000", "文三路100号", "310000"),
          Row("李四", "13900139000", "中山路1号", "310000")},
         {},
         {-1, -1}},
        {"same person, same postcode",
         {Row("张三", "13800138000", "文三路100号", "310000"),
          Row("张三", "13800138000", "文三路100号", "310000")},
         {},
         {-1, 0}},
        {"same person at another address",
         {a, Row("张三", "13800138000", "中山路1号", kOrderB)},
         {},
         {-1, 0}},
        {"same short number is no order number",
         {Row("张三", "1", "路1号", "1001"), Row("李四", "2", "路2号", "1001")},
         {},
         {-1, -1}},
        {"rows not included neither match nor are marked",
         {a, a, a},
         {false, true, true},
         {-1, -1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindDuplicateRows(c.rows, c.included), c.expected);
    }
}

TEST(DuplicateQuestion, NamesThePairsWithOneBasedRowNumbers) {
    EXPECT_EQ(DuplicateQuestion({-1, -1}), "");
    EXPECT_EQ(DuplicateQuestion({-1, -1, 0}), Gbk("第 3 行与第 1 行重复，仍然下单？"));
    EXPECT_EQ(DuplicateQuestion({-1, 0, -1, 1}),
              Gbk("第 2 行与第 1 行重复，第 4 行与第 2 行重复，仍然下单？"));
    // Seven rows repeat the first; five pairs are spelled out and the other two are only counted,
    // which bounds the length of the question.
    EXPECT_EQ(DuplicateQuestion({-1, 0, 0, 0, 0, 0, 0, 0}),
              Gbk("第 2 行与第 1 行重复，第 3 行与第 1 行重复，第 4 行与第 1 行重复，"
                  "第 5 行与第 1 行重复，第 6 行与第 1 行重复，另有 2 行重复，仍然下单？"));
}

}  // namespace
}  // namespace tovanu
