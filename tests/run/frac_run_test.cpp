// Whole crystallisation runs through the controller: the real worker with
// "Ford et al. 1983" olivine on three samples of a data file, writing the
// result files and reporting to the window.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/text_utils.h"
#include "core/window_link_recorder.h"
#include "engine/frac_thread.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"
#include "models/minerals/olivine.h"
#include "program/program_defaults.h"
#include "run/calc_thread.h"
#include "controller_run_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

TAssemblage Sample(const std::string& name, double MgO) {
    TAssemblage s;
    s.Name = name;
    TAnalysis melt = NewAnalysis("Melt", name);
    const double oxides[12] = {50.00, 1.00, 15.00, 0.00, 9.00, 0.10, MgO, 12.00, 2.50, 0.20, 0.10, 0.10};
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = oxides[i - 1];
    s.Data = {melt};
    return s;
}

class FracRun : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ShortOlivineRunSettings();
        Default_Assemblage = Sample("OnScreen", 10);
        DataFile_Assemblages = {Sample("S1", 10), Sample("S2", 9.5), Sample("S3", 11)};
    }
};

TEST_F(FracRun, ThreeSamplesOfADataFile) {
    ASSERT_TRUE(StartCalculations("Fractional"));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    EXPECT_EQ(FracThread, nullptr);

    const std::vector<std::string> report = window.Texts(Kind::Output);
    EXPECT_EQ(std::count(report.begin(), report.end(), "                    The final composition:"), 3);

    // One run description; the main tables with rows of the three samples in
    // order, each row as long as the header.
    EXPECT_EQ(Lines("Klv_Otpt_FRAC___calc_param.csv").at(1), "Modelling Crystallisation");
    for (const char* table : {"Klv_Otpt_FRAC__.csv", "Klv_Otpt_FRAC__EL.csv"}) {
        SCOPED_TRACE(table);
        const std::vector<std::string> rows = Lines(table);
        ASSERT_GE(rows.size(), 7u);
        const std::vector<std::string> header = Fields(rows[0], ';');
        EXPECT_EQ(header.back(), "Time");
        std::vector<std::string> samples;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const std::vector<std::string> f = Fields(rows[r], ';');
            ASSERT_EQ(f.size(), header.size()) << rows[r];
            if (samples.empty() || samples.back() != f.end()[-2]) samples.push_back(f.end()[-2]);
        }
        EXPECT_EQ(samples, (std::vector<std::string>{"S1", "S2", "S3"}));
        // The last row of the last sample: 3 % crystallised as olivine, within a step.
        const std::vector<std::string> last = Fields(rows.back(), ';');
        const auto column = [&](const char* label) {
            return last[static_cast<std::size_t>(std::find(header.begin(), header.end(), label) - header.begin())];
        };
        double cumulate = 0;
        ASSERT_TRUE(TryStrToFloat(column("Olv_%_cumulate"), cumulate, ','));
        EXPECT_GE(cumulate, 3.0);
        EXPECT_LT(cumulate, 3.5);
        EXPECT_EQ(column("Pressure(kbar)"), "0,001");  // the on-screen pressure, 1 bar in the run
    }
    EXPECT_TRUE(std::filesystem::exists(dir.file("Klv_Otpt_FRAC_Olv_CUM.csv")));
}

// "Ford et al. 1983" olivine that holds the run once a twentieth of sample
// S1's Mg has crystallised, until it is let go: the run is then in the middle
// of S1 however slowly the test's own thread runs.
struct OlivineHeldInS1 : TModelOlivine_Ford1983 {
    double firstMg = 0;
    std::atomic<bool> held{false}, released{false};
    double Residual(const TAssemblage& A, double T) override {
        const TAnalysis melt = GetPhaseAnalysis(A, "Melt");
        if (melt.Name == "S1") {
            if (firstMg == 0) firstMg = melt.Val[oMgO];
            if (melt.Val[oMgO] < 0.95 * firstMg && !released) {
                held = true;
                while (!released) std::this_thread::yield();
            }
        }
        return TModelOlivine_Ford1983::Residual(A, T);
    }
};

