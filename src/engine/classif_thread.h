#pragma once
// The worker of a classification run: names one analysis on every diagram
// chosen in the run's settings, reports the composition and the field of each
// diagram in the results pane, and appends one row with the field of every
// diagram to the result files. Driven by the controller as the norm worker is.

#include <string>
#include <vector>

#include "core/declarations.h"
#include "core/model_base.h"
#include "core/program_state.h"
#include "engine/calc_worker.h"

namespace klv {

class TClassifThread;

// The result files of a classification run. On a write failure the writer
// leaves its text in ClDg_NewLine_Print and raises EInOutError.
class TClassifResultWriter {
public:
    virtual ~TClassifResultWriter() = default;
    virtual void PrintFileForExport_ClDg(TClassifThread& thread, const TAnalysis& Melt, const std::string& ResLine) = 0;
};

class TClassifThread : public TCalcWorker {
public:
    TClassifThread() = default;

    TClassifResultWriter* ResultWriter = nullptr;
    TRunSettings RunSettings;

    std::string NewLine1;
    std::string Local_Classif_Name;
    std::string Local_ErrMess;
    TClassif_DiagramModel* TempModel = nullptr;
    TAnalysis Melt;
    bool TerminateAllAnalyses = false;
    bool Ignore_Error = false;
    std::string ClDg_NewLine_Print;
    std::string ResLine;  // one cell per chosen diagram
    std::vector<int> Current_Trace_active;     // written by the diagrams
    std::vector<int> Current_Volatile_active;  // written by the diagrams

    void PrintNewLine();
    void AskContinue();
    void HandleError(const std::string& Text);

protected:
    void Execute() override;

private:
    void Print(const std::string& Line);
    void PrintProcessed(const TAnalysis& Processed);
    void WriteRow(const std::string& Line);
};

}  // namespace klv
