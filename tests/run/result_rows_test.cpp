// Tables after a run's first result: a table of a name that the run before
// left keeps its mode and its link when the run makes it again after the
// replacement removed it; a row that the system takes only in part is taken
// back, so that every table holds whole rows, and the report names the
// table, its last whole row and the reason.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "files/text_file.h"
#include "run/calc_thread.h"
#include "run/result_file.h"
#include "child_run_support.h"
#include "controller_run_support.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;
namespace fs = std::filesystem;

namespace {

using TFolder = std::map<std::string, std::string>;


bool HasLine(const std::vector<std::string>& Lines, const std::string& Line) {
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

std::string Joined(const std::vector<std::string>& Lines) {
    std::string all;
    for (const std::string& l : Lines) all += l + "\n";
    return all;
}

// The tables of the folder whose rows do not stand whole: a last line without
// its line end, or a line with another number of fields than the header.
std::vector<std::string> CutTables(const TFolder& Folder) {
    std::vector<std::string> cut;
    for (const auto& [name, bytes] : Folder) {
        if (!name.ends_with(".csv") || name.ends_with("_calc_param.csv")) continue;
        const std::vector<std::string> lines = CrLfLines(bytes);
        if (lines.empty()) continue;
        const std::size_t fields = Fields(lines.front(), ';').size();
        if (std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.ends_with("<no CR LF>") || Fields(l, ';').size() != fields;
            }))
            cut.push_back(name);
    }
    return cut;
}

// The names a replacement or a writer leaves beside its files.
std::vector<std::string> BesideNames(const fs::path& Folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder)) {
        std::string stem;
        const std::string name = entry.path().filename().string();
        if (ParseBesideName(name, stem) != TBesideName::None) names.push_back(name);
    }
    return names;
}

constexpr uid_t Nobody = 65534;

class ResultRows : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ShortRunsOnMorbAndTwoAnalyses();
    }
    void TearDown() override {
        SetResultLineHook({});
        ControllerRunTest::TearDown();
    }
    void Clear() {
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    }
    std::unique_ptr<TKelvatunCalcThread> Controller(const std::string& Calculation) const {
        auto controller = std::make_unique<TKelvatunCalcThread>(Calculation, nullptr);
        controller->Parallelism = threads_;
        return controller;
    }
    void RunToEnd(const std::string& Calculation) {
        window.Clear();
        ASSERT_TRUE(StartCalculations(Controller(Calculation)));
        WaitForCalculations();
        ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    }
    unsigned threads_ = 1;
};

// A phase table of the run before at 0600 or 0444, or a link to a table in
// another folder: the replacement removes it with the rest of the run
// before's tables, and when the run writes that phase again the table takes
// its mode back, and the link is made again, its file taking the new table.
// The run runs as a user other than root, who may replace a 0444 table in
// his folder but not write into it; the table then takes the run's later
// rows all the same.
TEST_F(ResultRows, APhaseTableWrittenAfterTheFirstResultKeepsItsModeAndItsLink) {
    if (::geteuid() != 0) GTEST_SKIP() << "the run is made as another user, which only root may do";
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
    const fs::perms r = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    struct TCase {
        const char* calculation;
        const char* table;
        bool link;
        fs::perms mode;
    };
    const TCase cases[] = {
        {"Fractional", "Klv_Otpt_FRAC_Olv_MAG.csv", false, rw}, {"Fractional", "Klv_Otpt_FRAC_Olv_MAG.csv", false, r},
        {"Fractional", "Klv_Otpt_FRAC_Olv_CUM.csv", true, rw},  {"Reverse", "Klv_Otpt_REV_Olv.csv", false, rw},
        {"Reverse", "Klv_Otpt_REV_Olv.csv", false, r},          {"Reverse", "Klv_Otpt_REV_Olv.csv", true, r},
    };
    const fs::path elsewhere = dir.path().parent_path() / (dir.path().filename().string() + "_elsewhere");
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.calculation) + " " + c.table + (c.link ? " as a link" : ""));
        const std::string table = dir.file(c.table);
        // The table the run makes, as it makes it in an empty folder.
        Clear();
        Frac_Param.stop_conditions.LastFrac = 2;
        RunToEnd(c.calculation);
        const std::string expected = ReadBytes(table);
        ASSERT_FALSE(expected.empty());
        // The run before.
        Clear();
        Frac_Param.stop_conditions.LastFrac = 3;
        RunToEnd(c.calculation);
        const std::string old = ReadBytes(table);
        ASSERT_NE(old, expected);
        std::string target = table;
        if (c.link) {
            fs::remove_all(elsewhere);
            fs::create_directory(elsewhere);
            target = (elsewhere / "phase.csv").string();
            fs::rename(table, target);
            fs::create_symlink(target, table);
        }
        fs::permissions(target, c.mode);
        for (const fs::path& folder : {dir.path(), elsewhere}) {
            if (!fs::exists(folder)) continue;
            ASSERT_EQ(::chown(folder.c_str(), Nobody, Nobody), 0);
            for (const auto& entry : fs::directory_iterator(folder)) ::lchown(entry.path().c_str(), Nobody, Nobody);
        }
        Frac_Param.stop_conditions.LastFrac = 2;
        const TChildSaid said = RunInChild(
            [] {
                if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) ::_exit(2);
            },
            [&] { return Controller(c.calculation); });
        ASSERT_TRUE(said.exited);
        EXPECT_EQ(said.boxes, std::vector<std::string>{});
        EXPECT_EQ(fs::is_symlink(table), c.link);
        if (c.link && fs::is_symlink(table)) {
            EXPECT_EQ(fs::read_symlink(table).string(), target);
        }
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, c.mode);
        EXPECT_EQ(ReadBytes(target), expected);
        EXPECT_EQ(BesideNames(dir.path()), std::vector<std::string>{});
        if (c.link) {
            EXPECT_EQ(BesideNames(elsewhere), std::vector<std::string>{});
        }
        fs::remove_all(elsewhere);
    }
}

