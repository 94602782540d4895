#pragma once
// The volatiles and trace elements a run carries, chosen when it starts. The
// controller selects them for every run; the reader of the previous-result
// file reads a file that records no selection by the one a start would make.

#include <vector>

#include "core/declarations.h"

namespace klv {

// The elements a run selects when it starts: with WholeFile, exactly the
// volatiles and trace elements that have a column in the data file (S- with
// S+ and S+ with S-); in every case the volatile O. StartSelection gives the
// selection a start would make from the one passed in.
void StartSelection(std::vector<int>& Volatiles, std::vector<int>& Traces);
void SelectElementsForRun();
// Adds to the selection every volatile and trace element that the melt holds
// above 0 (both sulfur species when it holds either): the diffusion-profile
// runs carry the whole melt of the profile page.
void AddElementsOfMelt(const TAnalysis& Melt, std::vector<int>& Volatiles, std::vector<int>& Traces);

}  // namespace klv
