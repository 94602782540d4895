#pragma once
// Shared pieces of the tests of the closed-form, oxide and redox-dependent
// mineral models: the model sets as start-up builds them, the shared engines,
// and a test melt given directly in atoms (cations per 100 g), so that its
// cation fractions are simple quotients for the hand calculations.

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "models/melt/oxidation_state.h"
#include "support/scoped_shortcuts.h"

namespace klv::test {

// A basaltic andesite in atoms: Si Ti Al Fe3 Fe2 Mn Mg Ca Na K P Cr.
inline constexpr std::array<double, 12> AndesiteAtoms = {0.90,   0.012, 0.32, 0.02, 0.09,  0.0015,
                                                         0.12,   0.14,  0.10, 0.02, 0.002, 0.0005};

// What the mineral fixtures share: a one-melt assemblage, a member of a
// phase's set, its liquidus, and the mass and oxygen of a stored mineral.
class MineralFixture : public ::testing::Test {
    // The shortcut switch as found (KELVATUN_PLAIN), put back after the test.
    const TScopedShortcuts shortcutsAsFound_{ShortcutsOn()};

protected:
    static TAssemblage Assemblage(const TAnalysis& melt, double Pbar = 1.0) {
        TAssemblage s;
        s.Name = "S1";
        s.Parameters.pressure.value = Pbar;
        s.Data.push_back(melt);
        return s;
    }
    static TModel& Member(int phase, const std::string& name) {
        TModel* m = PhaseModels(phase).getModelByName(name);
        if (m == nullptr) throw std::logic_error("no member " + name);
        return *m;
    }
    static double Liquidus(TModel& m, const TAssemblage& s, std::string_view caller = "Fr") {
        double T = 0;
        m.Get_Temperature(s, caller, T);
        return T;
    }
    // Mass of a mineral in atom form, oxygen included.
    static double GramsOf(const TAnalysis& a) {
        double g = a.Volatiles[vO].value * Volatile_AtWt[vO];
        for (int i = 1; i <= ElementsNo; ++i) g += a.Val[i] * Cation_AtWt[i];
        return g;
    }
    // Oxygen of a mineral in atom form from its cations.
    static double OxygenOf(const TAnalysis& a) {
        double o = 0;
        for (int i = 1; i <= ElementsNo; ++i) o += a.Val[i] * Oxygen_per_Cation[i];
        return o;
    }
};

class MineralModelTest : public MineralFixture {
protected:
    void SetUp() override {
        FillTemplates();
        savedConversions_ = MoleConversions;
        savedRedox_ = OxidationState;
        MoleConversions = &conversions_;
        OxidationState = &redox_;
        Calc_Param = TParameters{};
        Calc_Fractionation_Models.fill(nullptr);
        Current_LgfO2 = 0;
        ErrorMessage.clear();
        CreateModelRegistry();
    }
    void TearDown() override {
        FreeModelRegistry();
        Calc_Fractionation_Models.fill(nullptr);
        Calc_Param = TParameters{};
        MoleConversions = savedConversions_;
        OxidationState = savedRedox_;
    }

    static TAnalysis MeltAtoms(const std::array<double, 12>& atoms = AndesiteAtoms) {
        TAnalysis a = NewAnalysis(Phase_Names[phMelt], "S1");
        for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = atoms[static_cast<std::size_t>(i - 1)];
        return a;
    }

    TMoleConversions conversions_;
    TOxidationState redox_;

private:
    TMoleConversions* savedConversions_ = nullptr;
    TOxidationState* savedRedox_ = nullptr;
};

}  // namespace klv::test
