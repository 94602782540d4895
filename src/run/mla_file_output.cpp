/*
 * Writes the results of a liquidus-assemblage run: a main table with one melt row per call, a
 * table for each phase, and the text that describes the run. Labels and values are added by paired
 * helpers that must go through the columns in the same order. The main headers are written first
 * and their rows are appended, whereas the phase files are created when a row needs them. The
 * model columns follow MLARunModels and MLAFluidSaturationModels, and their cells arrive
 * ready-made in ResLine. Rows read the worker's fields and the shared Calc_ settings, and reports
 * or errors are left in the worker's NewLine_Print.
 */
#include "run/mla_file_output.h"

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/text_utils.h"
#include "engine/run_description_texts.h"
#include "run/result_file.h"
#include "run/run_parameter_files.h"

namespace klv {

namespace {

// These names go into the text of a write error to tell which routine failed.
constexpr std::string_view ExportRoutine = "MLA_file_output.PrintFileForExport_MLA";
constexpr std::string_view MineralRoutine = "MLA_file_output.PrintMineralFiles_MLA";

std::string FileName(std::string_view Ending) { return Calc_Options.ExportFilePrefix + std::string(Ending); }

// Phase is the 1-based phase number. The element twin differs from the oxide file by its "_EL"
// ending alone, so the two stand side by side under the same prefix.
std::string PhaseFileName(int Phase, bool Element) {
    return Calc_Options.ExportFilePrefix + "_" + std::string(Phase_ShortNames[Phase]) + (Element ? "_EL.csv" : ".csv");
}

std::string Trimmed(std::string_view s) { return std::string(Trim(s)); }

const TAnalysis& MeltOf(const TMLAThread& t) {
    // The stored melt_index is used when it lies within Data; otherwise the melt is looked up by
    // name, and a range error is raised if there is none. The returned reference points into the
    // worker's assemblage and holds as long as its Data is not resized.
    const int n = static_cast<int>(t.Current_Assemblage.Data.size());
    int m = t.melt_index;
    if (m < 0 || m >= n) m = GetPhaseIndex(t.Current_Assemblage, Phase_Names[phMelt]);
    if (m < 0) ThrowRangeError(m, 0, n - 1);
    return t.Current_Assemblage.Data[static_cast<std::size_t>(m)];
}

std::string MeltName(const TMLAThread& t) {
    // Falls back to the sample name where MeltOf would raise an error, so the error handlers can
    // call it even when the assemblage has no melt.
    const int m = GetPhaseIndex(t.Current_Assemblage, Phase_Names[phMelt]);
    return m >= 0 ? t.Current_Assemblage.Data[static_cast<std::size_t>(m)].Name : t.Current_Assemblage.Name;
}

// The header's model block and the tail.
void AddMLAHeaderTail(TResultLine& line) {
    // Each model adds two columns, its temperature and its mineral composition, and each fluid
    // model adds one. With three mineral models and one fluid model the tail has 4 + 6 + 1 + 1 =
    // 12 columns. ResLine must bring its cells in this same order.
    line.Text("P(kbar)").Text("log(fO2)").Text("Pcalc_Kbar").Text("H2Ocalc");
    for (const TMLAModelEntry& e : MLARunModels()) {
        line.Text("T " + e.Model->nameShort);
        line.Text(Trimmed(Mineral_CompLabels[e.Phase]) + " " + e.Model->nameShort);
    }
    for (const TModel* m : MLAFluidSaturationModels()) line.Text("P_Sat_" + m->nameShort + "_KBar");
    line.Last("Sample");
}

std::string ShiftText(double x) {
    // No shift, or an undefined one, leaves the bare buffer name. Otherwise the sign is written
    // separately from the absolute value, so that a positive shift also shows its plus.
    if (x == 0 || std::isnan(x)) return {};
    std::string s(1, x > 0 ? '+' : '-');
    return s.append(FormatFixed(std::fabs(x), 15, 1));
}

std::string PadLeft(std::string s, std::size_t w) {
    // A text already as wide as w is returned uncut, so a long cell pushes its row to the right
    // and loses no digits.
    if (s.size() < w) s.insert(0, w - s.size(), ' ');
    return s;
}

}  // namespace

// ---- shared phase-table pieces ---------------------------------------------------------

std::string_view PhaseSulfideSpeciesLabel(int Phase) {
    // Names the sulfide component by 1-based phase number. An empty result means there is no such
    // label, and AddOxidePhaseLabels then adds none.
    switch (Phase) {
        case 1: case 3: case 4: case 5: case 6: case 7: case 8: return "FeS_ppm";
        case 2: case 14: return "Na2S_ppm";
        case 11: case 17: return "CaS_ppm";
        case 12: case 16: return "SiS2_ppm";
        case 13: case 15: return "K2S_ppm";
        default: return {};
    }
}

void AddOxidePhaseLabels(TResultLine& Line, int Phase) {
    if (Phase == phSulfide) {
        AddMajorLabels(Line, Sulfide_Names);
        // Sulfide carries its oxygen as an extra column right after the majors, so the volatile
        // labels that follow leave oxygen out. AddOxidePhaseValues writes the vO value at the same
        // place.
        Line.Text(Sulfide_Names[13]);
        AddVolatileLabels(Line, MeltVolatile_Labels, TVolatileColumns::NoOxygen);
    } else {
        AddMajorLabels(Line, Oxide_Labels);
        if (VolatileSelected(vSminus) && !PhaseSulfideSpeciesLabel(Phase).empty())
            Line.Text(PhaseSulfideSpeciesLabel(Phase));
        // The fluid lists its volatiles in full under labels of its own. In the other phases S has
        // been dealt with separately above, and NoSminus keeps it from appearing twice.
        if (Phase == phFluid)
            AddVolatileLabels(Line, FluidVolatile_Labels, TVolatileColumns::All);
        else
            AddVolatileLabels(Line, MeltVolatile_Labels, TVolatileColumns::NoSminus);
    }
    AddTraceLabels(Line);
}

void AddOxidePhaseValues(TResultLine& Line, int Phase, const TAnalysis& a) {
    AddMajors(Line, a);
    if (Phase == phSulfide) {
        // Fills the additional oxygen column of the sulfide header; NoOxygen in the next call
        // keeps the value from being written again among the volatiles.
        Line.ContentPpm(a.Volatiles[vO].value);
        AddVolatiles(Line, a, TVolatileColumns::NoOxygen, true);
    } else {
        if (Phase != phFluid && VolatileSelected(vSminus)) Line.ContentPpm(a.Volatiles[vSminus].value);
        // The column choice has to be the same as in AddOxidePhaseLabels: the full set for the
        // fluid, and the set without S for the other phases handled here.
        AddVolatiles(Line, a, Phase == phFluid ? TVolatileColumns::All : TVolatileColumns::NoSminus, true);
    }
    AddTraces(Line, a);
}

void AddElementPhaseLabels(TResultLine& Line) {
    // Element form needs no distinction by phase, so this pair of helpers serves the main table as
    // well as the phase files. A change in the order here has to be repeated in
    // AddElementPhaseValues.
    AddMajorLabels(Line, Cation_Names);
    AddVolatileLabels(Line, Volatile_Labels, TVolatileColumns::All);
    AddTraceLabels(Line);
}

void AddElementPhaseValues(TResultLine& Line, const TAnalysis& e) {
    AddMajors(Line, e);
    AddVolatiles(Line, e, TVolatileColumns::All, false);
    AddTraces(Line, e);
}

// ---- main tables --------------------------------------------------------------------------

std::string MLAMainHeader(bool ElementTable) {
    TResultLine line = TResultLine::ForRun();
    if (ElementTable) {
        AddElementPhaseLabels(line);
    } else {
        AddMajorLabels(line, Oxide_Labels);
        // The oxide row of PrintFileForExport_MLA writes its S cell under this same condition and
        // at this same place.
        if (VolatileSelected(vSminus)) line.Text("FeS_ppm_Melt");
        AddVolatileLabels(line, MeltVolatile_Labels, TVolatileColumns::NoSminus);
        AddTraceLabels(line);
    }
    AddMLAHeaderTail(line);
    return line.Str();
}

void WriteMLAMainHeaders() {
    // Has to run before the first result row, because PrintFileForExport_MLA opens both tables
    // with AppendOnly. The element table depends on the same option here and there.
    if (Calc_Options.OutputElementsToFiles) WriteHeaderFile(FileName("__EL.csv"), MLAMainHeader(true));
    WriteHeaderFile(FileName("__.csv"), MLAMainHeader(false));
}

std::string MLAFugacityCell(const TAnalysis& Melt) {
    const TFugacity_control& f = Calc_Param.fugacity;
    // A buffer name makes sense just where the buffer fixed the iron ratio. The cell is "not
    // determined" when the ratio came from a constant, from Fo or from the closed system, when the
    // buffer is "Fe3=0", or when one of the iron oxides is zero. NBuf is tested for null before
    // its name is read.
    if (f.Fe3_separate || f.Fe_ratio || f.Fe3Fo || (f.buffer && f.NBuf != nullptr && f.NBuf->name == "Fe3=0") ||
        Melt.Val[oFe2O3] == 0 || Melt.Val[oFeO] == 0)
        return std::string(NotDetermined_Text);
    return ModelName(f.NBuf) + ShiftText(f.BufShift);
}

void TMLAFileOutput::PrintFileForExport_MLA(TMLAThread& t, const std::string& ResLine) {
    t.NewLine_Print.clear();
    try {
        const TAnalysis& melt = MeltOf(t);
        auto tail = [&](TResultLine& line) {
            // Pressure is held in bar and the column is in kbar: 2000 is written as 2.
            line.Number(t.Current_Assemblage.Parameters.pressure.value / 1000);
            line.Text(MLAFugacityCell(melt));
            line.Number(t.Pcalc);
            // The value -1 marks that no H2O was calculated. Other values are amounts of H and are
            // converted to H2O by weight: with half an oxygen per H the factor is about 9.01, so
            // 0.2 becomes 1.8.
            if (t.H2Ocalc == -1)
                line.Text(Absent_Text);
            else
                line.Number(t.H2Ocalc * (Volatile_AtWt[vH] + Volatile_Oxygen[vH] * Volatile_AtWt[vO]));
            // ResLine holds the cells under the model and saturation columns, already joined by
            // the caller. It must match the models listed by AddMLAHeaderTail, or the sample name
            // ends up under the wrong label.
            line.Raw(ResLine);
            line.Last(t.Current_Assemblage.Name);
        };
        if (Calc_Options.OutputElementsToFiles) {
            TResultLine line = TResultLine::ForRun();
            AddElementPhaseValues(line, ElementForm(melt));
            tail(line);
            // The file is opened after the row is complete, so a failure while converting the melt
            // leaves the table untouched.
            TResultFile file(FileName("__EL.csv"), TResultOpen::AppendOnly);
            file.WriteLine(line.Str());
            file.Close();
        }
        TResultLine line = TResultLine::ForRun();
        std::string report;
        const TAnalysis oxide = OxideForm(melt, Phase_Names[phMelt], report);
        // Keeps what the oxide conversion reported for the caller to show; a later write error
        // replaces it.
        t.NewLine_Print = report;
        AddMajors(line, oxide);
        if (VolatileSelected(vSminus)) line.ContentPpm(oxide.Volatiles[vSminus].value);
        AddVolatiles(line, oxide, TVolatileColumns::NoSminus, true);
        AddTraces(line, oxide);
        tail(line);
        TResultFile file(FileName("__.csv"), TResultOpen::AppendOnly);
        file.WriteLine(line.Str());
        file.Close();
    } catch (const EInOutError& e) {
        // May raise an error of its own, and then the text below is not composed. Otherwise a new
        // exception is thrown that carries the full message, so a handler can read it from the
        // exception or from NewLine_Print.
        RaiseWhenResultsNotReplaced(e);
        t.NewLine_Print = ResultWriteErrorText(Calc_Options.ExportFilePrefix, ExportRoutine, MeltName(t), e);
        throw EInOutError(t.NewLine_Print);
    }
}

void TMLAFileOutput::PrintMineralFiles_MLA(TMLAThread& t, int PhaseIndex, const TModel& Model, double T) {
    // PhaseIndex counts from 0, while the phase names, labels and file names used here count from
    // 1: index 0 is phase 1.
    const int i = PhaseIndex + 1;
    t.NewLine_Print.clear();
    try {
        const TAnalysis* phase = FindPhase(t.Current_Assemblage, Phase_Names[i]);
        // A phase that is not in the assemblage has no row. Its files are neither created nor
        // changed, and NewLine_Print stays empty.
        if (phase == nullptr) return;
        const std::string modelField = std::string(Phase_ShortNames[i]) + "-" + Model.nameShort;
        auto closing = [&](TResultLine& line) {
            // T comes in kelvin and is written in Celsius, and MinCompParam is a fraction written
            // in percent: 1500.15 and 0.85 give 1227 and 85. The order is that of closingLabels
            // below.
            line.Number(T - 273.15);
            line.Number(t.MinCompParam * 100);
            line.Text(modelField);
            line.Last(t.Current_Assemblage.Name);
        };
        auto closingLabels = [&](TResultLine& line) {
            line.Text("T (C)").Text(Mineral_CompLabels[i]).Text("Model").Last("Sample");
        };
        auto write = [&](const std::string& name, const std::string& header, const std::string& row) {
            // The first analysis of a run starts the file anew; later ones append. A phase may
            // turn up for the first time in a later sample, when its file does not exist yet, so
            // the header is also written whenever the open had to create the file. FirstAnalysis
            // is read here but not reset.
            const bool fresh = t.FirstAnalysis;
            TResultFile file(name, fresh ? TResultOpen::Create : TResultOpen::AppendOrCreate);
            if (fresh || file.Created()) file.WriteLine(header);
            file.WriteLine(row);
            file.Close();
        };
        if (Calc_Options.OutputElementsToFiles) {
            TResultLine header = TResultLine::ForRun();
            AddElementPhaseLabels(header);
            closingLabels(header);
            TResultLine row = TResultLine::ForRun();
            AddElementPhaseValues(row, ElementForm(*phase));
            closing(row);
            write(PhaseFileName(i, true), header.Str(), row.Str());
        }
        TResultLine header = TResultLine::ForRun();
        AddOxidePhaseLabels(header, i);
        closingLabels(header);
        std::string report;
        const TAnalysis oxide = OxideForm(*phase, Phase_Names[i], report);
        t.NewLine_Print = report;
        // The model name is added, after a carriage return, just when the conversion reported
        // something. The same phase can be calculated with several models, and the name tells
        // which of them the report concerns.
        if (!t.NewLine_Print.empty()) t.NewLine_Print += std::string(1, '\r') + Model.name;
        TResultLine row = TResultLine::ForRun();
        AddOxidePhaseValues(row, i, oxide);
        closing(row);
        write(PhaseFileName(i, false), header.Str(), row.Str());
    } catch (const EInOutError& e) {
        RaiseWhenResultsNotReplaced(e);
        t.NewLine_Print = ResultWriteErrorText(Calc_Options.ExportFilePrefix, MineralRoutine, MeltName(t), e);
        throw EInOutError(t.NewLine_Print);
    }
}

// ---- run description -----------------------------------------------------------------------

std::vector<std::string> MLARunDescriptionLines(double Pressure_kbar) {
    const TParameters& P = Calc_Param;
    std::vector<std::string> L;
    L.push_back("");
    L.push_back("****************** New calculation ********************");
    L.push_back("");
    L.push_back("Estimation of Melt liquidus assemblage");
    L.push_back("Phases and models chosen for calculations are:");

    // Collects the run's models by phase, in the order of MLARunModels. An empty entry means the
    // phase takes no part, and the loops below skip it. The first model of a phase also stands for
    // it in the D table.
    RArray<std::vector<const TModel*>, 1, MineralsNo> inRun{};
    for (const TMLAModelEntry& e : MLARunModels()) inRun[e.Phase].push_back(e.Model);
    const bool all = Calc_Options.ApplyCorrectionsToALLModels;
    for (int j = 1; j <= MineralsNo; ++j) {
        if (inRun[j].empty()) continue;
        const std::string S = PhaseModels(j).nameShort;
        const TMineralOptions& O = Calc_SetofMineralOptions[j];
        std::string line = "   " + S + ": " + inRun[j].front()->name;
        for (std::size_t k = 1; k < inRun[j].size(); ++k) line += ", " + inRun[j][k]->name;
        L.push_back(line);
        if (j == phPlagioclase && P.PlagModels.use_LT2004_forFe_in_Plag)
            L.push_back("    Fe content in plagioclase is calculated after Lundgaard & Tegner (2004)");
        // The wording depends on the option: with corrections applied to all models the statement
        // is unconditional, otherwise it says "When applicable", because one line speaks for the
        // several models a phase may have.
        if (O.H2O_correction)
            L.push_back(std::string(all ? "    The correction" : "    When applicable, the correction") +
                        " for the effect of H2O on " + S + " pseudo-liquidus temperature is calculated " +
                        H2OCorrectionMethod(O));
        if (O.Pressure_correction)
            L.push_back(std::string(all ? "    The correction" : "    When applicable, the correction") +
                        " for the effect of pressure on " + S + " pseudo-liquidus temperature is: " +
                        FloatToStr(O.Pressure_correction_coeff) + " deg / kbar");
    }

    const TFugacity_control& f = P.fugacity;
    std::string fe = "Fe2O3 in the melt is calculated using ";
    // The buffer case is taken as the absence of the three other methods, which matches the final
    // else of the chain below. The lines on the oxidation model and on the shift depend on it.
    const bool buffer = !f.Fe3Fo && !f.Fe_ratio && !f.Fe3_separate;
    if (f.Fe3Fo)
        fe += " the equation (Fe2/Fe3)melt = " + FloatToStr(f.A_fe3Fo) + " * Fo + " + FloatToStr(f.B_Fe3Fo);
    else if (f.Fe_ratio)
        fe += "(Fe2/Fe3)melt = " + FloatToStr(f.Fe2_Fe3_const);
    else if (f.Fe3_separate)
        fe += " an assumption of closed system for oxygen";
    else
        fe += ModelName(f.NBuf) + " buffer of oxygen fugacity";
    L.push_back(fe);
    // With "Fe3=0" there is no ferric iron to calculate, so no oxidation model is named.
    if (buffer && ModelName(f.NBuf) != "Fe3=0")
        L.push_back("  following the model of " + ModelName(f.ModFor_Fe_Oxidation));
    if (buffer && f.BufShift != 0.0)
        L.push_back("    deviation from the buffer equals " + FloatToStr(f.BufShift) + " log units");
    L.push_back("Sulfur speciation in the melt is calculated using the model of " + ModelName(f.ModFor_S_Oxidation));
    if (P.H2Osaturated) L.push_back("Calculations are performed assuming fluid saturation");
    L.push_back("Fluid saturation of the melt is calculated using the model of " + ModelName(P.ModFor_Fluid_Saturation));
    if (P.Sulfide_saturated) L.push_back("Calculations are performed assuming sulfide saturation");
    L.push_back("Sulfide saturation of the melt is calculated using the model of " + ModelName(P.ModFor_S_Saturation));
    L.push_back("Sulfate saturation of the melt is calculated using the model of " + ModelName(P.ModFor_SO3_Saturation));
    L.push_back("Apatite saturation of the melt is calculated using the model of " + ModelName(P.ModFor_Ap_Saturation));
    L.push_back("Zircon saturation of the melt is calculated using the model of " + ModelName(P.ModFor_Zr_Saturation));
    // Pressure from the file has a meaning just for a whole-file run, where it can differ between
    // analyses, so the file is named and no number is given. Otherwise the Pressure_kbar argument
    // is shown.
    if (Options.PressureFromFile && Options.WholeFile)
        L.push_back("Initial Pressure is taken for each analysis from the datafile: " + Options.DatafileName);
    else
        L.push_back("Pressure = " + FloatToStr(Pressure_kbar) + " kbar");

    // Whether sulfide is among the phases of the run is passed on, as it has a say in whether the
    // table is written.
    if (DTableWritten(!inRun[phSulfide].empty())) {
        L.push_back("Ds for phases:");
        const std::vector<int> elements = SelectedModelElements();
        std::string header = "     Phase ";
        // Numbers above TracesNo are volatiles and get one space less. A two-letter trace symbol
        // after seven spaces fills 9 characters, the width of the cells below.
        for (int E : elements)
            header += (E > TracesNo ? std::string(6, ' ') : std::string(7, ' ')) + std::string(ModelElementSymbol(E));
        L.push_back(header);
        for (int j = 1; j <= MineralsNo; ++j) {
            if (inRun[j].empty()) continue;
            // With a three-letter phase name this start is 3 + 3 + 5 = 11 characters long, the
            // same as the "     Phase " that opens the header.
            std::string row = "   " + std::string(Phase_ShortNames[j]) + "     ";
            for (int E : elements)
                row += PadLeft(Calc_SetofMineralOptions[j].TraceCalcMethod[E] == TraceMethod_Kd &&
                                       !inRun[j].front()->Majors_Set[ElementsNo + E]
                                   ? FloatToStr(LookupDValue(ModelElementSymbol(E), Phase_Names[j]))
                                   : Trimmed(DTableCell(E, j, inRun[j].front(), Calc_SetofMineralOptions[j])),
                               9);
            L.push_back(row);
        }
    }
    L.push_back(std::string(133, '_'));
    L.push_back("");
    L.push_back("The composition(s) will be adjusted for the chosen oxidation state, checked for fluid sulfide/sulfate, "
                "apatite and zircon saturation, and recalculated to 100 wt%");
    L.push_back("");
    return L;
}

}  // namespace klv
