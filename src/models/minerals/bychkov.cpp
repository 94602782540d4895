// Bychkov et al. (2023): redox-dependent mineral-melt equilibria of olivine,
// plagioclase and the pyroxenes. The partition terms
// K = exp((a0 + p (P - 1) / 1000) / T + b + c lg fO2), with
// b = b0 + sum_i A_i C_i (+ k ln of the member's alumina term) + the melt
// logarithms, and their linear corrections m K + n; the coefficient tables of
// the five minerals.

#include "models/minerals/bychkov.h"

#include <cmath>
#include <string>

#include "core/assemblage.h"
#include "models/melt/fe_ratio.h"
#include "core/exceptions.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/solvers.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/clinopyroxene.h"
#include "models/minerals/mineral_common.h"
#include "models/minerals/olivine.h"
#include "models/minerals/plagioclase.h"

namespace klv {

namespace {

// clang-format off
// Olivine: the composition coefficients A of each term, over the melt cation fractions.
const std::array<TBychkovComposition, 5> BychkovOlivine_A{{
    //  SiO2, TiO2, Al2O3, Fe2O3, FeO, MnO, MgO, CaO, Na2O, K2O, P2O5, Cr2O3
    {{-2.4039, -0.994802, 0.977829, -4.57217, -1.15935, 0, -1.97285, -0.369318, -1.65629, -0.100474, 0, 0}},  // Mg
    {{0, -0.928447, 0.324444, 1.317, 0, 0, -0.477013, -0.191408, -0.744877, 0.019778, 0, 0}},  // Fe
    {{14.6167, 13.4796, 15.6682, 16.9867, 16.8296, 0, 14.3148, 15.546, 14.5651, 21.544, 0, 0}},  // Mn
    {{11.0904, 9.22007, 10.3052, 14.8523, 16.3106, 0, 13.658, 15.2237, 17.0069, 23.3178, 0, 0}},  // Ca
    {{12.2708, 1.97994, 5.2438, -5.44394, 10.2582, 0, 10.1146, 13.0242, 9.20631, -15.9545, 0, 25.5586}},  // Cr
}};
// Olivine: the scalar constants of each term.
const std::array<TBychkovConstants, 5> BychkovOlivine_K{{
    // b0, k, a0, p, c, m, n, {melt logarithms: {oxide, factor of ln}}, condition
    {-1.45208, -0.08526, 6221.04, 22.8603, 0.023719, 0.968333, 0.024754, {{{oMgO, 1}, {oSiO2, 0.5}, {0, 0}}}, 0},  // Mg
    {-3.89361, 0.038587, 5922.27, 14.4634, -0.00069, 1.00363, -0.001005, {{{oFeO, 1}, {oSiO2, 0.5}, {0, 0}}}, 0},  // Fe
    {-18.9935, 0.034437, 5498.21, 16.9181, -0.003219, 0.932019, 0.000294, {{{oMnO, 1}, {oSiO2, 0.5}, {0, 0}}}, oMnO},  // Mn
    {-19.2486, -0.101371, 3791.7, 14.4141, -0.035763, 1, 0, {{{oCaO, 1}, {oSiO2, 0.5}, {0, 0}}}, 0},  // Ca
    {-13.9467, 0.524128, 6111.99, 131.997, 0.052253, 0.947354, 0.000148, {{{oCr2O3, 1}, {oSiO2, 0.5}, {0, 0}}}, oCr2O3},  // Cr
}};

// Plagioclase: the composition coefficients A of each term, over the melt cation fractions.
const std::array<TBychkovComposition, 5> BychkovPlagioclase_A{{
    //  SiO2, TiO2, Al2O3, Fe2O3, FeO, MnO, MgO, CaO, Na2O, K2O, P2O5, Cr2O3
    {{4.97962, 4.88234, 2.47855, 6.18335, 7.97251, 0, 8.33664, 0, -0.208636, 3.79845, 0, 0}},  // Ca
    {{3.3881, 0.155832, 7.58349, 0.881002, 6.49209, 0, 7.17257, -3.86661, 0, 1.53876, 0, 0}},  // Na
    {{0, -0.557349, 1.80852, 5.42666, 5.66807, 0, 7.52597, -5.13894, 2.81008, 0, 0, 0}},  // K
    {{9.7036, 13.7333, 4.12297, -0.308717, 10.5031, 0, 0, 17.3435, -3.81002, 1.443318, 0, 0}},  // Mg
    {{-3.09732, 4.81485, 5.6269, 0, -3.57071, 0, -1.82053, 2.24677, -2.30727, -13.3774, 0, 0}},  // Fe
}};
// Plagioclase: the scalar constants of each term.
const std::array<TBychkovConstants, 5> BychkovPlagioclase_K{{
    // b0, k, a0, p, c, m, n, {melt logarithms: {oxide, factor of ln}}, condition
    {-2.91208, -0.017107, 3991.11, -3.89958, 0.022209, 0.976366, 0.015496, {{{oCaO, 1}, {oSiO2, 2}, {oAl2O3, 2}}}, 0},  // Ca
    {-5.90712, -0.119692, 5783.35, 49.9794, 0.008359, 1, 0, {{{oNa2O, 1}, {oSiO2, 3}, {0, 0}}}, 0},  // Na
    {-2.08263, 0.117768, 2175.68, 84.0474, -0.022835, 0.971254, 0, {{{oK2O, 1}, {oSiO2, 3}, {0, 0}}}, oK2O},  // K
    {-10.7623, -0.026624, 5545.53, -12.2922, 0.079983, 1, 0.001728, {{{oMgO, 1}, {oSiO2, 2}, {oAl2O3, 2}}}, 0},  // Mg
    {-0.300375, -0.011241, 883.329, -13.7084, -0.16323, 0.912155, 0.003162, {{{oFe2O3, 1}, {oSiO2, 3}, {0, 0}}}, oFe2O3},  // Fe
}};

// Clinopyroxene: the composition coefficients A of each term, over the melt cation fractions.
const std::array<TBychkovComposition, 8> BychkovClinopyroxene_A{{
    //  SiO2, TiO2, Al2O3, Fe2O3, FeO, MnO, MgO, CaO, Na2O, K2O, P2O5, Cr2O3
    {{2.12365, -0.4995, 1.880029, -3.83793, 2.56572, 0, 0, -0.315239, -1.488349, -0.495945, 0, 0}},  // Mg
    {{0, -2.07469, 2.36109, 3.19093, 0.722521, 0, -0.361795, -4.59847, -4.44628, -5.01875, 0, 0}},  // Fe
    {{4.06792, 6.37326, 5.46677, 1.160714, 5.42885, 0, 5.48109, 5.7152, 6.97431, 9.1151, 0, 0}},  // Ca
    {{-7.01847, 10.95006, 0, 13.14168, 4.19793, 0, 0.288648, 9.13983, 13.2471, 14.12613, 0, 0}},  // Al
    {{0.255304, 10.99535, 0, -9.53718, 5.25543, 0, 1.655262, 4.08904, 15.62559, 12.61553, 0, 0}},  // Na
    {{10.49393, 2.64594, 17.26673, 22.9515, 15.46505, 0, 2.48973, 30.7501, 13.88647, 27.4727, 0, 0}},  // Ti
    {{20.6597, 17.58485, 27.2479, 30.767, 24.5334, 0, 28.9644, 6.22148, 15.79914, 11.56915, 0, 0}},  // Mn
    {{20.0282, 23.9614, 40.0458, 22.2054, 29.8311, 0, 22.1668, 36.8486, 27.7871, 16.53445, 0, 0}},  // Cr
}};
// Clinopyroxene: the scalar constants of each term.
const std::array<TBychkovConstants, 8> BychkovClinopyroxene_K{{
    // b0, k, a0, p, c, m, n, {melt logarithms: {oxide, factor of ln}}, condition
    {-5.62156, 0, 7515.68, 33.702, 0.020667, 0.89465, 0.043984, {{{oMgO, 1}, {oSiO2, 1}, {0, 0}}}, 0},  // Mg
    {-3.5537, 0, 5275.4, 38.0032, 0.025533, 0.976207, 0.004242, {{{oFeO, 1}, {oSiO2, 1}, {0, 0}}}, 0},  // Fe
    {-7.08704, 0, 4189.87, 8.73562, 0.029272, 0.939643, 0.02198, {{{oCaO, 1}, {oSiO2, 1}, {0, 0}}}, 0},  // Ca
    {0.549197, 0, 0, 59.4493, 0.017538, 0.977066, 0.001197, {{{oAl2O3, 2}, {0, 0}, {0, 0}}}, 0},  // Al
    {-5.4951, 0, 3548.2, 120.2594, 0.124047, 0.98909, 0.000439, {{{oNa2O, 0.5}, {oSiO2, 1}, {oAl2O3, 0.5}}}, 0},  // Na
    {-21.2108, 0, 10188.77, 81.3322, -0.075606, 0.983273, 0.000328, {{{oMgO, 1}, {oTiO2, 1}, {0, 0}}}, oTiO2},  // Ti
    {-26.9275, 0, 8257.53, 4.90318, -0.009855, 0.809738, 0.000724, {{{oSiO2, 1}, {oMnO, 1}, {0, 0}}}, oMnO},  // Mn
    {-22.1224, 0, 0, -175.3124, 0.238797, 0.754985, 0.002343, {{{oSiO2, 1}, {oCr2O3, 1}, {0, 0}}}, oCr2O3},  // Cr
}};

// Orthopyroxene: the composition coefficients A of each term, over the melt cation fractions.
const std::array<TBychkovComposition, 8> BychkovOrthopyroxene_A{{
    //  SiO2, TiO2, Al2O3, Fe2O3, FeO, MnO, MgO, CaO, Na2O, K2O, P2O5, Cr2O3
    {{0.781316, -2.71465, 1.42521, -0.896582, 0.63436, 0, 0, 0.186975, -1.18915, 1.54854, 0, 0}},  // Mg
    {{0.509953, -2.6956, 0.255515, 1.48199, 0, 0, -0.444176, 1.18004, -1.17844, 0.171177, 0, 0}},  // Fe
    {{13.52453, 8.8481, 11.7212, 6.8266352, 15.37076, 0, 6.97223, 21.1767, 9.30653, 15.69178, 0, 0}},  // Ca
    {{-9.80621, 11.58978, 11.61755, 12.43614, 5.40782, 0, 1.76618, 2.95838, 3.05491, 20.8695, 0, 0}},  // Al
    {{19.03937, 105.239, 34.9269, -258.381, 46.5048, 0, 24.6976, 40.4393, 0, 104.2338, 0, 0}},  // Na
    {{2.40381, 1.16626, 17.39452, 13.4808, 11.50068, 0, 8.60895, 8.09356, 3.9106, 12.68808, 0, 0}},  // Ti
    {{30.8221, 35.7674, 31.2356, 25.7807, 29.6447, 0, 29.9955, 26.2556, 28.5418, 20.5379, 0, 0}},  // Mn
    {{79.8504, 76.5813, 89.2471, -34.8347, 89.663, 0, 83.5898, 95.0029, 87.0327, 78.6899, 0, 0}},  // Cr
}};
// Orthopyroxene: the scalar constants of each term.
const std::array<TBychkovConstants, 8> BychkovOrthopyroxene_K{{
    // b0, k, a0, p, c, m, n, {melt logarithms: {oxide, factor of ln}}, condition
    {-4.90673, 0, 8128.03, 41.3081, 0.008942, 0.817472, 0.142686, {{{oMgO, 1}, {oSiO2, 1}, {0, 0}}}, 0},  // Mg
    {-4.21847, 0, 5802.95, 48.3843, 0.011622, 1, 0, {{{oFeO, 1}, {oSiO2, 1}, {0, 0}}}, 0},  // Fe
    {-19.22873, 0, 6642.23, 83.0248, 0.032354, 0.984881, 0.000545, {{{oCaO, 1}, {oSiO2, 1}, {0, 0}}}, 0},  // Ca
    {0.483395, 0, 0, 56.43, 0.032435, 0.986259, 0.000523, {{{oAl2O3, 2}, {0, 0}, {0, 0}}}, 0},  // Al
    {-21.8259, 0, 1088.183, -4.96806, 0.830976, 0.912895, 0.000586, {{{oNa2O, 0.5}, {oSiO2, 1}, {oAl2O3, 0.5}}}, 0},  // Na
    {-17.16088, 0, 13272.2, 43.6159, -0.055975, 0.986555, 0.000093, {{{oMgO, 1}, {oTiO2, 1}, {0, 0}}}, oTiO2},  // Ti
    {-35.3037, 0, 7296.71, 26.0052, -0.03221, 0.893542, 0.00054, {{{oSiO2, 1}, {oMnO, 1}, {0, 0}}}, oMnO},  // Mn
    {-86.8706, 0, 11773.07, -14828, 0.325875, 0.906511, 0.000881, {{{oSiO2, 1}, {oCr2O3, 1}, {0, 0}}}, oCr2O3},  // Cr
}};

// Pigeonite: the composition coefficients A of each term, over the melt cation fractions.
const std::array<TBychkovComposition, 8> BychkovPigeonite_A{{
    //  SiO2, TiO2, Al2O3, Fe2O3, FeO, MnO, MgO, CaO, Na2O, K2O, P2O5, Cr2O3
    {{2.46995, 1.636912, 2.8368, 3.24808, 2.20552, 0, 2.31747, 0.859649, 0.60473, 2.68245, 0, 0}},  // Mg
    {{0.32244, 0.819693, 1.691923, 1.1045658, 0, 0, 0.160624, -1.034951, -1.312413, -1.1941357, 0, 0}},  // Fe
    {{8.9465, 9.3139, 4.43144, 2.56987, 9.28316, 0, 2.8508, 22.5783, 11.47061, 24.4691, 0, 0}},  // Ca
    {{-9.03958, 5.39862, 4.04604, 9.20511, 10.07437, 0, 5.49573, 10.44509, 17.92448, 34.4098, 0, 0}},  // Al
    {{12.583953, 36.9781, 3.01908, -252.1063, 42.2114, 0, -15.38003, 12.89451, 0, 17.522, 0, 0}},  // Na
    {{8.27741, 8.00876, 6.4407, -8.03537, 11.45583, 0, 0, 8.48216, -0.735895, 3.16522, 0, 0}},  // Ti
    {{24.8167, 26.5661, 24.5411, 24.3554, 24.8839, 0, 23.2699, 21.3359, 23.328, 15.56363, 0, 0}},  // Mn
    {{7.07124, 2.18684, 7.91717, -9.97892, 5.30475, 0, -6.08972, 12.92694, 2.94684, -69.4405, 0, 0}},  // Cr
}};
// Pigeonite: the scalar constants of each term.
const std::array<TBychkovConstants, 8> BychkovPigeonite_K{{
    // b0, k, a0, p, c, m, n, {melt logarithms: {oxide, factor of ln}}, condition
    {-6.67862, 0, 8024.9, 36.0296, -0.003203, 0.957756, 0.027218, {{{oMgO, 1}, {oSiO2, 1}, {0, 0}}}, 0},  // Mg
    {-3.81167, 0, 5201.88, 27.1572, 0.009848, 0.983199, 0.004882, {{{oFeO, 1}, {oSiO2, 1}, {0, 0}}}, 0},  // Fe
    {-13.29735, 0, 5519.29, 121.044, 0.092078, 1, 0, {{{oCaO, 1}, {oSiO2, 1}, {0, 0}}}, 0},  // Ca
    {-4.33425, 0, 4159.52, 130.1972, -0.000351, 0.967114, 0.000634, {{{oAl2O3, 2}, {0, 0}, {0, 0}}}, 0},  // Al
    {-0.911403, 0, 0, 128.5206, 1.2858902, 0.923337, 0.000647, {{{oNa2O, 0.5}, {oSiO2, 1}, {oAl2O3, 0.5}}}, 0},  // Na
    {-14.44043, 0, 9620.28, 115.2536, 0.013478, 0.950786, 0.000384, {{{oMgO, 1}, {oTiO2, 1}, {0, 0}}}, oTiO2},  // Ti
    {-28.2185, 0, 6528.87, 17.75742, 0.016914, 0.874208, 0.000976, {{{oSiO2, 1}, {oMnO, 1}, {0, 0}}}, oMnO},  // Mn
    {-3.92865, 0, 1823.643, 237.181, 0.214092, 0.877228, 0.000947, {{{oSiO2, 1}, {oCr2O3, 1}, {0, 0}}}, oCr2O3},  // Cr
}};

// clang-format on

}  // namespace

const TBychkovTable BychkovOlivine{BychkovOlivine_A, BychkovOlivine_K, TBychkovBasis::Ariskin, TBychkovExtra::AlOverSi};
const TBychkovTable BychkovPlagioclase{BychkovPlagioclase_A, BychkovPlagioclase_K, TBychkovBasis::Network,
                                       TBychkovExtra::AlkaliAlumina};
const TBychkovTable BychkovClinopyroxene{BychkovClinopyroxene_A, BychkovClinopyroxene_K, TBychkovBasis::Ariskin,
                                         TBychkovExtra::None};
const TBychkovTable BychkovOrthopyroxene{BychkovOrthopyroxene_A, BychkovOrthopyroxene_K, TBychkovBasis::Ariskin,
                                         TBychkovExtra::None};
const TBychkovTable BychkovPigeonite{BychkovPigeonite_A, BychkovPigeonite_K, TBychkovBasis::Ariskin,
                                     TBychkovExtra::None};

namespace {

TAnalysisNumbers NoCations() {
    TAnalysisNumbers n{};
    n.fill(0.0);
    return n;
}

// The plagioclase's network fractions: Si, Al, Na and K over Si + Al, the
// other eight cations over their own sum.
TAnalysisNumbers NetworkFractions(const TAnalysisNumbers& C) {
    TAnalysisNumbers Z = C;
    const double network = C[oSiO2] + C[oAl2O3];
    for (int i : {oSiO2, oAl2O3, oNa2O, oK2O}) Z[i] = C[i] / network;
    double others = 0.0;
    for (int i : {oTiO2, oFe2O3, oFeO, oMnO, oMgO, oCaO, oP2O5, oCr2O3}) others += C[i];
    for (int i : {oTiO2, oFe2O3, oFeO, oMnO, oMgO, oCaO, oP2O5, oCr2O3}) Z[i] = C[i] / others;
    return Z;
}

int MeltIndexOf(const TAssemblage& Assemblage, const TModel& Model) {
    const int index = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    if (index < 0)
        throw ERangeError("Range check error: the assemblage " + Assemblage.Name + " has no " +
                          std::string(Phase_Names[phMelt]) + " (melt index -1) in " + Model.name);
    return index;
}

void SetBychkovCoverage(TModel& Model, int Phase, std::initializer_list<int> Oxides) {
    Model.Phases[Phase] = true;
    for (int i : Oxides) Model.Majors_Set[FullElementOfOxide(i)] = true;
    Model.Majors_Set[FullElementOfVolatile(vO)] = true;
}

}  // namespace

TBychkovTerms BychkovMeltTerms(const TBychkovTable& Table, const TAnalysis& Melt, double Pbar,
                               std::string_view ModelName, TAnalysisNumbers* ElemLiq) {
    TMoleConversions& conv = Conversions();
    TAnalysis M = Melt;
    conv.atom_frac(M);
    const TAnalysisNumbers C = M.Val;
    const std::size_t count = Table.K.size();
    TBychkovTerms t;
    t.a.assign(count, 0.0);
    t.b.assign(count, 0.0);
    t.present.assign(count, true);

    double extra = 0.0;
    if (Table.Extra == TBychkovExtra::AlOverSi)
        extra = std::log(C[oAl2O3] / C[oSiO2]);
    else if (Table.Extra == TBychkovExtra::AlkaliAlumina)
        extra = std::log((C[oNa2O] + C[oK2O]) * C[oAl2O3] / (C[oSiO2] * C[oSiO2]));
    for (std::size_t j = 0; j < count; ++j) {
        double s = 0.0;
        for (int i = 1; i <= ElementsNo; ++i) s += Table.A[j][i] * C[i];
        t.b[j] = s;
        if (Table.Extra != TBychkovExtra::None) t.b[j] += Table.K[j].k * extra;
        t.b[j] += Table.K[j].b0;
    }

    TAnalysisNumbers F;
    if (Table.Basis == TBychkovBasis::Network) {
        F = NetworkFractions(C);
    } else {
        conv.frac_atom(M);
        conv.at_fr_aris(M, ModelName);
        F = M.Val;
    }
    for (std::size_t j = 0; j < count; ++j) {
        const TBychkovConstants& k = Table.K[j];
        if (k.condition != 0 && !(F[k.condition] > 0)) {
            t.present[j] = false;
        } else {
            for (const TBychkovLog& l : k.logs)
                if (l.Oxide != 0) t.b[j] += l.Coefficient * std::log(F[l.Oxide]);
        }
        t.a[j] = k.a0 + k.p * (Pbar - 1) / 1000;
    }
    if (ElemLiq != nullptr) *ElemLiq = F;
    return t;
}

// ---- the shared member ---------------------------------------------------------------------------

TBychkovModel::TBychkovModel(int Phase, const TBychkovTable& Table, double Taccur) : Phase(Phase), Table(Table) {
    SetUpMineralModel(*this, Name, ShortName, Taccur);
    pressure_allow = true;
    ElemLiq.fill(0.0);
}

void TBychkovModel::Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) {
    if (Flag_FindSolution) {
        T = Residual(T);
        return;
    }
    buffer_in_use = Calc_Param.fugacity.buffer;
    buffer_model = Calc_Param.fugacity.NBuf;
    local_param = Calc_Param;
    if (buffer_in_use && buffer_model == nullptr)
        RaiseFatalError("The model " + name + " (" + std::string(Phase_Names[Phase]) +
                        ") needs the oxygen buffer of the run, and none is chosen.\rCalculation aborted");
    melt_index = MeltIndexOf(Assemblage, *this);
    CopyAssemblage(Temp_Assemblage, Assemblage);
    TBychkovTerms terms = BychkovMeltTerms(Table, Assemblage.Data[static_cast<std::size_t>(melt_index)],
                                           AssemblagePressure(Assemblage), name, &ElemLiq);
    a = std::move(terms.a);
    b = std::move(terms.b);
    present = std::move(terms.present);
    TFindSolutionFlag flag(*this);
    SolveTemperature(caller, *this, Assemblage, Taccur, T, Tlow, Thigh);
}

