// Liquidus corrections, liquidus temperatures with the exclusion of failing
// minerals, the melt redox loop, the choice of the liquidus mineral, the melt's
// lg fO2 and the phase compositions, on a prepared run state with small test
// models of known liquidus and composition.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "core/window_link_recorder.h"
#include "engine/frac_thread.h"
#include "support/analysis_bits.h"
#include "support/scoped_shortcuts.h"
#include "models/melt/fluid_composition.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"

using namespace klv;

namespace {

using Kind = TWindowLinkRecorder::TCallKind;

// A mineral model with a fixed liquidus and a fixed composition.
class LiquidusTestMineral : public TModel {
public:
    LiquidusTestMineral(int phase, double liquidus) : phase_(phase), liquidus_(liquidus) {
        name = "Test " + std::string(Phase_Names[phase]);
        nameShort = "Test    ";
    }

    int phase_;
    double liquidus_;
    bool failT = false;
    bool failComposition = false;
    std::string noteT;            // left in Error_Message by a successful liquidus
    std::string noteComposition;  // left by a successful composition
    std::string errorText;        // added to the run's error text by a successful liquidus
    // The liquidus calls the run's fluid model on a copy of the assemblage,
    // as the water saturation of the quartz does.
    bool asksFluid = false;
    // The composition parameters returned in turn (the last one repeats).
    std::vector<double> minals{0.9};
    int temperatureCalls = 0;
    std::string lastCaller;
    std::vector<double> compositionTemperatures;

    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override {
        ++temperatureCalls;
        lastCaller = caller;
        if (failT) {
            Error_Message = "No liquidus for " + name;
            throw EModelError_GetT();
        }
        T = liquidus_;
        if (TModel* fluid = Calc_Fractionation_Models[phFluid]; asksFluid && fluid) {
            TAssemblage copy = Assemblage;
            double per_melt = 1.0, per_fluid = 0.0;
            fluid->get_Melt_Volatiles_at_Sat(copy, T, per_melt, per_fluid, 0);
        }
        if (!noteT.empty()) Error_Message = noteT;
        ErrorMessage += errorText;
    }

    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& minal) override {
        compositionTemperatures.push_back(T);
        if (failComposition) {
            Error_Message = "No composition for " + name;
            throw EModelError_GetComposition();
        }
        TAnalysis a = NewAnalysis(Phase_Names[phase_], Assemblage.Name);
        a.Val[oSiO2] = 0.6;
        a.Val[oMgO] = 1.1;
        a.Val[oFeO] = 0.2;
        SetPhaseAnalysis(Assemblage, a, Phase_Names[phase_]);
        const std::size_t k = compositionTemperatures.size() - 1;
        minal = minals[k < minals.size() ? k : minals.size() - 1];
        if (!noteComposition.empty()) Error_Message = noteComposition;
    }
};

// A fluid model that brings a fixed fluid into the assemblage.
class LiquidusTestFluid : public TModel {
public:
    bool ok = true;
    double amount = 0.01;
    double C = 0.02, H = 0.1;
    double lastT = 0;

    bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid,
                                   int) override {
        lastT = T;
        if (!ok) return false;
        TAnalysis f = NewAnalysis(Phase_Names[phFluid], Assemblage.Name);
        f.Volatiles[vCplus].value = C;
        f.Volatiles[vH].value = H;
        SetPhaseAnalysis(Assemblage, f, Phase_Names[phFluid]);
        per_melt -= amount;
        per_fluid += amount;
        return true;
    }
};

// A mixed fluid model whose calls change the state it carries to its next
// call as a test says, without a text (a failure that raises the count, a
// copy without a fluid that starts it afresh).
class CarriedStateFluid : public TMixedFluidModel {
public:
    CarriedStateFluid() : TMixedFluidModel("Test mixed fluid", "TestMix ", "Test saturation", false) {}
    std::function<void(TMixedFluidModel&)> onCall = [](TMixedFluidModel&) {};
    int calls = 0;
    bool get_Melt_Volatiles_at_Sat(TAssemblage&, double, double&, double&, int) override {
        ++calls;
        onCall(*this);
        return true;
    }
    std::vector<double> State() const {
        return {static_cast<double>(Fail_count), Prev_dP, Prev_dP_ratio, SwitchedToPureH2O ? 1.0 : 0.0,
                CO2_low_Limit, H2O_low_limit};
    }
};

class FracLiquidusTest : public ::testing::Test {
    // The shortcut switch as found (KELVATUN_PLAIN), put back after the test.
    const test::TScopedShortcuts shortcutsAsFound_{ShortcutsOn()};

protected:
    TWindowLinkRecorder link;
    TScopedWindowLink scopedLink{link};
    TMoleConversions conversions;
    TOxidationState redox;
    TFracThread fr;
    std::vector<std::unique_ptr<TModel>> models;
    TModelOxidation_Jugo2009 jugo;
    TModelOxidation_Kress1991 kress;

    void SetUp() override {
        FillTemplates();
        CreateModelRegistry();
        MoleConversions = &conversions;
        OxidationState = &redox;
        Calc_Param = TParameters{};
        Calc_Options = TOptions{};
        Calc_Fractionation_Models.fill(nullptr);
        Selected_Traces.clear();
        Selected_Volatiles = {vH, vSminus, vSplus, vO};
        DeveloperMode = false;
        GetT_Counter = 0;
        ErrorMessage.clear();

        Calc_Options.ReferenceBuffer = "Ni-NiO";
        Calc_Param.Fe3accuracy = 1e-6;
        Calc_Param.fugacity.buffer = true;
        Calc_Param.fugacity.NBuf = Buffer("QFM");
        Calc_Param.fugacity.BufShift = 0;
        Calc_Param.fugacity.ModFor_Fe_Oxidation = &kress;
        redox.FO2Init(Calc_Param);

        fr.Current_Assemblage.Name = "S1";
        fr.Current_Assemblage.Parameters.pressure.value = 1000;  // bar
        TAnalysis melt = NewAnalysis("Melt", "S1");
        const double atoms[13] = {0, 0.83, 0.0125, 0.29, 0.0125, 0.125, 0.0014, 0.25, 0.21, 0.08, 0.004, 0.0014, 0};
        for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = atoms[i];
        conversions.Calculate_O_atomic(melt, "test", 0, true);
        fr.Current_Assemblage.Data = {melt};
        fr.melt_index = 0;
        fr.per_eq[0] = 1;
    }

    void TearDown() override {
        Calc_Fractionation_Models.fill(nullptr);
        MoleConversions = nullptr;
        OxidationState = nullptr;
        FreeModelRegistry();
        Selected_Volatiles.clear();
        DeveloperMode = false;
        ErrorMessage.clear();
    }

    static TBufferModel* Buffer(std::string_view name) {
        return dynamic_cast<TBufferModel*>(BufferModels->getItem(name));
    }

