#pragma once
// The saturation phases of fixed stoichiometry (Fe sulfide, calcium sulfate,
// pure zircon, pure apatite): a phase built from one atom fraction per element
// and scaled to 100 g in atom form.

#include <initializer_list>

#include "core/declarations.h"

namespace klv {

// Where an element of a fixed phase is stored in the analysis.
enum class TSlot { Oxide, Volatile, Trace };

struct TFixedAtom {
    TSlot slot;
    int index;        // oxide, volatile or trace number
    double fraction;  // atom fraction in the formula
};

// Each element gets fraction x k with k = 100 / sum(fraction x atomic weight);
// every oxide is flagged undetermined except the oxides of the phase. Phase and
// name are left empty.
TAnalysis FixedPhase(std::initializer_list<TFixedAtom> Atoms);

}  // namespace klv
