// The result files of a run replace the run before's as one set: a step of
// the replacement that fails (a rename, a link, a removal, a sync) puts every
// file of the run before back and ends the run, naming the file and the
// system's reason; a run killed at any step leaves the run before's files in
// place or under kept names that the next run names, or the new set whole. A
// replaced file keeps its mode, a link stays a link, and a file rewritten
// whole after the first result is replaced by a rename, never cut.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "files/text_file.h"
#include "run/calc_thread.h"
#include "run/result_file.h"
#include "run/result_file_set.h"
#include "controller_run_support.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;
namespace fs = std::filesystem;

namespace {

using TFolder = std::vector<std::pair<std::string, std::string>>;

// The bytes of every file in the folder, by name (links read through).
TFolder FolderBytes(const fs::path& folder) {
    TFolder files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files.emplace_back(entry.path().filename().string(), ReadBytes(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> Names(const TFolder& Folder) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Folder) names.push_back(name);
    return names;
}

struct TEvent {
    TFileEvent kind;
    std::string path, to;
};

// The name of the result file an event is about.
std::string FileOfEvent(const TEvent& e) {
    std::string name = fs::path(e.kind == TFileEvent::Rename ? e.to : e.path).filename().string();
    std::string stem;
    if (ParseBesideName(name, stem) != TBesideName::None) return stem;
    return name;
}

// Records every file event; fails the first of the kind Kind about the file
// File with Code, or kills the process there when Kill is set.
struct TEventHook {
    std::mutex lock;
    std::vector<TEvent> events;
    bool armed = false;
    TFileEvent kind = TFileEvent::Rename;
    std::string file;
    long at = -1;  // the event that failed
    int code = EPERM;
    bool kill = false;
    void Arm(const TEvent& e) {
        armed = true;
        kind = e.kind;
        file = FileOfEvent(e);
    }
    int operator()(TFileEvent Kind, const std::string& Path, const std::string& To) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back({Kind, Path, To});
        if (!armed || at >= 0 || Kind != kind || FileOfEvent(events.back()) != file) return 0;
        at = static_cast<long>(events.size()) - 1;
        if (kill) ::kill(::getpid(), SIGKILL);
        return code;
    }
};

class TScopedHook {
public:
    explicit TScopedHook(TEventHook& Hook) {
        SetFileEventHook([&Hook](const TFileEventInfo& e) { return Hook(e.Event, e.Path, e.To); });
    }
    ~TScopedHook() { SetFileEventHook({}); }
};

bool IsFolder(const std::string& Path) {
    std::error_code ec;
    return fs::is_directory(Path, ec);
}

// The events of the first replacement of the run before's files, up to the
// first removal of a kept name (all of them when the replacement keeps none):
// the numbers of the events that move a file or make one durable.
std::vector<long> ReplacementEvents(const std::vector<TEvent>& Events) {
    std::vector<long> moving;
    for (std::size_t i = 0; i < Events.size(); ++i) {
        const TEvent& e = Events[i];
        std::string stem;
        if (e.kind == TFileEvent::Unlink && ParseBesideName(fs::path(e.path).filename().string(), stem) == TBesideName::Kept)
            break;
        if (e.kind == TFileEvent::Sync && IsFolder(e.path)) continue;
        moving.push_back(static_cast<long>(i));
    }
    return moving;
}

bool HasText(const std::vector<std::string>& Lines, const std::string& Text) {
    return std::any_of(Lines.begin(), Lines.end(),
                       [&Text](const std::string& l) { return l.find(Text) != std::string::npos; });
}

struct TCase {
    const char* calculation;
    bool wholeFile;
    unsigned threads = 1;  // analyses computed side by side
};

class ResultSetReplacement : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ShortRunsOnMorbAndTwoAnalyses();
    }
    void TearDown() override {
        SetFileEventHook({});
        ControllerRunTest::TearDown();
    }
    void Use(const TCase& c) {
        Options.WholeFile = c.wholeFile;
        threads_ = c.threads;
        if (std::string(c.calculation) == "IronLoss") {
            Default_Assemblage = Inclusion("OnScreen", 86, 10.5);
            DataFile_Assemblages = {Inclusion("S1", 86, 10.5), Inclusion("S2", 87, 8.5)};
        }
    }
    void Clear() {
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    }
    // Every line the run said, boxes and report.
    std::vector<std::string> Said() const {
        std::vector<std::string> all = window.Texts(Kind::LineMessage);
        for (const std::string& l : window.Texts(Kind::Output)) all.push_back(l);
        return all;
    }
    void RunToEnd(const std::string& Calculation) {
        window.Clear();
        ASSERT_TRUE(StartCalculations(Controller(Calculation)));
        WaitForCalculations();
    }
    std::unique_ptr<TKelvatunCalcThread> Controller(const std::string& Calculation) const {
        auto controller = std::make_unique<TKelvatunCalcThread>(Calculation, nullptr);
        controller->Parallelism = threads_;
        return controller;
    }
    // The run before: its files, the run's settings otherwise as given. With
    // DropElements the run before writes its element tables and the next run
    // does not: they are files of the run before that the next run removes.
    TFolder RunBefore(const TCase& c, bool DropElements = false) {
        Clear();
        Options.OutputElementsToFiles = true;
        RunToEnd(c.calculation);
        Options.OutputElementsToFiles = !DropElements;
        EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
        // The run tells its input apart from the run before's.
        if (std::string(c.calculation).starts_with("Profile"))
            Profile_Assemblage.Name = Profile_Assemblage.Name == "MI-8" ? "MI-7" : "MI-8";
        else
            Frac_Param.stop_conditions.LastFrac = Frac_Param.stop_conditions.LastFrac == 3 ? 2 : 3;
        return FolderBytes(dir.path());
    }
    // The run before of case c (its element tables dropped by the next run),
    // then a whole run of c whose file events Dry records; the folder as the
    // run before left it.
    TFolder RunBeforeThenRecord(const TCase& c, TEventHook& Dry) {
        Use(c);
        const TFolder before = RunBefore(c, true);
        TScopedHook scoped(Dry);
        RunToEnd(c.calculation);
        return before;
    }
    // The folder as a run before left it, written again.
    void Restore(const TFolder& Files) {
        Clear();
        for (const auto& [name, bytes] : Files) WriteBytes(dir.file(name), bytes);
    }
    unsigned threads_ = 1;
};

