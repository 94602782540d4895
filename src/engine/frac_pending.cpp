// Routines of the crystallisation run whose bodies are being written. Each
// moves to its own source file when it lands; this file then goes away.

#include "engine/frac_thread.h"

namespace klv {

// Until the saturation models exist a run has no saturation phase to bring
// into equilibrium: nothing changes and no fluid grows.
bool TFracThread::CheckSaturation(bool) { return false; }

}  // namespace klv
