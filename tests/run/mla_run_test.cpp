// Whole melt-liquidus-assemblage runs through the controller: the refusal
// without a silicate or oxide model, and a data file of 100 analyses with
// every olivine, plagioclase and clinopyroxene model of the program.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../engine/liquidus_test_support.h"
#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "engine/mla_thread.h"
#include "models/melt/buffers.h"
#include "models/melt/fluid_saturation.h"
#include "models/melt/oxidation_state.h"
#include "program/model_registry.h"
#include "run/calc_thread.h"
#include "run/mla_file_output.h"
#include "controller_run_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

// "Select All": every model of every mineral set takes part in the run.
void SelectEveryMineralModel() {
    for (const auto& set : Mineral_Models)
        for (const auto& m : set->models())
            if (auto* model = dynamic_cast<TModel*>(m.get())) model->inCalculations_MLA = true;
}

// A picrite melt of the given oxides (wt%, in the table's order) and water.
TAssemblage PicriteWith(const double (&oxides)[12], double H2O) {
    TAssemblage picrite;
    picrite.Name = "Picrite";
    TAnalysis melt = NewAnalysis("Melt", picrite.Name);
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = oxides[i - 1];
    melt.Volatiles[vH].value = H2O;  // H2O wt%
    picrite.Data = {melt};
    return picrite;
}

class MLARun : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        SmallRunParameters(Frac_Param);
        SmallRunOptions(Options, SetofMineralOptions);
        Options.WholeFile = true;
        Options.OutputElementsToFiles = true;
        Options.Initial_Dir = dir.dir();
        Options.Default_prefix = "Klv_Otpt";
        Selected_Volatiles = {vO};
        for (const auto& set : Mineral_Models)
            for (const auto& m : set->models())
                if (auto* model = dynamic_cast<TModel*>(m.get())) model->inCalculations_MLA = false;
        TAssemblage onScreen;
        onScreen.Name = "OnScreen";
        onScreen.Data = {BasaltMelt("OnScreen")};
        Default_Assemblage = onScreen;
    }

    // A liquidus-assemblage run with the given fluid-saturation and fluid models.
    void RunWithFluidSaturation(const char* Saturation, const char* Fluid) {
        Frac_Param.ModFor_Fluid_Saturation = MeltSaturationModels->getModelByName(Saturation);
        Fractionation_Models[phFluid] = PhaseModels(phFluid).getModelByName(Fluid);
        ASSERT_NE(Frac_Param.ModFor_Fluid_Saturation, nullptr) << Saturation;
        ASSERT_NE(Fractionation_Models[phFluid], nullptr) << Fluid;
        ASSERT_TRUE(StartCalculations("MLA"));
        WaitForCalculations();
        Fractionation_Models[phFluid] = nullptr;
    }
};

TEST_F(MLARun, WithoutASilicateOrOxideModelTheRunIsRefusedAndOldFilesStay) {
    const std::string old = dir.file("Klv_Otpt_MLA__.csv");
    WriteHeaderFile(old, "old");
    ASSERT_TRUE(StartCalculations("MLA"));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage),
              std::vector<std::string>{"Please choose at least one model for at least one silicate or oxide mineral "
                                       "before starting calculations"});
    EXPECT_EQ(Lines("Klv_Otpt_MLA__.csv"), std::vector<std::string>{"old"});
}

