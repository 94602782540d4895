/*
 * Gives olivine liquidus temperatures and the olivine that a melt crystallises, by closed
 * formulas, a repeated-pass scheme, a correction on Ford's model, or an exchange coefficient.
 * Temperature calls only read the assemblage and set T in kelvin, while composition calls set fo
 * and write the olivine back into the assemblage. BeattieMelt supplies melt fractions and D(Mg) to
 * three of the classes. Two of those build the whole olivine and scale it with ScaleOlivine; the
 * others hand fo to SetOlivineComposition. The Putirka and exchange-coefficient classes keep melt
 * terms in fields that the next call overwrites.
 */
#include "models/minerals/olivine_additional.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "models/minerals/olivine.h"

namespace klv {

namespace {

constexpr double TwoThirds = 2.0 / 3.0;
constexpr double R = OlivineGasConstant;

void SetUpMember(TModel& Model, std::string_view Name, std::string_view ShortName, double Taccur) {
    SetUpMineralModel(Model, Name, ShortName, Taccur);
    SetOlivineCoverage(Model);
}

// Scales an olivine of cation fractions (12 oxide positions and Ni) to 100 g in
// atom form, with its oxygen in volatile O.
TAnalysis ScaleOlivine(const TAnalysisNumbers& O, double ONi, int Ni_number) {
    TAnalysis a = NewAnalysis("", "");
    // Ni is weighed as an oxide with one oxygen per atom, so it takes its share of the 100 g.
    double s = ONi * (Trace_AtWt[Ni_number] + Volatile_AtWt[vO]);
    for (int i = 1; i <= ElementsNo; ++i) s += O[i] * (Cation_AtWt[i] + Oxygen_per_Cation[i] * Volatile_AtWt[vO]);
    const double f = 100.0 / s;
    a.Trace_elements[Ni_number].value = ONi * f;
    // This assignment starts the oxygen total with the share of Ni and the loop below adds to it,
    // so it has to stay ahead of the loop.
    a.Volatiles[vO].value = a.Trace_elements[Ni_number].value * Trace_Oxygen[Ni_number];
    for (int i = 1; i <= ElementsNo; ++i) {
        a.Val[i] = O[i] * f;
        a.Volatiles[vO].value += a.Val[i] * Oxygen_per_Cation[i];
    }
    return a;
}

// Beattie's liquidus from the melt fractions, the Ni of the network-modifier
// term and D(Mg); P in bar.
double BeattieLiquidus(const TAnalysisNumbers& X, double NiTerm, double DMg, double P) {
    // The factor 100000 turns bar into pascal: at 10001 bar the pressure part is 4.11e-6 * 10000 *
    // 100000 = 4110 J/mol on top of 113100, and at 1 bar it vanishes. The logarithms need Al2O3
    // and TiO2 fractions below 1 and a positive SiO2, modifier sum and DMg.
    return (113100 / R + (4.11e-6 / R) * (P - 1) * 100000) /
           (52.05 / R - 3.5 * std::log(1 - X[oAl2O3]) - 7 * std::log(1 - X[oTiO2]) +
            2 * std::log(1.5 * (X[oFeO] + X[oMnO] + X[oMgO] + X[oCaO] + NiTerm)) + 2 * std::log(3 * X[oSiO2]) +
            2 * std::log(DMg));
}

}  // namespace

int NiTraceNumber() {
    for (int t = 1; t <= TracesNo; ++t)
        if (Trace_Symbols[t] == "Ni") return t;
    // Three constructors come through here, so a table without Ni stops the model from being
    // created rather than passing a bad index on to Trace_elements.
    throw std::logic_error("No Ni in the trace-element table");
}

// D(Mg) follows from requiring that the cations entering olivine, the sum of (b_i D + a_i) X_i
// over the oxides from TiO2 on and Ni, fill 2/3 of all its cations. The sum is linear in D, so no
// iteration is needed.
TBeattieMelt BeattieMelt(const TAssemblage& Assemblage, int Ni_number) {
    const TAnalysis melt = MeltCopy(Assemblage);
    TBeattieMelt m;
    double c = melt.Trace_elements[Ni_number].value;
    for (int i = 1; i <= ElementsNo; ++i) c += melt.Val[i];
    for (int i = 1; i <= ElementsNo; ++i) m.X[i] = melt.Val[i] / c;
    m.XNi = melt.Trace_elements[Ni_number].value / c;
    double sa = BeattieA_Ni * m.XNi, sb = BeattieB_Ni * m.XNi;
    for (int i = 2; i <= ElementsNo; ++i) {
        sa += BeattieA[i] * m.X[i];
        sb += BeattieB[i] * m.X[i];
    }
    // With only MgO and FeO at 0.1 each in the fractions, sa = 0.0027 and sb = 0.1299, so D(Mg) =
    // 0.664 / 0.1299 = 5.11.
    m.DMg = (TwoThirds - sa) / sb;
    return m;
}

// ---- Putirka 2008 -------------------------------------------------------------------

TModelOlivine_Putirka2008::TModelOlivine_Putirka2008() {
    SetUpMember(*this, Name, ShortName, 0.001);
    pressure_allow = true;
    h2o_allow = true;
    Ni_number = NiTraceNumber();
    // Ni_number has to be set first, because this line and later BeattieMelt index with it.
    Traces_Set[ModelElementOfTrace(Ni_number)] = true;
}

// Fills the fields that both public methods combine into their result. Without WithAlkalis,
// Na2O_K2O keeps the value of an earlier call.
void TModelOlivine_Putirka2008::MeltTerms(const TAssemblage& Assemblage, bool WithAlkalis) {
    const double PG = AssemblagePressure(Assemblage) / 10000;
    melt = MeltCopy(Assemblage);
    // Water and the alkali oxide masses are taken before atom_frac replaces the atom amounts in
    // melt by fractions; after it these sums would come out on another scale.
    H2O = MeltH2O_wt(melt);
    if (WithAlkalis)
        Na2O_K2O = melt.Val[oNa2O] * (Cation_AtWt[oNa2O] + Volatile_AtWt[vO] * Oxygen_per_Cation[oNa2O]) +
                   melt.Val[oK2O] * (Cation_AtWt[oK2O] + Volatile_AtWt[vO] * Oxygen_per_Cation[oK2O]);
    Conversions().atom_frac(melt);
    const TAnalysisNumbers& C = melt.Val;
    SiO2 = std::log(3 * C[oSiO2]);
    NM = std::log(1.5 * (C[oMgO] + C[oFeO] + C[oCaO] + C[oMnO]));
    NF = 3.5 * std::log(1 - C[oAl2O3]) + 7 * std::log(1 - C[oTiO2]);
    // PG is in GPa, as 10000 bar make 1 GPa.
    aMg = 15294.6 + 1318.8 * PG + 2.4834 * PG * PG;
    bMg = 8.048 + 0.222 * H2O + 0.5 * PG + 2.575 * SiO2 - 1.41 * NF + 2.097 * NM;
}

void TModelOlivine_Putirka2008::Get_Temperature(const TAssemblage& Assemblage, std::string_view, double& T) {
    const double DMg = BeattieMelt(Assemblage, Ni_number).DMg;
    MeltTerms(Assemblage, true);
    // The fit yields degrees Celsius, hence the 273.15; the composition method subtracts the same
    // number before it inverts the formula.
    T = aMg / (bMg + 2.8352 * std::log(DMg)) + 273.15;
    NoteInvalidLiquidus(*this, T);
}

// Solves the temperature formula for D(Mg) at the given T, so here D(Mg) comes from temperature
// and not from the site balance in BeattieMelt.
void TModelOlivine_Putirka2008::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& fo) {
    MeltTerms(Assemblage, false);
    const double t = T - 273.15;
    const double DMg = std::exp((aMg / t - bMg) / 2.8352);
    // DMg times the melt fraction is the Mg share of the olivine cations, and Mg can fill at most
    // 2/3 of them. DMg = 5 with 0.12 MgO gives 0.6 / 0.6667 = 0.9, but 0.14 MgO would give 1.05.
    fo = DMg * melt.Val[oMgO] / TwoThirds;  // not bounded to 1
    SetOlivineComposition(Assemblage, fo, OxideSet({oSiO2, oFeO, oMgO}));
}

