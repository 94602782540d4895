// The H2O-CO2 fluid of crystallisation runs. A starting melt that holds more
// H2O and CO2 than it can keep at the run pressure gives the excess off as a
// fluid: hydrogen and carbon of melt plus fluid stay those of the start, and
// the melt never gains either. At 1 bar a CO2-bearing melt keeps almost no
// CO2 and its fluid is almost pure H2O, with every mixed model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "engine/frac_thread.h"
#include "frac_test_support.h"
#include "models/melt/buffers.h"
#include "models/melt/fluid_saturation.h"
#include "models/melt/oxidation_models.h"
#include "models/minerals/olivine.h"
#include "program/model_registry.h"
#include "program/program_defaults.h"

using namespace klv;

namespace {

using Kind = TWindowLinkRecorder::TCallKind;

struct TMeltCase {
    const char* name;
    double oxides[12];  // SiO2 TiO2 Al2O3 Fe2O3 FeO MnO MgO CaO Na2O K2O P2O5 Cr2O3, wt%
    double H2O;         // wt%
    double CO2;         // ppm
};

const TMeltCase Rhyolite{"Rhyolite", {75.5, 0.15, 12.8, 0.5, 0.9, 0.05, 0.15, 0.8, 3.9, 4.6, 0.03, 0}, 5.0, 100};
const TMeltCase Andesite{"Andesite", {60.0, 0.8, 17.0, 2.0, 4.0, 0.1, 3.5, 6.5, 3.6, 1.5, 0.2, 0}, 4.0, 1500};
const TMeltCase Basalt{"Basalt", {50.0, 1.0, 15.0, 1.0, 8.0, 0.1, 10.0, 12.0, 2.5, 0.2, 0.1, 0.1}, 3.0, 5000};

// The mixed H2O-CO2 saturation models and the fluid model that pairs with each.
struct TModelPair {
    const char* saturation;
    const char* fluid;
};
const TModelPair MixedModels[] = {
    {"Iacono-Marziano et al. 2012", "Iacono-Marziano et al. 2012"},
    {"Allison et al. 2019", "Allison et al. 2019"},
    {"Dixon 1997", "Dixon 1997"},
    {"Dixon et al. 1995", "Dixon et al. 1995"},
    {"Hughes et al. 2024", "Hughes et al. 2024"},
    {"Newman & Lowenstern 2002", "VolatileCalc 2002"},
    {"Holloway & Blank 1994", "Holloway & Blank 1994"},
};

TRunSettings StartOnlySettings(const TModelPair& models) {
    TRunSettings s = test::SaturationRunSettings(models.saturation, 0);  // the start only
    // Iron in both forms and closed for oxygen, so that the melt's mass stays
    // its own (test choice).
    s.Param.fugacity.buffer = false;
    s.Param.fugacity.Fe3_separate = true;
    s.Models[phFluid] = PhaseModels(phFluid).getModelByName(models.fluid);
    return s;
}

struct TRowCatcher : TFracResultWriter {
    bool seen = false;
    double H = 0, C = 0;  // melt + fluid, atoms per 100 g of the system
    double meltH = 0, meltC = 0, fluid = 0;
    double Psat = 0;  // the melt's saturation pressure, bar
    void PrintParametersFile_Fr(TFracThread&, const TParameters&) override {}
    void PrintMineralFiles_Fr(TFracThread&) override {}
    void PrintFileForExport(TFracThread& t) override {
        if (seen) return;
        seen = true;
        const TAnalysis& melt = t.MeltAnalysis();
        meltH = melt.Volatiles[vH].value;
        meltC = melt.Volatiles[vCplus].value;
        H = t.per_eq[0] * meltH;
        C = t.per_eq[0] * meltC;
        auto add = [&](double mass, const TAssemblage& a) {
            if (mass <= 0) return;
            const TAnalysis f = GetPhaseAnalysis(a, Phase_Names[phFluid]);
            H += mass * f.Volatiles[vH].value;
            C += mass * f.Volatiles[vCplus].value;
        };
        add(t.per_eq[phFluid], t.Phenocryst_Assemblage);
        add(t.per[phFluid], t.Cumulative_Assemblage);
        fluid = t.per_eq[phFluid] + t.per[phFluid];
        TAssemblage copy = t.Current_Assemblage;
        Calc_Param.ModFor_Fluid_Saturation->Get_Sat_Pressure(copy, t.Temperature[t.CurrentMineralNumber], Psat,
                                                              t.per_eq[0]);
    }
};

class FluidOversaturatedStart : public test::FracWorkerTest {
protected:
    FluidOversaturatedStart() : link(window) {}