// Under a limit on the size of its files (a full disk acts alike), a
// crystallisation of a data file fails in the middle of a row after its
// first result: the row is taken back, every table holds whole rows, and
// the report says which table could not be written, why, and where it ends.
TEST_F(ResultRows, ARowCutByAFileSizeLimitIsTakenBack) {
    RunToEnd("Fractional");
    std::size_t largest = 0;
    for (const auto& [name, bytes] : FolderFileBytes(dir.path())) largest = std::max(largest, bytes.size());
    Clear();
    const rlim_t limit = largest * 2 / 3;
    const TChildSaid said = RunInChild(
        [limit] {
            rlimit l{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &l);
            ::signal(SIGXFSZ, SIG_IGN);
        },
        [this] { return Controller("Fractional"); });
    ASSERT_TRUE(said.exited);
    const TFolder after = FolderFileBytes(dir.path());
    EXPECT_EQ(CutTables(after), std::vector<std::string>{});
    EXPECT_EQ(BesideNames(dir.path()), std::vector<std::string>{});
    // The table that reached the limit, by the report's words.
    std::string named;
    for (const auto& [name, bytes] : after) {
        const std::size_t lines = CrLfLines(bytes).size();
        if (HasLine(said.pane, "Could not write a row to " + dir.file(name) +
                                   ": File too large. The row was taken back, so the table ends with its last whole "
                                   "row, line " + std::to_string(lines) + "."))
            named = name;
    }
    EXPECT_FALSE(named.empty()) << Joined(said.pane);
    EXPECT_FALSE(said.boxes.empty());
}

// A row of each table of a run fails part-way in turn (the file-size limit is
// lowered just before the table takes its last row, and only for it): the
// row is taken back, the table ends with its row before, every other table
// holds whole rows, and the report names the table and its last whole row.
// The crystallisation of a data file runs one analysis after another and side
// by side, where the row goes out with the held writes of its analysis: they
// are undone and the analysis is computed again, writing as it goes.
TEST_F(ResultRows, ARowThatFailsPartWayIsTakenBackAtEveryTable) {
    struct TCase {
        const char* calculation;
        bool wholeFile;
        unsigned threads;
    };
    for (const TCase& c : {TCase{"Fractional", true, 1}, TCase{"Fractional", true, 4}, TCase{"Profile_CR", false, 1}}) {
        SCOPED_TRACE(std::string(c.calculation) + ", " + std::to_string(c.threads) + " thread(s)");
        Options.WholeFile = c.wholeFile;
        threads_ = c.threads;
        Clear();
        RunToEnd(c.calculation);
        const TFolder whole = FolderFileBytes(dir.path());
        for (const auto& [name, bytes] : whole) {
            // The tables that take rows; the others are written whole.
            if (!name.ends_with(".csv") || name.ends_with("_calc_param.csv") || name.ends_with("_PR.csv")) continue;
            SCOPED_TRACE(name);
            const std::size_t lines = CrLfLines(bytes).size();
            ASSERT_GE(lines, 3u);
            const std::string table = dir.file(name);
            Clear();
            const TChildSaid said = RunInChild(
                [&] {
                    ::signal(SIGXFSZ, SIG_IGN);
                    SetResultLineHook([&](const std::string& File, const std::string& Path, std::string_view Line) {
                        rlimit l{RLIM_INFINITY, RLIM_INFINITY};
                        if (File == table && CrLfLines(ReadBytes(Path)).size() + 1 >= lines) {
                            std::error_code ec;
                            l.rlim_cur = fs::file_size(Path, ec) + Line.size() / 2;
                        }
                        ::setrlimit(RLIMIT_FSIZE, &l);
                    });
                },
                [&] { return Controller(c.calculation); });
            ASSERT_TRUE(said.exited);
            const TFolder after = FolderFileBytes(dir.path());
            EXPECT_EQ(CutTables(after), std::vector<std::string>{});
            EXPECT_EQ(BesideNames(dir.path()), std::vector<std::string>{});
            ASSERT_EQ(after.count(name), 1u);
            EXPECT_EQ(CrLfLines(after.at(name)).size(), lines - 1) << Joined(said.pane) << Joined(said.boxes);
            EXPECT_TRUE(bytes.starts_with(after.at(name)));
            EXPECT_TRUE(HasLine(said.pane, "Could not write a row to " + table +
                                               ": File too large. The row was taken back, so the table ends with its "
                                               "last whole row, line " + std::to_string(lines - 1) + "."))
                << Joined(said.pane);
        }
    }
}

