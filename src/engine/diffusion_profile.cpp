/*
 * Turns the layers of an olivine rim into a radial FeO profile and carries that profile forward in
 * time against a melt of changing FeO. SetupDiffusionGrid is the way in: it lays the grid,
 * estimates the outer radius, fills the points beyond the rim, hands the state to Solver and ends
 * in SolveDiffusion, which calls Prepare once and then Step until the run's end condition holds. A
 * cooling-rate run leaves each final profile in PrevProfileX and PrevProfileFeO with its length in
 * TotalStepsNo, and the next slot starts from them, so slots must run in rising order of u.
 */
#include "engine/diffusion_profile.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/exceptions.h"
#include "core/number_utils.h"
#include "core/program_state.h"

namespace klv {

// ---- columns and tables ----------------------------------------------------------

void TColumn::Zero(int From, int To) {
    // The range is clipped to the column, so a range that is too wide is harmless and one with
    // From above To clears nothing.
    for (int i = std::max(From, 1); i <= std::min(To, Length()); ++i) v_[static_cast<std::size_t>(i)] = 0.0;
}

TTable::TTable(int Columns, int Rows) : cols_(static_cast<std::size_t>(Columns), TColumn(Rows)) {}

TColumn& TTable::operator[](int c) {
    // Columns are stored from 0 without a spare slot, unlike the rows of TColumn, hence the shift
    // by one after the check.
    if (c < 1 || c > Columns()) ThrowRangeError(c, 1, Columns());
    return cols_[static_cast<std::size_t>(c - 1)];
}

const TColumn& TTable::operator[](int c) const {
    if (c < 1 || c > Columns()) ThrowRangeError(c, 1, Columns());
    return cols_[static_cast<std::size_t>(c - 1)];
}

void TTable::Zero() {
    for (TColumn& c : cols_) c.Zero();
}

// ---- the solver --------------------------------------------------------------------

TDiffusionSolver::TDiffusionSolver()
    : shell_(ProfilePoints + 1, 0.0), up_(ProfilePoints + 1, 0.0), um_(ProfilePoints + 1, 0.0) {}

// The grid, the densities and the four FeO states must be set before this call. The 0 % and 100 %
// melt contents must differ, because slope_ divides by their difference.
void TDiffusionSolver::Prepare(double H0, double G0) {
    if (N < 3 || N > ProfilePoints) ThrowRangeError(N, 3, ProfilePoints);
    // With the dt that SetupDiffusionGrid chooses, dx²/(2D), F is 0.5 and the weight 1 − 2F of the
    // centre point in Step is zero. A larger dt would make that weight negative, beyond the usual
    // stability limit of an explicit scheme.
    F = D * dt / (dx * dx);
    const double* X = x.Data();
    for (int k = 1; k < N; ++k) {
        const double a = X[k], b = X[k + 1];
        shell_[static_cast<std::size_t>(k)] = FourThirdsPi * (b * b * b - a * a * a) * DensRim;
    }
    // The two factors add up to 2, so a uniform profile passes through Step unchanged.
    for (int l = 2; l < N; ++l) {
        const double U = dx / X[l + 1];
        up_[static_cast<std::size_t>(l)] = 1 + U;
        um_[static_cast<std::size_t>(l)] = 1 - U;
    }
    slope_ = (FeO_rim100 - FeO_rim0) / (FeO_melt100 - FeO_melt0);
    std::copy(y.Data(), y.Data() + N + 1, yy_.Data());
    H = H0;
    S_prev = G0;
    E = 0;
    j = 0;
}

// The weights are the shells of the last Prepare, so the grid must not have changed since then.
double TDiffusionSolver::HostMass(const double* p, int From) const {
    // Four partial sums: independent chains keep the adder busy.
    const double* w = shell_.data();
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int k = From;
    // The block reads up to p[k + 4], which the condition keeps within point N. With N = 11 and
    // From = 1 it takes shells 1–4 and 5–8, and the loop after it takes 9 and 10.
    for (; k + 3 < N; k += 4) {
        s0 += w[k] * ((p[k + 1] - p[k]) / 2 + p[k]);
        s1 += w[k + 1] * ((p[k + 2] - p[k + 1]) / 2 + p[k + 1]);
        s2 += w[k + 2] * ((p[k + 3] - p[k + 2]) / 2 + p[k + 2]);
        s3 += w[k + 3] * ((p[k + 4] - p[k + 3]) / 2 + p[k + 3]);
    }
    for (; k < N; ++k) s0 += w[k] * ((p[k + 1] - p[k]) / 2 + p[k]);
    return (s0 + s1) + (s2 + s3);
}

double TDiffusionSolver::HostMass(const TColumn& p, int From) const { return HostMass(p.Data(), From); }

// The melt is balanced against the profile as it stands before the update, so the FeO that the
// host gains in this step leaves H at the start of the next one.
void TDiffusionSolver::Step() {
    const double* __restrict Y = y.Data();
    double* __restrict Z = yy_.Data();
    const double* __restrict up = up_.data();
    const double* __restrict um = um_.data();
    const double f = F;

    const double S = HostMass(Y);
    H -= S - S_prev;
    const double c = H / MeltMass(1.0);
    // E is 1 when H equals M0 and 0 when H equals M100.
    E = (H - M100) / (M0 - M100);

    Z[1] = FeO_rim0 + slope_ * (c - FeO_melt0);
    // With F = 0.5 this is the mean of the last two points.
    Z[N] = Y[N] - f * (Y[N] - Y[N - 1]);
    const int last = N - 1;
    for (int l = 2; l <= last; ++l) Z[l] = Y[l] + f * (up[l] * Y[l + 1] - 2 * Y[l] + um[l] * Y[l - 1]);

    S_prev = S;
    // The swap exchanges the buffers without copying, so the raw pointers above are valid for this
    // one step and are taken afresh in each call.
    std::swap(y, yy_);
    ++j;
}

// ---- the run state --------------------------------------------------------------------

TDiffusionProfile::TDiffusionProfile(TProfileRun r)
    : Run(r),
      ProfileOutputTable(r == TProfileRun::CoolingRate ? ProfileOutputColumns : 1,
                         r == TProfileRun::CoolingRate ? ProfileOutputRows : 1),
      OutputTable1(r == TProfileRun::InstantCooling ? OutputTable1Columns : 1,
                   r == TProfileRun::InstantCooling ? ProfilePoints : 1),
      work_(ProfilePoints + 1, 0.0) {}

void TDiffusionProfile::ClearProfileArrays() {
    // The table that belongs to the other kind of run was built with a single cell, so only the
    // run's own table needs clearing.
    if (Run == TProfileRun::CoolingRate)
        ProfileOutputTable.Zero();
    else
        OutputTable1.Zero();
    for (int c = 1; c <= 5; ++c) RimTable[c].Zero(1, RimStepsLimit);
}

// The factor turns µm²/s into m²/s: D = 1 gives −12. It reads the D of the solver, so the grid
// must have been set up first.
double TDiffusionProfile::LgD() const { return std::log10(Solver.D * 1e-12); }

void TDiffusionProfile::FindTwoNearest(const double* Work, int n, int& Nearest, int& Second) {
    if (n < 2) ThrowRangeError(n, 2, ProfilePoints);
    if (Work[2] >= Work[1]) {
        Nearest = 1;
        Second = 2;
    } else {
        Nearest = 2;
        Second = 1;
    }
    // A new smallest value pushes the old one into second place. For the values 3, 1, 1 the start
    // gives Nearest = 2 and Second = 1, and the third value then takes over Second.
    for (int i = 3; i <= n; ++i) {
        if (Work[i] < Work[Nearest]) {
            Second = Nearest;
            Nearest = i;
        } else if (Work[i] < Work[Second]) {
            Second = i;
        }
    }
}

// The two nearest points need not enclose r. With radii 1, 2 and 10 and r = 4 the line runs
// through 1 and 2 and is extended to 4. A radius outside the set is extended in the same way.
double TDiffusionProfile::InterpolateNearest(const TColumn& X, const TColumn& Y, int n, double r) {
    if (n < 2 || n > X.Length()) ThrowRangeError(n, 2, X.Length());
    const double* px = X.Data();
    // Radii that rise from point to point have their two nearest points round
    // the place of r: searching a few points there gives what the full search
    // gives, ties included. Other sets are searched whole.
    bool rising = true;
    for (int i = 2; i <= n && rising; ++i) rising = px[i] > px[i - 1];
    int a = 0, b = 0;
    if (rising && n > 4) {
        // p is the first point at or beyond r, or n + 1 if there is none. The window runs from p −
        // 2 to p + 1, cut to the profile: p = 1 leaves points 1 and 2, p = n + 1 leaves n − 1 and
        // n.
        const int p = static_cast<int>(std::lower_bound(px + 1, px + n + 1, r) - px);
        const int from = std::max(1, p - 2), to = std::min(n, p + 1);
        const int count = to - from + 1;
        double w[5] = {0, 0, 0, 0, 0};
        for (int i = 0; i < count; ++i) w[i + 1] = std::fabs(r - px[from + i]);
        if (count >= 2) {
            FindTwoNearest(w, count, a, b);
            // Turns positions in the window back into positions in the profile.
            a += from - 1;
            b += from - 1;
        } else {
            rising = false;
        }
    }
    if (!rising || n <= 4) {
        for (int i = 1; i <= n; ++i) work_[static_cast<std::size_t>(i)] = std::fabs(r - px[i]);
        FindTwoNearest(work_.data(), n, a, b);
    }
    int lo = a, hi = b;
    if (px[a] > px[b]) std::swap(lo, hi);
    const double X1 = px[lo], Y1 = Y[lo], X2 = px[hi], Y2 = Y[hi];
    const double v = Y1 + (Y2 - Y1) / (X2 - X1) * (r - X1);
    // Equal radii divide by zero and give an infinity or a NaN, which is caught here instead of
    // spreading through the grid.
    if (!std::isfinite(v))
        throw std::range_error("two profile points of the same radius cannot be interpolated");
    return v;
}

// Row 1 takes the first point and row 3000 the last, whatever N is. From 1413 points on, the rows
// are dense near the melt and sparser outwards.
void TDiffusionProfile::ResampleProfile(const TColumn& Source, int N, TColumn& Destination) {
    if (N < 1 || N > Source.Length()) ThrowRangeError(N, 1, Source.Length());
    if (N < 1413) {
        // A short profile is spread evenly over the rows: no row reads past its end.
        for (int i = 1; i <= ProfileOutputRows; ++i)
            Destination[i] = Source[1 + static_cast<int>(static_cast<double>(N - 1) * (i - 1) / (ProfileOutputRows - 1))];
        return;
    }
    for (int i = 1; i <= 22; ++i) Destination[i] = Source[i];
    // Every fifth point: row 23 reads point 27 and row 300 reads point 1412.
    for (int i = 23; i <= 300; ++i) Destination[i] = Source[5 * i - 88];
    // q stretches the remaining rows over the rest of the profile. With N = 4112 it is 1, so row
    // 301 reads point 1413 and row 2999 reads point 4111; below that N some points are repeated.
    const double q = static_cast<double>(N - 1413) / 2699.0;
    for (int i = 301; i <= 2999; ++i) Destination[i] = Source[1412 + static_cast<int>(std::trunc(q * (i - 300)))];
    Destination[ProfileOutputRows] = Source[N];
}

// The call changes its own inputs: both densities are scaled in place, a cooling-rate run also
// shrinks melt_radius by the rim width, and TotalStepsNo is replaced. The densities must therefore
// be set anew before each call.
void TDiffusionProfile::SetupDiffusionGrid(int u, double D, const TProfileHooks& Hooks) {
    const bool CR = Run == TProfileRun::CoolingRate;
    const int RS = RimStepsNo;
    // The upper limit leaves room for the host point at RS + 1 in arrays of RimRows values.
    if (RS < 1 || RS > RimStepsLimit) ThrowRangeError(RS, 1, RimStepsLimit);
    if (CR && (u < 1 || u > CoolingSlots)) ThrowRangeError(u, 1, CoolingSlots);

    TColumn PX(RimRows), PY(RimRows), Pwork(RimRows);
    TColumn& x = Solver.x;
    TColumn& y = Solver.y;
    x.Zero();
    y.Zero();

    // The rim from the melt outwards, and one point in the host.
    for (int i = 1; i <= RS; ++i) {
        PX[i] = RimTable[1][RS - i + 1];
        PY[i] = RimTable[2][RS - i + 1];
    }
    PX[RS + 1] = RimTable[1][1];
    // In later cooling slots the new rim lies on the surface of the previous profile, so the host
    // point takes the FeO of that profile's first point.
    PY[RS + 1] = (CR && u >= 2) ? PrevProfileFeO[1] : FeO_rim100;

    if (!CR) {
        OutputTable1[1][1] = PX[1];
        OutputTable1[2][1] = PY[1];
        for (int i = 2; i <= RS + 1; ++i) {
            OutputTable1[1][i] = OutputTable1[1][i - 1] + PX[i];
            OutputTable1[2][i] = PY[i];
        }
    }

    // Layer centres.
    Pwork[1] = PX[1] / 2;
    // Neighbouring centres are half of each thickness apart: layers of 2 and 4 have centres at 1
    // and 4. Pwork is needed because PX must keep the thicknesses until the loop is done.
    for (int i = 1; i <= RS; ++i) Pwork[i + 1] = Pwork[i] + (PX[i] + PX[i + 1]) / 2;
    for (int i = 1; i <= RS + 1; ++i) PX[i] = Pwork[i];

    double W = 0;
    for (int i = 1; i <= RS; ++i) W += RimTable[1][i];
    dens_m_cold *= 1e12;
    dens_rim_cold *= 1e12;

    // Ten steps span the rim and half a layer more. Five layers of 2 give W = 10 and dx = 1.1,
    // which puts the eleventh point on the centre of the host point.
    const double dx = (W + RimTable[1][RS] / 2) / 10;
    const double dt = dx * dx / (2 * D);
    DistanceStep = dx;
    TimeStep = dt;

    double R;
    if (CR) {
        melt_radius -= W;
        R = melt_radius;
    } else {
        R = Size - W;
    }
    for (int i = 1; i <= RS + 1; ++i) {
        PX[i] += R;
        if (!CR) OutputTable1[1][i] += R;
    }

    // The first eleven points, through the rim.
    for (int k = 1; k <= 11; ++k) {
        // The first point is the melt wall, inside the first layer centre, so its FeO is extended
        // from the nearest two centres.
        x[k] = R + (k - 1) * dx;
        y[k] = InterpolateNearest(PX, PY, RS + 1, x[k]);
        if (!CR) {
            OutputTable1[3][k] = x[k];
            OutputTable1[4][k] = y[k];
        }
    }

    Solver.N = 11;
    Solver.dx = dx;
    Solver.dt = dt;
    Solver.D = D;
    Solver.R = R;
    Solver.DensMelt = dens_m_cold;
    Solver.DensRim = dens_rim_cold;
    Solver.FeO_rim0 = FeO_rim0;
    Solver.FeO_rim100 = FeO_rim100;
    Solver.FeO_melt0 = FeO_melt0;
    Solver.FeO_melt100 = FeO_melt100;

    // Outer radius: the shell that holds the FeO the melt gives up by 99 %
    // re-equilibration at the excess J − FeO_rim100.
    const double c0 = CR ? FeO_melt0_CR[u] : FeO_melt0;
    const double r0 = CR ? FeO_rim0_CR[u] : FeO_rim0;
    const double V = Solver.MeltMass(1.0);
    const double M100 = V * FeO_melt100;
    const double M0 = V * c0;
    const double E99 = M100 + 0.01 * (M0 - M100);
    const double c99 = E99 / V;
    // Each equality would make a later divisor zero: the first in J, the second in slope_ of the
    // solver, the third in the outer radius through J − FeO_rim100.
    if (FeO_melt100 == c0 || FeO_melt100 == FeO_melt0 || FeO_rim100 == r0)
        RaiseFatalError("The melt inclusion is already in equilibrium with its host: the melt at 0 % and at 100 % "
                        "re-equilibration do not differ, so no diffusion profile can form. Calculation aborted.");
    // One hundredth of the way is left: r0 = 10 and FeO_rim100 = 20 give J = 19.9.
    const double J = r0 + (FeO_rim100 - r0) / (FeO_melt100 - c0) * (c99 - c0);
    Solver.N = 11;  // HostMass below reads the shells of the first eleven points
    double L;
    if (CR) {
        L = FeoMassTrap - E99;
    } else {
        Solver.Prepare(0, 0);
        L = M0 - E99 + Solver.HostMass(y);
    }
    const double rOut = std::cbrt((L / (FourThirdsPi * dens_rim_cold) + (J - FeO_rim100) * R * R * R) / (J - FeO_rim100));
    if (!std::isfinite(rOut)) throw std::range_error("the outer radius of the profile is not a number");

    int k = 11;
    // The grid ends at the first point beyond rOut. If the eleventh point is already beyond it,
    // nothing is added.
    while (x[k] <= rOut && k < ProfilePoints) {
        ++k;
        x[k] = x[k - 1] + dx;
    }
    if (k >= ProfilePoints) {
        RaiseFatalError(CR ? "The required legth of diffusion profile exceeds the maximum lendth allowed. Either "
                             "decrease inclusion radius or decrease colling interval"
                           : "The legth of diffusion profile required exceeds the maximum length allowed. Either "
                             "decrease inclusion radius or decrease colling interval");
    }
    // The length of the previous profile must be saved before TotalStepsNo takes the new one,
    // since the interpolation below needs it.
    const int Nprev = TotalStepsNo;
    TotalStepsNo = k;
    const int N = k;

    const bool continuation = PreviousResult || (CR && u >= 2);
    if (!continuation) {
        for (int i = CR ? 12 : 11; i <= N; ++i) y[i] = FeO_rim100;
    } else {
        // A profile read from the previous-result file is interpolated, and
        // extended in a straight line beyond its ends. Where that extension
        // would leave 0-100 wt% (a file of a larger inclusion, or one that
        // rises steeply at an end), the file's profile is extended with its
        // end values instead: beyond its outer end the host as the file
        // leaves it, inside its first point the FeO there.
        const bool fromFile = !(CR && u >= 2);
        auto fill = [&](bool holdEnds) {
            for (int i = 11; i <= N; ++i) {
                double v = 0;
                if (holdEnds && x[i] <= PrevProfileX[1])
                    v = PrevProfileFeO[1];
                else if (holdEnds && x[i] >= PrevProfileX[Nprev])
                    v = PrevProfileFeO[Nprev];
                else
                    v = InterpolateNearest(PrevProfileX, PrevProfileFeO, Nprev, x[i]);
                // Written so that a NaN fails as well. A failed pass leaves y partly filled, which
                // the second pass overwrites from the same first point.
                if (fromFile && !(v >= 0 && v <= 100)) return false;
                y[i] = v;
            }
            return true;
        };
        bool straight = false, held = false;
        try {
            straight = fill(false);
            if (!straight) held = fill(true);
        } catch (const std::exception&) {
            // An unusable length or repeated radii in the file end up here; the same error in the
            // run's own profile is passed on as it is.
            if (fromFile) RaiseFatalError(PreviousResultUnreadableText);
            throw;
        }
        if (!straight && !held) RaiseFatalError(PreviousResultUnreadableText);
        if (held && Hooks.Line)
            Hooks.Line("The profile of LAST_RES.DAT is extended with its end values: a straight extension beyond "
                       "its ends would leave 0-100 wt% FeO on the grid of this inclusion.");
    }

    if (CR) {
        ResampleProfile(x, N, ProfileOutputTable[2 * u - 1]);
        ResampleProfile(y, N, ProfileOutputTable[2 * u]);
    } else {
        for (int i = 1; i <= N; ++i) {
            OutputTable1[5][i] = x[i];
            OutputTable1[6][i] = y[i];
        }
    }

    Solver.N = N;
    Solver.M100 = M100;
    Solver.M0 = M0;
    SolveDiffusion(u, V * FeO_melt0, Hooks);
}

void TDiffusionProfile::SolveDiffusion(int u, double H0, const TProfileHooks& Hooks) {
    const bool CR = Run == TProfileRun::CoolingRate;
    TDiffusionSolver& s = Solver;
    s.Prepare(H0, 0);
    // Prepare must come first, because it builds the shells that this sum uses. The first Step
    // then finds no gain and leaves H at H0.
    s.S_prev = s.HostMass(s.y);  // G0: the same sum over the same profile

    // Sets how many steps lie between progress lines, in whole hundreds and at least 100. An
    // instant-cooling run with Reeq_Perc = 50 gives 10100, and one with 5 gives a negative v and
    // so 100.
    const double v = CR ? 20067.94425 - 13.58885 * Cool_Rate : 247.5 * Reeq_Perc - 2275;
    const double t100 = std::trunc(v / 100);
    const long C = t100 < 1 ? 100 : 100 * static_cast<long>(t100);
    const double lgD = LgD();
    // A slot covers 10 degrees: at 2 degrees per day it lasts 5 days, or 432000 seconds.
    const double stepDays = CR ? 10.0 / Cool_Rate : 0.0;
    const double stepSeconds = stepDays * 86400;
    auto line = [&](const std::string& text) {
        if (Hooks.Line) Hooks.Line(text);
    };
    auto progress = [&]() {
        const double days = CR ? (u - 1) * stepDays + s.j * s.dt / 86400 : s.j * s.dt / 86400;
        if (CR)
            line(Format("No. of steps = %7d; Re-equilbration = %5.2f%s; Time (days) = %12.5f; T (oC) = %4.0f (T step "
                        "%2d of %2d); LgD (sec/m2) = %6.2f",
                        {s.j, s.ReequilibrationPercent(), '%', days, Temperature - 273.15, u, NoOfTSteps, lgD}));
        else
            line(Format("No. of steps= %7d; Re-equilbration= %5.2f%s; Time (days)= %12.5f; T (oC)= %4.0f; Lg(D) "
                        "(sec/m2)= %6.2f",
                        {s.j, s.ReequilibrationPercent(), '%', days, Temperature - 273.15, lgD}));
    };

    if (!CR) line("");
    line("Start diffusion calculations");
    long lastLine = 0;
    // A cooling slot ends by time, an instant-cooling run when the FeO at the melt wall has fallen
    // to the target.
    auto goesOn = [&]() { return CR ? s.j * s.dt < stepSeconds : s.y[1] > FeO_Ol_Reeq_Perc; };
    while (goesOn() && s.j < TimeStepLimit && !(Hooks.Terminated && Hooks.Terminated())) {
        s.Step();
        if (s.j - lastLine == C) {
            progress();
            lastLine = s.j;
        }
    }
    // Raised before anything is stored, so the previous profile is still intact.
    if (s.j >= TimeStepLimit) throw ETimeSteps();
    // If the end condition is still unmet here, the loop was left through Terminated. The partial
    // profile is stored all the same.
    Interrupted = goesOn();

    const int N = s.N;
    if (CR) {
        for (int k = 1; k <= N; ++k) {
            PrevProfileX[k] = s.x[k];
            PrevProfileFeO[k] = s.y[k];
        }
        // The final FeO of the last slot goes in the column after the pairs of radius and starting
        // FeO.
        if (u == NoOfTSteps) ResampleProfile(s.y, N, ProfileOutputTable[2 * NoOfTSteps + 1]);
        const int B = RowBase();
        ProfileOutputRow[B + 3] = (1 - s.E) * 100;
        time_days = (u - 1) * stepDays + s.j * s.dt / 86400;
        ProfileOutputRow[B + 4] = time_days;
        ProfileOutputRow[B + 5] = lgD;
    } else {
        for (int k = 1; k <= N; ++k) OutputTable1[7][k] = s.y[k];
        time_days = s.j * s.dt / 86400;
    }
    progress();
    line("End diffusion calculations");
    line("");
}

}  // namespace klv
