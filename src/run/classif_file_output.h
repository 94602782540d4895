#pragma once
// The result files of a classification run (output prefix ending "_ClDg"):
// the tables prefix + "__EL.csv" (element form, only with
// OutputElementsToFiles) and prefix + "__.csv" (oxide form), one row per
// analysis with its composition in the selected elements and one cell per
// chosen diagram; and the run-parameter file prefix + "___calc_param.csv".

#include <string>
#include <vector>

#include "core/declarations.h"
#include "engine/classif_thread.h"

namespace klv {

class TClassifFileOutput : public TClassifResultWriter {
public:
    void PrintFileForExport_ClDg(TClassifThread& thread, const TAnalysis& Melt, const std::string& ResLine) override;
};

// The header line of the element-form (true) or oxide-form (false) table.
std::string ClassifHeader(bool ElementTable);
// Creates the tables of the run anew with their header lines; raises EInOutError.
void WriteClassifHeaders();

std::vector<std::string> ClassifParameterLines();
void PrintParametersFile_ClDg();
std::vector<std::string> ClassifRunDescription();

}  // namespace klv
