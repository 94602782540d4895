// Whole reverse-crystallisation runs through the controller: the result
// tables of three samples, the run description and step report of a fixed
// run as golden text, and runs started as the window starts them: the
// liquidus of a mineral whose model fails, and apatite that cannot saturate a
// rhyolite.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../engine/liquidus_test_support.h"
#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/olivine.h"
#include "program/model_registry.h"
#include "program/program_defaults.h"
#include "program/settings_rules.h"
#include "run/calc_thread.h"
#include "run/reverse_file_output.h"
#include "controller_run_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

class ReverseRun : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        SmallRunParameters(Frac_Param);
        SmallRunOptions(Options, SetofMineralOptions);
        Frac_Param.CalcStep = 1;
        Frac_Param.stop_conditions.StopFrac = true;
        Frac_Param.stop_conditions.LastFrac = 3;
        Frac_Param.output_conditions.OutputFrac = true;
        Frac_Param.output_conditions.IntofFrac = 1;
        Options.WholeFile = true;
        Options.OutputElementsToFiles = true;
        Options.Initial_Dir = dir.dir();
        Options.Default_prefix = "Klv_Otpt";
        Options.UseComponentsOnScreen = true;
        Selected_Volatiles = {vO};
        Fractionation_Models[phOlivine] = PhaseModels(phOlivine).getModelByName(TModelOlivine_Ford1983::Name);
        TAssemblage onScreen;
        onScreen.Name = "OnScreen";
        onScreen.Data = {BasaltMelt("OnScreen")};
        Default_Assemblage = onScreen;
        DataFile_Assemblages.clear();
        for (const char* name : {"R1", "R2", "R3"}) {
            TAssemblage s;
            s.Name = name;
            s.Data = {BasaltMelt(name, 7.0)};
            DataFile_Assemblages.push_back(s);
        }
    }
};

TEST_F(ReverseRun, ThreeSamplesWriteWholeRowsToEveryTable) {
    ASSERT_TRUE(StartCalculations("Reverse"));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    for (const char* table : {"Klv_Otpt_REV__.csv", "Klv_Otpt_REV__EL.csv", "Klv_Otpt_REV_Olv.csv",
                              "Klv_Otpt_REV_Olv_EL.csv"}) {
        SCOPED_TRACE(table);
        const std::vector<std::string> rows = Lines(table);
        ASSERT_GE(rows.size(), 10u);
        const std::vector<std::string> header = Fields(rows[0], ',');
        EXPECT_EQ(header.back(), "Sample");
        std::vector<std::string> samples;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const std::vector<std::string> f = Fields(rows[r], ',');
            ASSERT_EQ(f.size(), header.size()) << rows[r];
            if (samples.empty() || samples.back() != f.back()) samples.push_back(f.back());
        }
        EXPECT_EQ(samples, (std::vector<std::string>{"R1", "R2", "R3"}));
    }
    const std::vector<std::string> main = Lines("Klv_Otpt_REV__.csv");
    EXPECT_EQ(main[0],
              " SiO2_melt, TiO2_melt,Al2O3_melt,Fe2O3_melt,  FeO_melt,  MnO_melt,  MgO_melt,  CaO_melt, Na2O_melt,  "
              "K2O_melt, P2O5_melt,Cr2O3_melt,  O_wt%_melt,Temperature,Temperature_Olv,Olv_Fo    ,Olv_Kd,Pressure(kbar),Lg(fO2),"
              "dQFM,density,Ln(viscosity),Starting_melt_%,Olv_%,Sample");
    // The start row: nothing added yet, the Kd column "-1".
    const std::vector<std::string> start = Fields(main[1], ',');
    EXPECT_EQ(start[16], "-1");
    EXPECT_EQ(start[22], "100");
    EXPECT_EQ(start[23], "0");
    EXPECT_EQ(Lines("Klv_Otpt_REV___calc_param.csv").at(1), "Modelling reverse of fractional crystallisation");
}

