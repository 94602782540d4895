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
#include "engine/classif_diagrams.h"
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

// Whether two events make the same step for the same file by the same kind
// of event: how a test arms a failure, whatever the order in which threads
// make the events and whatever the digits of the temporary names.
bool SameStep(const TFileEventInfo& a, const TFileEventInfo& b) {
    return a.Event == b.Event && a.Step == b.Step && a.File == b.File;
}

std::string Describe(const TFileEventInfo& e) {
    static const char* const kinds[] = {"rename", "link", "unlink", "sync", "lock"};
    static const char* const steps[] = {"other",           "sync whole",      "replace whole",
                                        "sync the new file", "keep the old file", "put the new file in place",
                                        "remove the old file", "sync the folder", "drop the kept name",
                                        "put back",        "drop the new file"};
    return std::string(steps[static_cast<int>(e.Step)]) + " of " + e.File + " (" + kinds[static_cast<int>(e.Event)] +
           " " + e.Path + ")";
}

// The step where the old file of a table leaves its name: the new file
// renamed over it or, when the run writes the table only after its first
// result, its removal. Threads decide which of the two a crystallisation of
// several analyses side by side makes: a table the first analysis writes
// after its first row is or is not among the files of the first replacement,
// as the analysis had written it or not when its turn came.
bool LeavesItsName(TFileStep s) { return s == TFileStep::PutNew || s == TFileStep::RemoveOld; }

// Records every file event; fails the first that is the same step as the
// armed one (or the step that stands in its place, LeavesItsName), with
// Code, or kills the process there when Kill is set.
struct TEventHook {
    std::mutex lock;
    std::vector<TFileEventInfo> events;
    bool armed = false;
    TFileEventInfo step;
    long at = -1;  // the event that failed
    int code = EPERM;
    bool kill = false;
    bool refuseLinks = false;  // every link refused, as on FAT, exFAT and some network shares
    void Arm(const TFileEventInfo& e) {
        armed = true;
        step = e;
    }
    int operator()(const TFileEventInfo& e) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(e);
        if (armed && at < 0 &&
            (SameStep(e, step) || (e.File == step.File && LeavesItsName(e.Step) && LeavesItsName(step.Step)))) {
            at = static_cast<long>(events.size()) - 1;
            if (kill) ::kill(::getpid(), SIGKILL);
            return code;
        }
        return refuseLinks && e.Event == TFileEvent::Link ? EPERM : 0;
    }
};

class TScopedHook {
public:
    explicit TScopedHook(TEventHook& Hook) {
        SetFileEventHook([&Hook](const TFileEventInfo& e) { return Hook(e); });
    }
    ~TScopedHook() { SetFileEventHook({}); }
};

// The events of the first replacement of the run before's files.
std::vector<TFileEventInfo> ReplacementEvents(const std::vector<TFileEventInfo>& Events) {
    std::vector<TFileEventInfo> steps;
    for (const TFileEventInfo& e : Events)
        if (e.Step == TFileStep::SyncNew || e.Step == TFileStep::KeepOld || e.Step == TFileStep::PutNew ||
            e.Step == TFileStep::RemoveOld || e.Step == TFileStep::SyncFolder || e.Step == TFileStep::DropKept)
            steps.push_back(e);
    return steps;
}