TEST_F(FracRun, InterruptedInTheMiddleOfTheFirstSample) {
    Frac_Param.stop_conditions.LastFrac = 90;  // far away
    OlivineHeldInS1 olivine;
    Fractionation_Models[phOlivine] = &olivine;
    ASSERT_TRUE(StartCalculations("Fractional"));
    while (!olivine.held && CalculationsActive()) std::this_thread::yield();
    const bool held = olivine.held;
    const bool startedAgain = held && StartCalculations("Fractional");
    InterruptCalculations();
    olivine.released = true;
    WaitForCalculations();
    Fractionation_Models[phOlivine] = nullptr;
    ASSERT_TRUE(held);
    EXPECT_FALSE(startedAgain);
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{"Calculations terminated"});
    for (const char* table : {"Klv_Otpt_FRAC__.csv", "Klv_Otpt_FRAC__EL.csv"}) {
        const std::vector<std::string> rows = Lines(table);
        ASSERT_GE(rows.size(), 2u) << table;  // the header and S1's first rows
        const std::size_t fields = Fields(rows.at(0), ';').size();
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const std::vector<std::string> f = Fields(rows[r], ';');
            ASSERT_EQ(f.size(), fields) << rows[r];
            EXPECT_EQ(f.end()[-2], "S1");
        }
    }
}

// "Ford et al. 1983" olivine that finds no liquidus for the melt of sample S1
// once a little of its Mg has crystallised.
struct OlivineWithoutLiquidusForS1 : TModelOlivine_Ford1983 {
    double firstMg = 0;
    double Residual(const TAssemblage& A, double T) override {
        const TAnalysis melt = GetPhaseAnalysis(A, "Melt");
        if (melt.Name == "S1") {
            if (firstMg == 0) firstMg = melt.Val[oMgO];
            if (melt.Val[oMgO] < 0.97 * firstMg) return 1.0;  // positive everywhere: no root
        }
        return TModelOlivine_Ford1983::Residual(A, T);
    }
};

TEST_F(FracRun, ASampleThatCanNoLongerCrystalliseStopsAndTheSeriesGoesOn) {
    OlivineWithoutLiquidusForS1 olivine;
    Fractionation_Models[phOlivine] = &olivine;
    ASSERT_TRUE(StartCalculations("Fractional"));
    WaitForCalculations();
    Fractionation_Models[phOlivine] = nullptr;
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const std::vector<std::string> report = window.Texts(Kind::Output);
    const auto stop = std::find_if(report.begin(), report.end(), [](const std::string& line) {
        return line.rfind("Sample \"S1\": no liquidus temperature of Olivine was found with the model \"Ford et al. "
                          "1983\" at ",
                          0) == 0;
    });
    ASSERT_NE(stop, report.end());
    EXPECT_EQ(std::count(report.begin(), report.end(), "                    The final composition:"), 3);
    // The rows of S1 up to its stop stay; S2 and S3 run to their stop condition.
    const std::vector<std::string> rows = Lines("Klv_Otpt_FRAC__.csv");
    ASSERT_GE(rows.size(), 2u);
    const std::vector<std::string> header = Fields(rows[0], ';');
    const auto cumulate = static_cast<std::size_t>(
        std::find(header.begin(), header.end(), "Olv_%_cumulate") - header.begin());
    std::vector<std::string> samples;
    std::vector<double> lastCumulate;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string> f = Fields(rows[r], ';');
        ASSERT_EQ(f.size(), header.size()) << rows[r];
        if (samples.empty() || samples.back() != f.end()[-2]) {
            samples.push_back(f.end()[-2]);
            lastCumulate.push_back(0);
        }
        ASSERT_TRUE(TryStrToFloat(f[cumulate], lastCumulate.back(), ','));
    }
    EXPECT_EQ(samples, (std::vector<std::string>{"S1", "S2", "S3"}));
    ASSERT_EQ(lastCumulate.size(), 3u);
    EXPECT_GT(lastCumulate[0], 0.0);
    EXPECT_LT(lastCumulate[0], 3.0);
    EXPECT_GE(lastCumulate[1], 3.0);
    EXPECT_GE(lastCumulate[2], 3.0);
}

}  // namespace

