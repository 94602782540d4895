#pragma once
// The output intervals and stop limits as a crystallisation run reads them.
// The settings hold them as the user enters them (percent, degrees C); a run
// works in fractions and kelvin, on its own copy of the settings.

#include "core/settings.h"

namespace klv {

// Percentages to fractions, the last temperature from Celsius to kelvin.
inline void ConditionsToRunUnits(TParameters& p) {
    TOutput_conditions& o = p.output_conditions;
    o.IntofFrac /= 100;
    o.IntofFo /= 100;
    o.IntOfAn /= 100;
    o.IntofCpx /= 100;
    o.IntOfOpx /= 100;
    o.IntOfPig /= 100;
    TStopConditions& s = p.stop_conditions;
    s.LastFrac /= 100;
    s.LastFo /= 100;
    s.LastAn /= 100;
    s.LastCpx /= 100;
    s.LastOpx /= 100;
    s.LastPig /= 100;
    s.LastTemp += 273.15;
}

}  // namespace klv
