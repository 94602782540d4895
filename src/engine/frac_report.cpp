// The crystallisation run's log channel and its reports: the run description
// of a series, the starting composition of each analysis, the phase rows and
// composition parameters, and the report of every output step.
//
// Every line goes to the window through the thread's NewLine and one of the
// three channel calls. Numbers are written by the program's number formats,
// with the point: the decimal separator of the options belongs to the result
// files only.

#include <cmath>
#include <string>
#include <string_view>

#include "core/assemblage.h"
#include "core/declarations.h"
#include "core/model_base.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "core/window_link.h"
#include "engine/frac_thread.h"
#include "engine/run_description_texts.h"
#include "models/melt/buffers.h"

namespace klv {

namespace {

// ---- numbers ------------------------------------------------------------------

// General form, 15 significant digits.
std::string Gen(double x) { return FloatToStr(x); }
// fixed(p, d).
std::string Fix(double x, int p, int d) { return FormatFixed(x, p, d); }
// A melt property that is not a finite number cannot be determined: "n.d."
// in place of the number (a density at the pole of its law, or a viscosity
// too large for a number).
std::string FixOrNotDetermined(double x, int p, int d) { return std::isfinite(x) ? Fix(x, p, d) : "n.d."; }
// "%w.df".
std::string Wid(double x, int w, int d) { return FormatFixedWidth(x, w, d); }

// Column widths of every composition row: six characters for a major element, nine for the sulfur
// column, a volatile or a trace element. The blanks must stay equal to the widths given to Wid
// below, or the columns to the right of an empty cell shift out of line.
const std::string Blank6(6, ' ');
const std::string Blank9(9, ' ');

// ---- small helpers ----------------------------------------------------------------

std::string Trimmed(std::string_view s) { return std::string(Trim(s)); }

// A text already as long as the width comes back whole, never cut, so a long method name pushes
// the rest of its row to the right. "0.5" padded to 9 gets six leading blanks.
std::string PadLeft(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

// A null model gives an empty name, so a description line simply ends after its fixed words and
// the callers need no test of their own.
std::string NameOf(const TBaseModel* m) { return m != nullptr ? m->name : std::string(); }

std::string ShortName(int phase) { return std::string(Phase_ShortNames[phase]); }

// The shared converter; a run without one (a test of the reports alone) uses
// a converter of its own thread.
TMoleConversions& Converter() {
    if (MoleConversions != nullptr) return *MoleConversions;
    // Built on the first call in each thread and kept until that thread ends, so the reference
    // returned stays valid between calls and no two threads share it.
    thread_local TMoleConversions local;
    return local;
}

bool SminusSelected() { return IsVolatileSelected(Volatile_Symbols[vSminus]); }
bool SplusSelected() { return IsVolatileSelected(Volatile_Symbols[vSplus]); }

int SelectedVolatilesCount() { return static_cast<int>(Selected_Volatiles.size()); }
int SelectedTracesCount() { return static_cast<int>(Selected_Traces.size()); }

// In oxide form a single volatile gets a column only beside trace elements.
bool OxideFormHasVolatileColumns() {
    // The header and the rows both ask this function, which keeps their column counts equal. One
    // volatile without trace elements gives false, one volatile with one trace element gives true,
    // and two volatiles give true whatever the traces.
    const int nV = SelectedVolatilesCount();
    return nV >= 2 || (nV == 1 && SelectedTracesCount() >= 1);
}

// The buffer is recognised by its model name, and a null NBuf gives false. Whether a buffer is in
// use at all is a separate flag, which both callers test first.
bool IsFe3ZeroBuffer(const TFugacity_control& f) {
    return f.NBuf != nullptr && f.NBuf->name == TModelBuffer_Fe3::ModelName;
}

// ---- composition lines ------------------------------------------------------------

enum class TForm { Oxide, Element };

// Labels and numbers are paired by position alone: the rows walk Selected_Traces in this same
// order, so a change of order here must be made there too.
void AppendTraceLabels(std::string& h) {
    for (int t : Selected_Traces) {
        h += "   ";
        h += Trace_Labels[t];
    }
}

// The column header of a magma, melt, start or cumulate line.
std::string CompositionHeader(TForm form) {
    // Nine blanks stand over the row label. The labels "Start    ", "Melt     ", "Magma    " and
    // "Cumulate " are padded to exactly nine characters for this reason, and a new label must be
    // as well.
    std::string h(9, ' ');
    if (form == TForm::Oxide) {
        for (int i = 1; i <= ElementsNo; ++i) {
            h += ' ';
            h += Oxide_Labels[i];
        }
        // Label 13 lies one past the twelve major oxides and heads the extra sulfur column.
        // CompositionRow writes that column under the same condition.
        if (SminusSelected()) {
            h += ' ';
            h += Oxide_Labels[13];
        }
        if (OxideFormHasVolatileColumns())
            for (int v : Selected_Volatiles) {
                h += "  ";
                h += MeltVolatile_Labels[v];
            }
    } else {
        // The element form has no extra sulfur column and lists the selected volatiles without the
        // oxide form's condition, so a single volatile is shown here even without trace elements.
        for (int i = 1; i <= ElementsNo; ++i) {
            h += ' ';
            h += Cation_Names[i];
        }
        for (int v : Selected_Volatiles) {
            h += "  ";
            h += Volatile_Labels[v];
        }
    }
    AppendTraceLabels(h);
    return h;
}

// The header over the fluid row in oxide form.
std::string FluidHeader() {
    std::string h(9, ' ');
    for (int i = 1; i <= ElementsNo; ++i) {
        h += ' ';
        h += Oxide_Labels[i];
    }
    // The sulfur column stays in place but has no label, because PrintPhaseLine leaves it blank
    // for the fluid, whose sulfur appears among the volatile columns instead.
    if (SminusSelected()) h += Blank9;
    for (int v : Selected_Volatiles) {
        h += "  ";
        h += FluidVolatile_Labels[v];
    }
    AppendTraceLabels(h);
    return h;
}

// The header over the sulfide row in oxide form.
std::string SulfideHeader() {
    std::string h(9, ' ');
    // The loop runs one past the major elements. Its last label heads the column that
    // PrintPhaseLine fills from the vO value of the sulfide, and neither side makes that column
    // depend on the selection of S-, unlike in the other headers.
    for (int i = 1; i <= ElementsNo + 1; ++i) {
        h += ' ';
        h += Sulfide_Names[i];
    }
    if (SelectedVolatilesCount() >= 1)
        for (int v : Selected_Volatiles) {
            h += "  ";
            h += MeltVolatile_Labels[v];
        }
    AppendTraceLabels(h);
    return h;
}

// One magma, melt, start or cumulate line from an analysis already in the
// form given. Undetermined oxides print "  n.d."; with BlankZeros (the
// cumulate) a value of exactly 0 prints as blanks of its column instead.
std::string CompositionRow(std::string_view label, const TAnalysis& a, TForm form, bool BlankZeros) {
    std::string r(label);
    // The undetermined marks in Und are read only when BlankZeros is off. With it on, a zero is
    // blank whatever its mark, while a tiny nonzero value still prints as 0.00.
    for (int i = 1; i <= ElementsNo; ++i) {
        if (BlankZeros)
            r += a.Val[i] == 0.0 ? Blank6 : Wid(a.Val[i], 6, 2);
        else
            r += a.Und[i] ? std::string("  n.d.") : Wid(a.Val[i], 6, 2);
    }
    if (form == TForm::Oxide) {
        if (SminusSelected()) {
            // FeS* carries the sulfide sulfur; the S- column itself stays blank
            const double s = a.Volatiles[vSminus].value;
            r += s == 0.0 ? Blank9 : Wid(s, 9, 1);
        }
        if (OxideFormHasVolatileColumns())
            for (int v : Selected_Volatiles) {
                // S- keeps its blank cell because the header has a label for it; dropping the cell
                // would move every later number one column to the left. H and O are written with
                // three decimals, the others with one.
                const double x = a.Volatiles[v].value;
                if (v == vSminus || (BlankZeros && x == 0.0))
                    r += Blank9;
                else
                    r += Wid(x, 9, (v == vH || v == vO) ? 3 : 1);
            }
    } else {
        for (int v : Selected_Volatiles) {
            // The S- value is printed in its own column here, since this form has no separate
            // sulfur column before the volatiles. Only O has three decimals; H has one, unlike in
            // the oxide form.
            const double x = a.Volatiles[v].value;
            r += (BlankZeros && x == 0.0) ? Blank9 : Wid(x, 9, v == vO ? 3 : 1);
        }
    }
    for (int t : Selected_Traces) {
        const double x = a.Trace_elements[t].value;
        r += (BlankZeros && x == 0.0) ? Blank9 : Wid(x, 9, 1);
    }
    return r;
}

// Takes an analysis in atoms and changes it in place, so callers pass a copy of anything they
// still need. The order matters, as the second step expects weights; a composition already in
// weight, such as the starting melt, goes through wt_ppm alone.
void ToElementForm(TAnalysis& a) {
    Converter().atom_wt(a);
    Converter().wt_ppm(a);
}

// ---- run description texts ----------------------------------------------------------

std::string DensityModelName(TModelForDensity m) {
    switch (m) {
        case TModelForDensity::Lange: return "Lange & Carmichael 1987";
        case TModelForDensity::Nelson: return "Nelson & Carmichael 1979";
        case TModelForDensity::Iacovino: return "Iacovino & Till 2019";
    }
    // A value that matches no case gives an empty name. With no default label, compilers that
    // check switches over enumerations can point out an enumerator added later without a text
    // here.
    return {};
}

std::string ViscosityModelName(TModelForViscosity m) {
    switch (m) {
        case TModelForViscosity::Bottinga: return "Bottinga & Weill 1972";
        case TModelForViscosity::Giordano: return "Giordano & Dingwell 2003";
    }
    return {};
}

}  // namespace

// ---- the log channel --------------------------------------------------------------------

void TFracThread::AddLineToOutput() { WindowLink().AddLineToOutput(NewLine); }

// Like the output channel, the debug and message channels take whatever NewLine holds at the
// moment of the call. The text must therefore be set first, with no Send in between.
void TFracThread::AddLineToDebugOutput() { WindowLink().AddLineToDebugOutput(NewLine); }

void TFracThread::ShowLineMessage() { WindowLink().ShowLineMessage(NewLine); }

namespace {

// Each call replaces NewLine, so text that another routine left there, such as the differences
// gathered by CheckMagmaComp, must be used before anything is sent through here.
void Send(TFracThread& t, std::string line) {
    t.NewLine = std::move(line);
    t.AddLineToOutput();
}

// Puts a conversion's report text into NewLine; in developer mode a
// non-empty text is shown in the information box.
void ReportConversion(TFracThread& t, std::string text) {
    // NewLine is replaced in either mode, even by an empty text. The conversion report does not go
    // to the run's output; outside developer mode it just stays in NewLine until the next line is
    // sent.
    t.NewLine = std::move(text);
    if (DeveloperMode && !t.NewLine.empty()) t.ShowLineMessage();
}

// Converts the analysis itself, not a copy, and expects it in atoms. The phase argument tells the
// converter which set of components to build, and it need not be the phase named in the analysis:
// the cumulate is converted as a melt.
void ToOxideForm(TFracThread& t, TAnalysis& a, std::string_view phase) {
    ReportConversion(t, Converter().Convert_to_Components(a, phase));
}

// The melt of the run's assemblage (at melt_index, else found by its phase).
TAnalysis RunMelt(const TFracThread& t) {
    // The index is checked against the bounds but not against the phase of the entry it finds, so
    // melt_index must point at the melt whenever it lies in range. The result is a copy in the
    // form the assemblage holds, which is atoms during the run.
    const auto& data = t.Current_Assemblage.Data;
    if (t.melt_index >= 0 && t.melt_index < static_cast<int>(data.size())) return data[t.melt_index];
    return GetPhaseAnalysis(t.Current_Assemblage, Phase_Names[phMelt]);
}

}  // namespace

// ---- run description ----------------------------------------------------------------------

void TFracThread::PrintRunDescription(const TParameters& Param) {
    const TOptions& opt = Calc_Options;
    const TFugacity_control& fug = Param.fugacity;
    // The pressure settings come from the run's assemblage, not from Param. The value is printed
    // here as kbar without conversion, whereas PrintStep divides the pressure of its assemblage by
    // 1000, so the unit held differs between the two reports.
    const TPressureSettings& press = Current_Assemblage.Parameters.pressure;

    Send(*this, "");
    Send(*this, "****************** New calculation ********************");
    Send(*this, "");
    Send(*this, "Modelling Crystallisation");
    Send(*this, "Phases chosen for calculations are:");
    std::string phases = "   ";
    // The separator goes before every name but the first, so the list has no trailing comma. With
    // no modelled phase the line is just its three leading blanks.
    bool first = true;
    for (int i = 1; i <= MineralsNo; ++i)
        if (MineralHasModel[i]) {
            if (!first) phases += ", ";
            phases += ShortName(i);
            first = false;
        }
    Send(*this, phases);

    for (int i = 1; i <= MineralsNo; ++i) {
        if (!MineralHasModel[i]) continue;
        // This pointer may be null even though MineralHasModel is set, so everything below reaches
        // it through NameOf or behind a null test. Keep that when adding a line about the model.
        const TModel* model = Calc_Fractionation_Models[i];
        const TMineralOptions& mo = Mineral_Options[i];
        const std::string sn = ShortName(i);
        Send(*this, "   The model used for " + sn + " is: " + NameOf(model));
        if (i == phOlivine && Param.OlivModels.use_Kd_olivine) {
            Send(*this, OlivineKdText(Param.OlivModels));
        }
        if (i == phPlagioclase && Param.PlagModels.use_WL2015_forAn_in_Plag)
            Send(*this, "    Anorthite content in plagioclase is calculated after Waters & Lange (2015)");
        if (i == phPlagioclase && Param.PlagModels.use_LT2004_forFe_in_Plag)
            Send(*this, "    Fe content in plagioclase is calculated after Lundgaard & Tegner (2004)");
        Send(*this, "    " + sn + " fractionation is: " + Fix(mo.Frac_Percent, 5, 2) + " %");
        // A correction is reported when it is switched on and would be applied: either corrections
        // go to all models, or this model does not allow for the effect itself. With h2o_allow
        // true and ApplyCorrectionsToALLModels false, the H2O line is left out even if
        // H2O_correction is set. A null model counts as not allowing for either effect.
        const bool h2oAllow = model != nullptr && model->h2o_allow;
        const bool pressureAllow = model != nullptr && model->pressure_allow;
        if (mo.H2O_correction && (opt.ApplyCorrectionsToALLModels || !h2oAllow))
            Send(*this, "    The correction for the effect of H2O on " + sn + " liquidus temperature is calculated " +
                            H2OCorrectionMethod(mo));
        if (mo.Pressure_correction && (opt.ApplyCorrectionsToALLModels || !pressureAllow))
            Send(*this, "    The correction for the effect of pressure on " + sn + " liquidus temperature is: " +
                            Gen(mo.Pressure_correction_coeff) + " deg / kbar");
    }

    if (Param.H2OCotectic)
        Send(*this,
             "   The starting composition is forced on an olivine-plagioclase cotectic at the start of calculations");

    // The first flag that holds decides the text, so their order is a priority. The buffer wording
    // is the remaining case and is reached without a test of fug.buffer.
    std::string fe = "Fe2O3 in the melt is calculated using";
    if (fug.Fe3Fo)
        fe += " the equation (Fe2/Fe3)melt = " + Gen(fug.A_fe3Fo) + " * Fo + " + Gen(fug.B_Fe3Fo);
    else if (fug.Fe_ratio)
        fe += " (Fe2/Fe3)melt = " + Gen(fug.Fe2_Fe3_const);
    else if (fug.Fe3_separate)
        fe += " an assumption of closed system for oxygen";
    else
        fe += " " + NameOf(fug.NBuf) + " buffer of oxygen fugacity";
    Send(*this, fe);

    // The f(O2) line depends on the iron of the melt as it stands now, so the melt must already be
    // in Current_Assemblage. With separate Fe3, a melt whose Fe2O3 or FeO is exactly 0 has no
    // ratio to calculate f(O2) from, and the line is left out, as it is for the buffer that sets
    // Fe3 to zero.
    const TAnalysis melt = RunMelt(*this);
    const bool bothIron = melt.Val[oFe2O3] != 0.0 && melt.Val[oFeO] != 0.0;
    const bool fe3ZeroBuffer = fug.buffer && IsFe3ZeroBuffer(fug);
    const bool separateMissingIron = fug.Fe3_separate && !bothIron;
    if (!fe3ZeroBuffer && !separateMissingIron) {
        // Says whether f(O2) follows from the iron ratio or is imposed. With Fe3Fo set the line
        // begins "f(O2) is calculated following"; with a buffer it begins at "following" and
        // continues the sentence about the buffer sent before it.
        const bool calculated = fug.Fe3Fo || fug.Fe_ratio || (fug.Fe3_separate && bothIron);
        const std::string lead = calculated ? "   f(O2) is calculated " : "   ";
        Send(*this, lead + "following the model of " + NameOf(fug.ModFor_Fe_Oxidation));
    }
    if (fug.buffer && fug.BufShift != 0.0)
        Send(*this, "    deviation from the buffer equals " + Gen(fug.BufShift) + " log units");
    Send(*this, "Sulfur speciation in the melt is calculated using the model of " + NameOf(fug.ModFor_S_Oxidation));
    if (Param.H2Osaturated) Send(*this, "Calculations are performed assuming fluid saturation");
    Send(*this, "Fluid saturation of the melt is calculated using the model of " +
                    NameOf(Param.ModFor_Fluid_Saturation));
    if (Param.Sulfide_saturated) Send(*this, "Calculations are performed assuming sulfide saturation");
    Send(*this, "Sulfide saturation of the melt is calculated using the model of " + NameOf(Param.ModFor_S_Saturation));
    Send(*this,
         "Sulfate saturation of the melt is calculated using the model of " + NameOf(Param.ModFor_SO3_Saturation));
    Send(*this,
         "Apatite saturation of the melt is calculated using the model of " + NameOf(Param.ModFor_Ap_Saturation));
    Send(*this, "Zircon saturation of the melt is calculated using the model of " + NameOf(Param.ModFor_Zr_Saturation));

    if (opt.PressureFromFile && opt.WholeFile)
        Send(*this, "Initial Pressure is taken for each analysis from the datafile: " + opt.DatafileName);
    else
        Send(*this, "Initial Pressure = " + Gen(press.value) + " kbar");

    const std::string during = "   During calculations Pressure is ";
    if (press.Pressure_Grad) {
        // The steps are listed from index 2, each row holding the pressure at [1] and the
        // percentage at [2], and the list ends at the first percentage that is not positive.
        // Percentages 20, 50, 0, 80 from index 2 on print two lines, and the 80 is not reached. If
        // the first is not positive, the pressure is reported as constant even with Pressure_step
        // set.
        Send(*this, during + "continuously changed at " + Gen(press.dPdT) + " bar / degree");
    } else if (press.Pressure_step && press.steps[2][2] > 0) {
        Send(*this, during + "continuously changed (or kept constant) to be ");
        for (int k = 2; k <= MaxPressureSteps; ++k) {
            if (!(press.steps[k][2] > 0)) break;
            Send(*this, "      " + Gen(press.steps[k][1]) + " kbars at " + Gen(press.steps[k][2]) + " % crystallisation");
        }
    } else {
        Send(*this, during + "kept constant");
    }

    Send(*this, "Melt density is calculated following the model of " + DensityModelName(Param.ModForDens));
    Send(*this, "Melt viscosity is calculated following the model of " + ViscosityModelName(Param.ModForVisc));

    Send(*this, "Parameters to stop calculations at:");
    const TStopConditions& st = Param.stop_conditions;
    // The conditions are independent, so several lines may appear, or none below the heading. The
    // limits are printed as stored, already in the units named.
    if (st.StopFo) Send(*this, "   Final Olv composition: Fo = " + Gen(st.LastFo) + " mol%");
    if (st.StopAn) Send(*this, "   Final Plg composition: An = " + Gen(st.LastAn) + " mol%");
    if (st.StopCpx) Send(*this, "   Final Mg# of Cpx: " + Gen(st.LastCpx) + " mol%");
    if (st.StopOpx) Send(*this, "   Final Mg# of Opx: " + Gen(st.LastOpx) + " mol%");
    if (st.StopPig) Send(*this, "   Final Mg# of Pig: " + Gen(st.LastPig) + " mol%");
    if (st.StopTemp) Send(*this, "   Final temperature: " + Gen(st.LastTemp) + "(C)");
    if (st.StopMgO) Send(*this, "   Final melt MgO content: " + Gen(st.LastMgO) + " wt%");
    if (st.StopFrac) Send(*this, "   Final degree of fractionation: " + Gen(st.LastFrac) + " %");

    Send(*this, "The amount of a mineral phase which will be extracted from");
    Send(*this, "   100% of melt on each step is:    " + Gen(Param.CalcStep) + " %");

    const TReplenishmentPrameters& rp = Param.replenishment;
    // At most one trigger is reported, tried in the order MgO, crystals, melt. An eruption
    // fraction of 0 drops the eruption line, but the replenishment line is sent whenever recharge
    // is on.
    if (rp.Do_Recharge) {
        Send(*this, "Eruptions and replenishment will be triggered when");
        if (rp.Use_Recharge_trigger_MgO)
            Send(*this, "   The MgO in the crystallsing melt reaches " + Wid(rp.Recharge_trigger_MgO, 5, 2) + " wt%");
        else if (rp.Use_Recharge_trigger_percent)
            Send(*this, "   The amount of crystals in the evolving system reaches " +
                            Wid(rp.Recharge_trigger_percent, 5, 2) + " wt%");
        else if (rp.Use_Recharge_trigger_melt_percent)
            Send(*this, "   The amount of melt in the evolving system reaches " +
                            Wid(rp.Recharge_trigger_melt_percent, 5, 2) + " wt%");
        else
            // without a trigger no event ever happens
            Send(*this, "   No trigger is switched on: no eruption or replenishment will take place");
        if (rp.Eruption_fraction > 0)
            Send(*this, "    Each eruption will remove " + Wid(rp.Eruption_fraction, 5, 2) +
                            " wt% of the crystallising melt");
        Send(*this, "    Each replenishment will add " + Wid(rp.Recharge_fraction, 5, 2) +
                        " wt% of the parental melt to the crystallising melt");
    }

    // The partition coefficients in use.
    const int nV = SelectedVolatilesCount();
    const int nT = SelectedTracesCount();
    // Both returns leave the whole routine, not just the table, so any line to be added to the
    // description has to go before them. With O as the only selected element the table is sent
    // only when the sulfide has a model.
    if (nV + nT == 0) return;
    if (nT == 0 && nV == 1 && Selected_Volatiles[0] == vO && !MineralHasModel[phSulfide]) return;
    Send(*this, "Ds for phases:");
    std::string header = "     Phase ";
    for (int v : Selected_Volatiles) {
        header += "       ";
        header += Volatile_Symbols[v];
    }
    for (int t : Selected_Traces) {
        header += "       ";
        header += Trace_Symbols[t];
    }
    Send(*this, header);
    for (int j = 1; j <= MineralsNo; ++j) {
        if (!MineralHasModel[j]) continue;
        const TModel* model = Calc_Fractionation_Models[j];
        std::string row = "   " + ShortName(j) + "     ";
        // The index e counts from the first element after the majors, so Majors_Set needs the
        // offset ElementsNo while TraceCalcMethod does not: with 12 majors, e = 3 reads
        // Majors_Set[15] and TraceCalcMethod[3]. An element that the model itself sets shows
        // "n/a". The explicit std::string there gives both returns the same type, which the lambda
        // needs.
        auto cell = [&](int e, std::string_view symbol) {
            if (model != nullptr && model->Majors_Set[ElementsNo + e]) return std::string("      n/a");
            // The model method shows the model's short name, the Kd method the coefficient looked
            // up by element symbol and phase name, and any other method its own text.
            const std::string& method = Mineral_Options[j].TraceCalcMethod[e];
            std::string text;
            if (method == TraceMethod_Model)
                text = model != nullptr ? Trimmed(model->nameShort) : std::string();
            else if (method == TraceMethod_Kd)
                text = Gen(LookupDValue(symbol, Phase_Names[j]));
            else
                text = Trimmed(method);
            return PadLeft(std::move(text), 9);
        };
        for (int v : Selected_Volatiles) row += cell(ModelElementOfVolatile(v), Volatile_Symbols[v]);
        for (int t : Selected_Traces) row += cell(ModelElementOfTrace(t), Trace_Symbols[t]);
        Send(*this, row);
    }
}

// ---- starting composition -------------------------------------------------------------------

void TFracThread::PrintStartComposition(const TAssemblage& Assemblage) {
    const bool components = Calc_Options.UseComponentsOnScreen;

    Send(*this, std::string(139, '_'));
    Send(*this, "");
    Send(*this, "The starting composition \"" + Assemblage.Name +
                    "\" has been adjusted for the chosen oxidation state, checked for fluid, sulfide/sulfate, "
                    "apatite and zircon saturation, and recalculated to 100 wt%");
    Send(*this, "");
    if (Calc_Param.H2Osaturated)
        Send(*this, "Since \"Fluid saturated\" option is selected, H2O and/or CO2 contents in the starting "
                    "composition have been adjusted to match fluid saturation.");
    if (Calc_Param.Sulfide_saturated)
        Send(*this, "Since \"Sulfide saturated\" option is selected, S content in the starting composition has "
                    "been adjusted to match sulfide saturation.");
    // This notice is skipped when the saturation option is on, because the message above has then
    // already told the reader about the adjusted volatiles. The sulfide notice follows the same
    // rule; sulfate, zircon and apatite have no such option, so their flags stand alone.
    if (StartOversaturated_Fluid && !Calc_Param.H2Osaturated) {
        Send(*this, "");
        Send(*this, "The starting composition was significantly fluid-oversaturated at the intial pressure. "
                    "Volatile contents in the starting composition have been adjusted to reflect fluid saturation");
    }
    if (StartOversaturated_Sulfide && !Calc_Param.Sulfide_saturated) {
        Send(*this, "");
        Send(*this, "The starting composition was sulfide-oversaturated. The S content in the starting composition "
                    "has been adjusted to reflect sulfide saturation");
    }
    if (StartOversaturated_Sulfate) {
        Send(*this, "");
        Send(*this, "The starting composition was sulfate-oversaturated . The SO3 content in the starting "
                    "composition has been adjusted to reflect sulfate saturation");
    }
    if (StartOversaturated_Zircon) {
        Send(*this, "");
        Send(*this, "The starting composition was zircon-oversaturated. The Zr content in the starting composition "
                    "has been adjusted to reflect zircon saturation");
    }
    if (StartOversaturated_Apatite) {
        Send(*this, "");
        Send(*this, "The starting composition was apatite-oversaturated. The P content in the starting composition "
                    "has been adjusted to reflect apatite saturation");
    }
    Send(*this, "");

    const TForm form = components ? TForm::Oxide : TForm::Element;
    Send(*this, CompositionHeader(form));

    // The starting melt as entered (element wt%); converted on a copy, as
    // the run replaces it with the adjusted melt right after this report.
    TAnalysis start = StartingMelt;
    TAnalysis melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    // The two rows start from different units. The starting melt is in weight and must become
    // atoms before the conversion to components, while the melt of the assemblage is in atoms
    // already. The element form mirrors this: one step for the start, two for the melt.
    if (components) {
        Converter().wt_atom(start);
        ToOxideForm(*this, start, Phase_Names[phMelt]);
    } else {
        Converter().wt_ppm(start);
    }
    Send(*this, CompositionRow("Start    ", start, form, false));
    Send(*this, "    ");
    if (components)
        ToOxideForm(*this, melt, Phase_Names[phMelt]);
    else
        ToElementForm(melt);
    Send(*this, CompositionRow("Melt     ", melt, form, false));

    // Fluid counts as present when some was fractionated (per) or is held in the magma (per_eq).
    if (per[phFluid] > 0 || per_eq[phFluid] > 0) {
        // In component form PrintPhaseLine expects an entry that is already converted, so the
        // fluid is converted and put back into this private copy; the caller's assemblage stays in
        // atoms. If no fluid entry exists the conversion is skipped and PrintPhaseLine says so in
        // its row.
        TAssemblage copy = Assemblage;
        if (components) {
            Send(*this, FluidHeader());
            if (GetPhaseIndex(copy, Phase_Names[phFluid]) >= 0) {
                TAnalysis fluid = GetPhaseAnalysis(copy, Phase_Names[phFluid]);
                ToOxideForm(*this, fluid, Phase_Names[phFluid]);
                SetPhaseAnalysis(copy, fluid, Phase_Names[phFluid]);
            }
        }
        PrintPhaseLine(copy, phFluid, components);
    }
    if (DeveloperMode) Send(*this, "Saturation Pressure =" + Wid(DevSaturationPressure, 9, 3));
    Send(*this, " ");
}

// ---- one phase row ------------------------------------------------------------------------------

void TFracThread::PrintPhaseLine(const TAssemblage& Assemblage, int Phase, bool InComponents) {
    std::string line = ShortName(Phase) + "      ";
    const std::string_view phaseName = Phase_Names[Phase];
    // A missing phase still gets a line, so callers may ask for a phase without checking first.
    // For one that exists, InComponents true means the entry is already converted, and false means
    // it is in atoms and is converted below on a local copy.
    if (GetPhaseIndex(Assemblage, phaseName) == -1) {
        Send(*this, line + "    this phase does not exist");
        return;
    }
    TAnalysis a = GetPhaseAnalysis(Assemblage, phaseName);
    if (InComponents) {
        const bool sulfide = Phase == phSulfide;
        const bool fluid = Phase == phFluid;
        // Only an exact zero is blank. A value of 0.001 still prints as 0.00, which tells the
        // reader that the component is there.
        for (int i = 1; i <= ElementsNo; ++i) line += a.Val[i] == 0.0 ? Blank6 : Wid(a.Val[i], 6, 2);
        // the sulfur column: FeO of the sulfide, blank for the fluid, S- otherwise
        if (sulfide) {
            // The sulfide writes this cell whether or not S- is selected, to match SulfideHeader.
            // Other phases have the column only when S- is selected, to match the other headers.
            const double o = a.Volatiles[vO].value;
            line += o == 0.0 ? Blank9 : Wid(o, 9, 1);
        } else if (SminusSelected()) {
            const double s = a.Volatiles[vSminus].value;
            line += (fluid || s == 0.0) ? Blank9 : Wid(s, 9, 1);
        }
        if (OxideFormHasVolatileColumns())
            for (int v : Selected_Volatiles) {
                // The limit of 1e-12 hides rounding residue of the conversion, and the negated
                // test also blanks negative values and NaN. S- of an ordinary phase and O of the
                // sulfide are blank because the column before the volatiles has already shown
                // them.
                const double x = a.Volatiles[v].value;
                if (!(x > 1e-12) || (v == vSminus && !sulfide && !fluid) || (v == vO && sulfide))
                    line += Blank9;
                else
                    line += Wid(x, 9, (v == vH || v == vO) ? 3 : 1);
            }
        for (int t : Selected_Traces) {
            const double x = a.Trace_elements[t].value;
            line += x > 1e-12 ? Wid(x, 9, 1) : Blank9;
        }
    } else {
        // The copy is in atoms and is converted here. From here on the zero tests are exact, so a
        // small or negative value is printed rather than hidden by the limit used in the component
        // form.
        ToElementForm(a);
        for (int i = 1; i <= ElementsNo; ++i) line += a.Val[i] == 0.0 ? Blank6 : Wid(a.Val[i], 6, 2);
        for (int v : Selected_Volatiles) {
            const double x = a.Volatiles[v].value;
            line += x == 0.0 ? Blank9 : Wid(x, 9, v == vO ? 3 : 1);
        }
        for (int t : Selected_Traces) {
            const double x = a.Trace_elements[t].value;
            line += x == 0.0 ? Blank9 : Wid(x, 9, 1);
        }
    }
    Send(*this, line);
}

// ---- composition parameter text --------------------------------------------------------------------

void TFracThread::PrintMineralParam(const TMineralsNoDouble& Params, int Mineral, std::string& Line, bool WithKd,
                                    bool WithError) {
    // Appends to Line and sends nothing, so the caller can gather several minerals into one line
    // and send it once. The parameter is a fraction printed as a percentage: 0.85 appears as
    // 85.000.
    Line += Trimmed(Mineral_CompLabels[Mineral]) + "= " + Fix(Params[Mineral] * 100, 6, 3);
    if (WithError) Line += "(" + Fix(MinCompParamError[Mineral] * 100, 7, 4) + ")";
    if (WithKd && Mineral == phOlivine) {
        const TAnalysis melt = RunMelt(*this);
        const double fo = Params[phOlivine];
        // This is (Fe/Mg) of the olivine over (Fe/Mg) of the melt, so the melt must be in atoms,
        // which is why it comes from RunMelt and not from a converted copy. With fo 0.9, MgO 0.3
        // and FeO 0.1 it gives 0.1111 * 0.3 / 0.1 = 0.333. The ratio has a meaning only for fo
        // above 0 and FeO other than 0.
        const double kd = (1 - fo) / fo * melt.Val[oMgO] / melt.Val[oFeO];
        Line += " Kd(Olv-Melt)= " + Fix(kd, 5, 3) + "; ";
    } else {
        Line += "; ";
    }
}

// ---- step report -----------------------------------------------------------------------------------

void TFracThread::PrintFinalCompositionHeader() {
    // PrintStep calls this for each report; the heading appears once StopFlag is set, so the flag
    // must be set before the last report is printed.
    if (!StopFlag) return;
    Send(*this, "                    The final composition:");
    Send(*this, "");
}

namespace {

// The crystals of an assemblage of held or fractionated minerals, in the
// order of the report. Shown(i) says which minerals appear; First (1..17) is
// printed before the others, 0 for none. With components the sulfide and the
// fluid come last under their own headers when ShownAsBlock(i) holds.
template <class Shown, class ShownAsBlock>
void PrintCrystalRows(TFracThread& t, const TAssemblage& Crystals, int First, bool Components, Shown shown,
                      ShownAsBlock shownAsBlock) {
    // First is printed without asking shown, even when its amount is zero. If it is the fluid or
    // the sulfide it appears here, without its own header, and its block below is skipped so that
    // it is not printed twice.
    if (First >= 1 && First <= MineralsNo) t.PrintPhaseLine(Crystals, First, Components);
    // In element form a single header fits every phase, so the fluid and the sulfide keep their
    // place in the numbering. In component form their columns mean something else, and they are
    // held back for the blocks at the end.
    if (!Components) {
        for (int i = 1; i <= MineralsNo; ++i)
            if (i != First && shown(i)) t.PrintPhaseLine(Crystals, i, false);
        return;
    }
    for (int i = 1; i <= MineralsNo; ++i)
        if (i != First && i != phSulfide && i != phFluid && shown(i)) t.PrintPhaseLine(Crystals, i, true);
    // Without selected sulfur the fluid row goes under the header already printed. The sulfide
    // block below always brings its header, since its columns differ in any case.
    if (First != phFluid && shownAsBlock(phFluid)) {
        if (SminusSelected() || SplusSelected()) Send(t, FluidHeader());
        t.PrintPhaseLine(Crystals, phFluid, true);
    }
    if (First != phSulfide && shownAsBlock(phSulfide)) {
        Send(t, SulfideHeader());
        t.PrintPhaseLine(Crystals, phSulfide, true);
    }
}

}  // namespace

// Sends the magma, the melt, the held crystals, temperatures, amounts and melt properties, then
// the cumulate if there is one. Besides NewLine it overwrites MagmaComposition, S4_in_Magma,
// CumulateComposition and MinCompParam_Cumulate. A CMN outside 1..MineralsNo is accepted and means
// that no mineral is put first.
void TFracThread::PrintStep(TAssemblage Assemblage, int CMN) {
    const bool components = Calc_Options.UseComponentsOnScreen;
    const bool sulfurSelected = SminusSelected() || SplusSelected();

    std::string separator;
    // One "_" and 69 times " _" make 139 characters, the same length as the solid rule above the
    // starting composition.
    for (int k = 0; k < 70; ++k) separator += k == 0 ? "_" : " _";
    Send(*this, separator);
    Send(*this, " ");
    PrintFinalCompositionHeader();

    // Magma and melt.
    const bool magmaOk = CalcMagmaComp(MagmaComposition);
    // The magma can be written as oxides only when its sulfur can be assigned: CalcMagmaComp found
    // no S- in a crystal other than the sulfide, and no sulfide or fluid has been fractionated
    // while sulfur is selected. With S- selected and per[phSulfide] = 0.01, the magma goes out in
    // element form even if components are asked for.
    const bool sulfurFractionated = per[phSulfide] != 0 || per[phFluid] != 0;
    const TForm magmaForm =
        (components && magmaOk && (!sulfurFractionated || !sulfurSelected)) ? TForm::Oxide : TForm::Element;
    Send(*this, CompositionHeader(magmaForm));
    // The conversion works on a copy, so MagmaComposition keeps the atoms from CalcMagmaComp. That
    // call must come first, as it also sets the S4_in_Magma that the conversion takes.
    TAnalysis magma = MagmaComposition;
    if (magmaForm == TForm::Oxide)
        ReportConversion(*this, Converter().Convert_to_Components(magma, "Magma", S4_in_Magma));
    else
        ToElementForm(magma);
    Send(*this, CompositionRow("Magma    ", magma, magmaForm, false));

    // The magma fell back to elements while the melt and the crystals stay in oxides, so the rows
    // from here on need a header of their own.
    if (components && magmaForm == TForm::Element) Send(*this, CompositionHeader(TForm::Oxide));
    TAnalysis melt = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    if (components)
        ToOxideForm(*this, melt, Phase_Names[phMelt]);
    else
        ToElementForm(melt);
    Send(*this, CompositionRow("Melt     ", melt, components ? TForm::Oxide : TForm::Element, false));

    // Crystals held in the magma.
    auto heldShown = [this](int i) { return (MineralHasModel[i] && MineralInvolvedCurrent[i]) || per_eq[i] > 0; };
    {
        // A copy is converted as a whole, because the balance in CalcMagmaComp needs
        // Phenocryst_Assemblage in atoms at the next step. The same test serves rows and blocks,
        // so a modelled phase now involved is listed even while its amount is still zero.
        TAssemblage held = Phenocryst_Assemblage;
        if (components) ReportConversion(*this, Converter().Convert_to_Components(held));
        PrintCrystalRows(*this, held, CMN, components, heldShown, heldShown);
    }
    std::string params;
    // CMN leads here as in the rows above, and the loop leaves it out so that it does not appear
    // twice. The error in brackets is added only with debug output.
    if (CMN >= 1 && CMN <= MineralsNo) PrintMineralParam(MinCompParam_Phenocr, CMN, params, true, DebugOutput);
    for (int i = 1; i <= MineralsNo; ++i)
        if (i != CMN && heldShown(i)) PrintMineralParam(MinCompParam_Phenocr, i, params, true, DebugOutput);
    Send(*this, params);

    // Temperatures and redox.
    std::string tl;
    if (CMN >= 1 && CMN <= MineralsNo)
        tl = "T=" + Fix(Temperature[CMN] - 273.15, 6, 1) + " (" + ShortName(CMN) + ");";
    const TFugacity_control& fug = Calc_Param.fugacity;
    // Without both kinds of iron, or with the buffer that sets Fe3 to zero, there is no oxygen
    // fugacity to report. The melt may be in either form by now, which does not matter for a test
    // against zero.
    if (!(fug.buffer && IsFe3ZeroBuffer(fug)) && melt.Val[oFe2O3] != 0.0 && melt.Val[oFeO] != 0.0)
        tl += " Lg(fO2)=" + Fix(Current_LgfO2, 6, 2) + " d" + Calc_Options.ReferenceBuffer + "=" + Fix(dNNO, 4, 2) +
              ";";
    // The first pass lists the minerals now involved and the second the remaining modelled ones.
    // If 2 is involved and 1 and 3 are not, the order is 2, 1, 3. CMN already opened the line, and
    // saturation phases are left out.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i <= MineralsNo; ++i) {
            if (i == CMN || IsSaturationPhase(i) || !MineralHasModel[i]) continue;
            if (MineralInvolvedCurrent[i] != (pass == 0)) continue;
            // A liquidus that cannot be is no temperature: "N/A", never a number.
            tl += " T" + ShortName(i) + "=" +
                  (LiquidusUndetermined(i) ? std::string("N/A") : Fix(Temperature[i] - 273.15, 6, 1));
        }
    Send(*this, tl);

