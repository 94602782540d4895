#pragma once
// Texts that the run descriptions of the crystallisation, reverse, MLA,
// iron-loss and profile runs share, in the report pane and in the description
// files alike.

#include <string>

#include "core/number_utils.h"
#include "core/settings.h"

namespace klv {

// How the H2O correction of a mineral's liquidus is calculated: the end of the
// line "The correction for the effect of H2O on ... is calculated ...".
inline std::string H2OCorrectionMethod(const TMineralOptions& o) {
    switch (o.ModForH2O_corr) {
        case TModelForH2O_Corrections::Falloon: return "using the model of Falloon & Danyushevsky 2000";
        case TModelForH2O_Corrections::Danyushevsky: return "using the model of Danyushevsky 2001";
        case TModelForH2O_Corrections::Almeev2007: return "using the model of Almeev et al. 2007";
        case TModelForH2O_Corrections::Almeev2012: return "using the model of Almeev et al. 2012";
        case TModelForH2O_Corrections::Medard: return "using the model of Medard & Grove 2008";
        case TModelForH2O_Corrections::Power_f:
            return "using dT = - " + FloatToStr(o.H2O_correction_A) + "*H2O(wt%)^" + FloatToStr(o.H2O_correction_B);
        case TModelForH2O_Corrections::Polynomial3_f:
            return "using dT = - " + FloatToStr(o.H2O_corr_A_poly) + "*H2O(wt%)^3 + " + FloatToStr(o.H2O_corr_B_poly) +
                   "*H2O(wt%)^2 + " + FloatToStr(o.H2O_corr_C_poly) + "*H2O(wt%)";
        case TModelForH2O_Corrections::Default: return "using Kelvatun default settings";
        case TModelForH2O_Corrections::Koch2025: return "using the model of Koch et al. 2025";
    }
    return {};
}

// "    Olivine composition is calculated using " and the olivine Kd options chosen.
inline std::string OlivineKdText(const TAdditionalOlivineModel& o) {
    std::string line = "    Olivine composition is calculated using ";
    if (o.KdConst) line += "KD(Fe-Mg) = " + FloatToStr(o.Kd);
    if (o.KdSD94) line += "KD(Fe-Mg) after Sobolev & Danyushevsky 1994;";
    if (o.KdFunct)
        line += "Ln(KD(Fe-Mg)) = " + FloatToStr(o.AForKd) + " / T + " + FloatToStr(o.BForKd) + " * P / T + " +
                FloatToStr(o.CForKd) + ";";
    if (o.KdToplis) line += "KD(Fe-Mg) after Toplis 2005;";
    return line;
}

}  // namespace klv
