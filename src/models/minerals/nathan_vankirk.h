#pragma once
// The closed-form liquidus models of Nathan & VanKirk (1978): one member in
// each of nine mineral sets (olivine, plagioclase, clinopyroxene,
// orthopyroxene, magnetite, quartz, orthoclase, nepheline and leucite).
//
// Slot 1 gives the liquidus as one linear formula in the melt's cation
// fractions, the log of the mineral's activity product and the alumina-alkali
// term sqrt(X_Al (X_Na + X_K)); there is no root finder, and the incoming T,
// the caller and Flag_FindSolution are not used. Slot 2 builds the mineral from
// a simple exchange rule on the melt's atoms; its composition does not depend
// on T (except through the Waters & Lange option of the plagioclase member).
//
// None of the members has its own pressure or H2O term: the workers apply the
// mineral's corrections to their temperatures. The members keep no state.

#include <string_view>

#include "core/declarations.h"
#include "core/model_base.h"

namespace klv {

// The coefficients of the liquidus formula, in degrees C:
// T = c0 + cAl X_Al + cTi X_Ti + cFe3 X_Fe3 + cFe2 X_Fe2 + cMg X_Mg + cCa X_Ca
//     + cNa X_Na + cK X_K + cL ln(A^e) + cQ sqrt(X_Al (X_Na + X_K)).
struct TNathanVanKirkCoefficients {
    double c0, cAl, cTi, cFe3, cFe2, cMg, cCa, cNa, cK, cL, cQ;
};

// Nathan, H.D. & VanKirk, C.K. (1978) A model of magmatic crystallization.
// Journal of Petrology 19, 66-94: the liquidus equation of each mineral (the
// coefficients below) and the mineral-melt exchange coefficients of slot 2.
// The shared slot 1 of the family.
class TNathanVanKirkModel : public TModel {
public:
    TNathanVanKirkModel(int Phase, const TNathanVanKirkCoefficients& Coefficients, double Exponent);

    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;

    // The liquidus (K) of a melt given as cation fractions.
    double Liquidus(const TAnalysisNumbers& X) const;
    // The activity product A of the member's mineral; quartz has none.
    virtual double ActivityProduct(const TAnalysisNumbers& X) const;

    const int Phase;
    const TNathanVanKirkCoefficients Coefficients;
    const double Exponent;  // e of ln(A^e); 0 for quartz, which has no logarithmic term
};

// x^e as exp(e ln x) for x > 0, 0 for x = 0.
double NathanVanKirkPower(double x, double e);

// The name every member but the orthopyroxene one carries.
inline constexpr std::string_view NathanVanKirkName = "Nathan & VanKirk 1978";
inline constexpr std::string_view NathanVanKirkShortName = "Nathan78";

// Liquidus coefficients, one row per mineral.
//                                                        c0     cAl     cTi    cFe3    cFe2    cMg     cCa     cNa     cK    cL    cQ
inline constexpr TNathanVanKirkCoefficients NVK_Olivine{1022, 88, -953, 149, 62, 1208, 345, -872, -274, 50, 1346};
inline constexpr TNathanVanKirkCoefficients NVK_Plagioclase{1379, 1328, 812, 681, 97, 443, 36, -920, -1506, 375, 0};
inline constexpr TNathanVanKirkCoefficients NVK_Clinopyroxene{1287, -197, -1008, -30, -291, 559, 241, -667, -130, 110, 806};
inline constexpr TNathanVanKirkCoefficients NVK_Orthopyroxene{1731, -848, -467, -456, -780, -62, -1000, -1733, -2129, 189, 989};
inline constexpr TNathanVanKirkCoefficients NVK_Magnetite{1291, 516, 750, 729, -292, 560, 139, -500, -738, 84, 381};
inline constexpr TNathanVanKirkCoefficients NVK_Orthoclase{1144, 1913, 812, 681, 97, 443, 58, -751, -430, 291, 0};
inline constexpr TNathanVanKirkCoefficients NVK_Leucite{1136, 2227, 362, 362, 362, 1626, 940, -1129, 117, 333, 0};
inline constexpr TNathanVanKirkCoefficients NVK_Nepheline{1266, 1992, 2124, 1984, -1063, 2008, 1211, 419, 1950, 639, 0};
inline constexpr TNathanVanKirkCoefficients NVK_Quartz{1598, -1204, -97, -914, -857, -224, -825, -2252, -2996, 0, -575};

class TModelOlivine_Nathan1978 : public TNathanVanKirkModel {
public:
    static constexpr std::string_view Name = NathanVanKirkName;
    static constexpr std::string_view ShortName = NathanVanKirkShortName;
    TModelOlivine_Nathan1978();
    double ActivityProduct(const TAnalysisNumbers& X) const override;  // (X_Mg + X_Fe2)^2 X_Si
    // Fe-Mg exchange with K = 3.33; the olivine as SetOlivineComposition stores it.
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& fo) override;
};

