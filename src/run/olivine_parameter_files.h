#pragma once
// The run-parameter files of the three runs on melt inclusions in olivine
// (instant cooling, cooling rate, iron loss): the run's output prefix +
// "_calc_param.csv", describing the olivine model and its corrections, the
// melt's redox, the conditions of the inclusion and the olivine D values in
// sentences, a value in the field after each.

#include <string>
#include <string_view>
#include <vector>

#include "core/declarations.h"
#include "core/settings.h"

namespace klv {

enum class TOlivineRunMember { InstantCooling, CoolingRate, IronLoss };

inline constexpr std::string_view OlivineParameterFileEnding = "_calc_param.csv";

// The lines of the file. Params: the run's parameter record; Olivine: the
// run's olivine options; Melt: the melt the run describes (its Fe2O3, FeO and
// H are read), null when there is none. Reads Calc_Options and
// Calc_Fractionation_Models of the calling thread and the selected elements.
std::vector<std::string> OlivineParameterLines(TOlivineRunMember Member, const TParameters& Params,
                                               const TMineralOptions& Olivine, const TAnalysis* Melt);

// Writes the file; on a write failure puts the member's message (naming
// SampleName) into ErrorText and raises EInOutError again.
void WriteOlivineParameterFile(TOlivineRunMember Member, const TParameters& Params, const TMineralOptions& Olivine,
                               const TAnalysis* Melt, const std::string& SampleName, std::string& ErrorText);

}  // namespace klv
