#pragma once
// Shared by the tests of whole runs through the controller: the model sets and
// the engines a worker reads, a scratch folder for the result files and a
// recorder in place of the window. The test sets the run's settings after
// ControllerRunTest::SetUp; TearDown stops a run still going first.

#include <string>
#include <utility>
#include <vector>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/olivine.h"
#include "program/program_defaults.h"
#include "program/model_registry.h"
#include "run/calc_thread.h"
#include "run_test_support.h"

namespace klv::test {

// A melt of the twelve oxides in the order of the oxide list (wt%).
inline TAnalysis Melt(const std::string& name, const std::vector<double>& oxides) {
    TAnalysis melt = NewAnalysis("Melt", name);
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = oxides[static_cast<std::size_t>(i - 1)];
    return melt;
}

// A melt inclusion of a basalt in olivine of HostFo, with the FeO* it had when trapped.
inline TAssemblage Inclusion(const std::string& name, double HostFo, double FinalFeO) {
    TAssemblage s;
    s.Name = name;
    s.Data = {Melt(name, {50.00, 1.00, 15.00, 0.00, 9.00, 0.10, 10.0, 12.00, 2.50, 0.20, 0.10, 0.10})};
    s.MI_param.Host_comp = HostFo;
    s.MI_param.Final_Fe = FinalFeO;
    return s;
}

// A mid-ocean-ridge basalt, dry.
inline TAnalysis MORB() {
    return Melt("MORB", {50.50, 1.40, 15.20, 1.10, 8.60, 0.17, 8.20, 11.40, 2.70, 0.15, 0.13, 0.05});
}

// The arc basalt of the fourteen-phase runs: 3 wt% H2O, 1000 ppm CO2 and 1500 ppm S.
inline TAnalysis ArcBasalt() {
    TAnalysis melt = Melt("ArcBasalt", {50.00, 0.90, 17.50, 1.50, 7.00, 0.17, 7.00, 10.50, 2.80, 0.80, 0.20, 0.03});
    melt.Volatiles[vH].value = 3.0;
    melt.Volatiles[vCplus].value = 1000;
    melt.Volatiles[vSminus].value = 1500;
    return melt;
}

// The fourteen-phase set-up: every mineral by a model that crystallises in an
// arc basalt, with the sulfide, sulfate, zircon and apatite saturation models.
// Fails the calling test when a name is unknown.
inline void UseFourteenPhaseModels() {
    for (auto [slot, name] : {std::pair{&Frac_Param.ModFor_S_Saturation, "Fortin et al. 2015"},
                              std::pair{&Frac_Param.ModFor_SO3_Saturation, "Zajacz & Tsay 2019"},
                              std::pair{&Frac_Param.ModFor_Zr_Saturation, "Crisp & Berry 2022"},
                              std::pair{&Frac_Param.ModFor_Ap_Saturation, "Tollari et al. 2006"}}) {
        *slot = MeltSaturationModels->getModelByName(name);
        ASSERT_NE(*slot, nullptr) << name;
    }
    const std::pair<int, const char*> models[] = {
        {phOlivine, "Danyushevsky 2001"},       {phPlagioclase, "Danyushevsky 2001"},
        {phClinopyroxene, "Danyushevsky 2001"}, {phOrthopyroxene, "Beattie 1993"},
        {phSpinel, "Ariskin & Nikolaev 1996"},  {phIlmenite, "Ariskin & Barmina 1999"},
        {phMagnetite, "Ariskin & Barmina 1999"}, {phSulfide, "O'Neill 2021"},
        {phSulfate, "Ca sulphate"},             {phQuartz, "Plechov et al 2023"},
        {phOrthoclase, "Nathan & VanKirk 1978"}, {phZircon, "Pure Zircon"},
        {phApatite, "Pure Apatite"}};
    for (auto [phase, name] : models) {
        Fractionation_Models[phase] = PhaseModels(phase).getModelByName(name);
        ASSERT_NE(Fractionation_Models[phase], nullptr) << name;
    }
}

// The lines of a pane as one text, each ended by CR LF as the result files are.
inline std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

class ControllerRunTest : public RunStateTest {
protected:
    void SetUp() override {
        RunStateTest::SetUp();
        CreateModelRegistry();
        MoleConversions = &conv;
        OxidationState = &redox;
    }
    void TearDown() override {
        TerminateCalculations();
        WaitForCalculations();
        MoleConversions = nullptr;
        OxidationState = nullptr;
        FreeModelRegistry();
        RunStateTest::TearDown();
    }
    // The program's settings as a new user starts with them (result files in
    // the scratch folder, elements and cumulates written too), on the MORB.
    void ProgramDefaultsOnMorb() {
        FillTemplates();
        ApplyResetDefaults();
        ApplyProgramDefaults(dir.dir());
        Options.ExportFile = true;
        Options.OutputElementsToFiles = true;
        Options.OutputCumulateToFiles = true;
        Default_Assemblage.Data = {MORB()};
        Default_Assemblage.Name = "MORB";
    }

