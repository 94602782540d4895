#pragma once
// Newman & Lowenstern 2002 (Computers & Geosciences 28), VolatileCalc: the
// solubility of H2O and CO2 in basaltic and rhyolitic melts. Water speciation
// in the melt (molecular H2O and OH), fugacities of pure H2O and pure CO2
// from a modified Redlich-Kwong equation, and Henry's-law relations with a
// pressure and temperature term: the basalt relations of Dixon et al. 1995
// (with the SiO2 factors of Dixon 1997) and the rhyolite relations of
// VolatileCalc.

#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "models/melt/fluid_saturation.h"

namespace klv {

inline constexpr std::string_view Newman2002_Name = "Newman & Lowenstern 2002";
inline constexpr std::string_view Newman2002_Short = "Newman02";
inline constexpr std::string_view Newman2002_FluidModelName = "VolatileCalc 2002";

class TModelSaturation_Newman2002 : public TModel_FluidSaturation {
public:
    TModelSaturation_Newman2002();

    // Developer entry: T in degC; the integer part of aH2O selects the
    // calculation (1 rhyolite pressure, 2 rhyolite degassing, 3 basalt
    // pressure, 4 basalt degassing); the melt as entered (H as H2O wt%, C+ as
    // CO2 ppm, SiO2 wt%), the pressure in kbar. Lines go to the results pane.
    void getMeltH2O(const TAssemblage& Assemblage, double T, double& aH2O) override;
    bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid,
                                   int fluid_requested) override;
    void Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double permelt) override;
    // The same, reading the assemblage only.
    double SatPressureOf(const TAssemblage& Assemblage, double TK);
    // The shortcuts' searches belong to one analysis.
    void BeginAnalysis() override;

    // The developer tab's inputs of the degassing calculations: the number of
    // steps (at least 2), the excess fluid of the closed system (wt%, 0 to
    // below 100) and the open-system switch.
    int DegassingStepCount = 0;
    double ExcessFluid = 0;
    bool OpenSystem = false;

    // Molecular water and CO2 mole fractions of the melt on a one-oxygen
    // basis; OH the hydroxyl mole fraction (0 below 0.6 wt% H2O).
    static void MeltSpeciation(double W, double C, bool basalt, double& XH2Om, double& XCO2);
    // SiO2 wt% of the melt (atoms) without its H2O and CO2, normalised to 100.
    static double DrySilica(const TAnalysis& melt);
    // First estimate of the saturation pressure (bar).
    static double EstimateSatPressure(double W, double C);
    // MRK fugacities (bar) of pure CO2 and pure H2O at P (bar) and T (K).
    static void PureFluidFugacities(double P, double T, double& fCO2, double& fH2O);

    bool IsBasalt() const { return basalt; }
    // True: the saturation pressure is searched by the plain walk alone, as
    // with the shortcuts off (the reference the replay shortcut is checked
    // against).
    bool PlainWalkOnly = false;

    // Passes of the saturation-pressure search.
    static constexpr int SearchPassLimit = 501;
    // Saturation-pressure searches the search shortcut keeps per instance
    // (each thread has its own).
    static constexpr int KeptSearchCount = 16;
    // Searches the shortcut answered since the analysis began.
    long KeptSearchHits() const { return keptHits; }
    // Caps of the developer calculations.
    static constexpr int SatPressPassLimit = 10000;
    static constexpr int DegassingRestartLimit = 20;

private:
    TAnalysis ElemLiq{};
    int M = 0;
    int LoopCount = 0;
    double CO2coeff = 0, H2Ocoeff = 0;
    double fCO2o = 0, fH2Oo = 0;
    double SiO2 = 0;
    double WtH2O = 0;
    double PPMCO2 = 0;
    double WtH2Om = 0, WtOHm = 0;
    double press = 0;
    double pressure_Calc_Precision_Factor = 0;
    double a_H2O_CO2 = 1;
    bool basalt = true;
    double CO2factor = 1, H2Ofactor = 1;  // the basalt SiO2 factors of a saturation-pressure search

    // Shortcut: a search answered again for the same input within an
    // analysis. Premise: a saturation-pressure search is a function of the
    // temperature, the fluid's H2O + CO2 fraction, the pressure precision and
    // the melt's numbers (oxides, volatiles and traces, which the dry
    // normalisation reads): these, bit for bit, are its key. Every field the
    // search writes is kept with it (the basalt factors are read only by a
    // basalt's search, which sets them first), and its pass-limit line is
    // given again.
    static constexpr int SearchKeyLength = 3 + ElementsNo + VolatilesNo + TracesNo;
    struct TKeptSearch {
        std::array<double, SearchKeyLength> key{};
        double Press = 0, GH2O = 0, GCO2 = 0, WtH2O = 0, PPMCO2 = 0, CO2factor = 1, H2Ofactor = 1;
        bool basalt = true, met = true;
    };
    std::array<TKeptSearch, KeptSearchCount> kept{};
    // The bracketed root of the last replayed search, its temperature and the
    // slope of ln G against ln P found near it: where and how the next
    // bracketing of the replay shortcut starts (never what it answers).
    double lastRoot = std::numeric_limits<double>::quiet_NaN(), lastRootT = std::numeric_limits<double>::quiet_NaN();
    double lastSlope = std::numeric_limits<double>::quiet_NaN();
    int keptCount = 0, keptNext = 0;
    long keptHits = 0;

    // The fluid mole fractions of H2O and CO2 at P and T, from ln phi of the pure fluids.
    void Henry(double XH2Om, double XCO2, double P, double T, double lnPhiCO2, double lnPhiH2O, double h2oFactor,
               double co2Factor, double& gH2O, double& gCO2) const;
    // Shortcut: the saturation-pressure walk from Press, replayed from a
    // bracket of its root; False (nothing changed but Press) when it must be
    // walked. Premise (see the definition): above 800 K the fluid fraction
    // G falls strictly with P, so every step outside the bracket takes the
    // side the walk would take.
    bool ReplayWalk(double XH2Om, double XCO2, double TK, double& Press, bool& met);
    // Returns False when the search hit its cap.
    bool SatPress(double T, bool report);
    void FinalReportLines(double T) const;
    void DegassingSteps(double T);
};

}  // namespace klv
