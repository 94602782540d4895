// A run removes of the files of its prefix only the names that a run of its
// kind writes: a copy or notes of the user's beside the tables survive every
// kind of run, while the table of a phase (or of the element form) that the
// new run does not write still goes with the rest of the run before.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "engine/classif_diagrams.h"
#include "run/result_file_names.h"
#include "controller_run_support.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

// The names of each kind of run, as the result-file descriptions give them.
TEST(ResultFileNames, EachKindOfRunOwnsTheNamesItWrites) {
    struct Case {
        TResultRun run;
        const char* name;
        bool owned;
    };
    const Case cases[] = {
        {TResultRun::Fractional, "P__.csv", true},
        {TResultRun::Fractional, "P__EL.csv", true},
        {TResultRun::Fractional, "P___calc_param.csv", true},
        {TResultRun::Fractional, "P_Olv_MAG.csv", true},
        {TResultRun::Fractional, "P_Olv_MAG_EL.csv", true},
        {TResultRun::Fractional, "P_Apt_CUM.csv", true},
        {TResultRun::Fractional, "P_Slf_CUM_EL.csv", true},
        {TResultRun::Fractional, "P_Erpt_M.csv", true},
        {TResultRun::Fractional, "P_Erpt_M_EL.csv", true},
        {TResultRun::Fractional, "P__ - Copy.csv", false},
        {TResultRun::Fractional, "P__notes.csv", false},
        {TResultRun::Fractional, "P__.CSV", false},
        {TResultRun::Fractional, "P__.csv.bak", false},
        {TResultRun::Fractional, "P_calc_param.csv", false},
        {TResultRun::Fractional, "P_Olv.csv", false},
        {TResultRun::Fractional, "P_M  _MAG.csv", false},
        {TResultRun::Fractional, "p__.csv", false},
        {TResultRun::Fractional, "Q__.csv", false},
        {TResultRun::Reverse, "P__.csv", true},
        {TResultRun::Reverse, "P___calc_param.csv", true},
        {TResultRun::Reverse, "P_Olv.csv", true},
        {TResultRun::Reverse, "P_Apt_EL.csv", true},
        {TResultRun::Reverse, "P_Olv_MAG.csv", false},
        {TResultRun::Reverse, "P_M  .csv", false},
        {TResultRun::Reverse, "P_Olv - Copy.csv", false},
        {TResultRun::LiquidusAssemblage, "P__EL.csv", true},
        {TResultRun::LiquidusAssemblage, "P_Zrn.csv", true},
        {TResultRun::LiquidusAssemblage, "P_Fld_EL.csv", true},
        {TResultRun::LiquidusAssemblage, "P_Erpt_M.csv", false},
        {TResultRun::Norm, "P__.csv", true},
        {TResultRun::Norm, "P__EL.csv", true},
        {TResultRun::Norm, "P___calc_param.csv", true},
        {TResultRun::Norm, "P_Olv.csv", false},
        {TResultRun::Classification, "P___calc_param.csv", true},
        {TResultRun::Classification, "P_calc_param.csv", false},
        {TResultRun::IronLoss, "P__.csv", true},
        {TResultRun::IronLoss, "P_calc_param.csv", true},
        {TResultRun::IronLoss, "P___calc_param.csv", false},
        {TResultRun::InstantCooling, "P__EL.csv", true},
        {TResultRun::InstantCooling, "P_calc_param.csv", true},
        {TResultRun::InstantCooling, "P_PR.csv", false},
        {TResultRun::CoolingRate, "P_COMP__.csv", true},
        {TResultRun::CoolingRate, "P_COMP__EL.csv", true},
        {TResultRun::CoolingRate, "P_PR.csv", true},
        {TResultRun::CoolingRate, "P_calc_param.csv", true},
        {TResultRun::CoolingRate, "P__.csv", false},
        {TResultRun::CoolingRate, "P_PR - Copy.csv", false},
        {TResultRun::Any, "P_PR.csv", true},
        {TResultRun::Any, "P_Olv_CUM.csv", true},
        {TResultRun::Any, "P__ - Copy.csv", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsResultFileOfRun(c.name, "P", c.run), c.owned) << c.name << " of run " << static_cast<int>(c.run);
    // The prefix is matched literally.
    EXPECT_TRUE(IsResultFileOfRun("K[1]*_FRAC__.csv", "K[1]*_FRAC", TResultRun::Fractional));
    EXPECT_FALSE(IsResultFileOfRun("K11_FRAC__.csv", "K[1]*_FRAC", TResultRun::Fractional));
}

class ForeignFiles : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ProgramDefaultsOnMorb();
        ShortOlivineRunSettings();
        ShortProfileRunSettings();
        Options.WholeFile = false;
        Options.OutputElementsToFiles = false;  // an element table of the run before is not rewritten
        Default_Assemblage = Inclusion("S1", 86, 10.5);
        DataFile_Assemblages.clear();
        TClassifDiagram_Parameters& d = Frac_Param.ClassifDiagram;
        d.ModFor_ClassifDiagram = {
            dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->getByName(DiagramName_TAS_LeMaitre))};
        Fractionation_Models[phOlivine]->inCalculations_MLA = true;
    }
};

