// Diffusion-profile runs through the controller with "Ford et al. 1983"
// olivine: instant cooling writes its tables once, cooling rate one
// composition row per 10-degree step, both the previous-result file, and a
// second run can start from that file.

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
#include "engine/profile_threads.h"
#include "run/profile_file_output.h"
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

class ProfileRun : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ShortOlivineRunSettings();
        ShortProfileRunSettings();
        Options.WholeFile = false;
        Frac_Param.profile_conditions.AnName = "Default";  // the program's own: the files name the analysis, "MI-7"
    }
};


double Num(const std::string& s) {
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(s, v, ',')) << s;
    return v;
}

struct PreviousResultRecorder : TRunObserver {
    int used = 0;
    void PreviousResultUsed() override { ++used; }
};

std::string LastResultPath(const ScratchDir& dir) { return dir.file("LAST_RES.DAT"); }

TEST_F(ProfileRun, InstantCoolingWritesItsTablesOnceAndThePreviousResult) {
    PreviousResultRecorder observer;
    ASSERT_TRUE(StartCalculations(std::make_unique<TKelvatunCalcThread>("Profile_IC", &observer)));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    EXPECT_EQ(observer.used, 0);  // the run did not start from the previous result
    const std::vector<std::string> report = window.Texts(Kind::Output);
    EXPECT_NE(std::find(report.begin(), report.end(), "Modelling diffusion profiles around MI in olivine. Instant cooling"),
              report.end());
    EXPECT_EQ(std::count(report.begin(), report.end(), "Start diffusion calculations"), 1);
    EXPECT_EQ(report.back(), "End calculations");

    for (const char* table : {"Klv_Otpt_PIC__.csv", "Klv_Otpt_PIC__EL.csv"}) {
        SCOPED_TRACE(table);
        const std::vector<std::string> rows = Lines(table);
        ASSERT_GT(rows.size(), 12u);
        const std::vector<std::string> header = Fields(rows[0], ';');
        EXPECT_EQ(header.front(), "OriginalRim_X");
        EXPECT_EQ(header.back(), "Name");
        // Rows 1 to 4 carry the melts: as trapped, 0 %, 100 %, the chosen state.
        EXPECT_EQ(Fields(rows[1], ';').back(), "MI-7");
        EXPECT_EQ(Fields(rows[2], ';').back(), "0");
        EXPECT_EQ(Fields(rows[3], ';').back(), "100");
        EXPECT_EQ(Fields(rows[4], ';').back(), "20");
        for (int r = 1; r <= 4; ++r) EXPECT_EQ(Fields(rows[r], ';').size() + (r == 1 ? 0 : 5), header.size()) << r;
        // The profile rows: nine fields each, radii rising, FeO at the end between host and wall.
        double lastX = 0;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const std::vector<std::string> f = Fields(rows[r], ';');
            const double x = Num(f[4]);
            ASSERT_GT(x, lastX) << r;
            lastX = x;
        }
        EXPECT_LT(Num(Fields(rows[1], ';')[6]), Num(Fields(rows[1], ';')[5]));  // the wall lost FeO
    }
    // The previous result: one line per profile point, written with a point
    // while the tables use a comma; line 1 ends with the sample name.
    const std::vector<std::string> last = CrLfLines(ReadBytes(LastResultPath(dir)));
    ASSERT_EQ(last.size() + 1, Lines("Klv_Otpt_PIC__.csv").size());
    EXPECT_EQ(last[0].find(','), std::string::npos);
    EXPECT_EQ(last[0].substr(last[0].size() - 5), " MI-7");
    // The window's reload reads line 1 back: radius, melt and name.
    TLastResult back;
    ASSERT_TRUE(ReadLastResult(LastResultPath(dir), back));
    EXPECT_EQ(back.Name, "MI-7");
    EXPECT_NEAR(back.Size, Num(Fields(Lines("Klv_Otpt_PIC__.csv")[1], ';')[4]), 1e-9);
    EXPECT_GT(back.Melt.Val[oSiO2], 45);
    EXPECT_GT(back.Melt.Val[oFeO], 5);
    EXPECT_EQ(Lines("Klv_Otpt_PIC_calc_param.csv").at(1), "Modelling diffusion profiles around MI in olivine. Instant cooling");
}

TEST_F(ProfileRun, CoolingRateWritesOneRowPerStepAndASecondRunContinuesFromTheFirst) {
    ASSERT_TRUE(StartCalculations("Profile_CR"));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    // The starting state and one row per 10-degree step.
    std::vector<std::string> comp = Lines("Klv_Otpt_PCR_COMP__.csv");
    ASSERT_EQ(comp.size(), 4u);
    std::vector<std::string> header = Fields(comp[0], ';');
    EXPECT_EQ(header.back(), "Name");
    const auto col = [&](const std::string& row, const char* label) {
        const std::vector<std::string> f = Fields(row, ';');
        return f.at(static_cast<std::size_t>(std::find(header.begin(), header.end(), label) - header.begin()));
    };
    EXPECT_EQ(col(comp[1], "Re-eq.%"), "0");
    const double T1 = Num(col(comp[1], "T(oC)"));
    EXPECT_NEAR(Num(col(comp[2], "T(oC)")), T1 - 10, 1.0);
    EXPECT_NEAR(Num(col(comp[3], "T(oC)")), T1 - 20, 1.5);
    for (int r = 2; r <= 3; ++r) {
        EXPECT_GT(Num(col(comp[r], "Re-eq.%")), 0);
        EXPECT_LT(Num(col(comp[r], "Re-eq.%")), 100);
    }
    // Time: 10 degrees at 100 degrees a day.
    EXPECT_NEAR(Num(col(comp[2], "Time(days)")), 0.1, 0.01);
    EXPECT_NEAR(Num(col(comp[3], "Time(days)")), 0.2, 0.01);
    EXPECT_EQ(Fields(comp[3], ';').back(), "MI-7");

    const std::vector<std::string> pr = Lines("Klv_Otpt_PCR_PR.csv");
    ASSERT_EQ(pr.size(), 3001u);
    // Each label is followed by the delimiter as each value is: labels and values line up.
    EXPECT_EQ(pr[0], "Profile_X_1;Profile_FeO_1;Profile_X_2;Profile_FeO_2;Profile_FeO_end;");
    EXPECT_EQ(Fields(pr[0], ';').size(), Fields(pr[1], ';').size());
    std::vector<std::string> last = CrLfLines(ReadBytes(LastResultPath(dir)));
    ASSERT_EQ(last.size(), 3000u);
    EXPECT_EQ(last[0].find(','), std::string::npos);
    double x0 = 0, feo0 = 0;
    ASSERT_TRUE(TryStrToFloat(Fields(last[0], ' ')[0], x0, '.'));
    ASSERT_TRUE(TryStrToFloat(Fields(last[0], ' ')[1], feo0, '.'));
    EXPECT_GT(x0, 40);
    EXPECT_LT(x0, 50);

    // Fresh start: beyond the rim the first step's profile is the host's FeO.
    auto distinctTail = [&](const std::vector<std::string>& rows) {
        std::vector<std::string> values;
        for (std::size_t r = 30; r < rows.size(); ++r) values.push_back(Fields(rows[r], ';')[1]);
        std::sort(values.begin(), values.end());
        return std::unique(values.begin(), values.end()) - values.begin();
    };
    EXPECT_EQ(distinctTail(pr), 1);

    // The second run starts from the previous result.
    Frac_Param.profile_conditions.PreviousResult = true;
    PreviousResultRecorder observer;
    window.Clear();
    ASSERT_TRUE(StartCalculations(std::make_unique<TKelvatunCalcThread>("Profile_CR", &observer)));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    EXPECT_EQ(observer.used, 1);
    const std::vector<std::string> pr2 = Lines("Klv_Otpt_PCR_PR.csv");
    ASSERT_EQ(pr2.size(), 3001u);
    EXPECT_GT(distinctTail(pr2), 10);  // the reloaded profile, not a flat host
    comp = Lines("Klv_Otpt_PCR_COMP__.csv");
    EXPECT_EQ(comp.size(), 4u);
}

