#pragma once
// The result files of a reverse-crystallisation run (output prefix ending
// "_REV"):
//  - the main tables prefix + "__EL.csv" (element form, only with
//    OutputElementsToFiles) and prefix + "__.csv" (oxide form), one row per
//    reported state: the melt, the temperatures, the composition parameters,
//    pressure, redox, density, viscosity and the proportions added back;
//  - per phase added back, prefix + "_" + short name + ".csv" (and "_EL.csv");
//  - the run-parameter file prefix + "___calc_param.csv" (run_parameter_files.h).
// The set-up writes the header lines of the main tables on the controller's
// thread; the rows are written by the worker from its fields. A failed write
// leaves its text in the worker's NewLine_Print and raises EInOutError.

#include <string>

#include "engine/reverse_thread.h"

namespace klv {

class TReverseFileOutput : public TReverseResultWriter {
public:
    void PrintParametersFile_rev(TReverseThread& thread, const TParameters& Param) override;
    void PrintFileForExport_rev(TReverseThread& thread) override;
    void PrintMineralFiles_rev(TReverseThread& thread) override;
};

// The header line of the element-form (true) or oxide-form (false) main table.
std::string ReverseMainHeader(bool ElementTable);
// Creates the main tables anew with their header lines; raises EInOutError.
void WriteReverseMainHeaders();

}  // namespace klv