    // Amounts held in the magma; "*" marks a peritectic reaction since the last output.
    std::string am = "Amounts (wt%) of phases in magma: Melt " + Fix(100 * per_eq[phMelt] / Curr_Sys, 7, 4) + ";";
    // Amounts are percentages of the current system, not of the initial mass: 0.6 held in a
    // Curr_Sys of 1.2 prints as 50. A phase used up by a peritectic reaction has no amount left
    // but is still named with its mark.
    for (int i = 1; i <= MineralsNo; ++i) {
        if (per_eq[i] != 0) {
            const double x = 100 * per_eq[i] / Curr_Sys;
            am.append(" ").append(ShortName(i)).append(" ").append(i == phFluid ? Fix(x, 8, 5) : Fix(x, 7, 4));
            am += Peritectic_occured[i] ? "*;" : ";";
        } else if (Peritectic_occured[i]) {
            am += " " + ShortName(i) + "*;";
        }
    }
    Send(*this, am);

    // Pressure, density and viscosity.
    std::string pl = "Pressure: " + Fix(Assemblage.Parameters.pressure.value / 1000, 7, 3) + " kbar; ";
    // Only the Nelson model reports a thermal expansion. It is multiplied by 10000 to suit the
    // fixed "e-04" after it, so 0.00005 prints as 0.500e-04.
    if (Calc_Param.ModForDens == TModelForDensity::Nelson)
        pl += "Density: " + FixOrNotDetermined(Melt_Density, 7, 3) +
              " g/cm3;  T expansion: " + FixOrNotDetermined(10000 * Melt_TExpansion, 5, 3) + "e-04;";
    else
        pl += "Density: " + FixOrNotDetermined(Melt_Density, 7, 3) + " g/cm3;";
    // A viscosity outside its model's range is no number (NaN): "N/A".
    if (std::isfinite(Melt_LnViscosity))
        pl += "  Viscosity: v=" + FixOrNotDetermined(std::exp(Melt_LnViscosity), 4, 0) +
              " poise; ln(v)=" + Fix(Melt_LnViscosity, 5, 1);
    else
        pl += "  Viscosity: N/A";
    if (DeveloperMode) pl += ";   Saturation Pressure =" + Wid(DevSaturationPressure, 9, 3);
    Send(*this, pl);

