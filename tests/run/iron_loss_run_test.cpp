// Iron-loss runs through the controller: the real worker with "Ford et al.
// 1983" olivine corrects inclusions against their host Fo and final FeO*,
// writes three rows per inclusion and hands the corrected melt over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "engine/iron_loss_thread.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/olivine.h"
#include "run/calc_thread.h"
#include "controller_run_support.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

struct HandOverRecorder : TRunObserver {
    std::vector<std::string> names;
    std::vector<TAnalysis> melts;
    void ProfileHandOver(const TAnalysis& Melt, const std::string& Name) override {
        melts.push_back(Melt);
        names.push_back(Name);
    }
};

double Num(const std::string& s) {
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(s, v, ',')) << s;
    return v;
}

class IronLossRun : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ShortOlivineRunSettings();
        Default_Assemblage = Inclusion("OnScreen", 86, 10.5);
        DataFile_Assemblages = {Inclusion("S1", 86, 10.5), Inclusion("S2", 87, 8.5), Inclusion("S3", 0, 9)};
    }
};


// The three rows of an inclusion: the fit ends within a fine step of the host
// Fo and of the final FeO*.
void CheckRows(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
               const std::string& sample, double hostFo, double finalFeO) {
    SCOPED_TRACE(sample);
    const auto col = [&](const std::vector<std::string>& row, const char* label) {
        return row.at(static_cast<std::size_t>(std::find(header.begin(), header.end(), label) - header.begin()));
    };
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r) {
        ASSERT_EQ(rows[r].size(), header.size());
        EXPECT_EQ(col(rows[r], "Sample"), sample);
        EXPECT_EQ(col(rows[r], "Number"), std::to_string(r + 1));
        EXPECT_EQ(Num(col(rows[r], "FO_Host")), hostFo);
        EXPECT_EQ(Num(col(rows[r], "FEO_Final")), finalFeO);
    }
    EXPECT_EQ(col(rows[0], "CORR_COEF"), "1");
    EXPECT_EQ(col(rows[0], "OL_PER"), "0");
    EXPECT_EQ(col(rows[0], "MELT_PER"), "100");
    // T_RUN is the liquidus of the first equilibration in deg C.
    EXPECT_NEAR(Num(col(rows[0], "T_RUN")), Num(col(rows[0], "T_CALC")), 1e-9);
    // A fine cycle moves Fo by about 2e-4 %: the fit stops within one of the host.
    EXPECT_NEAR(Num(col(rows[1], "FO_CALC")), hostFo, 1e-3);
    // A fine cycle moves FeO* by less than 0.01 wt%; it stops on the target's far side.
    const double feo = Num(col(rows[2], "FEO*"));
    const double start = Num(col(rows[1], "FEO*"));
    EXPECT_NEAR(feo, finalFeO, 0.01);
    if (start < finalFeO)
        EXPECT_GE(feo, finalFeO);
    else
        EXPECT_LE(feo, finalFeO);
    // Olivine added makes more melt, olivine taken out less.
    EXPECT_NEAR(Num(col(rows[2], "OL_PER")) + Num(col(rows[2], "MELT_PER")), 100, 0.5);
}

std::vector<std::vector<std::string>> RowsOf(const std::vector<std::string>& lines, const std::string& sample) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t r = 1; r < lines.size(); ++r) {
        std::vector<std::string> f = Fields(lines[r], ';');
        if (f.size() >= 2 && f.end()[-2] == sample) rows.push_back(f);
    }
    return rows;
}

TEST_F(IronLossRun, CorrectsTheInclusionOnScreenAndHandsItOver) {
    Options.WholeFile = false;
    HandOverRecorder observer;
    ASSERT_TRUE(StartCalculations(std::make_unique<TKelvatunCalcThread>("IronLoss", &observer)));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    for (const char* table : {"Klv_Otpt_IRL__.csv", "Klv_Otpt_IRL__EL.csv"}) {
        const std::vector<std::string> lines = Lines(table);
        ASSERT_EQ(lines.size(), 4u) << table;
        CheckRows(Fields(lines[0], ';'), RowsOf(lines, "OnScreen"), "OnScreen", 86, 10.5);
    }
    EXPECT_EQ(Fields(Lines("Klv_Otpt_IRL__.csv")[0], ';').back(), "Number");
    EXPECT_EQ(Fields(Lines("Klv_Otpt_IRL__EL.csv")[0], ';')[0], "   Si");

    const std::vector<std::string> report = window.Texts(Kind::Output);
    EXPECT_NE(std::find(report.begin(), report.end(), "Correcting MI in olivine for post-entrapment re-equilibration"),
              report.end());
    EXPECT_NE(std::find(report.begin(), report.end(),
                        " T_run T_calc   MgO  Fo_h  Fo_c FeO*f FeO*m    Ol%   Melt%  No    Analysis "),
              report.end());
    EXPECT_EQ(Lines("Klv_Otpt_IRL_calc_param.csv").at(1), "Correcting MI in olivine for post-entrapment re-equilibration");

    // The corrected melt, in oxide form, becomes the profile runs' starting melt.
    ASSERT_EQ(observer.names, std::vector<std::string>{"OnScreen"});
    const TAnalysis& melt = observer.melts[0];
    const double feoStar = melt.Val[oFeO] + melt.Val[oFe2O3] * 2 * 71.85 / 159.69;
    EXPECT_NEAR(feoStar, 10.5, 0.02);
    EXPECT_EQ(Profile_Assemblage.Data.empty() ? std::string() : Profile_Assemblage.Name, std::string());
}

