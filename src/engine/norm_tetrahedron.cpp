// The "Basalt Tetrahedron" norm scheme (declared in norm_models.h).

#include <cmath>

#include "core/program_state.h"
#include "engine/norm_models.h"

namespace klv {

namespace {

// Recasts an analysis into eight norm minerals, taking the cations of one mineral after another
// out of Work, so the order of the blocks decides which mineral gets a scarce cation. A test ahead
// of a block stops the norm through Shortage when the cations left cannot pay for the mineral, and
// quartz takes the silica that remains. The eight amounts are then projected into four groups of
// three shares. The enumerators index NormResult and follow the order of the names handed to
// SetLists, the projections starting at bProjections.
enum BtLine : int { bAp, bMtChr, bIlm, bJdLc, bCaTs, bDi, bOl, bQz, bProjections };

}  // namespace

TNORM_Tetrahedron::TNORM_Tetrahedron() : TNormScheme("TNORM_Tetrahedron.Compute_Norm") {
    name = NormName_Tetrahedron;
    nameShort = "NORM_BT ";
    inUseDefault = false;
    SetLists({"Ap", "MtChr", "Ilm", "JdLc", "CaTs", "Di", "Ol", "Qz", "From_Di_Qz", "From_Di_JCL", "From_Di_Ol",
              "From_Ol_Qz", "From_Ol_JCL", "From_Ol_Di", "From_JCL_Qz", "From_JCL_Di", "From_JCL_Ol", "From_Plag_Qz",
              "From_Plag_Di", "From_Plag_Ol"},
             {"Ca10P6O25", "Fe(CrFe3)2O4", "FeTiO3", "(KNa)AlSi2O6", "CaAl2SiO6", "Ca(MgFe)Si2O6", "(MgFe)2SiO4",
              "SiO2"},
             8);
    Traces_Set[ModelElementOfVolatile(vO)] = true;
}

bool TNORM_Tetrahedron::Compute_Norm(TAnalysis& Composition, std::string& Method_ErrorMessage) {
    CountActive = true;
    Prepare(Composition, Method_ErrorMessage, false);

    double& Si = Work.Val[oSiO2];
    double& Ti = Work.Val[oTiO2];
    double& Al = Work.Val[oAl2O3];
    double& Fe2 = Work.Val[oFeO];
    double& Mg = Work.Val[oMgO];
    double& Ca = Work.Val[oCaO];
    double& Na = Work.Val[oNa2O];
    double& K = Work.Val[oK2O];
    double& P = Work.Val[oP2O5];
    double& Cr = Work.Val[oCr2O3];

    // Mn with Fe2+, Fe3+ with Cr, in both copies.
    for (TAnalysis* a : {&Work, &Ref}) {
        // Ref is lumped as well as Work, so that the balance check compares like with like. From
        // here oFeO stands for Fe2+ and Mn, and oCr2O3 for Cr and Fe3+.
        a->Val[oFeO] += a->Val[oMnO];
        a->Val[oMnO] = 0;
        a->Val[oCr2O3] += a->Val[oFe2O3];
        a->Val[oFe2O3] = 0;
    }
    // Apatite
    if (Ca < 10 * P / 6) Shortage("Not enough Ca to bound P forming Apatite Ca10P6O25. Sample ");
    if (P > 0) {
        // Ca and P combine 5 to 3: P = 0.3 gives mol 0.1, takes 0.5 Ca and makes 0.8 cations in
        // total. The total has to be taken before P is zeroed.
        const double mol = P / 3;
        Ca -= 5 * mol;
        const double total = P * 8 / 3;
        P = 0;
        Put(bAp, total, mol);
        LogSumMismatch("Ap");
    }
    // Chromite-magnetite
    if (Fe2 < Cr / 2)
        Shortage("Not enough (Fe2+ + Mn) to bound (Cr + Fe3+)  forming MtChromite (FeMn)(FeCr)2O4. Sample ");
    if (Cr > 0) {
        const double mol = Cr / 2;
        const double total = 1.5 * Cr;
        Fe2 -= mol;
        Cr = 0;
        Put(bMtChr, total, mol);
        LogSumMismatch("MtChr");
    }
    // Ilmenite
    if (Ti > Fe2) Shortage("Not enough Fe2+ to bound Ti forming Ilmenite FeTiO3. Sample ");
    // Mg has not joined Fe2 yet, so ilmenite, like chromite-magnetite before it, draws on Fe2+ and
    // Mn alone.
    if (Ti > 0) {
        const double n = Ti;
        Fe2 -= n;
        Ti = 0;
        Put(bIlm, 2 * n, n);
        LogSumMismatch("Ilm");
    }
    // Jadeite-leucite
    const double A = K + Na;
    if (Al < A) Shortage("Not enough Al to bound K forming Leucite-Jadeite. Sample ");
    if (A > Si / 2) Shortage("Not enough Si to bound K+Na forming Leucite-Jadeite. Sample ");
    if (A > 0) {
        Al -= A;
        Si -= 2 * A;
        Na = 0;
        K = 0;
        Put(bJdLc, 4 * A, A);
        LogSumMismatch("JdLc");
    }
    // Ca-Tschermak pyroxene
    if (Ca < Al / 2) Shortage("Not enough Ca to bound Al forming Chermakite. Sample ");
    if (Al / 2 > Si) Shortage("Not enough Si to bound Al forming Chermakite. Sample ");
    if (Al > 0) {
        // Al = 0.2 gives mol 0.1, which takes 0.1 Ca and 0.1 Si; with the Al that makes 0.4
        // cations.
        const double mol = Al / 2;
        Al = 0;
        Ca -= mol;
        Si -= mol;
        Put(bCaTs, 4 * mol, mol);
        LogSumMismatch("CaTs");
    }
    // Mg with Fe2+ + Mn, in both copies.
    for (TAnalysis* a : {&Work, &Ref}) {
        a->Val[oFeO] += a->Val[oMgO];
        a->Val[oMgO] = 0;
    }
    (void)Mg;
    // Diopside
    if (Ca > Si / 2) Shortage("Not enough Si to bound Ca forming Diopside Ca(MgFeMn)Si2O6. Sample ");
    if (Ca > Fe2) Shortage("Not enough (Mg + Mn + Fe2+) to bound Ca forming Diopside Ca(MgFeMn)Si2O6. Sample ");
    if (Ca > 0) {
        const double n = Ca;
        Fe2 -= n;
        Si -= 2 * n;
        Ca = 0;
        Put(bDi, 4 * n, n);
        LogSumMismatch("Di");
    }
    // Olivine
    if (Fe2 > 2 * Si) Shortage("Not enough Si to bound (Mg + Mn + Fe2+) forming Olivine (MgFeMn)2SiO4. Sample ");
    if (Fe2 > 0) {
        // Two cations take one Si: Fe2 = 0.4 gives mol 0.2 and total 0.6. The test above keeps the
        // Si left for quartz from falling below zero.
        const double total = 1.5 * Fe2, mol = Fe2 / 2;
        Si -= mol;
        Fe2 = 0;
        Put(bOl, total, mol);
        LogSumMismatch("Ol");
    }
    // Quartz
    {
        const double n = Si;
        Si = 0;
        Put(bQz, n, n);
        LogSumMismatch("Qz");
    }
    // The four projections, each group scaled to 100. A group whose sum is 0
    // (below 1e-12, the rounding left by the allocation, as the report's own
    // cut of a mineral) has no point on its triangle and gives 0.
    const double Q = NormResult[bQz].Mol, J = NormResult[bJdLc].Mol, C = NormResult[bCaTs].Mol;
    const double D = NormResult[bDi].Mol, O = NormResult[bOl].Mol;
    auto group = [this](int first, double sum, double a, double b, double c) {
        // With a, b, c = 10, 30, 10 and a sum of 50, f is 2 and the shares are 20, 60, 20. The
        // later scaling of the eight minerals to 100 would cancel out here.
        const double f = std::fabs(sum) > 1e-12 ? 100 / sum : 0.0;
        NormResult[static_cast<std::size_t>(first)].Mol = a * f;
        NormResult[static_cast<std::size_t>(first + 1)].Mol = b * f;
        NormResult[static_cast<std::size_t>(first + 2)].Mol = c * f;
    };
    group(bProjections, Q + J + C + O, Q, J + C, O);
    group(bProjections + 3, Q + J + C + D, Q, J + C, D);
    group(bProjections + 6, Q + O + D, Q, D, O);
    // Q - J - C may be negative, hence the absolute value in the sum. Q = 5, J = 10, C = 5, D =
    // 10, O = 20 gives -10 and a sum of 40, so the shares are -25, 25 and 50.
    group(bProjections + 9, std::fabs(Q - J - C) + O + D, Q - J - C, D, O);
    return true;
}

}  // namespace klv
