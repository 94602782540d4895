// The "Olivine MI" page: its two modes, the box that reloads the starting
// melt of the profile runs from the previous result, what the runs hand over,
// and the profile runs started from it.

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/program_state.h"
#include "core/text_utils.h"
#include "core/window_link.h"
#include "dialog_test_support.h"
#include "files/parameter_file.h"
#include "files/text_file.h"
#include "models/melt/oxidation_state.h"
#include "support/scratch_dir.h"
#include "ui/olivine_mi_hooks.h"

namespace klv::test {
namespace {

class OlivineMIPageTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        Options.Initial_Dir = dir.dir();
        Selected_Volatiles = {vO};
        Selected_Traces = {};
        QObject::connect(window.get(), &Tfrm_main::runFinished, [this] { ++finishedRuns; });
    }
    // The page in profile mode, on screen.
    void ShowProfiles() {
        auto* engine = Control<QTabWidget>("engine");
        for (int i = 0; i < engine->count(); ++i)
            if (engine->tabText(i) == "Olivine MI") engine->setCurrentIndex(i);
        Control<QAbstractButton>("ironloss_profile")->click();
    }
    // A short cooling-rate run: two steps of 10 degrees.
    static void ShortCoolingRateRun() {
        TProfileParameters& pc = Frac_Param.profile_conditions;
        pc.InstantCooling = false;
        pc.Cool_int = 20;
        pc.size = 50;
        pc.step = 0.002;
        pc.Reeq_Perc = 20;
        pc.Cool_Rate = 100;
        pc.DoReheating = false;
        Options.CSV_Delimiter = ';';
        Options.DecimalSeparator = '.';
    }
    // Presses Start and waits for the run to end.
    bool Run() {
        const int runs = finishedRuns + 1;
        PressMouse(Control<QPushButton>("start_calculations"));
        return WaitUntil([&] { return finishedRuns >= runs; }, 600000);
    }
    QStringList Boxes() { return dialogs.Information(); }
    ScratchDir dir;
    int finishedRuns = 0;
};

// A previous result as a run leaves it: the first point, then the melt of
// line 1 (12 oxides and O, summing to 100 wt%) and its name; line 2 names the
// analysis again, line 3 records the selection; twelve points 1 micron apart.
std::string LastResult(double FirstRadius) {
    std::string bytes;
    for (int k = 0; k < 12; ++k) {
        std::ostringstream line;
        line.precision(15);
        line << FirstRadius + k << ' ' << 9.1 + 0.05 * k;
        if (k == 0) line << " 51.95 1 15 1 8 0.1 9 11 2.5 0.3 0.1 0.05 0 MI 7";
        if (k == 1) line << " MI 7";
        if (k == 2) line << " selection: O";
        bytes += line.str() + "\r\n";
    }
    return bytes;
}

