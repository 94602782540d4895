#pragma once
// The two diffusion-profile runs of a melt inclusion in olivine.
//
// Cooling rate (TCRThread): the host cools from the trapping temperature
// through the cooling interval in 10-degree steps at a constant rate. In each
// step the melt is cooled at once by 10 degrees (olivine grows on the wall,
// the 0 % state), the melt in full equilibrium with the host is found (the
// 100 % state), Fe–Mg diffusion runs for the time the 10 degrees take, and
// the melt matching the re-equilibration reached starts the next step.
//
// Instant cooling (TInstThread): the host is cooled at once through the whole
// interval and kept at the final temperature until the inclusion has
// re-equilibrated to the chosen percentage.
//
// Both may end with a reheating experiment. The states of the melt (trapped,
// 0 %, 100 %, partly re-equilibrated, reheated) come from GetMeltAtReeq; the
// grid and the solver are the run's TDiffusionProfile.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/declarations.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "engine/calc_worker.h"
#include "engine/diffusion_profile.h"
#include "engine/olivine_mi.h"

namespace klv {

class TProfileThread;

// The result files of a profile run; on a write failure a writer leaves its
// text in Newline_print and raises EInOutError.
class TProfileResultWriter {
public:
    virtual ~TProfileResultWriter() = default;
    // Cooling rate.
    virtual void PrintFileForExport_CR(TProfileThread& Thread) = 0;
    virtual void Initialise_Comp_File_CR(TProfileThread& Thread) = 0;
    virtual void AddCompositionToFile_CR(TProfileThread& Thread) = 0;
    virtual void AddProfilesToFile_CR_CR(TProfileThread& Thread, int Steps, bool Reheated) = 0;
    // Instant cooling.
    virtual void PrintParametersFile_IC(TProfileThread& Thread) = 0;
    virtual void PrintFileForExport_IC(TProfileThread& Thread) = 0;
};

// Reading the previous-result file. A file gives a profile when it holds
// 11 to 40,000 points, one a line (LF, CR LF or a lone CR end a line; blank
// lines are skipped), each beginning with two numbers (a point or a comma as
// the decimal separator): a radius of at least MinProfileRadius µm and an FeO
// content of 0 to 100 wt%, the radii rising from line to line. A point
// written twice in a row (a short profile spread over the 3000 lines of a
// cooling-rate file) is kept once; two points at one radius that differ in
// FeO cannot be interpolated and are refused. A run writes its profile on a
// grid of at most 40,000 points, the first eleven through the rim, starting
// at the wall of an inclusion of at most MaxInclusionRadius µm; a file whose
// first radius is larger, or whose points span more than 40,000 of its
// smallest steps, is no such profile.
//
// A run takes only the profile. Line 1 goes on after its point with the final
// melt, read by the window's reload with the selection of volatiles and trace
// elements at that time (ReadPreviousResultLine). Line 2 goes on after its
// point with the name of the analysis that was run, which reads whatever the
// selection, and line 3 with the selection itself (PreviousResultSelection),
// so that a reload by another selection of as many elements is told apart
// (files of older versions have neither).
enum class TPreviousResultRead { Ok, Missing, Unreadable };
inline constexpr double MinProfileRadius = 1e-3;
inline constexpr int MinProfilePoints = 11;
inline constexpr double MinInclusionRadius = 1;     // µm, the smallest inclusion the profile page accepts
inline constexpr double MaxInclusionRadius = 1000;  // µm, the largest inclusion the profile page accepts

// Line 1 of the previous-result file: the radius of the first point (the
// melt's wall, which the window takes as the inclusion radius), the 12 oxides
// (wt%), the selected volatiles (H2O in wt%, the others in ppm) and traces
// (ppm), and the sample name, which runs to the end of the line.
struct TLastResult {
    double Size = 0;
    TAnalysis Melt;
    std::string Name;
    // As the file holds them: line 1 whole and the analysis name of line 2
    // (empty in files that carry none).
    std::string FirstLine;
    std::string RecordedName;
    // The selection line 3 records (empty in files that carry none).
    std::string RecordedSelection;
    // The melt values line 1 holds after its point, and those the present
    // selection reads (12 oxides, the selected volatiles and traces).
    int FileMeltValues = 0;
    int SelectionMeltValues = 0;
};
// Reads Line by the selected volatiles and traces of the calling thread;
// false when a number is missing or does not read.
bool ReadPreviousResultLine(std::string_view Line, TLastResult& Result);
// The selection of volatiles and trace elements of the calling thread as line
// 3 of the previous-result file records it: "selection:", then the volatiles'
// species and the traces' symbols, each after a blank, in selection order.
inline constexpr std::string_view PreviousResultSelectionWord = "selection:";
std::string PreviousResultSelection();
// The number of melt values line 1 holds after its point: the numbers before
// the analysis name (RecordedName when line 1 ends with it, else the first
// word that is no number).
int PreviousResultMeltValues(std::string_view FirstLine, const std::string& RecordedName);
// Line 1 ends with Name after a blank (the name a run wrote there).
bool FirstLineEndsWithName(std::string_view FirstLine, std::string_view Name);
// The analysis name as the file holds it: a line break would end its line,
// so each CR or LF of the name is written as a blank.
std::string PreviousResultName(std::string_view Name);
// A melt that can be: every oxide, volatile and trace within the bounds the
// data file reads them in (oxides and H2O 0 to 100 wt%, the other volatiles
// but O 0 to 100,000 ppm, traces 0 to 1,000,000 ppm), every value finite, and
// a total (oxides, H2O, the other volatiles but O and the traces) within
// PreviousMeltTotalTolerance of 100 wt%. The runs write this melt normalised
// to 100 wt%.
inline constexpr double PreviousMeltTotalTolerance = 2.0;
bool SoundPreviousResultMelt(const TAnalysis& Melt);

// Reads the points into X and FeO (Count of them). Lines, when given,
// receives line 1 whole and the name of line 2 (FirstLine, RecordedName);
// line 1's melt is not read here. X and FeO may be changed also when the
// file is refused.
TPreviousResultRead LoadPreviousProfile(const std::string& FileName, TColumn& X, TColumn& FeO, int& Count,
                                        TLastResult* Lines = nullptr);
// The same for a run: raises FatalError with the run's texts when the file is
// missing or gives no profile.
void ReadPreviousProfile(const std::string& FileName, TColumn& X, TColumn& FeO, int& Count,
                         TLastResult* Lines = nullptr);

// The checks that can refuse a profile run before it starts, so that the
// controller makes them before it deletes the result files of the run before:
// the settings, and the profile of the previous result when the run starts
// from it. Raises FatalError with the run's text.
void CheckProfileSettings(TProfileRun Run, const TProfileParameters& Conditions);
void CheckProfileRunStart(TProfileRun Run, const TParameters& Param, const std::string& InitialDir);
// The reheating experiment heats the inclusion above the end of the cooling
// interval: with DoReheating set in the calling thread's Calc_Param, a
// reheating temperature at or below the trapping temperature of Sample's melt
// less the cooling interval is refused (FatalError). The trapping temperature
// is the olivine liquidus of the melt as the run finds it first; when it
// cannot be found here, the run itself will say why.
void CheckReheatingTemperature(TProfileRun Run, const TAssemblage& Sample);
// The trapping temperature (K) of Sample's melt, as the run finds it before
// the rim grows, by the run settings of the calling thread.
double ProfileTrappingTemperature(TProfileRun Run, const TAssemblage& Sample);
extern const char* const ReheatingBelowIntervalText;

// The previous-result file, in the program's folder.
inline constexpr std::string_view LastResultFileName = "LAST_RES.DAT";
std::string PreviousResultPath(const std::string& InitialDir);

class TProfileThread : public TCalcWorker {
public:
    explicit TProfileThread(TProfileRun Run);
    const TProfileRun Kind;

