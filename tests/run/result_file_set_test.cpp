// The result files of a run replace those of the run before only once the run
// has its first whole result: a refused, killed or failing run leaves every
// file of the run before byte for byte, and its temporary files are the only
// trace; a file of the user's is never renamed over or deleted.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "engine/profile_threads.h"
#include "files/text_file.h"
#include "run/calc_thread.h"
#include "run/prefix_lock.h"
#include "run/result_file_set.h"
#include "controller_run_support.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

using TFolder = std::vector<std::pair<std::string, std::string>>;

// The bytes of every file in the folder, by name.
TFolder FolderBytes(const std::string& folder) {
    TFolder files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files.emplace_back(entry.path().filename().string(), ReadBytes(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

// The files of After that are not in Before.
std::vector<std::string> Added(const TFolder& Before, const TFolder& After) {
    std::vector<std::string> added;
    for (const auto& [name, bytes] : After)
        if (std::none_of(Before.begin(), Before.end(), [&name](const auto& b) { return b.first == name; }))
            added.push_back(name);
    return added;
}

bool HasLine(const std::vector<std::string>& report, const std::string& line) {
    return std::find(report.begin(), report.end(), line) != report.end();
}

bool HasText(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&text](const std::string& l) { return l.find(text) != std::string::npos; });
}

constexpr const char* RunBeforeStays =
    "No result was written, so no result file was replaced: the result files of the run before stay.";

class ResultFiles : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ShortRunsOnMorbAndTwoAnalyses();
        Options.WholeFile = false;
        dryScreen_ = Default_Assemblage;
        dryFile_ = DataFile_Assemblages;
    }
    // An empty folder and the dry melts.
    void SetUp_Dry() {
        for (const auto& entry : std::filesystem::directory_iterator(dir.dir())) std::filesystem::remove_all(entry.path());
        Default_Assemblage = dryScreen_;
        DataFile_Assemblages = dryFile_;
    }
    void RunToEnd(const std::string& Calculation) {
        window.Clear();
        ASSERT_TRUE(StartCalculations(Calculation));
        WaitForCalculations();
    }
    // Water in every melt: a run without a fluid-composition model is refused.
    void Wet() {
        Default_Assemblage.Data[0].Volatiles[vH].value = 1.0;
        for (TAssemblage& s : DataFile_Assemblages) s.Data[0].Volatiles[vH].value = 1.0;
        Fractionation_Models[phFluid] = nullptr;
    }
    TAssemblage dryScreen_;
    TSetOfAssemblages dryFile_;
};

// The worker's first check refuses the start: the files of the run before
// stay byte for byte, whether the run was of the analysis on screen or of a
// whole data file computed side by side, and the report says they stay.
TEST_F(ResultFiles, ARefusedStartLeavesEveryFileOfTheRunBefore) {
    for (const char* calculation : {"Fractional", "Reverse"}) {
        for (bool wholeFile : {false, true}) {
            SCOPED_TRACE(std::string(calculation) + (wholeFile ? ", whole file" : ", on screen"));
            SetUp_Dry();
            Options.WholeFile = wholeFile;
            RunToEnd(calculation);
            ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
            const TFolder before = FolderBytes(dir.dir());
            ASSERT_GE(before.size(), 3u);
            Wet();
            RunToEnd(calculation);
            EXPECT_EQ(window.Texts(Kind::LineMessage),
                      std::vector<std::string>{
                          "Please choose a model for calculating fluid composition before starting calculations"});
            EXPECT_TRUE(HasLine(window.Texts(Kind::Output), RunBeforeStays));
            EXPECT_TRUE(FolderBytes(dir.dir()) == before);
        }
    }
}

