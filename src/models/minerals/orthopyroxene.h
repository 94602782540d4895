#pragma once
// The low-calcium pyroxene models: orthopyroxene (phase 4) and pigeonite
// (phase 5). Each member gives the liquidus of its mineral (slot 1, K) and the
// mineral in equilibrium with the melt at a given temperature (slot 2), whose
// Mg number Mg/(Mg + Fe2+) it returns as a fraction and which it stores in the
// assemblage (100 g in atom form, oxygen in volatile O).
//
// Most members use the two-lattice exchange form of the clinopyroxene models
// with their own constants; the pigeonite "Nielsen 1988" is a variant of the
// Nielsen site form; the orthopyroxene "Beattie 1993" is a closed form with
// no solver.

#include <string_view>

#include "core/declarations.h"
#include "core/model_base.h"
#include "models/minerals/clinopyroxene.h"

namespace klv {

// ---- orthopyroxene ----------------------------------------------------------------------------

class TModelOrthopyroxene_Bolikhovskaya1996 : public TTwoLatticePyroxeneModel {
public:
    static constexpr std::string_view Name = "Bolikhovskaya et al. 1996";
    static constexpr std::string_view ShortName = "Bolikh96";
    TModelOrthopyroxene_Bolikhovskaya1996();
};

class TModelOrthopyroxene_Ariskin1993 : public TTwoLatticePyroxeneModel {
public:
    static constexpr std::string_view Name = "Ariskin et al. 1993";
    static constexpr std::string_view ShortName = "Arisk93 ";
    TModelOrthopyroxene_Ariskin1993();
};

// The Beattie partition scheme of orthopyroxene, D_i = a_i D(Mg) + b_i, over the
// oxide positions 2..12 (position 1 unused; the Fe3 and Fe2 of positions 4 and 5).
inline constexpr RArray<double, 1, 12> BeattieOpxA{{0, 0.148, 0, 0, 0.264, 0.352, 1.0, 0.072, -0.288, 0, 0, 2.45}};
inline constexpr RArray<double, 1, 12> BeattieOpxB{
    {0, -0.152, 0.4, 0.3, 0.129, -0.025, 0, -0.089, 0.587, 0, 0, -2.334}};

// Closed form: the liquidus and the orthopyroxene follow from the melt's
// cation fractions alone.
class TModelOrthopyroxene_Beattie1993 : public TModel {
public:
    static constexpr std::string_view Name = "Beattie 1993";
    static constexpr std::string_view ShortName = "Beatt93 ";
    static constexpr double R = 8.314472;  // J/(mol K)

    TModelOrthopyroxene_Beattie1993();

    // caller and Flag_FindSolution are not used. A liquidus that is not a
    // positive finite temperature is returned with a notice in Error_Message.
    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;
    // T is not used.
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& mgn) override;

    // The melt's cation fractions and D(Mg), from which the M-site cations
    // Fe2, Mn, Mg and Ca fill half the cation sites.
    struct TMelt {
        TAnalysisNumbers X{};
        double DMg = 0.0;
    };
    static TMelt Melt(const TAssemblage& Assemblage);
};

class TModelOrthopyroxene_Nielsen_Drake1979 : public TTwoLatticePyroxeneModel {
public:
    static constexpr std::string_view Name = "Nielsen & Drake 1979";
    static constexpr std::string_view ShortName = "Niels79 ";
    TModelOrthopyroxene_Nielsen_Drake1979();
};

// The orthopyroxene set, "Orthopyroxene" / "Opx", with its members in their fixed order.
class TModelOrthopyroxene : public TSetOfModels {
public:
    TModelOrthopyroxene();
};

// ---- pigeonite --------------------------------------------------------------------------------

class TModelPigeonite_Bolikhovskaya1996 : public TTwoLatticePyroxeneModel {
public:
    static constexpr std::string_view Name = "Bolikhovskaya et al. 1996";
    static constexpr std::string_view ShortName = "Bolikh96";
    TModelPigeonite_Bolikhovskaya1996();
};

class TModelPigeonite_Ariskin1993 : public TTwoLatticePyroxeneModel {
public:
    static constexpr std::string_view Name = "Ariskin et al. 1993";
    static constexpr std::string_view ShortName = "Arisk93 ";
    TModelPigeonite_Ariskin1993();
};

// The Nielsen site form with the pigeonite constants, without the redox
// factor and without sodium.
class TModelPigeonite_Nielsen1988 : public TPyroxeneSolverModel {
public:
    static constexpr std::string_view Name = "Nielsen 1988";
    static constexpr std::string_view ShortName = "Niels88 ";
    static const TNielsenSiteConstants SiteConstants;

    TModelPigeonite_Nielsen1988();

    TNielsenSiteTerms Terms(const TAssemblage& Assemblage, double T);
    TPyroxeneCations Cations(const TAssemblage& Assemblage, double T) override;

protected:
    void ReadMelt(const TAssemblage& Assemblage) override;
    double Residual(const TAssemblage& Assemblage, double T) override;
};

class TModelPigeonite_Ariskin1986 : public TTwoLatticePyroxeneModel {
public:
    static constexpr std::string_view Name = "Ariskin et al. 1986";
    static constexpr std::string_view ShortName = "Arisk86 ";
    TModelPigeonite_Ariskin1986();
};

// The pigeonite set, "Pigeonite" / "Pig", with its members in their fixed order.
class TModelPigeonite : public TSetOfModels {
public:
    TModelPigeonite();
};

}  // namespace klv