TEST_F(ReverseRun, RunDescriptionAndStepReportOfAFixedRun) {
    Options.WholeFile = false;
    Frac_Param.stop_conditions.LastFrac = 1;
    Frac_Param.stop_conditions.StopMgO = true;
    Frac_Param.stop_conditions.LastMgO = 20;
    SetofMineralOptions[phOlivine].Pressure_correction = true;
    SetofMineralOptions[phOlivine].Pressure_correction_coeff = 5;
    Options.ApplyCorrectionsToALLModels = true;
    ASSERT_TRUE(StartCalculations("Reverse"));
    WaitForCalculations();
    ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const std::vector<std::string> out = window.Texts(Kind::Output);
    const std::vector<std::string> description = {
        "",
        "****************** New calculation ********************",
        "",
        "Modelling reverse of fractional crystallisation",
        "Phases chosen for calculations are:",
        "   Olv",
        "   The model used for Olv is: Ford et al. 1983",
        "    The correction for the effect of pressure on Olv liquidus temperature is: 5 deg / kbar",
        "Fe2O3 in the melt is calculated using QFM buffer of oxygen fugacity",
        "   following the model of Borisov et al. 2018",
        "Sulfur speciation in the melt is calculated using the model of " + Frac_Param.fugacity.ModFor_S_Oxidation->name,
        "Fluid saturation of the melt is calculated using the model of ",
        "Sulfide saturation of the melt is calculated using the model of ",
        "Sulfate saturation of the melt is calculated using the model of ",
        "Apatite saturation of the melt is calculated using the model of ",
        "Zircon saturation of the melt is calculated using the model of ",
        "Initial Pressure = 0.001 kbar",
        "   During calculations Pressure is kept constant",
        "Melt density is calculated following the model of Iacovino & Till 2019",
        "Melt viscosity is calculated following the model of Giordano & Dingwell 2003",
        "Parameters to stop calculations at:",
        "   Final melt MgO content: 20 wt%",
        "   Final degree of fractionation: 1 %",
        "The amount of a mineral phase which will be added to",
        "   100% of melt on each step is:    1 %",
    };
    ASSERT_GE(out.size(), description.size());
    for (std::size_t k = 0; k < description.size(); ++k) EXPECT_EQ(out[k], description[k]) << k;

    // The start section follows, then the step reports.
    EXPECT_EQ(out[description.size()], std::string(139, '_'));
    EXPECT_EQ(out[description.size() + 2],
              "The starting composition \"OnScreen\" has been adjusted for the chosen oxidation state, checked for "
              "fluid, sulfide/sulfate, apatite and zircon saturation, and recalculated to 100 wt%");
    std::string rule;
    for (int k = 0; k < 70; ++k) rule += k < 69 ? "_ " : "_";
    const auto step = std::find(out.begin(), out.end(), rule);
    ASSERT_NE(step, out.end());
    // The first step report: the rule, a blank line, the header, the melt and olivine lines, the parameters,
    // temperatures, proportions and properties.
    ASSERT_GE(out.end() - step, 10);
    EXPECT_EQ(step[1], " ");
    EXPECT_EQ(step[2], "           SiO2  TiO2 Al2O3 Fe2O3   FeO   MnO   MgO   CaO  Na2O   K2O  P2O5 Cr2O3");
    EXPECT_EQ(step[3].rfind("Melt     ", 0), 0u);
    EXPECT_EQ(step[4].rfind("Olv      ", 0), 0u);
    EXPECT_EQ(step[5].rfind("Fo= ", 0), 0u) << step[5];
    EXPECT_NE(step[5].find(" Kd(Olv-Melt)= "), std::string::npos);
    EXPECT_EQ(step[6].rfind("T=", 0), 0u);
    EXPECT_NE(step[6].find(" (Olv); Lg(fO2)="), std::string::npos) << step[6];
    EXPECT_NE(step[6].find(" dQFM=0.00;"), std::string::npos) << step[6];
    EXPECT_EQ(step[7], "Proportions (wt%) : The starting melt 100.000");
    EXPECT_EQ(step[8].rfind("Pressure: 0.001 kbar; Density: ", 0), 0u) << step[8];
}

}  // namespace

