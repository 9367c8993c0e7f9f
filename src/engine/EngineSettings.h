// Process-wide settings of the engine, given once by the program before the
// first pane: where host names resolve to and which extra CA the engine
// trusts (both only for the program's simulator mode; empty otherwise).
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

class QWebEngineCertificateError;

namespace tovanu::engine {

class EngineSettings {
public:
    // `hostRules`: Chromium host-resolver rules ("MAP host:443 127.0.0.1:8443,
    // ..."); `trustedCaFile`: a PEM file of CA certificates. With host rules
    // the engine's own log shows only its fatal lines. False when the CA
    // file cannot be read or the engine has already started.
    static bool Configure(const QString& hostRules, const QString& trustedCaFile);

    // Accepts a certificate the engine refused only when its chain verifies
    // against the configured CA for the host it was shown for.
    static bool Accept(const QWebEngineCertificateError& error);
};

}  // namespace tovanu::engine