    LiquidusTestMineral& AddMineral(int phase, double liquidus) {
        auto m = std::make_unique<LiquidusTestMineral>(phase, liquidus);
        LiquidusTestMineral& ref = *m;
        Calc_Fractionation_Models[phase] = m.get();
        fr.MineralHasModel[phase] = true;
        models.push_back(std::move(m));
        return ref;
    }

    TAnalysis& Melt() { return fr.Current_Assemblage.Data[0]; }
};

// ---- liquidus corrections --------------------------------------------------------

TEST_F(FracLiquidusTest, CorrectionsFollowTheSwitchesAndTheModelsOwnAllowances) {
    // Melt H 0.2 atoms: W = 0.2 * (1.008 + 8) = 1.8016 wt% H2O; P = 2000 bar.
    // Power form 40 w^0.7 -> 60.39776285245655 K; pressure 3.5 K/kbar * 1.999 kbar = 6.9965 K.
    struct Case {
        bool pCorr, h2oCorr, pAllow, h2oAllow, all;
        double expectP, expectH2O;
    };
    const Case cases[] = {
        {true, true, false, false, false, 6.9965, 60.39776285245655},
        {true, true, true, true, false, 0, 0},  // the model covers both itself
        {true, true, true, true, true, 6.9965, 60.39776285245655},  // applied to all models
        {false, false, false, false, true, 0, 0},
        {true, false, false, true, false, 6.9965, 0},
        {false, true, true, false, false, 0, 60.39776285245655},
    };
    Melt().Volatiles[vH].value = 0.2;
    fr.Current_Assemblage.Parameters.pressure.value = 2000;
    LiquidusTestMineral& ol = AddMineral(phOlivine, 1500);
    for (const Case& c : cases) {
        ol.pressure_allow = c.pAllow;
        ol.h2o_allow = c.h2oAllow;
        Calc_Options.ApplyCorrectionsToALLModels = c.all;
        TMineralOptions& o = fr.Mineral_Options[phOlivine];
        o.Pressure_correction = c.pCorr;
        o.Pressure_correction_coeff = 3.5;
        o.H2O_correction = c.h2oCorr;
        o.ModForH2O_corr = TModelForH2O_Corrections::Power_f;
        o.H2O_correction_A = 40;
        o.H2O_correction_B = 0.7;
        fr.dT_P[phOlivine] = fr.dT_H2O[phOlivine] = -1;
        fr.GetTCorrections(fr.Current_Assemblage);
        EXPECT_NEAR(fr.dT_P[phOlivine], c.expectP, 1e-12);
        EXPECT_NEAR(fr.dT_H2O[phOlivine], c.expectH2O, 1e-10);
    }
}

TEST_F(FracLiquidusTest, CorrectionsSkipSaturationPhasesMineralsWithoutModelAndDryMelts) {
    AddMineral(phSulfide, 1500);
    AddMineral(phPlagioclase, 1500);
    for (int i : {phSulfide, phClinopyroxene, phPlagioclase}) {
        fr.Mineral_Options[i].Pressure_correction = true;
        fr.Mineral_Options[i].Pressure_correction_coeff = 5;
        fr.Mineral_Options[i].H2O_correction = true;
        fr.dT_P[i] = 7;
        fr.dT_H2O[i] = 7;
    }
    fr.GetTCorrections(fr.Current_Assemblage);
    EXPECT_EQ(fr.dT_P[phSulfide], 7);
    EXPECT_EQ(fr.dT_H2O[phSulfide], 7);
    EXPECT_EQ(fr.dT_P[phClinopyroxene], 7);
    EXPECT_NEAR(fr.dT_P[phPlagioclase], 5 * 0.999, 1e-12);
    EXPECT_EQ(fr.dT_H2O[phPlagioclase], 0);  // no H in the melt
}

// ---- one mineral's liquidus and its exclusion ---------------------------------------

TEST_F(FracLiquidusTest, MineralLiquidusTakesItsCorrectionsAndCountsTheCall) {
    LiquidusTestMineral& ol = AddMineral(phOlivine, 1500);
    ol.noteT = "a note";
    fr.dT_H2O[phOlivine] = 30;
    fr.dT_P[phOlivine] = 4;
    fr.GetMineralT(fr.Current_Assemblage, phOlivine);
    EXPECT_EQ(fr.RawModelT[phOlivine], 1500);
    EXPECT_EQ(fr.Temperature[phOlivine], 1474);
    EXPECT_EQ(GetT_Counter, 1);
    EXPECT_EQ(ol.lastCaller, "Fr");
    EXPECT_TRUE(ol.Error_Message.empty());
    EXPECT_EQ(link.CallCount(), 0u);  // the note reaches the debug pane only in developer mode

    DeveloperMode = true;
    fr.GetMineralT(fr.Current_Assemblage, phOlivine);
    EXPECT_EQ(link.Texts(Kind::DebugOutput), std::vector<std::string>{"a note"});
}

TEST_F(FracLiquidusTest, FailingMineralIsExcludedWithTwoLinesAndHalvedTemperatures) {
    LiquidusTestMineral& ol = AddMineral(phOlivine, 1500);
    AddMineral(phPlagioclase, 1450);
    ol.failT = true;
    fr.Temperature[phOlivine] = 1400;
    fr.RawModelT[phOlivine] = 1420;
    fr.Crystallised[phOlivine] = fr.MineralInvolvedCurrent[phOlivine] = true;
    EXPECT_THROW(fr.GetMineralT(fr.Current_Assemblage, phOlivine), EModelError_GetT);
    EXPECT_EQ(link.Texts(Kind::Output), (std::vector<std::string>{" ", "No liquidus for Test Olivine"}));
    EXPECT_EQ(fr.Temperature[phOlivine], 700);
    EXPECT_EQ(fr.RawModelT[phOlivine], 710);
    EXPECT_TRUE(fr.OutputNow);
    EXPECT_TRUE(fr.mineral_excluded[phOlivine]);
    EXPECT_FALSE(fr.MineralHasModel[phOlivine]);
    EXPECT_FALSE(fr.Crystallised[phOlivine]);
    EXPECT_FALSE(fr.MineralInvolvedCurrent[phOlivine]);
    EXPECT_TRUE(ol.Error_Message.empty());
}

TEST_F(FracLiquidusTest, LastSilicateOrOxideExcludedEndsWithNoMineralsLeft) {
    AddMineral(phSulfide, 1500);  // a saturation phase does not count
    LiquidusTestMineral& spl = AddMineral(phSpinel, 1500);
    spl.failT = true;
    EXPECT_THROW(fr.GetMineralT(fr.Current_Assemblage, phSpinel), ENoMineralsLeft);
    EXPECT_EQ(link.Count(Kind::Output), 2u);
    EXPECT_TRUE(fr.mineral_excluded[phSpinel]);
}

// ---- the liquidus mineral ------------------------------------------------------------

