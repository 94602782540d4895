// The fractionation step, the peritectic reaction and the dissolution, run on a
// scripted liquidus: each mineral's liquidus is a fixed function of the melt's
// Mg cation fraction, and olivine and orthopyroxene take the Fe-Mg exchange
// coefficient 0.3 with the melt.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "engine/frac_thread.h"
#include "support/scoped_shortcuts.h"

using namespace klv;

namespace {

constexpr double KdFeMg = 0.3;

double CationSum(const TAnalysis& a) {
    double s = 0.0;
    for (int i = 1; i <= ElementsNo; ++i) s += a.Val[i];
    return s;
}

double XMg(const TAnalysis& melt) { return melt.Val[oMgO] / CationSum(melt); }

// Mg / (Mg + Fe2+) of a mineral in equilibrium with the melt.
double EquilibriumMgNumber(const TAnalysis& melt) { return 1.0 / (1.0 + KdFeMg * melt.Val[oFeO] / melt.Val[oMgO]); }

// (Mg,Fe)2SiO4, per 100 g.
TAnalysis Olivine(double fo) {
    TAnalysis a = NewAnalysis("Olivine", "Ol");
    const double mw = 2.0 * (fo * 24.31 + (1.0 - fo) * 55.85) + 28.09 + 64.0;
    a.Val[oMgO] = 2.0 * fo * 100.0 / mw;
    a.Val[oFeO] = 2.0 * (1.0 - fo) * 100.0 / mw;
    a.Val[oSiO2] = 100.0 / mw;
    a.Volatiles[vO].value = 400.0 / mw;
    return a;
}

// An olivine in atoms per formula unit: Mg 1.5, Fe 0.5, Si 1, O 4.
TAnalysis OlivineAtoms(const std::string& name) {
    TAnalysis a = NewAnalysis("Olivine", name);
    a.Val[oMgO] = 1.5;
    a.Val[oFeO] = 0.5;
    a.Val[oSiO2] = 1.0;
    a.Volatiles[vO].value = 4.0;
    return a;
}

// (Mg,Fe)SiO3, per 100 g.
TAnalysis Pyroxene(std::string_view phase, double mg) {
    TAnalysis a = NewAnalysis(phase, "Px");
    const double mw = mg * 24.31 + (1.0 - mg) * 55.85 + 28.09 + 48.0;
    a.Val[oMgO] = mg * 100.0 / mw;
    a.Val[oFeO] = (1.0 - mg) * 100.0 / mw;
    a.Val[oSiO2] = 100.0 / mw;
    a.Volatiles[vO].value = 300.0 / mw;
    return a;
}

// MgAl2O4, per 100 g.
TAnalysis SpinelComposition() {
    TAnalysis a = NewAnalysis("Spinel", "Spl");
    const double mw = 24.31 + 2.0 * 26.98 + 64.0;
    a.Val[oMgO] = 100.0 / mw;
    a.Val[oAl2O3] = 200.0 / mw;
    a.Volatiles[vO].value = 400.0 / mw;
    return a;
}

// A mineral model that supplies every element, as the run's chosen model.
class TCoveringModel : public TModel {
public:
    TCoveringModel() {
        nameShort = "Testing ";
        Majors_Set.fill(true);
        Traces_Set.fill(true);
    }
};

// The crystallisation worker with its liquidus and mineral compositions scripted.
class TScriptedFrac : public TFracThread {
public:
    std::function<double(const TAnalysis& melt, int mineral)> Liquidus;
    std::function<TAnalysis(const TAnalysis& melt, int mineral, double& param)> Composition;
    int CompositionCalls = 0;