    // ---- set by the controller ----
    TRunSettings RunSettings;              // installed on the worker's thread at the start
    TAssemblage Profile_Assemblage;        // the starting melt (the run's copy)
    TProfileResultWriter* ResultWriter = nullptr;
    // Told when the run ends having written a result from the previous
    // result, or finding that the file cannot give a profile.
    std::function<void()> PreviousResultUsed;
    // Told once, just after the run has written its first whole result (the
    // first finished temperature step of a cooling-rate run, the tables of an
    // instant-cooling run): the result files of the run before may go then.
    // A run that ends before it has no result.
    std::function<void()> ResultFollows;
    // The run has its first whole result: tells ResultFollows, once. The
    // writer calls it before it replaces LAST_RES.DAT, the run after each
    // step's tables.
    void ResultWhole();
    // The prefix had result files when the run began (its tables of the run before).
    bool TablesBefore = true;
    bool TerminateAllAnalyses = false;
    std::string* FatalText = nullptr;  // receives the text of a FatalError that ends the run

    // ---- fields read by the writers ----
    std::string NewLine;
    std::string Newline_print;
    int KeyForFeo_CR = 1;
    int melt_index = -1;
    double FeO_melt_trap = 0;
    double dens_m_trap = 0, dens_host_trap = 0;
    double Temperature = 0, T_trap = 0;  // K
    double FoHost = 0, Fo_Reheat = 0, Fo0 = 0, FoReeq_Perc = 0;
    double G = 1.0;  // diffusivity, µm²/s after the set-up
    TAnalysis el, El0, El100, ElReheat, ElReeq_Perc;
    bool Reheated = false;
    TAssemblage Current_Assemblage;
    TParameters Param;
    TSetOfMineralOptions Mineral_Options{};
    TDiffusionProfile P;       // rim, grid, solver and the result tables
    TOlivineMelt Ol;           // the olivine routines and their working values
    // Set by the writer once it has written the previous-result file.
    bool LastResultWritten = false;
    // Set by the cooling-rate writer: the T steps that the profile table and
    // the previous-result file last written whole hold (0: none yet).
    int ProfileTableSteps = 0;
    int LastResultSteps = 0;
    // Set by the cooling-rate writer when a composition table could not be
    // written: the table's file name.
    std::string UnwrittenCompositionTable;

