#pragma once
// The model sets of the felsic phases: quartz (phase 12), orthoclase (13),
// nepheline (14) and leucite (15). Beside the Nathan & VanKirk 1978 members
// the quartz set holds its default, the quartz liquidus of Plechov et al. 2023.

#include <string>
#include <string_view>

#include "core/declarations.h"
#include "core/model_base.h"

namespace klv {

// Plechov et al. (2023): the quartz liquidus as a closed formula in the melt's
// cation fractions and pressure, lowered by 342.73031 K times the melt's
// degree of H2O saturation G, which a fixed-point loop finds with the run's
// chosen fluid model. Its temperature contains the effects of pressure and
// H2O. The composition is pure SiO2.
class TModelQuartz_Plechov2023 : public TModel {
public:
    static constexpr std::string_view Name = "Plechov et al 2023";
    static constexpr std::string_view ShortName = "Plech23 ";
    TModelQuartz_Plechov2023();

    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& SiN) override;

    // The dry liquidus T0 (K) of a melt given as cation fractions, at P bar.
    static double DryLiquidus(const TAnalysisNumbers& X, double Pbar);
    // The lowering of the liquidus per unit of G.
    static constexpr double SaturationLowering = 342.73031;
    // The loop makes at most MaxPasses + 1 passes; after LimitPasses + 1 G is 1.
    static constexpr int MaxPasses = 20;
    static constexpr int LimitPasses = 10;
    // Passes of the last liquidus loop (0 when no fluid model is chosen).
    int Passes = 0;

private:
    static std::string CyclesText(int n);
};

class TModelQuartz : public TSetOfModels {
public:
    TModelQuartz();
};

class TModelK_spar : public TSetOfModels {
public:
    TModelK_spar();
};

class TModelNepheline : public TSetOfModels {
public:
    TModelNepheline();
};

class TModelLeucite : public TSetOfModels {
public:
    TModelLeucite();
};

}  // namespace klv