    void GetTCorrections(const TAssemblage&) override {}
    void GetFe2Fe3_S6(TAssemblage& Assemblage, int i, bool) override {
        Temperature[i] = Liquidus(GetPhaseAnalysis(Assemblage, "Melt"), i);
    }
    void Tmax(bool) override {
        const TAnalysis melt = GetPhaseAnalysis(Current_Assemblage, "Melt");
        double best = -std::numeric_limits<double>::infinity();
        for (int i = 1; i <= MineralsNo; ++i) {
            if (!MineralHasModel[i] || IsSaturationPhase(i)) continue;
            Temperature[i] = Liquidus(melt, i);
            if (Temperature[i] > best) {
                best = Temperature[i];
                CurrentMineralNumber = i;
            }
        }
    }
    int FailingMineral = 0;  // its model gives no composition: the mineral leaves the run
    bool GetPhaseComposition(TAssemblage& Assemblage, int i, double& Param) override {
        if (i == FailingMineral) {
            ++CompositionExclusions;
            ExcludeMineral(i, *Calc_Fractionation_Models[i], Temperature[i], RawModelT[i]);
            return false;
        }
        ++CompositionCalls;
        TAnalysis c = Composition(GetPhaseAnalysis(Assemblage, "Melt"), i, Param);
        c.Phase = Phase_Names[i];
        SetPhaseAnalysis(Assemblage, c, Phase_Names[i]);
        return true;
    }
    void CalculateMineralComposition(TAssemblage&, int, double&, const TAnalysis&) override {}
};

double DefaultLiquidus(const TAnalysis& melt, int mineral) {
    switch (mineral) {
        case phOlivine: return 1000.0 + 2500.0 * XMg(melt);
        case phClinopyroxene: return 900.0 + 2500.0 * XMg(melt);
        case phOrthopyroxene: return 1100.0 + 2000.0 * XMg(melt);
        default: return 1300.0;
    }
}

TAnalysis DefaultComposition(const TAnalysis& melt, int mineral, double& param) {
    if (mineral == phSpinel) {
        param = 0.0;
        return SpinelComposition();
    }
    param = EquilibriumMgNumber(melt);
    if (mineral == phOlivine) return Olivine(param);
    return Pyroxene(Phase_Names[mineral], param);
}

class FractionationStep : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        FillTemplates();
        ErrorMessage.clear();
        MoleConversions = &conv;
        Selected_Volatiles = {vO};
        Selected_Traces.clear();
        Calc_Param = TParameters{};
        Calc_Param.CalcStep = 0.01;
        Calc_Param.MinCompParam_Accuracy = 1e-7;
        Calc_Param.MinCompParamError_Threshold = 1e-3;
        Calc_Param.DeltaPeritectic_CalcStepScaleFactor = 10.0;
        Calc_Param.DeltaPeritectic_CalcStep_Threshold = 1e-3;
        Calc_Param.DissolveStepScaleFactor = 10.0;
        Calc_Param.OxideCalcStepScaleFactor = 1.0;
        Calc_Fractionation_Models = TFractionationModels{};

        worker = std::make_unique<TScriptedFrac>();  // a fresh run state
        t = worker.get();
        t->Liquidus = DefaultLiquidus;
        t->Composition = DefaultComposition;
        t->Current_Assemblage.Name = "Test";
        t->Current_Assemblage.Data = {BasaltMelt()};
        t->melt_index = 0;
        t->per_eq[0] = 1.0;
        t->BaseCalcStep = Calc_Param.CalcStep;
    }
    void TearDown() override {
        DeveloperMode = false;
        MoleConversions = nullptr;
        Calc_Param = TParameters{};
        Calc_Fractionation_Models = TFractionationModels{};
        ErrorMessage.clear();
        ResetProgramState();
    }

    // A basalt in atoms per 100 g.
    TAnalysis BasaltMelt() {
        TAnalysis m = NewAnalysis("Melt", "Test_Melt");
        const double atoms[] = {0.8, 0.0125, 0.3, 0.02, 0.125, 0.0, 0.25, 0.2, 0.08, 0.01, 0.0, 0.0};
        double o = 0.0;
        for (int i = 1; i <= ElementsNo; ++i) {
            m.Val[i] = atoms[i - 1];
            o += atoms[i - 1] * Oxygen_per_Cation[i];
        }
        m.Volatiles[vO].value = o;
        conv.atom_wt(m);
        conv.sum100(m, "N/A", 0.0, Sum100_None);
        conv.wt_atom(m);
        return m;
    }

    void Use(int mineral) {
        t->MineralHasModel[mineral] = true;
        Calc_Fractionation_Models[mineral] = &model;
    }
    // Crystals of the mineral in equilibrium with the melt, held in the magma.
    void Hold(int mineral, double mass) {
        double param = 0.0;
        TAnalysis c = t->Composition(t->MeltAnalysis(), mineral, param);
        c.Phase = Phase_Names[mineral];
        SetPhaseAnalysis(t->Phenocryst_Assemblage, c, Phase_Names[mineral]);
        t->MinCompParam_Phenocr[mineral] = param;
        t->per_eq[mineral] = mass;
        t->per_eq[0] -= mass;
        t->MineralInvolvedCurrent[mineral] = true;
    }
    void StartStep() {
        t->Tmax(false);
        t->StepStartTemperature = t->Temperature;
    }

    // Every covered component of magma plus cumulate, in atoms times mass.
    TAnalysis SystemTotal() {
        TAnalysis magma;
        t->CalcMagmaComp(magma);
        double mass = 0.0;
        for (int i = 0; i <= MineralsNo; ++i) mass += t->per_eq[i];
        TAnalysis total = magma;
        for (int i = 1; i <= ElementsNo; ++i) total.Val[i] *= mass;
        total.Volatiles[vO].value *= mass;
        for (int k = 1; k <= MineralsNo; ++k) {
            if (!(t->per[k] > 0.0)) continue;
            const TAnalysis c = GetPhaseAnalysis(t->Cumulative_Assemblage, Phase_Names[k]);
            for (int i = 1; i <= ElementsNo; ++i) total.Val[i] += c.Val[i] * t->per[k];
            total.Volatiles[vO].value += c.Volatiles[vO].value * t->per[k];
        }
        return total;
    }
    double TotalMass() {
        double s = 0.0;
        for (int i = 0; i <= MineralsNo; ++i) s += t->per_eq[i];
        for (int i = 1; i <= MineralsNo; ++i) s += t->per[i];
        return s;
    }
    void ExpectSameTotal(const TAnalysis& a, const TAnalysis& b) {
        for (int i = 1; i <= ElementsNo; ++i) EXPECT_NEAR(a.Val[i], b.Val[i], 1e-12) << Cation_Names[i];
        EXPECT_NEAR(a.Volatiles[vO].value, b.Volatiles[vO].value, 1e-12) << "O";
    }
    void ExpectFinite(const TAnalysis& a) {
        for (int i = 1; i <= ElementsNo; ++i) EXPECT_TRUE(std::isfinite(a.Val[i])) << Cation_Names[i];
        EXPECT_TRUE(std::isfinite(a.Volatiles[vO].value));
    }
    TAnalysis MineralNow(int mineral) { return GetPhaseAnalysis(t->Current_Assemblage, Phase_Names[mineral]); }
    static double Fo(const TAnalysis& a) { return a.Val[oMgO] / (a.Val[oMgO] + a.Val[oFeO]); }

    TMoleConversions conv;
    TCoveringModel model;
    std::unique_ptr<TScriptedFrac> worker;
    TScriptedFrac* t = nullptr;
};

}  // namespace

