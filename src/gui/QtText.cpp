/*
 * Converts between GBK and QString by way of UTF-16; the line variants also translate line ends.
 */
#include "gui/QtText.h"

#include "data/Charset.h"
#include "data/Text.h"

namespace tovanu {

QString FromGbk(std::string_view gbk) {
    return QString::fromStdU16String(charset::GbkToUtf16(gbk));
}

std::string ToGbk(const QString& text) {
    return charset::Utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                   static_cast<std::size_t>(text.size())));
}

QString FromGbkLines(std::string_view gbk) {
    return FromGbk(text::ReplaceAll(gbk, "\r\n", "\n"));
}

std::string ToGbkLines(const QString& text) {
    // Expects bare LF: a CR LF already in `text` would come out as CR CR LF.
    return text::ReplaceAll(ToGbk(text), "\n", "\r\n");
}

}  // namespace tovanu
