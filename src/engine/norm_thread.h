#pragma once
// The worker of a norm run: the norm of one analysis with the scheme chosen
// in the run's settings, its report in the results pane and its row in the
// result files. The controller creates one worker per analysis, fills it,
// starts it, waits for it and reads back TerminateAllAnalyses and
// Ignore_Error (the latter carried to the next worker, so that the question
// after a failed analysis comes once per run).

#include <string>
#include <string_view>
#include <vector>

#include "core/declarations.h"
#include "core/model_base.h"
#include "core/program_state.h"
#include "engine/calc_worker.h"

namespace klv {

class TNORMThread;

// The result files of a norm run. On a write failure the writers leave their
// text in Norm_NewLine_Print and raise EInOutError.
class TNormResultWriter {
public:
    virtual ~TNormResultWriter() = default;
    virtual void PrintFileForExport_NORM(TNORMThread& thread, const TAnalysis& Melt, const std::string& Comment) = 0;
    virtual void AddMineralWeights_NORM(TNORMThread& thread, const std::string& SampleName) = 0;
};

inline constexpr std::string_view ContinueQuestion_Text = "Continue with other analyses?";

// Adds Line to the results pane of a norm or classification run; in a run over
// the whole file, a line beginning "Not enough" goes to the debug pane.
void AddNormRunLine(const std::string& Line);

// The lines that show an analysis (atoms) before its norm or its diagrams: the
// header and the values of the majors and of the listed volatiles and traces,
// in oxide form (the components of Phase) when the options ask for it, with the
// conversion's report between them in developer mode. The values end with the
// name of the analysis and NameSuffix.
std::vector<std::string> CompositionLines(const TAnalysis& Atoms, const std::vector<int>& Volatiles,
                                          const std::vector<int>& Traces, std::string_view Phase,
                                          std::string_view NameSuffix);

class TNORMThread : public TCalcWorker {
public:
    TNORMThread() = default;

    // The result files; null writes nothing.
    TNormResultWriter* ResultWriter = nullptr;
    // The run's settings, installed on the worker's thread.
    TRunSettings RunSettings;

    std::string NewLine1;
    std::string Method_Error;
    TAnalysis Melt;  // the analysis (input form); atoms and then the normalised composition
    bool TerminateAllAnalyses = false;
    bool Ignore_Error = false;
    std::string Norm_NewLine_Print;
    std::vector<int> Trace_active_local;     // selected trace elements the scheme uses
    std::vector<int> Volatile_active_local;  // selected volatiles the scheme uses
    TNORMModel* CurrentNormModel = nullptr;

    // Adds NewLine1 to the results pane (or, in a run over the whole file, a
    // line beginning "Not enough" to the debug pane).
    void PrintNewLine();
    // The question whether the series goes on; Abort sets TerminateAllAnalyses.
    void AskContinue();
    // One row of the mineral table; a Mol below 1e-12 becomes 0 in the result.
    void PrintMineralLine(const std::string& Name, double& Mol, double& Wt);
    // Mol and Wt of the scheme's result in per cent.
    void NormaliseResult();
    void HandleError(const std::string& Text);

protected:
    void Execute() override;

private:
    void Print(const std::string& Line);
    // The row writers; a write failure ends the series with its message shown.
    void WriteRow(const std::string& Comment);
};

}  // namespace klv
