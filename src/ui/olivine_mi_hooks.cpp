/*
 * Stores what a run hands over in the global profile state first, then refreshes the window if
 * there is one.
 */
#include "ui/olivine_mi_hooks.h"

#include "core/assemblage.h"
#include "core/program_state.h"
#include "ui/main_window.h"

namespace klv {

void ApplyProfileHandOver(Tfrm_main* Window, const TAnalysis& Melt, const std::string& Name) {
    // Element 0 must exist before the assignment below, which then overwrites the new entry.
    if (Profile_Assemblage.Data.empty()) Profile_Assemblage.Data.push_back(NewAnalysis(Phase_Names[phMelt], Name));
    Profile_Assemblage.Data[0] = Melt;
    Profile_Assemblage.Name = Name;
    Frac_Param.profile_conditions.DoReheating = true;
    if (Window) Window->UpdateComponents(false);
}

void ApplyPreviousResultUsed(Tfrm_main* Window) {
    Frac_Param.profile_conditions.PreviousResult = false;
    if (Window) Window->UpdateComponents(false);
}

}  // namespace klv
