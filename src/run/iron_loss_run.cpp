// The set-up of an iron-loss run on the controller's thread: the prefix
// "_IRL", the old files, the table headers, the run-parameter file and the run
// description, then one worker per inclusion. A worker never ends the series;
// only the end of the list, a sample without its host Fo or final FeO, or an
// interruption does.

#include <filesystem>
#include <memory>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "engine/iron_loss_thread.h"
#include "run/calc_thread.h"
#include "run/iron_loss_file_output.h"
#include "run/result_file.h"
#include "run/result_file_set.h"

namespace klv {

namespace {

// The worker of one inclusion, published in IronLossThread while it lives.
class TIronLossRunWorker : public TRunWorkerOf<TIronLossThread> {
public:
    explicit TIronLossRunWorker(std::unique_ptr<TIronLossThread> Worker) : TRunWorkerOf(std::move(Worker)) {
        IronLossThread = &Get();
    }
    ~TIronLossRunWorker() override {
        Get().Terminate();
        Get().WaitFor();
        if (IronLossThread == &Get()) IronLossThread = nullptr;
    }
};

TIronLossFileOutput IronLossOutput;

bool MissingInclusionData(const TAssemblage& a) { return a.MI_param.Host_comp == 0 || a.MI_param.Final_Fe == 0; }

}  // namespace

std::unique_ptr<TRunWorker> TKelvatunCalcThread::CreateIronLossWorker(TSampleStart Start) {
    auto thread = std::make_unique<TIronLossThread>();
    thread->Current_Assemblage = std::move(Start.Current_Assemblage);
    thread->RunSettings = std::move(Start.Settings);
    thread->ResultWriter = &IronLossOutput;
    if (TRunObserver* o = Observer())
        thread->HandOver = [o](const TAnalysis& Melt, const std::string& Name) { o->ProfileHandOver(Melt, Name); };
    return std::make_unique<TIronLossRunWorker>(std::move(thread));
}

void TKelvatunCalcThread::RunIronLoss() {
    if (!ResultFormatUsable()) return;
    const int mi = GetPhaseIndex(OnScreenSample, Phase_Names[phMelt]);
    const TAnalysis* screenMelt = mi >= 0 ? &OnScreenSample.Data[static_cast<std::size_t>(mi)] : nullptr;
    try {
        MakeOutputPrefix("_IRL");
        Publish();
        const std::string& prefix = CurrentOptions.ExportFilePrefix;
        BeginResultFiles(TResultCommit::FirstRow);
        if (Calc_Options.OutputElementsToFiles) WriteHeaderFile(prefix + "__EL.csv", IronLossHeader(true));
        WriteHeaderFile(prefix + "__.csv", IronLossHeader(false));
    } catch (const EInOutError& e) {
        ErrorMessage = ResultFilesNotWrittenText(e);
        return;
    }
    std::string errorText;
    try {
        PrintParametersFile_IL(errorText, screenMelt);
    } catch (const EInOutError&) {
        NewLine = errorText;
        ShowNewLine();
        return;
    }
    for (const std::string& line : IronLossRunDescription(screenMelt)) {
        NewLine = line;
        OutputNewLine();
    }

    if (Samples.empty()) Samples.resize(1);
    auto run = [&](const TAssemblage& sample) {
        TSampleStart start;
        start.FirstAnalysis = false;
        start.Current_Assemblage = sample;
        start.Settings = RunSettings();
        RunWorker(Calc_IronLoss, std::move(start));
    };
    if (CurrentOptions.WholeFile) {
        for (const TAssemblage& sample : Samples) {
            Publish();
            if (MissingInclusionData(sample)) {
                ErrorMessage = std::string(IronLossMissingData_Text);
                return;
            }
            run(sample);
        }
    } else {
        // The sample on screen needs its host Fo and final FeO as much: without
        // them the Fo fit has no target it can reach.
        if (MissingInclusionData(OnScreenSample)) {
            ErrorMessage = " The host Fo and/or the final FeO content of the inclusion are not set. Enter them and "
                           "start again.";
            return;
        }
        run(OnScreenSample);
    }
}

}  // namespace klv