// ---- the secant on the composition parameter ----------------------------------

TEST_F(FractionationStep, SecantFindsTheOlivineInEquilibriumWithTheMeltItLeaves) {
    Use(phOlivine);
    StartStep();
    const TAnalysis melt = t->MeltAnalysis();
    const TAnalysis X = Olivine(EquilibriumMgNumber(melt));
    t->SubtractMineral(X, melt, melt, phOlivine, t->StepStartTemperature, "test", 0.05);

    EXPECT_FALSE(t->StopFlag);
    // The fixed point Fo = Fo_eq((melt - 0.05 Ol(Fo)) / 0.95), by bisection.
    EXPECT_NEAR(t->MinCompParam[phOlivine], 0.8489528066602565, 1e-7);
    const TAnalysis Y = MineralNow(phOlivine);
    EXPECT_NEAR(Fo(Y), 0.8489528066602565, 1e-7);
    EXPECT_LT(t->MinCompParamError[phOlivine], 1e-7);
    const TAnalysis D = t->MeltAnalysis();
    for (int i = 1; i <= ElementsNo; ++i) EXPECT_NEAR(D.Val[i] * 0.95 + Y.Val[i] * 0.05, melt.Val[i], 1e-14);
}

TEST_F(FractionationStep, SecantGivesUpAfterTwentyOneCycles) {
    // The model's parameter alternates between 0.9 and 0.1 whatever the melt, so
    // the iteration never closes; its mineral is always Mg 1.5, Fe 0.5.
    Use(phOlivine);
    StartStep();
    TAnalysis C = OlivineAtoms("C");
    TAnalysis X = C;
    X.Val[oMgO] = 1.0;
    X.Val[oFeO] = 1.0;
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer);
        DeveloperMode = developer;
        t->CompositionCalls = 0;
        t->Composition = [&](const TAnalysis&, int, double& param) {
            param = t->CompositionCalls % 2 == 1 ? 0.9 : 0.1;
            return C;
        };
        const TAnalysis melt = t->MeltAnalysis();
        t->SubtractMineral(X, melt, melt, phOlivine, t->StepStartTemperature, "test", 0.05);
        EXPECT_EQ(t->CompositionCalls, 42);  // two per cycle
        EXPECT_GT(t->MinCompParamError[phOlivine], Calc_Param.MinCompParamError_Threshold);
        const TAnalysis Y = MineralNow(phOlivine);
        ExpectFinite(Y);
        ExpectFinite(t->MeltAnalysis());
        if (developer) {
            // The first corrected composition, X plus the first direction.
            for (int i = 1; i <= ElementsNo; ++i) EXPECT_NEAR(Y.Val[i], C.Val[i], 1e-14);
        } else {
            EXPECT_GT(Fo(Y), 0.5);
            EXPECT_LT(Fo(Y), 0.9);
        }
        t->StoreMelt(melt);
    }
}

