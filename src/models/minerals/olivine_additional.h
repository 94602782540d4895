#pragma once
// The olivine members that do not follow the bisection protocol: the closed
// forms of "Putirka 2008" and "Beattie 1993", the coupled iteration of
// "Herzberg & O'Hara 2002", "Danyushevsky 2001" on top of a "Ford et al. 1983"
// of its own, and the olivine from an Fe-Mg exchange coefficient
// (TModelOlivine_Kd), which is in no set and serves one composition call.

#include <string_view>

#include "core/declarations.h"
#include "core/model_base.h"

namespace klv {

// Coefficients of the Beattie partition scheme, D_i = b_i D(Mg) + a_i, over the
// oxide positions 2..12 (position 1 unused) and Ni.
inline constexpr RArray<double, 1, 12> BeattieA{{0, 0.03, 0.055, 0, 0.027, -0.049, 0, 0.0135, 0, 0, 0, -0.024}};
inline constexpr RArray<double, 1, 12> BeattieB{{0, 0, -0.022, 0, 0.299, 0.259, 1.0, 0.0056, 0, 0, 0, 0.218}};
constexpr double BeattieA_Ni = -3.665;
constexpr double BeattieB_Ni = 3.346;

// Coefficients of the Herzberg & O'Hara scheme, D_k = A_k D(Mg) + B_k, over the
// oxide positions 2..12 except Al and Ca (which have equations of their own) and Ni.
inline constexpr RArray<double, 1, 12> HerzbergA{{0, 0, 0, 0, 0.263, 0.214, 1.0, 0, 0, 0, 0, 0.067}};
inline constexpr RArray<double, 1, 12> HerzbergB{{0, 0.03, 0, 0.0001, 0.196, 0.118, 0, 0, 0.0001, 0.0001, 0, 0.065}};
constexpr double HerzbergA_Ni = 3.346;
constexpr double HerzbergB_Ni = -3.665;

// The gas constant of these models, J/(mol K).
constexpr double OlivineGasConstant = 8.314472;

// The trace-element number of Ni (7).
int NiTraceNumber();

// The melt of an assemblage (first melt entry, atoms) as fractions over its 12
// cations and Ni, with the Beattie partition coefficient of Mg.
struct TBeattieMelt {
    TAnalysisNumbers X{};
    double XNi = 0.0;
    double DMg = 0.0;
};
TBeattieMelt BeattieMelt(const TAssemblage& Assemblage, int Ni_number);

class TModelOlivine_Putirka2008 : public TModel {
public:
    static constexpr std::string_view Name = "Putirka 2008";
    static constexpr std::string_view ShortName = "Putir08 ";
    TModelOlivine_Putirka2008();

    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& fo) override;

    int Ni_number = 0;
    TAnalysis melt{};
    double NF = 0.0, H2O = 0.0, SiO2 = 0.0, Na2O_K2O = 0.0, NM = 0.0, aMg = 0.0, bMg = 0.0;

private:
    void MeltTerms(const TAssemblage& Assemblage, bool WithAlkalis);
};

class TModelOlivine_Beattie1993 : public TModel {
public:
    static constexpr std::string_view Name = "Beattie 1993";
    static constexpr std::string_view ShortName = "Beatt93 ";
    TModelOlivine_Beattie1993();

    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;
    // T is not used: the olivine follows from the melt alone.
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& fo) override;

    int Ni_number = 0;
};

class TModelOlivine_Herzberg_OHara2002 : public TModel {
public:
    static constexpr std::string_view Name = "Herzberg & O'Hara 2002";
    static constexpr std::string_view ShortName = "Herzb02 ";
    TModelOlivine_Herzberg_OHara2002();

    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;
    // T is not used: the olivine follows from the melt alone.
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& fo) override;

    // The result of the olivine-liquidus iteration.
    struct TIteration {
        TAnalysisNumbers O{};  // olivine cation fractions
        double ONi = 0.0;
        double T = 0.0;        // K, without the pressure term
        double l = 0.0;        // Fo of the last pass
        double d = 0.0;        // the last change of T
        int passes = 0;
    };
    TIteration Iterate(const TAssemblage& Assemblage) const;

    static constexpr std::string_view CyclesMessage_GetT =
        "Exit from TModelOlivine_Herzberg_Ohara2002.Get_Temperature by the number of cycles. Temperature is "
        "approximated during this step. Error = ";
    static constexpr std::string_view CyclesMessage_GetComposition =
        "Exit from TModelOlivine_Herzberg_Ohara2002.Get_Mineral_Composition by the number of cycles. Composition "
        "is approximated during this step.";
    static constexpr int MaxPasses = 50;  // the iteration stops after MaxPasses + 1 passes
};

class TModelOlivine_Danyushevsky2001 : public TModel {
public:
    static constexpr std::string_view Name = "Danyushevsky 2001";
    static constexpr std::string_view ShortName = "Danyus01";
    TModelOlivine_Danyushevsky2001();

    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& fo) override;
};

// The olivine from the Fe-Mg exchange coefficient that the run's olivine
// options choose (Calc_Param.OlivModels). Created for one composition call;
// writes the coefficient it used back into Calc_Param.OlivModels.Kd. Its slot 1
// is the empty one of TModel.
class TModelOlivine_Kd : public TModel {
public:
    static constexpr std::string_view Name = "for internal use";
    static constexpr std::string_view ShortName = "don't use it";
    TModelOlivine_Kd();

    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& fo) override;

    // The Toplis 2005 equation at a trial Kd and P (bar), and its bisection on
    // 0.0001..0.9999, for the melt and T of the composition call in progress.
    double ToplisKdResidual(double Kd, double P) const;
    double ToplisKdBisection(double P);

    static constexpr double ToplisKdLow = 0.0001;
    static constexpr double ToplisKdHigh = 0.9999;
    static constexpr int ToplisMaxCount = 100;  // at most ToplisMaxCount + 1 halvings

    // Halvings of the last bisection.
    int ToplisHalvings = 0;

private:
    // The melt terms of the Toplis equation: Mg/(Mg + Fe2), the silica term, T (K).
    double ToplisY = 0.0, ToplisPSi = 0.0, ToplisT = 0.0;
    void ToplisMeltTerms(const TAnalysis& MeltAtoms, double T);
};

}  // namespace klv