// Every new file is synced before it takes its name, and the folders once
// every file of the first replacement is in place, before a kept name goes.
void ExpectEachFileSyncedBeforeItsName(const std::vector<TFileEventInfo>& Events) {
    std::size_t lastMove = 0, firstDrop = Events.size(), folders = 0;
    for (std::size_t i = 0; i < Events.size(); ++i) {
        const TFileEventInfo& e = Events[i];
        if (e.Step == TFileStep::PutNew || e.Step == TFileStep::ReplaceWhole) {
            const TFileStep sync = e.Step == TFileStep::PutNew ? TFileStep::SyncNew : TFileStep::SyncWhole;
            EXPECT_TRUE(std::any_of(Events.begin(), Events.begin() + static_cast<std::ptrdiff_t>(i),
                                    [&](const TFileEventInfo& s) { return s.Step == sync && s.Path == e.Path; }))
                << "not synced before its rename: " << e.Path;
        }
        if (e.Step == TFileStep::KeepOld || e.Step == TFileStep::PutNew || e.Step == TFileStep::RemoveOld) lastMove = i;
        if (e.Step == TFileStep::DropKept) firstDrop = std::min(firstDrop, i);
        if (e.Step == TFileStep::SyncFolder) {
            ++folders;
            EXPECT_GT(i, lastMove);
            EXPECT_LT(i, firstDrop);
        }
    }
    EXPECT_GE(folders, 1u);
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
    void FailEachStep(const TCase& c, bool Links);
    void KillAtEachStep(const TCase& c, bool Links);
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

// Each step of the first replacement of case c that can fail (each new file's
// sync, each old file's keeping, each rename and each removal of an old file
// the run does not write) fails in turn: every file of the run before stays
// byte for byte, no new file or kept name is left, the run ends, and what it
// says names the file and the system's reason. A folder that cannot be synced
// once the new files are in place, or a kept name that cannot be removed, is
// named in the report; the new set stays. The run before wrote element
// tables that the run does not: they are removed only with the rest, and put
// back with it. A link refused for one file alone (Links) costs nothing: the
// file is kept under its own name by a rename and the run replaces the set.
// Without Links every link is refused, as in a folder without hard links.
void ResultSetReplacement::FailEachStep(const TCase& c, bool Links) {
    SCOPED_TRACE(TraceOf(c) + (Links ? "" : ", no hard links"));
    // A whole replacement, to see its events.
    TEventHook dry;
    dry.refuseLinks = !Links;
    const TFolder before = RunBeforeThenRecord(c, dry);
    ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
    const TFolder after = FolderBytes(dir.path());
    std::vector<TFileEventInfo> steps = ReplacementEvents(dry.events);
    if (!Links)
        std::erase_if(steps, [](const TFileEventInfo& e) { return e.Event == TFileEvent::Link; });
    ASSERT_GE(steps.size(), 6u);
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](const TFileEventInfo& e) {
        return e.Step == TFileStep::KeepOld && e.File.ends_with("EL.csv");
    }));
    std::vector<TFileStep> met;
    for (const TFileEventInfo& e : steps) {
        SCOPED_TRACE(Describe(e));
        Restore(before);
        TEventHook hook;
        hook.refuseLinks = !Links;
        hook.Arm(e);
        {
            TScopedHook scoped(hook);
            RunToEnd(c.calculation);
        }
        if (e.Step == TFileStep::SyncFolder || e.Step == TFileStep::DropKept) {
            // The new files are in place: the run says what could not be done.
            ASSERT_GE(hook.at, 0);
            EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
            TFolder now = FolderBytes(dir.path());
            if (e.Step == TFileStep::SyncFolder) {
                EXPECT_TRUE(HasText(Said(), FolderNotSyncedText(e.File, "Operation not permitted")));
            } else {
                // The kept name holds the file of the run before.
                const std::string kept = hook.events[static_cast<std::size_t>(hook.at)].Path;
                EXPECT_TRUE(HasText(Said(), "The temporary file " + kept +
                                                " could not be removed: Operation not permitted."));
                const auto old = std::find_if(before.begin(), before.end(), [&e](const auto& f) {
                    return f.first == fs::path(e.File).filename().string();
                });
                ASSERT_NE(old, before.end());
                EXPECT_EQ(ReadBytes(kept), old->second);
                std::erase_if(now, [&kept](const auto& f) { return f.first == fs::path(kept).filename().string(); });
            }
            EXPECT_TRUE(now == after);
            met.push_back(e.Step);
            continue;
        }
        if (hook.at < 0 || e.Event == TFileEvent::Link) {
            // Not met: analyses side by side wrote that table only after the
            // first result this time. Or a link refused for one file: the
            // file was kept by a rename. Either way the run replaced the set.
            EXPECT_TRUE(hook.at >= 0 || c.threads > 1);
            EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
            EXPECT_TRUE(FolderBytes(dir.path()) == after);
            continue;
        }
        met.push_back(e.Step);
        EXPECT_TRUE(FolderBytes(dir.path()) == before);
        EXPECT_EQ(Names(FolderBytes(dir.path())), Names(before));
        EXPECT_TRUE(HasText(Said(), e.File + ": Operation not permitted"));
        EXPECT_TRUE(HasText(window.Texts(Kind::LineMessage), "Operation not permitted")) << [&] {
            std::string all;
            for (const std::string& l : Said()) all += l + "\n";
            return all;
        }();
        // Ended: after the failed step, only the files of the run before
        // were put back and the new ones dropped.
        for (std::size_t k = static_cast<std::size_t>(hook.at) + 1; k < hook.events.size(); ++k) {
            const TFileStep then = hook.events[k].Step;
            EXPECT_TRUE(then == TFileStep::PutBack || then == TFileStep::DropNew || then == TFileStep::DropKept)
                << Describe(hook.events[k]);
        }
    }
    // Every kind of step failed at least once (with links, an old file's
    // keeping fails only when its rename fails too; without, no old file is
    // removed after its keeping, as it took the kept name itself).
    for (TFileStep kind : {TFileStep::SyncNew, TFileStep::PutNew, Links ? TFileStep::RemoveOld : TFileStep::KeepOld,
                           TFileStep::SyncFolder, TFileStep::DropKept})
        EXPECT_NE(std::count(met.begin(), met.end(), kind), 0) << Describe({TFileEvent::Sync, kind, {}, {}, {}});
}

