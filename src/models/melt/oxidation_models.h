#pragma once
// The melt oxidation models: eight iron models, which link the oxygen fugacity
// to the melt's Fe3+/Fe2+, and five sulfur models, which link it to its
// S6+/S2-. The redox engine (TOxidationState) recognises an iron model by its
// short name and a sulfur model by its full name, and evaluates the equations
// of eleven of them itself; for those the objects here only carry the names.
// "Sun & Yao 2024 (Fe)" and "Sun & Yao 2024 (S)" carry their own equations.
//
// The operations take the melt in atom form (moles per 100 g; Fe3+ in the Fe2O3
// place, Fe2+ in the FeO place), T in K and P in bar; lg is the decimal log.

#include <string_view>

#include "core/model_base.h"

namespace klv {

// Sets the names, the type and the default flag of a descriptor.
class TOxidationModelDescriptor : public TOxidationModel {
protected:
    TOxidationModelDescriptor(std::string_view Name, std::string_view NameShort, TModel_type Type,
                              bool Default = false);
};

class TModelOxidation_Borisov2018 : public TOxidationModelDescriptor {
public:
    static constexpr std::string_view ModelName = "Borisov et al. 2018";
    static constexpr std::string_view ModelNameShort = "Boris18 ";
    TModelOxidation_Borisov2018();
};

class TModelOxidation_Kress1991 : public TOxidationModelDescriptor {
public:
    static constexpr std::string_view ModelName = "Kress & Carmichael 1991";
    static constexpr std::string_view ModelNameShort = "Kress91 ";
    TModelOxidation_Kress1991();
};

class TModelOxidation_Borisov2025 : public TOxidationModelDescriptor {
public:
    static constexpr std::string_view ModelName = "Borisov et al. 2025";
    static constexpr std::string_view ModelNameShort = "Boris25 ";
    TModelOxidation_Borisov2025();
};

// lg fO2 = sigma lg(XFe3/XFe2) + Theta(T) + Psi(X) + 2.141 V(T, P), with
// sigma = 4 + 2.1479 sqrt(FeT). Both operations are exact inverses. Below
// 1 bar the pressure term is not a number; the operations still return true.
class TModelOxidation_Sun2024_Fe : public TOxidationModelDescriptor {
public:
    static constexpr std::string_view ModelName = "Sun & Yao 2024 (Fe)";
    static constexpr std::string_view ModelNameShort = "Sun24_Fe";
    TModelOxidation_Sun2024_Fe();
    // Local_FeRatio: molar Fe2+/Fe3+ at local_lgfO2. False (out value untouched)
    // only when the evaluation raised an error.
    bool GetFeRatio(const TAnalysis& Melt, double TK, double Pbar, double local_lgfO2,
                    double& Local_FeRatio) override;
    // Local_LgfO2: the lg fO2 recorded by the melt's own Fe3+/Fe2+.
    bool GetLgFO2(const TAnalysis& Melt, double TK, double Pbar, double& Local_LgfO2) override;

    // The three terms of the equation, for the tests and the developer tab.
    static double PressureTerm(double TK, double Pbar);
    static double TemperatureTerm(double TK);
    // Psi and sigma from the cation fractions X of the melt.
    static void CompositionTerms(const TAnalysis& X, double& Psi, double& Sigma);
};

class TModelOxidation_Borisov1990 : public TOxidationModelDescriptor {
public:
    static constexpr std::string_view ModelName = "Borisov & Shapkin 1990";
    static constexpr std::string_view ModelNameShort = "Boris90 ";
    TModelOxidation_Borisov1990();
};

class TModelOxidation_Kress1988 : public TOxidationModelDescriptor {
public:
    static constexpr std::string_view ModelName = "Kress & Carmichael 1988";
    static constexpr std::string_view ModelNameShort = "Kress88 ";
    TModelOxidation_Kress1988();
};

class TModelOxidation_Kilinc1983 : public TOxidationModelDescriptor {
public:
    static constexpr std::string_view ModelName = "Kilinc et al. 1983";
    static constexpr std::string_view ModelNameShort = "Kilinc83";
    TModelOxidation_Kilinc1983();
};

class TModelOxidation_Sack1980 : public TOxidationModelDescriptor {
public:
    static constexpr std::string_view ModelName = "Sack et al. 1980";
    static constexpr std::string_view ModelNameShort = "Sack80  ";
    TModelOxidation_Sack1980();
};

class TModelOxidation_Boulliung2023 : public TOxidationModelDescriptor {
public:
    static constexpr std::string_view ModelName = "Boulliung & Wood 2023";
    static constexpr std::string_view ModelNameShort = "Boulli23";
    TModelOxidation_Boulliung2023();
};

class TModelOxidation_Oneill2022 : public TOxidationModelDescriptor {
public:
    static constexpr std::string_view ModelName = "O'Neill & Mavrogenes 2022";
    static constexpr std::string_view ModelNameShort = "ONeill22";
    TModelOxidation_Oneill2022();
};

class TModelOxidation_Nash2019 : public TOxidationModelDescriptor {
public:
    static constexpr std::string_view ModelName = "Nash et al. 2019";
    static constexpr std::string_view ModelNameShort = "Nash19  ";
    TModelOxidation_Nash2019();
};

// lg(S6+/S2-) = 2 (lg fO2 - IW) + kappa(X, T), IW the "Fe-W_H21" buffer at the
// same T and P with no offset.
class TModelOxidation_Sun2024_S : public TOxidationModelDescriptor {
public:
    static constexpr std::string_view ModelName = "Sun & Yao 2024 (S)";
    static constexpr std::string_view ModelNameShort = "Sun24_S ";
    TModelOxidation_Sun2024_S();
    // Local_SRatio: lg(S6+/S2-) of the melt at local_lgfO2 (a log, not the ratio).
    bool GetSRatio(const TAnalysis& Melt, double TK, double Pbar, double local_lgfO2,
                   double& Local_SRatio) override;
    // Local_LgfO2: the lg fO2 recorded by the melt's S+/S-.
    bool GetLgFO2(const TAnalysis& Melt, double TK, double Pbar, double& Local_LgfO2) override;

    // kappa from the cation fractions X of the melt.
    static double Kappa(const TAnalysis& X, double TK);
    // lg fO2 of the "Fe-W_H21" buffer with no offset.
    static double IronWustite(double TK, double Pbar);
};

class TModelOxidation_Jugo2009 : public TOxidationModelDescriptor {
public:
    static constexpr std::string_view ModelName = "Jugo 2009";
    static constexpr std::string_view ModelNameShort = "Jugo09  ";
    TModelOxidation_Jugo2009();
};

// Appends the thirteen models in the order of the redox dialog: Borisov 2018,
// Kress 1991, Borisov 2025, Sun & Yao (Fe), Borisov 1990, Kress 1988,
// Kilinc 1983, Sack 1980, Boulliung 2023, O'Neill 2022, Nash 2019,
// Sun & Yao (S), Jugo 2009.
void AddOxidationModels(TSetOfModels& Models);

}  // namespace klv