TEST_F(FracLiquidusTest, TmaxPicksTheHighestLiquidusAndTheLowerPhaseOnTies) {
    Calc_Param.fugacity.BufShift = 1.5;
    AddMineral(phOlivine, 1400);
    AddMineral(phPlagioclase, 1450);
    AddMineral(phClinopyroxene, 1450);  // equal to plagioclase: plagioclase stays
    AddMineral(phSulfide, 2000);        // saturation phases are never liquidus minerals
    LiquidusTestMineral& spl = AddMineral(phSpinel, 1600);
    spl.failT = true;  // excluded on the way; the others go on
    fr.Temperature[phQuartz] = 999;
    fr.RawModelT[phQuartz] = 999;

    fr.Tmax(true);
    EXPECT_EQ(fr.CurrentMineralNumber, phPlagioclase);
    EXPECT_EQ(fr.Temperature[phOlivine], 1400);
    EXPECT_EQ(fr.Temperature[phClinopyroxene], 1450);
    EXPECT_EQ(fr.Temperature[phSulfide], 0);
    EXPECT_EQ(fr.Temperature[phQuartz], 0);
    EXPECT_EQ(fr.RawModelT[phQuartz], 0);
    EXPECT_EQ(fr.Temperature[0], 0);
    EXPECT_EQ(fr.Temperature[phSpinel], 0);  // halved from the zero Tmax starts with
    EXPECT_TRUE(fr.mineral_excluded[phSpinel]);
    EXPECT_EQ(link.Count(Kind::Output), 2u);

    // The melt's lg fO2 is that of the liquidus mineral at its temperature.
    const double qfm = Buffer("QFM")->getLgfO2FromBuffer(0, 1450, 1000);
    const double nno = Buffer("Ni-NiO")->getLgfO2FromBuffer(0, 1450, 1000);
    EXPECT_NEAR(Current_LgfO2, qfm + 1.5, 1e-12);
    EXPECT_NEAR(fr.dQFM, 1.5, 1e-12);
    EXPECT_NEAR(fr.dNNO, qfm + 1.5 - nno, 1e-12);
}

TEST_F(FracLiquidusTest, TmaxLeavesTheMeltWithTheLiquidusMineralsRedoxSplit) {
    // Fixed Fe2/Fe3 = 5: the melt's iron becomes F/6 Fe3+ and 5F/6 Fe2+ whatever the mineral.
    Calc_Param.fugacity.Fe_ratio = true;
    Calc_Param.fugacity.Fe2_Fe3_const = 5;
    AddMineral(phOlivine, 1400);
    const double F = Melt().Val[oFe2O3] + Melt().Val[oFeO];
    fr.Tmax(false);
    EXPECT_EQ(fr.CurrentMineralNumber, phOlivine);
    EXPECT_NEAR(Melt().Val[oFe2O3], F / 6, 1e-15);
    EXPECT_NEAR(Melt().Val[oFeO], 5 * F / 6, 1e-15);
}

// Tmax starts every mineral's redox loop from the melt as it found it, and
// gives the same bits with the shortcuts on as off: with sulfur, with a trace
// element, and with a trace element of -0.0 (a value, not an absent one).
TEST_F(FracLiquidusTest, TmaxGivesTheSameBitsWithTheShortcutsOnAndOff) {
    Calc_Param.fugacity.ModFor_S_Oxidation = &jugo;
    Melt().Volatiles[vSminus].value = 0.006;
    Melt().Volatiles[vSplus].value = 0.004;
    AddMineral(phOlivine, 1400);
    AddMineral(phPlagioclase, 1450);
    AddMineral(phClinopyroxene, 1300);
    const TAssemblage start = fr.Current_Assemblage;
    const auto bits = [](const TAnalysis& a) { return test::AnalysisBits(a); };
    const double cases[] = {0.0, 1e-4, -0.0};
    for (const double trace : cases) {
        SCOPED_TRACE(trace);
        std::vector<std::vector<std::uint64_t>> melts;
        std::vector<TAnalysis> whole;
        std::vector<std::vector<double>> numbers;
        for (const bool on : {true, false}) {
            SetShortcutsOn(on);
            fr.Shortcuts.Reset();
            fr.Current_Assemblage = start;
            Melt().Trace_elements[5].value = trace;
            Current_LgfO2 = 0;
            // Twice: the second call is answered from the memo where the shortcuts are on.
            fr.Tmax(false);
            fr.Current_Assemblage = start;
            Melt().Trace_elements[5].value = trace;
            fr.Tmax(false);
            melts.push_back(bits(Melt()));
            whole.push_back(Melt());
            std::vector<double> n{static_cast<double>(fr.CurrentMineralNumber), Current_LgfO2, fr.dQFM, fr.dNNO};
            for (int i = 0; i <= MineralsNo; ++i) n.push_back(fr.Temperature[i]);
            numbers.push_back(n);
        }
        EXPECT_EQ(melts[0], melts[1]);
        EXPECT_EQ(whole[0], whole[1]);
        EXPECT_EQ(numbers[0], numbers[1]);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(whole[0].Trace_elements[5].value), std::bit_cast<std::uint64_t>(trace));
    }
}

TEST_F(FracLiquidusTest, ALiquidusAtOrBelowZeroCelsiusIsNoLiquidus) {
    struct Case {
        double raw, dH2O;
        bool noLiquidus;
    };
    LiquidusTestMineral& ol = AddMineral(phOlivine, 0);
    for (const Case& c : {Case{273.16, 0, false}, Case{273.15, 0, true}, Case{300, 30, true}, Case{-100, 0, true}}) {
        SCOPED_TRACE(c.raw);
        ol.liquidus_ = c.raw;
        fr.dT_H2O[phOlivine] = c.dH2O;
        fr.GetMineralT(fr.Current_Assemblage, phOlivine);
        EXPECT_EQ(fr.LiquidusNotFound[phOlivine], c.noLiquidus);
        if (c.noLiquidus) {
            EXPECT_THROW(fr.Tmax(false), ENoLiquidus);
        } else {
            EXPECT_NO_THROW(fr.Tmax(false));
        }
    }
    // A mineral below 0 C beside a liquidus mineral above it does not stop the run.
    ol.liquidus_ = 200;
    fr.dT_H2O[phOlivine] = 0;
    AddMineral(phPlagioclase, 1400);
    EXPECT_NO_THROW(fr.Tmax(false));
    EXPECT_EQ(fr.CurrentMineralNumber, phPlagioclase);
}

