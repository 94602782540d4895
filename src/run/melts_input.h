#pragma once
// The input file of the thermodynamic program MELTS: the melt of the sample on
// screen with the MELTS settings, in the XML form MELTS reads ("input.xml" in
// the program's folder).
//
// The melt is prepared from a copy: negative oxides become 0; the oxides,
// volatiles and traces the chosen MELTS version does not take are set to 0
// (MnO, NiO, CoO and CO2 for pMELTS; CO2 for MELTS 1.0.x); everything left is
// normalised to 100 and put in component form; NiO and CoO are made from Ni and
// Co. Every component of the initialize block is in wt%, as MELTS expects (the
// component form holds Ni, Co and CO2 in ppm). Numbers are written with a
// point whatever the decimal separator of the result files, and texts are
// escaped for XML, so the file is well-formed for any sample name.

#include <string>
#include <string_view>
#include <vector>

#include "core/declarations.h"
#include "core/settings.h"

namespace klv {

class TMoleConversions;

inline constexpr std::string_view MELTSInputFileName = "input.xml";
inline constexpr std::string_view UnbalancedMELTSOxygen_Text = "Unbalanced O in MELTS StartComp";
// The line of the results pane after the file is written; the full file name follows.
inline constexpr std::string_view MELTSInputWritten_Text = "MELTS input file written to ";
// The refusal of a parameter set other than setTP: MELTS rejects a file whose
// constraints block is empty, and the settings hold temperature and pressure only.
inline constexpr std::string_view MELTSTemperaturePressureOnly_Text =
    "The MELTS input file is written with temperature-pressure constraints (setTP) only; setTV, setHP and setSP "
    "cannot be written, because the settings hold no volume, enthalpy or entropy. Choose setTP in the MELTS "
    "calculation parameters. Calculation aborted.";

// The melt of the MELTS file in component form (oxides and H2O in wt%), with
// its NiO, CoO and CO2 in wt%.
struct TMELTSStartComposition {
    TAnalysis Melt{};
    double NiO = 0, CoO = 0, CO2 = 0;
    // Oxygen the component form leaves unassigned less the oxygen of NiO and
    // CoO (wt%): zero when the oxygen balances.
    double UnbalancedO = 0;
};

TMELTSStartComposition PrepareMELTSStartComposition(const TAssemblage& Sample, TMELTSversion Version,
                                                    TMoleConversions& Conversions);

// The lines of the file, in order, without line ends. Every excluded phase is
// suppressed once, and melilite always. A parameter set other
// than setTP is refused: FatalError with MELTSTemperaturePressureOnly_Text.
std::vector<std::string> MELTSInputLines(const TAssemblage& Sample, const TMELTS_Param& Param,
                                         TMoleConversions& Conversions);

// Text escaped for an XML element: &, <, >, " and ' as entities.
std::string XmlEscaped(std::string_view Text);

}  // namespace klv
