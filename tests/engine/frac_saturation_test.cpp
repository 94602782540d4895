// The saturation steps of a crystallisation run: sulfide, sulfate, zircon,
// apatite and fluid forming from the melt, their mass balances, and the texts
// the run shows about them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "core/window_link_recorder.h"
#include "engine/frac_thread.h"
#include "frac_test_support.h"
#include "models/melt/buffers.h"
#include "models/melt/fluid_saturation.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/olivine.h"
#include "program/model_registry.h"
#include "program/program_defaults.h"
#include "support/scoped_shortcuts.h"

using namespace klv;

namespace {

using Kind = TWindowLinkRecorder::TCallKind;
constexpr int tNi = 7, tCu = 8, tZr = 14;

TModel* Saturation(std::string_view name) { return MeltSaturationModels->getModelByName(name); }

// A basalt as entered (oxide wt%; volatiles and traces in ppm, H2O in wt%).
TAnalysis BasaltAsEntered(const std::string& name) {
    TAnalysis melt = NewAnalysis("Melt", name);
    const double oxides[12] = {50.00, 1.00, 15.00, 1.00, 8.00, 0.10, 10.00, 12.00, 2.50, 0.20, 0.10, 0.10};
    for (int i = 1; i <= 12; ++i) melt.Val[i] = oxides[i - 1];
    return melt;
}


// The state of the run at each output row.
struct RowRecorder : TFracResultWriter {
    std::function<void(TFracThread&)> onRow;
    int rows = 0;
    void PrintParametersFile_Fr(TFracThread&, const TParameters&) override {}
    void PrintFileForExport(TFracThread& t) override {
        ++rows;
        if (onRow) onRow(t);
    }
    void PrintMineralFiles_Fr(TFracThread&) override {}
};

class FracSaturation : public test::FracWorkerTest {
protected:
    FracSaturation() : link(window) {}
    void SetUp() override {
        FracWorkerTest::SetUp();
        tp = std::make_unique<TFracThread>();
        t().RunSettings = test::SaturationRunSettings("Iacono-Marziano et al. 2012", 10);
        t().Current_Assemblage.Name = "Basalt";
        t().Current_Assemblage.Data = {BasaltAsEntered("Basalt")};
        t().Current_Assemblage.Parameters.pressure.value = 1;  // kbar
        t().ResultWriter = &rows;
    }
    TRunSettings& Settings() { return t().RunSettings; }
    std::vector<std::string> Boxes() const { return window.Texts(Kind::LineMessage); }
    // Iron given in both forms and kept closed for oxygen, so that mass is
    // conserved exactly (test choice: the buffer adds or takes oxygen).
    void ClosedForOxygen() {
        TFugacity_control& f = Settings().Param.fugacity;
        f.buffer = false;
        f.Fe3_separate = true;
    }
    // The sulfide takes its metals and sulfur from its model.
    // The basalt with 1500 ppm S, 150 ppm Ni and 100 ppm Cu, closed for oxygen.
    void SulfurRichBasalt() {
        ChooseSulfurPhases();
        ClosedForOxygen();
        Selected_Volatiles = {vSminus, vSplus, vO};
        Selected_Traces = {tNi, tCu};
        Melt().Volatiles[vSminus].value = 1500;
        Melt().Trace_elements[tNi].value = 150;
        Melt().Trace_elements[tCu].value = 100;
    }
    // A basalt with 1 wt% H2O and 1000 ppm CO2 rising from 3 kbar by dPdT bar
    // per degree, nothing fractionated, to 15 % crystallised.
    void WetBasaltOnAPath(double dPdT) {
        ClosedForOxygen();
        Settings().Models[phFluid] = PhaseModels(phFluid).getModelByName("Iacono-Marziano et al. 2012");
        for (int i = 1; i <= MineralsNo; ++i) Settings().MineralOptions[i].Frac_Percent = 0;
        Settings().Param.stop_conditions.LastFrac = 15;
        Selected_Volatiles = {vH, vCplus, vO};
        Melt().Volatiles[vH].value = 1.0;       // H2O wt%
        Melt().Volatiles[vCplus].value = 1000;  // CO2 ppm
        TPressureSettings& ps = t().Current_Assemblage.Parameters.pressure;
        ps.value = 3;  // kbar
        ps.Pressure_Grad = true;
        ps.dPdT = dPdT;
    }
    void ChooseSulfurPhases() {
        for (int e = 1; e <= TracesNo; ++e) Settings().MineralOptions[phSulfide].TraceCalcMethod[e] = "Model";
        Settings().Models[phSulfide] = PhaseModels(phSulfide).getModelByName("O'Neill 2021");
        Settings().Models[phSulfate] = dynamic_cast<TModel*>(PhaseModels(phSulfate).item(0));
    }
    // Held plus fractionated amount of an element of phase i, with Get reading it.
    double PhaseTotal(int i, const std::function<double(const TAnalysis&)>& Get) {
        double total = 0;
        if (t().per_eq[i] > 0) total += t().per_eq[i] * Get(GetPhaseAnalysis(t().Phenocryst_Assemblage, Phase_Names[i]));
        if (t().per[i] > 0) total += t().per[i] * Get(GetPhaseAnalysis(t().Cumulative_Assemblage, Phase_Names[i]));
        return total;
    }