// ---- Beattie 1993 -----------------------------------------------------------------------

TModelOlivine_Beattie1993::TModelOlivine_Beattie1993() {
    SetUpMember(*this, Name, ShortName, 0.0);
    pressure_allow = true;
    trace_allow = true;
    Ni_number = NiTraceNumber();
    Traces_Set[ModelElementOfTrace(Ni_number)] = true;
}

void TModelOlivine_Beattie1993::Get_Temperature(const TAssemblage& Assemblage, std::string_view, double& T) {
    const TBeattieMelt m = BeattieMelt(Assemblage, Ni_number);
    T = BeattieLiquidus(m.X, m.XNi, m.DMg, AssemblagePressure(Assemblage));
    NoteInvalidLiquidus(*this, T);
}

void TModelOlivine_Beattie1993::Get_Mineral_Composition(TAssemblage& Assemblage, double, double& fo) {
    const TBeattieMelt m = BeattieMelt(Assemblage, Ni_number);
    const double D = m.DMg;
    // 0.299 and 0.027 are the FeO entries of BeattieB and BeattieA. The scaling further down
    // multiplies Fe and Mg by one factor, so fo can be taken before it.
    fo = D * m.X[oMgO] / (D * m.X[oMgO] + (0.299 * D + 0.027) * m.X[oFeO]);

    TAnalysisNumbers O{};
    O.fill(0.0);
    // The linear fits fall below zero outside their range, and a negative amount must not enter
    // the site sum. For Al2O3, -0.022 D + 0.055 is negative above D = 2.5; for Ni the change comes
    // below D = 1.095.
    for (int i = 2; i <= ElementsNo; ++i) O[i] = std::max((BeattieB[i] * D + BeattieA[i]) * m.X[i], 0.0);
    double ONi = std::max((BeattieB_Ni * D + BeattieA_Ni) * m.XNi, 0.0);

    const double s = (O[oAl2O3] + O[oCr2O3]) / 2 + O[oFeO] + O[oMnO] + O[oMgO] + O[oCaO] + ONi;
    // The loop starts at 3, so TiO2 keeps its partitioned value: it belongs to the tetrahedral
    // third and is not part of s.
    for (int i = 3; i <= ElementsNo; ++i) O[i] *= TwoThirds / s;
    ONi *= TwoThirds / s;
    // Si takes what Ti and half of Al and Cr leave of the tetrahedral third. Together with the
    // octahedral 2/3 the cations then add up to 1.
    O[oSiO2] = 1.0 / 3.0 - O[oTiO2] - (O[oAl2O3] + O[oCr2O3]) / 2;

    TAnalysis a = ScaleOlivine(O, ONi, Ni_number);
    for (int i = 1; i <= ElementsNo; ++i) a.Und[i] = false;
    // These four have zero in both Beattie tables, so the scheme says nothing about them.
    a.Und[oFe2O3] = a.Und[oNa2O] = a.Und[oK2O] = a.Und[oP2O5] = true;
    SetPhaseAnalysis(Assemblage, a, Phase_Names[phOlivine]);
}

