#pragma once
// Fe–Mg diffusion in the olivine shell round a melt inclusion: the radial grid
// built from the olivine rim, the explicit finite-difference solver in
// spherical geometry with the melt's FeO kept in mass balance with the FeO the
// host gains, and the resampling of a profile into the 3000 rows of the
// cooling-rate profile table.
//
// Everything a profile run shares between its steps and with its result-file
// writers lives in one state object per run (TDiffusionProfile); nothing is
// process-wide. Arrays are 1-based as the rim and grid are numbered (index 0
// unused); every index from outside is checked.
//
// Scheme, for grid radii x[1..N] with step dx, time step dt = dx²/(2D) and
// F = D·dt/dx²:
//   interior  yy[l] = y[l] + F·((1 + U)·y[l+1] − 2·y[l] + (1 − U)·y[l−1]),
//             U = dx / x[l+1]
//   outer end yy[N] = y[N] − F·(y[N] − y[N−1])
//   melt wall yy[1] = rim FeO in equilibrium with the melt, on the straight
//             line through the 0 % and 100 % re-equilibration states
// and the melt's FeO mass H loses what the host shells gained since the step
// before (shell masses: 4/3·π·(x[k+1]³ − x[k]³)·(trapezoid mean FeO)·density).

#include <functional>
#include <string>
#include <vector>

#include "core/checked_array.h"

namespace klv {

inline constexpr int RimRows = 25001;            // rows of the rim table and rim arrays
inline constexpr int RimStepsLimit = 25000;      // rim steps a run may build
inline constexpr int ProfilePoints = 40000;      // points of a full profile
inline constexpr long MaxTimeSteps = 8000000;    // time steps of one solve
inline constexpr int ProfileOutputRows = 3000;   // rows of the cooling-rate profile table
inline constexpr int ProfileOutputColumns = 83;  // columns of that table
inline constexpr int ProfileOutputRowSlots = 69; // slots of one composition row
inline constexpr int OutputTable1Columns = 9;    // columns of the instant-cooling profile table
inline constexpr int CoolingSlots = 40;          // 10-degree slots of the cooling-rate run
inline constexpr double FourThirdsPi = 4.1887902047863905;
inline constexpr double FourPi = 12.566370614359172;

enum class TProfileRun { CoolingRate, InstantCooling };

// The run's text for a previous-result file that gives no usable profile.
inline constexpr const char* PreviousResultUnreadableText =
    "Cannot retrieve the results of the previous calculation from file LAST_RES.DAT. Contact support if this "
    "problem persists.";

// A 1-based column of doubles of a fixed length, zeroed; checked access.
class TColumn {
public:
    explicit TColumn(int Length = 0) : v_(static_cast<std::size_t>(Length) + 1, 0.0) {}
    int Length() const { return static_cast<int>(v_.size()) - 1; }
    double& operator[](int i) {
        if (i < 1 || i > Length()) ThrowRangeError(i, 1, Length());
        return v_[static_cast<std::size_t>(i)];
    }
    double operator[](int i) const {
        if (i < 1 || i > Length()) ThrowRangeError(i, 1, Length());
        return v_[static_cast<std::size_t>(i)];
    }
    void Zero() { std::fill(v_.begin(), v_.end(), 0.0); }
    void Zero(int From, int To);
    double* Data() { return v_.data(); }  // Data()[i] is point i
    const double* Data() const { return v_.data(); }

private:
    std::vector<double> v_;
};

// A table of columns 1..Columns, each of Rows values.
class TTable {
public:
    TTable(int Columns, int Rows);
    TColumn& operator[](int c);
    const TColumn& operator[](int c) const;
    int Columns() const { return static_cast<int>(cols_.size()); }
    void Zero();

private:
    std::vector<TColumn> cols_;
};

// The time stepping on a prepared grid. Set the grid (x, y, N, dx, D), the
// melt (R, densities, the 0 % and 100 % states, the masses), call Prepare,
// then Step as often as wanted. The coefficient arrays are built once in
// Prepare; Step allocates nothing.
class TDiffusionSolver {
public:
    TDiffusionSolver();

    // ---- grid ----
    TColumn x{ProfilePoints}, y{ProfilePoints};
    int N = 0;
    double dx = 0, dt = 0, D = 0;

    // ---- melt coupling ----
    double R = 0;                 // melt radius, µm
    double DensMelt = 0;          // melt density, scaled (mass per µm³ ×1e12)
    double DensRim = 0;           // olivine density, scaled the same way
    double FeO_rim0 = 0, FeO_rim100 = 0, FeO_melt0 = 0, FeO_melt100 = 0;
    double M0 = 0;                // melt FeO mass of the 0 % state (denominator of E)
    double M100 = 0;              // melt FeO mass of the 100 % state

