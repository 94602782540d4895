#include "core/shortcuts.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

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

}  // namespace

bool ShortcutsOn() { return Switch().load(std::memory_order_relaxed); }

void SetShortcutsOn(bool On) { Switch().store(On, std::memory_order_relaxed); }

}  // namespace klv
