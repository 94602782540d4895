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

// The "Load the result of the last calculation" box: checked, the profile
// page's starting melt, its name and the inclusion radius are read from line 1
// of the previous-result file in the program's folder and the profile runs
// start from that result; unchecked, they start afresh. A file that is missing
// or cannot be read is said so and changes nothing.
void UseLastClick(Tfrm_main* Window, bool Checked);

}  // namespace klv
