#include "core/solvers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/window_link.h"

namespace klv {

namespace {

// Clears the model's Flag_FindSolution on every way out of a solver.
class TFindSolutionGuard {
public:
    explicit TFindSolutionGuard(TModel& model) : model_(model) {}
    ~TFindSolutionGuard() { model_.Flag_FindSolution = false; }
    TFindSolutionGuard(const TFindSolutionGuard&) = delete;
    TFindSolutionGuard& operator=(const TFindSolutionGuard&) = delete;

private:
    TModel& model_;
};

struct TBisection {
    double value = 0.0;        // the middle of the last bracket
    int count = 0;             // halvings counted
    bool upperFinite = true;   // the upper end of the last bracket has a finite residual (or is the caller's bound)
};

// Bisection on [lo, hi] with f_lo the residual at lo. The lower end keeps its
// sign; an exact zero ends the search. A residual that is not a number fails
// both sign tests and so moves the upper end down: the search goes on towards
// the region where the model answers. UpperFinite tells whether the residual
// at hi is finite (the caller's upper bound counts as finite when it was not
// evaluated). The search goes on while the measure (the bracket width, or with
// ResidualChange the change of the residual) is above the tolerance and the
// count has not passed MaxBisectionCount.
template <class Residual>
TBisection Bisect(double lo, double hi, double f_lo, double tolerance, bool ResidualChange, bool UpperFinite,
                  Residual&& residual) {
    TBisection b;
    b.upperFinite = UpperFinite;
    double measure = 0.0;
    do {
        const double mid = (lo + hi) / 2;
        const double f_mid = residual(mid);
        const bool finite = std::isfinite(f_mid);
        if (f_mid == 0) {
            lo = mid;
            hi = mid;
            b.upperFinite = true;
            break;
        }
        if (ResidualChange)
            measure = std::isnan(f_mid) ? std::numeric_limits<double>::infinity() : std::fabs(f_mid - f_lo);
        if ((f_lo <= 0 && f_mid < 0) || (f_lo > 0 && f_mid >= 0)) {
            lo = mid;
            f_lo = f_mid;
        } else {
            hi = mid;
            b.upperFinite = finite;
        }
        ++b.count;
        if (!ResidualChange) measure = hi - lo;
    } while (measure > tolerance && b.count <= MaxBisectionCount);
    b.value = (lo + hi) / 2;
    return b;
}

// The developer's question, asked once per solver until the defaults are
// applied again. Abort ends the calculation of the sample.
void AskDeveloper(TModel& model, std::atomic<bool>& Asked, const std::string& text) {
    if (!DeveloperMode || Asked) return;
    if (WindowLink().AskAbortOrIgnore(text) == TAbortIgnore::Abort) {
        ErrorMessage = "Aborted as requested";
        model.Flag_FindSolution = false;  // also cleared by the solver's guard
        throw FatalError(" ");
    }
    Asked = true;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Notices the solvers have given on this thread.
thread_local long Notices = 0;

}  // namespace

long SolverNoticeCount() { return Notices; }

void SolveTemperature(std::string_view caller, TModel& model, const TAssemblage& Assemblage,
                      double tolerance, double& T, double Tlow, double Thigh) {
    TFindSolutionGuard guard(model);
    auto residual = [&](double x) {
        model.Get_Temperature(Assemblage, caller, x);
        return x;
    };

    int Count = 0;
    bool noRoot = false;
    const double f_lo = residual(Tlow);
    if (std::isnan(f_lo)) {
        noRoot = true;
    } else {
        if (f_lo == 0) {
            T = Tlow;
        } else {
            const TBisection b = Bisect(Tlow, Thigh, f_lo, tolerance, false, true, residual);
            T = b.value;
            Count = b.count;
            noRoot = !b.upperFinite;
        }
        if (Thigh - T <= tolerance) noRoot = true;
    }

    model.NoRootFound = noRoot;
    if (noRoot) {
        ++Notices;
        const bool lowerBound = caller == "Fr" || caller == "MLA";
        T = lowerBound ? Tlow : Thigh;
        const std::string tail =
            std::string(lowerBound ? ". T is set to the minimum allowed for the model: "
                                   : ". T is set to the maximum allowed for the model: ") +
            FloatToStr(T - 273.15) + " \u00B0C";
        AppendLogLineLocked("No solution found for Temperature. Model " + model.name + tail);
        AskDeveloper(model, SolveT_Asked,
                     "No solution found for Temperature. Model: " + Quoted(model.name) + ";\n" + tail +
                         "\nAbort or Ignore?");
    }

    if (Count > MaxBisectionCount) ++Notices;
    if (Count > MaxBisectionCount)
        model.Error_Message = "Could not reach the target difference between the old and new T values for " +
                              model.name + " in 100 cycles. T value is approximated during this step.";
}

namespace {

// The saturation-pressure search of both forms of SolveSaturationPressure.
template <class Residual>
void SaturationPressureSearch(TModel& model, const TAssemblage& Assemblage, double tolerance, double Plow,
                              double Phigh, double& Press, Residual&& residual) {
    const bool fluidSaturation = model.type_id == TModel_type::Fluid_Saturation;

    const double f_lo = residual(Plow);
    if (f_lo == 0 || (f_lo > 0 && fluidSaturation)) {
        Press = Plow;
        return;
    }
    bool noRoot = std::isnan(f_lo);
    int Count = 0;
    if (!noRoot) {
        const double f_hi = residual(Phigh);
        if (f_hi == 0 || (f_hi < 0 && fluidSaturation)) {
            Press = Phigh;
            return;
        }
        if (f_lo * f_hi > 0) {
            noRoot = true;
        } else {
            // A residual at Phigh that is not a number fails the sign test as
            // well: the search looks for the root below it.
            const TBisection b = Bisect(Plow, Phigh, f_lo, tolerance, model.name == ShishkinaH2O_ModelName,
                                        std::isfinite(f_hi), residual);
            if (!b.upperFinite) {
                noRoot = true;
            } else {
                Press = b.value;
                Count = b.count;
            }
        }
    }

    if (noRoot && fluidSaturation) {
        ++Notices;
        Press = Plow;
        AddDeveloperLogLine("No solution found for Pressure. Model " + model.name +
                            ". Saturation Pressure is set to the minimum allowed for the model: " +
                            FloatToStr(Plow) + " bar. Sample: " + Assemblage.Name);
        AskDeveloper(model, SolveP_Asked,
                     "No solution found for Pressure. Model: " + Quoted(model.name) +
                         ";\n. P is set to the minimum allowed for the model: " + FloatToStr(Plow) +
                         " bar\nAbort or Ignore?");
    }

    if (Count > MaxBisectionCount) ++Notices;
    if (Count > MaxBisectionCount)
        model.Error_Message = "Could not reach the target difference between the old and new P values for " +
                              model.name + " in 100 cycles. P value is approximated during this step.";
}

}  // namespace

void SolveSaturationPressure(TModel& model, TAssemblage& Assemblage, double T, double tolerance,
                             double Plow, double Phigh, double& Press, double permelt) {
    TFindSolutionGuard guard(model);
    SaturationPressureSearch(model, Assemblage, tolerance, Plow, Phigh, Press, [&](double x) {
        model.Get_Sat_Pressure(Assemblage, T, x, permelt);
        return x;
    });
}

void SolveSaturationPressure(TModel& model, const TAssemblage& Assemblage, double tolerance, double Plow,
                             double Phigh, double& Press, TPressureResidual residual, const void* context) {
    TFindSolutionGuard guard(model);
    SaturationPressureSearch(model, Assemblage, tolerance, Plow, Phigh, Press,
                             [&](double x) { return residual(context, x); });
}

void SolvePlagioclaseAn(TModel& model, const TAssemblage& Assemblage, double T, double tolerance,
                        double AnLow, double AnHigh, double& An) {
    TFindSolutionGuard guard(model);
    TAssemblage copy = Assemblage;
    auto residual = [&](double x) {
        model.Get_Mineral_Composition(copy, T, x);
        return x;
    };

    int Count = 0;
    bool noRoot = false;
    const double f_lo = residual(AnLow);
    if (std::isnan(f_lo)) {
        noRoot = true;
    } else {
        if (f_lo == 0) {
            An = AnLow;
        } else {
            const TBisection b = Bisect(AnLow, AnHigh, f_lo, tolerance, false, true, residual);
            An = b.value;
            Count = b.count;
            noRoot = !b.upperFinite;
        }
        if (AnHigh - An <= tolerance) noRoot = true;
    }

    if (noRoot) {
        ++Notices;
        An = AnLow;
        AppendLogLineLocked(
            "No solution found for An content of Plagioclase. Model " + model.name +
            ". Plagioclase An content will remain unchanged or calculation of An content will switch to the "
            "model used for calculating Plag liquidus temperature. Sample: " +
            Assemblage.Name);
        AskDeveloper(model, SolveAn_Asked,
                     "No solution found for An content of Plagioclase. Model: " + Quoted(model.name) +
                         ";\nPlagioclase An content will remain unchanged or calculation of An content will "
                         "switch to the model used for calculating \nAbort or Ignore?");
    }

    if (Count > MaxBisectionCount) ++Notices;
    if (Count > MaxBisectionCount)
        model.Error_Message = "Could not reach the target difference between the old and new An values for " +
                              model.name + " in 100 cycles. An value is approximated during this step.";
}

}  // namespace klv