// A file of the user's whose name looks like a temporary or a set-aside one
// survives runs with and without a result; one shaped like the run's own
// temporary files is named in the report, never removed (a kept name is put
// back only where no file has the name it carries).
TEST_F(ResultFiles, AFileOfTheUsersWithATemporaryLookingNameSurvivesEveryRun) {
    const std::vector<std::pair<std::string, std::string>> users = {
        {"Klv_Otpt_PCR_COMP__.csv.kept", "mine 1"},
        {"Klv_Otpt_PIC__.csv.kept", "mine 2"},
        {".Klv_Otpt_FRAC__.csv.0123456789abcdef.klvtmp", "mine 3"},
        {".Klv_Otpt_PIC__.csv.fedcba9876543210.klvtmp", "mine 4"},
        {".LAST_RES.DAT.0123abcd.tmp", "mine 5"},
        {".Klv_Otpt_FRAC_Olv_MAG.csv.0123456789abcdef.klvkept", "mine 6"},
    };
    for (const auto& [name, bytes] : users) WriteBytes(dir.file(name), bytes);
    WriteBytes(dir.file("Klv_Otpt_FRAC_Olv_MAG.csv"), "a table of a run before\r\n");
    EXPECT_TRUE(IsTemporaryResultFileName(users[2].first, "Klv_Otpt_FRAC"));
    EXPECT_FALSE(IsTemporaryResultFileName(users[0].first, "Klv_Otpt_PCR"));

    RunToEnd("Fractional");
    EXPECT_TRUE(HasLine(window.Texts(Kind::Output),
                        "A run of " + dir.file("Klv_Otpt_FRAC") + " that did not end left temporary files in the "
                        "folder: " + dir.file(users[2].first) + ". They hold no finished result and were left as "
                        "they are; delete them when they are not needed."));
    EXPECT_TRUE(HasLine(window.Texts(Kind::Output), KeptFilesText({dir.file(users[5].first)})));
    EXPECT_TRUE(IsReplacementTemporaryName(users[4].first, "LAST_RES.DAT"));
    EXPECT_FALSE(IsReplacementTemporaryName(".LAST_RES.DAT.0123abcg.tmp", "LAST_RES.DAT"));
    RunToEnd("Profile_IC");
    EXPECT_TRUE(HasLine(window.Texts(Kind::Output),
                        "A run that did not end left temporary files of " + dir.file("LAST_RES.DAT") +
                            " in the folder: " + dir.file(users[4].first) +
                            ". They hold no finished result and were left as they are; delete them when they are "
                            "not needed."));
    RunToEnd("Profile_CR");
    Wet();
    RunToEnd("Fractional");  // refused
    Frac_Param.profile_conditions.Cool_Rate = 1;
    {
        // A cooling-rate run that ends on the time-step limit in its first step.
        struct Low : TWindowLinkRecorder {
            void AddLineToOutput(const std::string& NewLine) override {
                TWindowLinkRecorder::AddLineToOutput(NewLine);
                if (CRThread != nullptr) CRThread->P.TimeStepLimit = 100;
            }
        } low;
        TScopedWindowLink scoped(low);
        ASSERT_TRUE(StartCalculations("Profile_CR"));
        WaitForCalculations();
        EXPECT_EQ(low.Texts(Kind::LineMessage).size(), 1u);
    }
    for (const auto& [name, bytes] : users) EXPECT_EQ(ReadBytes(dir.file(name)), bytes) << name;
    // Nothing else is left but the tables of the runs and LAST_RES.DAT.
    for (const auto& [name, bytes] : FolderBytes(dir.dir()))
        EXPECT_TRUE(name == "LAST_RES.DAT" || name.ends_with(".csv") ||
                    std::any_of(users.begin(), users.end(), [&name](const auto& u) { return u.first == name; }))
            << name;
}