// Two names of a run that reach one file are refused before any file moves
// also where one of them is a table the run writes only after its first
// result: a phase table of the run before that is a link to the file the main
// table's link leads to would take the new main table's place when the run
// makes it again. A link of such a table that leads nowhere is left, and the
// table goes where it leads; a pipe named like such a table is left as it is
// and refuses the run before any file moves.
TEST_F(ResultRows, APhaseTableWrittenAfterTheFirstResultNeverTakesTheFileOfAnotherTable) {
    Frac_Param.stop_conditions.LastFrac = 3;
    RunToEnd("Fractional");
    const std::string main = dir.file("Klv_Otpt_FRAC__.csv");
    const std::string olivine = dir.file("Klv_Otpt_FRAC_Olv_MAG.csv");
    ASSERT_TRUE(fs::exists(olivine));
    const fs::path elsewhere = dir.path().parent_path() / (dir.path().filename().string() + "_elsewhere");
    fs::remove_all(elsewhere);
    fs::create_directory(elsewhere);
    const std::string shared = (elsewhere / "shared.csv").string();
    fs::rename(main, shared);
    fs::create_symlink(shared, main);
    fs::remove(olivine);
    fs::create_symlink(shared, olivine);
    const TFolder before = FolderFileBytes(dir.path());
    const std::string sharedBefore = ReadBytes(shared);
    Frac_Param.stop_conditions.LastFrac = 2;
    window.Clear();
    ASSERT_TRUE(StartCalculations(Controller("Fractional")));
    WaitForCalculations();
    const std::vector<std::string> boxes = window.Texts(Kind::LineMessage);
    ASSERT_EQ(boxes.size(), 1u) << Joined(boxes);
    EXPECT_TRUE(boxes[0].find(main + ": it is a link to ") != std::string::npos &&
                boxes[0].find("as is " + olivine + ", and one file cannot hold both") != std::string::npos)
        << boxes[0];
    EXPECT_TRUE(FolderFileBytes(dir.path()) == before);
    EXPECT_EQ(ReadBytes(shared), sharedBefore);
    EXPECT_EQ(fs::read_symlink(olivine).string(), shared);

    // A link that leads nowhere is left, and the table goes where it leads.
    fs::remove(main);
    fs::rename(shared, main);
    fs::remove(olivine);
    const std::string gone = (elsewhere / "gone.csv").string();
    fs::create_symlink(gone, olivine);
    window.Clear();
    ASSERT_TRUE(StartCalculations(Controller("Fractional")));
    WaitForCalculations();
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    ASSERT_TRUE(fs::is_symlink(olivine));
    EXPECT_EQ(fs::read_symlink(olivine).string(), gone);
    EXPECT_EQ(CutTables({{"Klv_Otpt_FRAC_Olv_MAG.csv", ReadBytes(gone)}}), std::vector<std::string>{});
    EXPECT_GE(CrLfLines(ReadBytes(gone)).size(), 2u);
    fs::remove_all(elsewhere);

    Clear();
    RunToEnd("Fractional");
    fs::remove(olivine);
    ASSERT_EQ(::mkfifo(olivine.c_str(), 0644), 0);
    const TFolder withPipe = FolderFileBytes(dir.path());
    Frac_Param.stop_conditions.LastFrac = 3;
    window.Clear();
    ASSERT_TRUE(StartCalculations(Controller("Fractional")));
    WaitForCalculations();
    // Refused before any file moves, the pipe named.
    EXPECT_EQ(window.Texts(Kind::LineMessage),
              std::vector<std::string>{"Cannot open file for export " + olivine +
                                       ": it is a pipe, not a regular file. The result files of the run before stay as "
                                       "they were."});
    EXPECT_TRUE(fs::is_fifo(olivine));
    EXPECT_TRUE(FolderFileBytes(dir.path()) == withPipe);
    EXPECT_EQ(BesideNames(dir.path()), std::vector<std::string>{});
}

}  // namespace
