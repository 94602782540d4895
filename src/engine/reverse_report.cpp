// The reverse run's log in the results pane: the run description of a series,
// the start section of each analysis and the report of every reported step.
// Numbers are written in the program's number formats, with the point.

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/model_base.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/text_utils.h"
#include "engine/reverse_thread.h"
#include "engine/run_description_texts.h"

namespace klv {

namespace {

constexpr char DQ = '"';
// Width of the row label and also of one volatile or trace cell, so it serves both as the empty
// label of a header line and as an empty cell. Row labels such as "Melt" are padded to the same
// nine characters.
const std::string Blank9(9, ' ');
// Follows the phase's short name in PrintPhaseLine; a name of three characters then fills the
// nine-character label column.
const std::string Blank6(6, ' ');

std::string Gen(double x) { return FloatToStr(x); }
std::string Wid(double x, int w, int d) { return FormatFixedWidth(x, w, d); }
// Gives w blanks for a value of exactly 0, so the columns to the right stay in place. A tiny
// nonzero value is still written as a number, for example 0.001 with two decimals as 0.00.
std::string WidOrBlank(double x, int w, int d) { return x == 0 ? std::string(static_cast<std::size_t>(w), ' ') : Wid(x, w, d); }

bool SminusSelected() { return IsVolatileSelected(Volatile_Symbols[vSminus]); }
// Decides whether the component view of a step gets volatile columns: with two or more volatiles,
// or with one volatile when traces are selected too. A single volatile without traces gets none.
// The header, the melt line and PrintPhaseLine must use the same test, or values would stand under
// the wrong labels.
bool OxideVolatileColumns() {
    const std::size_t nV = Selected_Volatiles.size();
    return nV > 1 || (nV == 1 && !Selected_Traces.empty());
}
// Model pointers may be null when no model is chosen; the text then simply ends without a name.
std::string NameOf(const TBaseModel* m) { return m ? m->name : std::string(); }

}  // namespace

// Writes the settings of a series before its analyses. Most come from Param, but the phases and
// their options come from Calc_Fractionation_Models and Mineral_Options, and the melt and the
// pressure path from Current_Assemblage, so these must be set up before the call. A phase takes
// part when its model pointer is not null.
void TReverseThread::PrintRunDescription(const TParameters& Param) {
    // Output goes through the member NewLine, which AddLineToOutput sends on. Whatever NewLine
    // held before is lost, so a text needed later must be kept in a local string.
    auto out = [this](std::string s) {
        NewLine = std::move(s);
        AddLineToOutput();
    };
    // With this option on, the H2O and pressure corrections are reported even for models that have
    // h2o_allow or pressure_allow set; otherwise such models are passed over below.
    const bool all = Calc_Options.ApplyCorrectionsToALLModels;
    out("");
    out("****************** New calculation ********************");
    out("");
    out("Modelling reverse of fractional crystallisation");
    out("Phases chosen for calculations are:");
    std::string phases;
    for (int i = 1; i <= MineralsNo; ++i)
        if (Calc_Fractionation_Models[i]) phases += (phases.empty() ? "" : ", ") + std::string(Phase_ShortNames[i]);
    out("   " + phases);
    for (int i = 1; i <= MineralsNo; ++i) {
        const TModel* m = Calc_Fractionation_Models[i];
        if (!m) continue;
        const std::string S(Phase_ShortNames[i]);
        const TMineralOptions& O = Mineral_Options[i];
        out("   The model used for " + S + " is: " + m->name);
        if (i == phOlivine && Param.OlivModels.use_Kd_olivine) {
            out(OlivineKdText(Param.OlivModels));
        }
        if (i == phPlagioclase) {
            if (Param.PlagModels.use_WL2015_forAn_in_Plag)
                out("    Anorthite content in plagioclase is calculated after Waters & Lange (2015)");
            if (Param.PlagModels.use_LT2004_forFe_in_Plag)
                out("    Fe content in plagioclase is calculated after Lundgaard & Tegner (2004)");
        }
        if (O.H2O_correction && (all || !m->h2o_allow))
            out("    The correction for the effect of H2O on " + S + " liquidus temperature is calculated " + H2OCorrectionMethod(O));
        if (O.Pressure_correction && (all || !m->pressure_allow))
            out("    The correction for the effect of pressure on " + S + " liquidus temperature is: " +
                Gen(O.Pressure_correction_coeff) + " deg / kbar");
    }
    if (Param.H2OCotectic)
        out("   The starting composition is forced on an olivine-plagioclase cotectic at the start of calculations");
    // The four ways of setting Fe2O3 are tested in a fixed order: the Fo equation, the constant
    // ratio, the closed system, then the buffer. The first flag found set decides the text, so
    // with both Fe3Fo and Fe_ratio set the line names the Fo equation.
    const TFugacity_control& f = Param.fugacity;
    std::string fe = "Fe2O3 in the melt is calculated using ";
    if (f.Fe3Fo)
        fe += " the equation (Fe2/Fe3)melt = " + Gen(f.A_fe3Fo) + " * Fo + " + Gen(f.B_Fe3Fo);
    else if (f.Fe_ratio)
        fe += "(Fe2/Fe3)melt = " + Gen(f.Fe2_Fe3_const);
    else if (f.Fe3_separate)
        fe += " an assumption of closed system for oxygen";
    else
        fe += NameOf(f.NBuf) + " buffer of oxygen fugacity";
    out(fe);
    const TAnalysis& melt = Current_Assemblage.Data[static_cast<std::size_t>(MeltIndexIn(Current_Assemblage))];
    // One iron species at exactly 0 is enough: without both FeO and Fe2O3 there is no Fe2/Fe3
    // ratio from which an oxygen fugacity could follow.
    const bool noIronSpecies = melt.Val[oFe2O3] == 0 || melt.Val[oFeO] == 0;
    // No fO2 model is named when the buffer is the one called "Fe3=0", or when the system is
    // closed for oxygen and the melt lacks one of the iron species.
    const bool skipFO2 = (f.buffer && NameOf(f.NBuf) == "Fe3=0") || (f.Fe3_separate && noIronSpecies);
    if (!skipFO2) {
        // When the iron ratio is given, fO2 is a result and the line says that it is calculated.
        // With a buffer fO2 is the input, and the line goes on from the buffer line above with
        // "following the model of".
        const bool calc = f.Fe3Fo || f.Fe_ratio || (f.Fe3_separate && !noIronSpecies);
        out(std::string(calc ? "   f(O2) is calculated " : "   ") + "following the model of " +
            NameOf(f.ModFor_Fe_Oxidation));
    }
    if (f.buffer && f.BufShift != 0) out("    deviation from the buffer equals " + Gen(f.BufShift) + " log units");
    out("Sulfur speciation in the melt is calculated using the model of " + NameOf(f.ModFor_S_Oxidation));
    if (Param.H2Osaturated) out("Calculations are perfromed assuming fluid saturation");
    out("Fluid saturation of the melt is calculated using the model of " + NameOf(Param.ModFor_Fluid_Saturation));
    if (Param.Sulfide_saturated) out("Calculations are perfromed assuming sulfide saturation");
    out("Sulfide saturation of the melt is calculated using the model of " + NameOf(Param.ModFor_S_Saturation));
    out("Sulfate saturation of the melt is calculated using the model of " + NameOf(Param.ModFor_SO3_Saturation));
    out("Apatite saturation of the melt is calculated using the model of " + NameOf(Param.ModFor_Ap_Saturation));
    out("Zircon saturation of the melt is calculated using the model of " + NameOf(Param.ModFor_Zr_Saturation));
    // The pressure path is read from the assemblage's own parameters, not from Param, because the
    // pressure can differ from one analysis to the next when it is taken from the data file.
    const TPressureSettings& ps = Current_Assemblage.Parameters.pressure;
    if (Calc_Options.PressureFromFile && Calc_Options.WholeFile)
        out("Initial Pressure is taken for each analysis from the datafile: " + Calc_Options.DatafileName);
    else
        out("Initial Pressure = " + Gen(ps.value) + " kbar");
    // A pressure gradient takes precedence over a table of steps. A table counts when the
    // percentage in its row 2 is above 0; otherwise the pressure is reported as constant.
    if (ps.Pressure_Grad) {
        out("   During calculations Pressure is continuously changed at " + Gen(ps.dPdT) + " bar / degree");
    } else if (ps.Pressure_step && ps.steps[2][2] > 0) {
        out("   During calculations Pressure is continuously changed (or kept constant) to be ");
        // Rows are read from 2 up to the first whose percentage is not above 0, which ends the
        // table. With 10, 25, 0 and 40 % in rows 2 to 5, rows 2 and 3 are printed and row 5 is not
        // reached. Column 1 is the pressure, column 2 the percentage.
        for (int k = 2; k <= MaxPressureSteps; ++k) {
            if (k > 2 && !(ps.steps[k][2] > 0)) break;
            out("      " + Gen(ps.steps[k][1]) + " kbars at " + Gen(ps.steps[k][2]) + " % crystallisation");
        }
    } else {
        out("   During calculations Pressure is kept constant");
    }
    switch (Param.ModForDens) {
        case TModelForDensity::Lange: out("Melt density is calculated following the model of Lange & Carmichael 1987"); break;
        case TModelForDensity::Nelson: out("Melt density is calculated following the model of Nelson & Carmichael 1979"); break;
        case TModelForDensity::Iacovino: out("Melt density is calculated following the model of Iacovino & Till 2019"); break;
    }
    out(std::string("Melt viscosity is calculated following the model of ") +
        (Param.ModForVisc == TModelForViscosity::Bottinga ? "Bottinga & Weill 1972" : "Giordano & Dingwell 2003"));
    // Limits are listed by their flags alone, whether or not the phase has a model in this run.
    // The first test skips phases without a limit, so that no heading stands without lines under
    // it.
    for (int i = 1; i <= MineralsNo; ++i) {
        const TMineralOptions& O = Mineral_Options[i];
        if (!(O.T_limit || O.Mg_limit || O.Fo_limit || O.Comp_limit)) continue;
        const std::string name(Phase_Names[i]);
        out("Parameters for excluding " + name + " from calculations:");
        if (O.T_limit) out("   Upper temperature limit for " + name + ": " + Gen(O.LastT_lim) + "(C)");
        if (O.Mg_limit) out("   Max melt MgO content for " + name + ": " + Gen(O.LastMg_lim) + " wt%");
        if (O.Fo_limit) out("   Upper Fo limit for " + name + ": " + Gen(O.LastFo_lim) + " mol%");
        if (O.Comp_limit) out("   Upper compositional limit for " + name + ": " + Gen(O.LastComp_lim) + " mol%");
    }
    // The heading is written even when no stop condition is set; the lines under it are
    // independent, and several conditions can be listed together.
    out("Parameters to stop calculations at:");
    const TStopConditions& s = Param.stop_conditions;
    if (s.StopFo) out("   Final Olv composition: Fo = " + Gen(s.LastFo) + " mol%");
    if (s.StopAn) out("   Final Plg composition: An = " + Gen(s.LastAn) + " mol%");
    if (s.StopCpx) out("   Final Mg# of Cpx: " + Gen(s.LastCpx) + " mol%");
    if (s.StopOpx) out("   Final Mg# of Opx: " + Gen(s.LastOpx) + " mol%");
    if (s.StopPig) out("   Final Mg# of Pig: " + Gen(s.LastPig) + " mol%");
    if (s.StopTemp) out("   Final temperature: " + Gen(s.LastTemp) + "(C)");
    if (s.StopMgO) out("   Final melt MgO content: " + Gen(s.LastMgO) + " wt%");
    if (s.StopFrac) out("   Final degree of fractionation: " + Gen(s.LastFrac) + " %");
    out("The amount of a mineral phase which will be added to");
    out("   100% of melt on each step is:    " + Gen(Param.CalcStep) + " %");

    // Oxygen as the sole volatile, with no traces, gives no table of Ds unless a sulfide model is
    // chosen. Any other selection that is not empty gives the table.
    const bool onlyO = Selected_Traces.empty() && Selected_Volatiles.size() == 1 && Selected_Volatiles[0] == vO;
    if ((!Selected_Traces.empty() || !Selected_Volatiles.empty()) && !(onlyO && Calc_Fractionation_Models[phSulfide] == nullptr)) {
        out("Ds for phases:");
        std::string header = "     Phase ";
        for (int v : Selected_Volatiles) header += "      " + std::string(Volatile_Symbols[v]);
        for (int t : Selected_Traces) header += "       " + std::string(Trace_Symbols[t]);
        out(header);
        // Makes the text of one phase and element. The index e runs over the traces first and then
        // the volatiles, so volatile v is passed as TracesNo + v; Majors_Set has the major
        // elements in front and needs ElementsNo added as well. The phase's model is used without
        // a null test, so the caller must skip phases that have none.
        auto cell = [&](int j, int e, std::string_view symbol) {
            const TModel* m = Calc_Fractionation_Models[j];
            std::string text;
            if (m->Majors_Set[ElementsNo + e])
                text = "n/a";
            else {
                // Three cases: the model's own method shows the model's short name, the Kd method
                // shows the number looked up by element symbol and full phase name, and any other
                // method shows its own text.
                const std::string& method = Mineral_Options[j].TraceCalcMethod[e];
                if (method == TraceMethod_Model)
                    text = std::string(Trim(m->nameShort));
                else if (method == TraceMethod_Kd)
                    text = Gen(LookupDValue(symbol, Phase_Names[j]));
                else
                    text = std::string(Trim(method));
            }
            // Shorter texts are filled on the left to nine characters, so "0.35" gets five blanks.
            // Longer ones are not cut and push the rest of the row to the right.
            if (text.size() < 9) text.insert(0, 9 - text.size(), ' ');
            return text;
        };
        for (int j = 1; j <= MineralsNo; ++j) {
            if (!Calc_Fractionation_Models[j]) continue;
            std::string row = "   " + std::string(Phase_ShortNames[j]) + "     ";
            for (int v : Selected_Volatiles) row += cell(j, TracesNo + v, Volatile_Symbols[v]);
            for (int t : Selected_Traces) row += cell(j, t, Trace_Symbols[t]);
            out(row);
        }
    }
}

// Shows the melt before and after the adjustments, one line each under a common header. The two
// come in different forms: the member StartMelt holds weight units and Melt atomic units, so each
// branch below converts them differently. The conversions work on copies, and both inputs stay as
// they were.
void TReverseThread::PrintStartComposition(const TAnalysis& Melt) {
    auto out = [this](std::string s) {
        NewLine = std::move(s);
        AddLineToOutput();
    };
    const TParameters& p = Calc_Param;
    const std::string& name = Current_Assemblage.Name;
    out(std::string(139, '_'));
    out("");
    out(std::string("The starting composition ") + DQ + name + DQ +
        " has been adjusted for the chosen oxidation state, checked for fluid, sulfide/sulfate, apatite and zircon "
        "saturation, and recalculated to 100 wt%");
    // Writes a blank line and the text when the condition holds, and nothing at all otherwise, so
    // unused notices leave no gaps.
    auto para = [&](bool on, const std::string& text) {
        if (!on) return;
        out("");
        out(text);
    };
    para(p.H2Osaturated, std::string("Since ") + DQ + "Fluid saturated" + DQ +
                             " option is selected, H2O and/or CO2 contents in the starting composition have been "
                             "adjusted to match fluid saturation.");
    para(p.Sulfide_saturated, std::string("Since ") + DQ + "Sulfide saturated" + DQ +
                                  " option is selected, S content in the starting composition has been adjusted to "
                                  "match sulfide saturation.");
    // Left out when fluid saturation was asked for, since the paragraph for that option has
    // already told of the adjusted volatiles. The sulfide notice below follows the same rule.
    para(FluidOversaturated && !p.H2Osaturated,
         "The starting composition was significantly fluid-oversaturated at the intial pressure. Volatile contents in "
         "the starting composition have been adjusted to reflect fluid saturation");
    para(SulfideOversaturated && !p.Sulfide_saturated,
         "The starting composition was sulfide-oversaturated. The S content in the starting composition has been "
         "adjusted to reflect sulfide saturation");
    para(SulfateOversaturated,
         "The starting composition was sulfate-oversaturated . The SO3 content in the starting composition has been "
         "adjusted to reflect sulfate saturation");
    out("");
    para(ZirconOversaturated,
         "The starting composition was zircon-oversaturated. The Zr content in the starting composition has been "
         "adjusted to reflect zircon saturation");
    para(ApatiteOversaturated,
         "The starting composition was apatite-oversaturated. The P content in the starting composition has been "
         "adjusted to reflect apatite saturation");
    // Notices collected while the analysis was being prepared are printed without a condition,
    // each as its own paragraph, after the built-in ones.
    for (const std::string& notice : StartNotices) para(true, notice);
    out("");

    const bool components = Calc_Options.UseComponentsOnScreen;
    const bool sm = SminusSelected();
    std::string header = Blank9;
    if (components) {
        for (int k = 1; k <= ElementsNo; ++k) header += " " + std::string(Oxide_Labels[k]);
        // Label 13 heads an extra column for the S- value directly after the oxides. The value
        // stands there, and the place of S- among the volatiles is left blank.
        if (sm) header += " " + std::string(Oxide_Labels[13]);
        for (int v : Selected_Volatiles) header += "  " + std::string(MeltVolatile_Labels[v]);
    } else {
        for (int k = 1; k <= ElementsNo; ++k) header += " " + std::string(Cation_Names[k]);
        for (int v : Selected_Volatiles) header += "  " + std::string(Volatile_Labels[v]);
    }
    for (int t : Selected_Traces) header += "   " + std::string(Trace_Labels[t]);
    out(header);

    TMoleConversions& c = Conversions();
    // Takes the analysis by value, because the conversion to components changes it in place. The
    // analysis must arrive in atomic units. The conversion's report is shown in developer mode
    // alone and passes through NewLine, which is why the row is built in the separate string line.
    auto componentLine = [&](std::string line, TAnalysis a) {
        const std::string report = c.Convert_to_Components(a, Phase_Names[phMelt]);
        if (DeveloperMode && !report.empty()) {
            NewLine = report;
            ShowLineMessage();
        }
        // The mark for an undetermined element is six characters wide like the number it replaces,
        // so the columns hold.
        for (int k = 1; k <= ElementsNo; ++k) line += a.Und[k] ? "  n.d." : Wid(a.Val[k], 6, 2);
        if (sm) line += WidOrBlank(a.Volatiles[vSminus].value, 9, 1);
        for (int v : Selected_Volatiles) {
            // The S- value already stands beside the oxides; nine blanks keep the later volatiles
            // and the traces under their labels.
            if (v == vSminus)
                line += Blank9;
            else
                line += Wid(a.Volatiles[v].value, 9, (v == vH || v == vO) ? 3 : 1);
        }
        for (int t : Selected_Traces) line += Wid(a.Trace_elements[t].value, 9, 1);
        return line;
    };
    if (components) {
        TAnalysis a = StartMelt;
        // StartMelt is in weight form, while componentLine expects atoms; Melt further down is
        // atomic already and is passed as it is.
        c.wt_atom(a);
        out(componentLine("Start    ", a));
    } else {
        TAnalysis a = StartMelt;
        c.wt_ppm(a);
        std::string line = "Start    ";
        for (int k = 1; k <= ElementsNo; ++k) line += a.Und[k] ? "  n.d." : Wid(a.Val[k], 6, 2);
        for (int v : Selected_Volatiles) line += Wid(a.Volatiles[v].value, 9, v == vH ? 2 : 1);
        for (int t : Selected_Traces) line += Wid(a.Trace_elements[t].value, 9, 1);
        out(line);
    }
    out("    ");
    if (components) {
        out(componentLine(std::string(Phase_Names[phMelt]) + "     ", Melt));
    } else {
        TAnalysis a = Melt;
        // The order matters: wt_ppm works on weight values, so the atomic melt has to go through
        // atom_wt first.
        c.atom_wt(a);
        c.wt_ppm(a);
        std::string line = std::string(Phase_Names[phMelt]) + "     ";
        for (int k = 1; k <= ElementsNo; ++k) line += a.Und[k] ? "  n.d." : Wid(a.Val[k], 6, 2);
        for (int v : Selected_Volatiles) line += Wid(a.Volatiles[v].value, 9, v == vO ? 3 : 1);
        for (int t : Selected_Traces) line += Wid(a.Trace_elements[t].value, 9, 1);
        out(line);
    }
}

// Comes between the rule of a step and its table. When the run is about to stop, the table is
// announced as the final composition. A phase marked as excluded but still enabled takes part in
// this step for the last time and gets a notice. The loop begins at 2, so phase 1 gets none.
void TReverseThread::PrintExclusionNotices() {
    if (StopNow) {
        NewLine = std::string(20, ' ') + "The final composition:";
        AddLineToOutput();
        NewLine.clear();
        AddLineToOutput();
    }
    for (int i = 2; i <= MineralsNo; ++i)
        if (Excluded[i] && Enabled[i]) {
            NewLine = Blank9 + std::string(Phase_Names[i]) + " will be excluded from calculations after this step";
            AddLineToOutput();
            NewLine.clear();
            AddLineToOutput();
        }
}

// Prints one row for a phase of Assemblage. With Components set, the values must have been
// converted by Convert_to_Components beforehand; otherwise they must be atomic, and the function
// converts a copy to weight units and ppm itself. Zeros are printed as blanks in both forms.
void TReverseThread::PrintPhaseLine(const TAssemblage& Assemblage, int Phase, bool Components) {
    std::string line = std::string(Phase_ShortNames[Phase]) + Blank6;
    const TAnalysis* a = nullptr;
    // Takes the first entry with the phase's name. The pointer leads into Assemblage.Data and is
    // valid only while that vector is unchanged, which holds for this call.
    for (const TAnalysis& d : Assemblage.Data)
        if (d.Phase == Phase_Names[Phase]) {
            a = &d;
            break;
        }
    // A phase that is absent from the assemblage gets a row saying so, with its label but without
    // values.
    if (a == nullptr) {
        NewLine = line + "    this phase does not exist";
        AddLineToOutput();
        return;
    }
    const bool sm = SminusSelected();
    if (Components) {
        const TAnalysis& x = *a;
        for (int k = 1; k <= ElementsNo; ++k) line += WidOrBlank(x.Val[k], 6, 2);
        // The column after the oxides depends on the phase. Sulfide has its O there, whether or
        // not S- is selected, to match the labels of its own header. Fluid has a blank and the
        // other phases their S-, both when S- is selected.
        if (Phase == phSulfide)
            line += WidOrBlank(x.Volatiles[vO].value, 9, 1);
        else if (Phase == phFluid) {
            if (sm) line += Blank9;
        } else if (sm)
            line += WidOrBlank(x.Volatiles[vSminus].value, 9, 1);
        if (OxideVolatileColumns())
            for (int v : Selected_Volatiles) {
                const double val = x.Volatiles[v].value;
                // Blank for a zero and for a value already printed in the column after the oxides:
                // S- for phases other than sulfide and fluid, and O for sulfide.
                if (val == 0 || (v == vSminus && Phase != phSulfide && Phase != phFluid) ||
                    (v == vO && Phase == phSulfide))
                    line += Blank9;
                else
                    line += Wid(val, 9, (v == vH || v == vO) ? 3 : 1);
            }
        for (int t : Selected_Traces) line += WidOrBlank(x.Trace_elements[t].value, 9, 1);
    } else {
        // The analysis belongs to the caller and is const, so the conversion needs a copy.
        TAnalysis x = *a;
        Conversions().atom_wt(x);
        Conversions().wt_ppm(x);
        for (int k = 1; k <= ElementsNo; ++k) line += WidOrBlank(x.Val[k], 6, 2);
        for (int v : Selected_Volatiles) line += WidOrBlank(x.Volatiles[v].value, 9, v == vO ? 3 : 1);
        for (int t : Selected_Traces) line += WidOrBlank(x.Trace_elements[t].value, 9, 1);
    }
    NewLine = line;
    AddLineToOutput();
}

// Appends to Line and prints nothing itself, so PrintStep can gather several phases in one line.
// MinCompParam is a fraction: 0.885 is written as 88.500.
void TReverseThread::PrintMineralParam(int Phase, std::string& Line, bool WithKd) {
    Line += std::string(Trim(Mineral_CompLabels[Phase])) + "= " + FormatFixed(MinCompParam[Phase] * 100, 6, 3);
    if (Phase == phOlivine && WithKd) {
        const double Fo = MinCompParam[phOlivine];
        const TAnalysis& melt = Current_Assemblage.Data[static_cast<std::size_t>(MeltIndexIn(Current_Assemblage))];
        // The Fe-Mg exchange coefficient between olivine and melt, from the mole fraction Fo and
        // the atomic MgO and FeO of the melt. With Fo 0.9 and MgO/FeO 2.7 it is 0.1 / 0.9 * 2.7 =
        // 0.300. The melt must still be in atomic units here, and Fo and FeO must not be 0.
        const double kd = (1 - Fo) / Fo * (melt.Val[oMgO] / melt.Val[oFeO]);
        Line += " Kd(Olv-Melt)= " + FormatFixed(kd, 5, 3) + "; ";
    } else {
        Line += "; ";
    }
}

// Writes the report of one step, with Phase leading the mineral rows, the composition parameters
// and the temperatures. The melt row comes from the argument Assemblage; the minerals and the Kd
// come from the member Current_Assemblage, so both should describe the same step.
void TReverseThread::PrintStep(const TAssemblage& Assemblage, int Phase) {
    auto out = [this](std::string s) {
        NewLine = std::move(s);
        AddLineToOutput();
    };
    std::string rule;
    // 69 pairs of underscore and blank plus a last underscore make 139 characters, the length of
    // the solid rule in PrintStartComposition.
    for (int k = 0; k < 70; ++k) rule += k < 69 ? "_ " : "_";
    out(rule);
    out(" ");
    PrintExclusionNotices();
    const bool components = Calc_Options.UseComponentsOnScreen;
    const bool sm = SminusSelected();
    std::string header = Blank9;
    if (components) {
        for (int k = 1; k <= ElementsNo; ++k) header += " " + std::string(Oxide_Labels[k]);
        if (sm) header += " " + std::string(Oxide_Labels[13]);
        if (OxideVolatileColumns())
            for (int v : Selected_Volatiles) header += "  " + std::string(MeltVolatile_Labels[v]);
    } else {
        for (int k = 1; k <= ElementsNo; ++k) header += " " + std::string(Cation_Names[k]);
        for (int v : Selected_Volatiles) header += "  " + std::string(Volatile_Labels[v]);
    }
    for (int t : Selected_Traces) header += "   " + std::string(Trace_Labels[t]);
    out(header);

    // The melt line.
    {
        // Works on a local analysis, which the conversions below may change without touching the
        // assemblage.
        TAnalysis a = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
        TMoleConversions& c = Conversions();
        std::string line = "Melt     ";
        if (components) {
            const std::string report = c.Convert_to_Components(a, Phase_Names[phMelt]);
            if (DeveloperMode && !report.empty()) {
                NewLine = report;
                ShowLineMessage();
            }
            for (int k = 1; k <= ElementsNo; ++k) line += a.Und[k] ? "  n.d." : Wid(a.Val[k], 6, 2);
            if (sm) line += WidOrBlank(a.Volatiles[vSminus].value, 9, 1);
            if (OxideVolatileColumns())
                for (int v : Selected_Volatiles)
                    line += v == vSminus ? Blank9 : Wid(a.Volatiles[v].value, 9, (v == vH || v == vO) ? 3 : 1);
        } else {
            c.atom_wt(a);
            c.wt_ppm(a);
            for (int k = 1; k <= ElementsNo; ++k) line += a.Und[k] ? "  n.d." : Wid(a.Val[k], 6, 2);
            for (int v : Selected_Volatiles) line += Wid(a.Volatiles[v].value, 9, v == vO ? 3 : 1);
        }
        for (int t : Selected_Traces) line += Wid(a.Trace_elements[t].value, 9, 1);
        out(line);
    }

    for (int i = 1; i <= MineralsNo; ++i)
        if (Enabled[i] && num[i] && !IsSaturationPhase(i))
            CalculateMineralComposition(Current_Assemblage, i, MinCompParam[i], false);
    // Copied after the mineral compositions have been calculated, so that the rows show them. The
    // conversion to components below changes the copy alone; Current_Assemblage stays atomic, as
    // PrintMineralParam needs it for the Kd.
    TAssemblage copy = Current_Assemblage;
    auto shown = [&](int i) { return Enabled[i] && num[i]; };
    if (components) {
        const std::string report = Conversions().Convert_to_Components(copy);
        if (DeveloperMode && !report.empty()) {
            NewLine = report;
            ShowLineMessage();
        }
        // The leading phase is printed without the shown test, so its row appears in either case;
        // the loop after it leaves it out to avoid a second row.
        PrintPhaseLine(copy, Phase, true);
        for (int i = 1; i <= MineralsNo; ++i)
            if (i != Phase && i != phSulfide && i != phFluid && shown(i)) PrintPhaseLine(copy, i, true);
        // Fluid and sulfide are held back from the loop above because their columns mean something
        // else, and each gets a header of its own.
        if (shown(phFluid)) {
            std::string h = Blank9;
            for (int k = 1; k <= ElementsNo; ++k) h += " " + std::string(Oxide_Labels[k]);
            // Keeps the place of the S- column, which PrintPhaseLine leaves blank for the fluid.
            if (sm) h += Blank9;
            for (int v : Selected_Volatiles) h += "  " + std::string(FluidVolatile_Labels[v]);
            for (int t : Selected_Traces) h += "   " + std::string(Trace_Labels[t]);
            out(h);
            PrintPhaseLine(copy, phFluid, true);
        }
        if (shown(phSulfide)) {
            std::string h = Blank9;
            // The sulfide header has one label more than the oxides; the last stands over the O
            // value that PrintPhaseLine puts right after them.
            for (int k = 1; k <= 13; ++k) h += " " + std::string(Sulfide_Names[k]);
            for (int v : Selected_Volatiles) h += "  " + std::string(MeltVolatile_Labels[v]);
            for (int t : Selected_Traces) h += "   " + std::string(Trace_Labels[t]);
            out(h);
            PrintPhaseLine(copy, phSulfide, true);
        }
    } else {
        PrintPhaseLine(copy, Phase, false);
        // In this view the phases share the columns of the header above, so fluid and sulfide need
        // no separate headers and stay in the loop.
        for (int i = 1; i <= MineralsNo; ++i)
            if (i != Phase && shown(i)) PrintPhaseLine(copy, i, false);
    }

    std::string params;
    PrintMineralParam(Phase, params, true);
    for (int i = 1; i <= MineralsNo; ++i)
        if (i != Phase && shown(i)) PrintMineralParam(i, params, true);
    out(params);

    const TFugacity_control& f = Calc_Param.fugacity;
    std::string tl = "T=" + FormatFixed(Temperature[Phase] - 273.15, 6, 1) + " (" + std::string(Phase_ShortNames[Phase]) + ");";
    const bool fe3zero = f.NBuf != nullptr && f.NBuf->name == "Fe3=0";
    // The fO2 is left out for the "Fe3=0" buffer, unless the Fo equation sets the iron ratio; then
    // it is printed in spite of the buffer's name.
    if (!(!f.Fe3Fo && fe3zero))
        tl += " Lg(fO2)=" + FormatFixed(Current_LgfO2, 6, 2) + " d" + Calc_Options.ReferenceBuffer + "=" +
              FormatFixed(dNNO, 4, 2) + ";";
    // Two passes order the liquidus temperatures: first the enabled phases with num set, then the
    // enabled ones without it. The leading phase is skipped because its temperature opens the
    // line, and the saturation phases are skipped in both passes.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i <= MineralsNo; ++i) {
            if (i == Phase || IsSaturationPhase(i) || !Enabled[i]) continue;
            if ((pass == 0) != num[i]) continue;
            // A liquidus that cannot be is no temperature: "N/A", never a number.
            tl += " T" + std::string(Phase_ShortNames[i]) + "=" +
                  (LiquidusNotFound[i] ? std::string("N/A") : FormatFixed(Temperature[i] - 273.15, 6, 1));
        }
    out(tl);

