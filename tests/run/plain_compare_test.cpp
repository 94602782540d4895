// Every speed shortcut must give the bits of the plain computation. Each
// set-up below is run twice in one process, first with the shortcuts on and
// then with them off (as KELVATUN_PLAIN=1 runs), and everything the user gets
// is compared byte for byte: every result file (a row at every step, numbers
// in full precision), the report pane, the debug pane and the message boxes.
// The set-ups are those where a shortcut has been seen to move a result: the
// redox loop, the liquidus searches of models with several roots, closed-system
// redox with the redox-dependent minerals, the oxides that read lg fO2, the
// quartz liquidus with its water saturation, the fluid models' failures and
// the state a fluid model carries from one call to the next.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/model_base.h"
#include "core/model_registry.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "engine/mla_reverse_common.h"
#include "files/data_file.h"
#include "models/melt/buffers.h"
#include "models/melt/fluid_composition.h"
#include "models/melt/oxidation_models.h"
#include "program/program_defaults.h"
#include "program/settings_rules.h"
#include "run/calc_thread.h"
#include "controller_run_support.h"
#include "support/scoped_shortcuts.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

namespace fs = std::filesystem;

using Texts = std::map<std::string, std::string>;

TAnalysis Andesite() {
    return Melt("Andesite", {61.10, 0.94, 17.29, 2.42, 4.14, 0.13, 3.33, 6.54, 3.57, 1.55, 0.21, 0.00});
}

// A wet rhyolite: 6 wt% H2O and 2000 ppm CO2.
TAnalysis Rhyolite() {
    TAnalysis melt = Melt("Rhyolite", {75.50, 0.10, 12.80, 0.40, 0.80, 0.05, 0.10, 0.70, 3.90, 4.60, 0.02, 0.00});
    melt.Volatiles[vH].value = 6.0;
    melt.Volatiles[vCplus].value = 2000;
    return melt;
}

// The fluid of "Holloway & Blank 1994" whose calls that ask for no fluid
// (the quartz's water saturation on its copy, the first fluid) fail as well:
// each raises the failure count that the model carries to its next call,
// without a text, so that the count rises between the run's own fluid calls.
class TCopyCallsFailFluid : public TModelFluid_Holloway94 {
public:
    bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid,
                                   int fluid_requested) override {
        const bool result =
            TModelFluid_Holloway94::get_Melt_Volatiles_at_Sat(Assemblage, T, per_melt, per_fluid, fluid_requested);
        if (fluid_requested == 0) ++Fail_count;
        return result;
    }
};

TModel* Named(int phase, std::string_view name) { return PhaseModels(phase).getModelByName(std::string(name)); }

// The first line where two texts differ, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
    const std::vector<std::string> la = CrLfLines(a), lb = CrLfLines(b);
    const std::size_t n = std::min(la.size(), lb.size());
    for (std::size_t i = 0; i < n; ++i)
        if (la[i] != lb[i]) return "line " + std::to_string(i + 1) + ":\n  on:  " + la[i] + "\n  off: " + lb[i];
    return "line counts " + std::to_string(la.size()) + " / " + std::to_string(lb.size());
}