    TWindowLinkRecorder window;
    TScopedWindowLink link;
    RowRecorder rows;
};

double TotalS(const TAnalysis& a) { return a.Volatiles[vSminus].value + a.Volatiles[vSplus].value; }

TEST_F(FracSaturation, SulfideFormsAtTheMeltsSaturationAndSulfurIsConserved) {
    SulfurRichBasalt();
    TModel& smythe = *Saturation("Smythe et al. 2017");
    auto sulfurOfSystem = [&](TFracThread& r) {
        return r.per_eq[0] * TotalS(r.MeltAnalysis()) + PhaseTotal(phSulfide, TotalS);
    };
    auto toSaturation = [&](TFracThread& r) {
        double Ssat = 0;
        smythe.getMeltS(r.Current_Assemblage, r.Temperature[r.CurrentMineralNumber],
                        r.Current_Assemblage.Parameters.pressure.value / 1000, Ssat);
        return r.MeltAnalysis().Volatiles[vSminus].value / Ssat;
    };
    std::vector<double> sulfur, sulfide;
    double startToSaturation = 0;
    rows.onRow = [&](TFracThread& r) {
        if (sulfur.empty()) startToSaturation = toSaturation(r);
        sulfur.push_back(sulfurOfSystem(r));
        sulfide.push_back(r.per[phSulfide] + r.per_eq[phSulfide]);
    };
    t().RunHere();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    ASSERT_GE(sulfur.size(), 5u);
    // The 1500 ppm melt is cut back to its saturation at the start, without
    // sulfide; as olivine crystallises its sulfur rises and sulfide forms and grows.
    EXPECT_LT(startToSaturation, 1.0);
    EXPECT_TRUE(t().StartOversaturated_Sulfide);
    EXPECT_EQ(sulfide.front(), 0.0);
    EXPECT_GT(sulfide.back(), 0.0);
    for (std::size_t i = 1; i < sulfide.size(); ++i) EXPECT_GE(sulfide[i], sulfide[i - 1]);
    EXPECT_TRUE(t().Crystallised[phSulfide]);
    for (std::size_t i = 1; i < sulfur.size(); ++i) EXPECT_NEAR(sulfur[i], sulfur[0], 1e-9 * sulfur[0]) << i;

    // A sulfide step on the melt the run left brings the melt back to its
    // saturation: between the redissolution threshold and the forming one.
    const double before = t().per[phSulfide];
    const double oversaturated = toSaturation(t());
    ASSERT_GT(oversaturated, 1.000125);
    t().Do_Sulfide(false);
    EXPECT_GT(t().per[phSulfide], before);
    EXPECT_LE(toSaturation(t()), 1.000125);
    EXPECT_GE(toSaturation(t()), 0.995);
    EXPECT_NEAR(sulfurOfSystem(t()), sulfur[0], 1e-9 * sulfur[0]);
}

TEST_F(FracSaturation, TheReportNamesTheSaturationModelsAndTheSulfideOfTheRun) {
    SulfurRichBasalt();
    t().FirstAnalysis = true;
    t().RunHere();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    const std::vector<std::string> out = window.Texts(Kind::Output);
    const std::vector<std::string> rowsOfModels = {
        "Fluid saturation of the melt is calculated using the model of Iacono-Marziano et al. 2012",
        "Sulfide saturation of the melt is calculated using the model of Smythe et al. 2017",
        "Sulfate saturation of the melt is calculated using the model of Zajacz & Tsay 2019",
        "Apatite saturation of the melt is calculated using the model of No Ap saturation",
        "Zircon saturation of the melt is calculated using the model of No Zr saturation"};
    auto at = std::search(out.begin(), out.end(), rowsOfModels.begin(), rowsOfModels.end());
    EXPECT_NE(at, out.end());
    const std::vector<std::string> cut = {"",
                                          "The starting composition was sulfide-oversaturated. The S content in the "
                                          "starting composition has been adjusted to reflect sulfide saturation"};
    EXPECT_NE(std::search(out.begin(), out.end(), cut.begin(), cut.end()), out.end());
    // The last step's amounts name the sulfide taken to the cumulate.
    auto amounts = std::find_if(out.rbegin(), out.rend(), [](const std::string& l) {
        return l.rfind("Amounts (wt%) of cumulate phases: ", 0) == 0;
    });
    ASSERT_NE(amounts, out.rend());
    EXPECT_NE(amounts->find("Olv "), std::string::npos) << *amounts;
    EXPECT_NE(amounts->find("; Slf "), std::string::npos) << *amounts;
}

double FluidH(const TAnalysis& a) { return a.Volatiles[vH].value; }
double FluidC(const TAnalysis& a) { return a.Volatiles[vCplus].value; }

TEST_F(FracSaturation, AWetBasaltDegassesOnDecompressionAndKeepsItsHydrogenAndCarbon) {
    WetBasaltOnAPath(10);
    auto& sat = *Saturation("Iacono-Marziano et al. 2012");
    struct Row {
        double H, C, P, Psat, fluid;
    };
    std::vector<Row> seen;
    rows.onRow = [&](TFracThread& r) {
        auto pick = [&](const std::function<double(const TAnalysis&)>& Get) {
            return r.per_eq[0] * Get(r.MeltAnalysis()) + PhaseTotal(phFluid, Get);
        };
        TAssemblage copy = r.Current_Assemblage;
        double Psat = 0;
        sat.Get_Sat_Pressure(copy, r.Temperature[r.CurrentMineralNumber], Psat, r.per_eq[0]);
        seen.push_back({pick(FluidH), pick(FluidC), r.Current_Assemblage.Parameters.pressure.value, Psat,
                        r.per_eq[phFluid]});
    };
    t().RunHere();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen.front().fluid, 0.0);
    EXPECT_LT(seen.front().Psat, seen.front().P);
    EXPECT_GT(seen.back().fluid, 0.0);
    EXPECT_LT(seen.back().P, seen.front().P);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(seen[i].H, seen[0].H, 1e-9 * seen[0].H);
        EXPECT_NEAR(seen[i].C, seen[0].C, 1e-9 * seen[0].C);
        // No fluid while the melt is undersaturated; once it forms the melt
        // follows its saturation at the run pressure.
        if (seen[i].fluid == 0) {
            EXPECT_LE(seen[i].Psat, seen[i].P * 1.01);
        }
        if (i > 0 && seen[i].fluid > seen[i - 1].fluid) {
            EXPECT_GT(seen[i - 1].Psat, seen[i].P);
        }
    }
    EXPECT_TRUE(t().Crystallised[phFluid]);
}

