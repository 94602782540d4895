#pragma once
// What the olivine melt-inclusion runs hand to the window: the corrected melt
// of an iron-loss run becomes the starting melt of the profile runs (with
// reheating switched on), and a profile run that used the previous result
// switches that setting off. Both run on the window's thread and refresh it.

#include <string>

#include "core/declarations.h"

namespace klv {

class Tfrm_main;

void ApplyProfileHandOver(Tfrm_main* Window, const TAnalysis& Melt, const std::string& Name);
void ApplyPreviousResultUsed(Tfrm_main* Window);

}  // namespace klv
