#include "settings/ProfileFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "data/Text.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tovanu {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLineBreak = "\r\n";

bool IsLeadAt(std::string_view text, std::size_t at) {
    return text::IsGbkLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size();
}

// Surrounding half-width, full-width and tab blanks removed, as the platform
// profile functions drop them around names and values.
std::string_view TrimBlanks(std::string_view text) {
    for (;;) {
        const auto before = text.size();
        text = text::Trim(text);
        while (!text.empty() && text.front() == '\t')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == '\t')
            text.remove_suffix(1);
        if (text.size() == before) return text;
    }
}

// 0-based position of the single-byte character `c` at or after `from`,
// stepping over double-byte characters so a trail byte never matches.
std::size_t FindSingleByte(std::string_view text, char c, std::size_t from = 0) {
    for (std::size_t at = 0; at < text.size(); at += IsLeadAt(text, at) ? 2 : 1) {
        if (at >= from && text[at] == c) return at;
    }
    return std::string_view::npos;
}

// Names compare with ASCII letters folded; double-byte characters compare
// whole, so a trail byte that looks like a letter is never folded.
bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t at = 0; at < a.size();) {
        if (IsLeadAt(a, at)) {
            if (a[at] != b[at] || a[at + 1] != b[at + 1]) return false;
            at += 2;
        } else {
            if (text::FoldAscii(a[at]) != text::FoldAscii(b[at])) return false;
            ++at;
        }
    }
    return true;
}

// True when the text ends in a lead byte without its trail byte.
bool EndsInsideCharacter(std::string_view text) {
    std::size_t at = 0;
    std::size_t last = 0;
    while (at < text.size()) {
        last = at;
        at += IsLeadAt(text, at) ? 2 : 1;
    }
    return !text.empty() && last == text.size() - 1 &&
           text::IsGbkLeadByte(static_cast<unsigned char>(text[last]));
}

bool HasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

enum class LineKind { Other, Header, Entry };

struct Line {
    std::size_t begin = 0;  // first byte of the line
    std::size_t end = 0;    // past its content, before its line break
    std::size_t next = 0;   // first byte of the following line
    LineKind kind = LineKind::Other;
    std::string_view name;   // section name or key, trimmed
    std::string_view value;  // entry value, trimmed
    bool blank = false;
};

Line ParseLine(std::string_view content) {
    Line line;
    const auto body = TrimBlanks(content);
    line.blank = body.empty();
    if (body.empty() || body.front() == ';') return line;
    if (body.front() == '[') {
        const auto close = FindSingleByte(body, ']', 1);
        if (close != std::string_view::npos) {
            line.kind = LineKind::Header;
            line.name = TrimBlanks(body.substr(1, close - 1));
            return line;
        }
    }
    const auto equals = body.find('=');  // '=' is never a GBK trail byte
    if (equals == std::string_view::npos) return line;
    line.kind = LineKind::Entry;
    line.name = TrimBlanks(body.substr(0, equals));
    line.value = TrimBlanks(body.substr(equals + 1));
    return line;
}

// Lines end at CR LF, at a lone LF or at a lone CR, as the platform profile
// functions read them.
std::vector<Line> ParseLines(std::string_view file) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < file.size()) {
        const auto breakAt = file.find_first_of("\r\n", begin);
        const std::size_t end = breakAt == std::string_view::npos ? file.size() : breakAt;
        std::size_t next = end;
        if (next < file.size()) {
            next += file.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        }
        Line line = ParseLine(file.substr(begin, end - begin));
        line.begin = begin;
        line.end = end;
        line.next = next;
        lines.push_back(line);
        begin = next;
    }
    return lines;
}