TEST_F(FracSaturation, AMeltThatLosesItsCO2StopsTheRunWithTheFluidModelsNotice) {
    WetBasaltOnAPath(40);  // down to 1 bar within the run
    t().RunHere();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0],
              "Iacono-Marziano et al. 2012 is not applicable for melt CO2 < 0.10 ppm at fluid saturation\r"
              "Ether increase calculation pressure\rOr increase CO2 content in the starting composition\r"
              "Or decrease the extent of fractionation, if it is > 0.\rOr try a different fluid model.\r"
              "Calculations stopped.");
    EXPECT_LT(1 - t().per_eq[0] - t().per_eq[phFluid], 0.15);
}

// A short dry run, so that the worker holds a melt at its liquidus; then one
// saturation step on a melt prepared for it.
class FracSaturationStep : public FracSaturation {
protected:
    void ShortRun() {
        Settings().Param.stop_conditions.LastFrac = 1;
        t().RunHere();
        ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
        t().StopFlag = false;  // the run ended by its stop condition; a step starts without it
    }
    double T() { return t().Temperature[t().CurrentMineralNumber]; }
    double P() { return t().Current_Assemblage.Parameters.pressure.value; }
    double SaturationOf(std::string_view model) {
        double x = 0;
        Saturation(model)->getMeltS(t().Current_Assemblage, T(), P(), x);
        return x;
    }
    // The melt's element at Factor times its saturation, renormalised.
    void SetMelt(double& (*X)(TAnalysis&), std::string_view model, double Factor) {
        X(t().MeltAnalysis()) = Factor * SaturationOf(model);
        t().RenormaliseMelt();
    }
};