namespace {

TEST_F(ReverseRun, ARefusedSampleEndsTheSeries) {
    DataFile_Assemblages[1].Data[0].Volatiles[vH].value = 10000;  // wet, and no fluid model
    ASSERT_TRUE(StartCalculations("Reverse"));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage),
              std::vector<std::string>{"Please choose a model for calculating fluid composition before starting "
                                       "calculations"});
    const std::vector<std::string> rows = Lines("Klv_Otpt_REV__.csv");
    ASSERT_GE(rows.size(), 2u);
    for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(Fields(rows[r], ',').back(), "R1");
}

}  // namespace

namespace {

// The column of a header label; fails the test when there is none.
std::size_t Column(const std::vector<std::string>& header, const std::string& label) {
    const auto at = std::find(header.begin(), header.end(), label);
    EXPECT_NE(at, header.end()) << label;
    return static_cast<std::size_t>(at - header.begin());
}

double Number(const std::string& cell) { return std::stod(cell); }

TEST_F(ReverseRun, TheStartRowHoldsTheStartingMeltsDensityAndViscosity) {
    ASSERT_TRUE(StartCalculations("Reverse"));
    WaitForCalculations();
    ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    for (const char* table : {"Klv_Otpt_REV__.csv", "Klv_Otpt_REV__EL.csv"}) {
        SCOPED_TRACE(table);
        const std::vector<std::string> rows = Lines(table);
        ASSERT_GE(rows.size(), 3u);
        const std::vector<std::string> header = Fields(rows[0], ',');
        const std::size_t density = Column(header, "density"), viscosity = Column(header, "Ln(viscosity)");
        int starts = 0;
        for (std::size_t r = 1; r + 1 < rows.size(); ++r) {
            const std::vector<std::string> f = Fields(rows[r], ','), next = Fields(rows[r + 1], ',');
            if (r > 1 && Fields(rows[r - 1], ',').back() == f.back()) continue;
            ++starts;
            // The start row and the first step's row hold the same melt at the same
            // temperature (nothing has been added yet), so the same properties: a
            // basalt melt of about 2.6-2.8 g/cm3 and ln(poise) of a few units at its
            // liquidus, never the 0 and 0 (0 g/cm3, 1 poise) of properties not worked out.
            EXPECT_EQ(f[density], next[density]) << rows[r];
            EXPECT_EQ(f[viscosity], next[viscosity]) << rows[r];
            EXPECT_GT(Number(f[density]), 2.5) << rows[r];
            EXPECT_LT(Number(f[density]), 2.9) << rows[r];
            EXPECT_GT(Number(f[viscosity]), 1.0) << rows[r];
            EXPECT_LT(Number(f[viscosity]), 12.0) << rows[r];
        }
        EXPECT_EQ(starts, 3);
    }
}

// A mineral whose model puts its liquidus at or below 0 C has no liquidus: it
// is never the mineral added back, however low, and its liquidus is "n.d." in
// the table and "N/A" in the report, never a number.
TEST_F(ReverseRun, ALiquidusAtOrBelowZeroCelsiusIsNeitherChosenNorWrittenAsANumber) {
    Options.WholeFile = false;
    Fractionation_Models[phPlagioclase] =
        PhaseModels(phPlagioclase).emplace<StandInMineral>(phPlagioclase, "Frozen plag", "FrzPlg  ", 250.0, 0.7);
    ASSERT_TRUE(StartCalculations("Reverse"));
    WaitForCalculations();
    ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const std::vector<std::string> rows = Lines("Klv_Otpt_REV__.csv");
    ASSERT_GE(rows.size(), 3u);
    const std::vector<std::string> header = Fields(rows[0], ',');
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string> f = Fields(rows[r], ',');
        EXPECT_EQ(f[Column(header, "Temperature_Plg")], "n.d.") << rows[r];
        EXPECT_EQ(f[Column(header, "Temperature")], f[Column(header, "Temperature_Olv")]) << rows[r];
        EXPECT_EQ(f[Column(header, "Plg_%")], "0") << rows[r];
    }
    const std::vector<std::string> out = window.Texts(Kind::Output);
    const auto line = std::find_if(out.begin(), out.end(), [](const std::string& l) { return l.rfind("T=", 0) == 0; });
    ASSERT_NE(line, out.end());
    EXPECT_NE(line->find(" (Olv);"), std::string::npos) << *line;
    EXPECT_NE(line->find(" TPlg=N/A"), std::string::npos) << *line;
}

