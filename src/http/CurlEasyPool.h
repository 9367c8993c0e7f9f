// This thread's idle easy handles for one kind of call. A call takes one (a
// new one when none is idle) and gives it back when it ends, so libcurl's
// handles, buffers and wake-up socket pair are made once instead of per
// call. A call made from the waiting hook while another runs takes a
// handle of its own. The taker resets the handle's options (ResetToDefaults);
// what a reset keeps (its share, its connections) must suit every call that
// takes from the same pool.
#pragma once

#include <memory>
#include <vector>

#include "http/CurlEasy.h"

namespace tovanu {

class CurlEasyPool {
public:
    class Lease {
    public:
        Lease(CurlEasyPool& pool, std::unique_ptr<CurlEasy> easy)
            : pool_(pool), easy_(std::move(easy)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { pool_.GiveBack(std::move(easy_)); }

        CurlEasy& operator*() const { return *easy_; }

    private:
        CurlEasyPool& pool_;
        std::unique_ptr<CurlEasy> easy_;
    };

    Lease Take();

private:
    // More than this many idle handles are let go.
    static constexpr std::size_t kKeep = 4;

    void GiveBack(std::unique_ptr<CurlEasy> easy);

    std::vector<std::unique_ptr<CurlEasy>> idle_;
};

}  // namespace tovanu
