// Build step: packs the engine library into a ZIP archive (one deflated
// member, node.dll) and writes a C++ source that embeds the archive's bytes
// as tovanu::EmbeddedEngineArchive().
//
//   tovanu_pack_engine ENGINE_FILE ARCHIVE_OUT SOURCE_OUT
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

bool ReadAll(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool Zip(const std::string& contents, const char* archivePath) {
    zipFile zip = zipOpen64(archivePath, APPEND_STATUS_CREATE);
    if (!zip) return false;
    zip_fileinfo info{};
    // A fixed date keeps the archive the same from build to build.
    info.tmz_date = {0, 0, 0, 1, 0, 2020};
    bool ok = zipOpenNewFileInZip64(zip, "node.dll", &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_BEST_COMPRESSION, 0) == ZIP_OK;
    // zipWriteInFileInZip takes at most 4 GiB - 1 per call; write in chunks.
    constexpr std::size_t kChunk = 1 << 20;
    for (std::size_t at = 0; ok && at < contents.size(); at += kChunk) {
        const std::size_t size = std::min(kChunk, contents.size() - at);
        ok = zipWriteInFileInZip(zip, contents.data() + at, static_cast<unsigned>(size)) == ZIP_OK;
    }
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    return ok;
}

bool WriteSource(const std::string& archive, const char* sourcePath) {
    std::ostringstream out;
    out << "// Generated at build time by tovanu_pack_engine. Do not edit.\n"
           "#include \"gui/EngineArchive.h\"\n\n"
           "namespace tovanu {\n\nnamespace {\nconst unsigned char kArchive[] = {\n";
    char hex[8];
    for (std::size_t i = 0; i < archive.size(); ++i) {
        std::snprintf(hex, sizeof hex, "0x%02x,", static_cast<unsigned char>(archive[i]));
        out << hex << ((i % 20 == 19) ? "\n" : "");
    }
    out << "\n};\n}  // namespace\n\n"
           "std::string_view EmbeddedEngineArchive() {\n"
           "    return {reinterpret_cast<const char*>(kArchive), sizeof kArchive};\n"
           "}\n\n}  // namespace tovanu\n";
    std::ofstream file(sourcePath, std::ios::binary | std::ios::trunc);
    file << out.str();
    file.close();
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ENGINE_FILE ARCHIVE_OUT SOURCE_OUT\n", argv[0]);
        return 2;
    }
    std::string engine, archive;
    if (!ReadAll(argv[1], engine) || engine.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    if (!Zip(engine, argv[2]) || !ReadAll(argv[2], archive)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    if (!WriteSource(archive, argv[3])) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
