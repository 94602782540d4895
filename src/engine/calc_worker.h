#pragma once
// A calculation worker: one analysis of one kind of calculation on its own
// thread. The controller constructs it, fills it, starts it and waits for it;
// Terminate asks it to stop, and the worker tests Terminated() wherever its
// loops may run long (CheckTerminated raises ETTerminate).

#include <atomic>
#include <string>
#include <thread>

namespace klv {

// What a worker's thread sets up around its body (the calculation's own
// models, engines and window link, when it runs beside others). Enter runs on
// the worker's thread before Execute; Leave runs after it, also when Enter or
// Execute raised, and is the last thing the thread does with the worker.
class TWorkerThreadContext {
public:
    virtual ~TWorkerThreadContext() = default;
    virtual void Enter() = 0;
    virtual void Leave() noexcept = 0;
};

class TCalcWorker {
public:
    TCalcWorker() = default;
    virtual ~TCalcWorker();
    TCalcWorker(const TCalcWorker&) = delete;
    TCalcWorker& operator=(const TCalcWorker&) = delete;

    // Starts the thread; a worker is started once.
    void Start();
    // Runs the body on the calling thread (for tests and for a controller that
    // is itself a worker thread).
    void RunHere();
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }
    // Raises ETTerminate when the worker was asked to stop.
    void CheckTerminated() const;
    // Waits for the thread to end (no effect when it was never started).
    void WaitFor();
    bool Finished() const { return finished_.load(); }

    // Set before the start; not owned, must outlive the thread.
    void SetThreadContext(TWorkerThreadContext* Context) { context_ = Context; }

    // The text of an exception that escaped Execute, empty when none.
    const std::string& UnhandledError() const { return unhandled_; }

protected:
    virtual void Execute() = 0;

private:
    void Run();
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::string unhandled_;
    TWorkerThreadContext* context_ = nullptr;
};

}  // namespace klv
