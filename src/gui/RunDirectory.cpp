/*
 * Hands Qt's application directory to std::filesystem as UTF-16, keeping non-ASCII characters.
 */
#include "gui/RunDirectory.h"

#include <QCoreApplication>

namespace tovanu {

std::filesystem::path RunDirectory() {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String());
}

}  // namespace tovanu
