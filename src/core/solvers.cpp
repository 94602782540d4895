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

// ---- the liquidus search ---------------------------------------------------------
//
// A liquidus is wanted many times a step for melts that differ little, so the
// search starts from the last liquidus the model found on this thread, closes
// in on the root by secant steps to a bracket far narrower than the
// tolerance, and then replays the bisection of the whole [Tlow, Thigh]: every
// midpoint below the bracket lies on the lower end's side of the root and
// every midpoint above it on the other, so only a midpoint that falls inside
// the bracket is evaluated. The replay ends where the bisection ends, with
// the same count, so the result, the no-root test and the notices are those
// of the bisection. A residual with one sign change in the bracket is what
// this rests on; whenever the local search meets anything else (a residual
// that is not a finite number, no sign change before a bound) the plain
// bisection runs, with the residuals already known.

struct TLastLiquidus {
    const TModel* model = nullptr;
    double T = 0;      // K
    double slope = 0;  // of the residual there, per K
};

// The last entry of a model in a thread's record, made when there is none
// (the oldest goes beyond 64 models).
TLastLiquidus& LastOf(std::vector<TLastLiquidus>& record, const TModel& model) {
    for (TLastLiquidus& l : record)
        if (l.model == &model) return l;
    if (record.size() >= 64) record.erase(record.begin());
    record.push_back({&model, 0.0, 0.0});
    return record.back();
}

// The last liquidus each model found on this thread (a worker's own models).
thread_local std::vector<TLastLiquidus> LastLiquidus;

TLastLiquidus& LastLiquidusOf(const TModel& model) { return LastOf(LastLiquidus, model); }

// The last saturation pressure each model found on this thread, kept in the
// same form (T holds the pressure, slope the residual's slope per bar).
thread_local std::vector<TLastLiquidus> LastPressure;

TLastLiquidus& LastPressureOf(const TModel& model) { return LastOf(LastPressure, model); }

// The residuals a solve has evaluated, so that none is asked for twice.
class TEvaluated {
public:
    static constexpr int Capacity = 48;
    bool Find(double x, double& f) const {
        for (int k = 0; k < count_; ++k)
            if (x_[k] == x) {
                f = f_[k];
                return true;
            }
        return false;
    }
    void Add(double x, double f) {
        if (count_ == Capacity) return;
        x_[count_] = x;
        f_[count_] = f;
        ++count_;
    }
    int Count() const { return count_; }

private:
    double x_[Capacity];
    double f_[Capacity];
    int count_ = 0;
};

