#pragma once
// The result files of a melt-liquidus-assemblage run (output prefix ending
// "_MLA"):
//  - the main tables prefix + "__EL.csv" (element form, only with
//    OutputElementsToFiles) and prefix + "__.csv" (oxide form), one row per
//    analysis: the melt, its pressure and redox cell, the cotectic estimates,
//    two fields per model of the run and one per fluid-saturation model;
//  - per phase, prefix + "_" + short name + ".csv" (and "_EL.csv"), one row
//    per analysis and model of the phase that gave a liquidus;
//  - the run-parameter file prefix + "___calc_param.csv" (run_parameter_files.h).
// Also the run description the set-up shows in the results pane, and the
// pieces of the phase tables that the reverse run's tables share.

#include <string>
#include <string_view>
#include <vector>

#include "core/declarations.h"
#include "engine/mla_thread.h"

namespace klv {

class TResultLine;

class TMLAFileOutput : public TMLAResultWriter {
public:
    void PrintMineralFiles_MLA(TMLAThread& thread, int PhaseIndex, const TModel& Model, double T) override;
    void PrintFileForExport_MLA(TMLAThread& thread, const std::string& ResLine) override;
};

// The header of the element-form (true) or oxide-form (false) main table,
// from the run's settings and the model sets.
std::string MLAMainHeader(bool ElementTable);
// Creates the main tables anew with their header lines; raises EInOutError.
void WriteMLAMainHeaders();

// The run description shown in the results pane at the set-up;
// Pressure_kbar: the pressure of the sample on screen.
std::vector<std::string> MLARunDescriptionLines(double Pressure_kbar);

// The oxygen-fugacity cell of a main-table row: "n.d." or the buffer's name
// and its shift ("+0.0;-0.0;#").
std::string MLAFugacityCell(const TAnalysis& Melt);

// ---- pieces shared with the reverse run's phase tables --------------------------------

// The sulfide column label of a phase's oxide table, empty for the sulfide and the fluid.
std::string_view PhaseSulfideSpeciesLabel(int Phase);
// The composition labels of an oxide phase table (oxide or sulfide labels,
// the sulfide-species label, " FeO_ppm" for the sulfide, the volatile and
// trace labels by phase).
void AddOxidePhaseLabels(TResultLine& Line, int Phase);
// The composition values of a phase in oxide form, as the labels above.
void AddOxidePhaseValues(TResultLine& Line, int Phase, const TAnalysis& Oxide);
// The element-form labels (cations, volatiles, traces) and values.
void AddElementPhaseLabels(TResultLine& Line);
void AddElementPhaseValues(TResultLine& Line, const TAnalysis& Element);

}  // namespace klv
