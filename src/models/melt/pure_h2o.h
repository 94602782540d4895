#pragma once
// The pure-H2O solubility models beside the mixed ones: Lesne et al. 2011
// and Holloway & Blank 1994 (H2O). Each finds the saturation pressure by
// bisection over its own melt-at-saturation routine (slot 5), which sets the
// melt's water to the content at saturation with a fluid whose H2O mole
// fraction is held, and on request degasses the excess into the fluid.

#include <string>
#include <string_view>

#include "models/melt/fluid_saturation.h"

namespace klv {

class TSetOfModels;

inline constexpr std::string_view Lesne2011_Name = "Lesne et al. 2011 (H2O)";
inline constexpr std::string_view Lesne2011_Short = "Lesne11 ";
inline constexpr std::string_view Holloway1994_H2O_Name = "Holloway & Blank 1994 (H2O)";
inline constexpr std::string_view Holloway1994_H2O_Short = "Hol94H2O";

// Lesne et al. 2011 (Contributions to Mineralogy and Petrology 162): the water of Dixon et al. 1995 at the pressure, corrected for alkali
// basalts, H2O = H2O(Dixon 1995) + (5.84e-5 P - 0.0204)(Na2O + K2O)
// + 0.0467 dNNO - 0.229 (wt%, P in bar), never below the Dixon 1995 water.
class TModelSaturation_Lesne2011_H2O : public TPureVolatileSaturation {
public:
    // Set must hold "Dixon et al. 1995" already.
    explicit TModelSaturation_Lesne2011_H2O(const TSetOfModels& Set);
    void Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double permelt) override;

    // Passes of the water search and of the first estimate.
    static constexpr int WaterSearchLimit = 500;
    static constexpr int EstimateLimit = 100;

protected:
    bool PrepareSplit(TAssemblage& Assemblage, int MeltIndex, int FluidIndex, bool& Result) override;
    double FirstFluidPressure(double P, double per_melt) override;
    bool SaturatedContent(TAssemblage& Assemblage, double P, double T, double& x) override;

private:
    TAnalysis Melt{};
    int LoopCount = 0, Fail_Count = 0, melt_index = -1;
    double WtH2O = 0, wtSiO2 = 0, WtNa2O_K2O = 0, WtH2O_Dixon95 = 0;
    double Pbar = 0;
    double pressure_Calc_Precision_Factor = 0;
    double per_fluid = 0;
    double H2O_melt = 0;
    double aH2O = 1;
    TModel_FluidSaturation* Dixon1995_fluid = nullptr;
    TAssemblage Scratch, Trial, Work;

    // Sets the water of the melt of A to H (atoms), normalised holding it.
    static void SetMeltWater(TAssemblage& A, double H);
    // The Dixon et al. 1995 saturation pressure of A.
    double DixonPressure(TAssemblage& A, double T);
    // Sets the water of Scratch's melt so that Dixon et al. 1995 gives Pt.
    bool use_Dixon95(double Pt, double T, double tolerance);
    // The saturation pressure of Assemblage to the tolerance (the width of
    // the last bracket), working on Work. False when a residual is not a
    // number.
    bool SearchPressure(const TAssemblage& Assemblage, double TK, double tolerance, double& Press, double permelt);
    // h of the melt of A after the model's own slot 5 in mode 0 at pressure P.
    double WaterAtSaturation(TAssemblage& A, double P, double TK, double permelt);
};

// The water members whose saturation pressure is found by searching for the
// pressure at which their own melt-fluid split leaves the melt the water it
// holds at the start; the search works on a copy of the assemblage.
class TWaterSearchSaturation : public TPureVolatileSaturation {
public:
    void Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double permelt) override;

protected:
    double aH2O = 1;  // the fluid's H2O mole fraction, as the law reads it
    int melt_index = -1;
    // Told by a member whose law leaves its range at a pressure the search
    // tries: that pressure has no residual (no number) and the search looks
    // below it. OutsideNow holds for the call being made; LowestOutside is
    // the lowest such pressure of the search (0: none) and OutsideText says
    // what the law gave there.
    void LeftRangeAt(double P, std::string Text);
    bool OutsideNow = false;
    double LowestOutside = 0;
    std::string OutsideText;

private:
    double H2O_Melt = 0;  // total melt H when a pressure calculation starts
    double local_per_fluid = 0;
    TAssemblage Work;  // the copy a pressure calculation works on
};

// Holloway & Blank 1994 (Reviews in Mineralogy 30): molecular water X_H2O =
// 3.28e-5 f_H2O / f_H2O(1 bar, 1473.15 K) exp(-12 (P - 1) / (R T)), with the
// hydroxyl speciation of their fit and the modified Redlich-Kwong H2O.
class TmodelSaturation_Holloway1994_H2O : public TWaterSearchSaturation {
public:
    TmodelSaturation_Holloway1994_H2O();

protected:
    bool PrepareSplit(TAssemblage& Assemblage, int MeltIndex, int FluidIndex, bool& Result) override;
    double FirstFluidPressure(double P, double per_melt) override;
    bool SaturatedContent(TAssemblage& Assemblage, double P, double T, double& x) override;

private:
    double WtH2Om = 0;
    double Yold = 0, Ydiff = 0;
    double XOH = 0, XH2O = 0, exv = 0, fH2O_ref = 0, fH2O = 0;
    double R = 83.14472;
    double Pbar = 0;
    double fwl = 0;
    double Pressure_Calc_Precision_factor = 0;
    TAnalysis Melt{};
};

}  // namespace klv