// The lines of a file written with CR LF.
std::vector<std::string> CrLfLines(const std::string& Bytes) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (std::size_t end; (end = Bytes.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(Bytes.substr(pos, end - pos));
    return lines;
}

// The field of a result table's row under a label of its header.
std::string Field(const std::vector<std::string>& Table, std::size_t Row, std::string_view Label) {
    auto fields = [](const std::string& line) {
        std::vector<std::string> f;
        std::stringstream in(line);
        for (std::string x; std::getline(in, x, ';');) f.emplace_back(Trim(x));
        return f;
    };
    const std::vector<std::string> labels = fields(Table.at(0)), values = fields(Table.at(Row));
    const auto at = std::find(labels.begin(), labels.end(), Label);
    const std::size_t i = static_cast<std::size_t>(at - labels.begin());
    if (at == labels.end() || i >= values.size()) {
        ADD_FAILURE() << "no field " << Label << " in row " << Row << " of " << Table.at(0);
        return {};
    }
    return values[i];
}

// The iron-loss run handed the profile page a basalt with H2O, CO2, S, Cl
// and F; opening a data file without volatiles leaves none selected. The
// profile run computes with the melt the page shows, as it does while the
// basalt's own data file is open: the same table, every volatile with its
// column, none of their mass turned into O. So does the run from the
// previous result.
TEST_F(OlivineMIPageTest, AProfileRunComputesWithTheMeltThePageShows) {
    TAnalysis melt = NewAnalysis("Melt", "basalt");
    const double oxides[12] = {50.00, 1.00, 15.00, 0.00, 9.00, 0.10, 10.0, 12.00, 2.50, 0.20, 0.10, 0.10};
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = oxides[i - 1];
    TAnalysis dry = melt;
    melt.Volatiles[vH].value = 3.34;
    melt.Volatiles[vCplus].value = 1906;
    melt.Volatiles[vSminus].value = 1906;
    melt.Volatiles[vCl].value = 857.69;
    melt.Volatiles[vF].value = 476.50;
    ApplyProfileHandOver(window.get(), melt, "basalt");
    Frac_Param.profile_conditions.DoReheating = false;
    ShortCoolingRateRun();
    ShowProfiles();
    EXPECT_EQ(Control<TStringGrid>("profile_H2O_6")->Cells(0, 1), "3.34");
    // The sample on screen and the selection its data file gives.
    struct Screen {
        const TAnalysis* melt;
        std::vector<int> volatiles;
    };
    const Screen screens[2] = {{&melt, {vH, vCplus, vSminus, vSplus, vCl, vF}}, {&dry, {}}};
    std::string previous;
    for (bool fromPrevious : {false, true}) {
        SCOPED_TRACE(fromPrevious ? "from the previous result" : "from scratch");
        std::vector<std::string> tables[2];
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "the basalt's data file" : "a data file without volatiles");
            Default_Assemblage.Data.at(0) = *screens[i].melt;
            Selected_Volatiles = screens[i].volatiles;
            Selected_Traces = {};
            window->UpdateComponents(false);
            if (fromPrevious) {
                WriteBytes(dir.file("LAST_RES.DAT"), previous);
                Control<QAbstractButton>("UseLast")->click();
                ASSERT_TRUE(Frac_Param.profile_conditions.PreviousResult) << Boxes().join("|").toStdString();
                EXPECT_GT(Control<TStringGrid>("profile_H2O_6")->Cells(4, 1).toDouble(), 800);  // Cl, ppm
            }
            // The redox engine keeps the sums of the last melt it was given,
            // and the first lg fO2 of a run in buffer mode is taken with them:
            // every run here starts with those of a new engine.
            OxidationState->RestoreSums(0, 0, 0);
            ASSERT_TRUE(Run());
            EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join("|").toStdString();
            // The result files of the default prefix go to the program's folder.
            tables[i] = CrLfLines(ReadBytes(dir.file("Klv_Otpt_PCR_COMP__.csv")));
            if (!fromPrevious) previous = ReadBytes(dir.file("LAST_RES.DAT"));
        }
        ASSERT_EQ(tables[0].size(), 4u);  // the trapped melt and two steps
        ASSERT_EQ(tables[1].size(), tables[0].size());
        for (std::size_t r = 1; r < tables[0].size(); ++r)
            for (const char* label : {"T(oC)", "FeO", "MgO", "Fo", "H2O_wt%", "CO2_ppm", "FeS_ppm", "Cl_ppm", "F_ppm",
                                      "O_wt%"})
                EXPECT_EQ(Field(tables[1], r, label), Field(tables[0], r, label)) << label << " in row " << r;
        EXPECT_EQ(tables[1], tables[0]);  // and every other column too
        // No oxygen is left over (that of 3.34 wt% H2O alone would be 2.97 wt%).
        for (std::size_t r = 1; r < tables[1].size(); ++r) EXPECT_EQ(Field(tables[1], r, "O_wt%"), "0") << r;
    }
}