TEST_F(FractionationStep, EqualErrorsEndTheSecantWithoutANumberThatIsNotFinite) {
    // Fo 0.5 tried gives 0.75 back; Fo 0.75 tried gives 1.0: both errors are -0.25.
    Use(phOlivine);
    StartStep();
    TAnalysis E1 = OlivineAtoms("E1");
    TAnalysis X = E1;
    X.Val[oMgO] = 1.0;
    X.Val[oFeO] = 1.0;
    t->Composition = [&](const TAnalysis&, int, double& param) {
        param = t->CompositionCalls == 1 ? 0.75 : 1.0;
        return E1;
    };
    const TAnalysis melt = t->MeltAnalysis();
    t->SubtractMineral(X, melt, melt, phOlivine, t->StepStartTemperature, "test", 0.05);

    EXPECT_EQ(t->CompositionCalls, 2);
    EXPECT_FALSE(t->StopFlag);
    EXPECT_EQ(MineralNow(phOlivine).Val, X.Val);
    EXPECT_EQ(t->MinCompParam[phOlivine], 0.5);
    EXPECT_EQ(t->MinCompParamError[phOlivine], 0.25);
    ExpectFinite(t->MeltAnalysis());
}

// A secant step that overshoots into a composition with a negative component
// is never booked: the step ends the analysis with a message, and the melt and
// the mineral are put back.
TEST_F(FractionationStep, ANegativeIterateIsNeverBooked) {
    // Fo 0.5 tried gives 0.0 back, Fo 0.75 gives 0.45: the errors 0.5 and 0.3
    // make t = 2.5, so Y = X + 2.5 (E1 - X) has Fe 1 - 1.25 < 0.
    Use(phOlivine);
    StartStep();
    TAnalysis E1 = OlivineAtoms("E1");
    TAnalysis X = E1;
    X.Val[oMgO] = 1.0;
    X.Val[oFeO] = 1.0;
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer);
        DeveloperMode = developer;
        t->StopFlag = false;
        ErrorMessage.clear();
        t->CompositionCalls = 0;
        t->Composition = [&](const TAnalysis&, int, double& param) {
            param = t->CompositionCalls % 2 == 1 ? 0.0 : 0.45;
            return E1;
        };
        const TAnalysis melt = t->MeltAnalysis();
        t->SubtractMineral(X, melt, melt, phOlivine, t->StepStartTemperature, "test", 0.05);
        if (developer) {
            // The first corrected composition stands in developer mode: E1, not negative.
            EXPECT_FALSE(t->StopFlag);
            EXPECT_EQ(MineralNow(phOlivine).Val, E1.Val);
        } else {
            EXPECT_TRUE(t->StopFlag);
            EXPECT_EQ(ErrorMessage,
                      "The composition of Olivine found for this step has a negative FeO content. Calculation "
                      "stopped.\rCalled from SubtractMineral.test. Mineral Olivine");
            EXPECT_EQ(MineralNow(phOlivine).Val, X.Val);
            EXPECT_EQ(t->MeltAnalysis().Val, melt.Val);
            EXPECT_EQ(t->MinCompParam[phOlivine], 0.5);
        }
        t->StoreMelt(melt);
    }
}

TEST_F(FractionationStep, LargestRelativeDifferenceOfTwoMinerals) {
    // Traces, then volatiles, then majors; a later component must be strictly
    // larger to win; a component absent from the reference has no ratio; Cr
    // does not count for the "Danyus01" model of the liquidus mineral.
    Selected_Traces = {7};  // Ni
    t->CurrentMineralNumber = phOlivine;
    Calc_Fractionation_Models[phOlivine] = &model;
    TAnalysis B = NewAnalysis("Olivine", "B");
    B.Val[oSiO2] = 1.0;
    B.Val[oMgO] = 2.0;
    B.Val[oCr2O3] = 0.0625;
    B.Trace_elements[7].value = 0.5;
    B.Volatiles[vO].value = 4.0;
    struct Case {
        const char* what;
        double ni, o, si, mg, cr, fe;
        const char* shortName;
        double expected;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"a trace above", 0.625, 4.0, 1.0, 2.0, 0.0625, 0, "Testing ", 0.25, "Ni"},
        {"a major below", 0.5, 4.0, 0.75, 2.0, 0.0625, 0, "Testing ", -0.25, "   Si"},
        {"equal ratios: the first wins", 0.625, 5.0, 1.25, 2.0, 0.0625, 0, "Testing ", 0.25, "Ni"},
        {"Fe absent from the reference", 0.5, 4.0, 1.0, 2.25, 0.0625, 0.5, "Testing ", 0.125, "   Mg"},
        {"Cr counts", 0.5, 4.0, 1.0, 2.25, 0.03125, 0, "Testing ", -0.5, "   Cr"},
        {"Cr skipped", 0.5, 4.0, 1.0, 2.25, 0.03125, 0, "Danyus01", 0.125, "   Mg"},
        {"all equal", 0.5, 4.0, 1.0, 2.0, 0.0625, 0, "Testing ", 0.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.nameShort = c.shortName;
        TAnalysis A = B;
        A.Trace_elements[7].value = c.ni;
        A.Volatiles[vO].value = c.o;
        A.Val[oSiO2] = c.si;
        A.Val[oMgO] = c.mg;
        A.Val[oCr2O3] = c.cr;
        A.Val[oFeO] = c.fe;
        std::string name = "x";
        EXPECT_EQ(t->MaxRelativeDifference(A, B, name), c.expected);
        EXPECT_EQ(name, c.name);
    }
}