double TBychkovModel::Residual(double T) {
    const double P = AssemblagePressure(Temp_Assemblage);
    double L;
    if (buffer_in_use) {
        L = buffer_model->getLgfO2FromBuffer(local_param.fugacity.BufShift, T, P);
        Melt2 = Temp_Assemblage.Data[static_cast<std::size_t>(melt_index)];
    } else {
        Feratio_Calc(Temp_Assemblage, local_param, T);
        Melt2 = Temp_Assemblage.Data[static_cast<std::size_t>(melt_index)];
        L = RedoxState().FO2Calc(Melt2, T, local_param, P);
    }
    double r = 1.0;
    for (std::size_t j = 0; j < Table.K.size(); ++j) {
        const TBychkovConstants& k = Table.K[j];
        if (k.condition != 0 && !(Melt2.Val[k.condition] > 0)) continue;
        r -= k.m * std::exp(a[j] / T + b[j] + k.c * L) + k.n;
    }
    return r;
}

std::vector<double> TBychkovModel::CorrectedTerms(const TAssemblage& Assemblage, double T, double L) const {
    const int index = MeltIndexOf(Assemblage, *this);
    const TBychkovTerms t = BychkovMeltTerms(Table, Assemblage.Data[static_cast<std::size_t>(index)],
                                             AssemblagePressure(Assemblage), name);
    std::vector<double> x(Table.K.size(), 0.0);
    for (std::size_t j = 0; j < x.size(); ++j)
        if (t.present[j]) x[j] = Table.K[j].m * std::exp(t.a[j] / T + t.b[j] + Table.K[j].c * L) + Table.K[j].n;
    return x;
}