TEST_F(ProfileRun, AMissingPreviousResultEndsTheRunWithItsMessage) {
    Frac_Param.profile_conditions.PreviousResult = true;
    ASSERT_TRUE(StartCalculations("Profile_IC"));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage),
              std::vector<std::string>{"File LAST_RES.DAT with the results of the previous calculation does not exist. "
                                       "You must perfrom calculations  at least once to use this option."});
}

// A previous-result file that cannot give a profile is refused before the
// run does anything, by the run and by the window's loader, with the same
// message whatever the damage. A damaged melt on line 1 is the loader's
// business only: the run takes its melt from the page.
TEST_F(ProfileRun, ADamagedPreviousResultIsRefusedAtTheStart) {
    // Line 1: the profile's first point, the 12 oxides, volatile O and the name.
    const std::string melt = " 50 1 15 0 9 0.1 10 12 2.5 0.2 0.1 0.1 0 MI-7";
    auto points = [](int n, double r0, double dr) {
        std::string s;
        for (int k = 0; k < n; ++k) s += FloatToStr(r0 + k * dr) + " 10.5\r\n";
        return s;
    };
    // A sound profile: the wall at 40 µm, then 20 points 0.5 µm apart.
    const std::string profile = points(20, 40.5, 0.5);
    struct Case {
        const char* what;
        std::string bytes;
        bool meltOnly = false;  // the profile is sound
    };
    const Case cases[] = {
        {"empty", ""},
        {"a single line", "40 9.5" + melt + "\r\n"},
        {"line 1 and one point", "40 9.5" + melt + "\r\n40.5 10\r\n"},
        {"only two points, at 24.7 and 49.7 um", "24.7 9.5" + melt + "\r\n49.7 10\r\n"},
        {"ten points", "40 9.5" + melt + "\r\n" + points(9, 40.5, 0.5)},
        {"more than 40,000 lines", "40 9.5" + melt + "\r\n" + points(40000, 41, 0.01)},
        {"an inclusion of 10 m", "1e7 9.5" + melt + "\r\n" + points(20, 1e7 + 0.5, 0.5)},
        {"an inclusion just above 1000 um", "1000.5 9.5" + melt + "\r\n" + points(20, 1001, 0.5)},
        {"a profile reaching 10 m", "40 9.5" + melt + "\r\n" + profile + "1e7 10.5\r\n"},
        {"MgO 1.31 and P2O5 1281 wt%", "40 9.5 50 1 15 0 9 0.1 1.31 12 2.5 0.2 1281 0.1 0 MI-7\r\n" + profile, true},
        {"a negative oxide", "40 9.5 50 1 15 0 9 0.1 10.2 12 2.5 0.2 -0.1 0.1 0 MI-7\r\n" + profile, true},
        {"oxides totalling 90 wt%", "40 9.5 40 1 15 0 9 0.1 10 12 2.5 0.2 0.1 0.1 0 MI-7\r\n" + profile, true},
        {"oxides totalling 110 wt%", "40 9.5 60 1 15 0 9 0.1 10 12 2.5 0.2 0.1 0.1 0 MI-7\r\n" + profile, true},
        {"a melt cut short", "40 9.5 50 1 15 0 9 0.1 10 12 2.5\r\n" + profile, true},
        {"equal radii", "40 9.5" + melt + "\r\n40 9.7\r\n40 9.9\r\n"},
        {"zero radii", "0 9.5" + melt + "\r\n0 9.7\r\n0 9.9\r\n"},
        {"radii of 1e-300", "1e-300 9.5" + melt + "\r\n2e-300 9.7\r\n3e-300 9.9\r\n"},
        {"FeO of 1e300", "40 1e300" + melt + "\r\n" + points(20, 41, 0.5)},
        {"a negative radius", "-40 9.5" + melt + "\r\n" + points(20, 41, 0.5)},
        {"a carriage return inside line 1", "40 9.5" + melt + "\rcomment\r\n" + points(20, 41, 0.5)},
        {"falling radii", "40 9.5" + melt + "\r\n" + points(20, 39, -0.5)},
        {"a text for a number", "40 9.5" + melt + "\r\n41 n.d.\r\n" + points(20, 42, 0.5)},
    };
    const std::vector<std::string> refused{
        "Cannot retrieve the results of the previous calculation from file LAST_RES.DAT. Contact support if this "
        "problem persists."};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(LastResultPath(dir), c.bytes);
        TLastResult last;
        EXPECT_FALSE(ReadLastResult(LastResultPath(dir), last));
        if (c.meltOnly) continue;
        for (const char* run : {"Profile_IC", "Profile_CR"}) {
            SCOPED_TRACE(run);
            Frac_Param.profile_conditions.PreviousResult = true;
            window.Clear();
            ASSERT_TRUE(StartCalculations(run));
            WaitForCalculations();
            EXPECT_EQ(window.Texts(Kind::LineMessage), refused);
            EXPECT_EQ(window.Texts(Kind::Output), std::vector<std::string>{});  // nothing ran
        }
    }
    // A run from a file whose melt is cut short runs on the profile.
    WriteBytes(LastResultPath(dir), "40 9.5 50 1 15 0 9 0.1 10 12 2.5\r\n" + profile);
    Frac_Param.profile_conditions.PreviousResult = true;
    window.Clear();
    ASSERT_TRUE(StartCalculations("Profile_IC"));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const std::vector<std::string> ran = window.Texts(Kind::Output);
    EXPECT_NE(std::find(ran.begin(), ran.end(), "Start diffusion calculations"), ran.end());
    // The same line 1 with eleven points loads, with lone CRs for line ends,
    // and the name ends at its line's end; a point written twice in a row (a
    // short cooling-rate profile spread over 3000 lines) is one point. An
    // inclusion of 1000 um and oxides totalling 98.5 wt% are within bounds.
    std::string eleven = "40 9.5" + melt + "\r41 10\r41 10\r";
    for (int k = 2; k <= 10; ++k) eleven += FloatToStr(40 + k) + " 10.5\r";
    WriteBytes(LastResultPath(dir), eleven);
    TLastResult last;
    ASSERT_TRUE(ReadLastResult(LastResultPath(dir), last));
    EXPECT_EQ(last.Name, "MI-7");
    EXPECT_EQ(last.Size, 40);
    EXPECT_EQ(last.Melt.Val[oFeO], 9);
    WriteBytes(LastResultPath(dir), "1000 9.5 48.5 1 15 0 9 0.1 10 12 2.5 0.2 0.1 0.1 0 MI-7\r\n" +
                                        points(10, 1000.5, 0.5));
    ASSERT_TRUE(ReadLastResult(LastResultPath(dir), last));
    EXPECT_EQ(last.Size, 1000);
}