TEST_F(MLARun, OneHundredAnalysesWithEveryOlivinePlagioclaseAndClinopyroxeneModel) {
    int models = 0;
    for (int phase : {phOlivine, phPlagioclase, phClinopyroxene})
        for (const auto& m : PhaseModels(phase).models())
            if (auto* model = dynamic_cast<TModel*>(m.get())) {
                model->inCalculations_MLA = true;
                ++models;
            }
    // A model that never finds a liquidus.
    StandInMineral* failing =
        PhaseModels(phOlivine).emplace<StandInMineral>(phOlivine, "Failing olivine", "FailOlv ", 1400, 0.9);
    failing->FailLiquidus = true;
    failing->inCalculations_MLA = true;
    ++models;

    DataFile_Assemblages.clear();
    for (int k = 0; k < 100; ++k) {
        TAssemblage s;
        s.Name = "S" + std::to_string(k + 1);
        s.Data = {BasaltMelt(s.Name, 6.0 + 0.06 * k)};
        DataFile_Assemblages.push_back(s);
    }
    ASSERT_TRUE(StartCalculations("MLA"));
    WaitForCalculations();

    const std::size_t fluidModels = MLAFluidSaturationModels().size();
    for (const char* table : {"Klv_Otpt_MLA__.csv", "Klv_Otpt_MLA__EL.csv"}) {
        SCOPED_TRACE(table);
        const std::vector<std::string> rows = Lines(table);
        ASSERT_EQ(rows.size(), 101u);
        const std::vector<std::string> header = Fields(rows[0], ',');
        EXPECT_EQ(header.back(), "Sample");
        // The melt, 4 fields of pressure, redox and cotectics, two per model, one per fluid model, the name.
        const std::size_t melt = header.size() - 5 - 2 * static_cast<std::size_t>(models) - fluidModels;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const std::vector<std::string> f = Fields(rows[r], ',');
            ASSERT_EQ(f.size(), header.size()) << rows[r];
            EXPECT_EQ(f.back(), "S" + std::to_string(r));
            // The failing model is the last of the olivine set.
            const std::size_t at = melt + 4 + 2 * static_cast<std::size_t>(PhaseModels(phOlivine).count() - 1);
            EXPECT_EQ(header[at], "T FailOlv ");
            EXPECT_EQ(f[at], "N/A");
            EXPECT_EQ(f[at + 1], "N/A");
        }
    }
    // The run-parameter file and the olivine table.
    EXPECT_EQ(Lines("Klv_Otpt_MLA___calc_param.csv").at(1), "Estimation of Melt liquidus assemblage");
    EXPECT_TRUE(std::filesystem::exists(dir.file("Klv_Otpt_MLA_Olv.csv")));
    const std::vector<std::string> out = window.Texts(Kind::Output);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[1], "****************** New calculation ********************");
}

}  // namespace

