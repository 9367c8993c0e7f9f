#include "http/TransportSettings.h"

#include <openssl/ssl.h>

#include <memory>
#include <mutex>

namespace tovanu {

namespace {

struct State {
    std::mutex mutex;
    std::string caFile;
    TransportSettings::Timeouts inet;
};

State& Current() {
    static State state;
    return state;
}

// Loads the file the way libcurl's OpenSSL backend will, so a bad path is
// refused now rather than failing every secure request later.
bool LoadsAsTrustStore(const std::string& path) {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                              &SSL_CTX_free);
    return context && SSL_CTX_load_verify_locations(context.get(), path.c_str(), nullptr) == 1;
}

}  // namespace

bool TransportSettings::SetCaFile(const std::string& path) {
    if (!path.empty() && !LoadsAsTrustStore(path)) return false;
    std::lock_guard lock(Current().mutex);
    Current().caFile = path;
    return true;
}

std::string TransportSettings::CaFile() {
    std::lock_guard lock(Current().mutex);
    return Current().caFile;
}

TransportSettings::Timeouts TransportSettings::InetDefaults() {
    std::lock_guard lock(Current().mutex);
    return Current().inet;
}

void TransportSettings::SetInetDefaults(Timeouts timeouts) {
    std::lock_guard lock(Current().mutex);
    Current().inet = timeouts;
}

}  // namespace tovanu
