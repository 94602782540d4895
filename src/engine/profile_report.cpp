// The run description of a profile run in the results pane.

#include <string>

#include "core/assemblage.h"
#include "core/model_base.h"
#include "core/number_utils.h"
#include "core/text_utils.h"
#include "engine/profile_threads.h"
#include "engine/run_description_texts.h"

namespace klv {

namespace {

// The pointer may be null when no model is set. An empty name lets the description go on with a
// gap in the text instead of reading through a null pointer.
std::string NameOf(const TBaseModel* m) { return m ? m->name : std::string(); }

}  // namespace

// Start calls this after melt_index is set, because the melt is looked up here by that index, and
// before it multiplies A_fe3Fo by 100, so that the iron equation shows the coefficient as it was
// entered. Called later, it would print a coefficient 100 times too large.
void TProfileThread::PrintRunDescription() {
    const TParameters& p = Param;
    const TProfileParameters& pc = p.profile_conditions;
    const TModel* M = Calc_Fractionation_Models[phOlivine];
    const TMineralOptions& O = Mineral_Options[phOlivine];
    // With this option on, a switched-on correction is reported even for a model that accounts for
    // H2O or pressure itself. With it off, the correction is reported when the model lacks that
    // term, and a null model gives no line.
    const bool all = Calc_Options.ApplyCorrectionsToALLModels;
    auto G = [](double x) { return FloatToStr(x); };
    const TAnalysis& melt = Current_Assemblage.Data[static_cast<std::size_t>(melt_index)];

    for (const char* s : {"", "****************** New calculation ********************", ""}) Line(s);
    Line(CR() ? "Modelling diffusion profiles around MI in olivine with a given colling rate"
              : "Modelling diffusion profiles around MI in olivine. Instant cooling");
    Line("");
    Line("The model used for " + std::string(Phase_ShortNames[phOlivine]) + " is: " + NameOf(M));
    const TAdditionalOlivineModel& o = p.OlivModels;
    if (o.KdConst || o.KdSD94 || o.KdFunct || o.KdToplis) {
        Line(OlivineKdText(o));
    }
    if (O.H2O_correction && (all || (M && !M->h2o_allow))) {
        std::string s = "    The correction for the effect of H2O on Olv liquidus temperature is calculated ";
        // For Koch et al. 2025 nothing follows in this description.
        if (O.ModForH2O_corr != TModelForH2O_Corrections::Koch2025) s += H2OCorrectionMethod(O);
        Line(s);
    }
    if (O.Pressure_correction && (all || (M && !M->pressure_allow)))
        Line("    The correction for the effect of pressure on Olv liquidus temperature is: " +
             G(O.Pressure_correction_coeff) + " deg / kbar");
    std::string choice;
    // Any value other than 1, 2 or 3 falls to the last text, so a new choice needs its own case
    // here.
    switch (pc.traces_choice) {
        case 1: choice = "komatiite"; break;
        case 2: choice = "high-Ca boninite"; break;
        case 3: choice = "MORB/BABB"; break;
        default: choice = "all set to 0"; break;
    }
    Line("Choice for minor elements in olivine (Ca Mn Cr) is: " + choice);
    const TFugacity_control& f = p.fugacity;
    std::string fe = "Fe2O3 in the melt is calculated using ";
    // The flags are tested in a fixed order and the first one set wins; the buffer is what remains
    // when none of the three is set.
    if (f.Fe3Fo)
        fe += " the equation (Fe2/Fe3)melt = " + G(f.A_fe3Fo) + " * Fo + " + G(f.B_Fe3Fo);
    else if (f.Fe_ratio)
        fe += "(Fe2/Fe3)melt = " + G(f.Fe2_Fe3_const);
    else if (f.Fe3_separate)
        fe += " an assumption of closed system for oxygen";
    else
        fe += NameOf(f.NBuf) + " buffer of oxygen fugacity";
    Line(fe);
    // Closed-system iron has an fO2 to report when the melt holds both Fe3+ and Fe2+. With Fe2O3
    // at 0, for example, the model line below is left out.
    const bool meltIron = melt.Val[oFe2O3] != 0 && melt.Val[oFeO] != 0;
    const bool skip = (f.buffer && NameOf(f.NBuf) == "Fe3=0") || (f.Fe3_separate && !meltIron);
    if (!skip)
        Line(std::string(f.Fe3Fo || f.Fe_ratio || (f.Fe3_separate && meltIron) ? "   f(O2) is calculated " : "   ") +
             "following the model of " + NameOf(f.ModFor_Fe_Oxidation));
    if (f.buffer && f.BufShift != 0) Line("    deviation from the buffer equals " + G(f.BufShift) + " log units");
    Line("Sulfur speciation in the melt is calculated using the model of " + NameOf(f.ModFor_S_Oxidation));
    Line("Calculation Pressure = 1 atm");
    std::string dens = "Melt density is calculated following the model of ";
    switch (p.ModForDens) {
        case TModelForDensity::Lange: dens += "Lange & Carmichael 1987"; break;
        case TModelForDensity::Nelson: dens += "Nelson & Carmichael 1979"; break;
        case TModelForDensity::Iacovino: dens += CR() ? "Iacovino & Till 2019" : "Iacovino & Til 2019"; break;
    }
    Line(dens);
    // The table needs a selected trace or a volatile other than oxygen. With no traces, a
    // selection of vO alone prints none, while vO and vH together print one row with two cells.
    const bool table = !Selected_Traces.empty() || !(Selected_Volatiles.empty() ||
                                                     (Selected_Volatiles.size() == 1 && Selected_Volatiles[0] == vO));
    if (table) {
        Line("Ds for Olivine:");
        std::string head = "   Mineral ";
        for (int v : Selected_Volatiles) head += "      " + std::string(Volatile_Symbols[v]);
        for (int t : Selected_Traces) head += "       " + std::string(Trace_Symbols[t]);
        Line(head);
        std::string row = "   Olv     ";
        // An element that the olivine model treats as a major has no partition coefficient, so
        // this test precedes the look-up of a method. Otherwise the cell holds the model's short
        // name, the tabulated D value, or the method's own name when it is neither of the two
        // known ones.
        auto cell = [&](int full, int E, std::string_view symbol) {
            if (M && M->Majors_Set[full]) return std::string("      n/a");
            const std::string& method = O.TraceCalcMethod[E];
            std::string c;
            if (method == TraceMethod_Model)
                c = M ? M->nameShort : std::string();
            else if (method == TraceMethod_Kd)
                c = G(LookupDValue(symbol, Phase_Names[phOlivine]));
            else
                c = method;
            return PadText(c, 9);
        };
        for (int v : Selected_Volatiles) row += cell(FullElementOfVolatile(v), ModelElementOfVolatile(v), Volatile_Symbols[v]);
        for (int t : Selected_Traces) row += cell(FullElementOfTrace(t), ModelElementOfTrace(t), Trace_Symbols[t]);
        Line(row);
    }
    Line("Cooling interval: " + FormatFixed(pc.Cool_int, 6, 2) + " oC");
    if (CR())
        Line("Cooling rate: " + FormatFixed(pc.Cool_Rate, 7, 2) + " oC/day");
    else
        Line("Extent of re-equilibration: " + FormatFixed(pc.Reeq_Perc, 5, 2) + " %");
    Line("Inclusion radius: " + FormatFixed(pc.size, 6, 2) + " micron");
    if (pc.DoReheating) Line("Modelling reheating experiment to: " + FormatFixed(pc.T_reheat, 6, 1) + " oC");
    // The warning needs H2O in the melt, no correction switched on and a model that is not one of
    // the two named here. The names are compared exactly, so the trailing blank of the second
    // counts.
    if (melt.Volatiles[vH].value > 0 && !O.H2O_correction && M && M->nameShort != "Danyus01" &&
        M->nameShort != "Put05cd ") {
        Line("");
        Line("***************** Warning!!! *************************");
        Line("The chosen olivine model does not incorporate the effect of H2O");
        Line("  and no correction for H2O has been set.");
    }
    Line("");
}

}  // namespace klv
