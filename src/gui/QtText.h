// The one crossing between the core's GBK text and Qt's QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tovanu {

QString FromGbk(std::string_view gbk);
std::string ToGbk(const QString& text);

// The same for the text of a multi-line edit box, whose lines Qt separates by
// LF while the program's texts separate them by CR LF.
QString FromGbkLines(std::string_view gbk);
std::string ToGbkLines(const QString& text);

}  // namespace tovanu