// "Reconstruct MI composition" and "Model diffusion profiles" are a pair: a
// click on the checked one leaves it checked, and Start runs the calculation
// the page shows.
TEST_F(OlivineMIPageTest, TheModeButtonsStayAPair) {
    auto shared = std::make_shared<TFakeController::TShared>();
    window->SetRunControllerFactory(FakeFactory(shared, {}));
    ShortCoolingRateRun();
    ShowProfiles();
    auto* ironloss = Control<QAbstractButton>("ironloss");
    auto* profiles = Control<QAbstractButton>("ironloss_profile");
    ASSERT_TRUE(Control<QAbstractButton>("MI_Cooling_check")->isChecked());  // a radio button of the same page
    struct Step {
        QAbstractButton* clicked;
        bool profile;
        const char* option;
    };
    for (const Step& s : {Step{ironloss, false, "IronLoss"}, Step{ironloss, false, "IronLoss"},
                          Step{profiles, true, "Profile_CR"}, Step{profiles, true, "Profile_CR"},
                          Step{ironloss, false, "IronLoss"}}) {
        SCOPED_TRACE(s.clicked->text().toStdString());
        s.clicked->click();
        EXPECT_TRUE(s.clicked->isChecked());
        EXPECT_NE(ironloss->isChecked(), profiles->isChecked());
        EXPECT_EQ(!Control<QWidget>("Profile_comp_groupbox")->isHidden(), s.profile);
        EXPECT_EQ(!Control<QWidget>("Incl_comp_GroupBox")->isHidden(), !s.profile);
        EXPECT_TRUE(Control<QAbstractButton>("MI_Cooling_check")->isChecked());
        ASSERT_TRUE(Run());
        EXPECT_EQ(shared->lastOption, s.option);
    }
}

// A start refused for its settings keeps "Load the result of the last
// calculation": the next start continues the previous result. Only a file
// refused as damaged clears the tick.
TEST_F(OlivineMIPageTest, ARefusedStartKeepsTheTickAndADamagedFileClearsIt) {
    WriteBytes(dir.file("LAST_RES.DAT"), LastResult(40));
    ShortCoolingRateRun();
    ShowProfiles();
    auto* box = Control<QAbstractButton>("UseLast");
    box->click();
    ASSERT_TRUE(Frac_Param.profile_conditions.PreviousResult) << Boxes().join("|").toStdString();
    Frac_Param.profile_conditions.Cool_int = 5;
    ASSERT_TRUE(Run());
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes().back().startsWith("The cooling interval of 5 oC is shorter")) << Boxes().back().toStdString();
    EXPECT_TRUE(Frac_Param.profile_conditions.PreviousResult);
    EXPECT_TRUE(box->isChecked());

    std::vector<std::string> lines = CrLfLines(ReadBytes(dir.file("LAST_RES.DAT")));
    lines.insert(lines.begin() + 5, "a remark");
    std::string damaged;
    for (const std::string& l : lines) damaged += l + "\r\n";
    WriteBytes(dir.file("LAST_RES.DAT"), damaged);
    Frac_Param.profile_conditions.Cool_int = 20;
    ASSERT_TRUE(Run());
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_TRUE(Boxes().back().startsWith("Cannot retrieve the results of the previous calculation"))
        << Boxes().back().toStdString();
    EXPECT_FALSE(Frac_Param.profile_conditions.PreviousResult);
    EXPECT_FALSE(box->isChecked());
}

// The reload takes the radius of the file's first point within the bounds
// of the page's box and of the parameter file, so that a parameter file saved
// after it reads back the same radius.
TEST_F(OlivineMIPageTest, TheReloadedRadiusIsOneTheParameterFileReadsBack) {
    for (double first : {0.99341, 48.5}) {
        SCOPED_TRACE(first);
        Options.Initial_Dir = dir.dir();  // a loaded parameter file puts back the program's folder
        WriteBytes(dir.file("LAST_RES.DAT"), LastResult(first));
        ShowProfiles();
        auto* box = Control<QAbstractButton>("UseLast");
        if (box->isChecked()) box->click();
        box->click();
        ASSERT_TRUE(Frac_Param.profile_conditions.PreviousResult) << Boxes().join("|").toStdString();
        const double reloaded = Frac_Param.profile_conditions.size;
        EXPECT_EQ(reloaded, std::max(first, 1.0));
        ASSERT_TRUE(SaveParametersFile(dir.file("after reload.KlvParam")));
        Frac_Param.profile_conditions.size = 250;
        bool ds = false;
        std::string error;
        ASSERT_TRUE(LoadParametersFile(dir.file("after reload.KlvParam"), ds, error)) << error;
        EXPECT_EQ(Frac_Param.profile_conditions.size, reloaded);
    }
}

