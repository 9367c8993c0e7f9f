// Reads settings files made of arbitrary bytes, and checks that a key written
// into such a file reads back.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "settings/ProfileFile.h"

namespace {

namespace fs = std::filesystem;

const fs::path& FuzzFile() {
    // Set up once per process and reused by later inputs. The process id in the directory name
    // keeps fuzzers running side by side from overwriting each other's file.
    static const fs::path path = [] {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        const auto dir = base / ("tovanu-fuzz-profile-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // Static because the atexit handler must be a lambda without captures. It is constructed
        // before the handler is registered, so it is destroyed only after the handler has run.
        static fs::path made;
        made = dir;
        std::atexit([] {
            std::error_code error;
            fs::remove_all(made, error);
        });
        return dir / "Config.ini";
    }();
    return path;
}

// Section and key names as they stand in the input's first lines.
void CollectNames(std::string_view input, std::vector<std::string>& sections,
                  std::vector<std::string>& keys) {
    std::size_t begin = 0;
    for (int line = 0; line < 16 && begin < input.size(); ++line) {
        auto end = input.find('\n', begin);
        if (end == std::string_view::npos) end = input.size();
        const auto text = input.substr(begin, end - begin);
        if (!text.empty() && text.front() == '[' && sections.size() < 4) {
            // For "[Login]" find gives 6, so five characters from index 1 are taken: "Login".
            // Without a "]" the count is huge and substr stops at the line's end.
            sections.emplace_back(text.substr(1, text.find(']') - 1));
        } else if (const auto equals = text.find('=');
                   equals != std::string_view::npos && keys.size() < 4) {
            keys.emplace_back(text.substr(0, equals));
        }
        begin = end + 1;
    }
    // Added last and without a condition, so both lists have at least one entry and front() is
    // valid below, even for empty input.
    sections.emplace_back("Login");
    keys.emplace_back("UserPass");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    {
        // The inner block closes the stream, which flushes the bytes to disk before ProfileFile
        // opens the path.
        std::ofstream out(FuzzFile(), std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    tovanu::ProfileFile file(FuzzFile());
    std::vector<std::string> sections, keys;
    CollectNames(input, sections, keys);
    for (const auto& section : sections) {
        for (const auto& key : keys) {
            if (file.Read(section, key).size() > tovanu::ProfileFile::kMaxValueBytes) std::abort();
        }
    }
    // Whatever the file held, a key that Write accepts must read back.
    const std::string value = "v" + std::to_string(size);
    // A refused Write is no failure: && then skips the comparison. Only an accepted value has to
    // come back unchanged.
    if (file.Write(sections.front(), keys.front(), value) &&
        file.Read(sections.front(), keys.front()) != value) {
        std::abort();
    }
    return 0;
}