TEST_F(IronLossRun, AWholeFileStopsAtTheFirstInclusionWithoutItsData) {
    DataFile_Assemblages[1] = Inclusion("S2", 89.5, 8.5);  // Fo up, then olivine taken out
    HandOverRecorder observer;
    ASSERT_TRUE(StartCalculations(std::make_unique<TKelvatunCalcThread>("IronLoss", &observer)));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage),
              std::vector<std::string>{" The data file chosen does not contain values for host Fo and/or final FeO "
                                       "content of the inclusions. Add required data and reload the file."});
    const std::vector<std::string> lines = Lines("Klv_Otpt_IRL__.csv");
    ASSERT_EQ(lines.size(), 7u);
    const std::vector<std::string> header = Fields(lines[0], ';');
    CheckRows(header, RowsOf(lines, "S1"), "S1", 86, 10.5);
    CheckRows(header, RowsOf(lines, "S2"), "S2", 89.5, 8.5);
    EXPECT_EQ(observer.names, (std::vector<std::string>{"S1", "S2"}));
}

TEST_F(IronLossRun, AnInclusionOnScreenWithoutItsHostFoIsRefused) {
    Options.WholeFile = false;
    Default_Assemblage.MI_param.Host_comp = 0;
    ASSERT_TRUE(StartCalculations("IronLoss"));
    WaitForCalculations();
    ASSERT_EQ(window.Texts(Kind::LineMessage).size(), 1u);
    EXPECT_NE(window.Texts(Kind::LineMessage)[0].find("host Fo"), std::string::npos);
    // A refused run makes no table (and would leave those of a run before).
    EXPECT_FALSE(std::filesystem::exists(dir.file("Klv_Otpt_IRL__.csv")));
    const std::vector<std::string> report = window.Texts(Kind::Output);
    EXPECT_NE(std::find(report.begin(), report.end(), "No result was written, so no result file was made."),
              report.end());
}

TEST_F(IronLossRun, ATableThatCannotBePreparedIsNamedInTheMessage) {
    Options.WholeFile = false;
    struct TCase {
        std::string folder;  // the run's folder
        bool blocked;        // a folder stands where the oxide table goes
        std::string file;    // the file the message names, with the system's reason
    };
    for (const TCase& c : {TCase{dir.dir() + "missing/", false, dir.file("missing/Klv_Otpt_IRL__EL.csv: No such file or directory")},
                           TCase{dir.dir(), true, dir.file("Klv_Otpt_IRL__.csv: a folder has the name of a result file")}}) {
        SCOPED_TRACE(c.file);
        window.Clear();
        Options.Initial_Dir = c.folder;
        if (c.blocked) std::filesystem::create_directory(dir.file("Klv_Otpt_IRL__.csv"));
        ASSERT_TRUE(StartCalculations("IronLoss"));
        WaitForCalculations();
        EXPECT_EQ(window.Texts(Kind::LineMessage),
                  std::vector<std::string>{"Cannot open file for export " + c.file +
                                           ". The result files of the run before stay as they were."});
    }
}

// Stops the run at the first progress row of the Fo fit.
struct StopAtFirstRow : TWindowLinkRecorder {
    void AddLineToOutput(const std::string& NewLine) override {
        TWindowLinkRecorder::AddLineToOutput(NewLine);
        if (NewLine.find("OnScreen") != std::string::npos) TerminateCalculations();
    }
};

TEST_F(IronLossRun, AnInterruptedCorrectionStillWritesItsRowsAndHandsOver) {
    Options.WholeFile = false;
    StopAtFirstRow stopper;
    TScopedWindowLink scoped(stopper);
    HandOverRecorder observer;
    ASSERT_TRUE(StartCalculations(std::make_unique<TKelvatunCalcThread>("IronLoss", &observer)));
    WaitForCalculations();
    const std::vector<std::string> lines = Lines("Klv_Otpt_IRL__.csv");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Fields(lines[3], ';').back(), "3");
    // The fit stopped early: Fo is still above the host's.
    EXPECT_GT(Num(Fields(lines[2], ';')[Fields(lines[0], ';').size() - 9]), 86.1);
    EXPECT_EQ(observer.names, std::vector<std::string>{"OnScreen"});
}

}  // namespace



namespace {

// A final FeO* that adding host olivine cannot reach (60 wt% with a host of
// Fo 86) ends the inclusion with the cycle cap's message as soon as the
// olivine added outweighs the inclusion's melt, long before the cap.
TEST_F(IronLossRun, AFinalFeOBeyondReachIsRefusedOnceTheOlivineOutweighsTheMelt) {
    Options.WholeFile = false;
    Default_Assemblage = Inclusion("OnScreen", 86, 60);
    ASSERT_TRUE(StartCalculations("IronLoss"));
    WaitForCalculations();
    const std::vector<std::string> boxes = window.Texts(Kind::LineMessage);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("The iron-loss correction of OnScreen did not reach its target in ", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(" cycles (final FeO*). Check the host Fo and the final FeO of the inclusion. Calculation "
                            "aborted.. Analysis OnScreen"),
              std::string::npos)
        << boxes[0];
    // The progress rows keep Ol% between -100 and 100 (the melt, 100 - Ol%, at most 200 %).
    int rows = 0;
    double widest = 0;
    for (const std::string& l : window.Texts(Kind::Output)) {
        if (l.find("OnScreen") == std::string::npos || l.size() < 61) continue;
        ++rows;
        widest = std::max(widest, std::fabs(std::stod(l.substr(48, 7))));
    }
    EXPECT_GT(rows, 0);
    EXPECT_LE(widest, 100);
    EXPECT_LT(rows, 1000);
    EXPECT_EQ(Lines("Klv_Otpt_IRL__.csv").size(), 3u);  // the start and the Fo fit
}

}  // namespace
