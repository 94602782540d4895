/*
 * Builds the text of a run-parameter file for one of three olivine runs and writes it under the
 * run's output prefix. One function turns the settings into a list of lines in file order: title,
 * olivine model and corrections, iron and sulfur in the melt, conditions, warning, D table. The
 * other passes that list to the file writer and turns a write failure into a message before
 * raising it again. The three runs share one sequence, with wording and whole sections switched by
 * the run member.
 */
#include "run/olivine_parameter_files.h"

#include "core/exceptions.h"
#include "core/model_base.h"
#include "core/program_state.h"
#include "run/result_file.h"
#include "run/run_parameter_files.h"

namespace klv {

std::vector<std::string> OlivineParameterLines(TOlivineRunMember Member, const TParameters& Params,
                                               const TMineralOptions& O, const TAnalysis* Melt) {
    const bool IC = Member == TOlivineRunMember::InstantCooling;
    const bool CR = Member == TOlivineRunMember::CoolingRate;
    const bool IL = Member == TOlivineRunMember::IronLoss;
    const std::string N = RunDelimiter();
    // Every number in the text goes through this one formatter, and N goes between a sentence and
    // its value, so the value lands in a field of its own.
    auto Num = [](double x) { return RunNumber(x); };
    const TModel* M = Calc_Fractionation_Models[phOlivine];
    const std::string Mname = ModelName(M);
    const bool all = Calc_Options.ApplyCorrectionsToALLModels;
    std::vector<std::string> L;

    L.push_back("Version " + std::string(Version_Text));
    L.push_back(IC ? "Modelling diffusion profiles around MI in olivine. Instant cooling"
                   : CR ? "Modelling diffusion profiles around MI in olivine with a given colling rate"
                        : "Correcting MI in olivine for post-entrapment re-equilibration");
    L.push_back("");

    L.push_back("The model used for " + std::string(Phase_ShortNames[phOlivine]) + " is:" + N + Mname);
    const TAdditionalOlivineModel& o = Params.OlivModels;
    // The four flags are tested one by one, not as alternatives: the line reads properly when just
    // one is set, since a second phrase would be appended with no separator.
    if (o.KdConst || o.KdSD94 || o.KdFunct || o.KdToplis) {
        std::string line = "    Olivine composition is calculated using:" + N;
        if (o.KdConst) line += "KD(Fe-Mg) = " + Num(o.Kd);
        if (o.KdSD94) line += "KD(Fe-Mg) after Sobolev & Danyushevsky 1994";
        if (o.KdFunct)
            line += "Ln(KD(Fe-Mg)) = " + Num(o.AForKd) + " / T + " + Num(o.BForKd) + " * P / T + " + Num(o.CForKd);
        if (o.KdToplis) line += "KD(Fe-Mg) after Toplis 2005";
        L.push_back(line);
    }
    // The correction is listed only where it applies: to a model without its own H2O term, or to
    // every model when the option for all is on. With that option off, a model with h2o_allow true
    // gets no line even if H2O_correction is set. A null M counts as not needing one.
    if (O.H2O_correction && (all || (M && !M->h2o_allow)))
        L.push_back(std::string("    The correction for the effect of H2O on Olv liquidus temperature is calculated") +
                    (CR ? " " : "") + H2OCorrectionText(O));
    if (O.Pressure_correction && (all || (M && !M->pressure_allow)))
        L.push_back("    The correction for the effect of pressure on Olv liquidus temperature is:" + N +
                    Num(O.Pressure_correction_coeff) + " deg / kbar");
    std::string choice;
    switch (Params.profile_conditions.traces_choice) {
        case 1: choice = "komatiite"; break;
        case 2: choice = "high-Ca boninite"; break;
        case 3: choice = "MORB/BABB"; break;
        default: choice = "all set to 0"; break;
    }
    L.push_back(std::string("Choice for minor elements in olivine (Ca Mn Cr) is") + (IL ? "" : ":") + N + choice);

    const TFugacity_control& f = Params.fugacity;
    std::string fe = "Fe2O3 in the melt is calculated using ";
    const std::string P_calc = "   f(O2) is calculated ";
    std::string P;
    bool fo2Line = true;
    // The first flag set decides, in the order Fe3Fo, Fe_ratio, Fe3_separate; the buffer is
    // described only when all three are off. So with Fe3Fo and Fe_ratio both set, only the
    // equation in Fo is written.
    if (f.Fe3Fo) {
        fe += std::string(IC ? " the equation:" : CR ? "the equation" : " the equation") + N + "(Fe2/Fe3)melt = " +
              Num(f.A_fe3Fo) + " * Fo + " + Num(f.B_Fe3Fo);
        P = P_calc;
    } else if (f.Fe_ratio) {
        fe += N + "(Fe2/Fe3)melt = " + Num(f.Fe2_Fe3_const);
        P = P_calc;
    } else if (f.Fe3_separate) {
        fe += std::string(IC ? ":" : "") + N + "an assumption of closed system for oxygen";
        P = P_calc;
        // In the closed-system case the oxidation model is named only when the melt has both Fe2O3
        // and FeO; a null melt or a zero in either leaves the line out.
        fo2Line = Melt != nullptr && Melt->Val[oFe2O3] != 0 && Melt->Val[oFeO] != 0;
    } else {
        fe += N + ModelName(f.NBuf) + " buffer of oxygen fugacity";
        // Outside instant cooling the buffer case keeps only the indent, so line reads "
        // following the model of:" without "f(O2) is calculated".
        P = IC ? P_calc : "   ";
        fo2Line = ModelName(f.NBuf) != "Fe3=0";
    }
    L.push_back(fe);
    if (fo2Line) L.push_back(P + "following the model of:" + N + ModelName(f.ModFor_Fe_Oxidation));
    // The shift belongs to the buffer case alone, so the same three flags are tested again; a
    // shift of 0 is not mentioned.
    if (!f.Fe3Fo && !f.Fe_ratio && !f.Fe3_separate && f.BufShift != 0)
        L.push_back("    deviation from the buffer is:" + N + Num(f.BufShift) + " log units");
    L.push_back("Sulfur speciation in the melt is calculated using the model of:" + N +
                ModelName(Calc_Param.fugacity.ModFor_S_Oxidation));

    L.push_back("Calculation Pressure is:" + N + "1 atm");
    // Iron loss skips this whole block: density, cooling and inclusion size are written for the
    // two diffusion runs only.
    if (!IL) {
        std::string density = "Melt density is calculated following the model of:" + N;
        switch (Params.ModForDens) {
            case TModelForDensity::Lange: density += "Lange & Carmichael 1987"; break;
            case TModelForDensity::Nelson: density += "Nelson & Carmichael 1979"; break;
            case TModelForDensity::Iacovino: density += "Iacovino & Till 2019"; break;
        }
        L.push_back(density);
        const TProfileParameters& p = Params.profile_conditions;
        L.push_back(std::string(IC ? "The cooling interval is:" : "Cooling interval is:") + N + Num(p.Cool_int) + " oC");
        if (IC)
            L.push_back("The extent of re-equilibration is:" + N + Num(p.Reeq_Perc) + " %");
        else
            L.push_back("Cooling rate is:" + N + Num(p.Cool_Rate) + " oC/day");
        L.push_back(std::string(IC ? "Inclusion radius is:" : "Inclusion radius:") + N + Num(p.size) + " micron");
        if (p.DoReheating) L.push_back("Modelling reheating experiment to:" + N + Num(p.T_reheat) + " oC");
    }

    // A null melt counts as dry, so it can never bring up the warning below.
    const bool water = Melt != nullptr && Melt->Volatiles[vH].value > 0;
    // Cooling rate goes by two model short names instead of h2o_allow. The match is exact, so the
    // blank at the end of "Put05cd " counts.
    const bool modelHasWater =
        CR ? (M && (M->nameShort == "Danyus01" || M->nameShort == "Put05cd ")) : (M && M->h2o_allow);
    if (water && !O.H2O_correction && !modelHasWater) {
        L.push_back("");
        L.push_back("***************** Warning!!! *************************");
        L.push_back("The chosen olivine model does not incorporate the effect of H2O and no correction for H2O has been "
                    "set.");
    }

    // Iron loss leaves the decision to DTableWritten; the other runs write the table once at least
    // one trace or volatile is selected.
    const bool table = IL ? DTableWritten(false) : !(Selected_Traces.empty() && Selected_Volatiles.empty());
    if (table) {
        L.push_back("Ds for Olivine:");
        L.push_back("   Name" + N + "Olv");
        for (int E : SelectedModelElements())
            L.push_back("   " + std::string(ModelElementSymbol(E)) + N + DTableCell(E, phOlivine, M, O));
    }
    return L;
}

void WriteOlivineParameterFile(TOlivineRunMember Member, const TParameters& Params, const TMineralOptions& Olivine,
                               const TAnalysis* Melt, const std::string& SampleName, std::string& ErrorText) {
    // Built before the try block, so only a failure of the write itself gets the message below.
    const std::vector<std::string> lines = OlivineParameterLines(Member, Params, Olivine, Melt);
    try {
        WriteRunParameterFile(Calc_Options.ExportFilePrefix + std::string(OlivineParameterFileEnding), lines);
    } catch (const EInOutError& e) {
        const char* routine = Member == TOlivineRunMember::InstantCooling ? "DiffProf_file_output.PrintParametersFile_IC"
                              : Member == TOlivineRunMember::CoolingRate ? "DiffProf_file_output.PrintFileForExport_CR"
                                                                         : "IronLoss_file_output.PrintParametersFile_IL";
        // ErrorText is filled before the rethrow, so the caller that catches the exception finds
        // it ready; after a successful write it keeps whatever it held.
        ErrorText = ResultWriteErrorText(Calc_Options.ExportFilePrefix, routine, SampleName, e);
        throw;
    }
}

}  // namespace klv
