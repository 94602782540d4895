#include "ui/run_control.h"

#include "engine/calc_worker.h"

namespace klv {

namespace {

// Stands in for the calculation controller until it is part of the program:
// every kind runs nothing and ends at once.
class TIdleController final : public TCalcWorker {
protected:
    void Execute() override {}
};

class TWorkerRunController final : public TRunController {
public:
    void Start() override { worker_.Start(); }
    void TerminateThreads() override {}
    void Terminate() override { worker_.Terminate(); }
    bool Finished() const override { return worker_.Finished(); }
    void WaitFor() override { worker_.WaitFor(); }

private:
    TIdleController worker_;
};

}  // namespace

TRunControllerFactory DefaultRunControllerFactory() {
    return [](const std::string&) -> std::unique_ptr<TRunController> {
        return std::make_unique<TWorkerRunController>();
    };
}

}  // namespace klv