namespace {

TEST_F(MLARun, FugacityCellOfTheMainTables) {
    TAnalysis melt = BasaltMelt("S1");
    melt.Val[oFe2O3] = 1;
    InstallRunSettings(CaptureRunSettings());
    struct Case {
        double shift;
        const char* cell;
    };
    for (const Case& c : {Case{0, "QFM"}, Case{-1.5, "QFM-1.5"}, Case{0.25, "QFM+0.3"}}) {
        Calc_Param.fugacity.BufShift = c.shift;
        EXPECT_EQ(MLAFugacityCell(melt), c.cell);
    }
    Calc_Param.fugacity.Fe_ratio = true;
    EXPECT_EQ(MLAFugacityCell(melt), "n.d.");
    Calc_Param.fugacity.Fe_ratio = false;
    melt.Val[oFe2O3] = 0;
    EXPECT_EQ(MLAFugacityCell(melt), "n.d.");
}

TEST_F(MLARun, RunDescriptionAndHeaderOfAFixedRun) {
    TModel* ford = PhaseModels(phOlivine).getModelByName("Ford et al. 1983");
    ford->inCalculations_MLA = true;
    TModel* ariskin = PhaseModels(phOlivine).getModelByName("Ariskin et al. 1993");
    ariskin->inCalculations_MLA = true;
    SetofMineralOptions[phOlivine].Pressure_correction = true;
    SetofMineralOptions[phOlivine].Pressure_correction_coeff = 5;
    Options.WholeFile = false;
    ASSERT_TRUE(StartCalculations("MLA"));
    WaitForCalculations();
    const std::string S = PhaseModels(phOlivine).nameShort;
    const std::vector<std::string> description = {
        "",
        "****************** New calculation ********************",
        "",
        "Estimation of Melt liquidus assemblage",
        "Phases and models chosen for calculations are:",
        "   " + S + ": Ford et al. 1983, Ariskin et al. 1993",
        "    When applicable, the correction for the effect of pressure on " + S +
            " pseudo-liquidus temperature is: 5 deg / kbar",
        "Fe2O3 in the melt is calculated using QFM buffer of oxygen fugacity",
        "  following the model of Borisov et al. 2018",
        "Sulfur speciation in the melt is calculated using the model of " + Frac_Param.fugacity.ModFor_S_Oxidation->name,
        "Fluid saturation of the melt is calculated using the model of ",
        "Sulfide saturation of the melt is calculated using the model of ",
        "Sulfate saturation of the melt is calculated using the model of ",
        "Apatite saturation of the melt is calculated using the model of ",
        "Zircon saturation of the melt is calculated using the model of ",
        "Pressure = 0.001 kbar",
        std::string(133, '_'),
        "",
        "The composition(s) will be adjusted for the chosen oxidation state, checked for fluid sulfide/sulfate, "
        "apatite and zircon saturation, and recalculated to 100 wt%",
        "",
    };
    const std::vector<std::string> out = window.Texts(Kind::Output);
    ASSERT_GE(out.size(), description.size());
    for (std::size_t k = 0; k < description.size(); ++k) EXPECT_EQ(out[k], description[k]) << k;
    // The sample's report follows: its name after the rule.
    EXPECT_EQ(out[description.size() + 2], "OnScreen");

    const std::vector<std::string> rows = Lines("Klv_Otpt_MLA__.csv");
    ASSERT_EQ(rows.size(), 2u);
    std::string header = " SiO2, TiO2,Al2O3,Fe2O3,  FeO,  MnO,  MgO,  CaO, Na2O,  K2O, P2O5,Cr2O3,  O_wt%,P(kbar),"
                         "log(fO2),Pcalc_Kbar,H2Ocalc,T " + ford->nameShort + ",Fo " + ford->nameShort + ",T " +
                         ariskin->nameShort + ",Fo " + ariskin->nameShort + ",";
    for (const TModel* m : MLAFluidSaturationModels()) header += "P_Sat_" + m->nameShort + "_KBar,";
    EXPECT_EQ(rows[0], header + "Sample");
    const std::vector<std::string> f = Fields(rows[1], ',');
    EXPECT_EQ(f[13], "0.001");
    EXPECT_EQ(f[14], "QFM");
    EXPECT_EQ(f[15], "-1");
    EXPECT_EQ(f[16], "-1");
    EXPECT_EQ(f.back(), "OnScreen");
    // One olivine table, both models in it.
    const std::vector<std::string> olv = Lines("Klv_Otpt_MLA_Olv.csv");
    ASSERT_EQ(olv.size(), 3u);
    EXPECT_EQ(Fields(olv[1], ',').end()[-2], "Olv-" + ford->nameShort);
    EXPECT_EQ(Fields(olv[2], ',').end()[-2], "Olv-" + ariskin->nameShort);
}

}  // namespace

namespace {

TEST_F(MLARun, AnInterruptedRunLeavesWholeRows) {
    for (const auto& m : PhaseModels(phOlivine).models())
        if (auto* model = dynamic_cast<TModel*>(m.get())) model->inCalculations_MLA = true;
    DataFile_Assemblages.clear();
    for (int k = 0; k < 400; ++k) {
        TAssemblage s;
        s.Name = "S";
        s.Name += std::to_string(k + 1);  // appended: GCC 12 warns falsely of "S" + a string
        s.Data = {BasaltMelt(s.Name, 6.0 + 0.01 * k)};
        DataFile_Assemblages.push_back(s);
    }
    ASSERT_TRUE(StartCalculations("MLA"));
    while (Lines("Klv_Otpt_MLA__.csv").size() < 4 && CalculationsActive()) std::this_thread::yield();
    InterruptCalculations();
    WaitForCalculations();
    for (const char* table : {"Klv_Otpt_MLA__.csv", "Klv_Otpt_MLA__EL.csv"}) {
        const std::vector<std::string> rows = Lines(table);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_LT(rows.size(), 401u);
        const std::size_t fields = Fields(rows[0], ',').size();
        for (std::size_t r = 1; r < rows.size(); ++r) ASSERT_EQ(Fields(rows[r], ',').size(), fields) << rows[r];
    }
}

}  // namespace