TEST_F(ProfileRun, UnusableSettingsAreRefusedBeforeAnythingRuns) {
    struct Case {
        const char* run;
        double TProfileParameters::*field;
        double value;
        const char* words;
    };
    const Case cases[] = {
        {"Profile_CR", &TProfileParameters::Cool_Rate, 0, "cooling rate"},
        {"Profile_CR", &TProfileParameters::Cool_int, 410, "410"},
        {"Profile_IC", &TProfileParameters::Reeq_Perc, 100, "below 100 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const TProfileParameters saved = Frac_Param.profile_conditions;
        Frac_Param.profile_conditions.*c.field = c.value;
        window.Clear();
        ASSERT_TRUE(StartCalculations(c.run));
        WaitForCalculations();
        const std::vector<std::string> boxes = window.Texts(Kind::LineMessage);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(c.words), std::string::npos) << boxes[0];
        Frac_Param.profile_conditions = saved;
    }
}

TEST_F(ProfileRun, AStartingMeltWithoutSilicaRunsNothing) {
    Profile_Assemblage.Data[0].Val[oSiO2] = 1.0;
    ASSERT_TRUE(StartCalculations("Profile_IC"));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::Output),
              std::vector<std::string>{"Define the starting melt composition for calulation, please"});
    EXPECT_FALSE(std::filesystem::exists(dir.file("Klv_Otpt_PIC__.csv")));
}

}  // namespace