// Runs set up as a new user starts them: the program's defaults, the models
// chosen, the window's settings rules.
class ReverseRunAsStarted : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ProgramDefaultsOnMorb();
    }
    void Sample(const TAnalysis& melt, double kbar) {
        Default_Assemblage.Data = {melt};
        Default_Assemblage.Name = melt.Name;
        Default_Assemblage.Parameters.pressure.value = kbar;
    }
    void StopAt(double percent) {
        Frac_Param.CalcStep = 0.5;
        Frac_Param.stop_conditions = TStopConditions{};
        Frac_Param.stop_conditions.StopFrac = true;
        Frac_Param.stop_conditions.LastFrac = percent;
        Frac_Param.output_conditions = TOutput_conditions{};
        Frac_Param.output_conditions.OutputFrac = true;
        Frac_Param.output_conditions.IntofFrac = 1;
    }
    void Run(const std::string& calculation) {
        NormaliseSettings();
        ASSERT_TRUE(StartCalculations(calculation));
        WaitForCalculations();
    }
    // The fluid by "Iacono-Marziano et al. 2012", the sulfide by the default model, the sulfate.
    void VolatilePhases() {
        Frac_Param.ModFor_Fluid_Saturation = MeltSaturationModels->getModelByName("Iacono-Marziano et al. 2012");
        Fractionation_Models[phFluid] = PhaseModels(phFluid).getModelByName(FluidModelNameFor("Iacono-Marziano et al. 2012"));
        Fractionation_Models[phSulfide] = DefaultModelOf(phSulfide);
        Fractionation_Models[phSulfate] = dynamic_cast<TModel*>(PhaseModels(phSulfate).item(0));
        ASSERT_NE(Fractionation_Models[phFluid], nullptr);
        ASSERT_NE(Fractionation_Models[phSulfide], nullptr);
        ASSERT_NE(Fractionation_Models[phSulfate], nullptr);
    }
};

// An andesite without Cr2O3: the spinel model ("Ariskin & Nikolaev 1996") finds
// no liquidus without Cr and the spinel leaves the run at once. Both tables
// write the absent mark for its liquidus, never a liquidus of 0 K (-273.15).
TEST_F(ReverseRunAsStarted, TheLiquidusOfAMineralThatLeftTheRunIsWrittenAsAbsent) {
    Sample(Melt("Andesite", {61.10, 0.94, 17.29, 2.42, 4.14, 0.13, 3.33, 6.54, 3.57, 1.55, 0.21, 0.00}), 2.0);
    ASSERT_NO_FATAL_FAILURE(UseFourteenPhaseModels());
    StopAt(2);
    for (const char* calculation : {"Reverse", "Fractional"}) {
        SCOPED_TRACE(calculation);
        window.Clear();
        ASSERT_NO_FATAL_FAILURE(Run(calculation));
        ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
        const std::vector<std::string> rows =
            Lines(std::string(calculation) == "Reverse" ? "Klv_Otpt_REV__.csv" : "Klv_Otpt_FRAC__.csv");
        ASSERT_GE(rows.size(), 3u);
        const std::vector<std::string> header = Fields(rows[0], ',');
        const std::size_t spinel = Column(header, "Temperature_Spl");
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const std::vector<std::string> f = Fields(rows[r], ',');
            ASSERT_EQ(f.size(), header.size());
            EXPECT_EQ(f[spinel], "-1") << r;
            // Every liquidus column holds a temperature above 0 C, the absent mark or "n.d.".
            for (std::size_t c = 0; c < header.size(); ++c) {
                if (header[c].rfind("Temperature", 0) == 0 && f[c] != "-1" && f[c] != "n.d.") {
                    EXPECT_GT(Number(f[c]), 0.0) << header[c] << " row " << r;
                }
            }
        }
    }
}