    // The short olivine and profile runs on the MORB on screen, and a data
    // file of two MORB analyses, S1 and S2.
    void ShortRunsOnMorbAndTwoAnalyses() {
        ShortOlivineRunSettings();
        ShortProfileRunSettings();
        Default_Assemblage.Name = "MORB";
        Default_Assemblage.Data = {MORB()};
        DataFile_Assemblages.clear();
        for (const char* name : {"S1", "S2"}) {
            TAssemblage s;
            s.Name = name;
            s.Data = {MORB()};
            s.Data[0].Name = name;
            DataFile_Assemblages.push_back(s);
        }
    }

    // A short diffusion-profile run of the inclusion MI-7: a 50 micron
    // inclusion cooled by 20 C in steps of 0.002, 20 % re-equilibration,
    // 100 C/day, reheating (when ticked) to 1300 C.
    void ShortProfileRunSettings() {
        Profile_Assemblage = Inclusion("MI-7", 0, 0);
        TProfileParameters& pc = Frac_Param.profile_conditions;
        pc.Cool_int = 20;
        pc.size = 50;
        pc.step = 0.002;
        pc.Reeq_Perc = 20;
        pc.Cool_Rate = 100;
        pc.T_reheat = 1300;
    }

    // The program's settings for a short run with olivine ("Ford et al. 1983")
    // the only mineral: the program's accuracies, the QFM buffer with the
    // Borisov 2018 and O'Neill 2022 models, an output every 1 %, a stop at 3 %,
    // result files with ';' and ',' of the whole file in the scratch folder.
    void ShortOlivineRunSettings() {
        TParameters& p = Frac_Param;
        p.CalcStep = 0.5;
        ApplyDefaultAccuracies(p);
        p.fugacity.buffer = true;
        p.fugacity.ModFor_Fe_Oxidation = dynamic_cast<TOxidationModel*>(
            MeltOxidationModels->getByName(TModelOxidation_Borisov2018::ModelName));
        p.fugacity.ModFor_S_Oxidation = dynamic_cast<TOxidationModel*>(
            MeltOxidationModels->getByName(TModelOxidation_Oneill2022::ModelName));
        p.fugacity.NBuf = FindBuffer("QFM");
        p.output_conditions.IntofFrac = 1;
        p.output_conditions.OutputFrac = true;
        p.stop_conditions.LastFrac = 3;
        p.stop_conditions.StopFrac = true;
        p.OlivModels.Kd = 0.3;
        p.OlivModels.CForKd = -1.204;
        Options.ReferenceBuffer = "QFM";
        Options.CSV_Delimiter = ';';
        Options.DecimalSeparator = ',';
        Options.ExportFile = true;
        Options.WholeFile = true;
        Options.OutputElementsToFiles = true;
        Options.OutputCumulateToFiles = true;
        Options.Initial_Dir = dir.dir();
        Options.Default_prefix = "Klv_Otpt";
        for (int i = 1; i <= MineralsNo; ++i) {
            SetofMineralOptions[i].Frac_Percent = 100;
            for (int e = 1; e <= ModelElementsNo; ++e) SetofMineralOptions[i].TraceCalcMethod[e] = "Kd";
        }
        Fractionation_Models[phOlivine] = PhaseModels(phOlivine).getModelByName(TModelOlivine_Ford1983::Name);
        Selected_Volatiles = {vO};
    }

    // The lines of a result file in the scratch folder.
    std::vector<std::string> Lines(const std::string& name) { return CrLfLines(ReadBytes(dir.file(name))); }

    ScratchDir dir;
    TMoleConversions conv;
    TOxidationState redox;
    TWindowLinkRecorder window;
    TScopedWindowLink link{window};
};

}  // namespace klv::test
