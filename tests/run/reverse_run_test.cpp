// Whole reverse-crystallisation runs through the controller: the result
// tables of three samples, and the run description and step report of a
// fixed run as golden text.

#include <gtest/gtest.h>

#include <algorithm>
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