const TCase Runs[] = {{"Fractional", true}, {"Reverse", true}, {"IronLoss", true},
                      {"Profile_IC", false}, {"Profile_CR", false}};

std::string TraceOf(const TCase& c) { return std::string(c.calculation) + ", " + std::to_string(c.threads) + " thread(s)"; }

// Each step of the first replacement that can fail (each new file's sync, each
// old file's kept link, each rename and each removal of an old file the run
// does not write) fails in turn: every file of the run before stays byte for
// byte, no new file or kept name is left, the run ends, and what it says
// names the file and the system's reason. The run before wrote element
// tables that the run does not: they are removed only with the rest, and put
// back with it.
TEST_F(ResultSetReplacement, AStepOfTheReplacementThatFailsPutsEveryFileOfTheRunBeforeBack) {
    std::vector<TCase> runs(std::begin(Runs), std::end(Runs));
    runs.push_back({"Fractional", true, 4});
    for (const TCase& c : runs) {
        SCOPED_TRACE(TraceOf(c));
        // A whole replacement, to see its events.
        TEventHook dry;
        const TFolder before = RunBeforeThenRecord(c, dry);
        ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
        const std::vector<long> steps = ReplacementEvents(dry.events);
        ASSERT_GE(steps.size(), 6u);
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](long i) {
            return dry.events[static_cast<std::size_t>(i)].kind == TFileEvent::Unlink &&
                   FileOfEvent(dry.events[static_cast<std::size_t>(i)]).ends_with("EL.csv");
        }));
        for (long step : steps) {
            const TEvent& e = dry.events[static_cast<std::size_t>(step)];
            SCOPED_TRACE("event " + std::to_string(step) + " on " + e.path);
            Restore(before);
            TEventHook hook;
            hook.Arm(e);
            {
                TScopedHook scoped(hook);
                RunToEnd(c.calculation);
            }
            ASSERT_GE(hook.at, 0);
            EXPECT_TRUE(FolderBytes(dir.path()) == before);
            EXPECT_EQ(Names(FolderBytes(dir.path())), Names(before));
            EXPECT_TRUE(HasText(Said(), dir.file(FileOfEvent(e)) + ": Operation not permitted")) << FileOfEvent(e);
            EXPECT_TRUE(HasText(window.Texts(Kind::LineMessage), "Operation not permitted")) << [&] {
                std::string all;
                for (const std::string& l : Said()) all += l + "\n";
                return all;
            }();
            // Ended: no file was begun after the failed replacement.
            for (std::size_t k = static_cast<std::size_t>(hook.at) + 1; k < hook.events.size(); ++k) {
                const std::string name = fs::path(hook.events[k].path).filename().string();
                std::string stem;
                EXPECT_NE(ParseBesideName(name, stem), TBesideName::Temporary)
                    << "a new file after the failure: " << hook.events[k].path;
            }
        }
    }
}

