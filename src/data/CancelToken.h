// The stop of the running work, seen by every request it makes.
//
// The work that offers a "停止" owns a token and makes it the process's
// current one for as long as it runs (CancelToken::Scope). The request
// routines look at the current token while they wait on the network: once
// it is cancelled, the request in flight is cut off at once (its connection
// closed) and no later request of the work leaves at all. One GUI thread
// cancels and reads it; no locking.
#pragma once

namespace tovanu {

class CancelToken {
public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }

    // The token of the running work; nullptr when none runs.
    static CancelToken* Current();
    // True when the running work was stopped.
    static bool CurrentCancelled();

    // Makes `token` current for the guard's lifetime, then restores the one
    // before it.
    class Scope {
    public:
        explicit Scope(CancelToken& token);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CancelToken* previous_;
    };

private:
    bool cancelled_ = false;
};

}  // namespace tovanu
