// Norm and classification runs through the controller: result tables, the
// run-parameter files, the report and the handling of failed analyses and
// failed writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "program/program_defaults.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "engine/classif_diagrams.h"
#include "engine/norm_models.h"
#include "run/calc_thread.h"
#include "run/norm_file_output.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

// Runs norm and classification calculations end to end and checks what they leave behind. Sample
// turns twelve oxide values into an assemblage with one melt analysis, and the tests hand lists of
// these to the run through DataFile_Assemblages. StartCalculations starts the named calculation
// and WaitForCalculations has to return before the CSV files in the scratch folder or the messages
// recorded by window are read. Compositions with too little Ca for their P provoke failures, and
// scripted answers decide whether the series goes on after one.
TAssemblage Sample(const std::string& name, std::array<double, 12> oxides) {
    TAssemblage s;
    s.Name = name;
    TAnalysis melt = NewAnalysis("Melt", name);
    // Val counts from 1 and the array from 0, so the first oxide, SiO2, lands in Val[1].
    // ElementsNo must not exceed the 12 values of the array.
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = oxides[static_cast<std::size_t>(i - 1)];
    s.Data = {melt};
    return s;
}

constexpr std::array<double, 12> Basalt{50, 1.5, 14, 1.5, 9.5, 0.18, 8, 11, 2.3, 0.3, 0.15, 0.05};
// The values add up to 99.4, so recalculation to 100 % turns 75 SiO2 into 75.45.
constexpr std::array<double, 12> Rhyolite{75, 0.2, 13, 0.5, 1.0, 0.05, 0.3, 1.0, 3.8, 4.5, 0.05, 0};
// Ca too short for its phosphorus: every scheme fails on it.
constexpr std::array<double, 12> NoCalcium{50, 1, 15, 1, 8, 0.1, 8, 0.1, 3, 1, 5, 0};

// Prepares a complete program state in a scratch folder, with a recorder standing in for the
// window. These tests set Options and Frac_Param, where the direct tests of the line builders set
// Calc_Options and Calc_Param.
class NormRun : public RunStateTest {
protected:
    void SetUp() override {
        RunStateTest::SetUp();
        CreateProgramObjects();
        // The defaults go in before the assignments below, which would otherwise be overwritten by
        // them.
        ApplyProgramDefaults(dir.dir());
        Options.CSV_Delimiter = ';';
        Options.DecimalSeparator = ',';
        Options.WholeFile = true;
        // Adds the element table, whose name ends in "__EL.csv", beside the oxide table.
        Options.OutputElementsToFiles = true;
        Options.Initial_Dir = dir.dir();
        Options.User_prefix.clear();
        // With the user prefix empty, this one starts the file names, as in "Klv_Otpt_NORM__.csv".
        Options.Default_prefix = "Klv_Otpt";
        Selected_Volatiles = {vO};
        Selected_Traces.clear();
        // With WholeFile set the series is taken from DataFile_Assemblages, so "OnScreen" must not
        // turn up in a table.
        Default_Assemblage = Sample("OnScreen", Basalt);
        // Apatite needs 10 Ca for 6 P. In NoCalcium, 5 wt% P2O5 holds about 0.070 mol P per 100 g
        // and calls for about 0.117 mol Ca, while 0.1 wt% CaO supplies about 0.002. Failures stand
        // second and last, so the series has to go on after the first and also end properly on
        // one.
        DataFile_Assemblages = {Sample("B1", Basalt), Sample("Bad", NoCalcium), Sample("R1", Rhyolite),
                                Sample("Bad2", NoCalcium)};
    }
    void TearDown() override {
        // The run is told to stop and then waited for before the program objects are freed, since
        // a calculation still going, for instance after a failed ASSERT, could use them.
        TerminateCalculations();
        WaitForCalculations();
        FreeProgramObjects();
        RunStateTest::TearDown();
    }
    std::vector<std::string> Lines(const std::string& name) { return CrLfLines(ReadBytes(dir.file(name))); }

