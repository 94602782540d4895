/*
 * Builds the headers and rows of the two iron-loss tables, passes the run-parameter file on to the
 * shared olivine writer, and composes the text that describes the run. IronLossHeader and
 * PrintFileForExport_IL go through the same sequence of majors, volatiles, traces and closing
 * block, and the columns line up because the two sequences agree. Settings come from the shared
 * Calc_ globals, which must hold the run's values before a call. The headers have to be written
 * before the first row, because rows open their file with AppendOnly. Each table is made from a
 * converted copy, so the worker's melt stays unchanged.
 */
#include "run/iron_loss_file_output.h"

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/text_utils.h"
#include "core/model_base.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "engine/run_description_texts.h"
#include "run/olivine_parameter_files.h"
#include "run/result_file.h"
#include "run/run_parameter_files.h"

namespace klv {

namespace {

// Half the formula weight of Al2O3 (101.96 / 2), the oxide weight that goes with one Al. The melt
// holds cation amounts, so the amount times this weight gives Al2O3 by weight.
constexpr double Al2O3Weight = 50.98;

void AddTail(TResultLine& line) {
    // The order of these labels is the order of the cells in the tail lambda of
    // PrintFileForExport_IL; a label added or moved here needs the same change there.
    for (const char* label : {"T_CALC", "T_RUN", "FO_CALC", "FO_Host", "FEO*", "FEO_Final", "OL_PER", "MELT_PER",
                              "CORR_COEF", "Sample"})
        line.Text(label);
    line.Last("Number");
}

}  // namespace

std::string IronLossHeader(bool ElementTable) {
    TResultLine line = TResultLine::ForRun();
    if (ElementTable) {
        AddMajorLabels(line, Cation_Names);
        AddVolatileLabels(line, Volatile_Labels, TVolatileColumns::All);
    } else {
        AddMajorLabels(line, Oxide_Names);
        // The sulfide column stands between the majors and the other volatiles, so the volatile
        // labels leave S out (NoSminus). The oxide row makes the same choice with the same
        // VolatileSelected test.
        if (VolatileSelected(vSminus)) line.Text("FeS_ppm");
        AddVolatileLabels(line, MeltVolatile_Labels, TVolatileColumns::NoSminus);
    }
    AddTraceLabels(line);
    AddTail(line);
    return line.Str();
}

void WriteIronLossHeaders() {
    const std::string& prefix = Calc_Options.ExportFilePrefix;
    if (Calc_Options.OutputElementsToFiles) WriteHeaderFile(prefix + "__EL.csv", IronLossHeader(true));
    WriteHeaderFile(prefix + "__.csv", IronLossHeader(false));
}

void TIronLossFileOutput::PrintFileForExport_IL(TIronLossThread& t, int RowKind, double StartAl2O3,
                                                const std::string& SampleName) {
    t.NewLine_Print.clear();
    const TAnalysis& melt = t.Melt();
    const std::string& prefix = Calc_Options.ExportFilePrefix;
    auto tail = [&](TResultLine& line) {
        // Temperature is held in kelvin and written in Celsius (1473.15 gives 1200), while T_run
        // is written as it stands. Fractions such as fo and OlPerc become percent: 0.88 is written
        // as 88.
        line.Number(t.Temperature - 273.15)
            .Number(t.T_run)
            .Number(t.fo * 100)
            .Number(t.fo_h * 100)
            .Number((melt.Val[oFe2O3] + melt.Val[oFeO]) * (Cation_AtWt[oFeO] + Oxygen_per_Cation[oFeO] * Oxygen_AtWt))
            .Number(t.FeO_fin)
            .Number(t.OlPerc * 100)
            .Number(t.MelPerc * 100)
            .Number(melt.Val[oAl2O3] * Al2O3Weight / StartAl2O3)
            .Text(SampleName)
            .Last(std::to_string(RowKind));
    };
    try {
        if (Calc_Options.OutputElementsToFiles) {
            TResultFile f(prefix + "__EL.csv", TResultOpen::AppendOnly);
            const TAnalysis e = ElementForm(melt);
            TResultLine line = TResultLine::ForRun();
            AddMajors(line, e);
            AddVolatiles(line, e, TVolatileColumns::All, false);
            AddTraces(line, e);
            tail(line);
            f.WriteLine(line.Str());
            f.Close();
        }
        TResultFile f(prefix + "__.csv", TResultOpen::AppendOnly);
        std::string report;
        const TAnalysis c = OxideForm(melt, Phase_Names[phMelt], report);
        // Keeps the text the conversion reports, so that the caller can show it after a successful
        // write; if the write then fails, the handler below replaces it with the error message.
        t.NewLine_Print = report;
        TResultLine line = TResultLine::ForRun();
        AddMajors(line, c);
        if (VolatileSelected(vSminus)) line.Number(c.Volatiles[vSminus].value);
        AddVolatiles(line, c, TVolatileColumns::NoSminus, true, true);
        AddTraces(line, c);
        tail(line);
        f.WriteLine(line.Str());
        f.Close();
    } catch (const EInOutError& e) {
        // Comes first because it may raise an error of its own, in which case the message below is
        // not composed. Otherwise the original exception goes on to the caller, with the readable
        // text left in NewLine_Print.
        RaiseWhenResultsNotReplaced(e);
        t.NewLine_Print =
            ResultWriteErrorText(prefix, "IronLoss_file_output.PrintFileForExport_IL", melt.Name, e);
        throw;
    }
}

void PrintParametersFile_IL(std::string& ErrorText, const TAnalysis* Melt) {
    // Melt may be null when the sample on screen has no melt phase; the file then gets an empty
    // sample name.
    WriteOlivineParameterFile(TOlivineRunMember::IronLoss, Calc_Param, Calc_SetofMineralOptions[phOlivine], Melt,
                              Melt ? Melt->Name : std::string(), ErrorText);
}

std::vector<std::string> IronLossRunDescription(const TAnalysis* Melt) {
    const TParameters& p = Calc_Param;
    // M may be null if no olivine model is chosen, so the member reads below test it first.
    const TModel* M = Calc_Fractionation_Models[phOlivine];
    const TMineralOptions& O = Calc_SetofMineralOptions[phOlivine];
    const bool all = Calc_Options.ApplyCorrectionsToALLModels;
    auto G = [](double x) { return FloatToStr(x); };
    std::vector<std::string> L = {"", "****************** New calculation ********************", "",
                                  "Correcting MI in olivine for post-entrapment re-equilibration", ""};
    L.push_back("The model used for " + std::string(Phase_ShortNames[phOlivine]) + " is: " + ModelName(M));
    const TAdditionalOlivineModel& o = p.OlivModels;
    if (o.KdConst || o.KdSD94 || o.KdFunct || o.KdToplis) {
        L.push_back(OlivineKdText(o));
    }
    // A correction is listed if it is applied to all models, or if the chosen model does not
    // itself account for H2O. With no model and the all-models option off, the line is left out.
    // The pressure line below follows the same rule.
    if (O.H2O_correction && (all || (M && !M->h2o_allow))) {
        std::string s = "    The correction for the effect of H2O on Olv liquidus temperature is calculated ";
        s += H2OCorrectionMethod(O);
        L.push_back(s);
    }
    if (O.Pressure_correction && (all || (M && !M->pressure_allow)))
        L.push_back("    The correction for the effect of pressure on Olv liquidus temperature is: " +
                    G(O.Pressure_correction_coeff) + " deg / kbar");
    const TFugacity_control& f = p.fugacity;
    std::string fe = "Fe2O3 in the melt is calculated using ";
    if (f.Fe3Fo)
        fe += " the equation (Fe2/Fe3)melt = " + G(f.A_fe3Fo) + " * Fo + " + G(f.B_Fe3Fo);
    else if (f.Fe_ratio)
        fe += "(Fe2/Fe3)melt = " + G(f.Fe2_Fe3_const);
    else if (f.Fe3_separate)
        fe += " an assumption of closed system for oxygen";
    else
        fe += ModelName(f.NBuf) + " buffer of oxygen fugacity";
    L.push_back(fe);
    // Both iron oxides must be present, because the closed-system case takes the oxidation state
    // from their ratio in the melt.
    const bool meltIron = Melt != nullptr && Melt->Val[oFe2O3] != 0 && Melt->Val[oFeO] != 0;
    // No oxidation model is named where none has a part: under the "Fe3=0" buffer, or in a closed
    // system whose melt lacks one of the two iron oxides.
    const bool skip = (f.buffer && ModelName(f.NBuf) == "Fe3=0") || (f.Fe3_separate && !meltIron);
    if (!skip) {
        // With a buffer, the text continues the line pushed just before. In the other cases f(O2)
        // is itself a result, so the line needs its own opening words.
        const bool head = f.Fe3Fo || f.Fe_ratio || (f.Fe3_separate && meltIron);
        L.push_back(std::string(head ? "   f(O2) is calculated " : "   ") + "following the model of " +
                    ModelName(f.ModFor_Fe_Oxidation));
    }
    if (f.buffer && f.BufShift != 0) L.push_back("    deviation from the buffer equals " + G(f.BufShift) + " log units");
    L.push_back("Sulfur speciation in the melt is calculated using the model of " + ModelName(f.ModFor_S_Oxidation));
    L.push_back("Calculation Pressure = 1 atm");
    std::string choice;
    switch (p.profile_conditions.traces_choice) {
        case 1: choice = "komatiite"; break;
        case 2: choice = "high-Ca boninite"; break;
        case 3: choice = "MORB/BABB"; break;
        default: choice = "all set to 0"; break;
    }
    L.push_back("Choice for minor elements in olivine (Ca Mn Cr) is: " + choice);
    // The header puts the selected volatiles before the selected traces. The cells of the row
    // below come from SelectedModelElements, so that list has to keep the same order for values to
    // stand under their symbols.
    if (DTableWritten(false)) {
        L.push_back("Ds for Olivine:");
        std::string head = "   Mineral ";
        for (int v : Selected_Volatiles) head += "      " + std::string(Volatile_Symbols[v]);
        for (int t : Selected_Traces) head += "       " + std::string(Trace_Symbols[t]);
        L.push_back(head);
        std::string row = "   Olv     ";
        for (int E : SelectedModelElements()) {
            std::string cell;
            // Majors_Set keeps the volatiles and traces after the majors, hence the ElementsNo
            // offset. An element the model sets itself takes no D from the options and is shown as
            // "n/a", whatever method is selected for it.
            if (M && M->Majors_Set[ElementsNo + E]) {
                cell = "n/a";
            } else {
                const std::string& method = O.TraceCalcMethod[E];
                if (method == TraceMethod_Model)
                    cell = M ? std::string(Trim(M->nameShort)) : std::string();
                else if (method == TraceMethod_Kd)
                    cell = G(LookupDValue(ModelElementSymbol(E), Phase_Names[phOlivine]));
                else
                    cell = std::string(Trim(method));
            }
            row += PadText(cell, 9);
        }
        L.push_back(row);
    }
    // Warns when the melt contains H but neither the correction nor the model accounts for it. A
    // missing model counts as one that does not, and without a melt there is no warning.
    if (Melt != nullptr && Melt->Volatiles[vH].value > 0 && !O.H2O_correction && !(M && M->h2o_allow)) {
        L.push_back("");
        L.push_back("***************** Warning!!! *************************");
        L.push_back("The chosen olivine model does not incorporate the effect of H2O");
        L.push_back("  and no correction for H2O has been set.");
    }
    L.push_back("");
    return L;
}

}  // namespace klv