// The rhyolite of a reverse run with "Pure Apatite": 0.03 wt% P2O5 and 0.8 wt%
// CaO. By "Tollari et al. 2006" its apatite saturation lies far above what
// apatite itself holds (43.16 wt% P2O5: Ca5(PO4)3 with half an oxygen,
// 1.5 x 141.94 / (5 x 56.08 + 1.5 x 141.94)), so no mixture of it with
// apatite reaches saturation: dry and wet, at 2 kbar and at 1 bar, the run
// goes on without apatite and says why, instead of mixing in more than the
// whole melt of apatite and ending on a melt with every other content below 0.
TEST_F(ReverseRunAsStarted, ARhyoliteThatApatiteCannotSaturateRunsOnWithoutApatite) {
    struct Case {
        const char* what;
        double H2O;
        double kbar;
    };
    for (const Case& c : {Case{"dry, 2 kbar", 0, 2.0}, Case{"wet, 1 bar", 4.0, 0.001}}) {
        SCOPED_TRACE(c.what);
        window.Clear();
        TAnalysis rhyolite = Melt("rhyolite", {75.50, 0.10, 12.80, 0.40, 0.80, 0.05, 0.10, 0.80, 3.90, 4.60, 0.03, 0.00});
        rhyolite.Volatiles[vH].value = c.H2O;
        Sample(rhyolite, c.kbar);
        for (int phase : {phOlivine, phPlagioclase, phClinopyroxene}) Fractionation_Models[phase] = DefaultModelOf(phase);
        ASSERT_NO_FATAL_FAILURE(VolatilePhases());
        Fractionation_Models[phApatite] = PhaseModels(phApatite).getModelByName("Pure Apatite");
        Frac_Param.ModFor_Ap_Saturation = MeltSaturationModels->getModelByName("Tollari et al. 2006");
        ASSERT_NE(Fractionation_Models[phApatite], nullptr);
        StopAt(3);
        ASSERT_NO_FATAL_FAILURE(Run("Reverse"));
        EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
        const std::vector<std::string> rows = Lines("Klv_Otpt_REV__.csv");
        ASSERT_GE(rows.size(), 5u);  // the start, the first step, 1 %, 2 %, 3 %
        const std::vector<std::string> header = Fields(rows[0], ',');
        const std::vector<std::string> start = Fields(rows[1], ',');
        EXPECT_EQ(start[Column(header, "Apt_%")], "0");
        EXPECT_EQ(start[Column(header, "Apt_Ca#Apt")], "-1");
        for (std::size_t r = 1; r < rows.size(); ++r)
            EXPECT_EQ(rows[r].find("NAN"), std::string::npos) << rows[r];
        const std::vector<std::string> out = window.Texts(Kind::Output);
        const auto notice = std::find_if(out.begin(), out.end(), [](const std::string& l) {
            return l.rfind("Apatite is not added back to rhyolite: by Tollari et al. 2006 the melt would be saturated "
                           "in apatite only at ",
                           0) == 0;
        });
        ASSERT_NE(notice, out.end());
        EXPECT_NE(notice->find(" wt% P2O5 (apatite itself holds 43.16 wt% P2O5): no mixture of the melt with "
                               "apatite reaches saturation. The run goes on without apatite while this holds."),
                  std::string::npos)
            << *notice;
    }
}

}  // namespace