namespace {

// Every fluid model ticked beside an olivine, for a wet CO2-bearing basalt and
// each solubility model the user can choose: a fluid model that does not pair
// with the chosen one costs only its own fields, and every analysis gets its row.
TEST_F(MLARun, EveryFluidModelTickedWithEachSolubilityModelGivesARow) {
    SelectEveryMineralModel();
    for (const auto& m : PhaseModels(phFluid).models())
        if (auto* model = dynamic_cast<TModel*>(m.get())) model->inCalculations_MLA = true;
    TAssemblage wet;
    wet.Name = "Wet";
    wet.Data = {BasaltMelt("Wet")};
    wet.Data[0].Volatiles[vH].value = 3.0;       // H2O wt%
    wet.Data[0].Volatiles[vCplus].value = 1000;  // CO2 ppm
    wet.Parameters.pressure.value = 0.3;         // kbar: saturated with H2O alone too
    Options.WholeFile = false;
    Default_Assemblage = wet;
    Selected_Volatiles = {vH, vCplus, vO};
    for (double co2 : {1000.0, 0.0})
    for (TModel* saturation : MLAFluidSaturationModels()) {
        SCOPED_TRACE(saturation->name + ", CO2 " + std::to_string(co2));
        Default_Assemblage.Data[0].Volatiles[vCplus].value = co2;
        window.Clear();
        Frac_Param.ModFor_Fluid_Saturation = saturation;
        Fractionation_Models[phFluid] = PhaseModels(phFluid).getModelByName(FluidModelNameFor(saturation->name));
        ASSERT_TRUE(StartCalculations("MLA"));
        WaitForCalculations();
        for (const std::string& box : window.Texts(Kind::LineMessage))
            EXPECT_EQ(box.find("Please report"), std::string::npos) << box;
        const std::vector<std::string> rows = Lines("Klv_Otpt_MLA__.csv");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(Fields(rows[1], ',').back(), "Wet");
    }
    Fractionation_Models[phFluid] = nullptr;
}

}  // namespace