// ---- Herzberg & O'Hara 2002 ---------------------------------------------------------------

TModelOlivine_Herzberg_OHara2002::TModelOlivine_Herzberg_OHara2002() {
    SetUpMember(*this, Name, ShortName, 0.001);
    pressure_allow = true;
    trace_allow = true;
    Traces_Set[ModelElementOfTrace(NiTraceNumber())] = true;
}

// Repeats partitioning, site balance and liquidus until T settles, since KD and the partition
// coefficients depend on the D(Mg) that the olivine itself yields. The melt must hold both MgO and
// FeO, as each is a divisor or enters a ratio here.
TModelOlivine_Herzberg_OHara2002::TIteration TModelOlivine_Herzberg_OHara2002::Iterate(
    const TAssemblage& Assemblage) const {
    const TBeattieMelt m = BeattieMelt(Assemblage, NiTraceNumber());
    const TAnalysisNumbers& X = m.X;
    TIteration it;
    TAnalysisNumbers& O = it.O;
    O.fill(0.0);

    // The start value uses a fixed KD of 0.36; from the first pass on KD follows D.
    double e = X[oMgO] / (0.36 * X[oFeO]);
    O[oMgO] = TwoThirds * e / (e + 1);
    double T = 0.0, d_prev = 0.0;

    // The octahedral sum of the olivine; without Fe2+ and Mg when Full is false.
    auto OctahedralSum = [&](bool Full) {
        double s = (O[oAl2O3] - O[oCr2O3] - O[oNa2O] - O[oK2O]) / 2 + O[oCr2O3] + O[oFe2O3] + O[oMnO] + O[oCaO] +
                   it.ONi + 2 * (O[oNa2O] + O[oK2O]);
        if (Full) s += O[oFeO] + O[oMgO];
        return s;
    };

    for (;;) {
        const double T_old = T;
        const double D = O[oMgO] / X[oMgO];
        // D = 5 gives KD = 0.382 - 0.082 = 0.300, and equal MgO and FeO in the melt then give l =
        // 3.333 / 4.333 = 0.769.
        const double KD = 0.382 - 0.0164 * D;
        e = X[oMgO] / (X[oFeO] * KD);
        const double l = e / (e + 1);
        const double mFe = 1 - l;

        for (int k : {oTiO2, oFe2O3, oFeO, oMnO, oMgO, oNa2O, oK2O, oP2O5, oCr2O3})
            O[k] = (HerzbergA[k] * D + HerzbergB[k]) * X[k];
        it.ONi = (HerzbergA_Ni * D + HerzbergB_Ni) * m.XNi;
        O[oAl2O3] = X[oAl2O3] * (0.0035 * D - 0.031 + 0.093 / D);
        O[oCaO] = X[oCaO] * (0.0071 * D - 0.019 + 0.063 / D);

        double s = OctahedralSum(true);
        for (int i = 2; i <= ElementsNo; ++i) O[i] *= TwoThirds / s;
        it.ONi *= TwoThirds / s;

        const double s2 = OctahedralSum(false);
        // Fe2+ and Mg share what the other cations leave of the 2/3. As l and mFe add up to 1, the
        // octahedral sum returns to 2/3 and Mg/(Mg + Fe2+) equals l.
        O[oFeO] = mFe * (TwoThirds - s2);
        O[oMgO] = l * (TwoThirds - s2);

        s = OctahedralSum(true);
        for (int i = 3; i <= ElementsNo; ++i) O[i] *= TwoThirds / s;
        it.ONi *= TwoThirds / s;

        O[oSiO2] = 1.0 / 3.0 - O[oTiO2] - (O[oAl2O3] - O[oCr2O3] - O[oNa2O] - O[oK2O]) / 2;

        double S = it.ONi;
        for (int i = 1; i <= ElementsNo; ++i) S += O[i];
        // Oxides and Ni are divided by the same S, so fo is not changed, while D of the next pass
        // starts from these normalised values.
        for (int i = 1; i <= ElementsNo; ++i) O[i] /= S;
        it.ONi /= S;

        T = (113100 / R + (4.11e-6 / R) * 100000) /
            (52.05 / R - 3.5 * std::log(1 - X[oAl2O3]) - 7 * std::log(1 - X[oTiO2]) +
             2 * std::log(1.5 * (X[oFeO] + X[oMnO] + X[oMgO] + X[oCaO] + it.ONi)) + 2 * std::log(3 * X[oSiO2]) +
             2 * std::log(D));

        it.l = l;
        it.d = std::fabs(T - T_old);
        ++it.passes;
        // The cap also ends a run whose T is not a number, because the two tests below are then
        // false on every pass.
        if (it.passes > MaxPasses) break;
        // The first pass has no earlier change to compare with, hence the test for 0. A growing
        // change is larger than one that already missed Taccur, so the callers see d > Taccur and
        // set their message.
        if (d_prev != 0 && it.d > d_prev) break;
        d_prev = it.d;
        if (it.d < Taccur) break;
    }
    it.T = T;
    return it;
}