namespace {

TEST_F(ProfileRun, ReheatingMeltsShellsBackUntilTheExperimentTemperature) {
    TProfileParameters& pc = Frac_Param.profile_conditions;
    pc.DoReheating = true;
    pc.T_reheat = 1232;  // 5 degrees above the end of the cooling interval (trapped at about 1247 C)
    ASSERT_TRUE(StartCalculations("Profile_IC"));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const std::vector<std::string> report = window.Texts(Kind::Output);
    EXPECT_NE(std::find(report.begin(), report.end(), "Start simulating reheating experiment"), report.end());
    EXPECT_NE(std::find(report.begin(), report.end(), "Finish simulating reheating experiment"), report.end());

    const std::vector<std::string> rows = Lines("Klv_Otpt_PIC__.csv");
    const std::vector<std::string> header = Fields(rows[0], ';');
    const std::vector<std::string> row5 = Fields(rows[5], ';');
    ASSERT_EQ(row5.size() + 6, header.size());
    const double Treheated = Num(row5[row5.size() - 2]);
    EXPECT_GE(Treheated, 1232);
    EXPECT_LT(Treheated, 1240);
    EXPECT_GT(Num(row5.back()), 80);  // the Fo of the reheated melt
    // The reheated profile starts inside the first melted shell and goes on
    // with the points of the profile beyond it.
    const double r1 = Num(Fields(rows[1], ';')[7]);
    EXPECT_GT(r1, Num(Fields(rows[1], ';')[4]));
    EXPECT_GT(Num(Fields(rows[2], ';')[7]), r1);
    // The run refuses a reheating temperature that is not above the end of the interval.
    pc.T_reheat = 1200;
    window.Clear();
    ASSERT_TRUE(StartCalculations("Profile_CR"));
    WaitForCalculations();
    ASSERT_EQ(window.Texts(Kind::LineMessage).size(), 1u);
    EXPECT_EQ(window.Texts(Kind::LineMessage)[0],
              " The experimental reheating temperature is lower than the temperature at the end of the cooling "
              "interval. Increase the value of the cooling interval and restart calculations.");
}

TEST_F(ProfileRun, CoolingRateReheatingAddsTwoProfileColumnsAndKeepsThePreviousResult) {
    TProfileParameters& pc = Frac_Param.profile_conditions;
    pc.DoReheating = true;
    pc.T_reheat = 1232;
    ASSERT_TRUE(StartCalculations("Profile_CR"));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const std::vector<std::string> pr = Lines("Klv_Otpt_PCR_PR.csv");
    ASSERT_EQ(pr.size(), 3001u);
    EXPECT_EQ(pr[0], "Profile_X_1;Profile_FeO_1;Profile_X_2;Profile_FeO_2;Profile_FeO_end;Reheated_Profile_X;"
                     "Reheated_Profile_FeO;");
    EXPECT_EQ(Fields(pr[0], ';').size(), Fields(pr[1], ';').size());
    EXPECT_EQ(Lines("Klv_Otpt_PCR_COMP__.csv").size(), 5u);  // start, two steps, reheated
    // LAST_RES.DAT holds the last step's profile, not the reheated one.
    const std::vector<std::string> last = CrLfLines(ReadBytes(LastResultPath(dir)));
    ASSERT_EQ(last.size(), 3000u);
    double x = 0;
    ASSERT_TRUE(TryStrToFloat(Fields(last[1], ' ')[0], x, '.'));
    EXPECT_NEAR(x, Num(Fields(pr[2], ';')[2]), 1e-9 * x);
}

// Stops the run at the first line that holds one of the texts.
struct StopAtLine : TWindowLinkRecorder {
    explicit StopAtLine(std::vector<std::string> Texts) : texts(std::move(Texts)) {}
    void AddLineToOutput(const std::string& NewLine) override {
        TWindowLinkRecorder::AddLineToOutput(NewLine);
        for (const std::string& t : texts)
            if (NewLine.find(t) != std::string::npos) TerminateCalculations();
    }
    std::vector<std::string> texts;
};

TEST_F(ProfileRun, TheRimLoopReportsEvery201StepsAndATinyIntervalMakesOneStep) {
    TProfileParameters& pc = Frac_Param.profile_conditions;
    pc.step = 0.00001;
    pc.Cool_int = 40;
    {
        // Stops after rim step 402 (or after the rim, should it end sooner).
        StopAtLine stopper({"Step   402 completed", "Start complete requilibration calculations"});
        TScopedWindowLink scoped(stopper);
        ASSERT_TRUE(StartCalculations("Profile_IC"));
        WaitForCalculations();
        std::vector<std::string> rim;
        for (const std::string& l : stopper.Texts(Kind::Output))
            if (l.rfind("Calculating melt at 0% re-equilibration;", 0) == 0) rim.push_back(l);
        EXPECT_EQ(rim, (std::vector<std::string>{"Calculating melt at 0% re-equilibration;  Step   201 completed",
                                                 "Calculating melt at 0% re-equilibration;  Step   402 completed"}));
        // Stopped before its profile: the run has no result to write.
        EXPECT_FALSE(std::filesystem::exists(dir.file("Klv_Otpt_PIC__.csv")));
        EXPECT_FALSE(std::filesystem::exists(LastResultPath(dir)));
    }
    pc.step = 0.002;
    pc.Cool_int = 0.01;
    pc.Reeq_Perc = 14;
    // Stopped before the first time step, as the rim is done.
    struct RimAtDiffusion : StopAtLine {
        RimAtDiffusion() : StopAtLine({"Start diffusion calculations"}) {}
        void AddLineToOutput(const std::string& NewLine) override {
            if (NewLine == "Start diffusion calculations" && InstThread != nullptr) rimSteps = InstThread->P.RimStepsNo;
            StopAtLine::AddLineToOutput(NewLine);
        }
        int rimSteps = -1;
    } stopper;
    TScopedWindowLink scoped(stopper);
    ASSERT_TRUE(StartCalculations("Profile_IC"));
    WaitForCalculations();
    EXPECT_EQ(stopper.rimSteps, 1);
}

}  // namespace

