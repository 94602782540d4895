#pragma once
// The shortcut switch of this process set for a scope: a test that checks how
// a shortcut answers sets it itself, so that it runs the same whether or not
// KELVATUN_PLAIN=1 is set, and the setting it found (the environment's, or an
// enclosing scope's) is put back when the scope ends, so that the tests after
// it in the same process run as the environment says.

#include "core/shortcuts.h"

namespace klv::test {

class TScopedShortcuts {
public:
    explicit TScopedShortcuts(bool On) : before_(ShortcutsOn()) { SetShortcutsOn(On); }
    ~TScopedShortcuts() { SetShortcutsOn(before_); }
    TScopedShortcuts(const TScopedShortcuts&) = delete;
    TScopedShortcuts& operator=(const TScopedShortcuts&) = delete;

    // Sets the switch again within the scope (a test that runs both ways).
    void Set(bool On) const { SetShortcutsOn(On); }
    // The setting found when the scope began.
    bool Before() const { return before_; }

private:
    bool before_;
};

}  // namespace klv::test
