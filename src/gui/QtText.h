// The one crossing between the core's GBK text and Qt's QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tovanu {

QString FromGbk(std::string_view gbk);
std::string ToGbk(const QString& text);

}  // namespace tovanu
