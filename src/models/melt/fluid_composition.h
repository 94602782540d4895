#pragma once
// The fluid-composition models: the model set of the phase "Fluid". Given an
// assemblage at a temperature and pressure, a member brings the melt to
// H2O-CO2 saturation and finds the composition of the coexisting fluid.
//
// The seven mixed members share one procedure over the fluid-melt
// equilibration (fluid_equilibration.h) and take every saturation pressure
// from the H2O-CO2 saturation model of their name ("VolatileCalc 2002" from
// "Newman & Lowenstern 2002"). "Pure H2O" and "Pure CO2" hand the whole call
// to the chosen pure-volatile saturation model of the run.

#include <string>
#include <string_view>

#include "core/model_base.h"

namespace klv {

class TModel_FluidSaturation;
class TModelSaturation_Iacono2012;
class TModelSaturation_Newman2002;

inline constexpr std::string_view FluidIacono2012_Name = "Iacono-Marziano et al. 2012";
inline constexpr std::string_view FluidPureH2O_Name = "Pure H2O";
inline constexpr std::string_view FluidPureCO2_Name = "Pure CO2";
inline constexpr std::string_view FluidHughes24_Name = "Hughes et al. 2024";
inline constexpr std::string_view FluidDixon1997_Name = "Dixon 1997";
inline constexpr std::string_view FluidVolatileCalc_Name = "VolatileCalc 2002";
inline constexpr std::string_view FluidDixon1995_Name = "Dixon et al. 1995";
inline constexpr std::string_view FluidHolloway94_Name = "Holloway & Blank 1994";
inline constexpr std::string_view FluidAllison2019_Name = "Allison et al. 2019";

// True for the saturation models that "Pure H2O" hands its calls to: the
// models of H2O alone.
bool IsPureH2OSaturationModel(std::string_view SaturationName);

// The set of the phase "Fluid" with its nine members.
class TModelFluid : public TSetOfModels {
public:
    TModelFluid();
    // The members' state and the thread's fluid scratch belong to one analysis.
    void BeginAnalysis() override;
};

// Common ground of the nine members.
class TFluidCompositionModel : public TModel {
protected:
    TFluidCompositionModel(std::string_view Name, std::string_view ShortName, bool Water, bool Carbon);
};

// The seven mixed H2O-CO2 members.
class TMixedFluidModel : public TFluidCompositionModel {
public:
    bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid,
                                   int fluid_requested) override;
    // Press: the saturation pressure (bar) of a copy of the assemblage by the
    // paired saturation model; the caller's assemblage is not changed.
    void Get_Sat_Pressure(TAssemblage& Assemblage, double TK, double& Press, double permelt) final;
    // The same pressure, for an assemblage the caller keeps as it is.
    // FluidFraction, when given, is FluidVolatileMoleFraction of the
    // assemblage for H2O + CO2, found by the caller.
    double SatPressureOf(const TAssemblage& Assemblage, double TK, double permelt,
                         const double* FluidFraction = nullptr);
    // The same on a copy that the caller throws away afterwards: no second copy.
    double SatPressureOfDisposable(TAssemblage& Copy, double TK, double permelt);

    // The state carried from call to call while a fluid exists.
    double Prev_dP_ratio = -1, Prev_dP = -1;
    double CO2_low_Limit = 0, H2O_low_limit = 0;
    int Fail_count = 0;
    bool SwitchedToPureH2O = false;

    // The H2O-CO2 saturation model that gives this member its pressures.
    TModel_FluidSaturation& PairedSaturationModel() const;

protected:
    TMixedFluidModel(std::string_view Name, std::string_view ShortName, std::string_view SaturationName,
                     bool PassPermelt);

    double Pbar = 0;
    double P_current = 0;
    double Pressure_Calc_Precision_factor = 0;
    TAnalysis Fluid{};

private:
    bool Saturate(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid, int fluid_requested);

    // The paired model, found once for the saturation pressures of one call
    // of get_Melt_Volatiles_at_Sat (null outside it: every pressure finds it).
    TModel_FluidSaturation* Paired = nullptr;
    // The same as the two saturation models that only read the assemblage
    // (null when it is another one), found with it.
    TModelSaturation_Iacono2012* PairedIacono = nullptr;
    TModelSaturation_Newman2002* PairedNewman = nullptr;
    std::string SaturationName;
    bool PassPermelt = false;
};

// Iacono-Marziano et al. 2012 (Geochimica et Cosmochimica Acta 97): the
// fluid paired with their H2O-CO2 solubility laws.
class TModelFluid_Iacono2012 : public TMixedFluidModel {
public:
    TModelFluid_Iacono2012();
    bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid,
                                   int fluid_requested) override;
    double p_ratio = -1;
};

// Hughes et al. 2024: the fluid paired with their H2O-CO2 solubility model.
class TModelFluid_Hughes24 : public TMixedFluidModel {
public:
    TModelFluid_Hughes24();
};

// Dixon 1997 (American Mineralogist 82): the fluid paired with the alkaline-melt
// form of the Dixon et al. 1995 solubilities.
class TModelFluid_Dixon1997 : public TMixedFluidModel {
public:
    TModelFluid_Dixon1997();
    void Null_Model_Variables() override;
};

// VolatileCalc 2002 (Newman & Lowenstern 2002, Computers & Geosciences 28):
// the fluid paired with the Newman & Lowenstern saturation model.
class TModelFluid_VolatileCalc : public TMixedFluidModel {
public:
    TModelFluid_VolatileCalc();
};

// Dixon et al. 1995 (Journal of Petrology 36): the fluid paired with their
// basaltic H2O-CO2 solubilities.
class TModelFluid_Dixon1995 : public TMixedFluidModel {
public:
    TModelFluid_Dixon1995();
};

// Holloway & Blank 1994 (Reviews in Mineralogy 30): the fluid paired with
// their H2O-CO2 solubilities.
class TModelFluid_Holloway94 : public TMixedFluidModel {
public:
    TModelFluid_Holloway94();
};

// Allison et al. 2019 (Contributions to Mineralogy and Petrology 174): the
// fluid paired with their alkaline-melt CO2 solubility.
class TModelFluid_Allison2019 : public TMixedFluidModel {
public:
    TModelFluid_Allison2019();
};

// Pure H2O: the chosen pure-H2O saturation model does the call.
class TModelFluid_pureH2O : public TFluidCompositionModel {
public:
    TModelFluid_pureH2O();
    bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid,
                                   int fluid_requested) override;
};

// Pure CO2: the chosen pure-CO2 saturation model does the call.
class TModelFluid_pureCO2 : public TFluidCompositionModel {
public:
    TModelFluid_pureCO2();
    bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt, double& per_fluid,
                                   int fluid_requested) override;
};

}  // namespace klv