void TBychkovModel::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& minal) {
    const std::vector<double> x = CorrectedTerms(Assemblage, T, Current_LgfO2);
    minal = Build(Assemblage, T, x);
}

// ---- olivine -------------------------------------------------------------------------------------

TModelOlivine_Bychkov2023::TModelOlivine_Bychkov2023() : TBychkovModel(phOlivine, BychkovOlivine, 0.0001) {
    SetBychkovCoverage(*this, phOlivine, {oSiO2, oFeO, oMgO});
}

double TModelOlivine_Bychkov2023::Build(TAssemblage& Assemblage, double T, const std::vector<double>& x) {
    const double S = x[byOlMg] + x[byOlFe] + x[byOlMn] + x[byOlCa] + x[byOlCr] / 2;
    TAnalysisNumbers n = NoCations();
    n[oMgO] = 2.0 / 3.0 * x[byOlMg] * S;
    n[oFeO] = 2.0 / 3.0 * x[byOlFe] * S;
    n[oMnO] = 2.0 / 3.0 * x[byOlMn] * S;
    n[oCaO] = 2.0 / 3.0 * x[byOlCa] * S;
    n[oCr2O3] = 2.0 / 3.0 * x[byOlCr] * S;
    n[oSiO2] = 1.0 / 3.0 - x[byOlCr] * S / 3;
    const double fo = x[byOlMg] / (x[byOlMg] + x[byOlFe]);
    StorePyroxene(Assemblage, ScaleMineral(n, OxideSet({oSiO2, oFeO, oMnO, oMgO, oCaO, oCr2O3})), phOlivine, *this,
                  T, fo);
    return fo;
}

