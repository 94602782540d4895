/*
 * Writes the tables of a fractionation run: main rows with magma, melt and cumulate blocks, tables
 * per phase, and a table of erupted melt. The main headers are written beforehand by
 * WriteFracMainHeaders, so main rows go to AppendRow with an empty header, while the other tables
 * hand over their header with each row. Labels and values come from paired functions that have to
 * test the same conditions in the same order, or cells slip under the wrong label. Conversion
 * reports and write errors reach the caller through the worker's NewLine_Print, and write errors
 * are also raised.
 */
#include "run/frac_file_output.h"

#include <cmath>
#include <string_view>

#include "core/model_base.h"
#include "core/program_state.h"
#include "core/text_utils.h"
#include "run/result_file.h"
#include "run/run_parameter_files.h"

namespace klv {

namespace {

constexpr std::string_view WriterRoutine = "Fr_file_output.PrintFileForExport";

// Having a model is what gives a phase its columns in the main tables, in header and row alike, so
// the set of models must not change once the header is written.
bool HasModel(int phase) { return Calc_Fractionation_Models[phase] != nullptr; }

std::string Trimmed(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    // A string of blanks only, or an empty one, ends here; past this point a non-blank character
    // exists, so the search from the end cannot fail. Tabs are not stripped.
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

std::string Label(std::string_view a, std::string_view b) {
    std::string s(a);
    s += b;
    return s;
}

// Any of H, C+, S-, S+ selected: the volatiles the sulfide and the fluid carry.
bool SulfideFluidVolatileSelected() {
    // Relies on vH to vSplus being consecutive in the enumeration, with no other volatile between
    // them.
    for (int v = vH; v <= vSplus; ++v)
        if (VolatileSelected(v)) return true;
    return false;
}

// The forms of the magma and cumulate blocks of the oxide table. The header
// reads the shares in % from the run's mineral options, the rows read them as
// fractions from the worker.
struct TBlockForms {
    bool MagmaElement = false;
    bool CumulateElement = false;
};

// Whole is the full share in the caller's unit, 100 for the header and 1 for the rows. With
// sulfide at 100 % and fluid at 50 %, the header compares 50 with 100 and the row 0.5 with 1, so
// both choose element form for the magma; the nonzero shares do the same for the cumulate. With
// both shares full only the cumulate is in element form, with both zero only the magma. The
// comparisons are exact, so a full share has to arrive as exactly 1 in the worker.
TBlockForms BlockForms(double SulfideShare, double FluidShare, double Whole) {
    TBlockForms f;
    // Without such a volatile the shares do not matter and both blocks stay in oxide form.
    if (!SulfideFluidVolatileSelected()) return f;
    f.MagmaElement = SulfideShare != Whole || FluidShare != Whole;
    f.CumulateElement = SulfideShare != 0.0 || FluidShare != 0.0;
    return f;
}

enum class TBlock { Magma, Melt, Cumulate };

std::string_view BlockSuffix(TBlock b) {
    switch (b) {
        case TBlock::Magma: return "_magma";
        case TBlock::Melt: return "_melt";
        case TBlock::Cumulate: return "_cumulate";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// The order of labels here is the order in which AddBlockValues fills them; change both together.
void AddBlockLabels(TResultLine& line, TBlock block, bool element) {
    const std::string_view suffix = BlockSuffix(block);
    if (element) {
        AddMajorLabels(line, Cation_Names, suffix);
        AddVolatileLabels(line, Volatile_Labels, TVolatileColumns::All, suffix);
    } else {
        AddMajorLabels(line, Oxide_Labels, suffix);
        if (block == TBlock::Cumulate) {
            AddVolatileLabels(line, MeltVolatile_Labels, TVolatileColumns::All, suffix);
        } else {
            // In the oxide form of magma and melt, S- is taken out of the volatiles and shown as
            // FeS ahead of them; NoSminus keeps it from appearing twice. The cumulate leaves S-
            // among its volatiles.
            if (VolatileSelected(vSminus)) line.Text(block == TBlock::Magma ? "FeS_ppm_Magma" : "FeS_ppm_Melt");
            AddVolatileLabels(line, MeltVolatile_Labels, TVolatileColumns::NoSminus, suffix);
        }
    }
    AddTraceLabels(line, suffix);
}

// Values of a block; Analysis is in element form or oxide form already.
void AddBlockValues(TResultLine& line, TBlock block, bool element, const TAnalysis& a) {
    AddMajors(line, a);
    if (element) {
        AddVolatiles(line, a, TVolatileColumns::All, false);
    } else if (block == TBlock::Cumulate) {
        AddVolatiles(line, a, TVolatileColumns::All, true);
    } else {
        // Same test as for the FeS label in AddBlockLabels, so the cell exists exactly when the
        // column does.
        if (VolatileSelected(vSminus)) line.ContentPpm(a.Volatiles[vSminus].value);
        AddVolatiles(line, a, TVolatileColumns::NoSminus, true);
    }
    AddTraces(line, a);
}

// Columns 4 to 18 of the header.
void AddHeaderTail(TResultLine& line) {
    // AddRowTail must supply its cells in this sequence, with the same loops and the same tests on
    // models and saturation phases.
    line.Text("Temperature");
    for (int i = 1; i <= MineralsNo; ++i)
        if (HasModel(i) && !IsSaturationPhase(i)) line.Text(Label("Temperature_", Phase_ShortNames[i]));
    for (int i = 1; i <= MineralsNo; ++i) {
        if (!HasModel(i)) continue;
        line.Text(Trimmed(Mineral_CompLabels[i]) + "_magma");
        // The Kd column stands directly behind the olivine composition, inside the loop, so it
        // disappears together with the olivine model.
        if (i == phOlivine) line.Text(Label(Phase_ShortNames[phOlivine], "_Kd"));
    }
    for (int i = 1; i <= MineralsNo; ++i)
        if (HasModel(i)) line.Text(Trimmed(Mineral_CompLabels[i]) + "_cumulate");
    line.Text("Pressure(kbar)");
    line.Text("Lg(fO2)");
    line.Text(Label("d", Calc_Options.ReferenceBuffer));
    line.Text("density");
    line.Text("Ln(viscosity)");
    line.Text("Melt_%_magma");
    for (int i = 1; i <= MineralsNo; ++i) {
        if (!HasModel(i)) continue;
        line.Text(Label(Phase_ShortNames[i], "_%_magma"));
        // Saturation phases get a share but no peritectic flag, just as they get no temperature
        // column above.
        if (!IsSaturationPhase(i)) line.Text(Label(Phase_ShortNames[i], "_Peritectic"));
    }
    for (int i = 1; i <= MineralsNo; ++i)
        if (HasModel(i)) line.Text(Label(Phase_ShortNames[i], "_%_cumulate"));
    // These four columns depend on the recharge option alone, not on whether a recharge has taken
    // place yet.
    if (Calc_Param.replenishment.Do_Recharge) {
        line.Text("Recharge events");
        line.Text("Current system over start");
        line.Text("Total erupted over start");
        line.Text("Total recharge over start");
    }
    line.Text("Sample");
    line.Last("Time");
}

const TAnalysis& MeltOf(const TFracThread& t) {
    const int n = static_cast<int>(t.Current_Assemblage.Data.size());
    // With an empty assemblage n is 0 and no index passes. The returned reference points into the
    // worker's own data, so it holds only as long as Data is not resized.
    if (t.melt_index < 0 || t.melt_index >= n) ThrowRangeError(t.melt_index, 0, n - 1);
    return t.Current_Assemblage.Data[static_cast<std::size_t>(t.melt_index)];
}

// The sample named in the write-error text: the melt's name, else the sample's.
std::string SampleNameOf(const TFracThread& t) {
    // Repeats the range test of MeltOf but falls back instead of raising: this runs inside the
    // error handlers, where a second exception would hide the write error being reported.
    const int n = static_cast<int>(t.Current_Assemblage.Data.size());
    if (t.melt_index >= 0 && t.melt_index < n) return t.Current_Assemblage.Data[static_cast<std::size_t>(t.melt_index)].Name;
    return t.Current_Assemblage.Name;
}

// The melt's oxygen fugacity is undetermined: all iron ferrous by the buffer
// "Fe3=0", or no Fe2O3 or no FeO in the melt.
bool FugacityUndetermined(const TAnalysis& melt) {
    const TFugacity_control& f = Calc_Param.fugacity;
    if (f.buffer && f.NBuf != nullptr && f.NBuf->name == "Fe3=0") return true;
    // The comparison is with exactly zero; a trace of either oxide is enough for the fugacity to
    // be printed.
    return melt.Val[oFe2O3] == 0.0 || melt.Val[oFeO] == 0.0;
}

// The Fe-Mg exchange coefficient of the olivine held in the magma with the
// melt; absent when olivine is not held (and was not excluded), when its Fo
// is 0 or when the melt has no Fe2+.
void AddOlivineKd(TResultLine& line, const TFracThread& t, const TAnalysis& melt) {
    const double Fo = t.MinCompParam_Phenocr[phOlivine];
    const bool shown = (t.MineralInvolvedCurrent[phOlivine] || t.mineral_excluded[phOlivine]) && Fo != 0.0;
    // This is Fe/Mg of the olivine divided by Fe/Mg of the melt. With Fo 0.8, MgO 12 and FeO 10 it
    // is 0.2 / 0.8 * 12 / 10 = 0.3.
    const double Kd = shown ? (1.0 - Fo) / Fo * melt.Val[oMgO] / melt.Val[oFeO] : 0.0;
    // A melt with FeO 0 makes the division infinite or not a number; isfinite turns that into an
    // absent cell instead of printing it.
    line.NumberOrAbsent(shown && std::isfinite(Kd), Kd);
}

// The liquidus of mineral i in the main tables.
void AddMineralTemperature(TResultLine& line, const TFracThread& t, int i) {
    // A stored temperature of exactly 0 means there is no liquidus to show. The value is handed
    // over as stored, while the other temperature cells subtract 273.15 themselves.
    line.Liquidus(!t.mineral_excluded[i] && t.Temperature[i] != 0.0, t.LiquidusUndetermined(i), t.Temperature[i]);
}

// Columns 4 to 18 of a row.
void AddRowTail(TResultLine& line, const TFracThread& t) {
    const TAnalysis& melt = MeltOf(t);
    // Temperatures are held in kelvin and printed in Celsius: 1473.15 becomes 1200.
    line.Number(t.Temperature[t.CurrentMineralNumber] - 273.15);
    for (int i = 1; i <= MineralsNo; ++i)
        if (HasModel(i) && !IsSaturationPhase(i)) AddMineralTemperature(line, t, i);
    for (int i = 1; i <= MineralsNo; ++i) {
        if (!HasModel(i)) continue;
        // Composition parameters are fractions, so 0.85 prints as 85. A mineral not involved now
        // still gets a cell, marked absent, to keep later columns in place.
        line.NumberOrAbsent(t.MineralInvolvedCurrent[i], t.MinCompParam_Phenocr[i] * 100.0);
        if (i == phOlivine) AddOlivineKd(line, t, melt);
    }
    for (int i = 1; i <= MineralsNo; ++i)
        if (HasModel(i)) line.NumberOrAbsent(t.per[i] > 0.0, t.MinCompParam_Cumulate[i] * 100.0);
    // Pressure is held in bar and the column is in kbar: 2000 prints as 2.
    line.Number(t.Current_Assemblage.Parameters.pressure.value / 1000.0);
    if (FugacityUndetermined(melt)) {
        // Two texts are needed, one for Lg(fO2) and one for the distance from the reference
        // buffer; with only one, the rest of the row would shift left.
        line.Text(NotDetermined_Text);
        line.Text(NotDetermined_Text);
    } else {
        line.Number(Current_LgfO2);
        line.Number(t.dNNO);
    }
    // Near the pole of a viscosity law the melt properties need not be numbers.
    line.NumberOrNotDetermined(Melt_Density);
    line.NumberOrNotDetermined(Melt_LnViscosity);
    // Shares are percentages of the present system, not of the starting mass: 0.6 of melt in a
    // system of 0.8 gives 75. Held minerals and cumulate below use the same divisor, so Curr_Sys
    // must not be zero.
    line.Number(t.per_eq[0] / t.Curr_Sys * 100.0);
    for (int i = 1; i <= MineralsNo; ++i) {
        if (!HasModel(i)) continue;
        line.Number(t.per_eq[i] / t.Curr_Sys * 100.0);
        if (!IsSaturationPhase(i)) line.Flag(t.Peritectic_occured[i]);
    }
    for (int i = 1; i <= MineralsNo; ++i)
        if (HasModel(i)) line.Number(t.per[i] / t.Curr_Sys * 100.0);
    if (Calc_Param.replenishment.Do_Recharge) {
        line.Integer(t.recharge_counter);
        line.Number(t.Curr_Sys);
        // Erupted mass is what the total holds beyond the present system: a total of 1.5 with 0.9
        // still present gives 0.6.
        line.Number(t.Total_Sys - t.Curr_Sys);
        line.Number(t.recharge_total_amount);
    }
    line.Text(t.Current_Assemblage.Name);
    line.Last(ResultTimeOfDay());
}

// ---- per-phase tables ------------------------------------------------------------------

// The sulfide column of a mineral's oxide table, by the cation that binds the S.
std::string_view MineralSulfideLabel(int j) {
    // The cases are bare phase indices, so renumbering the phases means revising this table too.
    // An empty result makes PhaseHeader leave out the sulfide column.
    switch (j) {
        case 1: case 3: case 4: case 5: case 6: case 7: case 8: return "FeS_ppm";
        case 2: case 14: return "Na2S_ppm";
        case 11: case 17: return "CaS_ppm";
        case 12: case 16: return "SiS2_ppm";
        case 13: case 15: return "K2S_ppm";
        default: return {};
    }
}

void AddPhaseClosingLabels(TResultLine& line, int j) {
    line.Text("T (C)");
    line.Text("Melt fraction wt%");
    line.Text(Mineral_CompLabels[j]);
    line.Text("Model");
    line.Last("Sample");
}

std::string PhaseHeader(int j, bool element, bool cumulate) {
    TResultLine line = TResultLine::ForRun();
    if (element) {
        AddMajorLabels(line, Cation_Names);
        // The selection is walked here directly, not through AddVolatileLabels, because one label
        // differs: in the element table of the fluid cumulate, S+ is headed SO2_ppm.
        for (int v : Selected_Volatiles) {
            if (j == phFluid && cumulate && v == vSplus)
                line.Text("SO2_ppm");
            else
                line.Text(Volatile_Labels[v]);
        }
    } else {
        if (j == phSulfide) {
            AddMajorLabels(line, Sulfide_Names);
            // PhaseRow fills this extra column with the oxygen of the sulfide, directly after the
            // majors; NoOxygen then keeps oxygen out of the volatile columns that follow.
            line.Text(Sulfide_Names[13]);
        } else {
            AddMajorLabels(line, Oxide_Labels);
            if (VolatileSelected(vSminus) && !MineralSulfideLabel(j).empty()) line.Text(MineralSulfideLabel(j));
        }
        if (j == phFluid)
            AddVolatileLabels(line, FluidVolatile_Labels, TVolatileColumns::All);
        else if (j == phSulfide)
            AddVolatileLabels(line, MeltVolatile_Labels, TVolatileColumns::NoOxygen);
        else
            AddVolatileLabels(line, MeltVolatile_Labels, TVolatileColumns::NoSminus);
    }
    AddTraceLabels(line);
    AddPhaseClosingLabels(line, j);
    return line.Str();
}

// The analysis must already be in the form given by element; cumulate selects only the composition
// parameter, since temperature and melt fraction are those of the current step in both tables.
std::string PhaseRow(const TFracThread& t, int j, const TAnalysis& a, bool element, bool cumulate) {
    TResultLine line = TResultLine::ForRun();
    AddMajors(line, a);
    if (element) {
        AddVolatiles(line, a, TVolatileColumns::All, false);
    } else {
        if (j == phSulfide) {
            line.ContentPpm(a.Volatiles[vO].value);
            AddVolatiles(line, a, TVolatileColumns::NoOxygen, true);
        } else {
            if (j != phFluid && VolatileSelected(vSminus)) line.ContentPpm(a.Volatiles[vSminus].value);
            AddVolatiles(line, a, j == phFluid ? TVolatileColumns::All : TVolatileColumns::NoSminus, true);
        }
    }
    AddTraces(line, a);
    const bool saturation = IsSaturationPhase(j);
    // A saturation phase has no liquidus of its own, so it skips this test and is given the
    // temperature of the mineral now crystallizing.
    if (!saturation && t.LiquidusUndetermined(j))
        line.Text(NotDetermined_Text);
    else
        line.Number(t.Temperature[saturation ? t.CurrentMineralNumber : j] - 273.15);
    line.Number(t.per_eq[0] / t.Curr_Sys * 100.0);
    // A cumulate table shows the cumulate's parameter. A table of held crystals shows the
    // phenocryst value, or for a saturation phase the current MinCompParam. Each is a fraction
    // printed in percent.
    double param = t.MinCompParam_Cumulate[j];
    if (!cumulate) param = saturation ? t.MinCompParam[j] : t.MinCompParam_Phenocr[j];
    line.Number(param * 100.0);
    std::string model(Phase_ShortNames[j]);
    model += '-';
    // Without a model the cell still holds the phase's short name and the hyphen, so the column is
    // never left out.
    if (Calc_Fractionation_Models[j] != nullptr) model += Calc_Fractionation_Models[j]->nameShort;
    line.Text(model);
    line.Last(t.Current_Assemblage.Name);
    return line.Str();
}

std::string FileName(std::string_view Ending) { return Label(Calc_Options.ExportFilePrefix, Ending); }

// With prefix "run" and short name "Ol", the cumulate's element table is "run_Ol_CUM_EL.csv" and
// the oxide table of the held crystals "run_Ol_MAG.csv".
std::string PhaseFileName(int j, bool cumulate, bool element) {
    std::string name = Calc_Options.ExportFilePrefix;
    name += '_';
    name += Phase_ShortNames[j];
    name += cumulate ? "_CUM" : "_MAG";
    if (element) name += "_EL";
    name += ".csv";
    return name;
}

// ---- erupted melt ----------------------------------------------------------------------

void AddEruptedClosing(TResultLine& line, const TFracThread& t) {
    // Shared by the element and oxide rows of the erupted melt; the four cells must match
    // AddEruptedClosingLabels in order.
    line.Number(t.Temperature[t.CurrentMineralNumber] - 273.15);
    line.Number(t.per_eq[0] / t.Curr_Sys * 100.0);
    line.Number(t.Total_Sys - t.Curr_Sys);
    line.Last(t.Current_Assemblage.Name);
}

void AddEruptedClosingLabels(TResultLine& line) {
    line.Text("T (C)");
    line.Text("Melt fraction wt%");
    line.Text("Total erupted times the initial mass");
    line.Last("Sample");
}

// Header and row are built side by side, because WriteFracMainHeaders does not prepare these
// files. The worker is not const here since the oxide conversion reports into its NewLine_Print.
void PrintEruptedMelt(TFracThread& t) {
    const TAnalysis& erupted = t.EruptedMeltComposition;
    if (Calc_Options.OutputElementsToFiles) {
        TResultLine header = TResultLine::ForRun();
        AddMajorLabels(header, Cation_Names);
        AddVolatileLabels(header, Volatile_Labels, TVolatileColumns::All);
        AddTraceLabels(header);
        AddEruptedClosingLabels(header);
        TResultLine row = TResultLine::ForRun();
        const TAnalysis a = ElementForm(erupted);
        AddMajors(row, a);
        AddVolatiles(row, a, TVolatileColumns::All, false);
        AddTraces(row, a);
        AddEruptedClosing(row, t);
        AppendRow(FileName("_Erpt_M_EL.csv"), header.Str(), row.Str());
    }
    TResultLine header = TResultLine::ForRun();
    AddMajorLabels(header, Oxide_Labels);
    // As in the main table, S- moves to a sulfide column ahead of the volatiles, and the row below
    // has to make the same test.
    if (VolatileSelected(vSminus)) header.Text("FeS");
    AddVolatileLabels(header, MeltVolatile_Labels, TVolatileColumns::NoSminus);
    AddTraceLabels(header);
    AddEruptedClosingLabels(header);
    TResultLine row = TResultLine::ForRun();
    const TAnalysis a = OxideForm(erupted, Phase_Names[phMelt], t.NewLine_Print);
    AddMajors(row, a);
    if (VolatileSelected(vSminus)) row.ContentPpm(a.Volatiles[vSminus].value);
    AddVolatiles(row, a, TVolatileColumns::NoSminus, false);
    AddTraces(row, a);
    AddEruptedClosing(row, t);
    AppendRow(FileName("_Erpt_M.csv"), header.Str(), row.Str());
}

}  // namespace

// ---- header ----------------------------------------------------------------------------

std::string FracMainHeader(bool ElementTable) {
    // The element table has all three blocks in element form. In the oxide table the melt is
    // always in oxide form, while magma and cumulate follow the shares.
    TBlockForms forms{true, true};
    if (!ElementTable)
        forms = BlockForms(Calc_SetofMineralOptions[phSulfide].Frac_Percent,
                           Calc_SetofMineralOptions[phFluid].Frac_Percent, 100.0);
    TResultLine line = TResultLine::ForRun();
    AddBlockLabels(line, TBlock::Magma, forms.MagmaElement);
    AddBlockLabels(line, TBlock::Melt, ElementTable);
    AddBlockLabels(line, TBlock::Cumulate, forms.CumulateElement);
    AddHeaderTail(line);
    return line.Str();
}

// Has to run before the first main row, as PrintFileForExport passes no header of its own. The
// option test matches the one that guards the element rows there.
void WriteFracMainHeaders() {
    if (Calc_Options.OutputElementsToFiles) WriteHeaderFile(FileName("__EL.csv"), FracMainHeader(true));
    WriteHeaderFile(FileName("__.csv"), FracMainHeader(false));
}

// ---- rows ------------------------------------------------------------------------------

void TFracFileOutput::PrintFileForExport(TFracThread& t) {
    // Cleared first, because reports are added to this text below and would otherwise follow those
    // of the previous row.
    t.NewLine_Print.clear();
    try {
        if (Calc_Options.OutputElementsToFiles) {
            TResultLine line = TResultLine::ForRun();
            AddBlockValues(line, TBlock::Magma, true, ElementForm(t.MagmaComposition));
            AddBlockValues(line, TBlock::Melt, true, ElementForm(MeltOf(t)));
            AddBlockValues(line, TBlock::Cumulate, true, ElementForm(t.CumulateComposition));
            AddRowTail(line, t);
            AppendRow(FileName("__EL.csv"), {}, line.Str());
        }

        const TBlockForms forms = BlockForms(t.Mineral_Options[phSulfide].Frac_Percent,
                                             t.Mineral_Options[phFluid].Frac_Percent, 1.0);
        TResultLine line = TResultLine::ForRun();
        std::string report;
        // Only the oxide conversions produce a report; a block written in element form adds
        // nothing to NewLine_Print.
        if (forms.MagmaElement) {
            AddBlockValues(line, TBlock::Magma, true, ElementForm(t.MagmaComposition));
        } else {
            // Converted as the magma, so the S+ the fluid carries as SO2 is counted right.
            AddBlockValues(line, TBlock::Magma, false, OxideForm(t.MagmaComposition, "Magma", report, t.S4_in_Magma));
            t.NewLine_Print = report;
        }
        AddBlockValues(line, TBlock::Melt, false, OxideForm(MeltOf(t), Phase_Names[phMelt], report));
        AddReport(t.NewLine_Print, report);
        if (forms.CumulateElement) {
            AddBlockValues(line, TBlock::Cumulate, true, ElementForm(t.CumulateComposition));
        } else {
            AddBlockValues(line, TBlock::Cumulate, false,
                           OxideForm(t.CumulateComposition, Phase_Names[phMelt], report));
            AddReport(t.NewLine_Print, report);
        }
        AddRowTail(line, t);
        AppendRow(FileName("__.csv"), {}, line.Str());
    } catch (const EInOutError& e) {
        // Comes first because it may raise an exception of its own, in which case the lines below
        // are not reached.
        RaiseWhenResultsNotReplaced(e);
        // Appended, so conversion reports gathered before the failure stay in front of the error
        // text, and the new exception carries both.
        t.NewLine_Print += ResultWriteErrorText(Calc_Options.ExportFilePrefix, WriterRoutine, SampleNameOf(t), e);
        throw EInOutError(t.NewLine_Print);
    }
    // An empty text stays empty, so a caller can still tell that there was nothing to report.
    if (!t.NewLine_Print.empty()) t.NewLine_Print = "Called from PrintFile For Export." + t.NewLine_Print + "\r";
}

void TFracFileOutput::PrintMineralFiles_Fr(TFracThread& t) {
    t.NewLine_Print.clear();
    try {
        // A positive SiO2 content serves as the sign that melt has erupted; until then no erupted
        // table is started.
        if (Calc_Param.replenishment.Do_Recharge && t.EruptedMeltComposition.Val[oSiO2] > 0.0) PrintEruptedMelt(t);

        // The oxide forms are made once for the whole loop, while element forms are made phase by
        // phase from the unconverted assemblages. An empty assemblage is not converted and its
        // copy stays empty.
        TAssemblage phenocrysts, cumulate;
        if (!t.Phenocryst_Assemblage.Data.empty()) phenocrysts = OxideForm(t.Phenocryst_Assemblage, t.NewLine_Print);
        if (!t.Cumulative_Assemblage.Data.empty()) cumulate = OxideForm(t.Cumulative_Assemblage, t.NewLine_Print);

        for (int j = 1; j <= MineralsNo; ++j) {
            const std::string_view phase = Phase_Names[j];
            // Held crystals are written only for a mineral involved in this step that has some
            // amount, held or removed, and that is found in the phenocryst assemblage.
            if (t.MineralInvolvedCurrent[j] && (t.per_eq[j] > 0.0 || t.per[j] > 0.0)) {
                if (const TAnalysis* held = FindPhase(t.Phenocryst_Assemblage, phase)) {
                    if (Calc_Options.OutputElementsToFiles)
                        AppendRow(PhaseFileName(j, false, true), PhaseHeader(j, true, false),
                                  PhaseRow(t, j, ElementForm(*held), true, false));
                    // The second lookup is dereferenced without a test: it relies on OxideForm
                    // keeping each phase under the name by which it was just found in the
                    // unconverted assemblage.
                    AppendRow(PhaseFileName(j, false, false), PhaseHeader(j, false, false),
                              PhaseRow(t, j, *FindPhase(phenocrysts, phase), false, false));
                }
            }
            if (Calc_Options.OutputCumulateToFiles) {
                // Does not depend on the mineral being involved now: a phase that has stopped
                // crystallizing goes on getting a row while the cumulative assemblage contains it.
                if (const TAnalysis* mean = FindPhase(t.Cumulative_Assemblage, phase)) {
                    if (Calc_Options.OutputElementsToFiles)
                        AppendRow(PhaseFileName(j, true, true), PhaseHeader(j, true, true),
                                  PhaseRow(t, j, ElementForm(*mean), true, true));
                    AppendRow(PhaseFileName(j, true, false), PhaseHeader(j, false, true),
                              PhaseRow(t, j, *FindPhase(cumulate, phase), false, true));
                }
            }
        }
    } catch (const EInOutError& e) {
        RaiseWhenResultsNotReplaced(e);
        // Here the error text replaces what was gathered, unlike in PrintFileForExport. Rows of
        // phases handled before the failure are already in their files.
        t.NewLine_Print = ResultWriteErrorText(Calc_Options.ExportFilePrefix, WriterRoutine, SampleNameOf(t), e);
        throw EInOutError(t.NewLine_Print);
    }
}

void TFracFileOutput::PrintParametersFile_Fr(TFracThread& thread, const TParameters& Param) {
    try {
        // The klv:: is required: inside the class the plain name finds this member, which hides
        // the free function of the same name.
        klv::PrintParametersFile_Fr(Param, thread.Mineral_Options, thread.Current_Assemblage, thread.melt_index);
    } catch (const EInOutError& e) {
        // With analyses side by side another analysis's first result may
        // already have failed to replace the run before's files.
        RaiseWhenResultsNotReplaced(e);
        // Passes the original exception on unchanged and leaves NewLine_Print as it was.
        throw;
    }
}

}  // namespace klv