void TModelOlivine_Herzberg_OHara2002::Get_Temperature(const TAssemblage& Assemblage, std::string_view,
                                                       double& T) {
    const TIteration it = Iterate(Assemblage);
    if (it.d > Taccur) Error_Message = std::string(CyclesMessage_GetT) + FormatFixed(it.d, 6, 3) + " oC";
    const double P = AssemblagePressure(Assemblage);
    // The iteration leaves pressure out and it is added here: 10000 bar raise T by 54 - 2 = 52 K.
    T = it.T + 0.0054 * P - 2 * (P / 10000) * (P / 10000);
    NoteInvalidLiquidus(*this, T);
}

void TModelOlivine_Herzberg_OHara2002::Get_Mineral_Composition(TAssemblage& Assemblage, double, double& fo) {
    const TIteration it = Iterate(Assemblage);
    if (it.d > Taccur) Error_Message = std::string(CyclesMessage_GetComposition);
    fo = it.l;
    TAnalysis a = ScaleOlivine(it.O, it.ONi, NiTraceNumber());
    for (int i = 1; i <= ElementsNo; ++i) a.Und[i] = false;
    a.Und[oP2O5] = true;
    SetPhaseAnalysis(Assemblage, a, Phase_Names[phOlivine]);
}

// ---- Danyushevsky 2001 ------------------------------------------------------------------------