TEST_F(OlivineMIPageTest, UseLastReloadsTheStartingMeltFromThePreviousResult) {
    // Written with a point; the name runs to the end of line 1.
    std::string bytes = "48.5 12.25 50.1 1 15.2 1.3 7.7 0.1 9.2 12.2 2.5 0.2 0.1 0.1 44.5 MI 7 rim\r\n";
    for (int k = 1; k <= 10; ++k) bytes += std::to_string(48.5 + 0.5 * k) + " 12.1\r\n";
    WriteBytes(dir.file("LAST_RES.DAT"), bytes);
    auto* box = Control<QAbstractButton>("UseLast");
    ASSERT_NE(box, nullptr);
    Control<QAbstractButton>("ironloss_profile")->click();  // the page shows the profile runs
    ASSERT_TRUE(box->isEnabled());
    box->click();
    EXPECT_TRUE(Frac_Param.profile_conditions.PreviousResult);
    EXPECT_DOUBLE_EQ(Frac_Param.profile_conditions.size, 48.5);
    ASSERT_FALSE(Profile_Assemblage.Data.empty());
    EXPECT_DOUBLE_EQ(Profile_Assemblage.Data[0].Val[oSiO2], 50.1);
    EXPECT_DOUBLE_EQ(Profile_Assemblage.Data[0].Val[oCr2O3], 0.1);
    EXPECT_DOUBLE_EQ(Profile_Assemblage.Data[0].Volatiles[vO].value, 44.5);
    EXPECT_EQ(Profile_Assemblage.Name, "MI 7 rim");
    EXPECT_EQ(Control<QLineEdit>("Sample_Name_5")->text(), "MI 7 rim");  // the page's Sample box
    EXPECT_TRUE(box->isChecked());

    box->click();  // unchecked: the runs start afresh, the melt stays
    EXPECT_FALSE(Frac_Param.profile_conditions.PreviousResult);
    EXPECT_DOUBLE_EQ(Profile_Assemblage.Data[0].Val[oSiO2], 50.1);
}

// The Sample box of the profile group names the starting melt it shows, not
// the sample of the other pages.
TEST_F(OlivineMIPageTest, TheProfileSampleBoxNamesTheStartingMelt) {
    Control<QAbstractButton>("ironloss_profile")->click();
    Default_Assemblage.Name = "on screen";
    auto* edit = Control<QLineEdit>("Sample_Name_5");
    edit->setText("MI-Ol-1");
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(Profile_Assemblage.Name, "MI-Ol-1");
    EXPECT_EQ(Profile_Assemblage.Data.at(0).Name, "MI-Ol-1");
    EXPECT_EQ(Default_Assemblage.Name, "on screen");
    window->UpdateComponents(false);
    EXPECT_EQ(edit->text(), "MI-Ol-1");
}

TEST_F(OlivineMIPageTest, AMissingPreviousResultChangesNothing) {
    const TAssemblage before = Profile_Assemblage;
    Control<QAbstractButton>("ironloss_profile")->click();
    Control<QAbstractButton>("UseLast")->click();
    EXPECT_FALSE(Frac_Param.profile_conditions.PreviousResult);
    EXPECT_EQ(Profile_Assemblage, before);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(dialogs.mutex);
        return dialogs.information.size() == 1;
    }));
}

TEST_F(OlivineMIPageTest, TheIronLossHandOverBecomesTheStartingMelt) {
    TAnalysis melt = NewAnalysis("Melt", "S1");
    melt.Val[oSiO2] = 49.4;
    ApplyProfileHandOver(window.get(), melt, "S1");
    EXPECT_EQ(Profile_Assemblage.Name, "S1");
    EXPECT_DOUBLE_EQ(Profile_Assemblage.Data.at(0).Val[oSiO2], 49.4);
    EXPECT_TRUE(Frac_Param.profile_conditions.DoReheating);
    Frac_Param.profile_conditions.PreviousResult = true;
    ApplyPreviousResultUsed(window.get());
    EXPECT_FALSE(Frac_Param.profile_conditions.PreviousResult);
}