// ---- crystallisation steps -----------------------------------------------------

TEST_F(FractionationStep, StepsOfOneMineralConserveTheMassOfTheSystem) {
    for (const double f : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(f);
        SetUp();
        Calc_Param.fugacity.Fe3_separate = true;
        Use(phOlivine);
        t->Mineral_Options[phOlivine].Frac_Percent = f;
        StartStep();
        ASSERT_EQ(t->CurrentMineralNumber, phOlivine);
        const TAnalysis start = SystemTotal();
        t->CalcMagmaComp(t->StartingMagma);

        double crystallised = 0.0;
        double lastFo = 1.0;
        for (int step = 1; step <= 5; ++step) {
            crystallised += Calc_Param.CalcStep * t->per_eq[0];
            t->Subtract_Mineral_Main();
            ASSERT_FALSE(t->StopFlag) << ErrorMessage;
            ExpectSameTotal(SystemTotal(), start);
            EXPECT_NEAR(TotalMass(), 1.0, 1e-15);
            EXPECT_NEAR(t->per[phOlivine], f * crystallised, 1e-15);
            EXPECT_NEAR(t->per_eq[phOlivine], (1.0 - f) * crystallised, 1e-15);
            EXPECT_NEAR(t->per_eq[0], 1.0 - crystallised, 1e-15);
            if (f == 0.0) {
                EXPECT_TRUE(t->CheckMagmaComp()) << t->NewLine;  // the developer check of the run
            }
            // The held crystals carry the newest composition, in equilibrium with the melt.
            const double held = Fo(GetPhaseAnalysis(t->Phenocryst_Assemblage, "Olivine"));
            EXPECT_NEAR(held, t->MinCompParam_Phenocr[phOlivine], 1e-15);
            EXPECT_LT(held, lastFo);
            EXPECT_NEAR(held, EquilibriumMgNumber(t->MeltAnalysis()), 1e-6);
            lastFo = held;
            EXPECT_TRUE(t->Crystallised[phOlivine]);
        }
        if (f == 1.0) {
            EXPECT_EQ(t->per_eq[phOlivine], 0.0);
        }
    }
}

// The secant's first trial melt is the one the relaxation ended on: the melt
// and the mineral that its composition call left stand, and are not asked for
// again, with the same bits as when they are. They are asked again with the
// shortcuts off, in developer mode (its trace lines come with every call) and
// in a melt closed for oxygen (a liquidus may read what the last call left).
TEST_F(FractionationStep, TheFirstSecantTrialTakesTheMineralTheRelaxationLeft) {
    struct TResult {
        int calls;
        TAnalysis melt, mineral;
        double param;
    };
    enum class TSetting { Default, Plain, Developer, Closed };
    const test::TScopedShortcuts asFound(ShortcutsOn());
    auto steps = [&](TSetting setting) {
        SetUp();
        SetShortcutsOn(setting != TSetting::Plain);
        DeveloperMode = setting == TSetting::Developer;
        Calc_Param.fugacity.Fe3_separate = setting == TSetting::Closed;
        Use(phOlivine);
        StartStep();
        for (int step = 1; step <= 3; ++step) t->Subtract_Mineral_Main();
        EXPECT_FALSE(t->StopFlag) << ErrorMessage;
        DeveloperMode = false;
        SetShortcutsOn(true);
        return TResult{t->CompositionCalls, t->MeltAnalysis(), MineralNow(phOlivine), t->MinCompParam[phOlivine]};
    };
    const TResult kept = steps(TSetting::Default);
    for (TSetting setting : {TSetting::Plain, TSetting::Developer, TSetting::Closed}) {
        SCOPED_TRACE(static_cast<int>(setting));
        const TResult asked = steps(setting);
        EXPECT_EQ(kept.calls, asked.calls - 3);  // one composition a step fewer
        EXPECT_EQ(kept.melt, asked.melt);
        EXPECT_EQ(kept.mineral, asked.mineral);
        EXPECT_EQ(kept.param, asked.param);
    }
}