TModelOlivine_Danyushevsky2001::TModelOlivine_Danyushevsky2001() {
    SetUpMember(*this, Name, ShortName, 0.001);
    pressure_allow = true;
    h2o_allow = true;
}

void TModelOlivine_Danyushevsky2001::Get_Temperature(const TAssemblage& Assemblage, std::string_view caller,
                                                     double& T) {
    {
        // A fresh model, so that the set member's fields are not disturbed.
        auto ford = std::make_unique<TModelOlivine_Ford1983>();
        ford->Get_Temperature(Assemblage, caller, T);
        // Ford's liquidus is this model's: so is its finding no root.
        NoRootFound = ford->NoRootFound;
    }
    const int index = GetPhaseIndex(Assemblage, Phase_Names[phMelt]);
    // The check comes before the cast, which would turn -1 into a huge index.
    if (index < 0)
        throw ERangeError("Range check error: the assemblage " + Assemblage.Name + " has no " +
                          std::string(Phase_Names[phMelt]) + " (melt index -1) in " + name);
    const TAnalysis& melt = Assemblage.Data[static_cast<std::size_t>(index)];
    // Water lowers Ford's dry liquidus by a power of its weight percent: 1 % takes off 74.4 K, 2 %
    // about 95 K.
    if (melt.Volatiles[vH].value > 0) T = T - 74.403 * std::pow(MeltH2O_wt(melt), 0.352);
}

void TModelOlivine_Danyushevsky2001::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& fo) {
    const TAnalysis melt = MeltCopy(Assemblage);
    {
        auto ford = std::make_unique<TModelOlivine_Ford1983>();
        // With H2O the olivine is the one at the dry liquidus of the run's pressure.
        if (melt.Volatiles[vH].value > 0) ford->Get_Temperature(Assemblage, "not required", T);
        // Ford's model writes its olivine and sets fo first; the minor oxides below need that fo,
        // and SetOlivineComposition then stores the olivine again with them.
        ford->Get_Mineral_Composition(Assemblage, T, fo);
    }
    TAnalysisNumbers minor{};
    minor.fill(0.0);
    if (melt.Val[oMnO] > 0) minor[oMnO] = (-0.0420356 * fo + 0.0406831) / 3;
    if (melt.Val[oCr2O3] > 0) minor[oCr2O3] = fo >= 0.77 ? (0.00894163 * fo - 0.006568) / 3 : 0.00017;
    // The two branches meet at fo = 0.77, where the polynomial gives 0.00316 / 3 = 0.00105. A melt
    // without CaO leaves the amount at 0.
    if (melt.Val[oCaO] > 0)
        minor[oCaO] = fo >= 0.77 ? (-0.835775 * fo * fo + 1.43271 * fo - 0.604499) / 3 : 0.00105223;
    SetOlivineComposition(Assemblage, fo, minor, OxideSet({oSiO2, oFeO, oMnO, oMgO, oCaO, oCr2O3}));
}

// ---- the olivine from an exchange coefficient --------------------------------------------------------

TModelOlivine_Kd::TModelOlivine_Kd() {
    // Taccur is a width in Kd here, the interval at which the bisection stops, and not a
    // temperature.
    SetUpMember(*this, Name, ShortName, 0.0001);
    h2o_allow = true;
}