class TModelPlagioclase_Nathan1978 : public TNathanVanKirkModel {
public:
    static constexpr std::string_view Name = NathanVanKirkName;
    static constexpr std::string_view ShortName = NathanVanKirkShortName;
    TModelPlagioclase_Nathan1978();
    double ActivityProduct(const TAnalysisNumbers& X) const override;  // X_Si^3 X_Al (X_Ca + X_Na)
    // Ab = 1 / (1 + 3.68 Ca Al / (Si Na)); the shared plagioclase end.
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& an) override;
};

class TModelClinoPyroxene_Nathan1978 : public TNathanVanKirkModel {
public:
    static constexpr std::string_view Name = NathanVanKirkName;
    static constexpr std::string_view ShortName = NathanVanKirkShortName;
    TModelClinoPyroxene_Nathan1978();
    double ActivityProduct(const TAnalysisNumbers& X) const override;  // X_Ca (X_Mg + X_Fe2) X_Si^2
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& mgn) override;
};

// The name of this member is spelt "Natan"; parameter files know it so.
class TModelOrthopyroxene_Nathan1978 : public TNathanVanKirkModel {
public:
    static constexpr std::string_view Name = "Natan & VanKirk 1978";
    static constexpr std::string_view ShortName = NathanVanKirkShortName;
    TModelOrthopyroxene_Nathan1978();
    double ActivityProduct(const TAnalysisNumbers& X) const override;  // (X_Mg + X_Fe2) X_Si
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& mgn) override;
};

class TModelMagnetite_Nathan1978 : public TNathanVanKirkModel {
public:
    static constexpr std::string_view Name = NathanVanKirkName;
    static constexpr std::string_view ShortName = NathanVanKirkShortName;
    static constexpr std::string_view UnrealisticMessage =
        "Unrealistic magnetite composition in the Nathan & VanKirk 1978 model. Magnetite is excluded from "
        "calculations";
    TModelMagnetite_Nathan1978();
    double ActivityProduct(const TAnalysisNumbers& X) const override;  // X_Fe3^2 X_Fe2
    // A titanomagnetite from x = 2 / (2 + 1.84 Fe3^2 / (Fe2 Ti)); mgn is 0.
    // When x > 1, or the melt gives no value (no TiO2, FeO or Fe2O3), nothing
    // is stored: Error_Message is set and EModelError_GetComposition raised.
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& mgn) override;
};

class TModelK_spar_Nathan1978 : public TNathanVanKirkModel {
public:
    static constexpr std::string_view Name = NathanVanKirkName;
    static constexpr std::string_view ShortName = NathanVanKirkShortName;
    TModelK_spar_Nathan1978();
    double ActivityProduct(const TAnalysisNumbers& X) const override;  // X_Si^3 X_Al X_K
    // (K,Na)AlSi3O8 with Na/K exchange 1.52; Kn = K/(K + Na).
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& Kn) override;
};

class TModelLeucite_Nathan1978 : public TNathanVanKirkModel {
public:
    static constexpr std::string_view Name = NathanVanKirkName;
    static constexpr std::string_view ShortName = NathanVanKirkShortName;
    TModelLeucite_Nathan1978();
    double ActivityProduct(const TAnalysisNumbers& X) const override;  // X_Si^2 X_Al X_K
    // KAlSi2O6; Kn = 1.
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& Kn) override;
};

class TModelNepheline_Nathan1978 : public TNathanVanKirkModel {
public:
    static constexpr std::string_view Name = NathanVanKirkName;
    static constexpr std::string_view ShortName = NathanVanKirkShortName;
    TModelNepheline_Nathan1978();
    double ActivityProduct(const TAnalysisNumbers& X) const override;  // X_Si X_Al X_Na
    // (Na,K)AlSiO4 with K/Na exchange 5.01; Nan = Na/(Na + K).
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& Nan) override;
};

class TModelQuartz_Nathan1978 : public TNathanVanKirkModel {
public:
    static constexpr std::string_view Name = NathanVanKirkName;
    static constexpr std::string_view ShortName = NathanVanKirkShortName;
    TModelQuartz_Nathan1978();
    // Pure SiO2; SiN = 1.
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& SiN) override;
};

// Stores 100 g of pure SiO2 as the assemblage's quartz (both quartz members).
void SetQuartzComposition(TAssemblage& Assemblage);

}  // namespace klv