// A profile run stopped before its result, in a folder without tables of a
// run before, says no more than is true, and leaves the folder empty.
TEST_F(ResultFiles, AProfileRunWithoutResultInAnEmptyFolderSpeaksOfNoTablesBefore) {
    struct Stop : TWindowLinkRecorder {
        void AddLineToOutput(const std::string& NewLine) override {
            TWindowLinkRecorder::AddLineToOutput(NewLine);
            if (NewLine == "Start complete requilibration calculations") TerminateCalculations();
        }
    } stopper;
    TScopedWindowLink scoped(stopper);
    ASSERT_TRUE(StartCalculations("Profile_IC"));
    WaitForCalculations();
    EXPECT_TRUE(HasLine(stopper.Texts(Kind::Output), "No diffusion profile was calculated, so no result file was replaced."));
    EXPECT_FALSE(HasText(stopper.Texts(Kind::Output), "the run before"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A replacement that cannot be made is found before any file of the run
// before moves: a folder where a result file goes, a file name beyond the
// folder's limit. A prefix whose files just fit the limit runs, its temporary
// files' names cut to fit.
TEST_F(ResultFiles, AReplacementThatCannotBeMadeLeavesEveryFileOfTheRunBefore) {
    RunToEnd("Fractional");
    const TFolder before = FolderBytes(dir.dir());
    std::filesystem::create_directory(dir.file("Klv_Otpt_FRAC_Cpx_MAG.csv"));
    RunToEnd("Fractional");
    EXPECT_EQ(window.Texts(Kind::LineMessage),
              std::vector<std::string>{"Cannot open file for export " + dir.file("Klv_Otpt_FRAC_Cpx_MAG.csv") +
                                       ": a folder has the name of a result file. The result files of the run "
                                       "before stay as they were."});
    EXPECT_TRUE(FolderBytes(dir.dir()) == before);
    std::filesystem::remove(dir.file("Klv_Otpt_FRAC_Cpx_MAG.csv"));

    // "_PIC_calc_param.csv" is the longest name of an instant-cooling run.
    const std::string fits(255 - 19, 'p');
    Options.User_prefix = fits;
    RunToEnd("Profile_IC");
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    for (const char* table : {"_PIC__.csv", "_PIC__EL.csv", "_PIC_calc_param.csv"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.file(fits + table))) << table;

    const std::string tooLong(255 - 18, 'q');
    Options.User_prefix = tooLong;
    WriteBytes(dir.file(tooLong + "_PIC__.csv"), "the run before\r\n");
    WriteBytes(dir.file(tooLong + "_PIC__EL.csv"), "the run before, elements\r\n");
    const TFolder beforeLong = FolderBytes(dir.dir());
    RunToEnd("Profile_IC");
    EXPECT_EQ(window.Texts(Kind::LineMessage),
              std::vector<std::string>{"Cannot open file for export " + dir.file(tooLong + "_PIC_calc_param.csv") +
                                       ": File name too long. The result files of the run before stay as they were."});
    EXPECT_TRUE(FolderBytes(dir.dir()) == beforeLong);
}

// A table whose name is 240 bytes long: the names beside it carry its name
// cut, a temporary name one byte short of the folder's limit, a kept name at
// it; the next run of the prefix names both as left by a run that did not
// end, and removes neither.
TEST_F(ResultFiles, TheNamesBesideALongTableAreNamedByTheNextRun) {
    const std::string prefix(240 - std::string("_FRAC__.csv").size(), 'p');
    Options.User_prefix = prefix;
    const std::string table = dir.file(prefix + "_FRAC__.csv");
    WriteBytes(table, "the run before\r\n");
    int fd = -1;
    const std::filesystem::path temporary = CreateReplacementTemporary(table, fd);
    ::close(fd);
    const TKept kept = KeepUnderOwnName(table);
    ASSERT_FALSE(kept.Path.empty());
    EXPECT_EQ(temporary.filename().string().size(), 254u);
    EXPECT_EQ(kept.Path.filename().string().size(), 255u);

    RunToEnd("Fractional");
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const std::string head = "A run of " + dir.file(prefix + "_FRAC") + " that did not end left temporary files";
    EXPECT_TRUE(HasLine(window.Texts(Kind::Output), LeftoverFilesText(head, {temporary.string()})));
    EXPECT_TRUE(HasLine(window.Texts(Kind::Output), KeptFilesText({kept.Path.string()})));
    EXPECT_TRUE(std::filesystem::exists(temporary));
    EXPECT_EQ(ReadBytes(kept.Path.string()), "the run before\r\n");
    EXPECT_NE(ReadBytes(table), "the run before\r\n");
}

// What a child process that runs Body reports: its boxes and report lines,
// one per line, read from a pipe.
template <class F>
std::vector<std::string> InChild(F Body) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string text;
        Body(text);
        const char* p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return lines;
}

// A run under a file-size limit smaller than its tables fails while it has no
// result: the files of the run before stay, and the message says which file
// could not be written and why.
TEST_F(ResultFiles, AFailedWriteLeavesEveryFileOfTheRunBeforeAndSaysWhy) {
    RunToEnd("Fractional");
    const TFolder before = FolderBytes(dir.dir());
    const std::vector<std::string> said = InChild([](std::string& text) {
        rlimit limit{500, 500};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        TWindowLinkRecorder recorder;
        TScopedWindowLink scoped(recorder);
        if (StartCalculations("Fractional")) WaitForCalculations();
        for (const std::string& l : recorder.Texts(Kind::LineMessage)) text += l + "\n";
        for (const std::string& l : recorder.Texts(Kind::Output)) text += l + "\n";
    });
    EXPECT_TRUE(HasText(said, "Cannot open file for export " + dir.file("Klv_Otpt_FRAC__EL.csv") + ": File too large. "
                              "The result files of the run before stay as they were."))
        << (said.empty() ? std::string() : said.front());
    EXPECT_TRUE(FolderBytes(dir.dir()) == before);
}

// LAST_RES.DAT goes with the tables it belongs to: when the first step's
// tables replace those of the run before, LAST_RES.DAT is still the one
// before, so that a run ended just before that moment leaves the run before
// whole; the run then replaces it by its own.
TEST_F(ResultFiles, LastResultIsReplacedOnlyOnceTheTablesAreReplaced) {
    RunToEnd("Profile_CR");
    const std::string last = dir.file("LAST_RES.DAT");
    const std::string lastBefore = ReadBytes(last);
    const std::string compBefore = ReadBytes(dir.file("Klv_Otpt_PCR_COMP__.csv"));
    Profile_Assemblage.Name = "MI-8";
    struct Watch : TWindowLinkRecorder {
        std::string path, lastSeen, compSeen, comp;
        void AddLineToOutput(const std::string& NewLine) override {
            TWindowLinkRecorder::AddLineToOutput(NewLine);
            if (NewLine != "Finish calculations for T step 1;" || CRThread == nullptr) return;
            // The moment the result becomes whole, before the tables move.
            std::function<void()> original = CRThread->ResultFollows;
            CRThread->ResultFollows = [this, original] {
                lastSeen = ReadBytes(path);
                compSeen = ReadBytes(comp);
                if (original) original();
            };
        }
    } watch;
    watch.path = last;
    watch.comp = dir.file("Klv_Otpt_PCR_COMP__.csv");
    {
        TScopedWindowLink scoped(watch);
        ASSERT_TRUE(StartCalculations("Profile_CR"));
        WaitForCalculations();
    }
    EXPECT_EQ(watch.Texts(Kind::LineMessage), std::vector<std::string>{});
    EXPECT_EQ(watch.compSeen, compBefore);
    EXPECT_EQ(watch.lastSeen, lastBefore);
    EXPECT_NE(ReadBytes(last), lastBefore);
    EXPECT_TRUE(Lines("Klv_Otpt_PCR_COMP__.csv").back().ends_with(";MI-8"));
}

// A run killed inside its first temperature step leaves the files of the run
// before byte for byte beside its temporary files; the next run names those,
// a stopped one leaves everything as it was, and one that ends replaces the
// tables by its own.
TEST_F(ResultFiles, AKilledRunLeavesTheFilesOfTheRunBefore) {
    RunToEnd("Profile_CR");
    ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const TFolder before = FolderBytes(dir.dir());
    ASSERT_EQ(before.size(), 5u);  // COMP, COMP_EL, PR, calc_param, LAST_RES.DAT
    Profile_Assemblage.Name = "MI-8";

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        struct Signal : TWindowLinkRecorder {
            int fd = -1;
            void AddLineToOutput(const std::string& NewLine) override {
                if (NewLine == "Start instant cooling calculations for T step 1;") {
                    const char c = '1';
                    (void)!::write(fd, &c, 1);
                    ::pause();
                }
            }
        } signal;
        signal.fd = fds[1];
        TScopedWindowLink scoped(signal);
        if (StartCalculations("Profile_CR")) WaitForCalculations();
        ::_exit(0);
    }
    ::close(fds[1]);
    char c = 0;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The killed run's lock of its prefix is left too: the next run of the
    // prefix takes it over and removes it.
    TFolder killed = FolderBytes(dir.dir());
    EXPECT_EQ(std::erase_if(killed, [](const auto& f) { return IsPrefixLockName(f.first); }), 1u);
    const std::vector<std::string> left = Added(before, killed);
    ASSERT_FALSE(left.empty());
    for (const std::string& name : left) EXPECT_TRUE(IsTemporaryResultFileName(name, "Klv_Otpt_PCR")) << name;
    for (const auto& file : before)
        EXPECT_TRUE(std::find(killed.begin(), killed.end(), file) != killed.end()) << file.first;

    // The next run, stopped inside its first step: nothing moves.
    struct StopInStep1 : TWindowLinkRecorder {
        void AddLineToOutput(const std::string& NewLine) override {
            TWindowLinkRecorder::AddLineToOutput(NewLine);
            if (NewLine == "Start instant cooling calculations for T step 1;") TerminateCalculations();
        }
    } stopper;
    {
        TScopedWindowLink scoped(stopper);
        ASSERT_TRUE(StartCalculations("Profile_CR"));
        WaitForCalculations();
    }
    EXPECT_TRUE(HasText(stopper.Texts(Kind::Output), "that did not end left temporary files in the folder: "));
    EXPECT_TRUE(FolderBytes(dir.dir()) == killed);

    // A run to the end: its tables replace those of the run before; the
    // killed run's temporary files stay, named.
    RunToEnd("Profile_CR");
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const TFolder after = FolderBytes(dir.dir());
    EXPECT_EQ(Added(killed, after), std::vector<std::string>{});
    EXPECT_EQ(after.size(), killed.size());
    for (const std::string& name : left)
        EXPECT_EQ(ReadBytes(dir.file(name)),
                  std::find_if(killed.begin(), killed.end(), [&name](const auto& f) { return f.first == name; })->second);
    const std::vector<std::string> comp = Lines("Klv_Otpt_PCR_COMP__.csv");
    ASSERT_EQ(comp.size(), 4u);  // header, trapping, two steps
    EXPECT_TRUE(comp.back().ends_with(";MI-8"));
}

}  // namespace