// Index of the first entry `key` in a section named `section`.
std::optional<std::size_t> FindEntry(const std::vector<Line>& lines, std::string_view section,
                                     std::string_view key) {
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        if (line.kind == LineKind::Header) {
            inSection = NamesEqual(line.name, section);
        } else if (inSection && line.kind == LineKind::Entry && NamesEqual(line.name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

// Index of the last non-blank line of the first section named `section`.
std::optional<std::size_t> FindSectionTail(const std::vector<Line>& lines,
                                           std::string_view section) {
    std::optional<std::size_t> tail;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        if (line.kind == LineKind::Header) {
            if (tail) return tail;
            if (NamesEqual(line.name, section)) tail = i;
        } else if (tail && !line.blank) {
            tail = i;
        }
    }
    return tail;
}

std::string_view DropQuotes(std::string_view value) {
    // Quote bytes are never GBK trail bytes, so the last byte is a whole character.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The longest prefix of at most `limit` bytes that does not split a character.
std::string_view CutToLimit(std::string_view value, std::size_t limit) {
    if (value.size() <= limit) return value;
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t length = IsLeadAt(value, at) ? 2 : 1;
        if (at + length > limit) break;
        at += length;
    }
    return value.substr(0, at);
}

// nullopt when the file exists but cannot be read; empty when it is missing.
std::optional<std::string> LoadFile(const fs::path& path) {
    std::error_code error;
    const auto status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) return std::string();
    if (error || !fs::is_regular_file(status)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// A new file that only its owner may read and write, from its first byte:
// settings hold the remembered password and the shop's cookies.
std::FILE* OpenNew(const fs::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wbx");
#else
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
#endif
}

bool FlushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

// Writes `bytes` to a new file beside `path` and renames it over `path`.
bool ReplaceFile(const fs::path& path, std::string_view bytes) {
    static unsigned counter = 0;
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    fs::path temporary;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%llx-%x.tmp", stamp, ++counter);
        temporary = path;
        temporary += suffix;
        file = OpenNew(temporary);
        if (file == nullptr && errno != EEXIST) return false;
    }
    if (file == nullptr) return false;

    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = FlushToDisk(file) && written;
    written = std::fclose(file) == 0 && written;

    std::error_code error;
    if (written) {
        // An existing file keeps its owner's permissions; group and others
        // get none, also where an older version left the file readable.
        const auto old = fs::status(path, error);
        if (!error && fs::exists(old)) {
            fs::permissions(temporary, old.permissions() & fs::perms::owner_all, error);
        }
        error.clear();
        fs::rename(temporary, path, error);
        if (!error) return true;
    }
    fs::remove(temporary, error);
    return false;
}

}  // namespace

std::string ProfileFile::Read(std::string_view section, std::string_view key) const {
    try {
        const auto file = LoadFile(path_);
        if (!file) return {};
        const auto lines = ParseLines(*file);
        const auto entry = FindEntry(lines, TrimBlanks(section), TrimBlanks(key));
        if (!entry) return {};
        return std::string(CutToLimit(DropQuotes(lines[*entry].value), kMaxValueBytes));
    } catch (const std::exception&) {
        return {};
    }
}

bool ProfileFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) {
        return false;
    }
    // Names that would read back as something else: a header, a comment, a
    // different key, or a header whose "]" is taken as a trail byte.
    if (key.empty() || key.front() == '[' || key.front() == ';' ||
        key.find('=') != std::string_view::npos ||
        FindSingleByte(section, ']') != std::string_view::npos || EndsInsideCharacter(section)) {
        return false;
    }
    try {
        const auto file = LoadFile(path_);
        if (!file) return false;
        const auto lines = ParseLines(*file);
        std::string entry;
        entry.append(key).append("=").append(value);

        std::string out;
        out.reserve(file->size() + entry.size() + section.size() + 8);
        if (const auto found = FindEntry(lines, section, key)) {
            const auto& line = lines[*found];
            out.append(*file, 0, line.begin).append(entry).append(*file, line.end);
        } else if (const auto tail = FindSectionTail(lines, section)) {
            const auto& line = lines[*tail];
            if (line.next > line.end) {
                out.append(*file, 0, line.next).append(entry).append(kLineBreak);
                out.append(*file, line.next);
            } else {  // the section's last line ends the file without a line break
                out.append(*file).append(kLineBreak).append(entry).append(kLineBreak);
            }
        } else {
            out = *file;
            if (!out.empty() && out.back() != '\n' && out.back() != '\r') out.append(kLineBreak);
            out.append("[").append(section).append("]").append(kLineBreak);
            out.append(entry).append(kLineBreak);
        }
        return ReplaceFile(path_, out);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tovanu
