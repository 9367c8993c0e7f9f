#include "EngineLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWebEngineProfile>

namespace tovanu::engine {

namespace {

constexpr char kChromiumLanguage[] = "zh-CN";

void LoadTranslation(const QString& name) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), name, QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

}  // namespace

void UseProgramLanguage() {
    static bool done = false;
    if (done) return;
    done = true;
    // Qt Quick, which draws the pages, would keep compiled shaders in the
    // user's cache directory; the engine writes nothing outside the program.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    // Chromium reads its locale once, when the engine starts.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--lang=")) {
        flags += QByteArray(flags.isEmpty() ? "" : " ") + "--lang=" + kChromiumLanguage;
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    LoadTranslation(QStringLiteral("qtwebengine"));
    LoadTranslation(QStringLiteral("qtbase"));
}

void SetProgramLanguage(QWebEngineProfile& profile) {
    profile.setHttpAcceptLanguage(QStringLiteral("zh-CN,zh;q=0.9"));
}

}  // namespace tovanu::engine
