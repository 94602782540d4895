// Magma and bulk composition arithmetic of the crystallisation run.
//
// Every composition taking part in the mass balance is held in atoms (moles of
// each element per 100 g of its phase, oxygen as the volatile O), so mixing two
// phases weighted by their masses is linear and every formula below is applied
// component by component. The components are the 12 major elements, the
// selected trace elements and the selected volatiles; the others are never read.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "engine/frac_thread.h"

namespace klv {

namespace {

// The number of passes after which the forced-positive subtraction gives up on
// a component: one pass always suffices when its preconditions hold.
constexpr int AdjustedSubtractionPassLimit = 50;

// a / (a + b); 0 when the sum is 0 (a composition holding neither), so that
// no NaN reaches a composition parameter.
double Share(double a, double b) {
    const double d = a + b;
    return d != 0.0 ? a / d : 0.0;
}

[[noreturn]] void RemainingMassNotPositive(std::string_view routine, double g) {
    RaiseFatalError(std::string(routine) + ": the remaining mass (" + FloatToStr(g) +
                    ") is not positive");
}

}  // namespace

void MixAnalyses(const TAnalysis& A, const TAnalysis& Q, TAnalysis& S, double x, double a, double b, bool check) {
    const double g = x + b - a;
    if (!(g > 0.0) || !std::isfinite(g)) RemainingMassNotPositive("MixAnalyses", g);
    // A or Q may be S itself: read them from a copy of S then.
    if (&A == &S || &Q == &S) {
        const TAnalysis copy = S;
        MixAnalyses(&A == &S ? copy : A, &Q == &S ? copy : Q, S, x, a, b, check);
        return;
    }
    const TAnalysis* pa = &A;
    const TAnalysis* pq = &Q;
    for (int i = 1; i <= ElementsNo; ++i) S.Val[i] = pa->Val[i] * x + S.Val[i] * b;
    for (int t : Selected_Traces)
        S.Trace_elements[t].value = pa->Trace_elements[t].value * x + S.Trace_elements[t].value * b;
    for (int v : Selected_Volatiles) S.Volatiles[v].value = pa->Volatiles[v].value * x + S.Volatiles[v].value * b;

    for (int i = 1; i <= ElementsNo; ++i) S.Val[i] = (S.Val[i] - pq->Val[i] * a) / g;
    for (int t : Selected_Traces)
        S.Trace_elements[t].value = (S.Trace_elements[t].value - pq->Trace_elements[t].value * a) / g;
    for (int v : Selected_Volatiles) S.Volatiles[v].value = (S.Volatiles[v].value - pq->Volatiles[v].value * a) / g;

    if (check) CheckTanalysis_NegVal(S);
}

bool SubtractFromBulk(const TAnalysis& A, const TAnalysis& B, TAnalysis& Data, double a, double b, double c,
                      std::vector<std::string>& Names) {
    Names.clear();
    const double g = a + c - b;
    if (!(g > 0.0) || !std::isfinite(g)) RemainingMassNotPositive("SubtractFromBulk", g);
    // The result is an empty analysis with Data's phase and name and the
    // covered components below; it is gathered apart (A or B may be Data)
    // and written over Data's numbers, which keeps Data's texts in place.
    // Only the selected elements are written and read (all of them written
    // when the subtraction is not refused): the scratch is not zeroed first.
    TAnalysisNumbers val{};
    std::array<double, TracesNo + 1> traces;
    std::array<double, VolatilesNo + 1> volatiles;
    const auto at = [](auto& scratch, int k) -> double& {
        if (k < 1 || static_cast<std::size_t>(k) >= scratch.size())
            ThrowRangeError(k, 1, static_cast<long>(scratch.size()) - 1);
        return scratch[static_cast<std::size_t>(k)];
    };
    bool failed = false;
    // One component: K = A a + Data c; refused when K > 0 and K - B b <= 0.
    auto one = [&](double ka, double kd, double kb, double& r, std::string_view name) {
        const double K = ka * a + kd * c;
        if (K > 0.0 && K - kb * b <= 0.0) {
            Names.emplace_back(name);
            failed = true;
        } else {
            r = (K - kb * b) / g;
        }
    };
    for (int i = 1; i <= ElementsNo; ++i) one(A.Val[i], Data.Val[i], B.Val[i], val[i], Cation_Names[i]);
    for (int t : Selected_Traces)
        one(A.Trace_elements[t].value, Data.Trace_elements[t].value, B.Trace_elements[t].value,
            at(traces, t), Empty_Analysis.Trace_elements[t].name);
    for (int v : Selected_Volatiles)
        one(A.Volatiles[v].value, Data.Volatiles[v].value, B.Volatiles[v].value,
            at(volatiles, v), Empty_Analysis.Volatiles[v].name);
    if (failed) return false;
    Data.Val = val;
    Data.Und = Empty_Analysis.Und;
    Data.Volatiles = Empty_Analysis.Volatiles;
    AssignTraceElements(Data.Trace_elements, Empty_Analysis.Trace_elements);
    for (int t : Selected_Traces) Data.Trace_elements[t].value = at(traces, t);
    for (int v : Selected_Volatiles) Data.Volatiles[v].value = at(volatiles, v);
    return true;
}

void SubtractFromBulkAdjusted(const TAnalysis& A, TAnalysis& B, TAnalysis& Data, double a, double b, double c,
                              double e, std::vector<std::string>& Names, bool check) {
    Names.clear();
    const double g = a + c - b;
    if (!(g > 0.0) || !std::isfinite(g)) RemainingMassNotPositive("SubtractFromBulkAdjusted", g);
    TAnalysis R = NewAnalysis(Data.Phase, Data.Name);
    int k = 0;  // the power of e of the adjusted trace elements, counted over the call

    // A component that the subtraction would drive to zero or below keeps the
    // fraction `keep` of its former value, and B takes exactly what balances it.
    auto one = [&](double ka, double kd, double& kb, double& r, std::string_view name, bool trace) {
        const double K = ka * a + kd * c;
        if (K > 0.0 && K - kb * b <= 0.0) {
            int pass = 0;
            do {
                if (++pass > AdjustedSubtractionPassLimit)
                    RaiseFatalError("SubtractFromBulkAdjusted: " + std::string(name) + " of " + Data.Name +
                                    " cannot be kept positive");
                double keep = e;
                if (trace) {
                    ++k;
                    keep = std::pow(e, k);
                }
                r = kd * keep;
                kb = (K - r * g) / b;
            } while (!(K - kb * b > 0.0));
            Names.emplace_back(name);
        } else {
            r = (K - kb * b) / g;
        }
    };
    // A is only read for K; with A and B the same analysis K is taken before B changes.
    TAnalysis Acopy;
    const TAnalysis* pa = &A;
    if (pa == &B) {
        Acopy = A;
        pa = &Acopy;
    }
    for (int i = 1; i <= ElementsNo; ++i) one(pa->Val[i], Data.Val[i], B.Val[i], R.Val[i], Cation_Names[i], false);
    for (int t : Selected_Traces)
        one(pa->Trace_elements[t].value, Data.Trace_elements[t].value, B.Trace_elements[t].value,
            R.Trace_elements[t].value, R.Trace_elements[t].name, true);
    for (int v : Selected_Volatiles)
        one(pa->Volatiles[v].value, Data.Volatiles[v].value, B.Volatiles[v].value, R.Volatiles[v].value,
            R.Volatiles[v].name, false);
    Data = std::move(R);
    if (check) CheckTanalysis_NegVal(Data);
}

void GetMinCompParam(const TAnalysis& Composition, int Mineral, double& Param) {
    const TAnalysis& c = Composition;
    const auto& v = c.Val;
    switch (Mineral) {
        case phOlivine:
        case phClinopyroxene:
        case phOrthopyroxene:
        case phPigeonite:
        case phIlmenite:
        case phMagnetite: Param = Share(v[oMgO], v[oFeO]); break;
        case phPlagioclase: Param = Share(v[oCaO], v[oNa2O]); break;
        case phSpinel: Param = Share(v[oCr2O3], v[oAl2O3]); break;
        case phSulfide: Param = Share(v[oFeO], c.Trace_elements[7].value); break;
        case phFluid: Param = Share(c.Volatiles[vCplus].value, c.Volatiles[vH].value); break;
        case phSulfate: Param = Share(v[oCaO], c.Trace_elements[20].value); break;
        case phQuartz: Param = Share(v[oSiO2], v[oAl2O3]); break;
        case phOrthoclase:
        case phLeucite: Param = Share(v[oK2O], v[oNa2O]); break;
        case phNepheline: Param = Share(v[oNa2O], v[oK2O]); break;
        default: break;  // zircon and apatite: not computed here
    }
}

TAnalysis& TFracThread::PhaseEntry(TAssemblage& Assemblage, std::string_view PhaseName) {
    const int index = GetPhaseIndex(Assemblage, PhaseName);
    if (index < 0) ThrowRangeError(index, 0, static_cast<long>(Assemblage.Data.size()) - 1);
    return Assemblage.Data[static_cast<std::size_t>(index)];
}

void TFracThread::StoreMelt(const TAnalysis& Melt) {
    // SetPhaseAnalysis of a copy of Melt named a melt, copied straight into place.
    SetPhaseAnalysisAs(Current_Assemblage, Melt, Phase_Names[phMelt]);
}

void TFracThread::RenormaliseMelt() {
    TMoleConversions& conv = Conversions();
    conv.Renormalise(MeltAnalysis());
}

void TFracThread::UpdateMeltFor(const TAnalysis& Melt, int Mineral, double& Param, TRedoxInputs* Read) {
    StoreMelt(Melt);
    GetTCorrections(Current_Assemblage);
    if (Read) RedoxInputs(Current_Assemblage, MeltAnalysis(), Mineral, false, *Read);
    GetFe2Fe3_S6(Current_Assemblage, Mineral, false);
    // The melt a step of the liquidus mineral would leave has no liquidus for it.
    if (Mineral == CurrentMineralNumber && MineralHasModel[Mineral] && LiquidusNotFound[Mineral])
        RaiseNoLiquidus(Mineral);
    RenormaliseMelt();
    if (MineralHasModel[Mineral]) GetPhaseComposition(Current_Assemblage, Mineral, Param);
}

void TFracThread::RemoveUnmodelledTraces(TAnalysis& Composition, int Mineral) {
    TModel* model = Calc_Fractionation_Models[Mineral];
    if (model == nullptr) return;
    Conversions().RemoveTracesFromComposition(*model, Mineral_Options, Composition, Mineral, "All");
}

bool TFracThread::CalcMagmaComp(TAnalysis& SysComp) {
    S4_in_Magma = 0.0;
    SysComp = MeltAnalysis();
    SysComp.Phase = "Magma";
    double M = per_eq[0];
    bool result = true;
    for (int i = 1; i <= MineralsNo; ++i) {
        if (!(per_eq[i] > 0.0)) continue;
        const TAnalysis& P = PhaseEntry(Phenocryst_Assemblage, Phase_Names[i]);
        if (i == phFluid && P.Volatiles[vSplus].value > 0.0) S4_in_Magma = P.Volatiles[vSplus].value;
        MixAnalyses(P, P, SysComp, per_eq[i], 0.0, M, true);
        M += per_eq[i];
        if (i != phSulfide && i != phFluid && P.Volatiles[vSminus].value > 0.0) result = false;
    }
    if (S4_in_Magma > 0.0) {
        // The fluid's S+ concentration F becomes the share of the magma's S+ that
        // the fluid carries: F W / M.
        const double F = S4_in_Magma;
        const double G = SysComp.Volatiles[vSplus].value;
        const double W = per_eq[phFluid];
        const double rest = M - W;
        const double R = rest > 0.0 ? (G * M - F * W) / rest : 0.0;
        if (R > 0.0) {
            const double q = F * W / (R * rest);
            S4_in_Magma = q * G / (q + 1.0);
        } else {
            S4_in_Magma = F * W / M;
        }
    }
    return result;
}

bool TFracThread::CheckMagmaComp() {
    TAnalysis SysComp;
    CalcMagmaComp(SysComp);
    NewLine.clear();
    if (!Calc_Param.fugacity.Fe3_separate) return true;
    const double tol = MagmaCheckTolerance;
    const TAnalysis& S0 = StartingMagma;
    auto report = [&](std::string_view name, double d) {
        if (std::fabs(d) > tol) {
            NewLine += name;
            NewLine += ", diff=,";
            NewLine += FloatToStr(std::fabs(d));
            NewLine += ",";
        }
    };
    for (int i = 1; i <= ElementsNo; ++i)
        if (i != oFe2O3 && i != oFeO) report(Cation_Names[i], SysComp.Val[i] - S0.Val[i]);
    report("  Fe2", (SysComp.Val[oFe2O3] + SysComp.Val[oFeO]) - (S0.Val[oFe2O3] + S0.Val[oFeO]));
    for (int t : Selected_Traces)
        report(SysComp.Trace_elements[t].name, SysComp.Trace_elements[t].value - S0.Trace_elements[t].value);
    for (int v : Selected_Volatiles)
        if (v != vSminus && v != vSplus)
            report(SysComp.Volatiles[v].name, SysComp.Volatiles[v].value - S0.Volatiles[v].value);
    report(SysComp.Volatiles[vSminus].name,
           (SysComp.Volatiles[vSminus].value + SysComp.Volatiles[vSplus].value) -
               (S0.Volatiles[vSminus].value + S0.Volatiles[vSplus].value));
    if (NewLine.empty()) return true;
    NewLine += "Melt (%):,";
    NewLine += FloatToStr(per_eq[0] * 100.0);
    return false;
}

}  // namespace klv
