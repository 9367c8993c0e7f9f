// Writing a file whole: the content replaces the old file completely, and
// nothing but the file is left beside it. (That the bytes and the rename are
// flushed to the disk cannot be seen without cutting the power; the writer
// calls fsync on the file and on its directory.)
#include "data/FileWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "data/Charset.h"
#include "settings/TempDirectory.h"

namespace tovanu {
namespace {

namespace fs = std::filesystem;
using charset::Gbk;

using tovanu::testing::TempDirectory;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(WriteFileWhole, ReplacesTheFileWithTheWholeContentAndLeavesNothingBeside) {
    struct Case {
        const char* name;
        std::string file;
        std::string old;  // empty: no file there before
        std::string bytes;
    } cases[] = {
        {"new_file", "a.xls", "", "sheet\tdata\r\n"},
        {"shorter_than_the_old", "b.xls", std::string(10000, 'o'), "new"},
        {"empty_content", "c.xls", "old", ""},
        {"bytes_with_NUL", "d.bin", "", std::string("a\0b\0", 4)},
        {"name_of_245_bytes", std::string(241, 'n') + ".xls", "", "long name"},
        {"name_of_255_bytes", std::string(251, 'n') + ".xls", "old", "longest name"},
        {"Chinese_name_of_253_bytes",
         std::string(1, 'x') +
             [] {
                 std::string name;
                 for (int i = 0; i < 83; ++i)
                     name += "\xE4\xB8\xAD";  // 中 in UTF-8
                 return name;
             }() +
             "\xE4\xB8\xAD",
         "", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        const fs::path target = dir.Path() / c.file;
        if (!c.old.empty()) std::ofstream(target, std::ios::binary) << c.old;
        const std::error_code code = WriteFileWhole(target, c.bytes);
        EXPECT_FALSE(code) << code.message();
        EXPECT_EQ(Read(target), c.bytes);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{c.file});
    }
}

TEST(WriteFileWhole, FailureSaysWhyInChineseAndLeavesNothing) {
    TempDirectory dir;
    std::ofstream(dir.Path() / "file") << "x";
    fs::create_directory(dir.Path() / "folder.xls");
    struct Case {
        const char* name;
        fs::path target;
        std::string reason;
    } cases[] = {
        {"name_of_256_bytes", dir.Path() / (std::string(252, 'n') + ".xls"), Gbk("文件名过长")},
        {"missing_directory", dir.Path() / "none" / "x.xls", Gbk("文件夹不存在")},
        {"under_a_regular_file", dir.Path() / "file" / "x.xls", Gbk("路径中有一项不是文件夹")},
        {"target_is_a_directory", dir.Path() / "folder.xls", Gbk("已有同名的文件夹")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::error_code code = WriteFileWhole(c.target, "bytes");
        EXPECT_EQ(FailureText(code), c.reason);
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"file", "folder.xls"}));
        EXPECT_TRUE(fs::is_empty(dir.Path() / "folder.xls"));
    }
}

}  // namespace
}  // namespace tovanu