// The saturation checks of a step settle the melt after each of their steps,
// each time anew: Tmax on a melt that nothing changed does not give back its
// own bits (its redox loop stops within its tolerance), so no settle is
// skipped, and the shortcuts leave every bit as the plain computation has it.
class FracSettle : public FracSaturationStep {
protected:
    // The shortcut switch as found (KELVATUN_PLAIN), put back after the test.
    const test::TScopedShortcuts shortcutsAsFound_{ShortcutsOn()};
    // Whether the saturation checks of a step after the short run evaluate a liquidus.
    bool ChecksEvaluateALiquidus() {
        ShortRun();
        t().Tmax(false);
        const int evaluations = GetT_Counter;
        t().CheckSaturation(false);
        return GetT_Counter > evaluations;
    }
};

TEST_F(FracSettle, ADryMeltIsSettledWithTheBitsOfThePlainComputation) {
    struct Outcome {
        bool evaluated;
        TAnalysis melt;
        TMineralsNo0Double T;
    };
    const auto outcome = [&](bool shortcuts) {
        // A worker set up afresh, as for the test.
        tp = std::make_unique<TFracThread>();
        t().RunSettings = test::SaturationRunSettings("Iacono-Marziano et al. 2012", 10);
        t().Current_Assemblage.Name = "Basalt";
        t().Current_Assemblage.Data = {BasaltAsEntered("Basalt")};
        t().Current_Assemblage.Parameters.pressure.value = 1;
        t().ResultWriter = &rows;
        SetShortcutsOn(shortcuts);
        const bool evaluated = ChecksEvaluateALiquidus();
        return Outcome{evaluated, t().MeltAnalysis(), t().Temperature};
    };
    const Outcome on = outcome(true), off = outcome(false);
    EXPECT_TRUE(on.evaluated);
    EXPECT_TRUE(off.evaluated);
    EXPECT_EQ(on.melt, off.melt);
    EXPECT_EQ(on.T, off.T);
}

TEST_F(FracSettle, AMeltWithSulfurIsSettledAfterEachStep) {
    SulfurRichBasalt();
    EXPECT_TRUE(ChecksEvaluateALiquidus());
}