// The bracket [a, b] of the one sign change of the residual: below a the
// residual keeps f_lo's sign, above b the other sign with finite values (a
// root at x exactly gives the two doubles next to x). False when the local
// search meets anything it cannot vouch for.
template <class Residual, class Inside>
bool LocalBracket(double Tlow, double Thigh, double f_lo, double tolerance, TLastLiquidus& last,
                  Residual&& residual, TEvaluated& known, Inside&& inside, double& a, double& b) {
    const auto lowSide = [&](double f) { return (f_lo <= 0 && f < 0) || (f_lo > 0 && f >= 0); };
    constexpr int MaxEvaluations = 40;
    double zero = 0;
    bool zeroFound = false;
    const auto eval = [&](double x, double& f) {
        f = residual(x);
        known.Add(x, f);
        if (f == 0) {
            zero = x;
            zeroFound = true;
        }
        return std::isfinite(f) && f != 0;
    };
    const auto rootAt = [&](double x) {
        a = std::nextafter(x, Tlow);
        b = std::nextafter(x, Thigh);
        return a > Tlow;
    };
    const double width = tolerance / 8;  // of the bracket the replay is given
    const bool warm = last.T > Tlow && last.T < Thigh;
    const double guess = warm ? last.T : (Tlow + Thigh) / 2;

    // From the guess towards the root (the side of f_lo's sign lies below
    // it): a Newton step with the last solve's slope, then secant estimates,
    // each aimed just across the estimated root; a step that does not cross
    // it makes the next one go further, at least doubling.
    double x0 = guess, f0 = 0;
    if (!eval(x0, f0)) return zeroFound && rootAt(zero);
    const bool low0 = lowSide(f0);
    const double dir = low0 ? 1.0 : -1.0;
    double miss = 0;
    double x1 = x0, f1 = f0;
    for (;;) {
        double ahead = std::numeric_limits<double>::quiet_NaN();  // estimated distance to the root
        if (x1 != x0 && f1 != f0)
            ahead = -f1 * (x1 - x0) / (f1 - f0) * dir;
        else if (x1 == x0 && warm && last.slope != 0)
            ahead = -f0 / last.slope * dir;
        const double distance = (std::isfinite(ahead) && ahead >= 0) ? ahead + width / 2 + miss : std::max(0.5, miss);
        const double next = std::clamp(x1 + dir * distance, Tlow, Thigh);
        if (next == x1 || known.Count() >= MaxEvaluations) return false;  // a bound, and no sign change
        x0 = x1;
        f0 = f1;
        x1 = next;
        if (!eval(x1, f1)) return zeroFound && rootAt(zero);
        if (lowSide(f1) != low0) break;
        miss = std::max(0.5, 2 * miss);
    }
    a = low0 ? x0 : x1;
    b = low0 ? x1 : x0;
    if (a <= Tlow) return false;  // only the plain search knows the lower bound's own side
    last.slope = (f1 - f0) / (x1 - x0);

    // Secant steps inside the bracket, until it is that narrow or holds no
    // midpoint the replay would have to evaluate. Once a step barely moves,
    // the root is that close to the last point: the next point goes just
    // across it, so that the bracket closes; otherwise a little beyond the
    // estimate, on the far side from the last point, so that the root most
    // likely lies between the two and the bracket closes in one step.
    double p = x0, fp = f0, q = x1, fq = f1;
    // (A bracket as wide as the tolerance holds a midpoint of the last halvings.)
    while (b - a > width && (b - a >= tolerance || inside(a, b)) && known.Count() < MaxEvaluations) {
        double r = q - fq * (q - p) / (fq - fp);
        if (!std::isfinite(r) || r <= a || r >= b)
            r = (a + b) / 2;
        else if (std::fabs(r - q) < width / 2)
            r = q + (lowSide(fq) ? width / 2 : -width / 2);
        else
            r += r < q ? -width / 4 : width / 4;  // just past the estimate, so that the root lies towards q
        r = std::clamp(r, a + width / 8, b - width / 8);
        double fr = 0;
        if (!eval(r, fr)) return zeroFound && rootAt(zero);
        if (lowSide(fr))
            a = r;
        else
            b = r;
        p = q;
        fp = fq;
        q = r;
        fq = fr;
    }
    return true;  // however wide, the replay finishes the search
}

// The intervals of the last replayed bisection of a model on this thread:
// level k is the bracket after k halvings. A bisection of the same bounds and
// tolerance takes the same halvings as long as its root bracket [a, b] lies
// in the bracket of a level, so the next replay starts from the deepest such
// level instead of from the bounds (each halving of the replay waits for the
// one before it: twenty of them cost as much as a residual).
struct TReplayPath {
    double lo0 = 0, hi0 = 0, tolerance = 0;
    int levels = 0;              // the levels held, 0 for none
    unsigned long written = 0;   // the book's stamp when the path was last written
    struct TLevel {
        double lo, hi;
    };
    TLevel level[MaxBisectionCount + 2];
};

// The paths of a thread's models, found by a scan of the owners alone; with
// more than 64 models the oldest path is given to the new one.
struct TPathBook {
    static constexpr std::size_t Capacity = 64;
    std::vector<const TModel*> owners;
    std::vector<TReplayPath> paths;
    std::size_t next = 0;        // the path given away next
    unsigned long stamp = 0;     // counts the writes of every path, so no two writes share a stamp
    void Clear() {
        owners.clear();
        paths.clear();
        next = 0;
    }
};

thread_local TPathBook LiquidusPaths;
thread_local TPathBook PressurePaths;

TReplayPath& PathOf(TPathBook& book, const TModel& model) {
    for (std::size_t k = 0; k < book.owners.size(); ++k)
        if (book.owners[k] == &model) return book.paths[k];
    if (book.owners.size() < TPathBook::Capacity) {
        book.owners.push_back(&model);
        book.paths.emplace_back();
        return book.paths.back();
    }
    const std::size_t k = book.next;
    book.next = (k + 1) % TPathBook::Capacity;
    book.owners[k] = &model;
    book.paths[k].levels = 0;
    book.paths[k].written = ++book.stamp;  // a replay of the former owner in progress finds it changed
    return book.paths[k];
}