    std::string prop = "Proportions (wt%) :";
    // Amounts are scaled by the total per[0], in units where the starting melt is 1. With per[0]
    // at 1.25 and one phase at 0.25, the phase is 20.000 % and the starting melt 100 / 1.25 =
    // 80.000 %.
    for (int i = 1; i <= MineralsNo; ++i)
        if (per[i] != 0)
            prop += " " + std::string(Phase_ShortNames[i]) + " " + FormatFixed(per[i] / per[0] * 100, 6, 3) + ";";
    prop += " The starting melt " + FormatFixed(100 / per[0], 6, 3);
    out(prop);

    std::string pl = "Pressure: " + FormatFixed(Current_Assemblage.Parameters.pressure.value / 1000, 7, 3) + " kbar; ";
    // The thermal expansion is reported for the Nelson density model alone. It is multiplied by
    // 10000 to go with the fixed "e-04" behind it, so 0.00008 appears as 0.800e-04.
    if (Calc_Param.ModForDens == TModelForDensity::Nelson)
        pl += "Density: " + FormatFixed(Melt_Density, 7, 3) + " g/cm3;  T expansion: " +
              FormatFixed(Melt_TExpansion * 10000, 5, 3) + "e-04;";
    else
        pl += "Density: " + FormatFixed(Melt_Density, 7, 3) + " g/cm3;";
    // A viscosity outside its model's range is no number (NaN): "N/A".
    if (std::isfinite(Melt_LnViscosity))
        pl += "  Viscosity: v=" + FormatFixed(std::exp(Melt_LnViscosity), 4, 0) + " poise; ln(v)=" +
              FormatFixed(Melt_LnViscosity, 5, 1);
    else
        pl += "  Viscosity: N/A";
    out(pl);
}

}  // namespace klv
