/*
 * Looks up a source text by exact match in a fixed table, and only for Qt's file icon provider
 * context.
 */
#include "gui/FileTypeTranslator.h"

#include <cstring>

namespace tovanu {

QString FileTypeTranslator::translate(const char* context, const char* sourceText,
                                      const char* /*disambiguation*/, int /*n*/) const {
    if (context == nullptr || sourceText == nullptr ||
        std::strcmp(context, "QAbstractFileIconProvider") != 0) {
        return {};
    }
    static const struct {
        const char* english;
        const char16_t* chinese;
    } kTexts[] = {{"Folder", u"文件夹"}, {"File Folder", u"文件夹"}, {"Drive", u"驱动器"},
                  {"File", u"文件"},     {"%1 File", u"%1 文件"},    {"Shortcut", u"快捷方式"},
                  {"Alias", u"别名"},    {"Unknown", u"未知"}};
    for (const auto& text : kTexts) {
        if (std::strcmp(sourceText, text.english) == 0) return QString::fromUtf16(text.chinese);
    }
    // A null string tells Qt that this translator has no entry, so the lookup moves on to the
    // other installed translators.
    return {};
}

}  // namespace tovanu
