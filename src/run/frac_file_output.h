#pragma once
// The result files of a crystallisation run (output prefix ending "_FRAC"):
//  - the main tables prefix + "__EL.csv" (element form, only with
//    OutputElementsToFiles) and prefix + "__.csv" (oxide form; the magma and
//    cumulate blocks in element form when the sulfide or fluid carries
//    volatiles in them), one row per output step;
//  - per phase, the crystals held in the magma (prefix + "_Olv_MAG.csv", ...)
//    and the mean cumulate (prefix + "_Olv_CUM.csv", ...), each with its
//    element-form twin "_EL.csv";
//  - with recharge, the melt erupted at each event (prefix + "_Erpt_M.csv",
//    "_Erpt_M_EL.csv");
//  - the run-parameter file prefix + "___calc_param.csv" (run_parameter_files.h).
//
// The set-up writes the header lines of the main tables on the controller's
// thread; the rows are written by the worker on its own thread, from the
// worker's fields and the run's settings installed there (Calc_Options,
// Calc_Param, Calc_Fractionation_Models; the selected elements). A failed
// write leaves its text in the worker's NewLine_Print and raises EInOutError.

#include <string>

#include "engine/frac_thread.h"

namespace klv {

class TFracFileOutput : public TFracResultWriter {
public:
    void PrintParametersFile_Fr(TFracThread& thread, const TParameters& Param) override;
    void PrintFileForExport(TFracThread& thread) override;
    void PrintMineralFiles_Fr(TFracThread& thread) override;
};

// The header line of the element-form (true) or oxide-form (false) main table,
// from the run's settings on the calling thread (the mineral options with
// their fractionated share in %).
std::string FracMainHeader(bool ElementTable);

// Creates the main tables of the run anew with their header lines
// ("__EL.csv" only with OutputElementsToFiles); raises EInOutError.
void WriteFracMainHeaders();

}  // namespace klv
