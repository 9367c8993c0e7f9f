#include "EngineSettings.h"

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QWebEngineCertificateError>

namespace tovanu::engine {

namespace {

QList<QSslCertificate>& TrustedCas() {
    static QList<QSslCertificate> certificates;
    return certificates;
}

}  // namespace

bool EngineSettings::Configure(const QString& hostRules, const QString& trustedCaFile) {
    if (!trustedCaFile.isEmpty()) {
        const QList<QSslCertificate> cas = QSslCertificate::fromPath(trustedCaFile);
        if (cas.isEmpty()) return false;
        TrustedCas() = cas;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(cas);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    if (!hostRules.isEmpty()) {
        // The engine reads its switches once, when it starts.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.isEmpty()) flags += ' ';
        flags += "--host-resolver-rules=\"" + hostRules.toUtf8() + '"';
        // The simulator's certificate, which the engine first refuses and
        // Accept() then takes, would fill the terminal with the engine's own
        // error lines on every page: only its fatal ones show. The program's
        // own warnings go through Qt and still show.
        if (!flags.contains("--log-level=")) flags += " --log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    return true;
}

bool EngineSettings::Accept(const QWebEngineCertificateError& error) {
    if (TrustedCas().isEmpty() || !error.isOverridable()) return false;
    const QList<QSslCertificate> chain = error.certificateChain();
    if (chain.isEmpty()) return false;
    // Verified as a TLS client verifies it, with the configured CA as the
    // only extra trust anchor: signatures, validity dates and the host name.
    return QSslCertificate::verify(chain, error.url().host()).isEmpty();
}

}  // namespace tovanu::engine
