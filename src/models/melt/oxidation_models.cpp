/*
 * Registers the melt oxidation models and evaluates the two that carry their own equations, one
 * for iron and one for sulfur. Constructors pass names, type and default flag to the descriptor
 * base, and AddOxidationModels fills the set from them. Both equations first turn the melt into
 * cation fractions, then combine separate terms in temperature, pressure and composition. Each is
 * written in two directions, from oxygen fugacity to redox ratio and back, on the same term
 * functions, so a changed coefficient moves both directions together.
 */
#include "models/melt/oxidation_models.h"

#include <cmath>
#include <exception>
#include <memory>

#include "core/mole_conversions.h"
#include "models/melt/buffers.h"

namespace klv {

namespace {

// Cation fractions of a melt in atom form, the sulfide S taken off Fe2+. A
// converter of its own, so that the shared one's running sum is left alone.
TAnalysis CationFractions(const TAnalysis& Melt) {
    // atom_frac rewrites its argument in place, so it works on a copy and the caller's melt keeps
    // its atom amounts.
    TAnalysis X = Melt;
    TMoleConversions conv;
    conv.atom_frac(X);
    return X;
}

}  // namespace

TOxidationModelDescriptor::TOxidationModelDescriptor(std::string_view Name, std::string_view NameShort,
                                                     TModel_type Type, bool Default) {
    // Trailing blanks of a short name are copied too: FeOxidationKindByName compares all eight
    // characters, so a trimmed name would be classed as Unknown.
    name = std::string(Name);
    nameShort = std::string(NameShort);
    type_id = Type;
    inUseDefault = Default;
}

// Among the iron models only this one sets the default flag; O'Neill 2022 does so among the sulfur
// models.
TModelOxidation_Borisov2018::TModelOxidation_Borisov2018()
    : TOxidationModelDescriptor(ModelName, ModelNameShort, TModel_type::Fe_Oxidation, true) {}
TModelOxidation_Kress1991::TModelOxidation_Kress1991()
    : TOxidationModelDescriptor(ModelName, ModelNameShort, TModel_type::Fe_Oxidation) {}
TModelOxidation_Borisov2025::TModelOxidation_Borisov2025()
    : TOxidationModelDescriptor(ModelName, ModelNameShort, TModel_type::Fe_Oxidation) {}
TModelOxidation_Sun2024_Fe::TModelOxidation_Sun2024_Fe()
    : TOxidationModelDescriptor(ModelName, ModelNameShort, TModel_type::Fe_Oxidation) {}
TModelOxidation_Borisov1990::TModelOxidation_Borisov1990()
    : TOxidationModelDescriptor(ModelName, ModelNameShort, TModel_type::Fe_Oxidation) {}
TModelOxidation_Kress1988::TModelOxidation_Kress1988()
    : TOxidationModelDescriptor(ModelName, ModelNameShort, TModel_type::Fe_Oxidation) {}
TModelOxidation_Kilinc1983::TModelOxidation_Kilinc1983()
    : TOxidationModelDescriptor(ModelName, ModelNameShort, TModel_type::Fe_Oxidation) {}
TModelOxidation_Sack1980::TModelOxidation_Sack1980()
    : TOxidationModelDescriptor(ModelName, ModelNameShort, TModel_type::Fe_Oxidation) {}
TModelOxidation_Boulliung2023::TModelOxidation_Boulliung2023()
    : TOxidationModelDescriptor(ModelName, ModelNameShort, TModel_type::S_Oxidation) {}
TModelOxidation_Oneill2022::TModelOxidation_Oneill2022()
    : TOxidationModelDescriptor(ModelName, ModelNameShort, TModel_type::S_Oxidation, true) {}
TModelOxidation_Nash2019::TModelOxidation_Nash2019()
    : TOxidationModelDescriptor(ModelName, ModelNameShort, TModel_type::S_Oxidation) {}
TModelOxidation_Sun2024_S::TModelOxidation_Sun2024_S()
    : TOxidationModelDescriptor(ModelName, ModelNameShort, TModel_type::S_Oxidation) {}
TModelOxidation_Jugo2009::TModelOxidation_Jugo2009()
    : TOxidationModelDescriptor(ModelName, ModelNameShort, TModel_type::S_Oxidation) {}

// ---- Sun & Yao 2024 (Fe) ------------------------------------------------------------

double TModelOxidation_Sun2024_Fe::PressureTerm(double TK, double Pbar) {
    const double P = Pbar / 10000.0;  // GPa
    const double P0 = 0.0001;         // 1 bar
    // At 1 bar both d and L are 0, so every row's variable is 0 and the whole term vanishes. At
    // 10000 bar P is 1, d is 0.9999 and L is about 9.21.
    const double d = P - P0;
    const double L = std::log(P / P0);
    // Per row: the variable, then its coefficients of 1, T and T ln T.
    struct Row {
        double var, w0, w1, w2;
    };
    const Row rows[] = {
        {P * P * L, -0.175528, 0.00182549, -0.000214783},
        {d, 3.48174, -0.0106395, 0.00119184},
        {std::sqrt(d), -0.468802, 0.00144394, -0.000160439},
        {std::pow(d, 2.0), 3.0637, -0.0236645, 0.00276222},
        {std::pow(d, 1.5), -3.58957, 0.0148791, -0.00169242},
        {std::pow(d, 3.0), 0.0136134, -1.56206e-08, -3.92864e-07},
        {std::pow(d, 2.5), -0.109496, -0.000332256, 4.31406e-05},
        {std::pow(d, 4.0), 1.5266e-05, -1.66849e-08, 1.56116e-09},
        {std::pow(d, 3.5), -0.000728938, 5.45464e-07, -4.43921e-08},
    };
    // T is the same for every row, so the three coefficient columns are summed first and T and T
    // ln T are applied once at the end.
    double W0 = 0.0, W1 = 0.0, W2 = 0.0;
    for (const Row& r : rows) {
        W0 += r.var * r.w0;
        W1 += r.var * r.w1;
        W2 += r.var * r.w2;
    }
    return W0 + W1 * TK + W2 * TK * std::log(TK);
}

double TModelOxidation_Sun2024_Fe::TemperatureTerm(double TK) {
    // At 1673 K this is about -230.26 + 254.80 - 12.70 = 11.85.
    return -230.2593 + 34.3293 * std::log(TK) - 0.00018557 * std::pow(TK, 1.5);
}

void TModelOxidation_Sun2024_Fe::CompositionTerms(const TAnalysis& X, double& Psi, double& Sigma) {
    // Iron enters Psi and Sigma only as this sum, so they do not depend on how the melt's iron is
    // split. GetFeRatio can therefore be given a melt whose split is not yet known.
    const double FeT = X.Val[oFe2O3] + X.Val[oFeO];
    Psi = 1.4138 * std::log(FeT) - 17.304 * std::sqrt(FeT) - 10.182 * std::pow(X.Val[oSiO2], 3.0) -
          6.7463 * X.Val[oAl2O3] - 7.3886 * X.Val[oTiO2] - 14.543 * X.Val[oCaO] - 9.977 * X.Val[oMgO] +
          (-37.5572 * FeT - 16.1506) * (X.Val[oNa2O] + X.Val[oK2O]);
    // FeT = 0.1 gives a Sigma of about 4.68, so one lg unit of fO2 shifts lg(Fe3+/Fe2+) by about
    // 0.21.
    Sigma = 4.0 + 2.1479 * std::sqrt(FeT);
}

bool TModelOxidation_Sun2024_Fe::GetFeRatio(const TAnalysis& Melt, double TK, double Pbar, double local_lgfO2,
                                            double& Local_FeRatio) {
    // The output is assigned after all terms are computed, which is what keeps it unchanged on a
    // throw. The buffer form of FeRatCalc turns False into a fatal error.
    try {
        const TAnalysis X = CationFractions(Melt);
        double Psi, Sigma;
        CompositionTerms(X, Psi, Sigma);
        const double y = (local_lgfO2 - TemperatureTerm(TK) - Psi - 2.141 * PressureTerm(TK, Pbar)) / Sigma;
        // The reciprocal turns Fe3+/Fe2+ into the Fe2+/Fe3+ that callers expect: y = -1 gives 10.
        Local_FeRatio = 1.0 / std::pow(10.0, y);  // y = lg(Fe3+/Fe2+)
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TModelOxidation_Sun2024_Fe::GetLgFO2(const TAnalysis& Melt, double TK, double Pbar, double& Local_LgfO2) {
    try {
        const TAnalysis X = CationFractions(Melt);
        double Psi, Sigma;
        CompositionTerms(X, Psi, Sigma);
        // The ratio comes from X, whose Fe2+ is already reduced by the sulfide S, whereas the
        // table models in FO2Calc take it from the melt directly.
        Local_LgfO2 = Sigma * std::log10(X.Val[oFe2O3] / X.Val[oFeO]) + TemperatureTerm(TK) + Psi +
                      2.141 * PressureTerm(TK, Pbar);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- Sun & Yao 2024 (S) ----------------------------------------------------------------

double TModelOxidation_Sun2024_S::Kappa(const TAnalysis& X, double TK) {
    const double Si = X.Val[oSiO2], Na = X.Val[oNa2O], K = X.Val[oK2O];
    // Silica acts only through its products with the alkalis, and the last term does not depend on
    // T. With Si 0.5, Na 0.05, Al 0.18, no K or P, and 1500 K: 6.37 - 14.15 - 0.73 = -8.51.
    return 6.37 + (106500.0 * Si * Na - 23891.0 + 91200.0 * Si * K) / TK -
           36.43 * (Na + K - X.Val[oP2O5] / 4.0 - X.Val[oAl2O3] / 6.0);
}

double TModelOxidation_Sun2024_S::IronWustite(double TK, double Pbar) {
    // The buffer of the shared set; the same equation stands in when the sets
    // have not been built.
    if (const TBufferModel* iw = FindBuffer(TModelBuffer_FeW_H21::ModelName))
        return iw->getLgfO2FromBuffer(0.0, TK, Pbar);
    static const TModelBuffer_FeW_H21 builtIn;
    return builtIn.getLgfO2FromBuffer(0.0, TK, Pbar);
}

bool TModelOxidation_Sun2024_S::GetSRatio(const TAnalysis& Melt, double TK, double Pbar, double local_lgfO2,
                                          double& Local_SRatio) {
    const TAnalysis X = CationFractions(Melt);
    // The factor 2 makes one lg unit of fO2 change S6+/S2- a hundredfold. Three units above the
    // buffer with kappa -8.51 give -2.51, which SRatCalc converts to a sulfide share of about
    // 0.997.
    Local_SRatio = 2.0 * (local_lgfO2 - IronWustite(TK, Pbar)) + Kappa(X, TK);
    return true;
}

bool TModelOxidation_Sun2024_S::GetLgFO2(const TAnalysis& Melt, double TK, double Pbar, double& Local_LgfO2) {
    const TAnalysis X = CationFractions(Melt);
    // The sulfur species are read from the melt itself, since X serves only kappa; their common
    // unit cancels in the quotient. A zero S+ beside a positive S- gives minus infinity, which
    // carries through to the result.
    const double r = std::log10(Melt.Volatiles[vSplus].value / Melt.Volatiles[vSminus].value);
    // GetSRatio solved for fO2: r = -2.51 with kappa -8.51 gives 6 / 2 = 3 units above the buffer.
    Local_LgfO2 = (r - Kappa(X, TK)) / 2.0 + IronWustite(TK, Pbar);
    return true;
}

// ---- the set -------------------------------------------------------------------------------

void AddOxidationModels(TSetOfModels& Models) {
    // The redox engine finds a model's equation by name, so the position in this list does not
    // decide which equation is used.
    Models.emplace<TModelOxidation_Borisov2018>();
    Models.emplace<TModelOxidation_Kress1991>();
    Models.emplace<TModelOxidation_Borisov2025>();
    Models.emplace<TModelOxidation_Sun2024_Fe>();
    Models.emplace<TModelOxidation_Borisov1990>();
    Models.emplace<TModelOxidation_Kress1988>();
    Models.emplace<TModelOxidation_Kilinc1983>();
    Models.emplace<TModelOxidation_Sack1980>();
    Models.emplace<TModelOxidation_Boulliung2023>();
    Models.emplace<TModelOxidation_Oneill2022>();
    Models.emplace<TModelOxidation_Nash2019>();
    Models.emplace<TModelOxidation_Sun2024_S>();
    Models.emplace<TModelOxidation_Jugo2009>();
}

}  // namespace klv