// ---- plagioclase ---------------------------------------------------------------------------------

TModelPlagioclase_Bychkov2023::TModelPlagioclase_Bychkov2023()
    : TBychkovModel(phPlagioclase, BychkovPlagioclase, 0.001) {
    SetBychkovCoverage(*this, phPlagioclase, {oSiO2, oAl2O3, oCaO, oNa2O});
}

double TModelPlagioclase_Bychkov2023::Build(TAssemblage& Assemblage, double T, const std::vector<double>& x) {
    const TAnalysis melt = Assemblage.Data[static_cast<std::size_t>(MeltIndexOf(Assemblage, *this))];
    const double w = MeltH2O_wt(melt);
    const double xCa = x[byPlCa], xNa = x[byPlNa], xK = x[byPlK], xMg = x[byPlMg], xFe = x[byPlFe];
    TAnalysisNumbers n = NoCations();
    const auto network = [&](double Na) {
        n[oSiO2] = 2 * (xCa + xMg) + 3 * (Na + xK + xFe);
        n[oAl2O3] = 2 * (xCa + xMg) + Na + xK;
    };
    n[oCaO] = xCa;
    n[oNa2O] = xNa + xFe;  // the ferric iron enters as a sodic component
    n[oK2O] = xK;
    n[oMgO] = xMg;
    n[oFe2O3] = xFe;
    network(xNa);

    double An = 0.0;
    if (WatersLangeAn(Assemblage, T, *this, w, An)) {
        const double s = n[oCaO] + n[oNa2O];
        n[oCaO] = An * s;
        n[oNa2O] = (1 - An) * s;
        network(n[oNa2O] - xFe);
    }
    const double an = n[oCaO] / (n[oCaO] + n[oNa2O]);

    TUndetermined determined = OxideSet({oSiO2, oAl2O3, oFe2O3, oMgO, oCaO, oNa2O, oK2O});
    if (Calc_Param.PlagModels.use_LT2004_forFe_in_Plag) {
        n[oNa2O] -= xFe;
        n[oSiO2] -= 3 * xFe;
        n[oFe2O3] = 0;
        double Fe3 = 0.0, Fe2 = 0.0;
        PlagioclaseIron_LT2004(melt, n, Fe3, Fe2);
        const double R = 1 - Fe2 - xK - xMg;
        n[oK2O] = xK;
        n[oMgO] = xMg;
        n[oNa2O] = (1 - an) * R;
        n[oCaO] = an * R;
        n[oAl2O3] = 2 - n[oNa2O] - xK - Fe3;
        n[oSiO2] = 2 + n[oNa2O] + xK;
        n[oFe2O3] = Fe3;
        n[oFeO] = Fe2;
        determined[oFeO] = true;
    }
    TAnalysis plg = ScaleMineral(n, determined);
    plg.Phase = Phase_Names[phPlagioclase];
    plg.Name = Assemblage.Name;
    SetPhaseAnalysis(Assemblage, plg, Phase_Names[phPlagioclase]);
    return an;
}

