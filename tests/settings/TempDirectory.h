// Fresh directories under the system temporary directory, removed with their
// contents when the test ends: a fixture, and an object for plain tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tovanu::testing {

// Derived fixtures that override SetUp must call this one first, since dir_ is empty until then.
class TempDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto base = std::filesystem::temp_directory_path();
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate =
                base / ("tovanu-test-" + std::to_string(stamp) + "-" + std::to_string(attempt));
            // create_directory returns false if the directory already exists, so a name taken by
            // another process leads to the next attempt instead of a shared directory.
            if (std::filesystem::create_directory(candidate)) {
                dir_ = candidate;
                return;
            }
        }
        FAIL() << "no temporary directory";
    }
    void TearDown() override {
        std::error_code error;
        // TearDown runs even after SetUp has failed, when dir_ may still be empty. The error code
        // overload keeps a failed removal from throwing.
        if (!dir_.empty()) std::filesystem::remove_all(dir_, error);
    }

    // Binary mode keeps CR and LF exactly as given on every platform.
    static void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened reads as an empty string, so this cannot tell a missing file
    // from an empty one.
    static std::string ReadBytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir_;
};

// A directory of its own for one test, removed with its contents.
class TempDirectory {
public:
    TempDirectory()
        : path_(std::filesystem::temp_directory_path() /
                ("tovanu-test-" + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(path_);
    }
    ~TempDirectory() {
        std::error_code ignored;
        // A throwing overload here could end the whole test run, as destructors are noexcept by
        // default.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the directory while the other object still uses it.
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The names of the entries in it, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order, so sorting makes the result comparable with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

}  // namespace tovanu::testing