double& MeltZr(TAnalysis& a) { return a.Trace_elements[tZr].value; }
double& MeltP(TAnalysis& a) { return a.Val[oP2O5]; }

TEST_F(FracSaturationStep, AnOversaturatedMeltFormsZirconDownToItsSaturation) {
    Selected_Traces = {tZr};
    Melt().Trace_elements[tZr].value = 100;
    Settings().Models[phZircon] = PhaseModels(phZircon).getModelByName("Pure Zircon");
    Settings().Param.ModFor_Zr_Saturation = Saturation("Crisp & Berry 2022");
    ShortRun();
    EXPECT_EQ(t().per[phZircon], 0.0);  // 100 ppm is far below saturation

    SetMelt(MeltZr, "Crisp & Berry 2022", 1.05);
    const double total = t().per_eq[0] * MeltZr(t().MeltAnalysis());
    t().DoZircon(false);
    EXPECT_GT(t().per[phZircon], 0.0);
    EXPECT_EQ(t().per_eq[phZircon], 0.0);  // all fractionated
    // The melt ends at the saturation of the melt the zircon left, within what
    // taking the zircon's silica out moves the saturation.
    EXPECT_NEAR(MeltZr(t().MeltAnalysis()) / SaturationOf("Crisp & Berry 2022"), 1.0, 0.01);
    const double after = t().per_eq[0] * MeltZr(t().MeltAnalysis()) +
                         t().per[phZircon] * GetPhaseAnalysis(t().Cumulative_Assemblage, "Zircon").Trace_elements[tZr].value;
    EXPECT_NEAR(after, total, 1e-9 * total);
    EXPECT_TRUE(t().Crystallised[phZircon]);
}

TEST_F(FracSaturationStep, ZirconAtTheStartAndExactlyAtSaturation) {
    Selected_Traces = {tZr};
    Melt().Trace_elements[tZr].value = 100;
    Settings().Models[phZircon] = PhaseModels(phZircon).getModelByName("Pure Zircon");
    Settings().Param.ModFor_Zr_Saturation = Saturation("Crisp & Berry 2022");
    ShortRun();
    // Exactly at saturation: nothing happens.
    MeltZr(t().MeltAnalysis()) = SaturationOf("Crisp & Berry 2022");
    const TAnalysis melt = t().MeltAnalysis();
    t().DoZircon(false);
    EXPECT_EQ(t().MeltAnalysis(), melt);
    EXPECT_EQ(t().per[phZircon], 0.0);
    // An oversaturated start is cut to saturation, without crystals.
    SetMelt(MeltZr, "Crisp & Berry 2022", 1.5);
    t().DoZircon(true);
    EXPECT_TRUE(t().StartOversaturated_Zircon);
    EXPECT_EQ(t().per[phZircon] + t().per_eq[phZircon], 0.0);
    EXPECT_NEAR(MeltZr(t().MeltAnalysis()) / SaturationOf("Crisp & Berry 2022"), 1.0, 1e-3);
}

// An apatite saturation of a fixed P content (atoms per 100 g), whatever the melt.
class FixedApatiteSaturation : public TModel {
public:
    explicit FixedApatiteSaturation(double P) : P_(P) { name = "fixed"; }
    void getMeltS(const TAssemblage&, double, double, double& S) override { S = P_; }

private:
    double P_;
};

