/*
 * Checks melt and olivine properties and the water corrections of liquidus temperature against
 * fixed reference numbers. The density tests and the worked viscosity test share one basalt built
 * by Basalt(), pass it to a model function at 1200 C and compare the value written through a
 * reference argument. Density, viscosity and water correction are called both directly and through
 * the function that picks a form from an enum or a mineral's options, so a wrong choice shows up
 * as another form's number. The last test also fills the global Calc_SetofMineralOptions and has
 * to clear it again for whatever runs next.
 */
#include "models/melt/physical_properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/program_state.h"

namespace klv {
namespace {

// A basalt in atom form (moles of each element per 100 g): oxide wt% x cations
// per oxide / oxide molar mass, with 0.1 wt% S as S- and 3 wt% H2O as H.
TAnalysis Basalt(bool wet = true, bool sulfide = true) {
    // Both arrays count from 0 while Val counts from 1, hence the i - 1 below. Their order has to
    // follow the oxide indices of Val.
    const double wt[12] = {50.0, 1.0, 15.0, 1.5, 8.5, 0.15, 9.0, 11.5, 2.6, 0.4, 0.15, 0.05};
    const int cations[12] = {1, 1, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2};
    TAnalysis a = MakeEmptyAnalysis();
    a.Phase = "Melt";
    for (int i = 1; i <= 12; ++i) {
        const double mw = cations[i - 1] * (Cation_AtWt[i] + Oxygen_per_Cation[i] * 16.0);
        // The cation count cancels against the one inside mw, leaving atoms of the element: SiO2
        // gives 50 x 1 / 60.08 = 0.832, Al2O3 gives 15 x 2 / 101.96 = 0.294.
        a.Val[i] = wt[i - 1] * cations[i - 1] / mw;
    }
    if (sulfide) a.Volatiles[vSminus].value = 0.1 / 32.06;
    // Each water molecule carries two H, so 3 wt% becomes 3 x 2 / 18.016 = 0.333 mol of H per 100
    // g.
    if (wet) a.Volatiles[vH].value = 3.0 * 2.0 / 18.016;
    return a;
}

void ExpectClose(double actual, double expected, const char* what) {
    // The tolerance is relative, so one helper serves values from 1e-17 to 1e2. An expected value
    // of 0 would leave no tolerance at all.
    EXPECT_NEAR(actual, expected, 1e-12 * std::fabs(expected)) << what;
}

constexpr double T1200 = 1473.15;

TEST(MeltDensity, WorkedBasaltAtTwelveHundredDegrees) {
    double density = 0, expansion = 0;
    MeltDensityNelson(Basalt(), T1200, density, expansion);
    ExpectClose(density, 2.6783842552325976, "Nelson");
    ExpectClose(expansion, 0.0001187351365322788, "Nelson expansion");
    MeltDensityLange(Basalt(), T1200, density);
    ExpectClose(density, 2.689931824327346, "Lange");
    MeltDensityIacovino(Basalt(), T1200, 2000.0, density);
    ExpectClose(density, 2.5307417325747537, "Iacovino, 3 wt% H2O, 2000 bar");
}

TEST(MeltDensity, DryIacovinoIsTheAnhydrousSum) {
    double density = 0;
    MeltDensityIacovino(Basalt(false), T1200, 1.0, density);
    ExpectClose(density, 2.69790611581742, "dry");
    // The H of CH4 is no water: 4 C- take all the H.
    TAnalysis methane = Basalt();
    methane.Volatiles[vCminus].value = methane.Volatiles[vH].value / 4.0;
    MeltDensityIacovino(methane, T1200, 1.0, density);
    ExpectClose(density, 2.69790611581742, "H bound in CH4");
}

// The -1 is a marker: Lange and Iacovino must leave expansion untouched. Nelson has to come last,
// because it overwrites the marker.
TEST(MeltDensity, DispatchByModelAndTheExpansionOfNelsonOnly) {
    const TAnalysis melt = Basalt();
    double density = 0, expansion = -1;
    MeltDensityByModel(TModelForDensity::Lange, melt, T1200, 2000.0, density, expansion);
    ExpectClose(density, 2.689931824327346, "Lange");
    EXPECT_EQ(expansion, -1);
    MeltDensityByModel(TModelForDensity::Iacovino, melt, T1200, 2000.0, density, expansion);
    ExpectClose(density, 2.5307417325747537, "Iacovino");
    EXPECT_EQ(expansion, -1);
    MeltDensityByModel(TModelForDensity::Nelson, melt, T1200, 2000.0, density, expansion);
    ExpectClose(density, 2.6783842552325976, "Nelson");
    ExpectClose(expansion, 0.0001187351365322788, "Nelson expansion");
}

TEST(OlivineDensity, EndMembersAtRoomTemperatureAndAHotOlivine) {
    double d = 0;
    // Temperature is in Celsius here, unlike the melt functions, which take kelvin. The density
    // comes back both as the result and through d, so both are checked.
    EXPECT_DOUBLE_EQ(OlivineDensity(1.0, 25.0, d), 3.223);
    EXPECT_DOUBLE_EQ(d, 3.223);
    EXPECT_DOUBLE_EQ(OlivineDensity(0.0, 25.0, d), 4.4);
    // A linear mix of the two end members at 25 C would be 0.9 x 3.223 + 0.1 x 4.4 = 3.3407; the
    // expected value lies about 4.5% lower because the olivine is hot.
    ExpectClose(OlivineDensity(0.9, 1200.0, d), 3.1893886465, "Fo90 at 1200 C");
}

TEST(OlivineFeMgDiffusivity, Value) {
    double D = 0;
    OlivineFeMgDiffusivity(T1200, 0.9, D);
    // With a value near 4e-17, a fixed tolerance such as 1e-12 would accept even 0, so the
    // relative check matters here.
    ExpectClose(D, 4.4519373317118324e-17, "D");
}

TEST(MeltViscosity, WorkedBasalt) {
    double lnv = 0;
    MeltViscosityBottinga(Basalt(), T1200, lnv);
    ExpectClose(lnv, 6.867326006311909, "Bottinga, set 2");
    // lnv is overwritten on purpose: from here on it holds the Giordano value, which the
    // dispatcher must match bit for bit below.
    MeltViscosityGiordano(Basalt(), T1200, lnv);
    ExpectClose(lnv, 7.327403102274309, "Giordano");
    double byModel = 0;
    MeltViscosityByModel(TModelForViscosity::Giordano, Basalt(), T1200, byModel);
    EXPECT_EQ(byModel, lnv);
    MeltViscosityByModel(TModelForViscosity::Bottinga, Basalt(), T1200, byModel);
    ExpectClose(byModel, 6.867326006311909, "Bottinga by model");
}

TEST(MeltViscosity, BottingaSetBoundaries) {
    struct Case {
        double si, mg, lnv;
        const char* set;
    };
    // SiO2 and MgO have one cation each and sum to 1, so si is the silica fraction that selects
    // the set. Lowering it by only 1e-7 from 0.45 moves the result from 6.155 to 3.744, which
    // shows that the sets switch abruptly and that both limits belong to the upper set.
    const Case cases[] = {
        {0.55, 0.45, 5.279, "exactly 0.55: set 1"},
        {0.45, 0.55, 6.155, "exactly 0.45: set 2"},
        {0.4499999, 0.5500001, 3.7444997190000002, "below 0.45: set 3"},
    };
    for (const Case& c : cases) {
        TAnalysis m = MakeEmptyAnalysis();
        m.Val[oSiO2] = c.si;
        m.Val[oMgO] = c.mg;
        double lnv = 0;
        MeltViscosityBottinga(m, T1200, lnv);
        EXPECT_NEAR(lnv, c.lnv, 1e-12) << c.set;
    }
}

// Giordano on a melt of SiO2 and MgO in equal moles (SM = 50 mol%): the form
// by hand above 603.5 C, where c1's denominator, c3's numerator and c3's
// denominator are all negative; at or below it (c3 negative, c1's pole at
// 437.3 C) and for a value below water's viscosity it gives no number.
TEST(MeltViscosity, GiordanoOnlyWhereTheFormIsAMelts) {
    TAnalysis m = MakeEmptyAnalysis();
    m.Val[oSiO2] = 1.0;
    m.Val[oMgO] = 1.0;
    TAnalysis periclase = MakeEmptyAnalysis();
    periclase.Val[oMgO] = 1.0;  // SM = 100
    struct Case {
        const TAnalysis* melt;
        double celsius;
        // Natural log of viscosity in poise: -3.1036 / 2.302585 = -1.348 as log10 poise, and 1
        // less, -2.348, in Pa s.
        double lnv;  // NaN: not determined
    };
    const double nd = std::nan("");
    const Case cases[] = {
        {&m, 1000.0, 9.106216327432485},
        {&m, 700.0, 24.984296930236038},
        {&m, 603.6, 43.997386941833646},
        {&m, 2000.0, -3.103608817578031},  // log10 -2.35 Pa s
        {&m, 1.0 / 0.0016569, nd},         // c3's numerator is 0
        {&m, 603.0, nd},
        {&m, 476.0, nd},  // c1 + c2 c3 / (c3 + SM) = +100.7
        {&m, 437.27, nd}, // c1's pole
        {&m, 429.0, nd},
        {&m, 351.0, nd},  // -51.1
        {&m, 219.0, nd},  // -26.6
        {&periclase, 2000.0, nd},  // log10 -3.5 Pa s: thinner than water
    };
    for (const Case& c : cases) {
        // Starting from 0 makes a call that writes nothing fail the not-a-number cases.
        double lnv = 0;
        MeltViscosityGiordano(*c.melt, c.celsius + 273.15, lnv);
        // NaN compares unequal to everything, itself included, so those cases need isnan instead
        // of a tolerance. In the other branch the temporary string lives until ExpectClose
        // returns, which keeps c_str() valid.
        if (std::isnan(c.lnv))
            EXPECT_TRUE(std::isnan(lnv)) << c.celsius << " C: " << lnv;
        else
            ExpectClose(lnv, c.lnv, (std::to_string(c.celsius) + " C").c_str());
    }
}

TEST(H2OCorrections, FormsAtTwoAndAHalfPercent) {
    const double w = 2.5;
    ExpectClose(H2OCorrectionFalloon(w), 102.72244078817366, "Falloon");
    ExpectClose(H2OCorrectionDanyushevsky(w), 194.63200400405643, "Danyushevsky");
    ExpectClose(H2OCorrectionAlmeev2007(w), 77.4778044434921, "Almeev2007");
    ExpectClose(H2OCorrectionAlmeev2012(w), 147.56104623246017, "Almeev2012");
    ExpectClose(H2OCorrectionMedard(w), 83.6265625, "Medard");
    ExpectClose(H2OCorrectionKoch2025(w), 61.008661977735365, "Koch2025");
    // The first coefficient belongs to the cube: 1 x 15.625 + 2 x 6.25 + 3 x 2.5 = 35.625. The
    // power form below is A x w^B, 10 x 2^1 = 20.
    ExpectClose(H2OCorrectionPolynomial(w, 1, 2, 3), 35.625, "polynomial");
    ExpectClose(H2OCorrectionPower(2.0, 10.0, 1.0), 20.0, "power");
}

TEST(H2OCorrections, DefaultByExactMineralName) {
    const double w = 2.5;
    struct Case {
        const char* name;
        double value;
    };
    // Plagioclase gets the Danyushevsky value, and a name that is not matched falls back to
    // Falloon. The lower-case "plagioclase" lands there too, since the match is case-sensitive.
    const Case cases[] = {
        {"Plagioclase", 194.63200400405643}, {"Plg", 194.63200400405643},
        {"Orthopyroxene", 151.03340164972457}, {"Opx", 151.03340164972457},
        {"Clinopyroxene", 112.28656340398665}, {"Cpx", 112.28656340398665},
        {"Pigeonite", 112.28656340398665},     {"Pig", 112.28656340398665},
        {"Olivine", 102.72244078817366},       {"plagioclase", 102.72244078817366},
        {"Spinel", 102.72244078817366},
    };
    for (const Case& c : cases) ExpectClose(H2OCorrectionDefault(w, c.name), c.value, c.name);
}

TEST(H2OTemperatureCorrection, DispatchesByTheMineralsOptions) {
    TSetOfMineralOptions options{};
    options[phOlivine].ModForH2O_corr = TModelForH2O_Corrections::Power_f;
    options[phOlivine].H2O_correction_A = 10.0;
    options[phOlivine].H2O_correction_B = 1.0;
    EXPECT_NEAR(H2OTemperatureCorrection(2.0, phOlivine, options), 20.0, 1e-12);

    options[phClinopyroxene].ModForH2O_corr = TModelForH2O_Corrections::Polynomial3_f;
    options[phClinopyroxene].H2O_corr_A_poly = 1;
    options[phClinopyroxene].H2O_corr_B_poly = 2;
    options[phClinopyroxene].H2O_corr_C_poly = 3;
    ExpectClose(H2OTemperatureCorrection(2.5, phClinopyroxene, options), 35.625, "polynomial");

    // Default passes the full phase name.
    options[phPigeonite].ModForH2O_corr = TModelForH2O_Corrections::Default;
    ExpectClose(H2OTemperatureCorrection(2.5, phPigeonite, options), 112.28656340398665, "Default, Pigeonite");
    options[phOrthopyroxene].ModForH2O_corr = TModelForH2O_Corrections::Default;
    ExpectClose(H2OTemperatureCorrection(2.5, phOrthopyroxene, options), 151.03340164972457, "Default, Opx");

    const struct {
        TModelForH2O_Corrections model;
        double value;
    } plain[] = {
        {TModelForH2O_Corrections::Falloon, 102.72244078817366},
        {TModelForH2O_Corrections::Danyushevsky, 194.63200400405643},
        {TModelForH2O_Corrections::Almeev2007, 77.4778044434921},
        {TModelForH2O_Corrections::Almeev2012, 147.56104623246017},
        {TModelForH2O_Corrections::Medard, 83.6265625},
        {TModelForH2O_Corrections::Koch2025, 61.008661977735365},
    };
    // Only the model field changes between passes. Spinel's default would be 102.72, so the other
    // values show that a named form is used whatever the mineral.
    for (const auto& p : plain) {
        options[phSpinel].ModForH2O_corr = p.model;
        ExpectClose(H2OTemperatureCorrection(2.5, phSpinel, options), p.value, "plain form");
    }
}

TEST(H2OTemperatureCorrection, DryMeltBadMineralAndTheRunsOptions) {
    TSetOfMineralOptions options{};
    options[phOlivine].ModForH2O_corr = TModelForH2O_Corrections::Power_f;
    options[phOlivine].H2O_correction_A = 10.0;
    options[phOlivine].H2O_correction_B = 0.0;  // exp(0 x ln 0) would be not-a-number
    EXPECT_EQ(H2OTemperatureCorrection(0.0, phOlivine, options), 0.0);
    EXPECT_EQ(H2OTemperatureCorrection(-1.0, phOlivine, options), 0.0);
    // An undetermined water content must stay NaN and not pass for a dry melt, which gives 0.
    EXPECT_TRUE(std::isnan(H2OTemperatureCorrection(NAN, phOlivine, options)));
    // The water content is positive here, so the early zero for a dry melt cannot hide the index
    // check.
    EXPECT_THROW(H2OTemperatureCorrection(2.0, 0, options), ERangeError);
    EXPECT_THROW(H2OTemperatureCorrection(2.0, 18, options), ERangeError);

    // Without options the run's copy is read.
    Calc_SetofMineralOptions = TSetOfMineralOptions{};
    Calc_SetofMineralOptions[phOlivine].ModForH2O_corr = TModelForH2O_Corrections::Power_f;
    Calc_SetofMineralOptions[phOlivine].H2O_correction_A = 10.0;
    Calc_SetofMineralOptions[phOlivine].H2O_correction_B = 1.0;
    EXPECT_NEAR(H2OTemperatureCorrection(2.0, phOlivine), 20.0, 1e-12);
    // The options are global and outlive the test. A failed EXPECT does not leave the function, so
    // this reset still runs after one.
    Calc_SetofMineralOptions = TSetOfMineralOptions{};
}

}  // namespace
}  // namespace klv
