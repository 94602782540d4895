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

std::atomic<bool>& Switch() {
    static std::atomic<bool> on{!PlainFromEnvironment()};
    return on;
}

// Filled by static initialisers before main, read only afterwards.
std::vector<TShortcutForget>& Forgetters() {
    static std::vector<TShortcutForget> all;
    return all;
}

}  // namespace

bool ShortcutsOn() { return Switch().load(std::memory_order_relaxed); }

void SetShortcutsOn(bool On) { Switch().store(On, std::memory_order_relaxed); }

bool RegisterShortcutForget(TShortcutForget Forget) {
    Forgetters().push_back(Forget);
    return true;
}

void ForgetShortcuts() {
    for (TShortcutForget forget : Forgetters()) forget();
}

}  // namespace klv
