#pragma once
// The result files of the diffusion-profile runs.
//
// Instant cooling (prefix ending "_PIC"): prefix + "__EL.csv" (only with
// OutputElementsToFiles) and prefix + "__.csv", written whole at the end: the
// nine profile columns row by row, the first rows carrying the melts of the
// run (as trapped, at 0 %, 100 % and the chosen re-equilibration, reheated).
// Cooling rate (prefix ending "_PCR"): the composition tables prefix +
// "_COMP__EL.csv" and "_COMP__.csv", one row per temperature step, and the
// profile table prefix + "_PR.csv", rewritten after every step.
// Both: the run-parameter file prefix + "_calc_param.csv", and the
// previous-result file "LAST_RES.DAT" in the initial folder, always written
// with a decimal point whatever the separator of the result tables: one
// profile point a line, radius and FeO; line 1 continues with the final
// melt's oxides, selected volatiles and traces and the sample name; line 2
// with the sample name alone, which a run reads whatever the selection; line 3
// with the selection of the run that wrote it ("selection:" and the names of
// its volatiles and traces in the order of line 1's values), by which the
// window's reload reads line 1.

#include <string>

#include "engine/profile_threads.h"

namespace klv {

class TProfileFileOutput : public TProfileResultWriter {
public:
    void PrintFileForExport_CR(TProfileThread& Thread) override;
    void Initialise_Comp_File_CR(TProfileThread& Thread) override;
    void AddCompositionToFile_CR(TProfileThread& Thread) override;
    void AddProfilesToFile_CR_CR(TProfileThread& Thread, int Steps, bool Reheated) override;
    void PrintParametersFile_IC(TProfileThread& Thread) override;
    void PrintFileForExport_IC(TProfileThread& Thread) override;
};

// Reads line 1 of FileName for the window's reload (TLastResult); false when
// the file is missing or gives no profile with a melt on its line 1
// (LoadPreviousProfile). The melt is read by the selection line 3 records; a
// file that records none (of an older version) is read by the selection a
// start would make (StartSelection: always with O). Result.Melt holds 0 for
// every element the file holds no value of; Result tells how many melt values
// line 1 holds and how many the reading selection reads.
bool ReadLastResult(const std::string& FileName, TLastResult& Result);
// A refused file that records no selection and whose line 1 holds another
// number of melt values than the selection reads, and the text that says so
// (another selection wrote it, or it is damaged: nothing tells them apart).
bool LastResultOfOtherSelection(const TLastResult& Result);
std::string LastResultOtherSelectionText(const TLastResult& Result);
// The previous result in the folder gives a profile that a run can continue.
bool PreviousResultReadable(const std::string& InitialDir);

}  // namespace klv
