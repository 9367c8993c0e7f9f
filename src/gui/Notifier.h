// Every message the program shows to the user goes through one Notifier.
//
// The product shows a task-modal message box; tests install a recorder and
// read back the texts in the order they were shown.
#pragma once

#include <string>
#include <string_view>

namespace tovanu {

class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows `gbkText` and returns once the user has confirmed it.
    virtual void Show(std::string_view gbkText) = 0;
    // Asks the yes/no question `gbkText`; true for yes.
    virtual bool Ask(std::string_view gbkText) = 0;
};

// Shows `gbkText` through the installed notifier (nothing when none is).
void Notify(std::string_view gbkText);

// Asks `gbkText` through the installed notifier; false when none is, so
// nothing goes ahead unconfirmed.
bool Confirm(std::string_view gbkText);

// Installs `notifier` (not owned; nullptr removes it) and returns the one
// installed before.
Notifier* SetNotifier(Notifier* notifier);

// Installs a notifier for the lifetime of the guard, then restores the old one.
class ScopedNotifier {
public:
    explicit ScopedNotifier(Notifier& notifier) : previous_(SetNotifier(&notifier)) {}
    ~ScopedNotifier() { SetNotifier(previous_); }
    ScopedNotifier(const ScopedNotifier&) = delete;
    ScopedNotifier& operator=(const ScopedNotifier&) = delete;

private:
    Notifier* previous_;
};

}  // namespace tovanu
