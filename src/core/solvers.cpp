#include "core/solvers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/shortcuts.h"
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
//
// A search may start Halvings into the bisection (the bracket [lo, hi] being
// the one those halvings reach, on the bracket's width): it then goes on as the
// whole search would from there.
template <class Residual>
TBisection Bisect(double lo, double hi, double f_lo, double tolerance, bool ResidualChange, bool UpperFinite,
                  Residual&& residual, int Halvings = 0) {
    TBisection b;
    b.upperFinite = UpperFinite;
    b.count = Halvings;
    if (Halvings > 0 && !(hi - lo > tolerance && Halvings <= MaxBisectionCount)) {
        b.value = (lo + hi) / 2;
        return b;
    }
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

namespace {

// A residual with the signs its evaluations have certified so far. Evaluation
// is a callable (double x) -> TCertifiedValue: the residual at x as the plain
// search computes it, and what its value certifies.
//
// Shortcut: the sign of the residual at a trial point may be taken from a
// certificate instead of an evaluation. Premise (the residual's shape, which
// the model vouches for on the bracket of the search): a sign of -1 at x
// means every residual at or below x is finite and negative, a sign of +1
// every residual at or above x finite and positive. The bisection then takes
// the same branch at every midpoint as with the evaluation; the evaluations
// write nothing the search or the answer reads (at most a magnitude), so
// skipping them changes no state. Evaluations that the plain bisection would
// not make (the looks around the hint) are likewise without effect. A
// certified value stands in as -1 or +1: callers use it only where the plain
// search reads nothing but the sign and the finiteness of the residual.
struct TCertifiedValue {
    double f = 0;
    int sign = 0;  // -1, +1: certified as above; 0: nothing certified
};

template <class Evaluation>
class TCertifiedResidual {
public:
    TCertifiedResidual(Evaluation Evaluate, bool Certify) : evaluate_(Evaluate), certify_(Certify) {}

    double operator()(double x) {
        if (certify_) {
            if (x <= below_) return -1.0;
            if (x >= above_) return 1.0;
            return Evaluate(x);
        }
        return evaluate_(x).f;
    }

    // The residual at x, evaluated, with what it certifies noted.
    double Evaluate(double x) {
        const TCertifiedValue v = evaluate_(x);
        if (v.sign < 0)
            below_ = std::max(below_, x);
        else if (v.sign > 0)
            above_ = std::min(above_, x);
        return v.f;
    }

    // The residual at x has a certified sign.
    bool NegativeAt(double x) const { return x <= below_; }
    bool PositiveAt(double x) const { return x >= above_; }

private:
    Evaluation evaluate_;
    bool certify_;
    double below_ = -std::numeric_limits<double>::infinity();  // every residual at or below: negative
    double above_ = std::numeric_limits<double>::infinity();   // every residual at or above: positive
};

// The liquidus residual of a model that vouches for its shape
// (TModel::ResidualRisesWithT). Premise: with F the computed residual, G the
// same expression in exact arithmetic on the computed exponents and
// M = |c| + sum_j w_j exp(y_j), |F - G| <= g M with g = 2^-46 (at most twenty
// roundings of 2^-53 and an exp within one unit in the last place). G is
// non-decreasing in T because each y_j is, so for T' >= T,
// F(T') >= F(T) - 2 g M(T), and for T' <= T, F(T') <= F(T) + 2 g M(T). Hence
// F(T) > 3 g M(T) makes every residual at or above T positive, and
// F(T) < -3 g M(T) every residual at or below T negative (and finite: the
// model checked that no term overflows down to Tlow).
struct TLiquidusEvaluation {
    static constexpr double Slack = 0x1.8p-45;  // 3 g

    TModel& model;
    const TAssemblage& assemblage;
    std::string_view caller;

    TCertifiedValue operator()(double x) const {
        model.Get_Temperature(assemblage, caller, x);
        const double slack = Slack * model.ResidualMagnitude;
        return {x, x < -slack ? -1 : (x > slack ? 1 : 0)};
    }
};

}  // namespace

namespace {

// Halves b on towards x, as the bisection would, until it is no wider than
// Tolerance or MaxBisectionCount + 1 halvings are made in all; Halved is
// shown every bracket on the way.
template <class OnHalving>
inline solver_detail::THintBracket HalveOnTowards(solver_detail::THintBracket b, double x, double Tolerance,
                                                  OnHalving&& Halved) {
    do {
        const double mid = (b.lo + b.hi) / 2;
        const bool up = mid <= x;
        b.lo = up ? mid : b.lo;
        b.hi = up ? b.hi : mid;
        ++b.Halvings;
        Halved(b);
    } while (b.hi - b.lo > Tolerance && b.Halvings <= MaxBisectionCount);
    return b;
}

}  // namespace

namespace solver_detail {

// The last bracket of the bisection from [Tlow, Thigh] as it would halve
// towards x, halving by halving.
THintBracket HalvingsTowards(double x, double Tlow, double Thigh, double Tolerance) {
    return HalveOnTowards(THintBracket{Tlow, Thigh, 0}, x, Tolerance, [](const THintBracket&) {});
}

}  // namespace solver_detail

namespace {

using solver_detail::HalvingsTowards;
using solver_detail::THintBracket;

// The exact grids of the brackets this thread solved in (see
// LastBracketTowards), forgotten with the thread's other shortcut answers.
struct TGrid {
    double Tlow = 0, Thigh = 0, Tolerance = -1;
    double width = 0;  // of the last bracket; 0: no exact grid
    int halvings = 0;
};
thread_local std::array<TGrid, 4> Grids;
thread_local std::size_t NextGrid = 0;
thread_local std::size_t LastGrid = 0;  // the grid found last, looked at first

// For a bracket without an exact grid: the brackets of the last halvings
// towards an x, from the root (Tlow, Thigh) down to the last one, kept as
// paths. A bracket k halvings deep is nodes[k]; depth is the number of
// halvings of the last bracket (0: an empty path).
//
// Why a search may resume from a kept bracket: take a kept bracket [lo, hi),
// k halvings deep, that holds x (lo <= x < hi). Each of its ancestors made
// one halving at its midpoint m and kept one half. Where it kept the upper
// half, m is the lower end of that half, so m <= lo <= x (the brackets are
// nested), and x goes up at m too; where it kept the lower half, m is that
// half's upper end, so m >= hi > x, and x goes down at m too. So the
// halvings of x from the root reach the same bracket after k halvings, by the
// same midpoints (each computed from the same two ends). Whether the halving
// goes on after a bracket depends on that bracket and k alone, so from there
// x halves on as the whole search would: the kept bracket stands in for the
// halvings above it. The root holds every x (the whole search starts there).
// Every ancestor of a bracket that holds x holds it too, so the brackets of a
// path that hold x are the first few of it.
struct THalvingPath {
    std::array<std::array<double, 2>, MaxBisectionCount + 2> nodes{};
    int depth = 0;
};

// The paths of one bound triple: the last two made; last: the one made or
// extended last.
struct THalved {
    double Tlow = 0, Thigh = 0, Tolerance = -1;
    std::array<THalvingPath, 2> paths{};
    std::size_t last = 0;
};
thread_local std::array<THalved, 4> Halved;
thread_local std::size_t NextHalved = 0;

void ForgetGrids() {
    Grids = {};
    NextGrid = 0;
    LastGrid = 0;
    Halved = {};
    NextHalved = 0;
}

[[maybe_unused]] const bool GridsForgetRegistered = RegisterShortcutForget(&ForgetGrids);

// The depth of the deepest bracket of the path that holds x (0: the root).
int DeepestHolding(const THalvingPath& path, double x) {
    const auto holds = [&](int k) {
        const auto& n = path.nodes[static_cast<std::size_t>(k)];
        return n[0] <= x && x < n[1];
    };
    // Most often the last bracket; else, as the brackets that hold x are a
    // leading run of the path, halve on the depth.
    if (path.depth > 0 && holds(path.depth)) return path.depth;
    int lo = 0, hi = path.depth - 1;  // the bracket lo deep holds x; none deeper than hi does
    while (lo < hi) {
        const int k = (lo + hi + 1) / 2;
        if (holds(k))
            lo = k;
        else
            hi = k - 1;
    }
    return lo;
}

// The bisection from [Tlow, Thigh] towards x, resumed from the deepest kept
// bracket that holds x (see THalvingPath): the brackets of HalvingsTowards.
THintBracket HalvingsResumed(THalved& halved, double x, double Tolerance) {
    std::size_t p = halved.last;
    int k = DeepestHolding(halved.paths[p], x);
    // The last bracket of a path halves no further.
    const auto last = [&](std::size_t q) {
        const auto& n = halved.paths[q].nodes[static_cast<std::size_t>(k)];
        return THintBracket{n[0], n[1], k};
    };
    if (k > 0 && k == halved.paths[p].depth) return last(p);
    const std::size_t other = 1 - p;
    const int kOther = DeepestHolding(halved.paths[other], x);
    // The deeper of the two; a new path goes over an empty one, else over
    // the older.
    if (kOther > k || (kOther == k && k == 0 && halved.paths[p].depth > 0)) {
        p = other;
        k = kOther;
        halved.last = p;
        if (k > 0 && k == halved.paths[p].depth) return last(p);
    }
    THalvingPath& path = halved.paths[p];
    const THintBracket b = HalveOnTowards(last(p), x, Tolerance, [&path](const THintBracket& h) {
        path.nodes[static_cast<std::size_t>(h.Halvings)] = {h.lo, h.hi};
    });
    path.depth = b.Halvings;
    return b;
}

}  // namespace

namespace solver_detail {

// The last bracket of the bisection from [Tlow, Thigh] as it would halve
// towards x (Tlow < x < Thigh).
THintBracket LastBracketTowards(double x, double Tlow, double Thigh, double Tolerance) {
    // With whole-number bounds below 2^20 and at most 30 halvings every
    // midpoint is Tlow + k (Thigh - Tlow) / 2^j, held exactly, so the last
    // bracket is the one of that grid that holds x: no halving need be made.
    // The grid of a bracket and tolerance (a function of the three) is kept
    // for the next solves of the same bracket; a few brackets at a time, one
    // per model of a run, the one found last looked at first. Other brackets
    // are halved towards x from the deepest bracket of their last halvings
    // that holds x, a few bounds at a time.
    const auto matches = [&](const TGrid& g) {
        return g.Tlow == Tlow && g.Thigh == Thigh && g.Tolerance == Tolerance;
    };
    const TGrid* grid = nullptr;
    if (matches(Grids[LastGrid])) {
        grid = &Grids[LastGrid];
    } else {
        for (std::size_t i = 0; i < Grids.size(); ++i)
            if (matches(Grids[i])) {
                grid = &Grids[i];
                LastGrid = i;
                break;
            }
    }
    if (grid == nullptr) {
        LastGrid = NextGrid;
        TGrid& g = Grids[NextGrid];
        NextGrid = (NextGrid + 1) % Grids.size();
        g = TGrid{Tlow, Thigh, Tolerance, 0, 0};
        const auto whole = [](double v) {
            return std::fabs(v) < 0x1p20 && v == static_cast<double>(static_cast<std::int64_t>(v));
        };
        if (whole(Tlow) && whole(Thigh) && Thigh > Tlow) {
            double w = Thigh - Tlow;
            int n = 0;
            do {
                w *= 0.5;
                ++n;
            } while (w > Tolerance && n <= 30);
            if (w <= Tolerance) {
                g.width = w;
                g.halvings = n;
            }
        }
        grid = &g;
    }
    if (grid->width > 0) {
        const double w = grid->width;
        // x - Tlow > 0: truncation is the floor, up to the rounding of the
        // division, which the two tests below correct exactly.
        double k = static_cast<double>(static_cast<std::int64_t>((x - Tlow) / w));
        if (Tlow + k * w > x) k -= 1;
        if (Tlow + (k + 1) * w <= x) k += 1;
        THintBracket b{Tlow + k * w, 0, grid->halvings};
        b.hi = b.lo + w;
        return b;
    }
    THalved* halved = nullptr;
    for (THalved& h : Halved)
        if (h.Tlow == Tlow && h.Thigh == Thigh && h.Tolerance == Tolerance) {
            halved = &h;
            break;
        }
    if (halved == nullptr) {
        halved = &Halved[NextHalved];
        NextHalved = (NextHalved + 1) % Halved.size();
        halved->Tlow = Tlow;
        halved->Thigh = Thigh;
        halved->Tolerance = Tolerance;
        for (THalvingPath& path : halved->paths) {
            path.nodes[0] = {Tlow, Thigh};
            path.depth = 0;
        }
        halved->last = 0;
    }
    return HalvingsResumed(*halved, x, Tolerance);
}

}  // namespace solver_detail

namespace {

using solver_detail::LastBracketTowards;

// Before a certified solve: evaluates the ends of the last bracket of the
// bisection towards the hint. Where their signs certify that the root lies
// between them, the search can start in that bracket. Where the root has
// moved, the next look (up to three more) is where the residuals point to:
// along the secant through the last two where that is near and not ruled
// out, else between the highest trial with a negative residual and the
// lowest with a positive one where the first is below the second (regula
// falsi), else along that secant. Where that is far (or nowhere), the next
// look is at the other hint (Others: roots of earlier searches, NaN for
// none) nearest to it that the trials have not ruled out. Returns the
// certified bracket, or none (the search then starts at Tlow, answering from
// whatever the evaluations certified). The looks decide only which trials
// are evaluated, never a sign.
template <class Certified>
THintBracket LookAroundHint(Certified& Residual, double Hint, double Tlow, double Thigh, double Tolerance,
                            std::span<const double> Others = {}) {
    constexpr std::size_t MaxOthers = 8;
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    std::array<bool, MaxOthers> looked{};
    double xn = NaN, fn = NaN, xp = NaN, fp = NaN;
    const auto note = [&](double t, double f) {
        if (f < 0 && !(t <= xn)) {
            xn = t;
            fn = f;
        }
        if (f > 0 && !(t >= xp)) {
            xp = t;
            fp = f;
        }
    };
    double x = Hint;
    for (int round = 0; round < 4; ++round) {
        if (!(x > Tlow && x < Thigh)) return {};
        const THintBracket b = LastBracketTowards(x, Tlow, Thigh, Tolerance);
        const double fl = b.lo > Tlow ? Residual.Evaluate(b.lo) : NaN;
        const double fh = b.hi < Thigh ? Residual.Evaluate(b.hi) : NaN;
        if ((b.lo == Tlow || Residual.NegativeAt(b.lo)) && (b.hi == Thigh || Residual.PositiveAt(b.hi))) return b;
        note(b.lo, fl);
        note(b.hi, fh);
        const double reach = 64 * (b.hi - b.lo);
        double aim = NaN;
        if (std::isfinite(fl) && std::isfinite(fh) && fh != fl) aim = b.hi - fh * (b.hi - b.lo) / (fh - fl);
        if (xn < xp && !(std::fabs(aim - x) <= reach && aim > xn && aim < xp))
            aim = xn - fn * (xp - xn) / (fp - fn);
        if (!(std::fabs(aim - x) <= reach)) {
            const double near = std::isfinite(aim) ? aim : x;
            std::size_t best = MaxOthers;
            for (std::size_t i = 0; i < std::min(Others.size(), MaxOthers); ++i) {
                const double h = Others[i];
                if (looked[i] || !(h > Tlow && h < Thigh) || h <= xn || h >= xp || Residual.NegativeAt(h) ||
                    Residual.PositiveAt(h))
                    continue;
                if (best == MaxOthers || std::fabs(h - near) < std::fabs(Others[best] - near)) best = i;
            }
            if (best != MaxOthers) {
                looked[best] = true;
                x = Others[best];
                continue;
            }
        }
        if (!std::isfinite(aim)) return {};
        x = aim;
    }
    return {};
}

}  // namespace

void SolveTemperature(std::string_view caller, TModel& model, const TAssemblage& Assemblage,
                      double tolerance, double& T, double Tlow, double Thigh) {
    TFindSolutionGuard guard(model);
    const bool certify = ShortcutsOn() && model.ResidualRisesWithT(Assemblage, Tlow);
    TCertifiedResidual residual(TLiquidusEvaluation{model, Assemblage, caller}, certify);
    const THintBracket start = certify ? LookAroundHint(residual, model.SolverHint, Tlow, Thigh, tolerance)
                                       : THintBracket{};

    int Count = 0;
    bool noRoot = false;
    const double f_lo = residual(Tlow);
    if (std::isnan(f_lo)) {
        noRoot = true;
    } else {
        if (f_lo == 0) {
            T = Tlow;
        } else {
            // With a negative residual at Tlow the whole search would halve
            // towards the hint down to the certified bracket: it starts there,
            // and most often ends there (the bracket is the last one).
            const bool skip = start.Halvings > 0 && f_lo < 0;
            if (skip && !(start.hi - start.lo > tolerance && start.Halvings <= MaxBisectionCount)) {
                T = (start.lo + start.hi) / 2;
                Count = start.Halvings;
            } else {
                const TBisection b = skip ? Bisect(start.lo, start.hi, -1.0, tolerance, false, true, residual,
                                                   start.Halvings)
                                          : Bisect(Tlow, Thigh, f_lo, tolerance, false, true, residual);
                T = b.value;
                Count = b.count;
                noRoot = !b.upperFinite;
            }
        }
        if (Thigh - T <= tolerance) noRoot = true;
    }

    model.NoRootFound = noRoot;
    if (certify && !noRoot) model.SolverHint = T;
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
// Start: a bracket of the bisection from [Plow, Phigh], Start.Halvings into
// it, whose ends have certified signs (Halvings 0: none; see LookAroundHint).
// True when the bisection found a root.
template <class Residual>
bool SaturationPressureSearch(TModel& model, const TAssemblage& Assemblage, double tolerance, double Plow,
                              double Phigh, double& Press, Residual&& residual, const THintBracket& Start = {}) {
    const bool fluidSaturation = model.type_id == TModel_type::Fluid_Saturation;

    const double f_lo = residual(Plow);
    if (f_lo == 0 || (f_lo > 0 && fluidSaturation)) {
        Press = Plow;
        return false;
    }
    bool noRoot = std::isnan(f_lo);
    int Count = 0;
    if (!noRoot) {
        const double f_hi = residual(Phigh);
        if (f_hi == 0 || (f_hi < 0 && fluidSaturation)) {
            Press = Phigh;
            return false;
        }
        if (f_lo * f_hi > 0) {
            noRoot = true;
        } else {
            // A residual at Phigh that is not a number fails the sign test as
            // well: the search looks for the root below it.
            const bool upperFinite = std::isfinite(f_hi);
            // With a negative residual at Plow the whole search would halve
            // towards the hint down to the certified bracket: every midpoint
            // on the way is at or below its certified-negative lower end or
            // at or above its certified-positive (finite) upper end. It
            // starts there; its upper end is Phigh only when no midpoint
            // became the upper end.
            const bool skip = Start.Halvings > 0 && f_lo < 0;
            const TBisection b =
                skip ? Bisect(Start.lo, Start.hi, -1.0, tolerance, false, Start.hi < Phigh || upperFinite, residual,
                              Start.Halvings)
                     : Bisect(Plow, Phigh, f_lo, tolerance, model.name == ShishkinaH2O_ModelName, upperFinite,
                              residual);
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
    return !noRoot;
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
                             double Phigh, double& Press, TPressureResidual residual, const void* context,
                             TCertifiedPressureResidual certified) {
    TFindSolutionGuard guard(model);
    // Signs are certified only where the plain search reads nothing but the
    // sign of a residual: a fluid-saturation model (whose search returns at
    // once on a positive residual at Plow or a negative one at Phigh, so that
    // the product of the two is never read as positive) that stops on the
    // width of the bracket.
    const bool certify = certified != nullptr && ShortcutsOn() &&
                         model.type_id == TModel_type::Fluid_Saturation && model.name != ShishkinaH2O_ModelName;
    if (!certify) {
        SaturationPressureSearch(model, Assemblage, tolerance, Plow, Phigh, Press,
                                 [&](double x) { return residual(context, x); });
        return;
    }
    const auto evaluate = [&](double x) {
        TCertifiedValue v;
        v.f = certified(context, x, v.sign);
        return v;
    };
    TCertifiedResidual signs(evaluate, true);
    auto& hints = model.PressureHints;
    const THintBracket start = LookAroundHint(signs, hints[0], Plow, Phigh, tolerance,
                                              std::span<const double>(hints).subspan(1));
    if (SaturationPressureSearch(model, Assemblage, tolerance, Plow, Phigh, Press, signs, start)) {
        // The new root goes first; a root near it (within 64 tolerances) or
        // the oldest makes way.
        std::size_t k = 0;
        while (k + 1 < hints.size() && !(std::fabs(hints[k] - Press) <= 64 * tolerance)) ++k;
        for (; k > 0; --k) hints[k] = hints[k - 1];
        hints[0] = Press;
    }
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