// The deepest level of the model's last path (same bounds and tolerance)
// whose bracket holds [a, b], with its bracket in lo and hi; 0 (lo and hi
// left as they are) when there is none but the bounds. Levels nest, so the
// ones holding [a, b] are the first few: the deepest of them by halving the
// range of levels. Every level held but the last went on to the next halving.
int PathStart(TPathBook& paths, const TModel& model, double lo0, double hi0, double tolerance,
              double a, double b, double& lo, double& hi, unsigned long& written) {
    const TReplayPath& p = PathOf(paths, model);
    written = p.written;
    if (p.levels < 3 || p.lo0 != lo0 || p.hi0 != hi0 || p.tolerance != tolerance) return 0;
    int in = 0, out = p.levels;  // level `in` holds [a, b]; `out` is past the deepest that does
    while (out - in > 1) {
        const int k = (in + out) / 2;
        if (p.level[k].lo <= a && b <= p.level[k].hi)
            in = k;
        else
            out = k;
    }
    const int start = std::min(in, p.levels - 2);
    if (start > 0) {
        lo = p.level[start].lo;
        hi = p.level[start].hi;
    }
    return start;
}

// Keeps the levels start..count of a bisection of [lo0, hi0] as the model's
// path, unless the levels before start, read with the stamp `written`, have
// changed since.
void StorePath(TPathBook& paths, const TModel& model, double lo0, double hi0, double tolerance, int start, int count,
               const double* lo, const double* hi, unsigned long written) {
    // (Looked up again: a residual may have solved another model's liquidus.)
    TReplayPath& p = PathOf(paths, model);
    if (start > 0 && p.written != written) {
        p.levels = 0;  // the levels before start are no longer those this bisection took
        p.written = ++paths.stamp;
        return;
    }
    p.written = ++paths.stamp;
    p.lo0 = lo0;
    p.hi0 = hi0;
    p.tolerance = tolerance;
    for (int k = start; k <= count; ++k) p.level[k] = {lo[k], hi[k]};
    p.levels = count + 1;
}

// The halvings of a bisection walked against a bracket [a, b] without a
// residual: the levels from the model's path on, up to the first midpoint
// strictly inside (a, b) or to the end.
struct TWalk {
    double a = 0, b = 0;
    bool done = false;  // the end reached: a replay against [a, b] evaluates nothing
    int start = 0, count = 0;
    unsigned long written = 0;
    double lo[MaxBisectionCount + 2];
    double hi[MaxBisectionCount + 2];
};

// Whether the bisection of [lo, hi] meets a midpoint strictly inside (a, b),
// one that a replay against [a, b] would have to evaluate; the walk is left in
// Walk.
bool MidpointInside(TPathBook& paths, const TModel& model, double lo, double hi, double tolerance, double a,
                    double b, TWalk& Walk) {
    Walk.a = a;
    Walk.b = b;
    Walk.done = false;
    int count = PathStart(paths, model, lo, hi, tolerance, a, b, lo, hi, Walk.written);
    Walk.start = count;
    Walk.lo[count] = lo;
    Walk.hi[count] = hi;
    do {
        const double mid = (lo + hi) / 2;
        if (mid > a && mid < b) return true;
        if (mid <= a)
            lo = mid;
        else
            hi = mid;
        ++count;
        Walk.lo[count] = lo;
        Walk.hi[count] = hi;
    } while (hi - lo > tolerance && count <= MaxBisectionCount);
    Walk.count = count;
    Walk.done = true;
    return false;
}

// The bisection of [lo0, hi0] when a walk against the final bracket [a, b]
// met no midpoint inside it: the walk's own end (every midpoint above the
// bracket lies on the upper side, whose residuals are finite); its path is kept.
TBisection WalkedBisection(TPathBook& paths, const TModel& model, double lo0, double hi0, double tolerance,
                           const TWalk& Walk) {
    StorePath(paths, model, lo0, hi0, tolerance, Walk.start, Walk.count, Walk.lo, Walk.hi, Walk.written);
    TBisection r;
    r.count = Walk.count;
    r.value = (Walk.lo[Walk.count] + Walk.hi[Walk.count]) / 2;
    r.upperFinite = true;
    return r;
}