// Every kind of run, over files that a run before and the user left: the
// user's copy and notes stay byte for byte, the tables the new run does not
// write go, and every table the run writes is one of its kind's names.
TEST_F(ForeignFiles, AUsersCopySurvivesEveryKindOfRunAndTheTablesOfTheRunBeforeGo) {
    struct Case {
        const char* calculation;
        const char* prefix;
        TResultRun run;
        const char* written;                // a table the run writes
        std::vector<const char*> stale;     // tables of the run before the run does not write
    };
    const Case cases[] = {
        {"Fractional", "Klv_Otpt_FRAC", TResultRun::Fractional, "__.csv",
         {"__EL.csv", "_Cpx_MAG.csv", "_Cpx_CUM_EL.csv", "_Erpt_M.csv"}},
        {"Reverse", "Klv_Otpt_REV", TResultRun::Reverse, "__.csv", {"__EL.csv", "_Plg.csv", "_Qtz_EL.csv"}},
        {"MLA", "Klv_Otpt_MLA", TResultRun::LiquidusAssemblage, "__.csv", {"__EL.csv", "_Zrn.csv"}},
        {"Norm", "Klv_Otpt_NORM", TResultRun::Norm, "__.csv", {"__EL.csv"}},
        {"ClassifDiagram", "Klv_Otpt_ClDg", TResultRun::Classification, "__.csv", {"__EL.csv"}},
        {"IronLoss", "Klv_Otpt_IRL", TResultRun::IronLoss, "__.csv", {"__EL.csv"}},
        {"Profile_IC", "Klv_Otpt_PIC", TResultRun::InstantCooling, "__.csv", {"__EL.csv"}},
        {"Profile_CR", "Klv_Otpt_PCR", TResultRun::CoolingRate, "_PR.csv", {"_COMP__EL.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calculation);
        const std::string p = c.prefix;
        const std::vector<std::pair<std::string, std::string>> users = {
            {p + "__ - Copy.csv", "a copy of the user's\r\n"},
            {p + "__notes.csv", "notes of the user's\r\n"},
            {p + c.written + ".csv", "another copy\r\n"},
        };
        for (const auto& [name, bytes] : users) WriteBytes(dir.file(name), bytes);
        for (const char* stale : c.stale) WriteBytes(dir.file(p + stale), "the run before\r\n");
        const std::string table = dir.file(p + c.written);
        WriteBytes(table, "the run before\r\n");

        window.Clear();
        ASSERT_TRUE(StartCalculations(c.calculation));
        WaitForCalculations();
        ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
        ASSERT_NE(ReadBytes(table), "the run before\r\n");  // the run had a result

        for (const auto& [name, bytes] : users) EXPECT_EQ(ReadBytes(dir.file(name)), bytes) << name;
        for (const char* stale : c.stale) EXPECT_FALSE(std::filesystem::exists(dir.file(p + stale))) << stale;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(p) || !name.ends_with(".csv")) continue;
            if (std::any_of(users.begin(), users.end(), [&name](const auto& u) { return u.first == name; })) continue;
            EXPECT_TRUE(IsResultFileOfRun(name, p, c.run)) << name;
        }
    }
}

}  // namespace
