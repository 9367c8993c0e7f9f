// The certificates every secure request trusts, built once per process and
// shared by every connection, rather than read from disk again for each
// request (the system's bundle takes some 20 ms of CPU to load).
//
// The store holds the CA file that TransportSettings names, in place of the
// system's bundle, and looks certificates up in the system's certificate
// directory as well; it is built again only when that setting changes. The
// checks themselves stay libcurl's and OpenSSL's: chain, expiry and name.
#pragma once

#include <memory>

struct x509_store_st;

namespace tovanu {

class CurlEasy;

class TrustStore {
public:
    using Store = std::shared_ptr<x509_store_st>;

    // The store for the current CA-file setting; null when it cannot be built.
    static Store Current();
    // Hands `store` to every TLS connection that `easy` opens; false when the
    // TLS library cannot take it (the caller then lets libcurl load its own).
    static bool Apply(CurlEasy& easy, const Store& store);
};

}  // namespace tovanu
