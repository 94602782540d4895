// Routines of the crystallisation run whose bodies are being written. Each
// moves to its own source file when it lands; this file then goes away.

#include "engine/frac_thread.h"

namespace klv {

void TFracThread::GetTCorrections(const TAssemblage&) {}
void TFracThread::GetMineralT(TAssemblage, int) {}
void TFracThread::GetFe2Fe3_S6(TAssemblage&, int, bool) {}
void TFracThread::Tmax(bool) {}
void TFracThread::get_LgfO2(TAnalysis, double) {}
bool TFracThread::GetPhaseComposition(TAssemblage&, int, double&) { return false; }

void TFracThread::CalculateMineralComposition(TAssemblage&, int, double&, const TAnalysis&) {}

// Until the saturation models exist a run has no saturation phase to bring
// into equilibrium: nothing changes and no fluid grows.
bool TFracThread::CheckSaturation(bool) { return false; }

}  // namespace klv
