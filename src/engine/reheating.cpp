// The reheating experiment of a profile run: the cooled inclusion is heated
// to T_reheat and the olivine shells round it melt back into it, from the
// wall outward, each with the composition the diffusion profile gave it, in
// portions of 1 % until the olivine liquidus of the melt reaches T_reheat.
// What is left of the profile beyond the melted part is the reheated profile.

#include <cmath>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "engine/profile_threads.h"
#include "models/melt/physical_properties.h"

namespace klv {

void TProfileThread::SimulateReheating(TAssemblage& A) {
    TMoleConversions& conv = *MoleConversions;
    const double Treheat = stateParam_.profile_conditions.T_reheat;
    const int choice = stateParam_.profile_conditions.traces_choice;
    Line("");
    Line(CR() ? "Start simulating the reheating experiment" : "Start simulating reheating experiment");

    const int N = P.NoOfTSteps;
    TColumn& radius = CR() ? P.ProfileOutputTable[2 * N - 1] : P.OutputTable1[5];
    TColumn& feo = CR() ? P.ProfileOutputTable[2 * N + 1] : P.OutputTable1[7];
    TColumn& outR = CR() ? P.ProfileOutputTable[2 * N + 2] : P.OutputTable1[8];
    TColumn& outF = CR() ? P.ProfileOutputTable[2 * N + 3] : P.OutputTable1[9];
    // The last row that holds a profile point.
    const int lastRow = CR() ? ProfileOutputRows : std::min(P.TotalStepsNo, ProfilePoints);
    const double MFeO = 71.85, MMgO = 40.31, MSiO2 = 60.09, dFeMg = 31.54;

    long i = 0;
    while (Treheat > Ol.Temperature - 273.15) {
        ++i;
        const int r1 = CR() ? static_cast<int>(i) + 1 : static_cast<int>(i);
        const int r2 = r1 + 1;
        if (r2 > lastRow || i > MaxReheatShells) {
            Line("The whole profile has melted back before the melt reached the temperature of the reheating "
                 "experiment; the reheating stops at T (C) = " +
                 FormatFixed(Ol.Temperature - 273.15, 4, 0) + ".");
            break;
        }
        const double F = (feo[r1] + feo[r2]) / 2;
        const double y = F * (2 * MMgO + MSiO2) / (100 * MFeO - F * dFeMg);
        const double ShellFo = (2 - y) / 2;

        TAnalysis& shell = Ol.mineral;
        shell.Val[oFeO] = F / MFeO;
        shell.Val[oMgO] = ShellFo * shell.Val[oFeO] / (1 - ShellFo);
        const TAnalysis& melt = A.Data[static_cast<std::size_t>(TOlivineMelt::MeltIndex(A))];
        TOlivineMinors m{shell.Val[oMnO], shell.Val[oCaO], shell.Val[oCr2O3]};
        if (CR()) {
            // The stoichiometric shell in cation fractions. The record holds
            // the last shell in atom units: the minor elements it keeps are
            // taken as fractions of it, else they would count double the next
            // time round and soon leave no room for Mg and Fe.
            conv.Atom_Frac_all(shell, phOlivine);
            m = TOlivineMinors{shell.Val[oMnO], shell.Val[oCaO], shell.Val[oCr2O3]};
            SetOlivineMinors(choice, ShellFo, melt.Val[oMnO] > 0, melt.Val[oCr2O3] > 0, m);
            shell.Val[oMnO] = m.MnO;
            shell.Val[oCaO] = m.CaO;
            shell.Val[oCr2O3] = m.Cr2O3;
            const double mm = m.MnO + m.CaO + m.Cr2O3 / 2;
            shell.Val[oMgO] = ShellFo * (2.0 / 3 - mm);
            shell.Val[oFeO] = (2.0 / 3 - mm) - shell.Val[oMgO];
            shell.Val[oSiO2] = 1.0 / 3 - m.Cr2O3 / 2;
        } else {
            conv.Atom_Frac_all(shell, phOlivine);
            double s = shell.Val[oSiO2];
            if (choice != 0) {
                shell.Val[oMnO] = shell.Val[oCaO] = shell.Val[oCr2O3] = 0;
                conv.Atom_Frac_all(shell, phOlivine);
                s = shell.Val[oSiO2];
                m = TOlivineMinors{};
                SetOlivineMinors(choice, ShellFo, melt.Val[oMnO] > 0, melt.Val[oCr2O3] > 0, m);
                shell.Val[oMnO] = m.MnO;
                shell.Val[oCaO] = m.CaO;
                shell.Val[oCr2O3] = m.Cr2O3;
            }
            double Asum = shell.Val[oMnO] + shell.Val[oCaO] + shell.Val[oCr2O3] / 2 + shell.Val[oTiO2] +
                          shell.Val[oAl2O3] + shell.Val[oFe2O3] + shell.Val[oNa2O] + shell.Val[oK2O] + shell.Val[oP2O5];
            for (int v = 1; v <= VolatilesNo; ++v)
                if (v != vO) Asum += shell.Volatiles[v].value;
            for (int t = 1; t <= TracesNo; ++t) Asum += shell.Trace_elements[t].value;
            shell.Val[oMgO] = ShellFo * (1 - s - Asum);
            shell.Val[oFeO] = (1 - s - Asum) - shell.Val[oMgO];
            shell.Val[oSiO2] = s - shell.Val[oCr2O3] / 2;
            conv.Frac_Atom_all(shell, phOlivine);
        }
        conv.Calculate_O_atomic(shell, "Reheating", 0, true);
        TOlivineMelt::Normalise(shell);
        // The shell's traces and volatiles, as for the olivine, without its minor elements again.
        Ol.Param.profile_conditions.traces_choice = 0;
        Ol.GetOlivMinorAndTraces(melt, A);
        Ol.Param.profile_conditions.traces_choice = choice;

        const double R1 = radius[r1], R2 = radius[r2];
        const double Vm = FourThirdsPi * R1 * R1 * R1;
        const double Vs = FourThirdsPi * R2 * R2 * R2 - Vm;
        double MeltMass = Vm * MeltDensity(melt, Ol.Temperature);
        double rho_o = 0;
        const double ShellMass = Vs * OlivineDensity(ShellFo, Ol.Temperature, rho_o);

        int p = 0;
        while (Treheat > Ol.Temperature - 273.15 && p < 100) {
            const double f = (ShellMass / 100) / (ShellMass / 100 + MeltMass);
            AddToMelt(A.Data[static_cast<std::size_t>(TOlivineMelt::MeltIndex(A))], Ol.mineral, f);
            MeltMass += ShellMass / 100;
            ++p;
            Ol.GetMineralT(A);
        }
        Ol.GetOlivineComposition(A, Ol.Fo);
        if (CR())
            Line(Format("Step %7d completed.  T (C) = %4.0f", {i, Ol.Temperature - 273.15}));
        else
            Line("Step " + std::to_string(i) + " completed.  T = " + FormatFixed(Ol.Temperature - 273.15, 4, 0));

        if (Ol.Temperature - 273.15 >= Treheat) {
            outR[1] = radius[r1] + (radius[r2] - radius[r1]) * p / 100;
            outF[1] = feo[r1] + (feo[r2] - feo[r1]) * p / 100;
            int row = 2;
            for (int k = r2; k <= lastRow && row <= outR.Length(); ++k, ++row) {
                outR[row] = radius[k];
                outF[row] = feo[k];
            }
            Line("Finish simulating reheating experiment");
            if (CR()) Line("");
        }
    }
    // No shell melted: the Fo is that of the olivine in equilibrium with the unchanged melt.
    if (i == 0) Ol.GetOlivineComposition(A, Ol.Fo);
}

}  // namespace klv
