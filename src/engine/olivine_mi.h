#pragma once
// Olivine–melt equilibrium of a melt inclusion and its host: the routines that
// the iron-loss run and the two diffusion-profile runs share. One object per
// run holds the working values the routines read and write (the liquidus and
// its corrections, the redox offsets, the Fo and the olivine in equilibrium
// with the melt); the variant says which run it serves, and with it the few
// points where the runs differ (the caller text of the liquidus, where the
// models' notices go, the order of the olivine removal, the pressure of the
// fO2 calculation, the trace step when nothing is selected).
//
// Melts and olivines are held in atom units (element amount per 100 g): the
// Fe2O3 slot holds Fe3+ and the FeO slot Fe2+. FeO* = (Fe3+ + Fe2+) × 71.85.
// The run's Calc_Param and the other run settings must be installed on the
// calling thread (they are read by the models).

#include <functional>
#include <string>

#include "core/declarations.h"
#include "core/settings.h"

namespace klv {

class TModel;

enum class TOlivineVariant { IronLoss, CoolingRate, InstantCooling };

// FeO* of an analysis in atom units, wt%.
double FeOStar(const TAnalysis& a);
// FeO of an olivine in atom units, wt%: its Fe2+ × 71.85.
double RimFeO(const TAnalysis& Olivine);
// H2O of a melt in atom units, wt%.
double MeltH2O(const TAnalysis& Melt);
// melt value := (1 − x)·melt value + x·other value for the 12 majors and the
// selected volatiles and traces (olivine added), or (M0 − x·other)/(1 − x)
// (olivine removed).
void AddToMelt(TAnalysis& Melt, const TAnalysis& Other, double x);
void RemoveFromMelt(TAnalysis& Melt, const TAnalysis& M0, const TAnalysis& Other, double x);

// The minor elements of olivine (as cation fractions) by traces_choice 1..3
// at the forsterite fraction Fo: Ca, Mn (when the melt has MnO) and Cr (when
// the melt has Cr2O3). Fields the choice leaves alone keep their values.
struct TOlivineMinors {
    double MnO = 0, CaO = 0, Cr2O3 = 0;
};
void SetOlivineMinors(int Choice, double Fo, bool MeltHasMnO, bool MeltHasCr2O3, TOlivineMinors& m);

class TOlivineMelt {
public:
    explicit TOlivineMelt(TOlivineVariant Variant);
    const TOlivineVariant Variant;

    // ---- settings of the run ----
    TParameters Param;                   // the run's parameter copy
    TSetOfMineralOptions Mineral_Options{};  // the run's mineral options (olivine: entry 1)
    double AssemblagePressure = 1.0;     // bar: the run's working assemblage (redox offsets)

    // ---- working values ----
    double Temperature = 0;  // corrected olivine liquidus, K
    double RawModelT = 0;    // as the model gives it, K
    double dT_H2O = 0, dT_P = 0;
    double dQFM = 0, dNNO = 0;
    double Fo = 0;             // Fo of the olivine in equilibrium with the melt (fraction)
    double MeltFraction = 1;   // shown in the notices
    bool SkipSFeExchange = false;
    TAnalysis mineral;         // the olivine (cooling rate, instant cooling)
    int Min_Index = -1;        // its entry in the assemblage (cooling rate, instant cooling)

    // ---- what the routines tell ----
    std::function<void(const std::string&)> Output;  // results pane
    std::function<void(const std::string&)> Debug;   // debug pane

    // ---- the routines ----
    void get_LgfO2(TAnalysis Melt, double T);
    void GetTCorrections(const TAssemblage& Assemblage);
    void GetMineralT(const TAssemblage& Assemblage);
    void GetOlivineComposition(TAssemblage& Assemblage, double& FoOut);
    // Iron loss: the melt and the olivine of the assemblage. Profile runs: the
    // melt handed in and `mineral`.
    void GetOlivMinorAndTraces(TAssemblage& Assemblage);
    void GetOlivMinorAndTraces(const TAnalysis& Melt, const TAssemblage& Assemblage);
    void getFe2Fe3(TAssemblage& Assemblage);
    void GetMeltAndOlivTdown(TAssemblage& Assemblage, double x);

    // The run's olivine model; FatalError when there is none.
    TModel& OlivineModel(std::string_view Caller) const;
    static int MeltIndex(const TAssemblage& Assemblage);
    static int OlivineIndex(const TAssemblage& Assemblage);
    // The melt: to element wt%, to 100, back to atoms.
    static void Normalise(TAnalysis& Melt);

    static constexpr int RedoxMaxPasses = 100;
    static constexpr int RemovalMaxPasses = 40;

private:
    bool IronLoss() const { return Variant == TOlivineVariant::IronLoss; }
    void ModelNotice(TModel& Model);
    void GuardedLiquidus(TAssemblage& Assemblage, bool& Stop);
    void MinorsAndTraces(TAnalysis& Olivine, const TAnalysis& Melt, const TAssemblage& Assemblage);
};

}  // namespace klv