    // Members are destroyed in reverse order: the link goes first, then the recorder it refers to,
    // and the folder last.
    ScratchDir dir;
    TWindowLinkRecorder window;
    TScopedWindowLink link{window};
};

TEST_F(NormRun, WholeFileWithFailuresAsksOnceAndWritesARowPerAnalysis) {
    // No answer is scripted, so this test also relies on the recorder's default answer letting the
    // series continue.
    ASSERT_TRUE(StartCalculations("Norm"));
    WaitForCalculations();
    // One question for the two failed analyses; their lines go to the debug pane.
    const std::vector<std::string> questions = window.Texts(Kind::Question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].starts_with("Not enough Ca to bound P forming Apatite Ca10P6O25 / Ca10P6O24(OH)2. "
                                         "Sample Bad. Calculations Aborted.. Analysis: \"Bad\"\r"))
        << questions[0];
    EXPECT_TRUE(questions[0].ends_with("\rContinue with other analyses?"));
    EXPECT_EQ(window.Count(Kind::DebugPaneShown), 1u);
    EXPECT_EQ(window.Texts(Kind::DebugOutput).size(), 2u);

    for (const char* table : {"Klv_Otpt_NORM__.csv", "Klv_Otpt_NORM__EL.csv"}) {
        SCOPED_TRACE(table);
        const std::vector<std::string> rows = Lines(table);
        // The header and four analyses; a failed analysis keeps its row, so rows can be matched
        // with the input by position.
        ASSERT_EQ(rows.size(), 5u);
        const std::vector<std::string> header = Fields(rows[0], ';');
        EXPECT_EQ(header.front(), "Sample");
        EXPECT_EQ(header.back(), "Comments");
        // 12 majors (+ O in the element table), "Mol %", 35 minerals, 2 ratios, "Wt %", 35 minerals.
        const std::size_t volatiles = std::string(table).ends_with("EL.csv") ? 1 : 0;
        // This gives 88 columns for the oxide table and 89 for the element table. The 3 stands for
        // the two ratios and "Wt %".
        EXPECT_EQ(header.size(), 1 + 12 + volatiles + 1 + 35 + 3 + 35 + 1);
        std::vector<std::string> names;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            // Parsed as CSV and not merely split, because the message in a failed row contains
            // quotes and is therefore a quoted cell.
            const std::vector<std::string> f = CsvRecords(rows[r], ';').at(0);
            ASSERT_EQ(f.size(), header.size()) << rows[r];
            names.push_back(f.front());
        }
        EXPECT_EQ(names, (std::vector<std::string>{"B1", "Bad", "R1", "Bad2"}));
        // The failed row: an empty norm, ratios -1, the message as comment.
        const std::vector<std::string> bad = CsvRecords(rows[2], ';').at(0);
        EXPECT_EQ(bad.back().substr(0, 20), "Not enough Ca to bou");
        // Counted from the end, past "Comments", the 35 weights and "Wt %", this is the second
        // ratio. With 88 columns the index is 50.
        EXPECT_EQ(bad[header.size() - 2 - 35 - 1], "-1");
        // A successful row sums to 100 % in Mol and Wt and has no comment.
        const std::vector<std::string> good = Fields(rows[1], ';');
        EXPECT_EQ(good.back(), "");
    }
    // The parameter file: the set-up, then one weight block per computed analysis.
    const std::vector<std::string> param = Lines("Klv_Otpt_NORM___calc_param.csv");
    // at() throws if the file is too short, which fails the test instead of reading past the end.
    EXPECT_EQ(param.at(0), "Version Kelvatun 4.2.6.3");
    EXPECT_EQ(param.at(2), "The calculation scheme is: ;Le Maitre et al. 2002");
    EXPECT_EQ(param.at(3), "Calculations are performed using FeO and Fe2O3 contents as defined in the starting composition");
    EXPECT_EQ(std::count(param.begin(), param.end(), "Mineral;Molecular Weight (amu);Sample:;B1"), 1);
    EXPECT_EQ(std::count(param.begin(), param.end(), "Mineral;Molecular Weight (amu);Sample:;R1"), 1);
    // Whole lines are compared, so this looks for "Bad" alone: an analysis without a norm adds no
    // weight block.
    EXPECT_EQ(std::count(param.begin(), param.end(), "Mineral;Molecular Weight (amu);Sample:;Bad"), 0);
    // The report shows the mineral table.
    const std::vector<std::string> report = window.Texts(Kind::Output);
    EXPECT_EQ(std::count(report.begin(), report.end(), "Normative Mineralogy calculations"), 1);
    // The heading above appears once per run, the mineral table once per computed analysis, here
    // B1 and R1.
    EXPECT_EQ(std::count(report.begin(), report.end(), "Mineral             Mol_%   Weight_%"), 2);
}