void TModelOlivine_Kd::ToplisMeltTerms(const TAnalysis& MeltAtoms, double T) {
    TMoleConversions& conv = Conversions();
    ToplisT = T;
    ToplisY = MeltAtoms.Val[oMgO] / (MeltAtoms.Val[oMgO] + MeltAtoms.Val[oFeO]);
    // The conversions run on a copy, so the caller's melt stays in atoms for the fo formula.
    TAnalysis melt = MeltAtoms;
    conv.atom_mol(melt.Val);
    conv.atom_frac(melt);
    const double X = melt.Val[oSiO2];
    const double N = melt.Val[oNa2O] + melt.Val[oK2O];
    if (X <= 0.6)
        ToplisPSi = 100 * X + 10000 * N * N * (0.46 / (1 - X) - 0.93) + 9.69 - 5.33 / (1 - X);
    else
        ToplisPSi = 100 * X + 100 * N * ((11 - 5.5 / (1 - X)) * std::exp(-13 * N) - 1);
    conv.frac_atom(melt);
    ToplisPSi += 0.8 * 1.008 * melt.Volatiles[vH].value;
}

// Zero at the Kd that satisfies the equation. The last quotient is 1 - 2 Fo written in Kd and Y:
// for Kd = 0.3 and Y = 0.5 it is -0.7 / 1.3 = -0.538, which matches Fo = 0.769. The silica term
// must exceed 0.22 / 0.036, about 6.1, or its logarithm has no finite value.
double TModelOlivine_Kd::ToplisKdResidual(double Kd, double P) const {
    const double T = ToplisT, Y = ToplisY;
    return std::log(Kd) + (6766 / T + 7.34) / R - std::log(0.036 * ToplisPSi - 0.22) - 0.035 * (P - 1) / (R * T) -
           (3000 / R) / T * (Kd / Y - 1 - Kd) / (Kd / Y + 1 - Kd);
}

double TModelOlivine_Kd::ToplisKdBisection(double P) {
    double lo = ToplisKdLow, hi = ToplisKdHigh;
    double g_lo = ToplisKdResidual(lo, P);
    bool notANumber = std::isnan(g_lo);
    ToplisHalvings = 0;
    if (g_lo == 0) return lo;
    int count = 0;
    do {
        const double mid = (lo + hi) / 2;
        const double g = ToplisKdResidual(mid, P);
        if (std::isnan(g)) notANumber = true;
        if (g == 0) {
            lo = hi = mid;
            ++count;
            break;
        }
        // An equal sign at mid and lo puts the root in the upper half. If either value is not a
        // number both tests fail and the interval shrinks toward lo.
        if ((g_lo <= 0 && g < 0) || (g_lo > 0 && g >= 0)) {
            lo = mid;
            g_lo = g;
        } else {
            hi = mid;
        }
        ++count;
    } while (hi - lo > Taccur && count <= ToplisMaxCount);
    ToplisHalvings = count;
    const double Kd = (lo + hi) / 2;
    if (notANumber)
        Error_Message = "The Toplis 2005 Kd equation is not a number for the current melt composition. Kd = " +
                        FloatToStr(Kd) + " is approximated during this step.";
    return Kd;
}

void TModelOlivine_Kd::Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& fo) {
    const TAnalysis melt = MeltCopy(Assemblage);
    TAdditionalOlivineModel& options = Calc_Param.OlivModels;
    const double P = AssemblagePressure(Assemblage);
    // The three options are tried in turn and a later one overrides an earlier one; with none set,
    // the Kd already in the options is used. At 1200 oC this line gives 0.2224 + 0.069 = 0.291.
    if (options.KdSD94) options.Kd = 0.0001853 * (T - 273.15) + 0.069;
    if (options.KdFunct) options.Kd = std::exp(options.AForKd / T + options.BForKd * (P / 1000) / T + options.CForKd);
    if (options.KdToplis) {
        ToplisMeltTerms(melt, T);
        options.Kd = ToplisKdBisection(P);
    }
    fo = melt.Val[oMgO] / (melt.Val[oMgO] + options.Kd * melt.Val[oFeO]);
    SetOlivineComposition(Assemblage, fo, OxideSet({oSiO2, oFeO, oMgO}));
}

}  // namespace klv