TEST_F(FractionationStep, VanishingChromiumLeavesTheMelt) {
    for (const double cr : {5e-5, 0.0, 2e-4}) {
        SCOPED_TRACE(cr);
        SetUp();
        Use(phOlivine);
        TAnalysis& melt = t->MeltAnalysis();
        melt.Val[oCr2O3] = cr;
        melt.Volatiles[vO].value += 1.5 * cr;
        conv.atom_wt(melt);
        conv.sum100(melt, "N/A", 0.0, Sum100_None);
        conv.wt_atom(melt);
        StartStep();
        t->Subtract_Mineral_Main();
        const double left = t->MeltAnalysis().Val[oCr2O3];
        if (cr == 2e-4)
            EXPECT_GT(left, 0.0);
        else
            EXPECT_EQ(left, 0.0);
    }
}

// ---- the peritectic reaction ------------------------------------------------------

TEST_F(FractionationStep, OrthopyroxeneStepResorbsHeldOlivine) {
    Use(phOlivine);
    Use(phOrthopyroxene);
    Hold(phOlivine, 0.05);
    t->Mineral_Options[phOrthopyroxene].Frac_Percent = 0.5;
    StartStep();
    ASSERT_EQ(t->CurrentMineralNumber, phOrthopyroxene);
    const TAnalysis start = SystemTotal();

    t->Subtract_Mineral_Main();
    ASSERT_FALSE(t->StopFlag) << ErrorMessage;
    EXPECT_TRUE(t->PeritecticOccurred);
    EXPECT_EQ(t->PeritecticMineral, phOlivine);
    EXPECT_TRUE(t->Peritectic_occured[phOlivine]);
    // The search: s = 0.0095 resorbed first; the gap stays open, so the increment
    // 0.00095 is halved once and added, then it is below 0.001 of the melt.
    EXPECT_NEAR(t->PeritecticAmount, 0.0095 * 1.05, 1e-15);
    EXPECT_NEAR(t->per_eq[phOlivine], 0.05 - 0.009975, 1e-15);
    EXPECT_NEAR(t->per_eq[0], 0.95 - 0.0095 + 0.009975, 1e-15);
    EXPECT_EQ(t->per[phOlivine], 0.0);
    EXPECT_NEAR(t->per[phOrthopyroxene], 0.5 * 0.0095, 1e-15);
    EXPECT_NEAR(TotalMass(), 1.0, 1e-15);
    ExpectSameTotal(SystemTotal(), start);
    // The held olivine is in equilibrium with the melt after the reaction.
    EXPECT_NEAR(Fo(GetPhaseAnalysis(t->Phenocryst_Assemblage, "Olivine")), EquilibriumMgNumber(t->MeltAnalysis()), 1e-6);
}

TEST_F(FractionationStep, NoPeritecticWhenResorptionDoesNotRaiseTheLiquidusMineral) {
    Use(phOlivine);
    Use(phOrthopyroxene);
    t->Liquidus = [](const TAnalysis& melt, int mineral) {
        return mineral == phOrthopyroxene ? 1700.0 - 2000.0 * XMg(melt) : DefaultLiquidus(melt, mineral);
    };
    Hold(phOlivine, 0.05);
    StartStep();
    ASSERT_EQ(t->CurrentMineralNumber, phOrthopyroxene);
    const TAnalysis start = SystemTotal();
    t->Subtract_Mineral_Main();
    EXPECT_FALSE(t->PeritecticOccurred);
    EXPECT_FALSE(t->Peritectic_occured[phOlivine]);
    EXPECT_EQ(t->per_eq[phOlivine], 0.05);
    ExpectSameTotal(SystemTotal(), start);
}

TEST_F(FractionationStep, SmallHeldMassIsResorbedCompletely) {
    Use(phOlivine);
    Use(phOrthopyroxene);
    Hold(phOlivine, 0.002);
    t->CurrentMineralNumber = phOrthopyroxene;
    const TAnalysis S = t->MeltAnalysis();
    const TAnalysis held = GetPhaseAnalysis(t->Phenocryst_Assemblage, "Olivine");
    t->Temperature[phOrthopyroxene] = DefaultLiquidus(S, phOrthopyroxene);
    t->Temperature[phOlivine] = DefaultLiquidus(S, phOlivine);
    t->StepStartTemperature = t->Temperature;
    t->StepStartTemperature[phOlivine] += 5.0;  // its liquidus fell during the step

    t->PeritecticReaction(0.0095);
    EXPECT_TRUE(t->PeritecticOccurred);
    EXPECT_EQ(t->per_eq[phOlivine], 0.0);
    EXPECT_NEAR(t->per_eq[0], 1.0, 1e-15);
    EXPECT_FALSE(t->MineralInvolvedCurrent[phOlivine]);
    EXPECT_TRUE(t->Peritectic_occured[phOlivine]);
    // The melt is the melt with all its held crystals.
    const TAnalysis melt = t->MeltAnalysis();
    for (int i = 1; i <= ElementsNo; ++i)
        EXPECT_NEAR(melt.Val[i], (S.Val[i] * 0.998 + held.Val[i] * 0.002) / 1.0, 1e-14) << Cation_Names[i];
}