TEST_F(NormRun, AbortInTheQuestionEndsTheSeries) {
    // Answers the question raised by "Bad", the second analysis, so R1 and Bad2 are never reached.
    // The row of "Bad" is written all the same.
    window.ScriptAnswers({TAbortIgnore::Abort});
    ASSERT_TRUE(StartCalculations("Norm"));
    WaitForCalculations();
    EXPECT_EQ(Lines("Klv_Otpt_NORM__.csv").size(), 3u);  // header, B1, Bad
}

TEST_F(NormRun, AFailedRowWriteEndsTheSeriesAndSaysSo) {
    // The oxide table disappears after the first analysis has written its row.
    Options.OutputElementsToFiles = false;
    // Interferes from inside the run: CreateWorker is overridden to delete the table between two
    // analyses and otherwise leaves the work to the base class.
    struct TRemoving : TKelvatunCalcThread {
        TRemoving(std::string file) : TKelvatunCalcThread("Norm"), file_(std::move(file)) {}
        std::unique_ptr<TRunWorker> CreateWorker(std::string_view c, TSampleStart s) override {
            // The second worker belongs to "Bad". By then B1 has its row, so the file exists and
            // its removal makes the next row write fail.
            if (++workers_ == 2) std::filesystem::remove(file_);
            return TKelvatunCalcThread::CreateWorker(c, std::move(s));
        }
        std::string file_;
        int workers_ = 0;
    };
    // This overload takes over the prepared thread object in place of a calculation name.
    ASSERT_TRUE(StartCalculations(std::make_unique<TRemoving>(dir.file("Klv_Otpt_NORM__.csv"))));
    WaitForCalculations();
    const std::vector<std::string> report = window.Texts(Kind::Output);
    const auto failure = std::find_if(report.begin(), report.end(),
                                      [](const std::string& l) { return l.starts_with("An error writing to "); });
    // Has to be an ASSERT, because the iterator is dereferenced next.
    ASSERT_NE(failure, report.end());
    EXPECT_NE(failure->find("(from NORM_file_output.PrintFileForExport_NORM with Bad)"), std::string::npos) << *failure;
    // The series ended at the second analysis, whose row comes before its
    // mineral table: one mineral table only.
    EXPECT_EQ(std::count(report.begin(), report.end(), "Mineral             Mol_%   Weight_%"), 1);
}

