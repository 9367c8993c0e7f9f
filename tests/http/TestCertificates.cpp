/*
 * Makes throwaway P-256 keys and certificates with OpenSSL and prepares both ends of a TLS test
 * with them. The constructor creates an authority, issues a server certificate in the wanted
 * condition, writes the authority's certificate to a temporary PEM file for the client, and loads
 * the server's certificate and key into a context. The file and the context are released with the
 * object, so it has to outlive a RawHttpServer that was given the context.
 */
#include "TestCertificates.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace tovanu::test {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("TestCertificates: ") + what);
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    Check(key != nullptr, "key");
    return key;
}

// `value` is in OpenSSL's configuration syntax. `context` supplies the certificates from which
// values such as "hash" and "keyid" are computed. X509_add_ext stores a copy, so the local
// extension is freed here.
void AddExtension(X509* certificate, X509V3_CTX& context, int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `key` named `commonName`; self-signed without an issuer.
Certificate NewCertificate(EVP_PKEY* key, std::string_view commonName, X509* issuer,
                           EVP_PKEY* issuerKey, const std::string& serverNames,
                           bool expired = false) {
    // Shared by all certificates of the process, so two certificates under the same issuer name
    // still differ in serial number.
    static std::atomic<long> serial{1};
    Certificate certificate(X509_new(), &X509_free);
    X509* x = certificate.get();
    // The offsets are seconds from now. A usable certificate runs from an hour ago, which
    // tolerates small clock differences, to seven days ahead; an expired one ran from two days ago
    // to one day ago.
    Check(x && X509_set_version(x, X509_VERSION_3) &&
              ASN1_INTEGER_set(X509_get_serialNumber(x), serial++) &&
              X509_gmtime_adj(X509_getm_notBefore(x), expired ? -2L * 24 * 3600 : -3600) &&
              X509_gmtime_adj(X509_getm_notAfter(x), expired ? -24L * 3600 : 7L * 24 * 3600) &&
              X509_set_pubkey(x, key),
          "certificate");
    // This points into the certificate itself, so adding the entry below changes the subject in
    // place.
    X509_NAME* name = X509_get_subject_name(x);
    const std::string cn(commonName);
    Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                                     0) == 1,
          "name");
    Check(X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name) == 1, "issuer");
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : x, x, nullptr, nullptr, 0);
    if (issuer) {
        AddExtension(x, context, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(x, context, NID_key_usage, "critical,digitalSignature");
        AddExtension(x, context, NID_ext_key_usage, "serverAuth");
        AddExtension(x, context, NID_subject_alt_name, serverNames.c_str());
        // Copies the key identifier of the issuer, which therefore needs one already; the call
        // after this branch gives one to roots as well.
        AddExtension(x, context, NID_authority_key_identifier, "keyid");
    } else {
        AddExtension(x, context, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(x, context, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    AddExtension(x, context, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers all fields and extensions. X509_sign returns
    // the signature's size, hence the test for more than 0.
    Check(X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
    return certificate;
}

}  // namespace

TestCertificates::TestCertificates(std::string_view authorityName, std::string_view serverNames,
                                   Kind kind) {
    const Key caKey = NewKey();
    const Certificate ca = NewCertificate(caKey.get(), authorityName, nullptr, nullptr, "");
    const Key serverKey = NewKey();
    // A self-signed server certificate is its own issuer, with the server's names.
    const Key ownKey = NewKey();
    const Certificate own =
        NewCertificate(ownKey.get(), "Tovanu test server", nullptr, nullptr, "");
    const bool selfSigned = kind == Kind::kSelfSigned;
    // For kSelfSigned the issuer is `own`, a root with the server's common name and a key of its
    // own, so subject and issuer read alike. The file written below still holds `ca`, which did
    // not sign this certificate.
    const Certificate server = NewCertificate(
        serverKey.get(), "Tovanu test server", selfSigned ? own.get() : ca.get(),
        selfSigned ? ownKey.get() : caKey.get(), std::string(serverNames), kind == Kind::kExpired);

    static std::atomic<int> counter{0};
    // The process id keeps parallel test programs apart, and the counter keeps objects within one
    // program apart.
    caFile_ = ::testing::TempDir() + "tovanu-ca-" + std::to_string(getpid()) + "-" +
              std::to_string(counter++) + ".pem";
    FILE* file = std::fopen(caFile_.c_str(), "w");
    Check(file != nullptr, "CA file");
    const bool written = PEM_write_X509(file, ca.get()) == 1;
    // Closed before the check, so a failed write does not leave the file open when Check throws.
    std::fclose(file);
    Check(written, "CA file");

    // The context takes its own references to certificate and key, so the local owners may release
    // theirs when the constructor ends.
    serverContext_ = SSL_CTX_new(TLS_server_method());
    Check(serverContext_ && SSL_CTX_use_certificate(serverContext_, server.get()) == 1 &&
              SSL_CTX_use_PrivateKey(serverContext_, serverKey.get()) == 1,
          "server context");
}

TestCertificates::~TestCertificates() {
    SSL_CTX_free(serverContext_);
    std::remove(caFile_.c_str());
}

}  // namespace tovanu::test