// Passes every call on to the link installed before it; each line of the
// results pane is shown to Seen first, on the thread of the run that says it.
class TWatchedLink : public TWindowLink {
public:
    std::function<void(const std::string&)> Seen;
    void AddLineToOutput(const std::string& NewLine) override {
        if (Seen) Seen(NewLine);
        next_.AddLineToOutput(NewLine);
    }
    void AddLineToDebugOutput(const std::string& NewLine) override { next_.AddLineToDebugOutput(NewLine); }
    void ShowLineMessage(const std::string& NewLine) override { next_.ShowLineMessage(NewLine); }
    TAbortIgnore AskAbortOrIgnore(const std::string& Text) override { return next_.AskAbortOrIgnore(Text); }
    void AppendLogLine(const std::string& Line) override { next_.AppendLogLine(Line); }
    TYesAbort AskYesOrAbort(const std::string& Text) override { return next_.AskYesOrAbort(Text); }
    void ShowDebugPane() override { next_.ShowDebugPane(); }

private:
    TWindowLink& next_ = InstalledWindowLink();
};

// A cooling-rate run whose composition table cannot be written names that
// table in the results pane, not the diffusion profile: a row of it at the
// first step under a file-size limit set just then, or the table taking the
// place of the run before's.
TEST_F(OlivineMIPageTest, ACompositionTableThatCannotBeWrittenIsNamed) {
    namespace fs = std::filesystem;
    TAnalysis melt = NewAnalysis("Melt", "MI-7");
    const double oxides[12] = {50.00, 1.00, 15.00, 0.00, 9.00, 0.10, 10.0, 12.00, 2.50, 0.20, 0.10, 0.10};
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = oxides[i - 1];
    ApplyProfileHandOver(window.get(), melt, "MI-7");
    ShortCoolingRateRun();
    Options.OutputElementsToFiles = false;
    ShowProfiles();
    ASSERT_TRUE(Run());  // the run before
    ASSERT_TRUE(Boxes().isEmpty()) << Boxes().join("|").toStdString();
    const std::string table = "Klv_Otpt_PCR_COMP__.csv";
    auto* pane = Control<QPlainTextEdit>("txt_output");
    for (const bool replacement : {false, true}) {
        SCOPED_TRACE(replacement ? "the replacement of the table" : "a row of the table");
        dialogs.information.clear();
        const qsizetype before = pane->toPlainText().size();
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const auto signal = std::signal(SIGXFSZ, SIG_IGN);
        TWatchedLink watch;
        if (replacement) {
            SetFileEventHook([this, &table](const TFileEventInfo& e) {
                return e.Step == TFileStep::PutNew && e.File == dir.file(table) ? EPERM : 0;
            });
        } else {
            // The table's temporary file may grow no more once the first step is done.
            watch.Seen = [&](const std::string& Line) {
                if (Line != "Finish calculations for T step 1;") return;
                for (const auto& e : fs::directory_iterator(dir.path())) {
                    std::string stem;
                    if (ParseBesideName(e.path().filename().string(), stem) == TBesideName::Temporary && stem == table) {
                        const rlimit full{static_cast<rlim_t>(fs::file_size(e.path())), limit.rlim_max};
                        ::setrlimit(RLIMIT_FSIZE, &full);
                    }
                }
            };
        }
        bool ended = false;
        {
            TScopedWindowLink scoped(watch);
            ended = Run();
        }
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, signal);
        SetFileEventHook({});
        ASSERT_TRUE(ended);
        ASSERT_EQ(Boxes().size(), 1) << pane->toPlainText().mid(before).toStdString();
        const std::string reason = replacement ? "Operation not permitted" : "File too large";
        EXPECT_TRUE(Boxes()[0].contains(QString::fromStdString(dir.file(table) + ": " + reason)))
            << Boxes()[0].toStdString();
        const QString said = pane->toPlainText().mid(before);
        EXPECT_TRUE(said.contains(QString::fromStdString(
            "The composition table " + table + " could not be written, so no result file was replaced: the tables of "
            "the run before stay, and LAST_RES.DAT still holds the result of an earlier run, calculated for MI-7.")))
            << said.toStdString();
        EXPECT_FALSE(said.contains("The diffusion profile could not be written"));
    }
}

}  // namespace
}  // namespace klv::test
