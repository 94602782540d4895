#pragma once
// The ilmenite-melt models (phase 7), and the Ariskin & Barmina 1999 oxide
// form that the default ilmenite and magnetite models share.
//
// Slot 1 solves the liquidus by bisection (the two modes of
// TLiquidusSolverModel); slot 2 stores the mineral (100 g in atom form, oxygen
// in volatile O) and returns its Mg/(Mg + Fe2+) as a fraction.
//
// The Ariskin & Barmina members depend on the melt's lg fO2: their residual
// takes it from the melt redox engine at the trial temperature (the ilmenite
// member leaves it in Current_LgfO2), their composition reads Current_LgfO2.
// The members are not re-entrant; one calculation at a time may use them.

#include <array>
#include <string_view>

#include "core/declarations.h"
#include "core/model_base.h"
#include "models/minerals/mineral_common.h"

namespace klv {

// One term of the Ariskin & Barmina form,
// E = exp(a / T + b L + c + d X_Na + e X_K + f X_P).
struct TAriskinBarminaTerm {
    double a, b, c, d, e, f;
};

// The five terms of a mineral, by the cation they give.
struct TAriskinBarminaTerms {
    //                     a          b         c         d         e         f
    TAriskinBarminaTerm Fe3, Fe2, Al, Mg, Ti;
};

// Ariskin, A.A. & Barmina, G.S. (1999) An empirical model for the calculation
// of spinel-melt equilibria in mafic igneous systems at atmospheric pressure:
// 2. Fe-Ti oxides. Contributions to Mineralogy and Petrology 134, 251-263.
// The cation terms of the oxide and the liquidus where they fill the formula.
class TAriskinBarminaOxideModel : public TLiquidusSolverModel {
public:
    TAriskinBarminaOxideModel(int Phase, const TAriskinBarminaTerms& Terms, bool WritesLgfO2);

    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& mgn) override;

    // The cations (at the oxide positions) of the oxide in equilibrium with a
    // melt of cation fractions X at T (K) and lg fO2 L.
    TAnalysisNumbers Cations(const TAnalysisNumbers& X, double T, double L) const;

    const int Phase;
    const TAriskinBarminaTerms Terms;
    // The ilmenite member leaves the lg fO2 of every residual in Current_LgfO2.
    const bool WritesLgfO2;
    // The lg fO2 taken for a melt without Fe2O3, and without FeO.
    const double local_lgFo2_low = -30;
    const double local_lgFo2_high = -0.7;

protected:
    // The melt's terms that do not depend on T: its cation fractions, its
    // iron species and the redox engine's sums for it.
    void SetUp(const TAssemblage& Assemblage) override;
    double Residual(const TAssemblage& Assemblage, double T) override;

private:
    struct TMeltTerms {
        TAnalysis Melt{};      // the melt (atoms)
        TAnalysisNumbers X{};  // its cation fractions
        double Pressure = 0;   // bar
    };
    // Fills t from the assemblage's melt and gives the redox engine its sums.
    static void ReadMelt(const TAssemblage& Assemblage, TMeltTerms& t);
    double Residual(const TMeltTerms& t, double T);
    TMeltTerms Solved;  // the terms of the solve under way
};

inline constexpr TAriskinBarminaTerms AriskinBarmina_Ilmenite{
    //   a          b        c         d          e         f
    {18933.4, 0.8475, -8.61, 35.4214, 28.9571, -8.6859},      // Fe3
    {2649.1, 0.0544, -0.4271, -1.8146, 20.6115, -1.7339},     // Fe2
    {-14947.7, 0.1778, 9.4357, 0.1175, 3.4801, 2.6951},       // Al
    {904.8, 0.034, 0.1111, -1.6455, 14.3103, -6.8648},        // Mg
    {12245.2, 0.0178, -6.6774, 5.872, 25.2774, -5.3331}};     // Ti

inline constexpr TAriskinBarminaTerms AriskinBarmina_Magnetite{
    //   a          b         c          d          e          f
    {20964.7, 0.6159, -8.8187, -10.1838, 32.7525, -14.2506},  // Fe3
    {17013.8, 0.1042, -10.1728, -1.5938, 14.1291, -11.7925},  // Fe2
    {-17128.7, 0.0105, 11.5136, -0.8377, -4.8338, 5.82},      // Al
    {14971.4, 0.2021, -8.2121, -10.2151, 13.6451, -25.1426},  // Mg
    {27422.6, -0.1336, -20.3655, 10.5126, 22.0278, -10.3297}};  // Ti

class TModelIlmenite_Ariskin_Barmina_1999 : public TAriskinBarminaOxideModel {
public:
    static constexpr std::string_view Name = "Ariskin & Barmina 1999";
    static constexpr std::string_view ShortName = "Arisk99 ";
    TModelIlmenite_Ariskin_Barmina_1999();
};

// Nielsen, R.L. (1985) EQUIL: a program for the modeling of low-pressure
// differentiation processes in natural mafic magma bodies. Computers &
// Geosciences 11, 531-546: the ilmenite-melt equilibrium.
class TModelIlmenite_Nielsen1985 : public TLiquidusSolverModel {
public:
    static constexpr std::string_view Name = "Nielsen 1985";
    static constexpr std::string_view ShortName = "Niels85 ";
    TModelIlmenite_Nielsen1985();

    // A FatalError of the solve (the developer's Abort) is raised again with
    // the text "Error Message".
    void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) override;
    // T is not used.
    void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& mgn) override;

protected:
    void SetUp(const TAssemblage& Assemblage) override;
    double Residual(const TAssemblage& Assemblage, double T) override;

private:
    TAnalysisNumbers Y{};  // the melt's Ariskin fractions of the solve in progress
};

class TModelIlmenite : public TSetOfModels {
public:
    TModelIlmenite();
};

// Scales the cations of an oxide mineral to 100 g with its oxygen, flags the
// oxides outside Determined and stores it under the name of Phase.
void StoreOxideMineral(TAssemblage& Assemblage, const TAnalysisNumbers& Cations, const TUndetermined& Determined,
                       int Phase);

}  // namespace klv
