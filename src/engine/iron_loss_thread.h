#pragma once
// The iron-loss correction of one melt inclusion in olivine: the inclusion as
// analysed is brought to equilibrium with olivine at its own liquidus (the run
// temperature), FeO is moved into or out of the melt (MgO the other way) until
// the olivine in equilibrium with it has the host's Fo, keeping the melt on
// the liquidus at the run temperature by adding or removing olivine, and then
// olivine of the host composition is added or removed until the melt's FeO*
// reaches the final FeO* given with the sample. Three result rows record the
// inclusion at the start, after the Fo fit and at the end.

#include <functional>
#include <string>

#include "core/declarations.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "engine/calc_worker.h"
#include "engine/olivine_mi.h"

namespace klv {

class TIronLossThread;

// The result rows of an iron-loss run; on a write failure the writer leaves
// its text in NewLine_Print and raises EInOutError.
class TIronLossResultWriter {
public:
    virtual ~TIronLossResultWriter() = default;
    virtual void PrintFileForExport_IL(TIronLossThread& Thread, int RowKind, double StartAl2O3,
                                       const std::string& SampleName) = 0;
};

// Where the corrected melt goes when a sample has been corrected: it becomes
// the starting melt of the diffusion-profile runs (the window takes it over on
// its own thread).
using TIronLossHandOver = std::function<void(const TAnalysis& Melt, const std::string& Name)>;

class TIronLossThread : public TCalcWorker {
public:
    TIronLossThread();

    // ---- set by the controller ----
    TRunSettings RunSettings;  // installed on the worker's thread at the start
    TIronLossResultWriter* ResultWriter = nullptr;
    TIronLossHandOver HandOver;
    bool TerminateAllAnalyses = false;  // never set: a failed sample does not end the series

    // ---- fields read by the writer ----
    std::string NewLine;
    TAssemblage Current_Assemblage;
    int Melt_Index = -1;
    double OlPerc = 0;
    double MelPerc = 1;
    double fo = 0;
    double fo_h = 0;
    double Temperature = 0;  // K
    double T_run = 0;        // deg C
    double FeO_fin = 0;
    std::string NewLine_Print;
    TSetOfMineralOptions Mineral_Options{};
    TParameters Param;

    // The olivine routines of the run.
    TOlivineMelt Ol{TOlivineVariant::IronLoss};
    TAnalysis HostOlivine;
    double StartAl2O3 = 0;

    // Each loop of the Fo fit and of the final FeO* makes at most this many
    // cycles; a target that cannot be reached ends the sample with a message,
    // as soon as a cycle shows it: more olivine added or taken out than the
    // inclusion's melt, or a final-FeO* cycle that moves FeO* away from its target.
    long MaxLoopCycles = 100000;

    // ---- the parts of the run (public for the tests) ----
    void FoDownLoop(TAssemblage& Assemblage, double step, int mode);
    void FoUpLoop(TAssemblage& Assemblage, double step, int mode);
    void FinalFeO();
    TAnalysis& Melt();
    // The column line of the results pane.
    std::string ProgressRow();
    std::string LabelLine() const;
    std::string CompositionLine(const std::string& Head, bool AtomUnits);

protected:
    void Execute() override;

private:
    void Run();
    void Row(int Kind);
    void AddOlivine(const TAnalysis& Olivine, double a);
    void RemoveOlivine(double a);
    void Sync();
    void CheckCycles(long& Count, const char* Where);
    [[noreturn]] void Unreachable(long Cycles, const char* Where);
    void CheckOlivineShare(long Cycles, const char* Where);
    void Line(const std::string& Text);
    void Debug(const std::string& Text);
    void Box(const std::string& Text);
    std::string sampleName_;
    int sampleNumber_ = 0;
    bool completed_ = false;
};

// The iron-loss run in progress, for its writer; null when none.
extern TIronLossThread* IronLossThread;

}  // namespace klv
