#pragma once
// Melts and the set-up shared by the tests of the H2O-CO2 solubility models.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/declarations.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "models/melt/fugacities.h"
#include "support/scoped_shortcuts.h"

namespace klv::solubility_test {

using TOxides = std::array<double, 12>;

// Dry compositions, oxide wt% in the fixed order.
inline constexpr TOxides Basalt{49.5, 1.5, 15.5, 1.5, 8.5, 0.17, 8.0, 11.0, 2.8, 0.5, 0.2, 0.05};
inline constexpr TOxides Andesite{59, 0.9, 17, 1.5, 4.5, 0.12, 3.5, 6.5, 3.8, 1.8, 0.25, 0};
inline constexpr TOxides Rhyolite{75, 0.15, 13, 0.5, 0.9, 0.05, 0.2, 0.8, 3.8, 4.6, 0.03, 0};

// 100 g of melt in atom form (O in volatile O): the dry oxides scaled to
// 100 - H2O - CO2 wt%, with H2O (wt%) and CO2 (ppm).
inline TAnalysis MeltAtoms(const TOxides& ox, double H2O, double CO2ppm) {
    static constexpr int cations[12] = {1, 1, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2};
    TAnalysis a = MakeEmptyAnalysis();
    a.Phase = "Melt";
    a.Name = "test melt";
    double sum = 0;
    for (double x : ox) sum += x;
    const double dry = 100 - H2O - CO2ppm / 1e4;
    double O = 0;
    for (int i = 1; i <= 12; ++i) {
        const double mw = cations[i - 1] * (Cation_AtWt[i] + Oxygen_per_Cation[i] * 16.0);
        a.Val[i] = ox[i - 1] / sum * dry * cations[i - 1] / mw;
        O += a.Val[i] * Oxygen_per_Cation[i];
    }
    a.Volatiles[vH].value = H2O / 9.008;
    O += H2O / 18.016;
    a.Volatiles[vCplus].value = CO2ppm / 1e4 / 44.01;
    O += 2 * a.Volatiles[vCplus].value;
    a.Volatiles[vO].value = O;
    return a;
}

inline TAssemblage WithMelt(const TAnalysis& melt, double Pbar) {
    TAssemblage A;
    A.Name = "Sample 7";
    A.Data.push_back(melt);
    A.Parameters.pressure.value = Pbar;
    return A;
}

// A fluid (atom form) with the given H2O and CO2 moles and Cl atoms.
inline TAnalysis FluidOf(double H2O, double CO2, double Cl = 0) {
    TAnalysis f = MakeEmptyAnalysis();
    f.Phase = "Fluid";
    f.Volatiles[vH].value = 2 * H2O;
    f.Volatiles[vCplus].value = CO2;
    f.Volatiles[vCl].value = Cl;
    f.Volatiles[vO].value = H2O + 2 * CO2;
    return f;
}

inline double MeltH(const TAssemblage& A) {
    return GetPhaseAnalysis(A, "Melt").Volatiles[vH].value;
}
inline double MeltC(const TAssemblage& A) {
    return GetPhaseAnalysis(A, "Melt").Volatiles[vCplus].value;
}

// The shared engines and run parameters a saturation model reads.
class SolubilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillTemplates();
        savedConversions_ = MoleConversions;
        savedFugacities_ = Fugacities;
        MoleConversions = &conv_;
        Fugacities = &eos_;
        savedParam_ = Calc_Param;
        Calc_Param = TParameters{};
        Calc_Param.Fluid_OVerSat_Adj_factor = 0.001;
        ErrorMessage.clear();
    }
    void TearDown() override {
        MoleConversions = savedConversions_;
        Fugacities = savedFugacities_;
        Calc_Param = savedParam_;
        ErrorMessage.clear();
    }
    TMoleConversions conv_;
    TFugacities eos_;

private:
    // The shortcut switch as found (KELVATUN_PLAIN), put back after the test.
    const test::TScopedShortcuts shortcutsAsFound_{ShortcutsOn()};
    TMoleConversions* savedConversions_ = nullptr;
    TFugacities* savedFugacities_ = nullptr;
    TParameters savedParam_;
};

}  // namespace klv::solubility_test