    TAnalysis Entered(const TMeltCase& m) {
        TAnalysis melt = NewAnalysis("Melt", m.name);
        for (int i = 1; i <= 12; ++i) melt.Val[i] = m.oxides[i - 1];
        melt.Volatiles[vH].value = m.H2O;
        melt.Volatiles[vCplus].value = m.CO2;
        return melt;
    }
    // The entered melt in the atom form in which the run starts.
    TAnalysis AtStart(const TMeltCase& m) {
        TAnalysis melt = Entered(m);
        conv.Convert_to_Elements(melt);
        conv.sum100(melt, "N/A", 0, Sum100_None);
        conv.wt_atom(melt);
        return melt;
    }
    void Start(const TMeltCase& m, const TModelPair& models, double kbar) {
        window.Clear();
        catcher = TRowCatcher{};
        tp = std::make_unique<TFracThread>();
        t().RunSettings = StartOnlySettings(models);
        t().Current_Assemblage.Name = m.name;
        t().Current_Assemblage.Data = {Entered(m)};
        t().Current_Assemblage.Parameters.pressure.value = kbar;
        t().ResultWriter = &catcher;
        t().RunHere();
    }

    TWindowLinkRecorder window;
    TScopedWindowLink link;
    TRowCatcher catcher;
};

TEST_F(FluidOversaturatedStart, GivesOffItsExcessAndKeepsItsHydrogenAndCarbon) {
    Selected_Volatiles = {vH, vCplus, vO};
    int oversaturated = 0;
    for (const TMeltCase* m : {&Rhyolite, &Andesite, &Basalt}) {
        const TAnalysis start = AtStart(*m);
        const double H0 = start.Volatiles[vH].value, C0 = start.Volatiles[vCplus].value;
        for (const TModelPair& models : MixedModels) {
            for (double kbar : {0.5, 1.5, 3.0}) {
                SCOPED_TRACE(std::string(m->name) + ", " + models.saturation + ", " + std::to_string(kbar) + " kbar");
                Start(*m, models, kbar);
                ASSERT_TRUE(catcher.seen);
                // A melt left with less CO2 than the model covers stops the run
                // after its start, with the model's notice; nothing else may stop it.
                const std::vector<std::string> boxes = window.Texts(Kind::LineMessage);
                for (const std::string& box : boxes)
                    if (box.find("is not applicable for melt CO2") == std::string::npos) ADD_FAILURE() << box;
                EXPECT_NEAR(catcher.H, H0, 1e-9 * H0);
                EXPECT_NEAR(catcher.C, C0, 1e-9 * C0);
                EXPECT_LE(catcher.meltH, H0 * (1 + 1e-9));
                EXPECT_LE(catcher.meltC, C0 * (1 + 1e-9));
                if (t().StartOversaturated_Fluid) {
                    ++oversaturated;
                    EXPECT_GT(catcher.fluid, 0.0);
                    EXPECT_LT(catcher.meltH, H0);
                    EXPECT_LT(catcher.meltC, C0);
                    if (boxes.empty()) {
                        EXPECT_NEAR(catcher.Psat, kbar * 1000, 0.01 * kbar * 1000);
                    }
                } else {
                    EXPECT_EQ(catcher.fluid, 0.0);
                    EXPECT_LE(catcher.Psat, kbar * 1000 * 1.01);
                }
            }
        }
    }
    EXPECT_GT(oversaturated, 50);  // of 63: the fixtures start oversaturated nearly everywhere
}

// A start oversaturated with sulfide as well: the fluid is recomputed on the
// melt that the sulfide left, and keeps the hydrogen and carbon of the start.
TEST_F(FluidOversaturatedStart, WithSulfideKeepsItsHydrogenAndCarbon) {
    Selected_Volatiles = {vH, vCplus, vSminus, vSplus, vO};
    const TMeltCase& basalt = Basalt;
    window.Clear();
    catcher = TRowCatcher{};
    tp = std::make_unique<TFracThread>();
    TRunSettings& s = t().RunSettings;
    s = StartOnlySettings(MixedModels[0]);
    for (int e = 1; e <= TracesNo; ++e) s.MineralOptions[phSulfide].TraceCalcMethod[e] = "Model";
    s.Models[phSulfide] = PhaseModels(phSulfide).getModelByName("O'Neill 2021");
    s.Models[phSulfate] = dynamic_cast<TModel*>(PhaseModels(phSulfate).item(0));
    TAnalysis melt = Entered(basalt);
    melt.Volatiles[vSminus].value = 4000;  // ppm, far above its sulfide saturation
    t().Current_Assemblage.Name = basalt.name;
    t().Current_Assemblage.Data = {melt};
    t().Current_Assemblage.Parameters.pressure.value = 1;  // kbar
    t().ResultWriter = &catcher;
    t().RunHere();
    ASSERT_TRUE(catcher.seen);
    for (const std::string& box : window.Texts(Kind::LineMessage)) ADD_FAILURE() << box;
    ASSERT_TRUE(t().StartOversaturated_Fluid);
    ASSERT_TRUE(t().StartOversaturated_Sulfide);
    TAnalysis atStart = melt;
    conv.Convert_to_Elements(atStart);
    conv.sum100(atStart, "N/A", 0, Sum100_None);
    conv.wt_atom(atStart);
    const double H0 = atStart.Volatiles[vH].value, C0 = atStart.Volatiles[vCplus].value;
    // The sulfide removed at the start shifts the 100 g basis of the start by
    // about 0.1 %, with or without a fluid; melt and fluid hold no more than that.
    EXPECT_GT(catcher.fluid, 0.0);
    EXPECT_NEAR(catcher.H, H0, 2e-3 * H0);
    EXPECT_NEAR(catcher.C, C0, 2e-3 * C0);
}

// A MORB with 0.5 wt% H2O and 1000 ppm CO2 crystallising olivine, plagioclase
// and clinopyroxene at 1 bar, its fluid removed as it forms: the run reaches
// half crystallised with every mixed model, its melt just saturated.
TEST_F(FluidOversaturatedStart, AMeltAtOneBarCrystallisesWithEveryMixedModel) {
    Selected_Volatiles = {vH, vCplus, vO};
    const TMeltCase Morb{"MORB", {50.5, 1.5, 15.0, 1.2, 8.5, 0.17, 7.8, 11.4, 2.7, 0.15, 0.15, 0.05}, 0.5, 1000};
    for (const TModelPair& models : MixedModels) {
        SCOPED_TRACE(models.saturation);
        window.Clear();
        ErrorMessage.clear();
        tp = std::make_unique<TFracThread>();
        TRunSettings& s = t().RunSettings;
        s = StartOnlySettings(models);
        s.Param.stop_conditions.LastFrac = 50;
        s.Models[phPlagioclase] = PhaseModels(phPlagioclase).getModelByName("Ariskin et al. 1993");
        s.Models[phClinopyroxene] = PhaseModels(phClinopyroxene).getModelByName("Ariskin et al. 1993");
        t().Current_Assemblage.Name = Morb.name;
        t().Current_Assemblage.Data = {Entered(Morb)};
        t().Current_Assemblage.Parameters.pressure.value = 0.001;  // kbar
        struct : TFracResultWriter {
            double lastMelt = 1, lastPsat = 0;
            double maxH = 0, minH = 1e9, maxC = 0, minC = 1e9;  // melt + fluid over the rows
            TRowCatcher totals;
            void PrintParametersFile_Fr(TFracThread&, const TParameters&) override {}
            void PrintMineralFiles_Fr(TFracThread&) override {}
            void PrintFileForExport(TFracThread& r) override {
                totals.seen = false;
                totals.PrintFileForExport(r);
                maxH = std::max(maxH, totals.H);
                minH = std::min(minH, totals.H);
                maxC = std::max(maxC, totals.C);
                minC = std::min(minC, totals.C);
                lastMelt = r.per_eq[0];
                TAssemblage copy = r.Current_Assemblage;
                Calc_Param.ModFor_Fluid_Saturation->Get_Sat_Pressure(copy, r.Temperature[r.CurrentMineralNumber],
                                                                     lastPsat, r.per_eq[0]);
            }
        } rows;
        t().ResultWriter = &rows;
        t().RunHere();
        for (const std::string& box : window.Texts(Kind::LineMessage)) ADD_FAILURE() << box;
        EXPECT_EQ(ErrorMessage, "");
        EXPECT_LT(rows.lastMelt, 0.51);
        EXPECT_NEAR(rows.lastPsat, 1.0, 0.01);
        EXPECT_TRUE(t().Crystallised[phFluid]);
        const TAnalysis start = AtStart(Morb);
        EXPECT_NEAR(rows.maxH, start.Volatiles[vH].value, 1e-9 * start.Volatiles[vH].value);
        EXPECT_NEAR(rows.minH, start.Volatiles[vH].value, 1e-9 * start.Volatiles[vH].value);
        EXPECT_NEAR(rows.maxC, start.Volatiles[vCplus].value, 1e-9 * start.Volatiles[vCplus].value);
        EXPECT_NEAR(rows.minC, start.Volatiles[vCplus].value, 1e-9 * start.Volatiles[vCplus].value);
    }
}

}  // namespace