    // Nothing is sent before the first event. The erupted mass is not counted separately but is
    // the difference between Total_Sys and Curr_Sys, so both must be kept up to date at every
    // event.
    if (Calc_Param.replenishment.Do_Recharge && recharge_counter > 0)
        Send(*this, "Recharge events: " + std::to_string(recharge_counter) +
                        "; Times over the initial mass: current system = " + Wid(Curr_Sys, 7, 4) +
                        "; total recharge = " + Wid(recharge_total_amount, 7, 4) +
                        "; total erupted mass = " + Wid(Total_Sys - Curr_Sys, 7, 4));

    // The cumulate, once anything has been fractionated.
    double total = 0;
    for (int i = 1; i <= MineralsNo; ++i) total += per[i];
    // Ends the report while nothing has been fractionated, leaving CumulateComposition and
    // MinCompParam_Cumulate as they were. Anything meant for every step must be printed above this
    // line.
    if (!(total > 0)) return;

    // The sums below only add, so the composition has to start from the empty analysis at every
    // report; otherwise the cumulate of the previous report would be counted again.
    CumulateComposition = Empty_Analysis;
    CumulateComposition.Name = "CumulateComposition";
    for (int i = 1; i <= MineralsNo; ++i) {
        if (!(per[i] > 0)) continue;
        const TAnalysis c = GetPhaseAnalysis(Cumulative_Assemblage, Phase_Names[i]);
        // The weights are shares of the cumulate, so amounts of 0.03 and 0.01 count as 0.75 and
        // 0.25. The plain weighted sum is right because the phases are in atoms per 100 g, which
        // mix linearly by mass.
        const double w = per[i] / total;
        for (int k = 1; k <= ElementsNo; ++k) CumulateComposition.Val[k] += w * c.Val[k];
        for (int v = 1; v <= VolatilesNo; ++v) CumulateComposition.Volatiles[v].value += w * c.Volatiles[v].value;
        for (int t = 1; t <= TracesNo; ++t)
            CumulateComposition.Trace_elements[t].value += w * c.Trace_elements[t].value;
    }
    // Same rule as for the magma, with the S- of the cumulate itself in place of the result of
    // CalcMagmaComp: any S- above zero forces the element form.
    const TForm cumForm = (components && (!sulfurFractionated || !sulfurSelected) &&
                           !(CumulateComposition.Volatiles[vSminus].value > 0))
                              ? TForm::Oxide
                              : TForm::Element;
    Send(*this, CompositionHeader(cumForm));
    // A copy again, so that CumulateComposition stays in atoms after the report.
    TAnalysis cumulate = CumulateComposition;
    if (cumForm == TForm::Oxide)
        ToOxideForm(*this, cumulate, Phase_Names[phMelt]);
    else
        ToElementForm(cumulate);
    Send(*this, CompositionRow("Cumulate ", cumulate, cumForm, true));
    // The oxide header is repeated only if a row will use it. Sulfide and fluid are subtracted
    // because they are printed last, apart from the ordinary rows: with a total of 0.75 made of
    // 0.25 sulfide and 0.5 fluid, nothing remains and no header is sent.
    if (components && cumForm == TForm::Element && total - per[phSulfide] - per[phFluid] > 0)
        Send(*this, CompositionHeader(TForm::Oxide));