namespace {

TAssemblage Andesite(const std::string& name) {
    TAssemblage s;
    s.Name = name;
    s.Data = {Melt(name, {58.5, 0.9, 17.0, 2.0, 4.5, 0.12, 3.5, 7.0, 3.6, 1.5, 0.2, 0.0})};
    return s;
}

// Olivine alone, far below any real liquidus, takes the melt's MgO and then
// its FeO. Once the melt cannot supply the olivine its model gives, the run
// stops; up to there every step's olivine, as written, went to the cumulate.
TEST_F(FracRun, TheCumulateIsTheSumOfTheWrittenOlivineUntilTheMeltRunsOut) {
    struct Case {
        const char* model;
        bool closedRedox;
    };
    for (const Case& c : {Case{"Sobolev & Slutsky 1984", false}, Case{"Danyushevsky 2001", true}}) {
        SCOPED_TRACE(c.model);
        Fractionation_Models[phOlivine] = PhaseModels(phOlivine).getModelByName(c.model);
        ASSERT_NE(Fractionation_Models[phOlivine], nullptr);
        Frac_Param.fugacity.buffer = !c.closedRedox;
        Frac_Param.fugacity.Fe3_separate = c.closedRedox;
        Frac_Param.CalcStep = 0.1;
        Frac_Param.stop_conditions.LastFrac = 50;
        Frac_Param.output_conditions.IntofFrac = 1e-9;  // every step is written
        Options.WholeFile = false;
        Default_Assemblage = Andesite("And");
        window.Clear();
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
        ASSERT_TRUE(StartCalculations("Fractional"));
        WaitForCalculations();
        EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
        const std::vector<std::string> report = window.Texts(Kind::Output);
        EXPECT_NE(std::find_if(report.begin(), report.end(),
                               [](const std::string& l) {
                                   return l.rfind("Sample \"And\": the melt holds too little FeO for Olivine at ", 0) ==
                                              0 &&
                                          l.find(" % crystallisation: the melt can no longer crystallise Olivine. "
                                                 "Calculation stopped.") != std::string::npos;
                               }),
                  report.end());

        // Olivine written at each step and the cumulate after it, in oxide wt%;
        // the melt's share of the initial mass gives each step's amount.
        const auto held = CsvRecords(ReadBytes(dir.file("Klv_Otpt_FRAC_Olv_MAG.csv")), ';');
        const auto cumulate = CsvRecords(ReadBytes(dir.file("Klv_Otpt_FRAC_Olv_CUM.csv")), ';');
        ASSERT_GT(held.size(), 100u);
        const auto& header = held[0];
        const auto meltColumn = static_cast<std::size_t>(
            std::find_if(header.begin(), header.end(),
                         [](const std::string& f) { return Trim(f) == "Melt fraction wt%"; }) -
            header.begin());
        ASSERT_LT(meltColumn, held[0].size());
        const auto number = [](const std::string& f) {
            double x = 0;
            EXPECT_TRUE(TryStrToFloat(f, x, ',')) << f;
            return x;
        };
        // The final output repeats the cumulate of the last step.
        double melt = 100;
        std::size_t h = 1;
        std::vector<double> sum(static_cast<std::size_t>(ElementsNo), 0.0);
        double largest = 0;
        for (std::size_t r = 1; r < cumulate.size(); ++r) {
            const double now = number(cumulate[r][meltColumn]);
            if (now != melt) {
                ASSERT_LT(h, held.size());
                ASSERT_EQ(held[h][meltColumn], cumulate[r][meltColumn]);
                ASSERT_LT(now, melt) << r;
                for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += (melt - now) * number(held[h][k]);
                melt = now;
                ++h;
            }
            for (std::size_t k = 0; k < sum.size(); ++k)
                largest = std::max(largest, std::fabs(number(cumulate[r][k]) * (100 - melt) - sum[k]) / (100 - melt));
        }
        EXPECT_EQ(h, held.size());
        EXPECT_LT(largest, 1e-3);  // wt% of the cumulate
        EXPECT_LT(melt, 90.0);     // the run came far
    }
}

}  // namespace