TEST_F(ResultSetReplacement, AStepOfTheReplacementThatFailsPutsEveryFileOfTheRunBeforeBack) {
    for (const TCase& c : Runs) FailEachStep(c, true);
    FailEachStep({"Fractional", true, 4}, true);
}

TEST_F(ResultSetReplacement, InAFolderWithoutHardLinksAStepThatFailsPutsEveryFileOfTheRunBeforeBack) {
    for (const TCase& c : Runs) FailEachStep(c, false);
    FailEachStep({"Fractional", true, 4}, false);
}

// Killed at each event of the first replacement of case c (a child process
// killed with SIGKILL there), a run leaves each file of the run before in
// place or under a kept name, unless the new set is whole already. The next
// run of the prefix, before it begins, puts back every kept file whose name
// no file holds, so that every file of the run before is under its own name
// again, holding its own bytes or the new run's; it says so, and names every
// kept and temporary name that is left, and removes none. Without hard links
// (every link refused) the new set's names are free only for the one file
// whose two renames the kill cut apart.
void ResultSetReplacement::KillAtEachStep(const TCase& c, bool Links) {
    SCOPED_TRACE(TraceOf(c) + (Links ? "" : ", no hard links"));
    TEventHook dry;
    dry.refuseLinks = !Links;
    const TFolder before = RunBeforeThenRecord(c, dry);
    // Every event of the replacement, the kept names' removal included.
    std::vector<TFileEventInfo> steps;
    for (const TFileEventInfo& e : dry.events)
        if (e.Step != TFileStep::Other && e.Step != TFileStep::SyncWhole && e.Step != TFileStep::ReplaceWhole &&
            (Links || e.Event != TFileEvent::Link))
            steps.push_back(e);
    ASSERT_GE(steps.size(), 10u);
    const bool profile = c.calculation == std::string("Profile_CR");
    const std::string prefix = dir.file(profile ? "Klv_Otpt_PCR" : "Klv_Otpt_FRAC");
    const auto killAt = [&](const TFileEventInfo& Step) {
        Restore(before);
        const pid_t pid = ::fork();
        if (pid == 0) {
            TEventHook hook;
            hook.refuseLinks = !Links;
            hook.Arm(Step);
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
    };
    // The new set as the replacement put it in place: killed when it syncs the folder.
    const auto sync = std::find_if(steps.begin(), steps.end(),
                                   [](const TFileEventInfo& e) { return e.Step == TFileStep::SyncFolder; });
    ASSERT_NE(sync, steps.end());
    killAt(*sync);
    TFolder placed;
    for (const auto& [name, bytes] : FolderBytes(dir.path())) {
        std::string stem;
        if (ParseBesideName(name, stem) == TBesideName::None) placed.emplace_back(name, bytes);
    }
    for (const TFileEventInfo& step : steps) {
        SCOPED_TRACE("killed at " + Describe(step));
        killAt(step);
        const TFolder killed = FolderBytes(dir.path());
        std::vector<std::string> left, free, cut;
        for (const auto& [name, bytes] : killed) {
            std::string stem;
            const TBesideName kind = ParseBesideName(name, stem);
            if (kind == TBesideName::None) continue;
            left.push_back(dir.file(name));
            if (kind == TBesideName::Kept && !fs::exists(dir.file(stem))) free.push_back(stem);
            // A name free that the new set fills: the one the kill cut.
            if (kind == TBesideName::Kept && !fs::exists(dir.file(stem)) &&
                std::any_of(placed.begin(), placed.end(), [&stem](const auto& f) { return f.first == stem; }))
                cut.push_back(stem);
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
        if (!Links) {
            EXPECT_LE(cut.size(), 1u);
        }
        // The next run's start: every kept file whose name is free is back.
        {
            // LAST_RES.DAT, of no prefix, the cooling-rate run puts back itself.
            TResultFileSet next;
            next.Begin(prefix, TResultCommit::OnRequest, profile ? TResultRun::CoolingRate : TResultRun::Fractional);
            const TFolder begun = FolderBytes(dir.path());
            next.End();
            for (const auto& [name, bytes] : before) {
                if (name == "LAST_RES.DAT") continue;
                const auto now = std::find_if(begun.begin(), begun.end(), [&](const auto& f) { return f.first == name; });
                const auto made = std::find_if(placed.begin(), placed.end(), [&](const auto& f) { return f.first == name; });
                // A table the new run does not write is back, or gone with the new set.
                if (now == begun.end()) {
                    EXPECT_TRUE(made == placed.end()) << name;
                    continue;
                }
                EXPECT_TRUE(now->second == bytes || (made != placed.end() && now->second == made->second)) << name;
            }
            std::vector<TResultFileSet::TFileReason> back = next.PutBack();
            EXPECT_EQ(back.size(), free.size() - std::count(free.begin(), free.end(), "LAST_RES.DAT"));
            for (const auto& [kept, file] : back) EXPECT_TRUE(fs::exists(file)) << file;
            Restore(killed);
        }
        RunToEnd(c.calculation);
        const std::vector<std::string> said = window.Texts(Kind::Output);
        for (const std::string& l : left) {
            EXPECT_TRUE(HasText(said, l)) << l;
            std::string stem;
            const bool putBack = ParseBesideName(fs::path(l).filename().string(), stem) == TBesideName::Kept &&
                                 std::find(free.begin(), free.end(), stem) != free.end();
            EXPECT_EQ(fs::exists(l), !putBack) << l;
            if (putBack) {
                EXPECT_TRUE(HasText(said, l + " as " + dir.file(stem))) << l;
            }
        }
        if (!free.empty()) {
            EXPECT_TRUE(HasText(said, "they were put back before this run began: "));
        }
    }
}

TEST_F(ResultSetReplacement, ARunKilledInsideTheReplacementLosesNoFileOfTheRunBefore) {
    for (const TCase& c : {TCase{"Profile_CR", false}, TCase{"Fractional", true}}) KillAtEachStep(c, true);
}

TEST_F(ResultSetReplacement, InAFolderWithoutHardLinksARunKilledInsideTheReplacementLosesNoFileOfTheRunBefore) {
    for (const TCase& c : {TCase{"Profile_CR", false}, TCase{"Fractional", true}}) KillAtEachStep(c, false);
}

// In a folder without hard links (every link refused), three runs of each
// kind in a row each replace the set of the run before: the second's tables
// hold its own analysis, and the third, of the first's settings, leaves the
// folder byte for byte as the first did. Nothing is said of the refused links.
// Every new file is synced before it takes its name.
TEST_F(ResultSetReplacement, InAFolderWithoutHardLinksEveryRunReplacesTheSetOfTheRunBefore) {
    ProgramDefaultsOnMorb();
    ShortOlivineRunSettings();
    ShortProfileRunSettings();
    Options.WholeFile = false;
    Options.OutputElementsToFiles = true;
    Frac_Param.ClassifDiagram.ModFor_ClassifDiagram = {
        dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->getByName(DiagramName_TAS_LeMaitre))};
    Fractionation_Models[phOlivine]->inCalculations_MLA = true;
    TEventHook hook;
    hook.refuseLinks = true;
    TScopedHook scoped(hook);
    for (const char* calculation :
         {"Fractional", "Reverse", "MLA", "Norm", "ClassifDiagram", "IronLoss", "Profile_IC", "Profile_CR"}) {
        SCOPED_TRACE(calculation);
        Clear();
        std::vector<TFolder> runs;
        for (const char* name : {"MI-A", "MI-B", "MI-A"}) {
            SCOPED_TRACE(name);
            Default_Assemblage = Inclusion(name, 86, 10.5);
            Profile_Assemblage.Name = name;
            {
                std::lock_guard<std::mutex> guard(hook.lock);
                hook.events.clear();
            }
            RunToEnd(calculation);
            EXPECT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
            EXPECT_FALSE(HasText(window.Texts(Kind::Output), "link"));
            ExpectEachFileSyncedBeforeItsName(hook.events);
            runs.push_back(FolderBytes(dir.path()));
            for (const auto& [file, bytes] : runs.back()) {
                std::string stem;
                EXPECT_EQ(ParseBesideName(file, stem), TBesideName::None) << file;
            }
        }
        ASSERT_EQ(Names(runs[1]), Names(runs[0]));
        EXPECT_TRUE(runs[2] == runs[0]);
        const std::string main = std::string(calculation) == "Profile_CR" ? "_COMP__.csv" : "__.csv";
        for (std::size_t r = 0; r < 2; ++r) {
            const auto table = std::find_if(runs[r].begin(), runs[r].end(),
                                            [&main](const auto& f) { return f.first.ends_with(main); });
            ASSERT_NE(table, runs[r].end());
            EXPECT_NE(table->second.find(r == 0 ? "MI-A" : "MI-B"), std::string::npos);
            EXPECT_EQ(table->second.find(r == 0 ? "MI-B" : "MI-A"), std::string::npos);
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

// A run whose names reach one file, or a file that is no regular file, is
// refused before any file moves: a main table that is a link to a table of
// the run before that the run does not write (its new rows would take that
// table's place and then go with it), or a link to /dev/null or to a pipe.
// The box names both names, or what the file is. A pipe named like a table
// of a run of its kind refuses the run, and is never written into or removed.
TEST_F(ResultSetReplacement, NamesThatReachOneFileOrNoRegularFileAreRefusedAndAPipeIsNeverRemoved) {
    Options.WholeFile = false;
    const std::string main = dir.file("Klv_Otpt_FRAC__.csv");
    const std::string cpx = dir.file("Klv_Otpt_FRAC_Cpx_MAG.csv");  // a phase the run does not crystallise
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::pair<std::string, std::string> links[] = {
        {cpx, main + ": it is a link to " + cpx + ", another result file of the run, and one file cannot hold both"},
        {"/dev/null", main + ": it is a link to /dev/null, a device, not a regular file"},
        {pipe, main + ": it is a link to " + pipe + ", a pipe, not a regular file"},
    };
    for (const auto& [target, says] : links) {
        SCOPED_TRACE(target);
        RunToEnd("Fractional");
        ASSERT_EQ(window.Texts(Kind::LineMessage), std::vector<std::string>{});
        WriteBytes(cpx, "the run before's clinopyroxene\r\n");
        fs::remove(main);
        fs::create_symlink(target, main);
        const TFolder before = FolderBytes(dir.path());
        Frac_Param.stop_conditions.LastFrac = Frac_Param.stop_conditions.LastFrac == 3 ? 2 : 3;
        RunToEnd("Fractional");
        const std::vector<std::string> boxes = window.Texts(Kind::LineMessage);
        const std::string box = "Cannot open file for export " + says + ". The result files of the run before stay as "
                                "they were.";
        EXPECT_NE(std::find(boxes.begin(), boxes.end(), box), boxes.end());
        EXPECT_TRUE(FolderBytes(dir.path()) == before);
        EXPECT_EQ(fs::read_symlink(main), target);
        fs::remove(main);
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A pipe named like a table of a run of its kind, one the run writes
    // (the olivine cumulate) or not (the erupted melt), refuses the run at
    // once, before any file moves, and stays a pipe.
    for (const char* table : {"Klv_Otpt_FRAC_Olv_CUM.csv", "Klv_Otpt_FRAC_Erpt_M.csv"}) {
        SCOPED_TRACE(table);
        const std::string pipe = dir.file(table);
        fs::remove(pipe);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
        const TFolder before = FolderBytes(dir.path());
        RunToEnd("Fractional");
        EXPECT_EQ(window.Texts(Kind::LineMessage),
                  std::vector<std::string>{"Cannot open file for export " + pipe +
                                           ": it is a pipe, not a regular file. The result files of the run before "
                                           "stay as they were."});
        EXPECT_TRUE(fs::is_fifo(pipe));
        EXPECT_TRUE(FolderBytes(dir.path()) == before);
        fs::remove(pipe);
    }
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
