// The TLS identity of the simulated marketplace: a certificate authority and
// a server certificate for the marketplace host names that it signed, made
// at start or loaded from PEM files. The authority's certificate is written
// to a file that a client can be told to trust.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct evp_pkey_st;
struct x509_st;

namespace tovanu::sim {

class SimCertificates {
public:
    ~SimCertificates();
    SimCertificates(const SimCertificates&) = delete;
    SimCertificates& operator=(const SimCertificates&) = delete;

    // A fresh authority named `authorityName` and a server certificate for
    // `hostNames` (valid for 30 days); the authority's certificate is written
    // to `caFile` unless it is empty (see WriteCaFile). nullptr when OpenSSL
    // fails or the file cannot be written.
    static std::unique_ptr<SimCertificates> Make(const std::string& authorityName,
                                                 const std::vector<std::string>& hostNames,
                                                 const std::string& caFile);
    // The server certificate and key from PEM files; `caFile` is the
    // authority's certificate that clients trust. nullptr when a file does
    // not load.
    static std::unique_ptr<SimCertificates> Load(const std::string& certificateFile,
                                                 const std::string& keyFile,
                                                 const std::string& caFile);

    // Writes the authority's certificate of a made identity to `caFile`
    // (whole or not at all: a partial file is renamed over it); false when
    // it cannot, or the identity was loaded.
    bool WriteCaFile(const std::string& caFile);
    // Writes the server certificate and its key as PEM files, for Load.
    bool Save(const std::string& certificateFile, const std::string& keyFile) const;

    x509_st* ServerCertificate() const { return certificate_; }
    evp_pkey_st* ServerKey() const { return key_; }
    const std::string& CaFile() const { return caFile_; }

private:
    SimCertificates() = default;

    x509_st* authority_ = nullptr;  // made here; null when loaded
    x509_st* certificate_ = nullptr;
    evp_pkey_st* key_ = nullptr;
    std::string caFile_;
};

}  // namespace tovanu::sim