// A melt with a negative content is no result: the guard before every output
// stops the analysis. Round-off of a zero passes.
TEST_F(FracLiquidusTest, AMeltWithANegativeContentIsNoResult) {
    struct Case {
        const char* what;
        double FeO, S, MgO, H;
        const char* negative;  // empty: no stop
    };
    const Case cases[] = {
        {"sulfide sulfur with iron to hold it", 0.125, 0.003, 0.25, 0, ""},
        {"iron less than the sulfide sulfur", 0.002, 0.003, 0.25, 0, "FeO content (its iron is less than the sulfur it holds as FeS)"},
        {"negative MgO", 0.125, 0, -0.001, 0, "MgO content"},
        {"negative H", 0.125, 0, 0.25, -0.01, "H content"},
        {"round-off of a zero", 0.125, 0, -1e-14, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Melt().Val[oFeO] = c.FeO;
        Melt().Val[oMgO] = c.MgO;
        Melt().Volatiles[vSminus].value = c.S;
        Melt().Volatiles[vH].value = c.H;
        fr.per_eq[0] = 0.75;
        if (std::string(c.negative).empty()) {
            EXPECT_NO_THROW(fr.CheckFiniteState("the test"));
            continue;
        }
        try {
            fr.CheckFiniteState("the test");
            ADD_FAILURE() << "no stop";
        } catch (const ENoResult& e) {
            EXPECT_EQ(std::string(e.what()), "Sample \"S1\": the melt would hold a negative " + std::string(c.negative) +
                                                 " at 25.00 % crystallisation. Calculation stopped.");
        }
    }
}

TEST_F(FracLiquidusTest, TmaxWithEveryMineralFailingEndsWithNoMineralsLeft) {
    AddMineral(phOlivine, 1400).failT = true;
    AddMineral(phPlagioclase, 1450).failT = true;
    EXPECT_THROW(fr.Tmax(true), ENoMineralsLeft);
    EXPECT_EQ(link.Count(Kind::Output), 4u);
}

// ---- the redox loop ------------------------------------------------------------------

TEST_F(FracLiquidusTest, RedoxLoopConvergesOnAFixedIronRatio) {
    Calc_Param.fugacity.Fe_ratio = true;
    Calc_Param.fugacity.Fe2_Fe3_const = 5;
    LiquidusTestMineral& ol = AddMineral(phOlivine, 1400);
    const double F = Melt().Val[oFe2O3] + Melt().Val[oFeO];
    fr.GetFe2Fe3_S6(fr.Current_Assemblage, phOlivine, false);
    // One liquidus before the loop, one per pass (the first moves the iron, the
    // second finds it settled) and one at the end; the first pass's melt is
    // still the one solved before the loop, so its liquidus is not solved again
    // (a shortcut: with the shortcuts off it is).
    const int calls = ShortcutsOn() ? 3 : 4;
    EXPECT_EQ(ol.temperatureCalls, calls);
    EXPECT_EQ(GetT_Counter, calls);
    EXPECT_NEAR(Melt().Val[oFe2O3], F / 6, 1e-15);
    EXPECT_EQ(fr.Temperature[phOlivine], 1400);
    // The oxygen follows the new iron split.
    TAnalysis expected = Melt();
    conversions.Calculate_O_atomic(expected, "test", 0, true);
    EXPECT_EQ(Melt().Volatiles[vO].value, expected.Volatiles[vO].value);
}

// The first pass's liquidus is taken from the solve before the loop only where
// solving it again would give the same bits: not with the shortcuts off, not
// for an oxide (its liquidus may read the lg fO2 the pass has just changed),
// and not where a liquidus may read the redox engine's sums that the pass has
// just changed (the iron split is not computed from them).
TEST_F(FracLiquidusTest, FirstPassSolvesTheLiquidusAgainWhereTheLgfO2CouldMoveIt) {
    struct Case {
        const char* what;
        int phase;
        bool shortcuts, buffer;
        int calls;
    } cases[] = {
        {"a silicate", phOlivine, true, true, 3},
        {"the shortcuts off", phOlivine, false, true, 4},
        {"an oxide", phSpinel, true, true, 4},
        {"no buffer, a fixed ratio", phOlivine, true, false, 4},
    };
    const TAnalysis start = Melt();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Melt() = start;
        fr.Shortcuts.Reset();
        SetShortcutsOn(c.shortcuts);
        Calc_Param.fugacity.buffer = c.buffer;
        Calc_Param.fugacity.Fe_ratio = true;
        Calc_Param.fugacity.Fe2_Fe3_const = 5;
        LiquidusTestMineral& m = AddMineral(c.phase, 1400);
        fr.GetFe2Fe3_S6(fr.Current_Assemblage, c.phase, false);
        EXPECT_EQ(m.temperatureCalls, c.calls);
    }
}