TEST_F(FractionationStep, EqualFallsMakeTheLowerPhaseThePeritecticMineral) {
    Use(phOlivine);
    Use(phClinopyroxene);
    Use(phOrthopyroxene);
    Hold(phClinopyroxene, 0.01);
    Hold(phOlivine, 0.01);
    t->CurrentMineralNumber = phOrthopyroxene;
    t->Temperature[phOrthopyroxene] = 1400.0;
    t->Temperature[phOlivine] = 1390.0;
    t->Temperature[phClinopyroxene] = 1380.0;
    t->StepStartTemperature = t->Temperature;
    t->StepStartTemperature[phOlivine] += 4.0;
    t->StepStartTemperature[phClinopyroxene] += 4.0;
    t->PeritecticReaction(0.0095);
    EXPECT_EQ(t->PeritecticMineral, phOlivine);

    // A held mineral whose liquidus fell but still lies above the liquidus mineral's is left alone.
    SetUp();
    Use(phOlivine);
    Use(phOrthopyroxene);
    Hold(phOlivine, 0.01);
    t->CurrentMineralNumber = phOrthopyroxene;
    t->Temperature[phOrthopyroxene] = 1400.0;
    t->Temperature[phOlivine] = 1401.0;
    t->StepStartTemperature = t->Temperature;
    t->StepStartTemperature[phOlivine] += 4.0;
    const TAnalysis melt = t->MeltAnalysis();
    t->PeritecticReaction(0.0095);
    EXPECT_FALSE(t->PeritecticOccurred);
    EXPECT_EQ(t->PeritecticMineral, 0);
    EXPECT_EQ(t->per_eq[phOlivine], 0.01);
    EXPECT_EQ(t->MeltAnalysis(), melt);
}

// ---- dissolution of held crystals --------------------------------------------------

TEST_F(FractionationStep, DissolvingBringsTheLiquidusBackWithinTheThreshold) {
    Use(phOlivine);
    Use(phOrthopyroxene);
    Hold(phOlivine, 0.05);
    StartStep();
    ASSERT_EQ(t->CurrentMineralNumber, phOrthopyroxene);
    const double g0 = t->Temperature[phOrthopyroxene] - t->Temperature[phOlivine];
    const double x = g0 - 2.0;
    const TAnalysis start = SystemTotal();

    t->DissolveMineral(phOlivine, x);
    EXPECT_FALSE(t->StopFlag);
    // The target is taken at the start of each cycle, while the liquidus
    // mineral's own liquidus still rises a little within the cycle.
    const double gap = t->Temperature[phOrthopyroxene] - t->Temperature[phOlivine];
    EXPECT_LE(gap, x + 1.0);
    EXPECT_LT(gap, g0 - 1.0);
    EXPECT_LT(t->per_eq[phOlivine], 0.05);
    EXPECT_GT(t->per_eq[phOlivine], 0.0);
    EXPECT_TRUE(t->MineralInvolvedCurrent[phOlivine]);
    EXPECT_NEAR(TotalMass(), 1.0, 1e-15);
    ExpectSameTotal(SystemTotal(), start);
    EXPECT_NEAR(Fo(GetPhaseAnalysis(t->Phenocryst_Assemblage, "Olivine")), EquilibriumMgNumber(t->MeltAnalysis()), 1e-6);
}

// A held mineral whose model gives no composition while it dissolves leaves
// the run, and the dissolution stage is undone: melt and masses as before it.
TEST_F(FractionationStep, AMineralExcludedWhileDissolvingUndoesTheStage) {
    Use(phOlivine);
    Use(phOrthopyroxene);
    Hold(phOlivine, 0.05);
    StartStep();
    ASSERT_EQ(t->CurrentMineralNumber, phOrthopyroxene);
    t->Tdiss = 1.0;  // far below the gap
    t->FailingMineral = phOlivine;
    t->SaveStepState();
    const TAnalysis melt = t->MeltAnalysis();
    const TMineralsNo0Double held = t->per_eq;
    t->DissolutionStage();
    EXPECT_TRUE(t->mineral_excluded[phOlivine]);
    EXPECT_FALSE(t->StopFlag);
    EXPECT_EQ(t->per_eq, held);
    EXPECT_EQ(t->MeltAnalysis().Val, melt.Val);
    EXPECT_EQ(t->CurrentMineralNumber, phOrthopyroxene);
}

