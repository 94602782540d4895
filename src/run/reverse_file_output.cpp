/*
 * Builds and appends the CSV rows of a reverse-crystallisation run from the worker's fields: one
 * melt row per call in the main tables and one row per added phase in the phase tables. Header and
 * row of a main table come from separate functions, so their label and value calls must keep the
 * same column order and the same conditions. WriteReverseMainHeaders has to run before the first
 * row is appended. Failed writes share one path: the message goes into NewLine_Print and is thrown
 * again as EInOutError.
 */
#include "run/reverse_file_output.h"

#include <string>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/program_state.h"
#include "run/mla_file_output.h"
#include "run/result_file.h"
#include "run/run_parameter_files.h"

namespace klv {

namespace {

constexpr std::string_view ExportRoutine = "Rev_file_output.PrintFileForExport_rev";

std::string FileName(std::string_view Ending) { return Calc_Options.ExportFilePrefix + std::string(Ending); }

std::string PhaseFileName(int Phase, bool Element) {
    return Calc_Options.ExportFilePrefix + "_" + std::string(Phase_ShortNames[Phase]) + (Element ? "_EL.csv" : ".csv");
}

bool HasModel(int i) { return Calc_Fractionation_Models[i] != nullptr; }

// Uses melt_index while it lies inside Data and otherwise searches by phase name; if that fails
// too, ThrowRangeError is called. The result refers into the worker's own assemblage, so it is
// valid only while Data is not resized.
const TAnalysis& MeltOf(const TReverseThread& t) {
    const int n = static_cast<int>(t.Current_Assemblage.Data.size());
    int m = t.melt_index;
    if (m < 0 || m >= n) m = GetPhaseIndex(t.Current_Assemblage, Phase_Names[phMelt]);
    if (m < 0) ThrowRangeError(m, 0, n - 1);
    return t.Current_Assemblage.Data[static_cast<std::size_t>(m)];
}

// Serves the error handlers, so a missing melt falls back to the assemblage name instead of
// raising as MeltOf does.
std::string MeltName(const TReverseThread& t) {
    const int m = GetPhaseIndex(t.Current_Assemblage, Phase_Names[phMelt]);
    return m >= 0 ? t.Current_Assemblage.Data[static_cast<std::size_t>(m)].Name : t.Current_Assemblage.Name;
}

// Each label here needs its value in AddRowTail at the same place: a mineral adds columns only if
// it has a model, saturation phases get no temperature column, and olivine gets a Kd column after
// its composition.
void AddHeaderTail(TResultLine& line) {
    line.Text("Temperature");
    for (int i = 1; i <= MineralsNo; ++i)
        if (HasModel(i) && !IsSaturationPhase(i)) line.Text("Temperature_" + std::string(Phase_ShortNames[i]));
    for (int i = 1; i <= MineralsNo; ++i) {
        if (!HasModel(i)) continue;
        line.Text(std::string(Phase_ShortNames[i]) + "_" + std::string(Mineral_CompLabels[i]));
        if (i == phOlivine) line.Text(std::string(Phase_ShortNames[i]) + "_Kd");
    }
    line.Text("Pressure(kbar)").Text("Lg(fO2)").Text("d" + Calc_Options.ReferenceBuffer).Text("density").Text(
        "Ln(viscosity)");
    line.Text("Starting_melt_%");
    for (int i = 1; i <= MineralsNo; ++i)
        if (HasModel(i)) line.Text(std::string(Phase_ShortNames[i]) + "_%");
    line.Last("Sample");
}

// The liquidus of mineral i, as the crystallisation tables write it (a
// mineral whose model failed has left the run).
void AddMineralTemperature(TResultLine& line, const TReverseThread& t, int i) {
    line.Liquidus(!t.Excluded[i] && t.Enabled[i] && t.Temperature[i] != 0.0, t.LiquidusUndetermined(i),
                  t.Temperature[i]);
}

// Takes the melt as it stands in the assemblage, also for the element table, because the Kd and
// the iron tests read oxide entries. Density, viscosity and fO2 come from globals, so the row must
// be written while these still belong to the state in t.
void AddRowTail(TResultLine& line, const TReverseThread& t, const TAnalysis& melt) {
    line.Number(t.Temperature[t.MinNum] - 273.15);
    for (int i = 1; i <= MineralsNo; ++i)
        if (HasModel(i) && !IsSaturationPhase(i)) AddMineralTemperature(line, t, i);
    for (int i = 1; i <= MineralsNo; ++i) {
        if (!HasModel(i)) continue;
        line.NumberOrAbsent(!t.Excluded[i], t.MinCompParam[i] * 100);
        if (i == phOlivine) {
            const double Fo = t.MinCompParam[phOlivine];
            // Kd is Fe/Mg of olivine over Fe/Mg of the melt: Fo 0.9 with MgO 12 and FeO 4 gives
            // 0.111 * 3 = 0.333.
            line.NumberOrAbsent(!t.Excluded[i] && t.num[i], (1 - Fo) / Fo * melt.Val[oMgO] / melt.Val[oFeO]);
        }
    }
    line.Number(t.Current_Assemblage.Parameters.pressure.value / 1000);
    const TFugacity_control& f = Calc_Param.fugacity;
    // Without both iron oxides there is no ratio to tie fO2 to, so both redox columns get the
    // marker; writing two texts keeps the later columns in place.
    if ((f.buffer && f.NBuf != nullptr && f.NBuf->name == "Fe3=0") || melt.Val[oFe2O3] == 0 || melt.Val[oFeO] == 0) {
        line.Text(NotDetermined_Text).Text(NotDetermined_Text);
    } else {
        line.Number(Current_LgfO2).Number(t.dNNO);
    }
    // A viscosity outside its model's range is no number: "n.d.".
    line.Number(Melt_Density).NumberOrNotDetermined(Melt_LnViscosity);
    // The starting melt counts as 100 and per[0] as the present total, which must not be zero: at
    // per[0] = 125 the starting melt makes up 80 %, and a phase with per[i] = 10 makes up 8 %.
    line.Number(100 / t.per[0]);
    for (int i = 1; i <= MineralsNo; ++i)
        if (HasModel(i)) line.Number(t.per[i] / t.per[0] * 100);
    line.Last(t.Current_Assemblage.Name);
}

}  // namespace

std::string ReverseMainHeader(bool ElementTable) {
    TResultLine line = TResultLine::ForRun();
    if (ElementTable) {
        AddMajorLabels(line, Cation_Names, "_melt");
        AddVolatileLabels(line, Volatile_Labels, TVolatileColumns::All, "_melt");
    } else {
        AddMajorLabels(line, Oxide_Labels, "_melt");
        if (VolatileSelected(vSminus)) line.Text("FeS_ppm_Melt");
        AddVolatileLabels(line, MeltVolatile_Labels, TVolatileColumns::NoSminus, "_melt");
    }
    AddTraceLabels(line, "_melt");
    AddHeaderTail(line);
    return line.Str();
}

void WriteReverseMainHeaders() {
    if (Calc_Options.OutputElementsToFiles) WriteHeaderFile(FileName("__EL.csv"), ReverseMainHeader(true));
    WriteHeaderFile(FileName("__.csv"), ReverseMainHeader(false));
}

// The klv:: qualifier is needed: inside this class the plain name finds the member itself, not the
// free function that writes the file.
void TReverseFileOutput::PrintParametersFile_rev(TReverseThread& t, const TParameters& Param) {
    try {
        klv::PrintParametersFile_rev(Param, t.Mineral_Options, t.Current_Assemblage, t.melt_index);
    } catch (const EInOutError& e) {
        RaiseWhenResultsNotReplaced(e);
        t.NewLine_Print = ResultWriteErrorText(Calc_Options.ExportFilePrefix, "Rev_file_output.PrintParametersFile_rev",
                                               MeltName(t), e);
        throw EInOutError(t.NewLine_Print);
    }
}

// On success NewLine_Print holds the report of the oxide conversion. The element row goes out
// first, so it is already written if the oxide table then fails.
void TReverseFileOutput::PrintFileForExport_rev(TReverseThread& t) {
    t.NewLine_Print.clear();
    try {
        const TAnalysis& melt = MeltOf(t);
        if (Calc_Options.OutputElementsToFiles) {
            TResultLine line = TResultLine::ForRun();
            const TAnalysis e = ElementForm(melt);
            AddMajors(line, e);
            AddVolatiles(line, e, TVolatileColumns::All, false);
            AddTraces(line, e);
            AddRowTail(line, t, melt);
            AppendRow(FileName("__EL.csv"), {}, line.Str());
        }
        TResultLine line = TResultLine::ForRun();
        std::string report;
        const TAnalysis o = OxideForm(melt, Phase_Names[phMelt], report);
        t.NewLine_Print = report;
        AddMajors(line, o);
        if (VolatileSelected(vSminus)) line.ContentPpm(o.Volatiles[vSminus].value);
        AddVolatiles(line, o, TVolatileColumns::NoSminus, true);
        AddTraces(line, o);
        AddRowTail(line, t, melt);
        AppendRow(FileName("__.csv"), {}, line.Str());
    } catch (const EInOutError& e) {
        RaiseWhenResultsNotReplaced(e);
        t.NewLine_Print = ResultWriteErrorText(Calc_Options.ExportFilePrefix, ExportRoutine, MeltName(t), e);
        throw EInOutError(t.NewLine_Print);
    }
}

// Only a phase that is enabled, has num set and is found in the assemblage gets a row. The header
// goes along with each row, since WriteReverseMainHeaders does not cover these tables.
void TReverseFileOutput::PrintMineralFiles_rev(TReverseThread& t) {
    t.NewLine_Print.clear();
    try {
        std::string report;
        TAssemblage oxide = t.Current_Assemblage;
        if (!oxide.Data.empty()) oxide = OxideForm(t.Current_Assemblage, report);
        t.NewLine_Print = report;
        for (int i = 1; i <= MineralsNo; ++i) {
            const int k = GetPhaseIndex(t.Current_Assemblage, Phase_Names[i]);
            if (!t.Enabled[i] || !t.num[i] || k < 0) continue;
            const TModel* model = Calc_Fractionation_Models[i];
            auto closing = [&](TResultLine& line) {
                // A saturation phase has no liquidus of its own, so it takes the temperature of
                // MinNum.
                if (!IsSaturationPhase(i) && t.LiquidusUndetermined(i))
                    line.Text(NotDetermined_Text);
                else
                    line.Number(t.Temperature[IsSaturationPhase(i) ? t.MinNum : i] - 273.15);
                line.Number(100 / t.per[0]);
                line.Number(t.MinCompParam[i] * 100);
                line.Text(std::string(Phase_ShortNames[i]) + "-" + (model ? model->nameShort : std::string()));
                line.Last(t.Current_Assemblage.Name);
            };
            if (Calc_Options.OutputElementsToFiles) {
                TResultLine header = TResultLine::ForRun();
                AddElementPhaseLabels(header);
                header.Text("T (C)").Text("Starting_melt_%").Text(Mineral_CompLabels[i]).Text("Model").Last("Sample");
                TResultLine row = TResultLine::ForRun();
                AddElementPhaseValues(row, ElementForm(t.Current_Assemblage.Data[static_cast<std::size_t>(k)]));
                closing(row);
                AppendRow(PhaseFileName(i, true), header.Str(), row.Str());
            }
            TResultLine header = TResultLine::ForRun();
            AddOxidePhaseLabels(header, i);
            header.Text("T (C)").Text("Melt fraction").Text(Mineral_CompLabels[i]).Text("Model").Last("Sample");
            TResultLine row = TResultLine::ForRun();
            // k indexes the unconverted assemblage, so the converted copy is searched by name
            // first; falling back to k assumes that both lists keep the same order.
            const TAnalysis* phase = FindPhase(oxide, Phase_Names[i]);
            AddOxidePhaseValues(row, i, phase ? *phase : oxide.Data[static_cast<std::size_t>(k)]);
            closing(row);
            AppendRow(PhaseFileName(i, false), header.Str(), row.Str());
        }
    } catch (const EInOutError& e) {
        RaiseWhenResultsNotReplaced(e);
        t.NewLine_Print = ResultWriteErrorText(Calc_Options.ExportFilePrefix, ExportRoutine, MeltName(t), e);
        throw EInOutError(t.NewLine_Print);
    }
}

}  // namespace klv
