#include "gui/QtText.h"

#include "data/Charset.h"

namespace tovanu {

QString FromGbk(std::string_view gbk) {
    return QString::fromStdU16String(charset::GbkToUtf16(gbk));
}

std::string ToGbk(const QString& text) {
    return charset::Utf16ToGbk(text.toStdU16String());
}

}  // namespace tovanu