TEST_F(FracSaturationStep, APhosphorusRichMeltFormsApatiteAndGivesItBackWhenUndersaturated) {
    // 1 wt% P2O5 at saturation (test choice: the Tollari law in kelvin puts a
    // basalt's apatite saturation at tens of per cent P2O5).
    FixedApatiteSaturation fixed(1.0 / 70.97);
    Settings().Models[phApatite] = PhaseModels(phApatite).getModelByName("Pure Apatite");
    Settings().Param.ModFor_Ap_Saturation = &fixed;
    Settings().MineralOptions[phApatite].Frac_Percent = 0;  // held in the magma
    ShortRun();
    EXPECT_EQ(t().per_eq[phApatite], 0.0);

    MeltP(t().MeltAnalysis()) = 1.2 / 70.97;
    t().RenormaliseMelt();
    const double total = t().per_eq[0] * MeltP(t().MeltAnalysis());
    auto totalP = [&]() {
        return t().per_eq[0] * MeltP(t().MeltAnalysis()) +
               t().per_eq[phApatite] * GetPhaseAnalysis(t().Phenocryst_Assemblage, "Apatite").Val[oP2O5];
    };
    t().DoApatite(false);
    const double held = t().per_eq[phApatite];
    EXPECT_GT(held, 0.0);
    EXPECT_NEAR(MeltP(t().MeltAnalysis()) * 70.97, 1.0, 0.01);
    EXPECT_NEAR(totalP(), total, 1e-9 * total);
    EXPECT_TRUE(t().MineralInvolvedCurrent[phApatite]);

    // Far undersaturated: all held apatite redissolves, capped at what is held.
    MeltP(t().MeltAnalysis()) *= 0.2;
    t().RenormaliseMelt();
    const double total2 = totalP();
    t().DoApatite(false);
    EXPECT_EQ(t().per_eq[phApatite], 0.0);
    EXPECT_FALSE(t().MineralInvolvedCurrent[phApatite]);
    EXPECT_NEAR(totalP(), total2, 1e-9 * total2);
}

TEST_F(FracSaturation, AHydrousSulfurBearingBasaltRunsWithEverySaturationPhaseOn) {
    SulfurRichBasalt();
    WetBasaltOnAPath(0);
    TRunSettings& s = Settings();
    for (int i = 1; i <= MineralsNo; ++i) s.MineralOptions[i].Frac_Percent = 100;
    s.Models[phPlagioclase] = PhaseModels(phPlagioclase).getModelByName("Ariskin et al. 1993");
    s.Models[phClinopyroxene] = PhaseModels(phClinopyroxene).getModelByName("Ariskin et al. 1993");
    s.Models[phZircon] = PhaseModels(phZircon).getModelByName("Pure Zircon");
    s.Models[phApatite] = PhaseModels(phApatite).getModelByName("Pure Apatite");
    s.Param.ModFor_Zr_Saturation = Saturation("Borisov et al. 2025");
    s.Param.ModFor_Ap_Saturation = Saturation("Tollari et al. 2006");
    s.Param.stop_conditions.LastFrac = 40;
    s.Param.output_conditions.IntofFrac = 5;
    t().Current_Assemblage.Parameters.pressure.Pressure_Grad = false;
    t().Current_Assemblage.Parameters.pressure.value = 2;
    Selected_Volatiles = {vH, vCplus, vSminus, vSplus, vO};
    Selected_Traces = {tNi, tCu, tZr};
    Melt().Trace_elements[tZr].value = 100;
    t().RunHere();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    EXPECT_GE(1 - t().per_eq[0] - t().per_eq[phFluid] - t().per[phFluid], 0.4);
    EXPECT_TRUE(t().Crystallised[phSulfide]);
    EXPECT_TRUE(t().Crystallised[phFluid]);
    double total = t().per_eq[0];
    for (int m = 1; m <= MineralsNo; ++m) total += t().per[m] + t().per_eq[m];
    EXPECT_NEAR(total, 1.0, 1e-12);
}

// A saturation model of a fixed pressure, and a fluid model whose every call
// moves mass from melt to fluid and leaves a fluid: the run's masses may only
// change where the run takes that fluid.
class FixedPressureSaturation : public TModel_FluidSaturation {
public:
    explicit FixedPressureSaturation(double P) : P_(P) { name = "fixed pressure"; }
    void Get_Sat_Pressure(TAssemblage&, double, double& Press, double) override { Press = P_; }

private:
    double P_;
};

