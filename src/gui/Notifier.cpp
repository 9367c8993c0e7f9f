/*
 * Keeps the installed notifier in one function-local static pointer that the free functions share;
 * Current() returns it by reference, so SetNotifier can exchange it in place.
 */
#include "gui/Notifier.h"

#include <utility>

namespace tovanu {

namespace {
Notifier*& Current() {
    static Notifier* notifier = nullptr;
    return notifier;
}
}  // namespace

void Notify(std::string_view gbkText) {
    if (Notifier* notifier = Current()) notifier->Show(gbkText);
}

bool Confirm(std::string_view gbkText) {
    Notifier* notifier = Current();
    return notifier != nullptr && notifier->Ask(gbkText);
}

Notifier* SetNotifier(Notifier* notifier) {
    return std::exchange(Current(), notifier);
}

}  // namespace tovanu