class PlainComparison : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ProgramDefaultsOnMorb();
        for (int i = 1; i <= MineralsNo; ++i) Fractionation_Models[i] = nullptr;  // each set-up names its own
    }
    void TearDown() override { ControllerRunTest::TearDown(); }
    // The shortcut switch as found (KELVATUN_PLAIN), put back after the test.
    const test::TScopedShortcuts shortcutsAsFound_{ShortcutsOn()};

    // A row in the result files at every step, until Percent.
    void EveryStepTo(double Step, double Percent) {
        Frac_Param.CalcStep = Step;
        Frac_Param.output_conditions = TOutput_conditions{};
        Frac_Param.output_conditions.OutputFrac = true;
        Frac_Param.output_conditions.IntofFrac = Step / 10;
        Frac_Param.stop_conditions = TStopConditions{};
        Frac_Param.stop_conditions.StopFrac = true;
        Frac_Param.stop_conditions.LastFrac = Percent;
    }

    void Use(int phase, std::string_view name) {
        Fractionation_Models[phase] = Named(phase, name);
        ASSERT_NE(Fractionation_Models[phase], nullptr) << name;
    }

    void FluidSaturation(std::string_view name) {
        Frac_Param.ModFor_Fluid_Saturation = MeltSaturationModels->getModelByName(std::string(name));
        ASSERT_NE(Frac_Param.ModFor_Fluid_Saturation, nullptr) << name;
        Use(phFluid, FluidModelNameFor(name));
    }

    // A wet rhyolite at 3 kbar with plagioclase, orthoclase, "Plechov et al
    // 2023" quartz and fluid saturation by "Holloway & Blank 1994".
    void WetRhyoliteWithQuartz() {
        Default_Assemblage.Data = {Rhyolite()};
        Default_Assemblage.Name = "Rhyolite";
        Default_Assemblage.Parameters.pressure.value = 3.0;
        Fractionation_Models[phPlagioclase] = DefaultModelOf(phPlagioclase);
        Use(phOrthoclase, "Nathan & VanKirk 1978");
        Use(phQuartz, "Plechov et al 2023");
        FluidSaturation("Holloway & Blank 1994");
    }

    void Closed() {
        TFugacity_control& f = Frac_Param.fugacity;
        f.buffer = false;
        f.Fe_ratio = false;
        f.Fe3Fo = false;
        f.Fe3_separate = true;
    }

    // One run as the window starts it; everything it gave the user.
    Texts Run(const std::string& Calculation) {
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        window.Clear();
        EXPECT_TRUE(StartCalculations(Calculation));
        WaitForCalculations();
        Texts out;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.is_regular_file()) out[entry.path().filename().string()] = ReadBytes(entry.path().string());
        // The progress line comes after so many seconds of work: it is no result.
        std::vector<std::string> report = window.Texts(Kind::Output);
        std::erase_if(report, [](const std::string& l) { return l.rfind("Still working...", 0) == 0; });
        out["report pane"] = Joined(report);
        out["debug pane"] = Joined(window.Texts(Kind::DebugOutput));
        out["message boxes"] = Joined(window.Texts(Kind::LineMessage));
        return out;
    }

    // Runs the settings both ways and expects the same bytes everywhere; the
    // plain run's texts are returned.
    // MinRows: the rows of the main result file that the set-up reaches, so
    // that it still passes through the places where shortcuts have moved results.
    Texts ExpectBothWaysEqual(const std::string& Calculation, std::size_t MinRows) {
        NormaliseSettings();
        const auto start = std::chrono::steady_clock::now();
        SetShortcutsOn(true);
        const Texts on = Run(Calculation);
        SetShortcutsOn(false);
        const Texts off = Run(Calculation);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        RecordProperty("seconds", std::to_string(seconds));  // both runs, in the XML report

        std::vector<std::string> a, b;
        for (const auto& f : on) a.push_back(f.first);
        for (const auto& f : off) b.push_back(f.first);
        EXPECT_EQ(a, b);
        const std::string main = "Klv_Otpt_" + std::string(Calculation == "MLA" ? "MLA" : "FRAC") + "__.csv";
        EXPECT_TRUE(on.count(main) && CrLfLines(on.at(main)).size() >= MinRows + 1) << main << " is short";
        for (const auto& [name, bytes] : on) {
            if (off.count(name)) {
                EXPECT_TRUE(off.at(name) == bytes) << name << " differs at " << FirstDifference(bytes, off.at(name));
            }
        }
        return off;
    }
};

// The dry MORB with olivine, plagioclase and clinopyroxene by their default
// models: the redox loop of every mineral in every step.
TEST_F(PlainComparison, DryMorbOlivinePlagioclaseClinopyroxene) {
    for (int phase : {phOlivine, phPlagioclase, phClinopyroxene}) Fractionation_Models[phase] = DefaultModelOf(phase);
    EveryStepTo(0.5, 30);
    ExpectBothWaysEqual("Fractional", 60);
}

// A whole data file, its analyses computed side by side: each worker asks the
// one switch.
TEST_F(PlainComparison, WholeFileOfBasalts) {
    for (int phase : {phOlivine, phPlagioclase, phClinopyroxene}) Fractionation_Models[phase] = DefaultModelOf(phase);
    ASSERT_TRUE(ReadDataFile(FixturePath("golden_ten_basalts.csv")));
    Options.DataFromFile = true;
    Options.WholeFile = true;
    EveryStepTo(0.5, 8);
    ExpectBothWaysEqual("Fractional", 100);
}

// A whole data file (a picrobasalt, a basalt, an andesite, a dacite and a
// rhyolite) with the fourteen-phase set-up and a mixed fluid, computed side by
// side: every shortcut of every phase on melts from mafic to felsic.
TEST_F(PlainComparison, WholeFileFourteenPhases) {
    ASSERT_TRUE(ReadDataFile(FixturePath("fourteen_phase_file.csv")));
    Options.DataFromFile = true;
    Options.WholeFile = true;
    Default_Assemblage.Parameters.pressure.value = 2.0;
    FluidSaturation("Iacono-Marziano et al. 2012");
    ASSERT_NO_FATAL_FAILURE(UseFourteenPhaseModels());
    EveryStepTo(0.1, 5);
    ExpectBothWaysEqual("Fractional", 100);
}

