#pragma once
// The redox-dependent members "Bychkov et al. 2023" of the olivine,
// plagioclase, clinopyroxene, orthopyroxene and pigeonite sets.
//
// Each cation X that the mineral takes from the melt has a partition term
// K_X = exp(a_X / T + b_X + c_X L), L the melt's lg fO2, with
// a_X = a0_X + p_X (P - 1) / 1000 (P in bar) and b_X from the melt's
// composition; the corrected term t_X = m_X K_X + n_X is the share of the
// mineral's component that carries X. The liquidus is where the corrected terms
// sum to 1, solved by bisection between 600 and 2500 K; the residual takes L
// at each trial temperature from the run's buffer, or else from the melt's
// iron re-split at that temperature (Feratio_Calc) and the melt redox engine.
// Slot 2 builds the mineral from the corrected terms at the lg fO2 left in
// Current_LgfO2.
//
// Slot 2 keeps its terms in locals, so that a composition call made while the
// member's own liquidus is being solved (the run's olivine model asked for Fo
// by Feratio_Calc) leaves the terms of that solve alone. The members are not
// re-entrant otherwise; one calculation at a time may use them.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "core/declarations.h"
#include "core/model_base.h"
#include "core/settings.h"

namespace klv {

// The composition coefficients A_X of a term over the melt's 12 cation
// fractions (b_X gets sum_i A_X[i] C_i).
using TBychkovComposition = TAnalysisNumbers;

// One melt logarithm of a term: Coefficient x ln F[Oxide], F the member's melt
// fractions (Ariskin fractions, or network fractions for plagioclase).
struct TBychkovLog {
    int Oxide;  // 0: no logarithm
    double Coefficient;
};

// The scalar constants of a term.
struct TBychkovConstants {
    double b0;  // constant part of b
    double k;   // factor of the member's extra logarithm (olivine, plagioclase)
    double a0;  // a at 1 bar
    double p;   // pressure coefficient of a, per kbar
    double c;   // factor of lg fO2
    double m, n;  // the linear correction m K + n
    std::array<TBychkovLog, 3> logs;
    int condition;  // the oxide the melt must hold for the term to count; 0: always
};

// The fractions the melt logarithms are taken in, and the member's extra
// logarithm (multiplied by k).
enum class TBychkovBasis { Ariskin, Network };
enum class TBychkovExtra { None, AlOverSi, AlkaliAlumina };

struct TBychkovTable {
    std::span<const TBychkovComposition> A;
    std::span<const TBychkovConstants> K;
    TBychkovBasis Basis;
    TBychkovExtra Extra;
};

// The tables of the five members, with their terms in this order.
enum TBychkovOlivineTerm { byOlMg, byOlFe, byOlMn, byOlCa, byOlCr };
enum TBychkovPlagioclaseTerm { byPlCa, byPlNa, byPlK, byPlMg, byPlFe };
enum TBychkovPyroxeneTerm { byPxMg, byPxFe, byPxCa, byPxAl, byPxNa, byPxTi, byPxMn, byPxCr };
extern const TBychkovTable BychkovOlivine, BychkovPlagioclase, BychkovClinopyroxene, BychkovOrthopyroxene,
    BychkovPigeonite;

// The a and b of every term of a melt, and which terms the melt has.
struct TBychkovTerms {
    std::vector<double> a, b;
    std::vector<bool> present;
};

// The terms for the melt Melt (atoms) at P (bar); ModelName names the
// member for the Ariskin conversion. ElemLiq receives the fractions the
// logarithms were taken in.
TBychkovTerms BychkovMeltTerms(const TBychkovTable& Table, const TAnalysis& Melt, double Pbar,
                               std::string_view ModelName, TAnalysisNumbers* ElemLiq = nullptr);

// Bychkov et al. (2023): the redox-dependent partition terms of each mineral
// and the coefficient tables BychkovOlivine ... BychkovPigeonite.
class TBychkovModel : public TModel {
public:
    static constexpr std::string_view Name = "Bychkov et al. 2023";
    static constexpr std::string_view ShortName = "Bychk23 ";

    TBychkovModel(int Phase, const TBychkovTable& Table, double Taccur);

    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& minal) override;

    // The corrected terms of a composition call: x_X = m exp(a/T + b + c L) + n,
    // 0 for a term the melt lacks.
    std::vector<double> CorrectedTerms(const TAssemblage& Assemblage, double T, double L) const;

    const int Phase;
    const TBychkovTable& Table;

    // The working state of the liquidus solve in progress.
    std::vector<double> a, b;  // of every term, in the table's order
    std::vector<bool> present;
    int melt_index = -1;
    TAnalysisNumbers ElemLiq{};
    TAnalysis Melt2{};
    bool buffer_in_use = false;
    const TBufferModel* buffer_model = nullptr;
    TParameters local_param{};
    TAssemblage Temp_Assemblage{};

    static constexpr double Tlow = 600.0;
    static constexpr double Thigh = 2500.0;

protected:
    // Builds the mineral from the corrected terms x and stores it; returns its
    // composition parameter.
    virtual double Build(TAssemblage& Assemblage, double T, const std::vector<double>& x) = 0;

private:
    double Residual(double T);
};

class TModelOlivine_Bychkov2023 : public TBychkovModel {
public:
    TModelOlivine_Bychkov2023();

protected:
    double Build(TAssemblage& Assemblage, double T, const std::vector<double>& x) override;
};

class TModelPlagioclase_Bychkov2023 : public TBychkovModel {
public:
    TModelPlagioclase_Bychkov2023();

protected:
    double Build(TAssemblage& Assemblage, double T, const std::vector<double>& x) override;
};

// The three pyroxenes build their mineral alike.
class TBychkovPyroxeneModel : public TBychkovModel {
public:
    using TBychkovModel::TBychkovModel;

protected:
    double Build(TAssemblage& Assemblage, double T, const std::vector<double>& x) override;
};

class TModelClinoPyroxene_Bychkov2023 : public TBychkovPyroxeneModel {
public:
    TModelClinoPyroxene_Bychkov2023();
};

class TModelOrthopyroxene_Bychkov2023 : public TBychkovPyroxeneModel {
public:
    TModelOrthopyroxene_Bychkov2023();
};

class TModelPigeonite_Bychkov2023 : public TBychkovPyroxeneModel {
public:
    TModelPigeonite_Bychkov2023();
};

}  // namespace klv