// The same call on the same state is answered from memory, with the melt, the
// liquidus, lg fO2 and evaluation count a solve gives; whatever the call reads
// that differs, a solve that left a notice, or developer mode, asks the model again.
TEST_F(FracLiquidusTest, RedoxOfAnUnchangedStateIsNotSolvedAgain) {
    struct Case {
        const char* what;
        std::function<void(LiquidusTestMineral&)> before, between;
        bool solvedAgain;
    };
    const auto none = [](LiquidusTestMineral&) {};
    const Case cases[] = {
        {"nothing", none, none, false},
        {"another mineral's call", none,
         [this](LiquidusTestMineral&) {
             const TAnalysis melt = Melt();
             fr.GetFe2Fe3_S6(fr.Current_Assemblage, phPlagioclase, false);
             Melt() = melt;
         },
         false},
        {"a trace element", none,
         [this](LiquidusTestMineral&) { Melt().Trace_elements[5].value = 1e-9; }, true},
        {"the first undetermined flag", none, [this](LiquidusTestMineral&) { Melt().Und[1] = true; }, true},
        {"the last undetermined flag", none, [this](LiquidusTestMineral&) { Melt().Und[ElementsNo] = true; },
         true},
        {"a trace element of -0.0", none,
         [this](LiquidusTestMineral&) { Melt().Trace_elements[TracesNo].value = -0.0; }, true},
        {"the pressure", none,
         [this](LiquidusTestMineral&) { fr.Current_Assemblage.Parameters.pressure.value += 1; },
         true},
        {"the H2O correction", none, [this](LiquidusTestMineral&) { fr.dT_H2O[phOlivine] = 1; },
         true},
        {"a note of the model", [](LiquidusTestMineral& ol) { ol.noteT = "a note"; }, none, true},
        {"developer mode", [](LiquidusTestMineral&) { DeveloperMode = true; }, none, true},
        // A final box repeats a failure as often as the calls that found it.
        {"an error text added", [](LiquidusTestMineral& ol) { ol.errorText = "x"; }, none, true},
        {"the shortcuts off", [](LiquidusTestMineral&) { SetShortcutsOn(false); }, none, true},
        // Closed for oxygen, a liquidus that takes lg fO2 from the redox
        // engine reads the sums an earlier call left.
        {"a closed melt",
         [this](LiquidusTestMineral&) {
             Calc_Param.fugacity.buffer = false;
             Calc_Param.fugacity.Fe3_separate = true;
         },
         none, true},
        {"a fixed iron ratio",
         [this](LiquidusTestMineral&) {
             Calc_Param.fugacity.buffer = false;
             Calc_Param.fugacity.Fe_ratio = true;
         },
         none, true},
        // A liquidus may read the fluid beside the melt (the water saturation
        // of the quartz does): with a fluid the model is asked every time.
        {"the fluid beside the melt",
         [this](LiquidusTestMineral&) {
             TAnalysis fluid = MakeEmptyAnalysis();
             fluid.Phase = Phase_Names[phFluid];
             fluid.Volatiles[vH].value = 2;
             fr.Current_Assemblage.Data.push_back(fluid);
         },
         [this](LiquidusTestMineral&) { fr.Current_Assemblage.Data.back().Volatiles[vCplus].value = 0.1; }, true},
    };
    const TAnalysis start = Melt();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fr.Shortcuts.Reset();
        Melt() = start;
        fr.Current_Assemblage.Parameters.pressure.value = 1000;
        fr.dT_H2O[phOlivine] = 0;
        DeveloperMode = false;
        SetShortcutsOn(true);
        Calc_Param.fugacity.Fe3_separate = Calc_Param.fugacity.Fe_ratio = false;
        Calc_Param.fugacity.buffer = true;
        ErrorMessage.clear();
        LiquidusTestMineral& ol = AddMineral(phOlivine, 1400);
        AddMineral(phPlagioclase, 1300);
        c.before(ol);
        const int counter0 = GetT_Counter;
        fr.GetFe2Fe3_S6(fr.Current_Assemblage, phOlivine, false);
        const TAnalysis melt = Melt();
        const double T = fr.Temperature[phOlivine], lgfO2 = Current_LgfO2;
        const int calls = ol.temperatureCalls, counted = GetT_Counter - counter0;
        if (!c.solvedAgain) {
            ASSERT_NE(melt.Val[oFe2O3], start.Val[oFe2O3]);  // the loop moved the iron
        }

        Melt() = start;
        fr.Temperature[phOlivine] = 0;
        Current_LgfO2 = 0;
        c.between(ol);
        const int counter1 = GetT_Counter;
        fr.GetFe2Fe3_S6(fr.Current_Assemblage, phOlivine, false);
        EXPECT_EQ(ol.temperatureCalls > calls, c.solvedAgain);
        if (!c.solvedAgain) {
            EXPECT_EQ(Melt(), melt);
            EXPECT_EQ(fr.Temperature[phOlivine], T);
            EXPECT_EQ(Current_LgfO2, lgfO2);
            EXPECT_EQ(GetT_Counter - counter1, counted);
        }
    }
}

