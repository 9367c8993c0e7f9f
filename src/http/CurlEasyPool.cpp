#include "http/CurlEasyPool.h"

namespace tovanu {

CurlEasyPool::Lease CurlEasyPool::Take() {
    if (idle_.empty()) return Lease(*this, std::make_unique<CurlEasy>());
    std::unique_ptr<CurlEasy> easy = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(easy));
}

void CurlEasyPool::GiveBack(std::unique_ptr<CurlEasy> easy) {
    // A handle that libcurl could not make is not worth keeping.
    if (easy && *easy && idle_.size() < kKeep) idle_.push_back(std::move(easy));
}

}  // namespace tovanu