// ---- the pyroxenes -------------------------------------------------------------------------------

double TBychkovPyroxeneModel::Build(TAssemblage& Assemblage, double T, const std::vector<double>& x) {
    TAnalysisNumbers n = NoCations();
    n[oMgO] = x[byPxMg] / 2 + x[byPxTi] / 2;
    n[oFeO] = x[byPxFe] / 2;
    n[oCaO] = x[byPxCa] / 2;
    n[oMnO] = x[byPxMn] / 2;
    n[oTiO2] = x[byPxTi] / 2;
    n[oCr2O3] = x[byPxCr] / 2;
    n[oAl2O3] = x[byPxAl] + x[byPxNa] / 4;
    n[oNa2O] = x[byPxNa] / 4;
    n[oSiO2] = (x[byPxMg] + x[byPxFe] + x[byPxCa] + x[byPxMn] + x[byPxCr]) / 2 + x[byPxNa] / 2;
    const double mgn = x[byPxMg] / (x[byPxMg] + x[byPxFe]);
    const TUndetermined determined =
        OxideSet({oSiO2, oTiO2, oAl2O3, oFeO, oMnO, oMgO, oCaO, oNa2O, oCr2O3});
    StorePyroxene(Assemblage, ScaleMineral(n, determined), Phase, *this, T, mgn);
    return mgn;
}

TModelClinoPyroxene_Bychkov2023::TModelClinoPyroxene_Bychkov2023()
    : TBychkovPyroxeneModel(phClinopyroxene, BychkovClinopyroxene, 0.001) {
    SetPyroxeneCoverage(*this, phClinopyroxene, true);
}

TModelOrthopyroxene_Bychkov2023::TModelOrthopyroxene_Bychkov2023()
    : TBychkovPyroxeneModel(phOrthopyroxene, BychkovOrthopyroxene, 0.001) {
    SetPyroxeneCoverage(*this, phOrthopyroxene, false);
}

TModelPigeonite_Bychkov2023::TModelPigeonite_Bychkov2023()
    : TBychkovPyroxeneModel(phPigeonite, BychkovPigeonite, 0.01) {
    SetPyroxeneCoverage(*this, phPigeonite, true);
}

}  // namespace klv