// With sulfur and a fluid held, the redox loop also moves the fluid's sulfur
// (here all of its H2S becomes SO2) and leaves the redox engine's sums: a call
// answered from memory leaves the melt, the fluid and the sums as the solve
// did; a call on a trial copy, the fluid, the share of fluid held, the run's
// pressure or the run's fluid model changed makes the model be asked again.
TEST_F(FracLiquidusTest, RedoxWithSulfurAndAFluidIsAnsweredFromMemoryOnlyForTheSameState) {
    const test::TScopedShortcuts shortcuts(true);
    Calc_Param.fugacity.BufShift = 6;
    Calc_Param.fugacity.ModFor_S_Oxidation = &jugo;
    Melt().Volatiles[vSminus].value = 0.006;
    Melt().Volatiles[vSplus].value = 0.004;
    TAnalysis fluid = NewAnalysis("Fluid", "S1");
    fluid.Volatiles[vSminus].value = 0.01;
    fluid.Volatiles[vH].value = 0.1;
    fluid.Volatiles[vO].value = 0.5;
    SetPhaseAnalysis(fr.Current_Assemblage, fluid, "Fluid");
    const TAssemblage start = fr.Current_Assemblage;
    LiquidusTestFluid otherModel;
    TAssemblage trial;
    TAssemblage& run = fr.Current_Assemblage;
    struct Case {
        const char* what;
        std::function<TAssemblage&()> prepare;  // the change, and the assemblage of the second call
        bool solvedAgain;
    };
    const Case cases[] = {
        {"nothing", [&]() -> TAssemblage& { return run; }, false},
        {"a trial copy", [&]() -> TAssemblage& { return trial = run; }, true},
        {"another mineral's call on another melt",
         [&]() -> TAssemblage& {
             trial = run;
             trial.Data[0].Val[oMgO] *= 1.1;
             fr.GetFe2Fe3_S6(trial, phPlagioclase, false);
             return run;
         },
         false},
        {"the fluid's sulfur",
         [&]() -> TAssemblage& {
             run.Data[1].Volatiles[vSminus].value += 1e-9;
             return run;
         },
         true},
        {"the fluid held",
         [&]() -> TAssemblage& {
             fr.per_eq[phFluid] = 0.02;
             return run;
         },
         true},
        {"the run's pressure beside a trial copy",
         [&]() -> TAssemblage& {
             trial = run;
             run.Parameters.pressure.value += 1;
             return trial;
         },
         true},
        {"the run's fluid model",
         [&]() -> TAssemblage& {
             Calc_Param.ModFor_Fluid_Saturation = &otherModel;
             return run;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fr.Shortcuts.Reset();
        run = start;
        fr.per_eq[phFluid] = 0.01;
        Calc_Param.ModFor_Fluid_Saturation = nullptr;
        LiquidusTestMineral& ol = AddMineral(phOlivine, 1400);
        AddMineral(phPlagioclase, 1300);
        const int counter0 = GetT_Counter;
        fr.GetFe2Fe3_S6(run, phOlivine, false);
        const TAssemblage after = run;
        const double T = fr.Temperature[phOlivine], lgfO2 = Current_LgfO2, sum = redox.sumFO2();
        const int calls = ol.temperatureCalls, counted = GetT_Counter - counter0;
        ASSERT_EQ(after.Data[1].Volatiles[vSminus].value, 0);  // the fluid's H2S became SO2
        ASSERT_NE(after.Data[0].Val[oFe2O3], start.Data[0].Val[oFe2O3]);

        run = start;
        fr.Temperature[phOlivine] = 0;
        Current_LgfO2 = 0;
        redox.RestoreSums(0, 0, 0);
        TAssemblage& second = c.prepare();
        const int counter1 = GetT_Counter;
        fr.GetFe2Fe3_S6(second, phOlivine, false);
        EXPECT_EQ(ol.temperatureCalls > calls, c.solvedAgain);
        if (!c.solvedAgain) {
            EXPECT_EQ(second.Data[0], after.Data[0]);
            EXPECT_EQ(second.Data[1], after.Data[1]);
            EXPECT_EQ(fr.Temperature[phOlivine], T);
            EXPECT_EQ(Current_LgfO2, lgfO2);
            EXPECT_EQ(redox.sumFO2(), sum);
            EXPECT_EQ(GetT_Counter - counter1, counted);
        }
    }
}

// A liquidus that calls the run's mixed fluid model on a copy (the quartz's
// water saturation) changes the state the model carries to the run's next
// fluid call: its failure count, the last deviations, the switch to pure H2O
// and its low limits. A second call for the same melt leaves that state as
// the plain computation does, with the shortcuts on as off: where the copy's
// calls fail (the count rises), where they start the state afresh after the
// run's own fluid call has failed, and where the run's own call switched to
// pure H2O in between. Where nothing changes the state, the memory answers.
TEST_F(FracLiquidusTest, RedoxFromMemoryLeavesTheMixedFluidStateAsTheCallWould) {
    using TChange = std::function<void(TMixedFluidModel&)>;
    const TChange none = [](TMixedFluidModel&) {};
    const TChange fails = [](TMixedFluidModel& m) {
        ++m.Fail_count;
        m.Prev_dP = 10.0 * m.Fail_count;
    };
    const TChange afresh = [](TMixedFluidModel& m) {
        m.Fail_count = 0;
        m.Prev_dP = m.Prev_dP_ratio = -1;
        m.SwitchedToPureH2O = false;
        m.CO2_low_Limit = 3.408315e-7;
        m.H2O_low_limit = 0.00444;
    };
    struct Case {
        const char* what;
        TChange copyCall, between;
        bool answered;  // the second call, with the shortcuts on
    };
    const Case cases[] = {
        {"copy calls that leave the state", none, none, true},
        {"copy calls that fail", fails, none, false},
        {"copy calls that start afresh, the run's call failing in between", afresh, fails, false},
        {"the run's call switching to pure H2O in between", none,
         [](TMixedFluidModel& m) { m.SwitchedToPureH2O = true; }, false},
    };
    const TAnalysis start = Melt();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> states[2];
        std::vector<std::uint64_t> melts[2];
        for (const bool on : {true, false}) {
            const test::TScopedShortcuts shortcuts(on);
            fr.Shortcuts.Reset();
            Melt() = start;
            CarriedStateFluid fluid;
            fluid.onCall = c.copyCall;
            fluid.Fail_count = 1;  // the run's own calls have failed once
            Calc_Fractionation_Models[phFluid] = &fluid;
            LiquidusTestMineral& qz = AddMineral(phQuartz, 1100);
            qz.asksFluid = true;
            Current_LgfO2 = 0;  // a quartz's liquidus may read the lg fO2 the last call left
            fr.GetFe2Fe3_S6(fr.Current_Assemblage, phQuartz, false);
            const int calls = qz.temperatureCalls;
            c.between(fluid);
            Melt() = start;
            Current_LgfO2 = 0;
            fr.GetFe2Fe3_S6(fr.Current_Assemblage, phQuartz, false);
            if (on) {
                EXPECT_EQ(qz.temperatureCalls == calls, c.answered);
            }
            states[on ? 0 : 1] = fluid.State();
            melts[on ? 0 : 1] = test::AnalysisBits(Melt());
            Calc_Fractionation_Models[phFluid] = nullptr;
        }
        EXPECT_EQ(states[0], states[1]);
        EXPECT_EQ(melts[0], melts[1]);
    }
}

TEST_F(FracLiquidusTest, RedoxLoopStopsAfterItsPassLimitAndSaysSoInDeveloperMode) {
    // Fe2/Fe3 tied to an olivine whose Fo swings between 0.8 and 0.9: r = 10 Fo
    // alternates between 8 and 9 and never settles.
    DeveloperMode = true;
    Calc_Param.fugacity.Fe3Fo = true;
    Calc_Param.fugacity.A_fe3Fo = 10;
    Calc_Param.fugacity.B_Fe3Fo = 0;
    LiquidusTestMineral& ol = AddMineral(phOlivine, 1473.15);
    ol.minals.clear();
    for (int k = 0; k < 200; ++k) ol.minals.push_back(k % 2 == 0 ? 0.8 : 0.9);
    fr.dT_P[phOlivine] = 10;
    fr.per_eq[0] = 0.75;
    const double F = Melt().Val[oFe2O3] + Melt().Val[oFeO];

    fr.GetFe2Fe3_S6(fr.Current_Assemblage, phOlivine, false);
    // The first pass reuses the first liquidus where the shortcuts are on.
    EXPECT_EQ(ol.temperatureCalls, 1 + TFracThread::RedoxMaxPasses + (ShortcutsOn() ? 0 : 1));
    // The iron split is taken at the model's own liquidus, before corrections.
    ASSERT_EQ(ol.compositionTemperatures.size(), 100u);
    EXPECT_EQ(ol.compositionTemperatures.back(), 1473.15);
    EXPECT_EQ(fr.Temperature[phOlivine], 1483.15);
    // The last pass used r = 9 after r = 8: Fe3 went from F/9 to F/10.
    EXPECT_NEAR(Melt().Val[oFe2O3], F / 10, 1e-15);
    // (F/9 - F/10) * 55.85 = 0.0853263888...
    EXPECT_EQ(link.Texts(Kind::DebugOutput),
              std::vector<std::string>{"Could not determine the exact melt oxidation state for calculating temperature "
                                       "in 100 cycles. T = 1210.00 for Olivine. Fe3+ uncertainty = 0.085326 wt.%; "
                                       "Melt = 75.0000 %."});
}

// Sulfur split by Jugo 2009 at a fixed distance from QFM, replayed by hand:
// S6+/S = 1 / (1 + exp(2.89 - 2.23 dQFM)); each pass moves S- a k-th of the way
// to its target, k = 4 at the start of a run, else n/20 + 4.
struct SulfurReplay {
    double S2, S6;
    int passes;
};

SulfurReplay ReplaySulfur(double S2, double S6, double dQFM, bool Init, double acc, bool exchange = false) {
    const double s = 1.0 / (1.0 + std::exp(2.89 - 2.23 * dQFM));
    const double X2 = 1.0 - s;
    int n = 0;
    for (;;) {
        const double S2_0 = S2, S6_0 = S6, Stot = S2 + S6;
        const double k = Init ? 4.0 : n / 20.0 + 4.0;
        S2 = S2_0 + (X2 * Stot - S2_0) / k;
        S6 = Stot - S2;
        ++n;
        // With the sulfur-iron exchange the iron moves by 8 times the S6+ change.
        const bool ironSettled = !exchange || 8 * std::fabs(S6 - S6_0) < acc;
        if ((std::fabs(S2_0 - S2) < acc && std::fabs(S6_0 - S6) < acc && ironSettled) || n == 100) break;
    }
    return {S2, S6, n};
}

TEST_F(FracLiquidusTest, SulfurSplitIsDampedTowardsTheModelsShare) {
    Calc_Param.fugacity.Fe_ratio = true;  // the iron settles in two passes
    Calc_Param.fugacity.Fe2_Fe3_const = 5;
    Calc_Param.fugacity.BufShift = 1;
    Calc_Param.fugacity.ModFor_S_Oxidation = &jugo;
    LiquidusTestMineral& ol = AddMineral(phOlivine, 1450);
    for (bool Init : {true, false}) {
        Melt().Volatiles[vSminus].value = 0.01;
        Melt().Volatiles[vSplus].value = 0;
        ol.temperatureCalls = 0;
        fr.GetFe2Fe3_S6(fr.Current_Assemblage, phOlivine, Init);
        const SulfurReplay r = ReplaySulfur(0.01, 0, 1, Init, 1e-6);
        EXPECT_NEAR(Melt().Volatiles[vSminus].value, r.S2, 1e-13) << Init;
        EXPECT_NEAR(Melt().Volatiles[vSplus].value, r.S6, 1e-13) << Init;
        EXPECT_EQ(ol.temperatureCalls, r.passes + 2) << Init;
        EXPECT_GT(r.passes, 20);  // the damping makes it a long walk
    }
}

TEST_F(FracLiquidusTest, SulfateFormedTakesEightFe2PerSulfurOutsideTheRunStart) {
    // Iron as analysed (the iron split keeps it), lg fO2 from the buffer: all
    // the iron change comes from the sulfur, 8 Fe2+ oxidised per S6+ formed.
    Calc_Param.fugacity.Fe3_separate = true;
    Calc_Param.fugacity.BufShift = 1;
    Calc_Param.fugacity.ModFor_S_Oxidation = &jugo;
    LiquidusTestMineral& ol = AddMineral(phOlivine, 1450);
    for (bool Init : {false, true}) {
        Melt().Val[oFe2O3] = 0.0125;
        Melt().Val[oFeO] = 0.125;
        Melt().Volatiles[vSminus].value = 0.01;
        Melt().Volatiles[vSplus].value = 0;
        ol.temperatureCalls = 0;
        fr.GetFe2Fe3_S6(fr.Current_Assemblage, phOlivine, Init);
        const SulfurReplay r = ReplaySulfur(0.01, 0, 1, Init, 1e-6, !Init);
        const double S6 = Melt().Volatiles[vSplus].value;
        EXPECT_NEAR(S6, r.S6, 1e-13) << Init;
        EXPECT_EQ(ol.temperatureCalls, r.passes + 2) << Init;
        EXPECT_NEAR(Melt().Val[oFe2O3], Init ? 0.0125 : 0.0125 - 8 * S6, 1e-13) << Init;
        EXPECT_NEAR(Melt().Val[oFeO], Init ? 0.125 : 0.125 + 8 * S6, 1e-13) << Init;
    }
}

TEST_F(FracLiquidusTest, NearlyAllSulfateOrAllSulfideSwitchesTheFluidSulfurToo) {
    Calc_Param.fugacity.Fe_ratio = true;
    Calc_Param.fugacity.Fe2_Fe3_const = 5;
    Calc_Param.fugacity.ModFor_S_Oxidation = &jugo;
    AddMineral(phOlivine, 1450);
    fr.per_eq[phFluid] = 0.01;
    struct Case {
        double shift;                       // lg fO2 above QFM
        double fS2, fS6, fH, fO;            // the fluid before
        double mS2, mS6;                    // the melt after
        double eS2, eS6, eH, eO;            // the fluid after
    };
    const Case cases[] = {
        // oxidised: H2S becomes SO2, the fluid losing 2 H and gaining 2 O per S
        {6, 0.01, 0, 0.1, 0.5, 0, 0.01, 0, 0.01, 0.08, 0.52},
        // reduced: SO2 becomes H2S
        {-6, 0, 0.01, 0.1, 0.5, 0.01, 0, 0.01, 0, 0.12, 0.48},
    };
    for (const Case& c : cases) {
        Calc_Param.fugacity.BufShift = c.shift;
        Melt().Volatiles[vSminus].value = 0.006;
        Melt().Volatiles[vSplus].value = 0.004;
        TAnalysis fluid = NewAnalysis("Fluid", "S1");
        fluid.Volatiles[vSminus].value = c.fS2;
        fluid.Volatiles[vSplus].value = c.fS6;
        fluid.Volatiles[vH].value = c.fH;
        fluid.Volatiles[vO].value = c.fO;
        SetPhaseAnalysis(fr.Current_Assemblage, fluid, "Fluid");
        fr.GetFe2Fe3_S6(fr.Current_Assemblage, phOlivine, false);
        EXPECT_NEAR(Melt().Volatiles[vSminus].value, c.mS2, 1e-15);
        EXPECT_NEAR(Melt().Volatiles[vSplus].value, c.mS6, 1e-15);
        const TAnalysis after = GetPhaseAnalysis(fr.Current_Assemblage, "Fluid");
        EXPECT_NEAR(after.Volatiles[vSminus].value, c.eS2, 1e-15);
        EXPECT_NEAR(after.Volatiles[vSplus].value, c.eS6, 1e-15);
        EXPECT_NEAR(after.Volatiles[vH].value, c.eH, 1e-15);
        EXPECT_NEAR(after.Volatiles[vO].value, c.eO, 1e-15);
    }
}

TEST_F(FracLiquidusTest, FailedSulfurSplitRaisesES6Failed) {
    Melt().Volatiles[vSminus].value = 0.01;  // and no sulfur model chosen
    AddMineral(phOlivine, 1450);
    EXPECT_THROW(fr.GetFe2Fe3_S6(fr.Current_Assemblage, phOlivine, false), ES6_failed);
}

TEST_F(FracLiquidusTest, RedoxLoopEndsQuietlyWhenTheMineralIsExcluded) {
    LiquidusTestMineral& ol = AddMineral(phOlivine, 1450);
    AddMineral(phPlagioclase, 1400);
    ol.failT = true;
    EXPECT_NO_THROW(fr.GetFe2Fe3_S6(fr.Current_Assemblage, phOlivine, false));
    EXPECT_EQ(ol.temperatureCalls, 1);
    EXPECT_TRUE(fr.mineral_excluded[phOlivine]);
}

TEST_F(FracLiquidusTest, MineralWithoutModelObjectIsAnInconsistentSetOfModels) {
    fr.MineralHasModel[phOlivine] = true;  // flagged, but no model object
    EXPECT_THROW(fr.GetFe2Fe3_S6(fr.Current_Assemblage, phOlivine, false), FatalError);
    EXPECT_EQ(ErrorMessage,
              "Inconsistent set of models for Olivine. Called from GetFe2Fe3_S6. \rCalculation aborted. Please report "
              "this error to Kelvatun Support.");
}

// ---- lg fO2 ---------------------------------------------------------------------------

TEST_F(FracLiquidusTest, LgfO2NeedsBothIronSpeciesOutsideBufferMode) {
    Melt().Val[oFeO] = 0;
    EXPECT_NO_THROW(fr.get_LgfO2(Melt(), 1400));  // the buffer gives it
    EXPECT_NEAR(Current_LgfO2, Buffer("QFM")->getLgfO2FromBuffer(0, 1400, 1000), 1e-12);

    Calc_Param.fugacity.buffer = false;
    EXPECT_THROW(fr.get_LgfO2(Melt(), 1400), FatalError);
    EXPECT_EQ(ErrorMessage,
              "Concentrations of either FeO or Fe2O3 are 0. Oxidation state cannot be calculated. Called from "
              "FracThread.get_LgfO2\rCalculation aborted.");
}

TEST_F(FracLiquidusTest, UnknownReferenceBufferEndsTheRunWithAMessage) {
    Calc_Options.ReferenceBuffer = "XYZ";
    EXPECT_THROW(fr.get_LgfO2(Melt(), 1400), FatalError);
    EXPECT_EQ(ErrorMessage,
              "The reference oxygen buffer \"XYZ\" is not known. Called from FracThread.get_LgfO2\rCalculation "
              "aborted.");
}

// ---- phase compositions -------------------------------------------------------------------

TEST_F(FracLiquidusTest, PhaseCompositionTemperatureDependsOnThePhase) {
    LiquidusTestMineral& ol = AddMineral(phOlivine, 1450);
    LiquidusTestMineral& sulfide = AddMineral(phSulfide, 1450);
    fr.CurrentMineralNumber = phPlagioclase;
    fr.Temperature[phPlagioclase] = 1460;
    fr.Temperature[phOlivine] = 1430;
    fr.RawModelT[phOlivine] = 1440;
    double param = 0;
    ASSERT_TRUE(fr.GetPhaseComposition(fr.Current_Assemblage, phOlivine, param));
    EXPECT_EQ(ol.compositionTemperatures.back(), 1440);  // its own uncorrected liquidus
    EXPECT_EQ(param, 0.9);
    EXPECT_GE(GetPhaseIndex(fr.Current_Assemblage, "Olivine"), 0);
    ASSERT_TRUE(fr.GetPhaseComposition(fr.Current_Assemblage, phSulfide, param));
    EXPECT_EQ(sulfide.compositionTemperatures.back(), 1460);  // the liquidus mineral's
}

TEST_F(FracLiquidusTest, PhaseCompositionNoteGoesToTheDebugPaneInEveryMode) {
    LiquidusTestMineral& ol = AddMineral(phOlivine, 1450);
    ol.noteComposition = "approximate";
    double param = 0;
    ASSERT_TRUE(fr.GetPhaseComposition(fr.Current_Assemblage, phOlivine, param));
    EXPECT_EQ(link.Texts(Kind::DebugOutput), std::vector<std::string>{"approximate"});
    EXPECT_TRUE(ol.Error_Message.empty());
}

TEST_F(FracLiquidusTest, FailingPhaseCompositionExcludesTheMineral) {
    LiquidusTestMineral& ol = AddMineral(phOlivine, 1450);
    AddMineral(phPlagioclase, 1400);
    ol.failComposition = true;
    fr.Temperature[phOlivine] = 1430;
    fr.RawModelT[phOlivine] = 1440;
    double param = 0.5;
    EXPECT_FALSE(fr.GetPhaseComposition(fr.Current_Assemblage, phOlivine, param));
    EXPECT_EQ(param, 0.5);
    EXPECT_EQ(link.Texts(Kind::Output), (std::vector<std::string>{" ", "No composition for Test Olivine"}));
    EXPECT_EQ(fr.Temperature[phOlivine], 715);
    EXPECT_EQ(fr.RawModelT[phOlivine], 720);
    EXPECT_TRUE(fr.mineral_excluded[phOlivine]);

    LiquidusTestMineral& pl = *static_cast<LiquidusTestMineral*>(Calc_Fractionation_Models[phPlagioclase]);
    pl.failComposition = true;
    EXPECT_THROW(fr.GetPhaseComposition(fr.Current_Assemblage, phPlagioclase, param), ENoMineralsLeft);
}

TEST_F(FracLiquidusTest, OlivineFromTheExchangeCoefficientAtTheCorrectedLiquidus) {
    // Sobolev & Danyushevsky 1994: Kd = 0.0001853 (T - 273.15) + 0.069 = 0.29136 at 1200 C;
    // Fo = Mg / (Mg + Kd Fe2) = 0.25 / (0.25 + 0.29136 * 0.125).
    LiquidusTestMineral& ol = AddMineral(phOlivine, 1450);
    Calc_Param.OlivModels.use_Kd_olivine = true;
    Calc_Param.OlivModels.KdSD94 = true;
    fr.Temperature[phOlivine] = 1473.15;
    fr.RawModelT[phOlivine] = 1500;
    double fo = 0;
    ASSERT_TRUE(fr.GetPhaseComposition(fr.Current_Assemblage, phOlivine, fo));
    EXPECT_NEAR(fo, 0.25 / (0.25 + 0.29136 * 0.125), 1e-12);
    EXPECT_TRUE(ol.compositionTemperatures.empty());  // the chosen model is not asked
    EXPECT_GE(GetPhaseIndex(fr.Current_Assemblage, "Olivine"), 0);
}

TEST_F(FracLiquidusTest, FluidCompositionGivesItsCO2NumberWhileFluidIsHeld) {
    LiquidusTestFluid fluidModel;
    Calc_Fractionation_Models[phFluid] = &fluidModel;
    fr.MineralHasModel[phFluid] = true;
    fr.CurrentMineralNumber = phOlivine;
    fr.Temperature[phOlivine] = 1450;
    double param = -1;
    ASSERT_TRUE(fr.GetPhaseComposition(fr.Current_Assemblage, phFluid, param));
    EXPECT_EQ(fluidModel.lastT, 1450);
    EXPECT_NEAR(fr.per_eq[phFluid], 0.01, 1e-15);
    EXPECT_NEAR(fr.per_eq[0], 0.99, 1e-15);
    EXPECT_NEAR(param, 0.02 / (0.02 + 0.5 * 0.1), 1e-15);

    // No fluid held: the parameter stays; a failed call gives false and nothing else.
    fluidModel.amount = 0;
    fr.per_eq[phFluid] = 0;
    param = -1;
    ASSERT_TRUE(fr.GetPhaseComposition(fr.Current_Assemblage, phFluid, param));
    EXPECT_EQ(param, -1);
    fluidModel.ok = false;
    fluidModel.Error_Message = "not saturated";
    EXPECT_FALSE(fr.GetPhaseComposition(fr.Current_Assemblage, phFluid, param));
    EXPECT_EQ(fluidModel.Error_Message, "not saturated");
    EXPECT_EQ(link.CallCount(), 0u);
    Calc_Fractionation_Models[phFluid] = nullptr;
}

}  // namespace
