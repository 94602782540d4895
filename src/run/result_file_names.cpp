/*
 * Builds, for each kind of run, the list of endings that its files carry after the output prefix,
 * and tests a file name against that list. The test strips the prefix and looks for the whole
 * remainder in a list built anew on each call, so no state is kept between calls. Endings per
 * mineral come from the short-name table, so they follow its entries.
 */
#include "run/result_file_names.h"

#include <algorithm>

#include "core/declarations.h"
#include "run/olivine_parameter_files.h"
#include "run/run_parameter_files.h"

namespace klv {

namespace {

// "_" + each mineral's short name + each of Tails.
void AddPhaseEndings(std::vector<std::string>& Endings, std::initializer_list<std::string_view> Tails) {
    for (int i = 1; i <= MineralsNo; ++i)
        for (std::string_view tail : Tails) {
            std::string ending(1, '_');
            ending += Phase_ShortNames[i];
            ending += tail;
            Endings.push_back(std::move(ending));
        }
}

std::vector<std::string> MainTables() { return {"__EL.csv", "__.csv"}; }

}  // namespace

std::vector<std::string> ResultFileEndings(TResultRun Run) {
    std::vector<std::string> endings;
    const auto add = [&endings](std::initializer_list<std::string_view> Names) {
        for (std::string_view name : Names) endings.emplace_back(name);
    };
    switch (Run) {
        case TResultRun::Any:
            // None of these kinds is Any, so the recursion goes one level deep. Shared endings
            // such as "__.csv" are kept once: KeptFor takes a second match for a cut name as
            // ambiguous and gives up. A new kind must be added here too.
            for (TResultRun run : {TResultRun::Fractional, TResultRun::Reverse, TResultRun::LiquidusAssemblage,
                                   TResultRun::Norm, TResultRun::Classification, TResultRun::IronLoss,
                                   TResultRun::InstantCooling, TResultRun::CoolingRate})
                for (std::string& ending : ResultFileEndings(run))
                    if (std::find(endings.begin(), endings.end(), ending) == endings.end())
                        endings.push_back(std::move(ending));
            break;
        case TResultRun::Fractional:
            // The assignment replaces the whole list, so it comes before the endings that are
            // appended.
            endings = MainTables();
            AddPhaseEndings(endings, {"_MAG_EL.csv", "_MAG.csv", "_CUM_EL.csv", "_CUM.csv"});
            add({"_Erpt_M_EL.csv", "_Erpt_M.csv", RunParameterFileEnding});
            break;
        case TResultRun::Reverse:
        case TResultRun::LiquidusAssemblage:
            endings = MainTables();
            AddPhaseEndings(endings, {"_EL.csv", ".csv"});
            add({RunParameterFileEnding});
            break;
        case TResultRun::Norm:
        case TResultRun::Classification:
            endings = MainTables();
            add({RunParameterFileEnding});
            break;
        case TResultRun::IronLoss:
        case TResultRun::InstantCooling:
            endings = MainTables();
            add({OlivineParameterFileEnding});
            break;
        case TResultRun::CoolingRate:
            add({"_COMP__EL.csv", "_COMP__.csv", "_PR.csv", OlivineParameterFileEnding});
            break;
    }
    return endings;
}

bool IsResultFileOfRun(std::string_view FileName, std::string_view PrefixName, TResultRun Run) {
    if (!FileName.starts_with(PrefixName)) return false;
    // The prefix test above keeps substr in range. With prefix "Run", "Run__.csv" leaves "__.csv",
    // which matches, while "Run__ - Copy.csv" leaves "__ - Copy.csv", which does not.
    const std::string_view ending = FileName.substr(PrefixName.size());
    const std::vector<std::string> endings = ResultFileEndings(Run);
    return std::find(endings.begin(), endings.end(), ending) != endings.end();
}

}  // namespace klv
