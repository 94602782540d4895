/*
 * Splits the melt's iron between FeO and Fe2O3 while keeping the total. The ratio of the two comes
 * from one of four sources chosen by the fugacity settings: olivine composition, a constant, the
 * analysis itself or the redox engine. The settings are tested in that order, so an earlier one
 * overrides those after it.
 */
#include "models/melt/fe_ratio.h"

#include "core/assemblage.h"
#include "core/model_base.h"
#include "core/program_state.h"
#include "models/melt/oxidation_state.h"

namespace klv {

namespace {

// The shared redox engine, or one of this thread's own (initialised from the
// parameters at hand) before start-up has made it.
TOxidationState& RedoxEngine(const TParameters& Param) {
    if (OxidationState) return *OxidationState;
    static thread_local TOxidationState local;
    // Repeated on each call, so the thread's own engine follows the parameters passed in rather
    // than those of its first use.
    local.FO2Init(Param);
    return local;
}

}  // namespace

void Feratio_Calc(TAssemblage& Assemblage, const TParameters& Param, double Temp) {
    const int m = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    if (m < 0) RaiseFatalError("There is no melt in " + Assemblage.Name + ". Called from Feratio_Calc. Calculation aborted");
    const TFugacity_control& f = Param.fugacity;
    double r;
    if (f.Fe3Fo) {
        TModel* olivine = Calc_Fractionation_Models[phOlivine];
        if (!olivine)
            RaiseFatalError(
                "Inconsistent set of models. Called from Feratio_Calc with Fe3Fo option. Calculation aborted");
        double Fo = 0;
        olivine->Get_Mineral_Composition(Assemblage, Temp, Fo);
        r = f.A_fe3Fo * Fo + f.B_Fe3Fo;
        // The ratio must be positive: at 0 all the iron would become Fe2O3, and a negative one
        // would give a negative amount.
        if (r <= 0)
            RaiseFatalError("The chosen coefficients (A and B) for the equation Fe2/Fe3=A*Fo+B cannot be used with " +
                            std::to_string(Assemblage.current_analysis) +
                            ", since the calculated Fe2/Fe3 value is <= 0. ");
    } else if (f.Fe_ratio) {
        r = f.Fe2_Fe3_const;
    } else if (f.Fe3_separate) {
        const TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(m)];
        // Without Fe2O3 there is no ratio to form; returning leaves the analysis as it is and
        // avoids a division by zero.
        if (melt.Val[oFe2O3] == 0) return;
        r = melt.Val[oFeO] / melt.Val[oFe2O3];
    } else {
        TOxidationState& redox = RedoxEngine(Param);
        redox.SumFO2Calc(Assemblage.Data[static_cast<std::size_t>(m)], Param);
        // A zero Temp means that no ratio can be calculated; SumFO2Calc has run by then, but the
        // iron stays unchanged.
        if (Temp == 0) return;
        r = redox.FeRatCalc(Assemblage.Data[static_cast<std::size_t>(m)], Temp, Param,
                            Assemblage.Parameters.pressure.value);
    }
    // The olivine model may have added an entry: find the melt again.
    const int mi = f.Fe3Fo ? GetPhaseIndex(Assemblage, Phase_Names[phMelt]) : m;
    // The reference is taken only now, because an entry added to Data could invalidate one taken
    // earlier.
    TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(mi)];
    if (r > 0) {  // false for NaN too
        // The two values count iron atoms, so their sum is the total. With a total of 10 and r =
        // 4, Fe2O3 becomes 2 and FeO 8.
        const double F = melt.Val[oFeO] + melt.Val[oFe2O3];
        melt.Val[oFe2O3] = F / (r + 1);
        melt.Val[oFeO] = melt.Val[oFe2O3] * r;
    }
}

}  // namespace klv
