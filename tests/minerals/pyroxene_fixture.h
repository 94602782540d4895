#pragma once
// Shared fixture of the pyroxene model tests: the model sets built as at
// start-up (the composite members find their partners there), the shared
// converter, and test melts built the way a worker builds its starting melt.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "minerals/mineral_test_support.h"

namespace klv::test {

using TOxides = std::array<double, 12>;  // oxide wt%, in the fixed oxide order

// A basalt (the program's default melt, all iron ferrous) and an andesite with
// a quarter of its iron ferric.
inline constexpr TOxides Basalt = {50, 1, 15, 0, 9, 0.1, 10, 12, 2.5, 0.2, 0.1, 0.1};
inline constexpr TOxides Andesite = {58, 0.9, 17, 2.0, 5.0, 0.12, 4.0, 7.0, 3.5, 1.3, 0.2, 0.01};
// A magnesian melt whose Beattie D(Mg) is below one.
inline constexpr TOxides Ultramafic = {40, 0.5, 4, 0, 8, 0.2, 40, 4, 0.5, 0, 0, 0.5};

class PyroxeneTest : public MineralFixture {
protected:
    void SetUp() override {
        FillTemplates();
        previous_ = MoleConversions;
        MoleConversions = &conversions_;
        Calc_Param = TParameters{};
        ErrorMessage.clear();
        CreateModelRegistry();
    }
    void TearDown() override {
        FreeModelRegistry();
        MoleConversions = previous_;
    }

    // The melt in atom form: oxides and H2O wt% to element form, sum to 100, atoms.
    TAnalysis Melt(const TOxides& oxides, double H2O_wt = 0.0) {
        TAnalysis a = NewAnalysis(Phase_Names[phMelt], "S1");
        for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = oxides[static_cast<std::size_t>(i - 1)];
        a.Volatiles[vH].value = H2O_wt;
        conversions_.Convert_to_Elements(a);
        conversions_.sum100(a, "N/A", 0, "none");
        conversions_.wt_atom(a);
        return a;
    }

    // Oxide wt% of oxide position i.
    static double OxideWt(const TAnalysis& a, int i) {
        return a.Val[i] * (Cation_AtWt[i] + Oxygen_per_Cation[i] * Volatile_AtWt[vO]);
    }

    TMoleConversions conversions_;
    TMoleConversions* previous_ = nullptr;
};

}  // namespace klv::test
