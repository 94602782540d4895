// The set-up of the two diffusion-profile runs on the controller's thread.

#include "run/calc_thread.h"

namespace klv {

void TKelvatunCalcThread::RunProfileWorker(std::string_view Calculation) { Refuse(Calculation); }

}  // namespace klv