TEST_F(FractionationStep, HeldMassBelowOneAmountDissolvesAtOnce) {
    Use(phOlivine);
    Use(phOrthopyroxene);
    Hold(phOlivine, 0.0005);  // the unit amount is 0.01 x 0.9995 / 10
    StartStep();
    const TAnalysis L = t->MeltAnalysis();
    const TAnalysis held = GetPhaseAnalysis(t->Phenocryst_Assemblage, "Olivine");
    const TAnalysis start = SystemTotal();

    t->DissolveMineral(phOlivine, 1.0);
    EXPECT_EQ(t->per_eq[phOlivine], 0.0);
    EXPECT_NEAR(t->per_eq[0], 1.0, 1e-15);
    EXPECT_FALSE(t->MineralInvolvedCurrent[phOlivine]);
    const TAnalysis melt = t->MeltAnalysis();
    for (int i = 1; i <= ElementsNo; ++i)
        EXPECT_NEAR(melt.Val[i], L.Val[i] * 0.9995 + held.Val[i] * 0.0005, 1e-14) << Cation_Names[i];
    ExpectSameTotal(SystemTotal(), start);
}

TEST_F(FractionationStep, DissolutionThatWidensTheWorstGapIsNotMade) {
    // Clinopyroxene's liquidus falls as the melt gains Mg: dissolving olivine
    // would put it further below the liquidus than olivine was.
    Use(phOlivine);
    Use(phClinopyroxene);
    Use(phOrthopyroxene);
    Hold(phOlivine, 0.05);
    Hold(phClinopyroxene, 0.02);
    const TAnalysis melt0 = t->MeltAnalysis();
    const double xMg0 = XMg(melt0);
    const double g0 = DefaultLiquidus(melt0, phOrthopyroxene) - DefaultLiquidus(melt0, phOlivine);
    t->Liquidus = [=](const TAnalysis& melt, int mineral) {
        if (mineral == phClinopyroxene)
            return DefaultLiquidus(melt, phOrthopyroxene) - (g0 - 0.1) - 5000.0 * (XMg(melt) - xMg0);
        return DefaultLiquidus(melt, mineral);
    };
    StartStep();
    ASSERT_EQ(t->CurrentMineralNumber, phOrthopyroxene);
    const TAnalysis start = SystemTotal();

    t->DissolveMineral(phOlivine, g0 / 2.0);
    EXPECT_EQ(t->per_eq[phOlivine], 0.05);
    EXPECT_EQ(t->per_eq[phClinopyroxene], 0.02);
    EXPECT_NEAR(t->per_eq[0], 0.93, 1e-15);
    ExpectSameTotal(SystemTotal(), start);
}

TEST_F(FractionationStep, DissolutionStopsAfterFiveHundredCycles) {
    // Liquidus temperatures that do not move: the target is never reached.
    Use(phOlivine);
    Use(phOrthopyroxene);
    t->Liquidus = [](const TAnalysis&, int mineral) { return mineral == phOrthopyroxene ? 1400.0 : 1390.0; };
    Hold(phOlivine, 0.1);
    StartStep();
    t->BaseCalcStep = 0.001;
    const double q = 0.001 * 0.9 / 10.0;

    t->DissolveMineral(phOlivine, 5.0);
    EXPECT_NEAR(t->per_eq[phOlivine], 0.1 - 500.0 * q, 1e-15);
    EXPECT_NEAR(t->per_eq[0], 0.9 + 500.0 * q, 1e-15);
    EXPECT_TRUE(t->MineralInvolvedCurrent[phOlivine]);
}

TEST_F(FractionationStep, OxideUnitAmountAndAnAmountEqualToTheHeldMass) {
    // Olivine: amounts q, 2q; 2q equals the held mass, is booked, and the
    // mineral stays involved. Spinel: the oxide factor 4 makes the first
    // amount exceed the held mass, so all of it dissolves at once.
    const struct {
        int mineral;
        bool stillInvolved;
    } cases[] = {{phOlivine, true}, {phSpinel, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Phase_Names[c.mineral]);
        SetUp();
        Calc_Param.DissolveStepScaleFactor = 1.0;
        Calc_Param.OxideCalcStepScaleFactor = 4.0;
        Use(c.mineral);
        Use(phOrthopyroxene);
        t->Liquidus = [](const TAnalysis&, int mineral) { return mineral == phOrthopyroxene ? 1400.0 : 1390.0; };
        Hold(c.mineral, 0.01);
        t->per_eq[0] = 0.5;  // q = 0.01 x 0.5 / 1
        StartStep();
        const TAnalysis start = SystemTotal();
        t->DissolveMineral(c.mineral, 5.0);
        EXPECT_EQ(t->per_eq[c.mineral], 0.0);
        EXPECT_NEAR(t->per_eq[0], 0.51, 1e-15);
        EXPECT_EQ(t->MineralInvolvedCurrent[c.mineral], c.stillInvolved);
        ExpectSameTotal(SystemTotal(), start);
    }
}
