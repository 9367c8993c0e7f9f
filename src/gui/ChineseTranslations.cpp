/*
 * Installs two translators on the application, Qt's qtbase texts and the file-type names, once per
 * process; the first call's outcome stays in a static that later calls return.
 */
#include "gui/ChineseTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "gui/FileTypeTranslator.h"

namespace tovanu {

bool LoadChineseTranslations() {
    static bool loaded = false;
    static bool tried = false;
    if (tried) return loaded;
    tried = true;
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // Stays in force even when the translation file cannot be loaded.
    QLocale::setDefault(chinese);
    auto* translator = new QTranslator(QCoreApplication::instance());
    loaded = translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
             QCoreApplication::installTranslator(translator);
    // Otherwise the unused translator would live on as the application's child.
    if (!loaded) delete translator;
    // The file types of the file dialogs, which those translations lack.
    QCoreApplication::installTranslator(new FileTypeTranslator(QCoreApplication::instance()));
    return loaded;
}

}  // namespace tovanu
