#pragma once
// The result files of a norm run (output prefix ending "_NORM"):
//  - the tables prefix + "__EL.csv" (element form, only with
//    OutputElementsToFiles) and prefix + "__.csv" (oxide form), one row per
//    analysis: the composition in the active elements of the scheme, the Mol %
//    of every result line, the Mn and Mg numbers and the Wt % of every line
//    (not for the basalt tetrahedron), and the comment (the error text of a
//    failed analysis);
//  - the run-parameter file prefix + "___calc_param.csv": the scheme, the iron
//    option, the scheme's notes and minerals, and per analysis the molecular
//    weights of the minerals.
//
// The set-up writes the headers and the parameter file on the controller's
// thread; the rows and the weight blocks are written by the worker from the
// run's settings installed on its thread.

#include <string>
#include <vector>

#include "core/declarations.h"
#include "core/model_base.h"
#include "engine/norm_thread.h"

namespace klv {

class TNormFileOutput : public TNormResultWriter {
public:
    void PrintFileForExport_NORM(TNORMThread& thread, const TAnalysis& Melt, const std::string& Comment) override;
    void AddMineralWeights_NORM(TNORMThread& thread, const std::string& SampleName) override;
};

// The active elements of a norm run: the selected volatiles and trace
// elements that the scheme flags, in the order of the selections.
void SetNormActiveElements(const TNORMModel& Scheme, std::vector<int>& Volatiles, std::vector<int>& Traces);

// The header line of the element-form (true) or oxide-form (false) table.
std::string NormHeader(bool ElementTable, const TNORMModel& Scheme, const std::vector<int>& Volatiles,
                       const std::vector<int>& Traces);
// Creates the tables of the run anew with their header lines; raises EInOutError.
void WriteNormHeaders(const TNORMModel& Scheme, const std::vector<int>& Volatiles, const std::vector<int>& Traces);

// The iron option's text after "Calculations are performed using ", with
// Number for the fixed ratio (the files put a delimiter before it).
std::string NormIronText(bool Fe_ratio, bool fe3_0, bool fe3_separate, bool fe3_Middlemost89, bool fe3_LeMaitre76_v,
                         const std::string& RatioPart);

// The lines of the run-parameter file and of the run description on screen.
std::vector<std::string> NormParameterLines();
void PrintParametersFile_NORM();
std::vector<std::string> NormRunDescription();

}  // namespace klv
