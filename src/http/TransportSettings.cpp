/*
 * Keeps the transport settings in one State behind one mutex. Setters that can refuse a value
 * check it before taking the lock, so a refusal changes nothing and a slow file load blocks
 * nobody. Getters return copies, which callers use without the lock.
 */
#include "http/TransportSettings.h"

#include <openssl/ssl.h>

#include <memory>
#include <mutex>

namespace tovanu {

namespace {

struct State {
    std::mutex mutex;
    std::string caFile;
    unsigned long caFileGeneration = 0;
    std::vector<TransportSettings::ConnectTo> connectTo;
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

// The character set leaves out the colon, which separates the fields of a libcurl connect-to
// entry. An empty name is refused because libcurl would match it to every host.
bool IsHostName(const std::string& name) {
    return !name.empty() &&
           name.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
               std::string::npos;
}

bool IsAddress(const std::string& address) {
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
        // The first character outside the set must be the closing bracket: in "[::1]" it is found
        // at index 4, which is size - 1. Only the characters are checked, not the grouping.
        return address.find_first_not_of("0123456789abcdefABCDEF:.", 1) == address.size() - 1;
    }
    return IsHostName(address);
}

}  // namespace

bool TransportSettings::SetConnectTo(std::vector<ConnectTo> mappings) {
    for (const ConnectTo& mapping : mappings) {
        if (!IsHostName(mapping.host) || !IsAddress(mapping.toAddress) || mapping.port < 1 ||
            mapping.port > 65535 || mapping.toPort < 1 || mapping.toPort > 65535) {
            return false;
        }
    }
    std::lock_guard lock(Current().mutex);
    Current().connectTo = std::move(mappings);
    return true;
}

std::vector<TransportSettings::ConnectTo> TransportSettings::ConnectToList() {
    std::lock_guard lock(Current().mutex);
    return Current().connectTo;
}

bool TransportSettings::SetCaFile(const std::string& path) {
    if (!path.empty() && !LoadsAsTrustStore(path)) return false;
    std::lock_guard lock(Current().mutex);
    Current().caFile = path;
    // Counts even when the path is the same, since the file behind it may have changed.
    ++Current().caFileGeneration;
    return true;
}

// Read this before CaFile(), as TrustStore does: a setting made between the two calls then pairs a
// newer path with an older count, which merely causes another rebuild.
unsigned long TransportSettings::CaFileGeneration() {
    std::lock_guard lock(Current().mutex);
    return Current().caFileGeneration;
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