// "Nielsen 1985" clinopyroxene has several liquidus roots on an andesite at 5
// kbar; Ford olivine competes with it for the liquidus.
TEST_F(PlainComparison, AndesiteNielsenClinopyroxeneAtFiveKbar) {
    Default_Assemblage.Data = {Andesite()};
    Default_Assemblage.Name = "Andesite";
    Default_Assemblage.Parameters.pressure.value = 5.0;
    Use(phOlivine, "Ford et al. 1983");
    Use(phClinopyroxene, "Nielsen 1985");
    EveryStepTo(0.25, 45);
    ExpectBothWaysEqual("Fractional", 100);
}

// The redox-dependent "Bychkov et al. 2023" pigeonite and orthopyroxene with
// the melt closed for oxygen: their liquidus reads the redox engine's state.
TEST_F(PlainComparison, AndesiteBychkovPyroxenesClosedForOxygen) {
    Default_Assemblage.Data = {Andesite()};
    Default_Assemblage.Name = "Andesite";
    Use(phOlivine, "Ford et al. 1983");
    Use(phPigeonite, "Bychkov et al. 2023");
    Use(phOrthopyroxene, "Bychkov et al. 2023");
    Closed();
    EveryStepTo(0.25, 16);
    ExpectBothWaysEqual("Fractional", 45);
}

// The liquidus assemblage over every model of every mineral ("Select All"),
// with the "Ariskin & Barmina 1999" oxides that read lg fO2.
TEST_F(PlainComparison, LiquidusAssemblageOverAllModels) {
    for (const auto& set : Mineral_Models)
        for (const auto& m : set->models())
            if (auto* model = dynamic_cast<TModel*>(m.get())) model->inCalculations_MLA = true;
    for (int phase : {phOlivine, phPlagioclase, phClinopyroxene}) Fractionation_Models[phase] = DefaultModelOf(phase);
    Use(phIlmenite, "Ariskin & Barmina 1999");
    Use(phMagnetite, "Ariskin & Barmina 1999");
    ASSERT_TRUE(ReadDataFile(FixturePath("golden_mla.csv")));
    Options.DataFromFile = true;
    Options.WholeFile = true;
    ExpectBothWaysEqual("MLA", 4);
}

// The arc basalt with fourteen phases, quartz among them, and the mixed fluid
// of "Hughes et al. 2024" at 3 kbar.
TEST_F(PlainComparison, FourteenPhaseArcBasaltWithQuartzAndMixedFluid) {
    constexpr int tNi = 7, tCu = 8, tZr = 14;  // places in the trace-element list
    TAnalysis melt = ArcBasalt();
    melt.Trace_elements[tNi].value = 150;
    melt.Trace_elements[tCu].value = 100;
    melt.Trace_elements[tZr].value = 100;
    Default_Assemblage.Data = {melt};
    Default_Assemblage.Name = "ArcBasalt";
    Default_Assemblage.Parameters.pressure.value = 3.0;
    Selected_Traces = {tNi, tCu, tZr};
    FluidSaturation("Hughes et al. 2024");
    ASSERT_NO_FATAL_FAILURE(UseFourteenPhaseModels());
    EveryStepTo(0.1, 1.5);
    ExpectBothWaysEqual("Fractional", 15);
}

// A wet rhyolite with "Holloway & Blank 1994" at 3 kbar, which ends after a
// few steps with the fluid model's failure: a failure must be reported as the
// plain computation reports it.
TEST_F(PlainComparison, RhyoliteHollowayBlank) {
    WetRhyoliteWithQuartz();
    EveryStepTo(0.5, 20);
    const Texts plain = ExpectBothWaysEqual("Fractional", 10);
    EXPECT_NE(plain.at("message boxes").find("Cannot determine equilibrium fluid composition using Holloway & Blank 1994"),
              std::string::npos);
}

// The same rhyolite with a fluid model whose calls on the quartz's copy fail
// between the run's own calls: a quartz liquidus answered from memory must
// leave the count as the call would have.
TEST_F(PlainComparison, RhyoliteFluidFailingOnTheQuartzCopies) {
    WetRhyoliteWithQuartz();
    TCopyCallsFailFluid fluid;
    Fractionation_Models[phFluid] = &fluid;
    EveryStepTo(0.5, 20);
    const Texts plain = ExpectBothWaysEqual("Fractional", 2);
    EXPECT_NE(plain.at("message boxes").find("Cannot determine equilibrium fluid composition using Holloway & Blank 1994"),
              std::string::npos);
    Fractionation_Models[phFluid] = nullptr;
}

}  // namespace