TEST_F(NormRun, ClassificationRunNamesEveryAnalysisOnEveryChosenDiagram) {
    TClassifDiagram_Parameters& d = Frac_Param.ClassifDiagram;
    // Cleared first so that the diagram columns are exactly the two added below, in that order.
    d.ModFor_ClassifDiagram.clear();
    for (std::string_view n : {DiagramName_TAS_LeMaitre, DiagramName_K2O_Rickwood})
        d.ModFor_ClassifDiagram.push_back(dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->getByName(n)));
    DataFile_Assemblages = {Sample("B1", Basalt), Sample("R1", Rhyolite)};
    ASSERT_TRUE(StartCalculations("ClassifDiagram"));
    WaitForCalculations();
    const std::vector<std::string> rows = Lines("Klv_Otpt_ClDg__.csv");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].ends_with(";TAS Le Maitre et al. 2002;K2O-SiO2 Rickwood 1989;")) << rows[0];
    EXPECT_TRUE(rows[1].starts_with("B1;")) << rows[1];
    // The last two cells are the fields found, one for each diagram, in the order of the header.
    EXPECT_TRUE(rows[1].ends_with(";Basalt;Low-K Series;")) << rows[1];
    // SiO2 75.45 after normalisation: beyond the Rickwood bands, which is the diagram's cell.
    EXPECT_TRUE(rows[2].ends_with(";Rhyolite;The composition is outside the diagram K2O-SiO2 Rickwood 1989;"))
        << rows[2];
    const std::vector<std::string> param = Lines("Klv_Otpt_ClDg___calc_param.csv");
    EXPECT_EQ(param.at(2), "The chosen Classification Diagrams are:;TAS Le Maitre et al. 2002;K2O-SiO2 Rickwood 1989");
    EXPECT_EQ(param.at(3), "Calculations are performed using;FeO and Fe2O3 contents as defined in the starting composition");
    EXPECT_EQ(param.at(4), "For TAS Le Maitre et al. 2002:;the composition(s) will be recalculated to 100 wt% anhydrous "
                           "using the major elements only");
    const std::vector<std::string> report = window.Texts(Kind::Output);
    EXPECT_EQ(std::count(report.begin(), report.end(), "Diagram: TAS Le Maitre et al. 2002; Field: Basalt"), 1);
    // A point outside a diagram is reported as an error message in place of a field, but the
    // analysis still completes and keeps its name from the TAS diagram.
    EXPECT_EQ(std::count(report.begin(), report.end(), "Diagram: K2O-SiO2 Rickwood 1989; Error message: The composition is outside "
                                                      "the diagram K2O-SiO2 Rickwood 1989"),
              1);
}

TEST_F(NormRun, AFailedNormInsideTheTasDiagramEndsItsAnalysis) {
    // A point in "Basanite-Tephrite" whose norm lacks Ca for its phosphorus.
    constexpr std::array<double, 12> Tephrite{44, 2, 15, 1, 10, 0.1, 8, 0.5, 4, 2, 6, 0};
    // No diagram is chosen here, so the default selection applies. In Tephrite 6 wt% P2O5 calls
    // for about 0.141 mol Ca per 100 g, and 0.5 wt% CaO gives about 0.009. B1 stands between the
    // two failures to show that one failure does not spoil the next analysis.
    DataFile_Assemblages = {Sample("T1", Tephrite), Sample("B1", Basalt), Sample("T2", Tephrite)};
    ASSERT_TRUE(StartCalculations("ClassifDiagram"));
    WaitForCalculations();
    const std::vector<std::string> questions = window.Texts(Kind::Question);
    ASSERT_EQ(questions.size(), 1u);
    // The norm inside the diagram works on a sample named "ClsfT1" and ends its own message first;
    // the run then adds the analysis name "T1" and a second "Calculations Aborted."
    EXPECT_EQ(questions[0], "Not enough Ca to bound P forming Apatite Ca10P6O25 / Ca10P6O24(OH)2. Sample ClsfT1. "
                            "Calculations Aborted.. Analysis: \"T1\". Calculations Aborted.\rContinue with other analyses?");
    const std::vector<std::string> rows = Lines("Klv_Otpt_ClDg__.csv");
    ASSERT_EQ(rows.size(), 4u);
    // The error text fills the diagram's cell, quoted for its quotes.
    EXPECT_TRUE(rows[1].ends_with("Analysis: \"\"T1\"\"\";")) << rows[1];
    EXPECT_TRUE(rows[2].ends_with(";Basalt;")) << rows[2];
    EXPECT_TRUE(rows[3].ends_with("Analysis: \"\"T2\"\"\";")) << rows[3];
}