namespace {

// A ridge basalt with 1200 ppm S taken back with every mineral by the first
// model of its list, the fluid by "Iacono-Marziano et al. 2012", apatite by
// "Tollari et al. 2006" and zircon by "Crisp & Berry 2022", to 5 % in steps of
// 0.01 %. Quartz has the lowest liquidus (about 540 C), where the Tollari law
// gives about 0.08 wt% P2O5; on this melt its passes change the P2O5 fraction
// by about 1e-6 each, so the law ends after the first pass for one melt and
// after the sixteenth, 4 % lower, for the melt with 2.6e-7 of apatite added.
// The run keeps the melt at apatite saturation to the stop: every row's P2O5
// lies within that spread of the law's value for its melt and temperature,
// where the melt without the apatite added would fall some 20 % below it.
TEST_F(ReverseRunAsStarted, ABasaltWithEveryPhaseKeepsApatiteAtSaturationToTheStop) {
    TAnalysis morb = Melt("MORB-EPR", {50.40, 1.60, 14.70, 0.00, 10.20, 0.19, 7.50, 11.60, 2.90, 0.14, 0.16, 0.04});
    morb.Volatiles[vH].value = 0.24;
    morb.Volatiles[vCplus].value = 100;
    morb.Volatiles[vSminus].value = 1200;
    Sample(morb, 1.0);
    for (int phase = 1; phase <= MineralsNo; ++phase) {
        Fractionation_Models[phase] = dynamic_cast<TModel*>(PhaseModels(phase).item(0));
        ASSERT_NE(Fractionation_Models[phase], nullptr) << phase;
    }
    ASSERT_NO_FATAL_FAILURE(VolatilePhases());
    Fractionation_Models[phSulfide] = dynamic_cast<TModel*>(PhaseModels(phSulfide).item(0));
    Frac_Param.ModFor_Ap_Saturation = MeltSaturationModels->getModelByName("Tollari et al. 2006");
    Frac_Param.ModFor_Zr_Saturation = MeltSaturationModels->getModelByName("Crisp & Berry 2022");
    ASSERT_NE(Frac_Param.ModFor_Ap_Saturation, nullptr);
    ASSERT_NE(Frac_Param.ModFor_Zr_Saturation, nullptr);
    Frac_Param.stop_conditions.StopFrac = true;
    Frac_Param.stop_conditions.LastFrac = 5;
    ASSERT_NO_FATAL_FAILURE(Run("Reverse"));
    ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const std::vector<std::string> rows = Lines("Klv_Otpt_REV__.csv");
    ASSERT_EQ(rows.size(), 8u);  // the header, the start, the first step, 1 % to 5 %
    const std::vector<std::string> header = Fields(rows[0], ',');
    const std::vector<std::string> last = Fields(rows.back(), ',');
    EXPECT_GE(Number(last[Column(header, "Qtz_%")]), 4.9);
    // Oxide molar masses, in the order of the melt columns SiO2 ... Cr2O3.
    const double M[12] = {60.08, 79.87, 101.96, 159.69, 71.85, 70.94, 40.30, 56.08, 61.98, 94.20, 141.94, 151.99};
    double apatite = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        const std::vector<std::string> f = Fields(rows[r], ',');
        double n[12], sum = 0;
        for (int k = 0; k < 12; ++k) 
            sum += n[k] = Number(f[Column(header, std::string(Oxide_Labels[k + 1]) + "_melt")]) / M[k];
        const double T = Number(f[Column(header, "Temperature")]) + 273.15;
        // The law: ln(100 X_P2O5) = 2/3 (T (0.0247 - 1.2868 / (139 - 100 X_SiO2)) - 5 ln(100 X_CaO)).
        const double law = std::exp(2.0 / 3.0 * (T * (0.0247 - 1.2868 / (139 - 100 * n[0] / sum)) -
                                                 5 * std::log(100 * n[7] / sum))) / 100;
        const double ratio = n[10] / sum / law;
        EXPECT_GT(ratio, 0.9);
        EXPECT_LT(ratio, 1.01);
        const double added = Number(f[Column(header, "Apt_%")]);
        EXPECT_GE(added, apatite);
        apatite = added;
    }
    EXPECT_GT(apatite, 0.01);
}

}  // namespace
