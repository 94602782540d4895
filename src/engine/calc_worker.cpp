#include "engine/calc_worker.h"

#include <exception>
#include <stdexcept>

#include "core/exceptions.h"

namespace klv {

TCalcWorker::~TCalcWorker() {
    // A worker must be waited for before it is freed; stop it if it was not.
    if (thread_.joinable()) {
        Terminate();
        thread_.join();
    }
}

void TCalcWorker::Start() {
    if (thread_.joinable() || finished_) throw std::logic_error("The calculation worker was already started");
    thread_ = std::thread([this] { Run(); });
}

void TCalcWorker::RunHere() { Run(); }

void TCalcWorker::CheckTerminated() const {
    if (Terminated()) throw ETTerminate();
}

void TCalcWorker::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void TCalcWorker::Run() {
    // Nothing may escape a thread body: an escaped exception ends the process.
    try {
        if (context_ != nullptr) context_->Enter();
        Execute();
    } catch (const ETTerminate&) {
        // stopped on request
    } catch (const std::exception& e) {
        unhandled_ = e.what();
        if (unhandled_.empty()) unhandled_ = "Unknown error";
    } catch (...) {
        unhandled_ = "Unknown error";
    }
    if (context_ != nullptr) context_->Leave();
    finished_.store(true);
}

}  // namespace klv