    // Builds the coefficients, sets F, H := H0 and the host mass of the step
    // before := G0, and the step count to 0.
    void Prepare(double H0, double G0);
    // One time step.
    void Step();

    // Host FeO mass of the shells between points k and k+1, k = From..N−1,
    // on the profile p (scaled units).
    double HostMass(const TColumn& p, int From = 1) const;
    double HostMass(const double* p, int From = 1) const;
    // The melt's FeO mass for an FeO content c.
    double MeltMass(double c) const { return FourThirdsPi * R * R * R * DensMelt * c; }

    double F = 0;
    double H = 0;       // melt FeO mass
    double S_prev = 0;  // host FeO mass at the step before
    double E = 0;       // part of the way from the 100 % back to the 0 % state
    long j = 0;         // steps made

    // The melt's FeO content now.
    double MeltFeO() const { return H / MeltMass(1.0); }
    // Re-equilibration reached, %.
    double ReequilibrationPercent() const { return 100.0 - 100.0 * E; }

private:
    TColumn yy_{ProfilePoints};
    std::vector<double> shell_, up_, um_;  // shell volume × density; 1 + U; 1 − U
    double slope_ = 0;
};

// What the solver and the set-up ask of the run that drives them.
struct TProfileHooks {
    std::function<void(const std::string&)> Line;  // a line for the results pane
    std::function<bool()> Terminated;               // the run was asked to stop
};

// The per-run state of a diffusion-profile run.
class TDiffusionProfile {
public:
    explicit TDiffusionProfile(TProfileRun Run);
    const TProfileRun Run;

    // ---- rim and previous profile ----
    TTable RimTable{5, RimRows};
    int RimStepsNo = 0;
    TColumn PrevProfileX{ProfilePoints}, PrevProfileFeO{ProfilePoints};
    int TotalStepsNo = 0;  // points of the current profile (before a set-up: of the previous one)

    // ---- output ----
    TTable ProfileOutputTable;   // cooling rate: 83 × 3000
    TColumn ProfileOutputRow{ProfileOutputRowSlots};
    TTable OutputTable1;         // instant cooling: 9 × 40000

    // ---- states and densities ----
    double FeO_rim0 = 0, FeO_melt0 = 0, FeO_rim100 = 0, FeO_melt100 = 0, FeO_Ol_Reeq_Perc = 0;
    double dens_m_cold = 0, dens_rim_cold = 0;  // g/µm³; the set-up scales them by 1e12 in place
    double melt_radius = 0;                      // cooling rate: radius of the melt, µm
    double FeoMassTrap = 0;                      // cooling rate: FeO mass of the trapped melt
    RArray<double, 1, CoolingSlots> FeO_rim0_CR{}, FeO_Fo0_CR{}, FeO_melt0_CR{};
    int NoOfTSteps = 0;
    double Temperature = 0;  // K, for the progress lines

    // ---- settings the set-up reads ----
    double Size = 0;          // inclusion radius, µm (instant cooling)
    double Cool_Rate = 0;     // degrees per day (cooling rate)
    double Reeq_Perc = 0;     // % (instant cooling)
    bool PreviousResult = false;
    long TimeStepLimit = MaxTimeSteps;  // a solve that needs more steps raises ETimeSteps
    bool Interrupted = false;            // the last solve was stopped before its end
    int SelectedCount = 0;    // selected volatiles + traces (slot B = 12 + this)

    // ---- grid results ----
    double DistanceStep = 0, TimeStep = 0, time_days = 0;
    TDiffusionSolver Solver;

    // Zeroes the output table of the run and rows 1..25,000 of the rim table.
    void ClearProfileArrays();
    // Builds the grid for temperature step u (1 for the instant-cooling run)
    // with the diffusivity D (µm²/s) and runs the diffusion.
    void SetupDiffusionGrid(int u, double D, const TProfileHooks& Hooks);
    // Indices of the two smallest values of Work[1..n] (ties keep the earlier).
    static void FindTwoNearest(const double* Work, int n, int& Nearest, int& Second);
    // Copies a profile of N points into 3000 output values.
    static void ResampleProfile(const TColumn& Source, int N, TColumn& Destination);

    // Slot B of the composition row.
    int RowBase() const { return 12 + SelectedCount; }
    double LgD() const;

private:
    void SolveDiffusion(int u, double H0, const TProfileHooks& Hooks);
    // y at radius r interpolated between the two nearest of (X, Y)[1..n].
    double InterpolateNearest(const TColumn& X, const TColumn& Y, int n, double r);
    std::vector<double> work_;
};

}  // namespace klv