// Killed at each event of the first replacement (a child process killed with
// SIGKILL there), a run leaves each file of the run before in place or under
// a kept name, unless the new set is whole already; the next run names every
// kept and temporary name that is left, and removes none.
TEST_F(ResultSetReplacement, ARunKilledInsideTheReplacementLosesNoFileOfTheRunBefore) {
    for (const TCase& c : {TCase{"Profile_CR", false}, TCase{"Fractional", true}}) {
        SCOPED_TRACE(TraceOf(c));
        TEventHook dry;
        const TFolder before = RunBeforeThenRecord(c, dry);
        // Every event of the replacement, the kept names' removal included.
        std::vector<long> steps;
        bool kept = false;
        for (std::size_t i = 0; i < dry.events.size(); ++i) {
            std::string stem;
            const TEvent& e = dry.events[i];
            const TBesideName n = ParseBesideName(fs::path(e.path).filename().string(), stem);
            if (e.kind == TFileEvent::Unlink && n == TBesideName::Kept) kept = true;
            else if (kept) break;
            steps.push_back(static_cast<long>(i));
        }
        ASSERT_GE(steps.size(), 10u);
        for (long step : steps) {
            SCOPED_TRACE("killed at event " + std::to_string(step) + " on " +
                         dry.events[static_cast<std::size_t>(step)].path);
            Restore(before);
            const pid_t pid = ::fork();
            if (pid == 0) {
                TEventHook hook;
                hook.Arm(dry.events[static_cast<std::size_t>(step)]);
                hook.kill = true;
                TScopedHook scoped(hook);
                TWindowLinkRecorder quiet;
                TScopedWindowLink link(quiet);
                if (StartCalculations(Controller(c.calculation))) WaitForCalculations();
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            const TFolder killed = FolderBytes(dir.path());
            std::vector<std::string> left;
            for (const auto& [name, bytes] : killed) {
                std::string stem;
                if (ParseBesideName(name, stem) != TBesideName::None) left.push_back(dir.file(name));
            }
            const auto holds = [&killed](const std::string& Name, const std::string& Bytes) {
                return std::any_of(killed.begin(), killed.end(), [&](const auto& f) {
                    std::string stem;
                    return f.second == Bytes &&
                           (f.first == Name || (ParseBesideName(f.first, stem) == TBesideName::Kept && stem == Name));
                });
            };
            bool lost = false;
            for (const auto& [name, bytes] : before) lost = lost || !holds(name, bytes);
            if (lost) {
                // Only once every new file is in place may a kept name go.
                for (const std::string& l : left) {
                    std::string stem;
                    EXPECT_NE(ParseBesideName(fs::path(l).filename().string(), stem), TBesideName::Temporary) << l;
                }
            }
            RunToEnd(c.calculation);
            const std::vector<std::string> said = window.Texts(Kind::Output);
            for (const std::string& l : left) {
                EXPECT_TRUE(HasText(said, l)) << l;
                EXPECT_TRUE(fs::exists(l)) << l;
            }
        }
    }
}

// A table at mode 0600 or 0444, and LAST_RES.DAT at 0600, keep their modes
// through a cooling-rate run: replaced at the first result, appended to, and
// rewritten whole at every step; a table that is a symbolic link to a file in
// another folder stays a link, and its file is replaced there.
TEST_F(ResultSetReplacement, AReplacedFileKeepsItsModeAndALinkStaysALink) {
    RunToEnd("Profile_CR");
    ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directory(elsewhere);
    const std::string comp = dir.file("Klv_Otpt_PCR_COMP__EL.csv");
    const std::string target = (elsewhere / "comp.csv").string();
    fs::rename(comp, target);
    fs::create_symlink(target, comp);
    const std::string oldTarget = ReadBytes(target);
    const std::pair<const char*, fs::perms> modes[] = {
        {"Klv_Otpt_PCR_PR.csv", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read},
        {"Klv_Otpt_PCR_COMP__.csv", fs::perms::owner_read | fs::perms::owner_write},
        {"LAST_RES.DAT", fs::perms::owner_read | fs::perms::owner_write}};
    std::vector<std::string> old;
    for (const auto& [name, mode] : modes) {
        fs::permissions(dir.file(name), mode);
        old.push_back(ReadBytes(dir.file(name)));
    }
    Profile_Assemblage.Name = "MI-8";
    RunToEnd("Profile_CR");
    EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    for (std::size_t i = 0; i < std::size(modes); ++i) {
        SCOPED_TRACE(modes[i].first);
        EXPECT_EQ(fs::symlink_status(dir.file(modes[i].first)).permissions() & fs::perms::all, modes[i].second);
        // The profile table does not name its analysis.
        if (i > 0) {
            EXPECT_TRUE(ReadBytes(dir.file(modes[i].first)) != old[i]);
        }
    }
    EXPECT_TRUE(fs::is_symlink(comp));
    EXPECT_EQ(fs::read_symlink(comp), target);
    EXPECT_TRUE(ReadBytes(target) != oldTarget);
    EXPECT_TRUE(CrLfLines(ReadBytes(target)).back().ends_with(";MI-8"));
    // No temporary or kept name is left in either folder.
    EXPECT_EQ(Names(FolderBytes(elsewhere)), std::vector<std::string>{"comp.csv"});
    for (const auto& [name, bytes] : FolderBytes(dir.path())) {
        std::string stem;
        EXPECT_EQ(ParseBesideName(name, stem), TBesideName::None) << name;
    }
}

// After the first result a file written whole goes to a temporary file beside
// it, renamed over it when the writer closes: until then the file holds its
// old bytes whole, and a writer given up leaves them and no other file.
TEST_F(ResultSetReplacement, AFileRewrittenWholeAfterTheFirstResultIsNeverCut) {
    const std::string table = dir.file("Klv_Otpt_PCR_PR.csv");
    WriteBytes(table, "Profile_X_1;\r\n1;\r\n");
    {
        TResultFile f(table, TResultOpen::Create);
        f.WriteLine("Profile_X_1;Profile_X_2;");
        EXPECT_EQ(ReadBytes(table), "Profile_X_1;\r\n1;\r\n");
        f.WriteLine("1;2;");
        f.Close();
    }
    EXPECT_EQ(ReadBytes(table), "Profile_X_1;Profile_X_2;\r\n1;2;\r\n");
    {
        TResultFile f(table, TResultOpen::Create);
        f.WriteLine("cut");
    }
    EXPECT_EQ(ReadBytes(table), "Profile_X_1;Profile_X_2;\r\n1;2;\r\n");
    EXPECT_EQ(Names(FolderBytes(dir.path())), std::vector<std::string>{"Klv_Otpt_PCR_PR.csv"});
}

// A table of the run before that is read-only (0444) is replaced in its
// writable folder by a user other than root, keeps its mode, and takes the
// rows the run adds after its first result; a file written whole through a
// link to a pipe is refused, and the pipe stays a pipe.
TEST_F(ResultSetReplacement, AReadOnlyTableTakesTheRunsRowsAndAPipeIsNeverReplaced) {
    const std::string prefix = dir.file("Klv_Otpt_FRAC");
    const std::string table = prefix + "__.csv";
    WriteBytes(table, "old header\r\nold row\r\n");
    ::chmod(table.c_str(), 0444);
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(table.c_str(), 65534, 65534), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int failed = 0;
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        try {
            TResultFileSet& set = RunResultFiles();
            set.Begin(prefix, TResultCommit::OnRequest);
            WriteHeaderFile(table, "header");
            AppendRow(table, {}, "row 1");
            set.Commit();
            AppendRow(table, {}, "row 2");
            set.End();
        } catch (const std::exception&) {
            failed = 1;
        }
        ::_exit(failed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(table), "header\r\nrow 1\r\nrow 2\r\n");
    EXPECT_EQ(fs::status(table).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    fs::create_symlink(pipe, dir.file("Klv_Otpt_FRAC_calc_param.csv"));
    EXPECT_THROW(SaveTextFileLines(dir.file("Klv_Otpt_FRAC_calc_param.csv"), {"line"}), EInOutError);
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// An old table made immutable or append-only (where the file system and the
// user may set those flags) cannot be replaced: every file of the run before
// stays byte for byte, and the run says which file and why.
TEST_F(ResultSetReplacement, AnImmutableOrAppendOnlyOldTableLeavesEveryFileOfTheRunBefore) {
    const std::pair<const char*, int> flags[] = {{"Klv_Otpt_FRAC__EL.csv", FS_IMMUTABLE_FL},
                                                 {"Klv_Otpt_FRAC_Olv_MAG.csv", FS_APPEND_FL}};
    for (const auto& [name, flag] : flags) {
        SCOPED_TRACE(name);
        const TFolder before = RunBefore({"Fractional", true});
        const std::string file = dir.file(name);
        ASSERT_TRUE(fs::exists(file));
        const int fd = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        int set = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &set) != 0 || (set |= flag, ::ioctl(fd, FS_IOC_SETFLAGS, &set)) != 0) {
            ::close(fd);
            GTEST_SKIP() << "the file system or the user cannot set the flag here";
        }
        RunToEnd("Fractional");
        set &= ~flag;
        ::ioctl(fd, FS_IOC_SETFLAGS, &set);
        ::close(fd);
        EXPECT_TRUE(FolderBytes(dir.path()) == before);
        EXPECT_TRUE(HasText(Said(), file + ": Operation not permitted"));
    }
}

}  // namespace