class MassMovingFluid : public TModel {
public:
    explicit MassMovingFluid(std::string_view Name = "mass mover") { name = Name; }
    bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double, double& per_melt, double& per_fluid,
                                   int) override {
        ++calls;
        per_melt -= 0.001;
        per_fluid += 0.001;
        TAnalysis fluid = NewAnalysis(Phase_Names[phFluid], "spy");
        fluid.Volatiles[vH].value = 100 / 1.008 / 9;
        SetPhaseAnalysis(Assemblage, fluid, Phase_Names[phFluid]);
        return true;
    }
    int calls = 0;
};

TEST_F(FracSaturationStep, TrialFluidCallsOfAnUndersaturatedMeltLeaveTheRunsMassesAlone) {
    FixedPressureSaturation sat(500);  // bar, below the run's 1 kbar
    MassMovingFluid fluid;
    Settings().Param.ModFor_Fluid_Saturation = &sat;
    Settings().Models[phFluid] = &fluid;
    Selected_Volatiles = {vH, vO};
    Melt().Volatiles[vH].value = 1.0;
    ShortRun();
    const int before = fluid.calls;
    const double M = t().per_eq[0];
    t().CheckSaturation(false);
    EXPECT_GT(fluid.calls, before);  // the trial asked the fluid model
    EXPECT_EQ(t().per_eq[0], M);
    EXPECT_EQ(t().per_eq[phFluid], 0.0);
    EXPECT_EQ(GetPhaseIndex(t().Current_Assemblage, "Fluid"), -1);
}

TEST_F(FracSaturation, TheCotecticStart) {
    ClosedForOxygen();
    TRunSettings& s = Settings();
    s.Param.H2OCotectic = true;
    s.Param.stop_conditions.LastFrac = 1;
    s.Models[phOlivine] = PhaseModels(phOlivine).getModelByName("Danyushevsky 2001");
    s.Models[phPlagioclase] = PhaseModels(phPlagioclase).getModelByName("Danyushevsky 2001");
    s.Models[phFluid] = PhaseModels(phFluid).getModelByName("Iacono-Marziano et al. 2012");
    Selected_Volatiles = {vH, vO};
    const TRunSettings settings = s;
    // A primitive basalt lies far from plagioclase: its water stays as it is.
    t().RunHere();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Basalt:  Could not estimate cotectic melt H2O content because "
                                                "Tol > Tpl. Melt H2O content was not changed. "});
    EXPECT_EQ(t().StartingMelt.Volatiles[vH].value, 0.0);
    EXPECT_EQ(t().CotecticH2OModel, nullptr);  // freed after its use

    // A high-alumina basalt near plagioclase saturation takes its cotectic water.
    window.Clear();
    tp = std::make_unique<TFracThread>();
    t().RunSettings = settings;
    t().Current_Assemblage.Name = "HAB";
    TAnalysis hab = NewAnalysis("Melt", "HAB");
    const double oxides[12] = {50.0, 1.0, 19.0, 1.0, 7.0, 0.1, 6.0, 11.0, 3.2, 0.3, 0.1, 0.05};
    for (int i = 1; i <= 12; ++i) hab.Val[i] = oxides[i - 1];
    t().Current_Assemblage.Data = {hab};
    t().Current_Assemblage.Parameters.pressure.value = 5;  // kbar, so that the water stays dissolved
    t().RunHere();
    for (const std::string& box : Boxes()) ADD_FAILURE() << box;
    EXPECT_GT(t().StartingMelt.Volatiles[vH].value, 0.0);
}

