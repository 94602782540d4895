#include "ui/run_control.h"

#include <memory>
#include <stdexcept>

#include "run/calc_thread.h"

namespace klv {

namespace {

// A new thread starts with the vector registers of the thread that creates it.
// The window's drawing may leave the upper halves of the wide (AVX) registers
// in use, and the calculation's code then runs several times slower for as
// long as its thread lives (seen: a whole-file run taking 2 s instead of
// 0.4 s). Clearing them before the run's thread is created gives the run a
// clean start.
void ClearUpperVectorState() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx")) asm volatile("vzeroupper" ::: "memory");
#endif
}

// The program's calculation controller, started through the run in progress
// of calc_thread.h. The window has selected the run's elements and applied
// the display's rules to them before: the controller takes them as they are.
class TCalcThreadRunController final : public TRunController {
public:
    TCalcThreadRunController(std::string Option, TRunObserver* Observer)
        : option_(std::move(Option)), observer_(Observer) {}

    void Start() override {
        if (CalculationsActive()) throw std::runtime_error("The last calculation has not ended yet.");
        auto controller = std::make_unique<TKelvatunCalcThread>(option_, observer_);
        ClearUpperVectorState();
        if (!StartCalculations(std::move(controller)))
            throw std::runtime_error("The last calculation has not ended yet.");
        started_ = true;
    }
    void TerminateThreads() override {
        if (started_) TerminateCalculations();
    }
    void Terminate() override {
        if (started_) TerminateCalculations();
    }
    bool Finished() const override { return !started_ || !CalculationsActive(); }
    void WaitFor() override {
        if (started_) WaitForCalculations();
    }

private:
    std::string option_;
    TRunObserver* observer_;
    bool started_ = false;
};

}  // namespace

TRunControllerFactory DefaultRunControllerFactory(TRunObserver* Observer) {
    return [Observer](const std::string& option) -> std::unique_ptr<TRunController> {
        return std::make_unique<TCalcThreadRunController>(option, Observer);
    };
}

}  // namespace klv
