#include "http/TrustStore.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <mutex>
#include <string>

#include "http/CurlEasy.h"
#include "http/TransportSettings.h"

namespace tovanu {

namespace {

struct Cache {
    std::mutex mutex;
    bool built = false;
    unsigned long generation = 0;  // the setting the store was built for
    TrustStore::Store store;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

TrustStore::Store Build(const std::string& caFile) {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    const char* bundle = caFile.empty() ? (info ? info->cainfo : nullptr) : caFile.c_str();
    const char* directory = info ? info->capath : nullptr;
    TrustStore::Store store(X509_STORE_new(), &X509_STORE_free);
    if (!store) return nullptr;
    if (bundle != nullptr && X509_STORE_load_file(store.get(), bundle) != 1) return nullptr;
    if (directory != nullptr) {
        X509_LOOKUP* lookup = X509_STORE_add_lookup(store.get(), X509_LOOKUP_hash_dir());
        if (lookup == nullptr || X509_LOOKUP_add_dir(lookup, directory, X509_FILETYPE_PEM) != 1) {
            return nullptr;
        }
    }
    // As libcurl sets up its own store: an intermediate certificate in the
    // bundle may end a chain.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

CURLcode InstallStore(CURL*, void* sslContext, void* store) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<X509_STORE*>(store));
    return CURLE_OK;
}

}  // namespace

TrustStore::Store TrustStore::Current() {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    // Read under the cache's lock, so the store and its generation agree.
    const unsigned long generation = TransportSettings::CaFileGeneration();
    if (!cache.built || cache.generation != generation) {
        cache.store = Build(TransportSettings::CaFile());
        cache.generation = generation;
        cache.built = true;
    }
    return cache.store;
}

bool TrustStore::Apply(CurlEasy& easy, const Store& store) {
    if (!store) return false;
    // Nothing for libcurl to load itself: every connection gets the store.
    return easy.Set(CURLOPT_SSL_CTX_FUNCTION, &InstallStore) == CURLE_OK &&
           easy.Set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(store.get())) == CURLE_OK &&
           easy.Set(CURLOPT_CAINFO, static_cast<const char*>(nullptr)) == CURLE_OK &&
           easy.Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr)) == CURLE_OK;
}

}  // namespace tovanu