    // ---- the states of the melt ----
    // ReeqState: 0, 100, the x state (cooling rate 0.5, instant cooling
    // Reeq_Perc) or −1 (reheating). Melt arrives and leaves in wt% form.
    void GetMeltAtReeq(const TParameters& Params, int TStepNo, double ReeqState, double RimCoolingInterval,
                       TAnalysis& Melt, double& T);
    // The reheating experiment of state −1 (reheating.cpp).
    void SimulateReheating(TAssemblage& Assemblage);

    // Loops of the exchange make at most this many steps.
    long MaxExchangeSteps = 200000;
    // Reheating melts at most this many shells (the profile's length bounds them too).
    long MaxReheatShells = 40000;
    // The rim of one state grows by at most this many steps.
    int MaxRimSteps = RimStepsLimit;
    // The run got as far as writing its first result.
    bool ResultBegun() const { return resultBegun_; }

    double OlivineFraction = 0, MeltFraction = 1;

protected:
    void Execute() override;

private:
    void RunCoolingRate();
    void RunInstantCooling();
    void Start();
    void PrintRunDescription();
    void NamePreviousResult();
    void SayWhenNoPreviousResult();
    void SayWhichStepEachFileHolds();
    void BeginResult();
    // Runs a stage of the run unless the run was stopped; false when it was
    // skipped or stopped before its end.
    template <class F>
    bool Stage(F&& Body);
    void SayWhereStopped(int Finished);
    void ReequilibrateMelt(TAssemblage& Assemblage, double Target, double TFixed, double ReeqState, int TStepNo);
    void ExchangeStep(TAssemblage& Assemblage, double dC, double x, double TFixed, bool CountFractions);
    double MeltDensity(const TAnalysis& Melt, double T) const;
    void Line(const std::string& Text);
    void Debug(const std::string& Text);
    void Box(const std::string& Text);
    void WriterNotice();
    TProfileHooks Hooks();
    bool CR() const { return Kind == TProfileRun::CoolingRate; }

    TParameters stateParam_;       // the parameter copy of GetMeltAtReeq
    TLastResult previous_;         // lines 1 and 2 of the previous result the run started from
    bool started_ = false;         // the run got past its checks
    bool resultBegun_ = false;     // the run began to write its first result
    bool resultWhole_ = false;     // ResultFollows was told, and the result replaced the run before's
    int compositionSteps_ = 0;     // the T steps whose rows the composition tables hold
    bool previousRefused_ = false; // the previous result cannot give a profile
    bool cut_ = false;             // a loop of the stage in progress ended on a stop
    double finishedT_ = 0;         // K, the temperature of the last finished step
    std::vector<double> StepFraction, StepFo;
};

class TCRThread : public TProfileThread {
public:
    TCRThread() : TProfileThread(TProfileRun::CoolingRate) {}
};

class TInstThread : public TProfileThread {
public:
    TInstThread() : TProfileThread(TProfileRun::InstantCooling) {}
};

// The profile run in progress, for the writers; null when none.
extern TProfileThread* CRThread;
extern TProfileThread* InstThread;

}  // namespace klv
