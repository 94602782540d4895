#include "ui/olivine_mi_hooks.h"

#include "core/assemblage.h"
#include "core/program_state.h"
#include "core/window_link.h"
#include "run/profile_file_output.h"

#include <filesystem>
#include "ui/main_window.h"

namespace klv {

void ApplyProfileHandOver(Tfrm_main* Window, const TAnalysis& Melt, const std::string& Name) {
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

void UseLastClick(Tfrm_main* Window, bool Checked) {
    TProfileParameters& pc = Frac_Param.profile_conditions;
    if (Checked) {
        std::string folder = Options.Initial_Dir;
        if (!folder.empty() && folder.back() != '/') folder += '/';
        const std::string file = folder + std::string(LastResultFileName);
        TLastResult r;
        std::error_code ec;
        // A file that is missing or unreadable is said so; nothing else changes.
        if (!std::filesystem::is_regular_file(file, ec)) {
            WindowLink().ShowLineMessage("File LAST_RES.DAT with the results of the previous calculation does not "
                                         "exist. You must perfrom calculations at least once to use this option.");
            return;
        }
        if (!ReadLastResult(file, r)) {
            WindowLink().ShowLineMessage("Cannot retrieve the results of the previous calculation from file "
                                         "LAST_RES.DAT. Contact Kelvatun support if this problem persists.");
            return;
        }
        pc.size = r.Size;
        if (Profile_Assemblage.Data.empty()) Profile_Assemblage.Data.push_back(NewAnalysis(Phase_Names[phMelt], r.Name));
        TAnalysis& melt = Profile_Assemblage.Data[0];
        for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = r.Melt.Val[i];
        for (int v : Selected_Volatiles) melt.Volatiles[v].value = r.Melt.Volatiles[v].value;
        for (int t : Selected_Traces) melt.Trace_elements[t].value = r.Melt.Trace_elements[t].value;
        Profile_Assemblage.Name = r.Name;
    }
    pc.PreviousResult = Checked;
    if (Window) Window->UpdateComponents(true);
}

}  // namespace klv
