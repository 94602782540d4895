#pragma once
// Shortcuts: answers a worker keeps to skip a computation it has already done
// (a pure-fluid fugacity at a pressure and temperature met before, a
// saturation-pressure search of a melt searched before, a melt's terms for
// the residuals of one liquidus solve, the sign of a liquidus residual that
// the shape of a model's residual certifies). A shortcut stays only where it gives
// the bits the plain computation gives; the environment variable
// KELVATUN_PLAIN=1 turns every one of them off, so that a run can be compared
// with the computation as written.
//
// Each shortcut lives with its owner (a model instance, which each worker has
// its own of, or thread-local storage of the file that uses it), says beside
// it the premise it rests on, and is forgotten at the start of every analysis
// (BeginAnalysis in program_state.h: the models' own BeginAnalysis, and the
// thread's stores through ForgetShortcuts).

#include <atomic>

namespace klv {

// The environment variable that turns every shortcut off when it is "1".
inline constexpr const char* PlainVariable = "KELVATUN_PLAIN";

namespace shortcuts_detail {
// 0 until the environment has been read, then 1 (on) or 2 (off). Constant
// initialised, so that the question asked in every step costs one load.
inline std::atomic<int> State{0};
bool ReadSwitch();
}  // namespace shortcuts_detail

// True unless KELVATUN_PLAIN=1 (read once, at the first call) or a test has
// switched the shortcuts off. Every shortcut asks this before it answers.
inline bool ShortcutsOn() {
    const int state = shortcuts_detail::State.load(std::memory_order_relaxed);
    return state != 0 ? state == 1 : shortcuts_detail::ReadSwitch();
}

// Sets the switch for the whole process, over what the environment said: for
// tests that run both ways in one process or check how a shortcut answers
// (they set it for a scope and put back what they found); only while no
// calculation runs. The program itself never calls it.
void SetShortcutsOn(bool On);

// A routine that forgets the calling thread's stored shortcut answers of one
// file. Registered once, from a static initialiser (the result is true).
using TShortcutForget = void (*)();
bool RegisterShortcutForget(TShortcutForget Forget);

// Forgets every stored shortcut answer of the calling thread (every
// registered routine). Called by BeginAnalysis.
void ForgetShortcuts();

}  // namespace klv
