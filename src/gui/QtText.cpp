#include "gui/QtText.h"

#include "data/Charset.h"
#include "data/Text.h"

namespace tovanu {

QString FromGbk(std::string_view gbk) {
    return QString::fromStdU16String(charset::GbkToUtf16(gbk));
}

std::string ToGbk(const QString& text) {
    return charset::Utf16ToGbk(text.toStdU16String());
}

QString FromGbkLines(std::string_view gbk) {
    return FromGbk(text::ReplaceAll(gbk, "\r\n", "\n"));
}

std::string ToGbkLines(const QString& text) {
    return text::ReplaceAll(ToGbk(text), "\n", "\r\n");
}

}  // namespace tovanu
