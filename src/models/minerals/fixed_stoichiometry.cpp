/*
 * Builds a mineral of fixed formula in two passes over its atom list: the first sums the formula
 * mass from the weight table each slot selects, the second writes each element's grams into the
 * matching part of the analysis.
 */
#include "models/minerals/fixed_stoichiometry.h"

#include "core/assemblage.h"

namespace klv {

namespace {

double AtomicWeight(const TFixedAtom& a) {
    switch (a.slot) {
        case TSlot::Oxide: return Cation_AtWt[a.index];
        case TSlot::Volatile: return Volatile_AtWt[a.index];
        case TSlot::Trace: return Trace_AtWt[a.index];
    }
    return 0.0;
}

}  // namespace

TAnalysis FixedPhase(std::initializer_list<TFixedAtom> Atoms) {
    TAnalysis a = NewAnalysis("", "");
    for (int i = 1; i <= ElementsNo; ++i) a.Und[i] = true;
    double mass = 0;
    for (const TFixedAtom& atom : Atoms) mass += atom.fraction * AtomicWeight(atom);
    // Fe and S at 0.5 each give a mass near 43.95 and k near 2.275, hence 63.5 g Fe and 36.5 g S.
    const double k = 100.0 / mass;
    for (const TFixedAtom& atom : Atoms) {
        const double value = atom.fraction * k;
        switch (atom.slot) {
            case TSlot::Oxide:
                a.Val[atom.index] = value;
                a.Und[atom.index] = false;
                break;
            case TSlot::Volatile: a.Volatiles[atom.index].value = value; break;
            case TSlot::Trace: a.Trace_elements[atom.index].value = value; break;
        }
    }
    return a;
}

}  // namespace klv
