/*
 * Composes the text of the run-parameter file for forward and reverse fractionation and for the
 * liquidus-assemblage estimate, then writes it in one go. Each Print function gets a complete list
 * of lines and hands it to WriteRunParameterFile. The two fractionation members share
 * FracFamilyLines, where a flag selects wording and sections; MLAParameterLines has its own
 * sequence, since a phase may have several models there. The CSV delimiter mostly stands between
 * label and value, so a line reads as table cells. The builders also read global options, chosen
 * models and selected elements, which must be set before the call.
 */
#include "run/run_parameter_files.h"

#include <algorithm>

#include "core/assemblage.h"
#include "core/model_base.h"
#include "core/model_registry.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "run/result_file.h"

namespace klv {

// ---- shared pieces ---------------------------------------------------------------------

std::string RunNumber(double x) { return FloatToStrWithSeparator(Calc_Options.DecimalSeparator, x); }

std::string RunDelimiter() { return std::string(1, Calc_Options.CSV_Delimiter); }

// A model pointer that is not set gives an empty name, so the label is still written, with nothing
// after the delimiter.
std::string ModelName(const TBaseModel* M) { return M != nullptr ? M->name : std::string(); }

// The callers build all lines before this is entered, so an exception while composing them leaves
// the file untouched.
void WriteRunParameterFile(const std::string& FileName, const std::vector<std::string>& Lines) {
    TResultFile f(FileName, TResultOpen::Create);
    for (const std::string& line : Lines) f.WriteLine(line);
    f.Close();
}

std::string H2OCorrectionText(const TMineralOptions& O, std::string_view DefaultText) {
    const std::string N = RunDelimiter();
    std::string s = "using:" + N;
    switch (O.ModForH2O_corr) {
        case TModelForH2O_Corrections::Falloon: s += "the model of Falloon & Danyushevsky 2000"; break;
        case TModelForH2O_Corrections::Danyushevsky: s += "the model of Danyushevsky 2001"; break;
        case TModelForH2O_Corrections::Almeev2007: s += "the model of Almeev et al. 2007"; break;
        case TModelForH2O_Corrections::Almeev2012: s += "the model of Almeev et al. 2012"; break;
        case TModelForH2O_Corrections::Medard: s += "the model of Medard & Grove 2008"; break;
        case TModelForH2O_Corrections::Power_f:
            // The minus sign is fixed text, so a positive A describes a lowering of the
            // temperature: A = 40 and B = 0.5 at 4 wt% H2O mean 40 * 2, or 80 degrees less.
            s += "dT = - " + RunNumber(O.H2O_correction_A) + "*H2O(wt%)^" + RunNumber(O.H2O_correction_B);
            break;
        case TModelForH2O_Corrections::Polynomial3_f:
            s += "dT = - " + RunNumber(O.H2O_corr_A_poly) + "*H2O(wt%)^3 + " + RunNumber(O.H2O_corr_B_poly) +
                 "*H2O(wt%)^2 + " + RunNumber(O.H2O_corr_C_poly) + "*H2O(wt%)";
            break;
        case TModelForH2O_Corrections::Default: s += DefaultText; break;
        case TModelForH2O_Corrections::Koch2025: s += "the model of Koch et al. 2025"; break;
    }
    return s;
}

// One numbering covers both groups: numbers up to TracesNo are traces and higher ones are
// volatiles. With TracesNo = 30, element 30 is still a trace and 32 is the volatile at index 2.
std::string_view ModelElementSymbol(int E) {
    if (E > TracesNo) return Volatile_Symbols[E - TracesNo];
    return Trace_Symbols[E];
}

// The order of the tests matters: an element flagged in the model's Majors_Set is "n/a", whatever
// method is stored for it. After that the method text decides: the model's short name, a looked-up
// number, or the method text as it stands. O must be the options of the same phase as M.
std::string DTableCell(int E, int Phase, const TModel* M, const TMineralOptions& O) {
    // Majors_Set counts the 12 oxides first: element E of the model set sits at 12 + E.
    if (M != nullptr && M->Majors_Set[ElementsNo + E]) return "n/a";
    const std::string& method = O.TraceCalcMethod[E];
    if (method == TraceMethod_Model) return M != nullptr ? M->nameShort : std::string();
    if (method == TraceMethod_Kd) return RunNumber(LookupDValue(ModelElementSymbol(E), Phase_Names[Phase]));
    return method;
}

// Volatiles come first, then traces. This order fixes the rows of the fractionation table and the
// columns of the liquidus-estimate table.
std::vector<int> SelectedModelElements() {
    std::vector<int> elements;
    for (int v : Selected_Volatiles) elements.push_back(ModelElementOfVolatile(v));
    for (int t : Selected_Traces) elements.push_back(ModelElementOfTrace(t));
    return elements;
}

// Oxygen alone earns a table only when a sulfide model takes part: with just vO selected the
// result equals SulfideModel. One trace element beside vO is enough for true, and an empty
// selection gives false even with a sulfide model.
bool DTableWritten(bool SulfideModel) {
    if (Selected_Traces.empty() && Selected_Volatiles.empty()) return false;
    const bool onlyOxygen = Selected_Traces.empty() && Selected_Volatiles.size() == 1 && Selected_Volatiles[0] == vO;
    return !onlyOxygen || SulfideModel;
}

namespace {

// The two members that share one shape.
enum class TMember { Fractional, Reverse };

// How the melt's iron redox is set: the first switch that is on, else the buffer.
enum class TRedox { Fe3Fo, FeRatio, Separate, Buffer };

TRedox RedoxOf(const TFugacity_control& f) {
    if (f.Fe3Fo) return TRedox::Fe3Fo;
    if (f.Fe_ratio) return TRedox::FeRatio;
    if (f.Fe3_separate) return TRedox::Separate;
    return TRedox::Buffer;
}

std::string BufferName(const TFugacity_control& f) { return ModelName(f.NBuf); }

// The buffer is recognised by its name, as in the reverse tables, so changing that name would
// alter which redox lines are written. With no buffer set the name is empty and the result is
// false.
bool BufferIsFe3Zero(const TFugacity_control& f) { return BufferName(f) == "Fe3=0"; }

std::string PhaseShort(int j) { return std::string(Phase_ShortNames[j]); }

// The melt of the worker's assemblage, null when it has none at melt_index.
const TAnalysis* MeltAt(const TAssemblage& a, int melt_index) {
    if (melt_index < 0 || melt_index >= static_cast<int>(a.Data.size())) return nullptr;
    return &a.Data[static_cast<std::size_t>(melt_index)];
}

// Builds the whole file for both members; the order of the push_back calls is the order in the
// file. The rev flag changes labels and indents as well as sections: only the forward text has
// fractionation percentages and replenishment, only the reverse text has exclusion limits.
// Pressure comes from Current_Assemblage, the other settings from the remaining arguments or from
// globals, so all of them must describe the same run.
std::vector<std::string> FracFamilyLines(TMember member, const TParameters& Params,
                                         const TSetOfMineralOptions& Mineral_Options,
                                         const TAssemblage& Current_Assemblage, int melt_index) {
    const bool rev = member == TMember::Reverse;
    const std::string N = RunDelimiter();
    auto Num = [](double x) { return RunNumber(x); };
    std::vector<std::string> L;

    L.push_back("Version " + std::string(Version_Text));
    L.push_back(rev ? "Modelling reverse of fractional crystallisation" : "Modelling Crystallisation");

    // Phases and their models.
    std::string phases = "Phases chosen for calculations are:" + N;
    for (int j = 1; j <= MineralsNo; ++j)
        if (Calc_Fractionation_Models[j] != nullptr) phases += PhaseShort(j) + (rev ? "  " : N);
    L.push_back(phases);

    for (int j = 1; j <= MineralsNo; ++j) {
        const TModel* M = Calc_Fractionation_Models[j];
        if (M == nullptr) continue;
        const std::string S = PhaseShort(j);
        const TMineralOptions& O = Mineral_Options[j];
        L.push_back((rev ? " The model used for " : "   The model used for ") + S + " is:" + N + M->name);
        // The switches are tested one by one, so the line reads well only if a single one is on;
        // two would run their texts together.
        if (j == phOlivine && Params.OlivModels.use_Kd_olivine) {
            const TAdditionalOlivineModel& o = Params.OlivModels;
            std::string line = "     Olivine composition is calculated using:" + N;
            if (o.KdConst) line += "KD(Fe-Mg) = " + Num(o.Kd);
            if (o.KdSD94) line += "KD(Fe-Mg) after Sobolev & Danyushevsky 1994";
            if (o.KdFunct)
                line += "Ln(KD(Fe-Mg)) = " + Num(o.AForKd) + " / T + " + Num(o.BForKd) + " * P / T + " + Num(o.CForKd);
            if (o.KdToplis) line += "KD(Fe-Mg) after Toplis 2005";
            L.push_back(line);
        }
        if (j == phPlagioclase) {
            if (Params.PlagModels.use_WL2015_forAn_in_Plag)
                L.push_back("     Anorthite content in plagioclase is calculated after:" + N + " Waters & Lange (2015)");
            if (Params.PlagModels.use_LT2004_forFe_in_Plag)
                L.push_back("     Fe content in plagioclase is calculated after:" + N + "Lundgaard & Tegner (2004)");
        }
        if (!rev) L.push_back("     " + S + " fractionation is:" + N + Num(O.Frac_Percent) + " %");
        const std::string indent = rev ? "    " : "     ";
        // The line needs the switch and one more condition: a model with h2o_allow set is passed
        // over unless ApplyCorrectionsToALLModels is on, while a model without it is listed either
        // way. Pressure follows the same rule through pressure_allow.
        if (O.H2O_correction && (Calc_Options.ApplyCorrectionsToALLModels || !M->h2o_allow))
            L.push_back(indent + "The correction for the effect of H2O on " + S + " liquidus temperature is calculated " +
                        H2OCorrectionText(O, rev ? "Kelvatun default settings)" : "Kelvatun default settings"));
        if (O.Pressure_correction && (Calc_Options.ApplyCorrectionsToALLModels || !M->pressure_allow))
            L.push_back(indent + "The correction for the effect of pressure on " + S + " liquidus temperature is:" + N +
                        Num(O.Pressure_correction_coeff) + " deg / kbar");
    }

    if (Params.H2OCotectic)
        L.push_back("   The starting composition is forced on an olivine-plagioclase cotectic at the start of calculations");

    // Redox.
    const TFugacity_control& f = Params.fugacity;
    // Classified once, so that the Fe2O3 line, the f(O2) line and the buffer shift below agree
    // even when several switches are on.
    const TRedox redox = RedoxOf(f);
    std::string fe = "Fe2O3 in the melt is calculated using:" + N;
    switch (redox) {
        case TRedox::Fe3Fo:
            fe += "the equation (Fe2/Fe3)melt = " + Num(f.A_fe3Fo) + " * Fo + " + Num(f.B_Fe3Fo);
            break;
        case TRedox::FeRatio: fe += "(Fe2/Fe3)melt = " + Num(f.Fe2_Fe3_const); break;
        case TRedox::Separate: fe += "an assumption of closed system for oxygen"; break;
        case TRedox::Buffer: fe += BufferName(f) + " buffer of oxygen fugacity"; break;
    }
    L.push_back(fe);
    // The same ending serves two places: after "f(O2) is calculated" when no buffer is used, and
    // as a line of its own under a buffer, where it completes the Fe2O3 line.
    const std::string fo2 = "following the model of:" + N + ModelName(f.ModFor_Fe_Oxidation);
    switch (redox) {
        case TRedox::Fe3Fo:
        case TRedox::FeRatio: L.push_back("   f(O2) is calculated " + fo2); break;
        // In a closed system f(O2) depends on the melt's own iron, so the line needs a melt at
        // melt_index with both iron oxides non-zero. A missing melt drops the line rather than
        // failing.
        case TRedox::Separate: {
            const TAnalysis* melt = MeltAt(Current_Assemblage, melt_index);
            if (melt != nullptr && melt->Val[oFe2O3] != 0.0 && melt->Val[oFeO] != 0.0)
                L.push_back("   f(O2) is calculated " + fo2);
            break;
        }
        case TRedox::Buffer:
            if (!BufferIsFe3Zero(f)) L.push_back("   " + fo2);
            break;
    }
    if (redox == TRedox::Buffer && f.BufShift != 0.0)
        L.push_back(std::string(rev ? "    " : "     ") + "deviation from the buffer equals:" + N + Num(f.BufShift) +
                    " log units");
    L.push_back("Sulfur speciation in the melt is calculated using the model of:" + N + ModelName(f.ModFor_S_Oxidation));

    // Saturation.
    const char* performed = rev ? "perfromed" : "performed";
    // The lines on fluid and sulfide saturation appear only when that saturation is switched on,
    // but the model names are written in either case.
    if (Params.H2Osaturated) L.push_back(std::string("Calculations are ") + performed + " assuming fluid saturation");
    L.push_back("Fluid saturation of the melt is calculated using the model of:" + N +
                ModelName(Params.ModFor_Fluid_Saturation));
    if (Params.Sulfide_saturated)
        L.push_back(std::string("Calculations are ") + performed + " assuming sulfide saturation");
    L.push_back("Sulfide saturation of the melt is calculated using the model of:" + N +
                ModelName(Params.ModFor_S_Saturation));
    L.push_back("Sulfate saturation of the melt is calculated using the model of:" + N +
                ModelName(Params.ModFor_SO3_Saturation));
    L.push_back("Apatite saturation of the melt is calculated using the model of " + N +
                ModelName(Params.ModFor_Ap_Saturation));
    L.push_back("Zircon saturation of the melt is calculated using the model of " + N +
                ModelName(Params.ModFor_Zr_Saturation));

    // Pressure.
    const TPressureSettings& p = Current_Assemblage.Parameters.pressure;
    // Both options must be on: then the pressure can differ from one analysis to the next, so the
    // file names its source instead of a value.
    if (Calc_Options.PressureFromFile && Calc_Options.WholeFile)
        L.push_back("Initial Pressure is taken for each analysis from the datafile: " + Calc_Options.DatafileName);
    else
        L.push_back("Initial Pressure is:" + N + Num(p.value) + " kbar");
    const std::string during = "   During calculations Pressure is:" + N;
    // The gradient has priority over the steps if both are switched on. Steps count only if row 2
    // has a positive percentage; otherwise pressure is reported as constant even with
    // Pressure_step on.
    if (p.Pressure_Grad) {
        L.push_back(during + (rev ? "continuously increased at " : "continuously changed at ") + Num(p.dPdT) +
                    " bar / degree");
    } else if (p.Pressure_step && p.steps[2][2] > 0.0) {
        // The list ends at the first row without a positive percentage. Rows 2 and 3 holding (3,
        // 10) and (1, 40), with 0 in row 4, give two lines: 3 kbars at 10 % and 1 kbars at 40 %
        // crystallisation.
        L.push_back(during + "continuously changed (or kept constant) to be ");
        // Rows 2 to 5 are the pressure steps; row 1 is the initial pressure.
        for (int r = 2; r <= MaxPressureSteps && p.steps[r][2] > 0.0; ++r)
            L.push_back(N + Num(p.steps[r][1]) + " kbars at " + Num(p.steps[r][2]) + " % crystallisation");
    } else {
        L.push_back(during + "kept constant");
    }

    // Melt properties.
    std::string density = "Melt density is calculated following the model of:" + N;
    // There is no default branch, so a new density model needs a case here, or its name stays
    // empty after the label; the same holds for viscosity below.
    switch (Params.ModForDens) {
        case TModelForDensity::Lange: density += "Lange & Carmichael 1987"; break;
        case TModelForDensity::Nelson: density += "Nelson & Carmichael 1979"; break;
        case TModelForDensity::Iacovino: density += "Iacovino & Till 2019"; break;
    }
    L.push_back(density);
    std::string viscosity = std::string("Melt viscosity is calculated following the model of") + (rev ? "" : ":") + N;
    switch (Params.ModForVisc) {
        case TModelForViscosity::Bottinga: viscosity += "Bottinga & Weill 1972"; break;
        case TModelForViscosity::Giordano: viscosity += "Giordano & Dingwell 2003"; break;
    }
    L.push_back(viscosity);

    // Only the limit switches decide here, not whether the phase has a model in this run. The
    // heading is written once per phase, and only if at least one limit follows it.
    if (rev) {
        for (int j = 1; j <= MineralsNo; ++j) {
            const TMineralOptions& O = Mineral_Options[j];
            if (!(O.T_limit || O.Mg_limit || O.Fo_limit || O.Comp_limit)) continue;
            const std::string Lname(Phase_Names[j]);
            L.push_back("Parameters for excluding " + Lname + " from calculations:");
            if (O.T_limit) L.push_back("   Upper temperature limit for " + Lname + ":" + N + Num(O.LastT_lim) + " (C)");
            if (O.Mg_limit) L.push_back("   Max melt MgO content for " + Lname + ":" + N + Num(O.LastMg_lim) + " wt%");
            if (O.Fo_limit) L.push_back("   Upper Fo limit for " + Lname + ":" + N + Num(O.LastFo_lim) + " mol%");
            if (O.Comp_limit)
                L.push_back("   Upper compositional limit for " + Lname + ":" + N + Num(O.LastComp_lim) + " mol%");
        }
    }

    // Stop conditions.
    const TStopConditions& s = Params.stop_conditions;
    L.push_back("Parameters to stop calculations at:");
    if (s.StopFo) L.push_back("   Final Olv composition:" + N + "Fo = " + Num(s.LastFo) + " mol%");
    if (s.StopAn) L.push_back("   Final Plg composition:" + N + "An = " + Num(s.LastAn) + " mol%");
    // Empty in reverse, where the bare number follows the label; the temperature and MgO lines
    // make the same distinction, while Fo and An keep their prefix in both.
    const std::string mg = rev ? "" : "Mg# = ";
    if (s.StopCpx) L.push_back("   Final Mg# of Cpx:" + N + mg + Num(s.LastCpx) + " mol%");
    if (s.StopOpx) L.push_back("   Final Mg# of Opx:" + N + mg + Num(s.LastOpx) + " mol%");
    if (s.StopPig) L.push_back("   Final Mg# of Pig:" + N + mg + Num(s.LastPig) + " mol%");
    if (s.StopTemp) L.push_back("   Final temperature:" + N + (rev ? "" : "T = ") + Num(s.LastTemp) + " (C)");
    if (s.StopMgO) L.push_back("   Final melt MgO content:" + N + (rev ? "" : "MgO = ") + Num(s.LastMgO) + " wt%");
    if (s.StopFrac) L.push_back("   Final degree of fractionation:" + N + Num(s.LastFrac) + " wt%");

    // Step.
    L.push_back(rev ? "The amount of a mineral phase which will be added to"
                    : "The amount of a mineral phase which will be extracted from");
    L.push_back("   100 wt% of melt on each step is:" + N + Num(Params.CalcStep) + " wt%");

    // Replenishment.
    const TReplenishmentPrameters& r = Params.replenishment;
    if (!rev && r.Do_Recharge) {
        L.push_back("Eruptions and replenishment will be triggered when");
        // At most one trigger is reported: MgO comes before the crystal amount, which comes before
        // the melt amount.
        if (r.Use_Recharge_trigger_MgO)
            L.push_back("   the MgO in the crystallsing melt reaches:" + N + Num(r.Recharge_trigger_MgO) + " wt%");
        else if (r.Use_Recharge_trigger_percent)
            L.push_back("   the amount of crystals in the evolving system reaches:" + N +
                        Num(r.Recharge_trigger_percent) + " wt%");
        else if (r.Use_Recharge_trigger_melt_percent)
            L.push_back("   the amount of melt in the evolving system reaches:" + N +
                        Num(r.Recharge_trigger_melt_percent) + " wt%");
        if (r.Eruption_fraction > 0.0)
            L.push_back("   Each eruption will remove:" + N + Num(r.Eruption_fraction) + " wt% of the crystallising melt");
        L.push_back("   Each replenishment will add to the crystallising melt:" + N + Num(r.Recharge_fraction) +
                    " wt% of the parental melt");
    }

    // Partition coefficients.
    if (DTableWritten(Calc_Fractionation_Models[phSulfide] != nullptr)) {
        // One row per element and one column per phase. Header and rows go through the phases with
        // the same null test; if only one of them changes, the cells no longer stand under their
        // phase.
        L.push_back("Ds for phases:");
        std::string header = "   Name";
        for (int j = 1; j <= MineralsNo; ++j)
            if (Calc_Fractionation_Models[j] != nullptr) header += N + PhaseShort(j);
        L.push_back(header);
        for (int E : SelectedModelElements()) {
            std::string row = "   " + std::string(ModelElementSymbol(E));
            for (int j = 1; j <= MineralsNo; ++j)
                if (const TModel* M = Calc_Fractionation_Models[j]) row += N + DTableCell(E, j, M, Mineral_Options[j]);
            L.push_back(row);
        }
    }
    return L;
}

// All three Print functions use this one name, so runs with the same prefix share a single
// parameter file.
std::string RunParameterFileName() { return Calc_Options.ExportFilePrefix + std::string(RunParameterFileEnding); }

}  // namespace

// ---- members ------------------------------------------------------------------------------

std::vector<std::string> FracParameterLines(const TParameters& Params, const TSetOfMineralOptions& Mineral_Options,
                                            const TAssemblage& Current_Assemblage, int melt_index) {
    return FracFamilyLines(TMember::Fractional, Params, Mineral_Options, Current_Assemblage, melt_index);
}

void PrintParametersFile_Fr(const TParameters& Params, const TSetOfMineralOptions& Mineral_Options,
                            const TAssemblage& Current_Assemblage, int melt_index) {
    WriteRunParameterFile(RunParameterFileName(),
                          FracParameterLines(Params, Mineral_Options, Current_Assemblage, melt_index));
}

std::vector<std::string> ReverseParameterLines(const TParameters& Params, const TSetOfMineralOptions& Mineral_Options,
                                               const TAssemblage& Current_assemblage, int melt_index) {
    return FracFamilyLines(TMember::Reverse, Params, Mineral_Options, Current_assemblage, melt_index);
}

void PrintParametersFile_rev(const TParameters& Params, const TSetOfMineralOptions& Mineral_Options,
                             const TAssemblage& Current_assemblage, int melt_index) {
    WriteRunParameterFile(RunParameterFileName(),
                          ReverseParameterLines(Params, Mineral_Options, Current_assemblage, melt_index));
}

// Unlike the fractionation members, this takes its settings from the global Calc_Param and
// Calc_SetofMineralOptions, and its pressure from the argument. It names each model in use for a
// phase and has no sections for pressure steps, exclusion limits, stop conditions or
// replenishment.
std::vector<std::string> MLAParameterLines(double Pressure_kbar) {
    const std::string N = RunDelimiter();
    auto Num = [](double x) { return RunNumber(x); };
    const TParameters& P = Calc_Param;
    std::vector<std::string> L;
    L.push_back("Version " + std::string(Version_Text));
    L.push_back("Estimation of Melt liquidus assemblage");
    L.push_back("Phases and models chosen for calculations are:");

    // The models of each phase that take part, in set order.
    RArray<std::vector<const TModel*>, 1, MineralsNo> inRun{};
    // The cast lets through only TModel objects, and a null pointer drops out too. inRun borrows
    // the pointers and does not own them, so they must not outlive the model registry. Its index
    // starts at 1 like the phase numbers.
    for (int j = 1; j <= MineralsNo; ++j)
        for (const auto& m : PhaseModels(j).models())
            if (const auto* model = dynamic_cast<const TModel*>(m.get()); model && model->inCalculations_MLA)
                inRun[j].push_back(model);

    for (int j = 1; j <= MineralsNo; ++j) {
        if (inRun[j].empty()) continue;
        const std::string S = PhaseModels(j).nameShort;
        const TMineralOptions& O = Calc_SetofMineralOptions[j];
        std::string line = "   " + S + ":";
        for (const TModel* m : inRun[j]) line += N + m->name;
        L.push_back(line);
        if (j == phPlagioclase && P.PlagModels.use_LT2004_forFe_in_Plag)
            L.push_back("    Fe content in plagioclase is calculated after:" + N + "Lundgaard & Tegner (2004)");
        // One phase may mix models that take the correction with models that do not, so the text
        // says "When applicable" instead of testing each model as FracFamilyLines does.
        const bool all = Calc_Options.ApplyCorrectionsToALLModels;
        if (O.H2O_correction)
            L.push_back(std::string(all ? "    The correction" : "    When applicable, the correction") +
                        " for the effect of H2O on " + S + " pseudo-liquidus temperature is calculated " +
                        H2OCorrectionText(O));
        if (O.Pressure_correction)
            L.push_back(std::string(all ? "    The correction" : "    When applicable, the correction") +
                        " for the effect of pressure on " + S + " liquidus temperature is:" + N +
                        Num(O.Pressure_correction_coeff) + " deg / kbar");
    }

    const TFugacity_control& f = P.fugacity;
    const TRedox redox = RedoxOf(f);
    std::string fe = "Fe2O3 in the melt is calculated using ";
    switch (redox) {
        case TRedox::Fe3Fo:
            // In this branch part of the label precedes the delimiter, so only the equation lands
            // in the second cell; that is why each case adds its own delimiter.
            fe += " the equation" + N + "(Fe2/Fe3)melt = " + Num(f.A_fe3Fo) + " * Fo + " + Num(f.B_Fe3Fo);
            break;
        case TRedox::FeRatio: fe += N + "(Fe2/Fe3)melt = " + Num(f.Fe2_Fe3_const); break;
        case TRedox::Separate: fe += N + "an assumption of closed system for oxygen"; break;
        case TRedox::Buffer: fe += N + BufferName(f) + " buffer of oxygen fugacity"; break;
    }
    L.push_back(fe);
    // The oxidation model is named only for a buffer other than Fe3=0; the ratio and closed-system
    // cases get no such line here, unlike in FracFamilyLines.
    if (redox == TRedox::Buffer && !BufferIsFe3Zero(f))
        L.push_back("  following the model of:" + N + ModelName(f.ModFor_Fe_Oxidation));
    if (redox == TRedox::Buffer && f.BufShift != 0.0)
        L.push_back("    deviation from the buffer equals:" + N + Num(f.BufShift) + " log units");
    L.push_back("Sulfur speciation in the melt is calculated using the model of:" + N + ModelName(f.ModFor_S_Oxidation));
    L.push_back("Fluid saturation of the melt is calculated using the model of:" + N +
                ModelName(P.ModFor_Fluid_Saturation));
    L.push_back("Sulffide saturation of the melt is calculated using the model of:" + N +
                ModelName(P.ModFor_S_Saturation));
    L.push_back("Apatite saturation of the melt is calculated using the model of " + N +
                ModelName(P.ModFor_Ap_Saturation));
    L.push_back("Zircon saturation of the melt is calculated using the model of " + N +
                ModelName(P.ModFor_Zr_Saturation));
    if (Calc_Options.PressureFromFile && Calc_Options.WholeFile)
        L.push_back("Initial Pressure is taken for each analysis from the datafile: " + Calc_Options.DatafileName);
    else
        L.push_back("Pressure is:" + N + Num(Pressure_kbar) + " kbar");

    if (DTableWritten(!inRun[phSulfide].empty())) {
        L.push_back("Ds for phases:");
        // Fetched once, so header and rows share the same element order. The table is turned round
        // compared with the fractionation one: phases go down and elements across.
        const std::vector<int> elements = SelectedModelElements();
        std::string header = " Phase";
        for (int E : elements) header += N + std::string(ModelElementSymbol(E));
        L.push_back(header);
        for (int j = 1; j <= MineralsNo; ++j) {
            if (inRun[j].empty()) continue;
            std::string row = "   " + PhaseShort(j);
            // The cell reflects the first model of the phase only, even if more take part; front()
            // is valid because phases with an empty list were skipped above.
            for (int E : elements) row += N + DTableCell(E, j, inRun[j].front(), Calc_SetofMineralOptions[j]);
            L.push_back(row);
        }
    }
    return L;
}

void PrintParametersFile_MLA(double Pressure_kbar) {
    WriteRunParameterFile(RunParameterFileName(), MLAParameterLines(Pressure_kbar));
}

}  // namespace klv