    auto cumShown = [this](int i) { return per[i] != 0; };
    auto cumBlock = [this](int i) { return per[i] > 0; };
    if (components) {
        // Converted on a copy, since the parameters below are still computed from
        // Cumulative_Assemblage in atoms. The element branch needs no copy, because PrintPhaseLine
        // converts each phase on its own.
        TAssemblage cum = Cumulative_Assemblage;
        ReportConversion(*this, Converter().Convert_to_Components(cum));
        PrintCrystalRows(*this, cum, 0, true, cumShown, cumBlock);
    } else {
        PrintCrystalRows(*this, Cumulative_Assemblage, 0, false, cumShown, cumBlock);
    }

    std::string cp;
    for (int i = 1; i <= MineralsNo; ++i) {
        if (per[i] == 0) continue;
        // Read from the unconverted assemblage, as the ratios in GetMinCompParam are atomic ones.
        // That routine leaves the value untouched for a phase it has no case for, such as zircon
        // or apatite, so the entry printed is then the one already stored.
        GetMinCompParam(GetPhaseAnalysis(Cumulative_Assemblage, Phase_Names[i]), i, MinCompParam_Cumulate[i]);
        PrintMineralParam(MinCompParam_Cumulate, i, cp, false, false);
    }
    Send(*this, cp);

    std::string ca = "Amounts (wt%) of cumulate phases:";
    for (int i = 1; i <= MineralsNo; ++i) {
        if (per[i] == 0) continue;
        // The divisor is the current system, as for the phases in the magma, and not the cumulate
        // total, so these figures need not add up to 100: 0.3 in a Curr_Sys of 1.2 prints as 25.
        const double x = 100 * per[i] / Curr_Sys;
        ca += ' ';
        ca += ShortName(i);
        ca += ' ';
        ca += i == phFluid ? Fix(x, 8, 5) : Fix(x, 7, 4);
        ca += ';';
    }
    Send(*this, ca);
}

}  // namespace klv