namespace {

bool HasLine(const std::vector<std::string>& report, const std::string& line) {
    return std::find(report.begin(), report.end(), line) != report.end();
}

// The bytes of every file in the scratch folder, by name.
std::vector<std::pair<std::string, std::string>> FolderBytes(const ScratchDir& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.dir()))
        files.emplace_back(entry.path().filename().string(), ReadBytes(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

// A stop ends the solver within a time step, and the run writes only the
// temperature steps it finished: a stop inside the first leaves the files of
// the run before; a stop inside the second leaves the first, in the tables
// and in LAST_RES.DAT, and the report says where the run stopped.
TEST_F(ProfileRun, AStopInsideAStepWritesOnlyTheStepsFinishedBeforeIt) {
    ASSERT_TRUE(StartCalculations("Profile_CR"));
    WaitForCalculations();
    const auto before = FolderBytes(dir);
    ASSERT_EQ(before.size(), 5u);
    const std::vector<std::string> whole = Lines("Klv_Otpt_PCR_COMP__.csv");
    ASSERT_EQ(whole.size(), 4u);
    const std::vector<std::string> header = Fields(whole[0], ';');
    const auto col = [&](const std::string& row, const std::string& label) {
        const auto at = std::find_if(header.begin(), header.end(), [&](const std::string& h) {
            return h.find_first_not_of(' ') != std::string::npos && h.substr(h.find_first_not_of(' ')) == label;
        });
        return Fields(row, ';').at(static_cast<std::size_t>(at - header.begin()));
    };
    const std::string trapped = FormatFixed(Num(col(whole[1], "T(oC)")), 4, 0);
    const std::string afterStep1 = FormatFixed(Num(col(whole[2], "T(oC)")), 4, 0);
    // Stops in the diffusion of the Nth temperature step, at its first time step.
    struct StopInDiffusion : TWindowLinkRecorder {
        explicit StopInDiffusion(int N) : n(N) {}
        void AddLineToOutput(const std::string& NewLine) override {
            TWindowLinkRecorder::AddLineToOutput(NewLine);
            if (NewLine == "Start diffusion calculations" && --n == 0) TerminateCalculations();
        }
        int n;
    };
    {
        StopInDiffusion stopper(1);
        TScopedWindowLink scoped(stopper);
        ASSERT_TRUE(StartCalculations("Profile_CR"));
        WaitForCalculations();
        const std::vector<std::string> report = stopper.Texts(Kind::Output);
        // The solver made no time step: its closing lines only.
        EXPECT_EQ(std::count_if(report.begin(), report.end(),
                                [](const std::string& l) { return l.rfind("No. of steps =       0;", 0) == 0; }),
                  1);
        EXPECT_TRUE(HasLine(report, "Calculation stopped at " + trapped +
                                        " oC, before T step 1 of 2 was finished: no result was written."));
        EXPECT_TRUE(HasLine(report, "No diffusion profile was calculated, so no result file was replaced: the tables "
                                    "of the run before stay, and LAST_RES.DAT still holds the result of an earlier "
                                    "run, calculated for MI-7."));
        EXPECT_FALSE(HasLine(report, "Finish calculations for T step 1;"));
        EXPECT_TRUE(FolderBytes(dir) == before);
    }
    StopInDiffusion stopper(2);
    TScopedWindowLink scoped(stopper);
    ASSERT_TRUE(StartCalculations("Profile_CR"));
    WaitForCalculations();
    const std::vector<std::string> report = stopper.Texts(Kind::Output);
    EXPECT_TRUE(HasLine(report, "Calculation stopped at " + afterStep1 +
                                    " oC, after T step 1 of 2: the result files and LAST_RES.DAT hold the T steps "
                                    "finished until then."));
    EXPECT_FALSE(HasLine(report, "Finish calculations for T step 2;"));
    // The start and the first step, as the whole run wrote them.
    const std::vector<std::string> comp = Lines("Klv_Otpt_PCR_COMP__.csv");
    EXPECT_EQ(comp, std::vector<std::string>(whole.begin(), whole.begin() + 3));
    EXPECT_EQ(Lines("Klv_Otpt_PCR_COMP__EL.csv").size(), 3u);
    // The profile of the first step, at its end in the profile file and in
    // the previous result, which a later run can start from.
    const std::vector<std::string> pr = Lines("Klv_Otpt_PCR_PR.csv");
    ASSERT_EQ(pr.size(), 3001u);
    EXPECT_EQ(pr[0], "Profile_X_1;Profile_FeO_1;Profile_FeO_end;");
    const std::vector<std::string> last = CrLfLines(ReadBytes(LastResultPath(dir)));
    ASSERT_EQ(last.size(), 3000u);
    for (std::size_t r = 0; r < last.size(); ++r) {
        double feo = 0;
        ASSERT_TRUE(TryStrToFloat(Fields(last[r], ' ')[1], feo, '.')) << r;
        ASSERT_NEAR(Num(Fields(pr[r + 1], ';')[2]), feo, 1e-9 * feo) << r;
    }
    // Line 1 holds the melt of the first step's row, not one of the stopped step.
    TLastResult back;
    ASSERT_TRUE(ReadLastResult(LastResultPath(dir), back));
    EXPECT_NEAR(back.Melt.Val[oMgO], Num(col(comp[2], "MgO")), 1e-6 * back.Melt.Val[oMgO]);
}

}  // namespace

namespace {

// An inclusion whose olivine carries Ca, Mn and Cr ("Danyushevsky 2001"):
// the shells of its cooling-rate profile melt back with their own
// composition, so the reheated melt climbs to the experiment's temperature.
TEST_F(ProfileRun, CoolingRateReheatingHeatsTheMeltToTheExperimentTemperature) {
    TAnalysis& m = Profile_Assemblage.Data[0];
    const double oxides[12] = {48.5, 0.9, 16.5, 1.5, 6.8, 0.15, 8.5, 12.0, 2.4, 0.6, 0.15, 0.05};
    for (int i = 1; i <= ElementsNo; ++i) m.Val[i] = oxides[i - 1];
    m.Volatiles[vH].value = 3.5;
    m.Volatiles[vCplus].value = 2000;
    m.Volatiles[vSminus].value = 2000;
    Selected_Volatiles = {vH, vCplus, vSminus, vO};
    Fractionation_Models[phOlivine] = PhaseModels(phOlivine).getModelByName("Danyushevsky 2001");
    TProfileParameters& pc = Frac_Param.profile_conditions;
    pc.Cool_Rate = 240;
    pc.Cool_int = 20;
    pc.DoReheating = true;
    pc.T_reheat = 1150;  // trapped at about 1098 C
    ASSERT_TRUE(StartCalculations("Profile_CR"));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    // Each melted shell leaves the melt hotter than the one before.
    std::vector<double> T;
    for (const std::string& l : window.Texts(Kind::Output))
        if (l.rfind("Step ", 0) == 0 && l.find("completed.  T (C) = ") != std::string::npos)
            T.push_back(std::stod(l.substr(l.find("= ") + 2)));
    ASSERT_GT(T.size(), 10u);
    for (std::size_t k = 1; k < T.size(); ++k) ASSERT_GE(T[k], T[k - 1]) << k;
    EXPECT_GE(T.back(), 1150);
    // The reheated row: at the experiment's temperature, with more MgO than the
    // melt of the last step and an olivine near the host's.
    const std::vector<std::string> comp = Lines("Klv_Otpt_PCR_COMP__.csv");
    ASSERT_EQ(comp.size(), 5u);  // start, two steps, reheated
    const std::vector<std::string> header = Fields(comp[0], ';');
    const auto col = [&](const std::string& row, const std::string& label) {
        const auto at = std::find_if(header.begin(), header.end(), [&](const std::string& h) {
            return h.find_first_not_of(' ') != std::string::npos && h.substr(h.find_first_not_of(' ')) == label;
        });
        return Num(Fields(row, ';').at(static_cast<std::size_t>(at - header.begin())));
    };
    EXPECT_GE(col(comp[4], "T(oC)"), 1150);
    EXPECT_LT(col(comp[4], "T(oC)"), 1155);
    EXPECT_GT(col(comp[4], "MgO"), col(comp[3], "MgO"));
    EXPECT_GT(col(comp[4], "Fo"), col(comp[3], "Fo"));
}

}  // namespace

namespace {

// A run from the previous result takes only the profile from the file: after
// the selection of volatiles and traces has changed (another data file), a
// file the program wrote still starts a run.
TEST_F(ProfileRun, ARunFromThePreviousResultReadsOnlyTheProfile) {
    TAnalysis& m = Profile_Assemblage.Data[0];
    m.Volatiles[vH].value = 3;
    m.Volatiles[vCplus].value = 1000;
    m.Volatiles[vSminus].value = 1000;
    m.Volatiles[vCl].value = 500;
    m.Volatiles[vF].value = 500;
    for (const char* first : {"Profile_CR", "Profile_IC"}) {
        SCOPED_TRACE(first);
        Selected_Volatiles = {vH, vCplus, vSminus, vCl, vF, vO};
        window.Clear();
        ASSERT_TRUE(StartCalculations(first));
        WaitForCalculations();
        ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
        // Line 3 records the selection that wrote the melt of line 1.
        const std::vector<std::string> written = CrLfLines(ReadBytes(LastResultPath(dir)));
        ASSERT_GE(written.size(), 3u);
        EXPECT_TRUE(written[2].ends_with(" selection: H2O CO2 S SO3 Cl O F")) << written[2];
        Selected_Volatiles = {vO};
        Frac_Param.profile_conditions.PreviousResult = true;
        window.Clear();
        ASSERT_TRUE(StartCalculations("Profile_CR"));
        WaitForCalculations();
        EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
        const std::vector<std::string> report = window.Texts(Kind::Output);
        EXPECT_EQ(std::count(report.begin(), report.end(), "Start diffusion calculations"), 2);
    }
}

// Lowers the step limits of the run in progress at its first line, so that a
// run reaches them in a moment as a tiny inclusion reaches 8,000,000 time
// steps, or a rim step of 1e-6 25,000 rim steps.
struct LowStepLimits : TWindowLinkRecorder {
    void AddLineToOutput(const std::string& NewLine) override {
        TWindowLinkRecorder::AddLineToOutput(NewLine);
        for (TProfileThread* t : {CRThread, InstThread}) {
            if (t == nullptr) continue;
            if (timeSteps > 0) t->P.TimeStepLimit = timeSteps;
            if (rimSteps > 0) t->MaxRimSteps = rimSteps;
        }
    }
    long timeSteps = 0;
    int rimSteps = 0;
};

// Every check that can refuse a run comes before the result files of the run
// before are deleted, and those go only when the run has a result to put in
// their place: a refused run leaves every file as it was, also one that only
// the computation can refuse.
TEST_F(ProfileRun, ARefusedRunLeavesTheFilesOfTheRunBefore) {
    LowStepLimits low;
    TScopedWindowLink scoped(low);
    ASSERT_TRUE(StartCalculations("Profile_IC"));
    WaitForCalculations();
    ASSERT_TRUE(StartCalculations("Profile_CR"));
    WaitForCalculations();
    ASSERT_EQ(low.Texts(Kind::LineMessage), std::vector<std::string>{});
    // The previous result with a line of text in the middle of its profile.
    std::vector<std::string> lines = CrLfLines(ReadBytes(LastResultPath(dir)));
    lines.insert(lines.begin() + 1500, "a remark");
    const std::string damaged = Joined(lines);
    WriteBytes(LastResultPath(dir), damaged);
    const auto before = FolderBytes(dir);
    ASSERT_EQ(before.size(), 8u);  // PIC: __, __EL, calc_param; PCR: COMP, COMP_EL, PR, calc_param; LAST_RES.DAT

    struct Case {
        const char* what;
        const char* run;
        bool previous;
        double TProfileParameters::*field;
        double value;
        std::string box;
        bool computed;  // refused once the run has computed: the report has its lines
    };
    const Case cases[] = {
        {"damaged previous result", "Profile_CR", true, &TProfileParameters::Cool_int, 20,
         "Cannot retrieve the results of the previous calculation from file LAST_RES.DAT. Contact support if this "
         "problem persists.",
         false},
        {"cooling interval below the temperature step", "Profile_CR", false, &TProfileParameters::Cool_int, 5,
         "The cooling interval of 5 oC is shorter than the temperature step of a cooling-rate run, 10 oC: no profile "
         "would be calculated. Increase the cooling interval to at least 10 oC and start again. Calculation aborted.",
         false},
        {"inclusion larger than the page accepts", "Profile_CR", false, &TProfileParameters::size, 1500,
         "The inclusion radius of 1500 microns is larger than the largest the profile page accepts, 1000 microns. "
         "Decrease the inclusion radius and start again. Calculation aborted.",
         false},
        // Trapped at about 1247 oC: the interval of 20 degrees ends above 1200 oC.
        {"reheating below the end of the cooling interval", "Profile_CR", false, &TProfileParameters::T_reheat, 1200,
         " The experimental reheating temperature is lower than the temperature at the end of the cooling interval. "
         "Increase the value of the cooling interval and restart calculations.",
         false},
        {"reheating below the end of the cooling interval, instant cooling", "Profile_IC", false,
         &TProfileParameters::T_reheat, 1200,
         " The experimental reheating temperature is lower than the temperature at the end of the cooling interval. "
         "Increase the value of the cooling interval and restart calculations.",
         false},
        {"time-step limit of an instant-cooling run", "Profile_IC", false, &TProfileParameters::Reeq_Perc, 99,
         "The number of time steps exceeded 8,000,000. Either decrease the final re-equilibration (%) or increase "
         "the cooling interval, and start again. Current calculation aborted.",
         true},
        {"time-step limit in the first step of a cooling-rate run", "Profile_CR", false,
         &TProfileParameters::Cool_Rate, 1,
         "The number of time steps exceeded 8,000,000. Either increase the cooling rate or increase the inclusion "
         "radius, and start again. Current calculation aborted.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TProfileParameters saved = Frac_Param.profile_conditions;
        Frac_Param.profile_conditions.PreviousResult = c.previous;
        Frac_Param.profile_conditions.DoReheating = c.field == &TProfileParameters::T_reheat;
        Frac_Param.profile_conditions.*c.field = c.value;
        low.timeSteps = c.computed ? 100 : 0;
        PreviousResultRecorder observer;
        low.Clear();
        ASSERT_TRUE(StartCalculations(std::make_unique<TKelvatunCalcThread>(c.run, &observer)));
        WaitForCalculations();
        EXPECT_EQ(low.Texts(Kind::LineMessage), std::vector<std::string>{c.box});
        const std::vector<std::string> report = low.Texts(Kind::Output);
        // The damaged file names no analysis.
        if (c.computed)
            EXPECT_TRUE(HasLine(report, "No diffusion profile was calculated, so no result file was replaced: the "
                                        "tables of the run before stay, and LAST_RES.DAT still holds the result of "
                                        "an earlier run."));
        else
            EXPECT_EQ(report, std::vector<std::string>{});
        // The tick goes only with a previous result that cannot give a profile:
        // a run that wrote nothing leaves it for the next start.
        EXPECT_EQ(observer.used, c.previous ? 1 : 0);
        EXPECT_TRUE(FolderBytes(dir) == before);
        Frac_Param.profile_conditions = saved;
    }
}

// "Load the result of the last calculation" goes with the run that wrote a
// result from the file: a run stopped inside its first step, or ended on the
// time-step limit there, wrote none and leaves the tick (and LAST_RES.DAT) for
// the next start.
TEST_F(ProfileRun, ARunFromThePreviousResultThatWritesNothingKeepsTheTick) {
    ASSERT_TRUE(StartCalculations("Profile_CR"));
    WaitForCalculations();
    const auto before = FolderBytes(dir);
    Frac_Param.profile_conditions.PreviousResult = true;
    struct Case {
        const char* what;
        long timeSteps;  // 0: stopped inside T step 1 instead
        int used;
    };
    for (const Case& c : {Case{"stopped inside T step 1", 0, 0}, Case{"time-step limit in T step 1", 100, 0}}) {
        SCOPED_TRACE(c.what);
        struct Window : LowStepLimits {
            void AddLineToOutput(const std::string& NewLine) override {
                LowStepLimits::AddLineToOutput(NewLine);
                if (stop && NewLine == "Start instant cooling calculations for T step 1;") TerminateCalculations();
            }
            bool stop = false;
        } w;
        w.timeSteps = c.timeSteps;
        w.stop = c.timeSteps == 0;
        TScopedWindowLink scoped(w);
        PreviousResultRecorder observer;
        ASSERT_TRUE(StartCalculations(std::make_unique<TKelvatunCalcThread>("Profile_CR", &observer)));
        WaitForCalculations();
        EXPECT_EQ(w.Texts(Kind::LineMessage).size(), c.timeSteps > 0 ? 1u : 0u);
        EXPECT_EQ(observer.used, c.used);
        EXPECT_TRUE(FolderBytes(dir) == before);
    }
    // A run from the file to its end takes the tick.
    PreviousResultRecorder observer;
    ASSERT_TRUE(StartCalculations(std::make_unique<TKelvatunCalcThread>("Profile_CR", &observer)));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    EXPECT_EQ(observer.used, 1);
}

// LAST_RES.DAT names the analysis it was calculated for on line 2 too, where
// it reads whatever the selection. A run from another analysis's file says so;
// a file of an older version (no name on line 2) still starts a run.
TEST_F(ProfileRun, ARunFromAnotherAnalysisResultSaysSo) {
    ASSERT_TRUE(StartCalculations("Profile_IC"));
    WaitForCalculations();
    std::vector<std::string> lines = CrLfLines(ReadBytes(LastResultPath(dir)));
    ASSERT_GT(lines.size(), 11u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 5), " MI-7");
    EXPECT_EQ(Fields(lines[1], ' ').size(), 3u);
    std::vector<std::string> old = lines;
    old[1] = old[1].substr(0, old[1].size() - 5);
    // As the writer leaves a name typed with a line break: a blank in its place.
    std::vector<std::string> blank = lines;
    for (int l : {0, 1}) blank[l] = blank[l].substr(0, blank[l].size() - 4) + "MI 7";
    const std::string named = Joined(lines), unnamed = Joined(old), withBlank = Joined(blank);

    const std::string otherNamed =
        "The previous result in LAST_RES.DAT was calculated for MI-7, not for MI-8, the analysis of the profile page: "
        "the profile of MI-7 is continued.";
    const std::string otherUnnamed =
        "The previous result in LAST_RES.DAT was not calculated for MI-8, the analysis of the profile page: the "
        "profile of another analysis is continued.";
    struct Case {
        const char* what;
        const std::string* file;
        const char* analysis;
        std::string line;  // empty: no such line
    };
    const std::string otherBlank =
        "The previous result in LAST_RES.DAT was calculated for MI 7, not for MI-8, the analysis of the profile page: "
        "the profile of MI 7 is continued.";
    const Case cases[] = {
        {"own file", &named, "MI-7", ""},
        {"another analysis's file", &named, "MI-8", otherNamed},
        {"own file of an older version", &unnamed, "MI-7", ""},
        {"another analysis's file of an older version", &unnamed, "MI-8", otherUnnamed},
        {"own file of a name with a line break", &withBlank, "MI\r7", ""},
        {"another analysis's file of a name with a line break", &withBlank, "MI-8", otherBlank},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(LastResultPath(dir), *c.file);
        Profile_Assemblage.Name = c.analysis;
        Frac_Param.profile_conditions.PreviousResult = true;
        window.Clear();
        ASSERT_TRUE(StartCalculations("Profile_IC"));
        WaitForCalculations();
        EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
        const std::vector<std::string> report = window.Texts(Kind::Output);
        EXPECT_TRUE(HasLine(report, "Start diffusion calculations"));
        // The one line, or none, that names another analysis.
        std::vector<std::string> naming;
        for (const std::string& l : report)
            if (l.rfind("The previous result in LAST_RES.DAT was", 0) == 0) naming.push_back(l);
        EXPECT_EQ(naming, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

// A run stopped before its diffusion has no result: it leaves the tables
// and the previous result of the run before, and says whose result that is.
TEST_F(ProfileRun, ARunThatCalculatesNoProfileSaysThePreviousResultStays) {
    ASSERT_TRUE(StartCalculations("Profile_IC"));
    WaitForCalculations();
    const auto before = FolderBytes(dir);
    ASSERT_EQ(before.size(), 4u);  // both tables, calc_param and LAST_RES.DAT
    Profile_Assemblage.Name = "MI-8";
    StopAtLine stopper({"Start complete requilibration calculations"});
    TScopedWindowLink scoped(stopper);
    ASSERT_TRUE(StartCalculations("Profile_IC"));
    WaitForCalculations();
    const std::vector<std::string> report = stopper.Texts(Kind::Output);
    EXPECT_FALSE(HasLine(report, "Start diffusion calculations"));
    EXPECT_TRUE(HasLine(report, "No diffusion profile was calculated, so no result file was replaced: the tables of "
                                "the run before stay, and LAST_RES.DAT still holds the result of an earlier run, "
                                "calculated for MI-7."));
    EXPECT_TRUE(FolderBytes(dir) == before);
}

}  // namespace

namespace {

// The limits of 8,000,000 time steps and of 25,000 rim steps are ones a user
// reaches: with a tiny inclusion or an extent of re-equilibration near 100 %,
// with a rim step of 1e-6 from a parameter file. The box names the setting to
// change and sends no one to support.
TEST_F(ProfileRun, TheStepLimitsNameTheSettingToChange) {
    LowStepLimits low;
    TScopedWindowLink scoped(low);
    const std::string rimBox = "The number of rim steps exceeded 25,000. Either increase the rim step (\"step\" of "
                               "the parameter file) or decrease the cooling interval, and start again. Current "
                               "calculation aborted.";
    struct Case {
        const char* run;
        double TProfileParameters::*field;
        double value;
        std::string box;
    };
    const Case cases[] = {
        {"Profile_CR", &TProfileParameters::Cool_Rate, 1,
         "The number of time steps exceeded 8,000,000. Either increase the cooling rate or increase the inclusion "
         "radius, and start again. Current calculation aborted."},
        {"Profile_IC", &TProfileParameters::Reeq_Perc, 99,
         "The number of time steps exceeded 8,000,000. Either decrease the final re-equilibration (%) or increase "
         "the cooling interval, and start again. Current calculation aborted."},
        {"Profile_CR", &TProfileParameters::step, 1e-6, rimBox},
        {"Profile_IC", &TProfileParameters::step, 1e-6, rimBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        const TProfileParameters saved = Frac_Param.profile_conditions;
        Frac_Param.profile_conditions.*c.field = c.value;
        const bool rim = c.field == &TProfileParameters::step;
        low.timeSteps = rim ? 0 : 100;
        low.rimSteps = rim ? 300 : 0;
        low.Clear();
        ASSERT_TRUE(StartCalculations(c.run));
        WaitForCalculations();
        EXPECT_EQ(low.Texts(Kind::LineMessage), std::vector<std::string>{c.box});
        Frac_Param.profile_conditions = saved;
    }
}

}  // namespace

namespace {

// The shared redox engine keeps the composition sums of the last melt it was
// given, and in buffer mode the olivine routines take a melt's lg fO2 with
// the sums they find: the first pass of a run's redox iteration splits the
// melt's sulfur at the lg fO2 those of the run before give, and the damped
// iteration ends, within its accuracy, at a point that depends on where it
// started (Fo in the tenth digit). That is the one thing a run takes from the
// run before: with the engine's sums as they were, a run from the same
// previous result writes the same bytes whatever ran before it.
TEST_F(ProfileRun, ARunFromThePreviousResultTakesNothingButTheRedoxSumsFromTheRunBefore) {
    Profile_Assemblage.Data[0].Volatiles[vSminus].value = 1906;  // a sulfur split to iterate
    ASSERT_TRUE(StartCalculations("Profile_CR"));
    WaitForCalculations();
    ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const std::string previous = ReadBytes(LastResultPath(dir));
    // The page's melt as "Load the result of the last calculation" sets it:
    // the melt of line 1, with its Fe2O3.
    TLastResult last;
    ASSERT_TRUE(ReadLastResult(LastResultPath(dir), last));
    ASSERT_GT(last.Melt.Val[oFe2O3], 0);
    TAnalysis& melt = Profile_Assemblage.Data[0];
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = last.Melt.Val[i];
    for (int v = 1; v <= VolatilesNo; ++v) melt.Volatiles[v].value = last.Melt.Volatiles[v].value;
    struct Sums {
        double s, s1, s2;
    };
    const auto sums = [&] { return Sums{redox.sumFO2(), redox.sumFO2_1(), redox.sumFO2_2()}; };
    // Another run in between: instant cooling of another melt.
    const TAssemblage page = Profile_Assemblage;
    const auto runBetween = [&] {
        Profile_Assemblage = Inclusion("MI-8", 0, 0);
        Profile_Assemblage.Data[0].Val[oMgO] = 8;
        Profile_Assemblage.Data[0].Val[oCaO] = 14;
        Profile_Assemblage.Data[0].Volatiles[vSminus].value = 800;
        Frac_Param.profile_conditions.PreviousResult = false;
        ASSERT_TRUE(StartCalculations("Profile_IC"));
        WaitForCalculations();
        ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
        Profile_Assemblage = page;
    };
    const auto fromPrevious = [&](const Sums* start) {
        WriteBytes(LastResultPath(dir), previous);
        if (start) redox.RestoreSums(start->s, start->s1, start->s2);
        Frac_Param.profile_conditions.PreviousResult = true;
        window.Clear();
        EXPECT_TRUE(StartCalculations("Profile_CR"));
        WaitForCalculations();
        EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
        std::vector<std::string> files;
        for (const char* name : {"Klv_Otpt_PCR_COMP__.csv", "Klv_Otpt_PCR_COMP__EL.csv", "Klv_Otpt_PCR_PR.csv"})
            files.push_back(ReadBytes(dir.file(name)));
        files.push_back(ReadBytes(LastResultPath(dir)));
        return files;
    };
    const Sums afterFirst = sums();
    const std::vector<std::string> first = fromPrevious(nullptr);
    ASSERT_FALSE(first[0].empty());

    runBetween();
    const Sums afterBetween = sums();
    ASSERT_NE(afterBetween.s, afterFirst.s);
    const std::vector<std::string> again = fromPrevious(&afterFirst);
    ASSERT_EQ(again.size(), first.size());
    for (std::size_t f = 0; f < first.size(); ++f) EXPECT_TRUE(again[f] == first[f]) << f;
}

}  // namespace
