#pragma once
// Shortcuts: answers a worker keeps to skip a computation it has already done
// (a liquidus search started near the last root, a redox solve on a state met
// before, a saturation skipped for a melt nothing changed). A shortcut stays
// only where it gives the bits the plain computation gives; the environment
// variable KELVATUN_PLAIN=1 turns every one of them off, so that a run can be
// compared with the computation as written.

namespace klv {

// The environment variable that turns every shortcut off when it is "1".
inline constexpr const char* PlainVariable = "KELVATUN_PLAIN";

// True unless KELVATUN_PLAIN=1 (read once, at the first call) or a test has
// switched the shortcuts off. Every shortcut asks this before it answers.
bool ShortcutsOn();

// Sets the switch for the whole process (tests that run both ways in one
// process); only while no calculation runs.
void SetShortcutsOn(bool On);

}  // namespace klv
