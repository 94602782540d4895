#pragma once
// The spinel-melt models (phase 6). Neither member uses the temperature
// solver: each runs a search of its own from a fixed start. Slot 2 stores the
// spinel (100 g in atom form, oxygen in volatile O) and returns Cr/(Cr + Al).
//
// The Ariskin & Nikolaev 1996 member depends on the melt's lg fO2 and on the
// olivine in equilibrium with the melt: in both slots it first asks the run's
// olivine model (Calc_Fractionation_Models[1]) for its liquidus and Fo, and
// when no olivine model is chosen it puts a "Ford et al. 1983" of its own
// there for those two calls. It writes Current_LgfO2. It is not re-entrant.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/declarations.h"
#include "core/model_base.h"

namespace klv {

// Puts a temporary "Ford et al. 1983" into the run's olivine slot when none is
// chosen, and gives the slot back as it was found when it goes out of scope,
// however the scope is left.
class TTemporaryOlivineModel {
public:
    TTemporaryOlivineModel();
    ~TTemporaryOlivineModel();
    TTemporaryOlivineModel(const TTemporaryOlivineModel&) = delete;
    TTemporaryOlivineModel& operator=(const TTemporaryOlivineModel&) = delete;

    // The olivine model to call: the chosen one or the temporary one.
    TModel& Model() const { return *model_; }

private:
    TModel* saved_;
    std::unique_ptr<TModel> own_;
    TModel* model_;
};

// Ariskin, A.A. & Nikolaev, G.S. (1996) An empirical model for the calculation
// of spinel-melt equilibria in mafic igneous systems at atmospheric pressure:
// 1. Chromian spinels. Contributions to Mineralogy and Petrology 123, 282-292.
// The cation partition terms of Fe3+, Mg, Cr and Ti, and the liquidus from the
// equilibrium constant of the FeCr2O4 component, found by fixed-point
// iteration from 1473 K.
class TModelSpinel_Ariskin_Nikolaev1996 : public TModel {
public:
    static constexpr std::string_view Name = "Ariskin & Nikolaev 1996";
    static constexpr std::string_view ShortName = "Arisk96 ";
    static constexpr std::string_view UnrealisticMessage =
        "Unrealistic spinel composition in the Ariskin & Nikolaev 1996 model. Spinel is excluded from "
        "calculations.";
    static constexpr std::string_view CyclesMessage =
        "Could not reach the target difference between the old and new T values for Spinel (Ariskin & Nikolaev "
        "1996 model) in 100 cycles. The T value is approximated during this step. dT(oC) =";
    static constexpr int MaxPasses = 100;  // the iteration stops after MaxPasses + 1 passes
    // The notice of an iteration cut at MaxPasses: the last change dT, fixed
    // with 4 significant digits and 1 decimal ("1235.0" for 1234.56).
    static std::string CyclesNotice(double dT);
    TModelSpinel_Ariskin_Nikolaev1996();

    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& Crn) override;

    // The lg fO2 taken for a melt without Fe2O3, and without FeO.
    const double local_lgFo2_low = -20;
    const double local_LgFo2_high = -0.7;

    // The terms of the melt M (cation fractions) at T (K) and lg fO2 L.
    struct TTerms {
        double rAl = 0, rSi = 0, N = 0, lnFe = 0, KFe3 = 0, KMg = 0, KCr = 0, Ti = 0;
    };
    static TTerms Terms(const TAnalysisNumbers& X, double T, double L, bool RedoxActive);
    // Whether the run's iron redox gives the melt ferric iron of its own: Fe3Fo,
    // or a buffer other than "Fe3=0".
    static bool RedoxActive();
    // Passes of the last liquidus iteration.
    int Passes = 0;

private:
    // Fo of the olivine in equilibrium with the melt.
    static double OlivineStep(const TAssemblage& Assemblage, std::string_view caller);
    // Re-splits the iron of the melt M (atoms) at T by the run's redox choice,
    // and leaves the melt's lg fO2 in Current_LgfO2.
    static void RedoxSplit(TAnalysis& M, double T, double Fo, double P);
};

// Nielsen, R.L. (1985), as the ilmenite: the spinel-melt equilibrium, its
// liquidus found by a step search from 1350 K.
class TModelSpinel_Nielsen1985 : public TModel {
public:
    static constexpr std::string_view Name = "Nielsen 1985";
    static constexpr std::string_view ShortName = "Niels85 ";
    static constexpr std::string_view CyclesMessage =
        "Could not reach the target difference between the old and new T values for Spinel in 300 cycles (for "
        "the Nielsen 1985 model. The T value is approximated during this step.";
    static constexpr int MaxEvaluations = 300;  // the search stops after MaxEvaluations + 1
    TModelSpinel_Nielsen1985();

    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& Crn) override;

    // 2/3 - Fe3 - Cr - 2 Ti - Al at T (K), for the melt's Ariskin fractions Y
    // and Al cation fraction XAl.
    static double Residual(const TAnalysisNumbers& Y, double XAl, double T);
    // The step search from T0 (K) for the root of R to within Accuracy: steps
    // of 2 K, halved at every change of sign. Evaluations counts the calls of
    // R; Capped tells that it stopped at its limit of evaluations.
    static double StepSearch(const std::function<double(double)>& R, double T0, double Accuracy, int& Evaluations,
                             bool& Capped);
};

class TModelSpinel : public TSetOfModels {
public:
    TModelSpinel();
};

}  // namespace klv
