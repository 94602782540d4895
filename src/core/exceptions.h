#pragma once
// The exceptions by which a calculation aborts or signals a particular failure.
// Each carries only its message text.
//
// FatalError is the general abort of a calculation: the thrower first puts the
// full text into ErrorMessage (program_state.h; RaiseFatalError does both) and
// raises FatalError with a message of one blank; the worker that catches it
// prints ErrorMessage with the sample name. Messages end "Calculation aborted".

#include <stdexcept>
#include <string>

namespace klv {

#define KLV_DECLARE_EXCEPTION(Name, DefaultText)                                   \
    class Name : public std::runtime_error {                                       \
    public:                                                                        \
        explicit Name(const std::string& message = DefaultText)                    \
            : std::runtime_error(message) {}                                       \
    }

// The general abort of a calculation; the text is in ErrorMessage.
KLV_DECLARE_EXCEPTION(FatalError, " ");
// A mineral model failed to give a liquidus temperature.
KLV_DECLARE_EXCEPTION(EModelError_GetT, "");
// A mineral model failed to give its composition.
KLV_DECLARE_EXCEPTION(EModelError_GetComposition, "");
// No mineral remains that can crystallise.
KLV_DECLARE_EXCEPTION(ENoMineralsLeft, "");
// The parameter-file reader met a malformed file.
KLV_DECLARE_EXCEPTION(ELoadParametersFailed, "");
// The partition-coefficient file reader met a malformed file.
KLV_DECLARE_EXCEPTION(ELoadDsFailed, "");
// The sulfur redox calculation returned its failure value.
KLV_DECLARE_EXCEPTION(ES6_failed, "");
// A diffusion-profile run exceeded its rim steps.
KLV_DECLARE_EXCEPTION(ERimSteps, "Allowed rim legth exceeded");
// A diffusion-profile run exceeded its time steps.
KLV_DECLARE_EXCEPTION(ETimeSteps, "Allowed number of time steps exceeded");
// The run was stopped by the user.
KLV_DECLARE_EXCEPTION(ETTerminate, "terminating thread");

#undef KLV_DECLARE_EXCEPTION

// A file could not be read or written; Code is the system's error number when known.
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(const std::string& message, int code = 0) : std::runtime_error(message), Code(code) {}
    int Code;
};

// A write that failed because the run's result could not replace the result
// files of the run before, which stay as they were. The run ends, and the
// controller says which file and why; the worker that meets it shows no box
// of its own, so that the failure is told once.
class EResultsNotReplaced : public EInOutError {
public:
    using EInOutError::EInOutError;
};

// What a failed write names after a message that says only that writing
// failed: "Could not write " + the file and the system's reason + ".".
inline std::string WriteFailureText(const EInOutError& Error) {
    std::string text = "Could not write ";
    text += Error.what();
    text += '.';
    return text;
}

// Text, followed by WriteFailureText unless Text already holds what Error says.
inline std::string WithWriteFailure(const std::string& Text, const EInOutError& Error) {
    if (Text.find(Error.what()) != std::string::npos) return Text;
    return Text.empty() ? WriteFailureText(Error) : Text + " " + WriteFailureText(Error);
}

}  // namespace klv
