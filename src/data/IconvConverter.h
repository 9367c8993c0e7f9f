// RAII owner of one iconv conversion descriptor.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace tovanu {

class IconvConverter {
public:
    // How far to step over an input sequence that cannot be converted.
    enum class SourceUnit { Byte, Utf8Char, Utf16Unit };

    IconvConverter(const char* to, const char* from, SourceUnit unit = SourceUnit::Byte);
    ~IconvConverter();
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    // False when iconv does not know one of the two charsets.
    bool IsValid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts `input`; every sequence that is invalid in the source or that
    // the target cannot hold becomes `replacement` (already in the target
    // charset). Never fails.
    std::string Convert(std::string_view input, std::string_view replacement);

private:
    iconv_t handle_;
    SourceUnit unit_;
};

}  // namespace tovanu
