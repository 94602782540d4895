#include "core/shortcuts.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace klv {

namespace {

bool PlainFromEnvironment() {
    const char* value = std::getenv(PlainVariable);
    return value && std::strcmp(value, "1") == 0;
}


// Filled by static initialisers before main, read only afterwards.
std::vector<TShortcutForget>& Forgetters() {
    static std::vector<TShortcutForget> all;
    return all;
}

}  // namespace

bool shortcuts_detail::ReadSwitch() {
    // The environment is read once: the first reader sets the state, and a
    // later SetShortcutsOn is never overwritten by it.
    int expected = 0;
    State.compare_exchange_strong(expected, PlainFromEnvironment() ? 2 : 1, std::memory_order_relaxed);
    return State.load(std::memory_order_relaxed) == 1;
}

void SetShortcutsOn(bool On) { shortcuts_detail::State.store(On ? 1 : 2, std::memory_order_relaxed); }

bool RegisterShortcutForget(TShortcutForget Forget) {
    Forgetters().push_back(Forget);
    return true;
}

void ForgetShortcuts() {
    for (TShortcutForget forget : Forgetters()) forget();
}

}  // namespace klv
