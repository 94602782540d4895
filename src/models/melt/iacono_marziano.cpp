#include "models/melt/iacono_marziano.h"

#include <cmath>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/solvers.h"

namespace klv {

TModelSaturation_Iacono2012::TModelSaturation_Iacono2012() {
    SetUpMember(Iacono2012_Name, Iacono2012_Short, 10000.0, 0.0, {vH, vCplus});
    inUseDefault = true;
}

bool TModelSaturation_Iacono2012::get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt,
                                                            double& per_fluid, int fluid_requested) {
    return HandToFluidModel(name, Assemblage, T, per_melt, per_fluid, fluid_requested);
}

void TModelSaturation_Iacono2012::Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double) {
    if (Flag_FindSolution) {
        const double P = Press;
        const double a = a_H2O_CO2;
        if (PPMCO2 <= 0) {
            Press = (0.521 * std::log(P * a) - 3.244 + 2.116 * NBO_O - 0.022 * P / TK) - lnWtH2O;
        } else if (WtH2O <= 0) {
            Press = (std::log(P * a) + sum_x + 17.3 * NBO_O - 6 + 0.12 * P / TK) - lnPPMCO2;
        } else {
            const double pH2O = std::exp((lnWtH2O + 3.244 - 2.116 * NBO_O + 0.022 * P / TK) / 0.521);
            const double pCO2 = pH2O < P * a ? P * a - pH2O : 0.1;
            Press = (std::log(pCO2) + sum_x + 17.3 * NBO_O - 6 + 0.12 * P / TK) - lnPPMCO2;
        }
        return;
    }

    TMoleConversions& conv = SaturationConversions();
    a_H2O_CO2 = FluidVolatileMoleFraction(Assemblage, FluidSpecies_H2O_CO2);
    pressure_Calc_Precision_Factor = PrecisionAt(Assemblage.Parameters.pressure.value);
    ElemLiq = GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]);
    const double H = conv.getH_for_H2O(ElemLiq, Phase_Names[phMelt]);
    const double C = ElemLiq.Volatiles[vCplus].value;
    if (H <= H2O_limit && C <= CO2_limit) {
        Press = 1.0;
        return;
    }
    WtH2O = H * (Volatile_AtWt[vH] + Volatile_Oxygen[vH] * Volatile_AtWt[vO]);
    PPMCO2 = C * (Volatile_AtWt[vCplus] + Volatile_Oxygen[vCplus] * Volatile_AtWt[vO]) * 10000;
    lnWtH2O = std::log(WtH2O);
    lnPPMCO2 = std::log(PPMCO2);

    // Oxide moles of the normalised dry melt, all iron as FeO, with the moles
    // of H2O of the hydrous melt beside them.
    TAnalysis dry = ElemLiq;
    conv.changeH2Ocontent(0, dry, Phase_Names[phMelt]);
    conv.changeCO2content(0, dry);
    conv.atom_wt(dry);
    conv.sum100(dry, "N/A", 0, Sum100_None);
    conv.wt_atom(dry);
    dry.Val[oFeO] += dry.Val[oFe2O3];
    dry.Val[oFe2O3] = 0;
    conv.atom_mol(dry.Val);
    const auto& m = dry.Val;
    const double S = m[oSiO2] + m[oTiO2] + m[oAl2O3] + m[oFeO] + m[oMgO] + m[oCaO] + m[oNa2O] + m[oK2O] + 0.5 * H;
    const double xSi = m[oSiO2] / S, xTi = m[oTiO2] / S, xAl = m[oAl2O3] / S, xFe = m[oFeO] / S, xMg = m[oMgO] / S,
                 xCa = m[oCaO] / S, xNa = m[oNa2O] / S, xK = m[oK2O] / S;
    const double xH2O = 0.5 * H / S;

    NBO_O = 2 * (xH2O + xK + xNa + xCa + xMg + xFe - xAl) /
            (2 * (xSi + xTi) + 3 * xAl + xCa + xMg + xFe + xH2O + xK + xNa);
    x_AI = xAl / (xCa + xNa + xK);
    sum_x = 4.4 * x_AI - 16.4 * xH2O - 17.1 * (xMg + xFe) + 22.8 * (xK + xNa);

    Flag_FindSolution = true;
    // The residual below reads only the terms set above.
    SolveSaturationPressure(*this, Assemblage, TK, pressure_Calc_Precision_Factor / 10, P_model_min - 0.1,
                            P_model_max + 5, Press, 0, true);
    Flag_FindSolution = false;
    if (Press < 1) Press = 1;
    CheckPressure(Assemblage, Press);

    const double pCO2 = std::exp(std::log(PPMCO2) - sum_x - 17.3 * NBO_O + 6 - 0.12 * Press / TK);
    const double pH2O = std::exp((std::log(WtH2O) - 2.116 * NBO_O + 3.244 + 0.022 * Press / TK) / 0.521);
    GH2O = pH2O / (pH2O + pCO2);
    GCO2 = pCO2 / (pH2O + pCO2);
}

}  // namespace klv
