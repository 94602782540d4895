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
#include "engine/norm_thread.h"

namespace klv {

class TClassifThread;

// The result files of a classification run. On a write failure the writer
// leaves its text in ClDg_NewLine_Print and raises EInOutError.
class TClassifResultWriter {
public:
    virtual ~TClassifResultWriter() = default;
    virtual void PrintFileForExport_ClDg(TClassifThread& thread, const TAnalysis& Melt, const std::string& ResLine) = 0;
};

class TClassifThread : public TNormClassifThread {
public:
    TClassifThread() = default;

    TClassifResultWriter* ResultWriter = nullptr;
    TRunSettings RunSettings;

    std::string Local_Classif_Name;
    std::string Local_ErrMess;
    TClassif_DiagramModel* TempModel = nullptr;
    TAnalysis Melt;
    std::string ClDg_NewLine_Print;
    std::string ResLine;  // one cell per chosen diagram, each followed by the delimiter
    std::vector<int> Current_Trace_active;     // written by the diagrams
    std::vector<int> Current_Volatile_active;  // written by the diagrams

    void AskContinue() override;

protected:
    void Execute() override;
    // The row of a failed analysis: its error text in the first diagram's
    // cell, the other diagrams' cells empty.
    void WriteRow(const std::string& ErrorText) override;

private:
    void PrintProcessed(const TAnalysis& Processed);
    // Hands a result line (one cell per diagram) to the result writer.
    void WriteResultLine(const std::string& Line);
};

}  // namespace klv
