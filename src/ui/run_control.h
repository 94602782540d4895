#pragma once
// The window's hold on the calculation controller of one run.
//
// The window creates one controller per run through a factory, starts it,
// asks it to stop, and notices its end without waiting: it polls Finished()
// and joins (WaitFor) only once the controller's thread has ended. Tests
// install a factory of their own.

#include <functional>
#include <memory>
#include <string>

namespace klv {

class TRunController {
public:
    virtual ~TRunController() = default;
    // Starts the controller's thread.
    virtual void Start() = 0;
    // Asks the running worker to stop (does not wait).
    virtual void TerminateThreads() = 0;
    // Asks the controller itself to stop its series (does not wait).
    virtual void Terminate() = 0;
    // True once the controller's thread has run its final block.
    virtual bool Finished() const = 0;
    // Joins the controller's thread; called once Finished() is true.
    virtual void WaitFor() = 0;
};

// Creates the (not yet started) controller of a run of the given calculation
// kind ("Fractional", "Reverse", ...; empty: nothing to run).
using TRunControllerFactory = std::function<std::unique_ptr<TRunController>(const std::string& CalculationOption)>;

class TRunObserver;

// The program's controller, reporting its end and its memory figure to
// Observer (called on the controller's thread; it must not wait for the run).
TRunControllerFactory DefaultRunControllerFactory(TRunObserver* Observer);

}  // namespace klv
