// A certificate authority made for one test run, and a server certificate
// that it signed, with the server's TLS context ready for RawHttpServer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct ssl_ctx_st;

namespace tovanu::test {

class TestCertificates {
public:
    // `serverNames` is the subjectAltName list of the server certificate,
    // e.g. "DNS:localhost,IP:127.0.0.1". Throws when OpenSSL fails.
    enum class Kind {
        kValid,
        kExpired,     // the server certificate ran out yesterday
        kSelfSigned,  // the server signs its own certificate (the CA file names another)
    };
    explicit TestCertificates(std::string_view authorityName,
                              std::string_view serverNames = "DNS:localhost,IP:127.0.0.1",
                              Kind kind = Kind::kValid);
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // The authority's certificate as a PEM file.
    const std::string& CaFile() const { return caFile_; }
    ssl_ctx_st* ServerContext() const { return serverContext_; }

private:
    std::string caFile_;
    ssl_ctx_st* serverContext_ = nullptr;
};

}  // namespace tovanu::test
