/*
 * Keeps one process-wide pointer to the current token. Each scope saves the pointer it replaces,
 * so nested scopes must end in the reverse order of their creation.
 */
#include "data/CancelToken.h"

namespace tovanu {

namespace {
CancelToken*& CurrentToken() {
    static CancelToken* token = nullptr;
    return token;
}
}  // namespace

CancelToken* CancelToken::Current() {
    return CurrentToken();
}

bool CancelToken::CurrentCancelled() {
    const CancelToken* token = CurrentToken();
    return token != nullptr && token->Cancelled();
}

CancelToken::Scope::Scope(CancelToken& token) : previous_(CurrentToken()) {
    CurrentToken() = &token;
}

CancelToken::Scope::~Scope() {
    CurrentToken() = previous_;
}

}  // namespace tovanu