namespace {

// A picrite with 1 wt% H2O at 1 bar: at its liquidus "Holloway & Blank 1994
// (H2O)" leaves its range within the pressures its search tries; those have no
// number, and the law answers below them as the other water laws do (they give
// 0.05-0.16 kbar), with no line of failure and no box.
// Keeps, at the line of the saturation pressures, the assemblage, the melt and
// the temperature the searches ran on.
struct SaturationSearchState : TWindowLinkRecorder {
    void AddLineToOutput(const std::string& NewLine) override {
        if (NewLine.rfind("Saturation pressure (Kbar): ", 0) == 0 && MLAThread != nullptr) {
            assemblage = MLAThread->Current_Assemblage;
            melt = MLAThread->FirstPassMelt;
            T = MLAThread->LiquidusT;
        }
        TWindowLinkRecorder::AddLineToOutput(NewLine);
    }
    TAssemblage assemblage;
    TAnalysis melt{};
    double T = 0;
};

TEST_F(MLARun, EverySaturationPressureModelAnswersForAWetPicrite) {
    const double oxides[12] = {45.57, 1.86, 9.98, 2.08, 9.33, 0.18, 19.66, 8.12, 1.56, 0.29, 0.20, 0.20};
    Default_Assemblage = PicriteWith(oxides, 1);
    Options.WholeFile = false;
    Selected_Volatiles = {vH, vO};
    SelectEveryMineralModel();
    SaturationSearchState state;
    {
        TScopedWindowLink scoped(state);
        ASSERT_NO_FATAL_FAILURE(
            RunWithFluidSaturation("Iacono-Marziano et al. 2012", "Iacono-Marziano et al. 2012"));
    }
    EXPECT_EQ(state.Texts(Kind::LineMessage), std::vector<std::string>{});
    for (const std::string& line : state.Texts(Kind::Output))
        EXPECT_EQ(line.find("gives no saturation pressure"), std::string::npos) << line;
    const std::vector<std::string> rows = Lines("Klv_Otpt_MLA__.csv");
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<std::string> header = Fields(rows[0], ',');
    const std::vector<std::string> f = Fields(rows[1], ',');
    ASSERT_EQ(f.size(), header.size());
    const auto at = static_cast<std::size_t>(
        std::find(header.begin(), header.end(), "P_Sat_" + MeltSaturationModels->getModelByName(
                                                                 "Holloway & Blank 1994 (H2O)")->nameShort + "_KBar") -
        header.begin());
    ASSERT_LT(at, f.size());
    const double P = std::stod(f[at]);
    EXPECT_GT(P, 0.05);
    EXPECT_LT(P, 0.16);

    // The answer is the root of the search: on the melt and at the liquidus
    // the search ran on, the residual it reads (the melt's water after the
    // split at a pressure, less its water) changes sign across the root
    // within the search's precision, a tenth of at most 3 bar. The file holds
    // the root raised by 1.1 precisions, as for a first fluid, to 1 bar.
    ASSERT_GT(state.T, 1000.0);
    TakeRunSettings();
    auto& law = dynamic_cast<TModel_FluidSaturation&>(
        *MeltSaturationModels->getModelByName("Holloway & Blank 1994 (H2O)"));
    TAssemblage searched = state.assemblage;
    SetPhaseAnalysis(searched, NewAnalysis(Phase_Names[phFluid], searched.Name), Phase_Names[phFluid]);
    SetPhaseAnalysis(searched, state.melt, Phase_Names[phMelt]);
    double root = 0;
    {
        TAssemblage w = searched;
        law.Get_Sat_Pressure(w, state.T, root, 0);
    }
    const auto residual = [&](double Pt) {
        TAssemblage w = searched;
        law.Flag_FindSolution = true;
        double r = Pt;
        law.Get_Sat_Pressure(w, state.T, r, 0);
        law.Flag_FindSolution = false;
        return r;
    };
    EXPECT_LT(residual(root - 0.3), 0.0) << root;
    EXPECT_GT(residual(root + 0.3), 0.0) << root;
    const double precision = std::min(3.0, root * Frac_Param.Fluid_OVerSat_Adj_factor);
    EXPECT_NEAR(P * 1000, root + 1.1 * precision, 0.5 + 0.001 * root);
}

// A wet picrite at 1 kbar over every mineral model, fluid saturation by
// "Holloway & Blank 1994 (H2O)": at the highest liquidus (olivine "Putirka
// 2005 (A-B)", 1580 C) the law's molecular water reaches 1 at the top of the
// pressures the saturation search tries (1.0185 at 28005 bar), where the
// speciation has no solution. Those pressures have no number; the search
// finds the saturation pressure below them and the analysis gets its row.
TEST_F(MLARun, APicriteWhoseSearchPassesTheRangeOfTheHollowayWaterLawGetsItsRow) {
    const double oxides[12] = {46.0, 0.8, 10.0, 0.0, 11.0, 0.18, 20.0, 9.0, 1.5, 0.3, 0.0, 0.0};
    TAssemblage picrite = PicriteWith(oxides, 3);
    picrite.Data[0].Volatiles[vCplus].value = 1000;  // CO2 ppm
    picrite.Parameters.pressure.value = 1.0;
    Default_Assemblage = picrite;
    Options.WholeFile = false;
    SelectEveryMineralModel();
    Frac_Param.fugacity.buffer = true;
    Frac_Param.fugacity.NBuf = FindBuffer("QFM");
    ASSERT_NO_FATAL_FAILURE(RunWithFluidSaturation("Holloway & Blank 1994 (H2O)", "Pure H2O"));

    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    for (const std::string& line : window.Texts(Kind::Output)) {
        EXPECT_EQ(line.find("Please report"), std::string::npos) << line;
        EXPECT_EQ(line.find("outside the range"), std::string::npos) << line;
    }
    const std::vector<std::string> rows = Lines("Klv_Otpt_MLA__.csv");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Fields(rows[1], ',').size(), Fields(rows[0], ',').size());
}

}  // namespace
