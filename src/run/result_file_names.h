#pragma once
// The names of the result files that each kind of run writes, after its
// output prefix. A run replaces the files of the run before by these names
// only: a file of the prefix that no run of its kind writes (a copy the user
// made, "Klv_Otpt_FRAC__ - Copy.csv", or notes of the user's) is never
// removed, while the table of a phase that the new run does not write still
// goes with the rest of the run before.

#include <string>
#include <string_view>
#include <vector>

namespace klv {

enum class TResultRun {
    Any,                 // the names of every kind of run
    Fractional,          // crystallisation: main tables, per phase in the magma and cumulate, erupted melt
    Reverse,             // main tables, per phase added back
    LiquidusAssemblage,  // main tables, per phase on the liquidus
    Norm,                // main tables
    Classification,      // main tables
    IronLoss,            // main tables
    InstantCooling,      // main tables
    CoolingRate,         // composition tables and the profile table
};

// What follows the prefix in the name of every file a run of Run can write
// (its tables, by phase, and its run-parameter file).
std::vector<std::string> ResultFileEndings(TResultRun Run);

// True when FileName is the name of a file that a run of Run writes for the
// prefix whose file-name part is PrefixName (matched literally, letter case
// counting).
bool IsResultFileOfRun(std::string_view FileName, std::string_view PrefixName, TResultRun Run);

}  // namespace klv
