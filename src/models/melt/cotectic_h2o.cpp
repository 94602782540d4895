#include "models/melt/cotectic_h2o.h"

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/program_state.h"
#include "models/melt/fe_ratio.h"

namespace klv {

TModelH2O_Danyushevsky2001::TModelH2O_Danyushevsky2001() {
    name = Name;
    nameShort = ShortName;
    type_id = TModel_type::H2O_Content;
}

void TModelH2O_Danyushevsky2001::getMeltH2O(const TAssemblage& Assemblage, double, double& H2O) {
    Error_Message.clear();
    Error_Message1.clear();
    TModel* olivine = PhaseModels(phOlivine).getModelByName(Name);
    TModel* plagioclase = PhaseModels(phPlagioclase).getModelByName(Name);
    if (olivine == nullptr || plagioclase == nullptr)
        RaiseFatalError("Invalid type cast in TModelH2O_Danyushevsky2001.getMeltH2O. Calculation aborted");

    const std::string meltName(Phase_Names[phMelt]);
    TAssemblage work;
    CopyAssemblage(work, Assemblage);
    work.Data.clear();
    TAnalysis melt = GetPhaseAnalysis(Assemblage, meltName);
    melt.Phase = meltName;
    const double H0 = melt.Volatiles[vH].value;
    melt.Volatiles[vH].value = 0;

    auto liquidus = [&](TModel& model) {
        SetPhaseAnalysis(work, melt, meltName);
        double T = 0;
        model.Get_Temperature(work, "getMeltH2O", T);
        return T;
    };
    // The iron split at the model's liquidus; false when it did not settle.
    auto redoxLoop = [&](TModel& model) {
        for (int pass = 0; pass < MaxPasses; ++pass) {
            const double fe3 = melt.Val[oFe2O3];
            const double T = liquidus(model);
            Feratio_Calc(work, Calc_Param, T);
            melt = GetPhaseAnalysis(work, meltName);
            if (std::fabs(melt.Val[oFe2O3] - fe3) < 1e-7) return true;
        }
        return false;
    };
    auto anhydrous = [&](TModel& model, double Hprev) {
        melt.Volatiles[vH].value = 0;
        const double T = liquidus(model);
        melt.Volatiles[vH].value = Hprev;
        return T;
    };

    double H = 0;
    for (int cycle = 0; cycle < MaxPasses; ++cycle) {
        const double Hprev = melt.Volatiles[vH].value;
        if (!redoxLoop(*olivine))
            Error_Message1 = "Could not reach the target difference between the old and new Fe3+ values in 100 cycles "
                             "when calculating olivine temperature. The Fe2+/Fe3+ value is approximated during this "
                             "step.\r";
        const double Tol = anhydrous(*olivine, Hprev);
        if (!redoxLoop(*plagioclase))
            Error_Message1 += "Could not reach the target difference between the old and new Fe3+ values in 100 "
                              "cycles when calculating plagioclase temperature. The Fe2+/Fe3+ value is approximated"
                              " during this step.\r";
        if (!Error_Message1.empty())
            Error_Message1 += "Occured during calculating melt H2O content at an Olivine-Plagioclase cotectic ";
        const double Tpl = anhydrous(*plagioclase, Hprev);
        if (Tpl > Tol) {
            const double w = std::exp(std::log((Tpl - Tol) / 47.3464) / 0.684861);
            H = w / (Volatile_Oxygen[vH] * Volatile_AtWt[vO] + Volatile_AtWt[vH]);
        } else if (Tol - Tpl < 18) {
            Cotectic_TGap = Tol - Tpl;
            H = 0;
        } else {
            H = H0;
            Error_Message =
                " Could not estimate cotectic melt H2O content because Tol > Tpl. Melt H2O content was not changed. ";
        }
        H2O = H;
        melt.Volatiles[vH].value = H;
        SetPhaseAnalysis(work, melt, meltName);
        if (std::fabs(H - Hprev) < 1e-7) break;
    }
}

}  // namespace klv
