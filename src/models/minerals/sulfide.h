#pragma once
// The sulfide compositions (phase 9). A member gives the sulfide that forms
// from the melt of an assemblage once the melt saturates in it (slot 2 only):
// it stores the sulfide as "Sulfide" (100 g in atom form, sulfur in volatile
// S-) and returns Fe/(Fe + Ni) of its atoms.

#include <string>
#include <string_view>

#include "core/model_base.h"

namespace klv {

// O'Neill 2021, the Fe-Ni-Cu monosulfide in equilibrium with a silicate melt
// from the exchange coefficients of Ni and Cu with FeO (closed form):
// Ni/Fe = 0.013 Ni_ppm/FeO_wt%, Cu/Fe = 0.025 Cu_ppm/FeO_wt% (NiS, Cu2S, FeS).
class TModelSulfide_ONeill2021 : public TModel {
public:
    static constexpr std::string_view Name = "O'Neill 2021";
    static constexpr std::string_view ShortName = "ONeill21";
    TModelSulfide_ONeill2021();
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& FeN) override;

    // The sulfide of a melt (atoms per 100 g: Fe in the FeO place, S-, Ni and
    // Cu) and its Fe/(Fe + Ni): the numbers Get_Mineral_Composition stores and
    // returns, for callers that need them without an assemblage to store them
    // in. AssemblageName names the melt in the failure for a melt without FeO.
    struct TSulfide {
        double Fe, S, Ni, Cu, FeN;
    };
    TSulfide SulfideOf(const TAnalysis& Melt, const std::string& AssemblageName) const;
};

// Kiseeva & Wood 2015, sulfide-melt partitioning of Ni, Cu, Co, Zn, Pb and V:
// log D = a/T + b - c log(FeO/xFe) + terms in the sulfide's O, Ni and Cu
// fractions (the constants are tabulated in sulfide.cpp); the sulfide's O
// follows the melt's FeO. Solved by iteration on the sulfide's Fe.
class TModelSulfide_Kiseeva2015 : public TModel {
public:
    static constexpr std::string_view Name = "Kiseeva & Wood 2015";
    static constexpr std::string_view ShortName = "KiWd2015";
    TModelSulfide_Kiseeva2015();
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& FeN) override;
};

// Stoichiometric FeS.
class TModelSulfide_FeS : public TModel {
public:
    static constexpr std::string_view Name = "Fe Sulfide";
    static constexpr std::string_view ShortName = "FeS     ";
    TModelSulfide_FeS();
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& FeN) override;
};

class TModelSulfide : public TSetOfModels {
public:
    TModelSulfide();
};

}  // namespace klv
