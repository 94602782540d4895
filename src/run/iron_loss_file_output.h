#pragma once
// The result files of an iron-loss run (output prefix ending "_IRL"): the
// element table prefix + "__EL.csv" (only with OutputElementsToFiles) and the
// oxide table prefix + "__.csv", three rows per inclusion (the start, after
// the Fo fit, final), and the run-parameter file prefix + "_calc_param.csv".
// The set-up writes the headers, the parameter file and the run description
// on the controller's thread; the worker appends its rows on its own.

#include <string>
#include <vector>

#include "engine/iron_loss_thread.h"

namespace klv {

class TIronLossFileOutput : public TIronLossResultWriter {
public:
    void PrintFileForExport_IL(TIronLossThread& Thread, int RowKind, double StartAl2O3,
                               const std::string& SampleName) override;
};

// The header line of the element (true) or oxide (false) table.
std::string IronLossHeader(bool ElementTable);
// Creates both tables anew with their header lines; raises EInOutError.
void WriteIronLossHeaders();
// The run-parameter file; on a write failure the message is left in
// ErrorText and EInOutError raised again. Melt: the melt on screen.
void PrintParametersFile_IL(std::string& ErrorText, const TAnalysis* Melt);
// The run description of the results pane; Melt: the melt on screen.
std::vector<std::string> IronLossRunDescription(const TAnalysis* Melt);

// The message of a whole-file run whose sample lacks its host Fo or final FeO.
inline constexpr std::string_view IronLossMissingData_Text =
    " The data file chosen does not contain values for host Fo and/or final FeO content of the inclusions. Add "
    "required data and reload the file.";

}  // namespace klv
