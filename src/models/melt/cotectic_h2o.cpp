/*
 * Estimates melt water by fixed-point iteration from the temperature gap between the dry
 * plagioclase and olivine liquidi. Each cycle balances the melt's iron split at each mineral's
 * liquidus with the current water present, then takes both liquidi without water and turns their
 * gap into a new water content. Water therefore acts on the next cycle only through the iron
 * split. All work is done on a private melt and assemblage, and the cycles stop once the water
 * settles.
 */
#include "models/melt/cotectic_h2o.h"

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/program_state.h"
#include "models/melt/fe_ratio.h"

namespace klv {

namespace {

// Tpl - Tol = A w^B (w: melt H2O, wt%).
constexpr double Gap_A = 47.3464;
// A gap of 47.3464 degrees corresponds to 1 wt% and one of about 76.1 degrees to 2 wt%.
constexpr double Gap_B = 0.684861;
// An olivine liquidus this far above the plagioclase liquidus cannot be
// closed by water.
constexpr double MaxGap = 18;
constexpr int RedoxPasses = 101;
constexpr int Cycles = 101;

// Finds the mineral model the estimate depends on, telling a model of the wrong type from one that
// is absent. The result is dereferenced at the end, so RaiseFatalError must not return.
TModel& Partner(int Phase) {
    const TSetOfModels* set = ModelRegistryCreated() ? &PhaseModels(Phase) : nullptr;
    TModel* m = set ? set->getModelByName(TModelH2O_Danyushevsky2001::Name) : nullptr;
    if (m == nullptr && set && set->getByName(TModelH2O_Danyushevsky2001::Name) != nullptr)
        RaiseFatalError("Invalid type cast in TModelH2O_Danyushevsky2001.getMeltH2O. Calculation aborted");
    if (m == nullptr)
        RaiseFatalError("The cotectic H2O model Danyushevsky 2001 needs the " + std::string(Phase_Names[Phase]) +
                        " model Danyushevsky 2001, which is not available.\rCalculation aborted");
    return *m;
}

}  // namespace

TModelH2O_Danyushevsky2001::TModelH2O_Danyushevsky2001() {
    name = std::string(Name);
    nameShort = std::string(ShortName);
    type_id = TModel_type::H2O_Content;
}

void TModelH2O_Danyushevsky2001::getMeltH2O(const TAssemblage& Assemblage, double, double& H2O) {
    Error_Message.clear();
    Error_Message1.clear();
    TModel& olivine = Partner(phOlivine);
    TModel& plagioclase = Partner(phPlagioclase);
    const std::string_view MeltName = Phase_Names[phMelt];

    TAssemblage W;
    CopyAssemblage(W, Assemblage);
    // With its phases removed, W receives only the melt, and the caller's assemblage stays
    // untouched.
    W.Data.clear();
    TAnalysis Melt = GetPhaseAnalysis(Assemblage, MeltName);
    double& H = Melt.Volatiles[vH].value;
    // The water the melt came with is kept as the fallback for when no estimate is possible; the
    // iteration itself starts from a dry melt.
    const double H0 = H;
    H = 0;

    // The liquidus of a model with the melt's iron split at that liquidus.
    auto redoxLoop = [&](TModel& model, double& Tliq) {
        // The liquidus depends on the iron split and the split on temperature, so the two are
        // repeated until Fe2O3 moves by less than 1e-7. With a constant Fe2/Fe3 ratio the second
        // pass already agrees. The new split stays in Melt, so plagioclase starts from the one
        // olivine left. False means the passes ran out and the last values stand.
        int pass = 0;
        for (; pass < RedoxPasses; ++pass) {
            const double fe3 = Melt.Val[oFe2O3];
            SetPhaseAnalysis(W, Melt, MeltName);
            model.Get_Temperature(W, "getMeltH2O", Tliq);
            Feratio_Calc(W, Calc_Param, Tliq);
            Melt = GetPhaseAnalysis(W, MeltName);
            if (std::fabs(Melt.Val[oFe2O3] - fe3) < 1e-7) return true;
        }
        return false;
    };
    // Leaves the iron split as it is and takes the water out for one liquidus calculation. Melt
    // gets its water back, but W stays dry until Melt is next stored in it.
    auto dryLiquidus = [&](TModel& model, double Hprev) {
        Melt.Volatiles[vH].value = 0;
        SetPhaseAnalysis(W, Melt, MeltName);
        double Tdry = 0;
        model.Get_Temperature(W, "getMeltH2O", Tdry);
        Melt.Volatiles[vH].value = Hprev;
        return Tdry;
    };

    double Hnew = 0;
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        const double Hprev = Melt.Volatiles[vH].value;
        double T_ol = 0;
        if (!redoxLoop(olivine, T_ol))
            Error_Message1 =
                "Could not reach the target difference between the old and new Fe3+ values in 100 cycles when "
                "calculating olivine temperature. The Fe2+/Fe3+ value is approximated during this step.\r";
        const double Tol = dryLiquidus(olivine, Hprev);
        double T_pl = 0;
        if (!redoxLoop(plagioclase, T_pl))
            Error_Message1 += std::string("Could not reach the target difference between the old and ") +
                              "new Fe3+ values in 100 cycles when calculating plagioclase temperature. The Fe2+/Fe3+ "
                              "value is approximated" +
                              " during this step." + "\r";
        if (!Error_Message1.empty())
            Error_Message1 += "Occured during calculating melt H2O content at an Olivine-Plagioclase cotectic ";
        const double Tpl = dryLiquidus(plagioclase, Hprev);

        if (Tpl > Tol) {
            // Inverts the gap equation, w = (gap / A)^(1 / B). The logarithm needs a positive gap,
            // which the strict comparison ensures.
            const double w = std::exp(std::log((Tpl - Tol) / Gap_A) / Gap_B);
            // Divides the grams of water in 100 g of melt by the oxide mass that goes with one H
            // atom. For H2O that is about 9 g, so 1 wt% becomes about 0.111.
            Hnew = w / (Volatile_Oxygen[vH] * Volatile_AtWt[vO] + Volatile_AtWt[vH]);
        } else if (Tol - Tpl < MaxGap) {
            // Includes equal liquidi, which give a gap of 0 and no water. The other branches leave
            // Cotectic_TGap as it was.
            Cotectic_TGap = Tol - Tpl;
            Hnew = 0;
        } else {
            Hnew = H0;
            Error_Message =
                " Could not estimate cotectic melt H2O content because Tol > Tpl. Melt H2O content was not changed. ";
        }
        // Stored in every cycle, so if the cycles run out the caller still gets the latest
        // estimate.
        H2O = Hnew;
        Melt.Volatiles[vH].value = Hnew;
        SetPhaseAnalysis(W, Melt, MeltName);
        if (std::fabs(Hnew - Hprev) < 1e-7) break;
    }
}

}  // namespace klv
