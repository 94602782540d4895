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

// The lines that show an analysis (atoms) before its norm or its diagrams: the
// header and the values of the majors and of the listed volatiles and traces,
// in oxide form (the components of Phase) when the options ask for it, with the
// conversion's report between them in developer mode. The values end with the
// name of the analysis and NameSuffix.
std::vector<std::string> CompositionLines(const TAnalysis& Atoms, const std::vector<int>& Volatiles,
                                          const std::vector<int>& Traces, std::string_view Phase,
                                          std::string_view NameSuffix);

// What the norm and the classification workers share: the line printed last,
// the handling of a failed analysis, and the flags the controller reads back.
class TNormClassifThread : public TCalcWorker {
public:
    std::string NewLine1;
    bool TerminateAllAnalyses = false;
    bool Ignore_Error = false;

    // Adds NewLine1 to the results pane (or, in a run over the whole file, a
    // line beginning "Not enough" to the debug pane).
    void PrintNewLine();
    // The question whether the series goes on; Abort sets TerminateAllAnalyses.
    virtual void AskContinue() = 0;
    // Text and a rule in the results pane, in a run over the whole file the
    // question (once per run), then the row of the analysis with Text.
    void HandleError(const std::string& Text);

protected:
    void Print(const std::string& Line);
    // Clears what the worker has computed before the row of a failed analysis.
    virtual void ClearResult() {}
    // The row writers; a write failure ends the series with its message shown.
    virtual void WriteRow(const std::string& Line) = 0;
};

class TNORMThread : public TNormClassifThread {
public:
    TNORMThread() = default;

    // The result files; null writes nothing.
    TNormResultWriter* ResultWriter = nullptr;
    // The run's settings, installed on the worker's thread.
    TRunSettings RunSettings;

    std::string Method_Error;
    TAnalysis Melt;  // the analysis (input form); atoms and then the normalised composition
    std::string Norm_NewLine_Print;
    std::vector<int> Trace_active_local;     // selected trace elements the scheme uses
    std::vector<int> Volatile_active_local;  // selected volatiles the scheme uses
    TNORMModel* CurrentNormModel = nullptr;

    void AskContinue() override;
    // One row of the mineral table; a Mol below 1e-12 becomes 0 in the result.
    void PrintMineralLine(const std::string& Name, double& Mol, double& Wt);
    // Mol and Wt of the scheme's result in per cent.
    void NormaliseResult();

protected:
    void Execute() override;
    void ClearResult() override;
    void WriteRow(const std::string& Comment) override;
};

}  // namespace klv