// The bisection of [lo, hi] replayed against the bracket [a, b]: midpoints
// outside it take the side they lie on; midpoints inside are evaluated (or
// taken from the residuals known) and narrow it. The path of the model's last
// replay (same bounds and tolerance) gives the levels whose midpoints all lie
// outside [a, b]; the replay goes on from there and leaves its own path.
template <class Residual>
TBisection ReplayBisection(double lo, double hi, double f_lo, double tolerance, double a, double b,
                           Residual&& residual, const TEvaluated& known, TPathBook& paths,
                           const TModel& model) {
    TBisection r;
    const auto lowSide = [&](double f) { return (f_lo <= 0 && f < 0) || (f_lo > 0 && f >= 0); };
    const double lo0 = lo, hi0 = hi;
    unsigned long written = 0;
    const int start = PathStart(paths, model, lo0, hi0, tolerance, a, b, lo, hi, written);
    // The levels from start on, as this replay takes them.
    double pathLo[MaxBisectionCount + 2];
    double pathHi[MaxBisectionCount + 2];
    int count = start;
    pathLo[count] = lo;
    pathHi[count] = hi;
    do {
        const double mid = (lo + hi) / 2;
        bool low;
        if (mid <= a) {
            low = true;
        } else if (mid >= b) {
            low = false;
            r.upperFinite = true;
        } else {
            double f_mid = 0;
            if (!known.Find(mid, f_mid)) f_mid = residual(mid);
            if (f_mid == 0) {
                lo = mid;
                hi = mid;
                r.upperFinite = true;
                break;
            }
            low = lowSide(f_mid);
            if (low) {
                a = mid;
            } else {
                b = mid;
                r.upperFinite = std::isfinite(f_mid);
            }
        }
        if (low)
            lo = mid;
        else
            hi = mid;
        ++count;
        pathLo[count] = lo;
        pathHi[count] = hi;
    } while (hi - lo > tolerance && count <= MaxBisectionCount);
    r.count = count;
    r.value = (lo + hi) / 2;

    if (lo != hi)  // a zero residual ends a path that no other root follows
        StorePath(paths, model, lo0, hi0, tolerance, start, count, pathLo, pathHi, written);
    return r;
}

// A root of residual in [lo, hi] (f_lo its value at lo): bracketed near the
// model's last root and replayed from the halvings kept for the model in
// paths, or bisected from the bounds where no local bracket is found. The
// answer is the plain bisection's either way.
template <class Residual>
TBisection SearchFromLastRoot(TPathBook& paths, const TModel& model, double lo, double hi, double f_lo,
                              double tolerance, TLastLiquidus& last, Residual&& residual) {
    TEvaluated known;
    TWalk walk;
    double a = 0, b = 0;
    if (!LocalBracket(lo, hi, f_lo, tolerance, last, residual, known,
                      [&](double x, double y) { return MidpointInside(paths, model, lo, hi, tolerance, x, y, walk); },
                      a, b))
        return Bisect(lo, hi, f_lo, tolerance, false, true, [&](double x) {
            double f = 0;
            return known.Find(x, f) ? f : residual(x);
        });
    if (walk.done && walk.a == a && walk.b == b) return WalkedBisection(paths, model, lo, hi, tolerance, walk);
    return ReplayBisection(lo, hi, f_lo, tolerance, a, b, residual, known, paths, model);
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

void ForgetLastLiquidus() {
    LastLiquidus.clear();
    LastPressure.clear();
    LiquidusPaths.Clear();
    PressurePaths.Clear();
}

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
            // (Copied and written back apart: a model may solve a partner's liquidus inside its own.)
            TLastLiquidus last = LastLiquidusOf(model);
            const TBisection found =
                SearchFromLastRoot(LiquidusPaths, model, Tlow, Thigh, f_lo, tolerance, last, residual);
            T = found.value;
            Count = found.count;
            noRoot = !found.upperFinite;
            if (!noRoot && Thigh - T > tolerance) {
                last.T = T;
                LastLiquidusOf(model) = last;
            }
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

void SolveSaturationPressure(TModel& model, TAssemblage& Assemblage, double T, double tolerance,
                             double Plow, double Phigh, double& Press, double permelt, bool PureResidual) {
    TFindSolutionGuard guard(model);
    auto residual = [&](double x) {
        model.Get_Sat_Pressure(Assemblage, T, x, permelt);
        return x;
    };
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
            const bool residualChange = model.name == ShishkinaH2O_ModelName;
            TBisection b;
            if (PureResidual && !residualChange && std::isfinite(f_hi)) {
                // (Copied and written back apart, as for the liquidus.)
                TLastLiquidus last = LastPressureOf(model);
                b = SearchFromLastRoot(PressurePaths, model, Plow, Phigh, f_lo, tolerance, last, residual);
                if (b.upperFinite) {
                    last.T = b.value;
                    LastPressureOf(model) = last;
                }
            } else {
                b = Bisect(Plow, Phigh, f_lo, tolerance, residualChange, std::isfinite(f_hi), residual);
            }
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
