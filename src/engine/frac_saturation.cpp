// Saturation of the melt in fluid, sulfide, sulfate, zircon and apatite.

#include "engine/frac_thread.h"

namespace klv {

// The saturation models are not part of the program yet, so a run has no
// saturation phase to bring into equilibrium: nothing changes and no fluid grows.
// This is exact for runs without a chosen saturation phase.
bool TFracThread::CheckSaturation(bool) { return false; }

}  // namespace klv
