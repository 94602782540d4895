#include "models/minerals/felsic.h"

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
#include "models/melt/fluid_composition.h"
#include "models/minerals/mineral_common.h"
#include "models/minerals/nathan_vankirk.h"

namespace klv {

// ---- Plechov et al. 2023 ---------------------------------------------------------------------------

namespace {

// Shortcut: the assemblage as the fluid saturation sees it, the melt and the
// fluid alone (in their order) with everything else of the assemblage, so
// that crystals are not copied at every pass. Premise: the fluid models find
// the melt and the fluid by name and read no other phase.
TAssemblage MeltAndFluidOf(const TAssemblage& Assemblage) {
    TAssemblage view;
    view.Comments = Assemblage.Comments;
    view.Name = Assemblage.Name;
    view.Parameters = Assemblage.Parameters;
    view.Stop_conditions = Assemblage.Stop_conditions;
    view.MI_param = Assemblage.MI_param;
    view.current_analysis = Assemblage.current_analysis;
    for (const TAnalysis& a : Assemblage.Data)
        if (a.Phase == Phase_Names[phMelt] || a.Phase == Phase_Names[phFluid]) view.Data.push_back(a);
    return view;
}

}  // namespace

TModelQuartz_Plechov2023::TModelQuartz_Plechov2023() {
    SetUpMineralModel(*this, Name, ShortName, 0.01);
    inUseDefault = true;
    pressure_allow = true;
    h2o_allow = true;
    Phases[phQuartz] = true;
    Majors_Set[FullElementOfOxide(oSiO2)] = true;
    Majors_Set[FullElementOfVolatile(vO)] = true;
}

double TModelQuartz_Plechov2023::DryLiquidus(const TAnalysisNumbers& X, double Pbar) {
    return 1863.34 - 3589.33 * X[oAl2O3] - 3444.67 * X[oTiO2] - 914.0 * X[oFe2O3] - 1320.17 * X[oFeO] -
           1177.87 * X[oMgO] - 132.843 * X[oCaO] - 2589.13 * X[oNa2O] - 3249.35 * X[oK2O] -
           15.722 * std::sqrt(X[oAl2O3] * (X[oNa2O] + X[oK2O])) + 197.4464 * Pbar / 10000 + 273.15;
}

void TModelQuartz_Plechov2023::Get_Temperature(const TAssemblage& Assemblage, std::string_view, double& T) {
    bool saturated = Calc_Param.H2Osaturated;
    double G = saturated ? 1.0 : 0.0;
    const TAnalysis melt = MeltCopy(Assemblage);
    const double H = melt.Volatiles[vH].value;
    TAnalysis X = melt;
    Conversions().atom_frac(X);

    const double T0 = DryLiquidus(X.Val, AssemblagePressure(Assemblage));
    T = T0;
    Passes = 0;
    TModel* fluid = Calc_Fractionation_Models[phFluid];
    if (fluid == nullptr) return;

    // Every pass saturates the copy with the whole call of the fluid model,
    // also once G is 1: the call leaves its state in the fluid model (carried
    // to the run's own next call) and may end the analysis with its failure.
    TAssemblage copy;
    if (ShortcutsOn())
        copy = MeltAndFluidOf(Assemblage);
    else
        CopyAssemblage(copy, Assemblage);
    double per_melt = 1.0, per_fluid = 0.0;
    int n = 0;
    double T_prev;
    do {
        T_prev = T;
        // The melt of the copy, found by its name (not by its place in the list).
        const int m = GetPhaseIndex(copy, Phase_Names[phMelt]);
        if (m >= 0) {
            TAnalysis& copyMelt = copy.Data[static_cast<std::size_t>(m)];
            if (copyMelt.Volatiles[vH].value <= 0.0067 && copyMelt.Volatiles[vCplus].value <= 2.7e-5)
                copyMelt.Volatiles[vH].value = 0.01;
        }
        fluid->get_Melt_Volatiles_at_Sat(copy, T, per_melt, per_fluid, 0);
        const double H_sat = MeltCopy(copy).Volatiles[vH].value;
        if (!saturated) {
            G = H / H_sat;
            if (G >= 1 || n > LimitPasses) {
                G = 1;
                saturated = true;
            }
        }
        T = T0 - SaturationLowering * G;
        ++n;
    } while (!(std::fabs(T_prev - T) < Taccur || n > MaxPasses));
    Passes = n;
    if (n > LimitPasses) Error_Message = CyclesText(n);
}

std::string TModelQuartz_Plechov2023::CyclesText(int n) {
    return "Exit from TModelQuartz_Plechov2023.Get_Temperature by the number of cycles " + std::to_string(n) + ".";
}

void TModelQuartz_Plechov2023::Get_Mineral_Composition(TAssemblage& Assemblage, double, double& SiN) {
    SetQuartzComposition(Assemblage);
    SiN = 1;
}

// ---- the sets ----------------------------------------------------------------------------------------

TModelQuartz::TModelQuartz()
    : TSetOfModels(std::string(Phase_Names[phQuartz]), std::string(Phase_ShortNames[phQuartz])) {
    emplace<TModelQuartz_Plechov2023>();
    emplace<TModelQuartz_Nathan1978>();
}

TModelK_spar::TModelK_spar()
    : TSetOfModels(std::string(Phase_Names[phOrthoclase]), std::string(Phase_ShortNames[phOrthoclase])) {
    emplace<TModelK_spar_Nathan1978>();
}

TModelNepheline::TModelNepheline()
    : TSetOfModels(std::string(Phase_Names[phNepheline]), std::string(Phase_ShortNames[phNepheline])) {
    emplace<TModelNepheline_Nathan1978>();
}

TModelLeucite::TModelLeucite()
    : TSetOfModels(std::string(Phase_Names[phLeucite]), std::string(Phase_ShortNames[phLeucite])) {
    emplace<TModelLeucite_Nathan1978>();
}

}  // namespace klv