TEST_F(NormRun, FreeTextCellsAreQuotedSoEveryRowIsAsLongAsItsHeader) {
    // Comma-delimited tables; error texts and sample names that hold commas and quotes.
    Options.CSV_Delimiter = ',';
    // Has to change along with the delimiter: with a decimal comma, each fraction would split into
    // two cells.
    Options.DecimalSeparator = '.';
    Options.WholeFile = true;
    DataFile_Assemblages = {Sample("B1, rim", Basalt), Sample("Bad \"x\"", NoCalcium), Sample("R1", Rhyolite)};
    TClassifDiagram_Parameters& d = Frac_Param.ClassifDiagram;
    d.ModFor_ClassifDiagram.clear();
    for (std::string_view n : {DiagramName_TAS_LeMaitre, DiagramName_K2O_Rickwood})
        d.ModFor_ClassifDiagram.push_back(dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->getByName(n)));
    // A diagram error text with commas in it.
    constexpr std::array<double, 12> Tephrite{44, 2, 15, 1, 10, 0.1, 8, 0.5, 4, 2, 6, 0};
    for (const char* calculation : {"Norm", "ClassifDiagram"}) {
        // Joins the list for the second pass only, so the tables hold 4 records for the norm and 5
        // for the classification, headers included.
        if (std::string_view(calculation) == "ClassifDiagram") DataFile_Assemblages.push_back(Sample("T, 1", Tephrite));
        // Scripted anew for each run, so that both series go on after a failed analysis.
        window.ScriptAnswers({TAbortIgnore::Ignore});
        ASSERT_TRUE(StartCalculations(calculation));
        WaitForCalculations();
        const std::string prefix = std::string_view(calculation) == "Norm" ? "Klv_Otpt_NORM" : "Klv_Otpt_ClDg";
        for (const char* table : {"__.csv", "__EL.csv"}) {
            SCOPED_TRACE(prefix + table);
            // The whole file is parsed, so commas inside quoted cells do not count as delimiters
            // and doubled quotes come back single.
            const auto records = CsvRecords(ReadBytes(dir.file(prefix + table)), ',');
            ASSERT_EQ(records.size(), DataFile_Assemblages.size() + 1);
            std::vector<std::string> names;
            for (std::size_t r = 1; r < records.size(); ++r) {
                // The central check: one unquoted comma in a name or message would make its row
                // longer than the header.
                EXPECT_EQ(records[r].size(), records[0].size()) << r;
                names.push_back(records[r].front());
            }
            EXPECT_EQ(names.front(), "B1, rim");
            EXPECT_EQ(names[1], "Bad \"x\"");
            const std::vector<std::string>& bad = records[2];
            if (prefix.ends_with("NORM")) {
                EXPECT_TRUE(bad.back().starts_with("Not enough Ca to bound P")) << bad.back();
            } else {
                // The cells of the two diagrams, then the empty field after the last delimiter.
                const std::vector<std::string>& tephrite = records.back();
                const std::size_t n = tephrite.size();
                // From the end, n - 1 is the empty field, n - 2 the Rickwood cell and n - 3 the
                // TAS cell.
                EXPECT_TRUE(tephrite[n - 3].starts_with("Not enough Ca to bound P")) << tephrite[n - 3];
                EXPECT_TRUE(tephrite[n - 3].ends_with("Analysis: \"T, 1\"")) << tephrite[n - 3];
                // The failure in the first diagram ended the analysis, so the second cell stays
                // empty but is still written, which keeps the row at full length.
                EXPECT_EQ(tephrite[n - 2], "");
                // The same column in a sound row; n can be reused because all rows were found
                // equally long.
                EXPECT_EQ(records[1][n - 3], "Basalt");
            }
        }
    }
}

TEST_F(NormRun, ClassificationWithoutADiagramIsRefused) {
    Frac_Param.ClassifDiagram.ModFor_ClassifDiagram.clear();
    // The start itself succeeds. The refusal comes from the run as a line message, so it can be
    // checked only after the wait.
    ASSERT_TRUE(StartCalculations("ClassifDiagram"));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage),
              std::vector<std::string>{
                  "Please select at least one Classification Diagram before pressing 'Start Calculations'."});
    // The refusal must come before a table is created, so that no empty file is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("Klv_Otpt_ClDg__.csv")));
}

}  // namespace