TEST_F(FracSaturationStep, HeldSulfideStaysNearSaturationAndRedissolvesBelowIt) {
    SulfurRichBasalt();
    Settings().MineralOptions[phSulfide].Frac_Percent = 0;  // held in the magma
    Settings().Param.stop_conditions.LastFrac = 6;
    t().RunHere();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    ASSERT_GT(t().per_eq[phSulfide], 0.0);
    TModel& smythe = *Saturation("Smythe et al. 2017");
    auto Ssat = [&]() {
        double x = 0;
        smythe.getMeltS(t().Current_Assemblage, T(), P() / 1000, x);
        return x;
    };
    auto setS = [&](double factor) {
        // The saturation moves a little with the melt's S: a few rounds settle it.
        for (int k = 0; k < 5; ++k) t().MeltAnalysis().Volatiles[vSminus].value = factor * Ssat();
    };
    auto sulfur = [&]() {
        return t().per_eq[0] * TotalS(t().MeltAnalysis()) +
               t().per_eq[phSulfide] * TotalS(GetPhaseAnalysis(t().Phenocryst_Assemblage, "Sulfide"));
    };
    // Between the redissolution threshold (0.995) and the forming one (1.000125): nothing.
    setS(0.998);
    const TAnalysis melt = t().MeltAnalysis();
    const double held = t().per_eq[phSulfide];
    t().Do_Sulfide(false);
    EXPECT_EQ(t().MeltAnalysis(), melt);
    EXPECT_EQ(t().per_eq[phSulfide], held);
    // Far below: all the held sulfide redissolves, and no more.
    setS(0.3);
    const double before = sulfur();
    t().Do_Sulfide(false);
    EXPECT_EQ(t().per_eq[phSulfide], 0.0);
    EXPECT_FALSE(t().MineralInvolvedCurrent[phSulfide]);
    EXPECT_NEAR(t().per_eq[0] * TotalS(t().MeltAnalysis()), before, 1e-9 * before);
}

TEST_F(FracSaturation, ASulfideSaturatedStartRaisesAPoorMeltToSaturation) {
    SulfurRichBasalt();
    Melt().Volatiles[vSminus].value = 100;
    Settings().Param.Sulfide_saturated = true;
    Settings().Param.stop_conditions.LastFrac = 0;  // the start only
    double startToSaturation = 0;
    rows.onRow = [&](TFracThread& r) {
        if (startToSaturation != 0) return;
        double Ssat = 0;
        Saturation("Smythe et al. 2017")
            ->getMeltS(r.Current_Assemblage, r.Temperature[r.CurrentMineralNumber],
                       r.Current_Assemblage.Parameters.pressure.value / 1000, Ssat);
        startToSaturation = r.MeltAnalysis().Volatiles[vSminus].value / Ssat;
    };
    t().RunHere();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    EXPECT_NEAR(startToSaturation, 1.00025, 0.005);
    EXPECT_TRUE(t().Crystallised[phSulfide]);
    EXPECT_FALSE(t().StartOversaturated_Sulfide);
    EXPECT_EQ(t().per_eq[phSulfide] + t().per[phSulfide], 0.0);
}

TEST_F(FracSaturationStep, AFluidSaturatedStartGivesADryMeltWaterOrCO2ByTheFluidModel) {
    ShortRun();
    FixedPressureSaturation sat(2000);
    Calc_Param.ModFor_Fluid_Saturation = &sat;
    Calc_Param.H2Osaturated = true;
    Selected_Volatiles = {vH, vCplus, vO};
    const TAnalysis dry = t().MeltAnalysis();
    for (const char* model : {"Pure CO2", "Iacono-Marziano et al. 2012"}) {
        SCOPED_TRACE(model);
        MassMovingFluid fluid(model);
        Calc_Fractionation_Models[phFluid] = &fluid;
        t().StoreMelt(dry);
        t().MeltAnalysis().Phase = "Melt";
        bool grew = false;
        t().Do_Fluid(true, grew);
        const bool co2 = std::string_view(model) == "Pure CO2";
        EXPECT_NEAR(t().MeltAnalysis().Volatiles[vCplus].value, co2 ? 0.003 : 0.0, 1e-4);
        EXPECT_NEAR(t().MeltAnalysis().Volatiles[vH].value, co2 ? 0.0 : 0.1, 1e-2);
        EXPECT_GT(fluid.calls, 0);
        EXPECT_TRUE(t().Crystallised[phFluid]);
    }
    Calc_Fractionation_Models[phFluid] = nullptr;
}

}  // namespace
