/*
 * Makes a certificate authority and a server certificate signed by it, or reads a stored server
 * pair from PEM files, and hands the raw OpenSSL objects to a SimCertificates that frees them.
 * Make builds the authority first, because the server certificate takes its issuer name, key
 * identifier and signature from it. Until the result takes over, local unique_ptrs own the
 * objects, so an early return frees them. The authority's private key ends with Make: the result
 * keeps only its certificate, which WriteCaFile can export later.
 */
#include "sim/SimCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>

namespace tovanu::sim {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Parses `value` in the syntax of OpenSSL's configuration files, such as "critical,CA:TRUE".
// X509_add_ext stores a copy at the end of the list (-1), so the extension is freed here whether
// or not adding it worked.
bool AddExtension(X509* certificate, X509V3_CTX& context, int nid, const std::string& value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for `key` named `commonName`, signed by the issuer, or
// self-signed as an authority without one.
Certificate NewCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer,
                           EVP_PKEY* issuerKey, const std::string& altNames) {
    // Shared by all calls in the process, so its certificates differ in serial number: the first
    // pair gets 1000 for the authority and 1001 for the server.
    static std::atomic<long> serial{1000};
    Certificate certificate(X509_new(), &X509_free);
    X509* x = certificate.get();
    // Both times are offsets from now in seconds: the start lies an hour back, which tolerates a
    // peer whose clock is slow, and the end is 30 * 24 * 3600 = 2592000 seconds ahead.
    if (!x || !X509_set_version(x, X509_VERSION_3) ||
        !ASN1_INTEGER_set(X509_get_serialNumber(x), serial++) ||
        !X509_gmtime_adj(X509_getm_notBefore(x), -3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600) || !X509_set_pubkey(x, key)) {
        return {nullptr, &X509_free};
    }
    // Points into the certificate, so adding the entry changes the subject directly and nothing is
    // freed here. Without an issuer the same name becomes the issuer name too, as a self-signed
    // certificate needs.
    X509_NAME* name = X509_get_subject_name(x);
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                   -1, 0) != 1 ||
        X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name) != 1) {
        return {nullptr, &X509_free};
    }
    // The key identifier extensions are computed from the certificates in this context, so the
    // public key must be set before this point.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : x, x, nullptr, nullptr, 0);
    bool ok = true;
    if (issuer) {
        // The "keyid" value is copied from the issuer's subject key identifier, which the
        // authority received through "hash" when it was made.
        ok = AddExtension(x, context, NID_basic_constraints, "critical,CA:FALSE") &&
             AddExtension(x, context, NID_key_usage, "critical,digitalSignature") &&
             AddExtension(x, context, NID_ext_key_usage, "serverAuth") &&
             AddExtension(x, context, NID_subject_alt_name, altNames) &&
             AddExtension(x, context, NID_authority_key_identifier, "keyid");
    } else {
        ok = AddExtension(x, context, NID_basic_constraints, "critical,CA:TRUE") &&
             AddExtension(x, context, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers the names, the key and the extensions: a
    // later change would invalidate it. X509_sign returns the signature's length, hence the test
    // for more than 0.
    ok = ok && AddExtension(x, context, NID_subject_key_identifier, "hash") &&
         X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) > 0;
    if (!ok) return {nullptr, &X509_free};
    return certificate;
}

}  // namespace

// OpenSSL's free functions accept null, which authority_ is for a loaded identity.
SimCertificates::~SimCertificates() {
    X509_free(authority_);
    X509_free(certificate_);
    EVP_PKEY_free(key_);
}

std::unique_ptr<SimCertificates> SimCertificates::Make(const std::string& authorityName,
                                                       const std::vector<std::string>& hostNames,
                                                       const std::string& caFile) {
    std::string altNames;
    for (const std::string& host : hostNames) {
        // A name that would change the extension's syntax is not a host name.
        if (host.empty() || host.find_first_of(",:= \r\n") != std::string::npos) return nullptr;
        // Hosts "a" and "b" give "DNS:a,DNS:b".
        altNames += (altNames.empty() ? "DNS:" : ",DNS:") + host;
    }
    // Empty here means that `hostNames` was empty, so front() below has an element.
    if (altNames.empty()) return nullptr;
    Key caKey(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    Key serverKey(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    if (!caKey || !serverKey) return nullptr;
    const Certificate ca = NewCertificate(caKey.get(), authorityName, nullptr, nullptr, "");
    if (!ca) return nullptr;
    Certificate server =
        NewCertificate(serverKey.get(), hostNames.front(), ca.get(), caKey.get(), altNames);
    if (!server) return nullptr;

    std::unique_ptr<SimCertificates> result(new SimCertificates());
    // `ca` still frees its own reference on return, so the count is raised for the result; the
    // server certificate and key are handed over with release() instead.
    result->authority_ = ca.get();
    X509_up_ref(result->authority_);
    result->certificate_ = server.release();
    result->key_ = serverKey.release();
    if (!caFile.empty() && !result->WriteCaFile(caFile)) return nullptr;
    return result;
}

bool SimCertificates::WriteCaFile(const std::string& caFile) {
    if (authority_ == nullptr) return false;
    // The authority's certificate goes beside the file's final name and is
    // renamed over it, so a reader never sees half a file.
    const std::string partial = caFile + ".partial";
    {
        File file(std::fopen(partial.c_str(), "wb"));
        if (!file || PEM_write_X509(file.get(), authority_) != 1) {
            std::remove(partial.c_str());
            return false;
        }
    }
    // The block above has closed the stream, so its buffered bytes are written out before the file
    // gets its final name.
    if (std::rename(partial.c_str(), caFile.c_str()) != 0) {
        std::remove(partial.c_str());
        return false;
    }
    // Set only after the rename, so CaFile() keeps its former value when writing fails.
    caFile_ = caFile;
    return true;
}

// The null cipher writes the key without a passphrase, so Load can read it back unattended. The
// authority's certificate is not included.
bool SimCertificates::Save(const std::string& certificateFile, const std::string& keyFile) const {
    File certificate(std::fopen(certificateFile.c_str(), "wb"));
    if (!certificate || PEM_write_X509(certificate.get(), certificate_) != 1) return false;
    File key(std::fopen(keyFile.c_str(), "wb"));
    return key && PEM_write_PrivateKey(key.get(), key_, nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

std::unique_ptr<SimCertificates> SimCertificates::Load(const std::string& certificateFile,
                                                       const std::string& keyFile,
                                                       const std::string& caFile) {
    File certificateStream(std::fopen(certificateFile.c_str(), "rb"));
    File keyStream(std::fopen(keyFile.c_str(), "rb"));
    File caStream(std::fopen(caFile.c_str(), "rb"));
    if (!certificateStream || !keyStream || !caStream) return nullptr;
    Certificate certificate(PEM_read_X509(certificateStream.get(), nullptr, nullptr, nullptr),
                            &X509_free);
    Key key(PEM_read_PrivateKey(keyStream.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    Certificate ca(PEM_read_X509(caStream.get(), nullptr, nullptr, nullptr), &X509_free);
    // Rejects a key that does not belong to the certificate. The authority's certificate is parsed
    // only to prove that the file holds one; it is freed on return and authority_ stays null.
    if (!certificate || !key || !ca || X509_check_private_key(certificate.get(), key.get()) != 1) {
        return nullptr;
    }
    std::unique_ptr<SimCertificates> result(new SimCertificates());
    result->certificate_ = certificate.release();
    result->key_ = key.release();
    result->caFile_ = caFile;
    return result;
}

}  // namespace tovanu::sim
