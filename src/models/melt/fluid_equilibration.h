#pragma once
// Sharing H2O and CO2 between a melt and a coexisting H2O-CO2 fluid at a
// pressure, so that the melt is just saturated: the numerical core of the
// mixed fluid-composition models.
//
//  - get_to_Sat_no_fluid: no fluid yet. The melt's H2O and CO2 are set to
//    the values at which its saturation pressure equals a target pressure and
//    a first fluid (100 g, atom form) takes H2O and CO2 in the proportion of
//    the chosen saturation model's equilibrium fluid. That fluid is built
//    in the Fluid argument, apart from the assemblage (never one of its
//    entries): the walk changes only the melt, and the fluid the assemblage
//    may hold already stays as it is until the caller stores the new one.
//  - get_CO2_H2O_to_Sat_fluid: a fluid exists. H and C atoms are moved
//    between melt and fluid step by step until the melt's saturation pressure
//    equals the assemblage pressure and the fluid's CO2 mole fraction equals
//    that of the equilibrium fluid.
//
// Forms: the melt is in atom form throughout. On entry to
// get_CO2_H2O_to_Sat_fluid the fluid holds element masses per unit mass of
// the system (its sum is per_fluid); on exit it is normalised to 100 and in
// atom form. Every saturation pressure comes from Model's Get_Sat_Pressure,
// every equilibrium-fluid ratio from the chosen fluid-saturation model of
// the run (Calc_Param.ModFor_Fluid_Saturation), every move of atoms from
// MoveVolatileToFluid.

#include <string>

#include "core/declarations.h"

namespace klv {

class TModel;
class TMixedFluidModel;

// What the fluid routines keep from one call to the next on the calculation
// thread: the scratch copy handed to the saturation models and the state of
// the transfer search. One per thread, forgotten when an analysis starts.
struct TFluidScratch {
    TAssemblage FluidScratchAssemblage;
    double TransferScale = 1.0;  // scale of the trial changes of FindVolatileTransfer
    bool CarbonFirst = false;    // the transfer search works carbon-first
};

// The melt volatiles that NormaliseMeltHolding keeps at their mass.
enum class THeld { H2O, CO2, Both };

// A melt in atoms brought to 100 wt% with its H2O, its CO2 or both held at
// their mass: the numbers of atom_wt, sum100 (Sum100_Fluid, "H2O", "CO2" or
// both, with the held mass as delta) and wt_atom in turn, bit for bit.
void NormaliseMeltHolding(TAnalysis& melt, THeld held);

TFluidScratch& FluidScratch();
void ResetFluidScratch();

// The saturation pressure (bar) of a copy of Assemblage by Model's slot 6;
// with ToAtoms the copy's fluid (FluidIndex, unless -1) is first converted
// from element masses to atoms.
double GetSatPressureOnCopy(TModel& Model, const TAssemblage& Assemblage, int FluidIndex, double T, double permelt,
                            bool ToAtoms);
// The model that a walk over the melt of one assemblage asks its pressures
// of, found once for the walk: the model as a mixed fluid model (or null), and
// the H2O + CO2 mole fraction of the assemblage's fluid
// (FluidVolatileMoleFraction), which the walk leaves as it is: it changes
// only the melt, of the assemblage or of copies of it.
struct TSaturationSource {
    TModel& Model;
    TMixedFluidModel* Mixed = nullptr;
    bool FractionKnown = false;
    double FluidFraction = 1.0;
};
TSaturationSource SaturationSourceOf(TModel& Model, const TAssemblage& Assemblage);

// GetSatPressureOnCopy for an assemblage with the fluid of the source's.
double GetSatPressureOnCopy(const TSaturationSource& Source, const TAssemblage& Assemblage, int FluidIndex, double T,
                            double permelt, bool ToAtoms);

// The mole fraction of H2O + CO2 among the species of the fluid (atom form);
// 1 when it has no other species.
double FluidH2OCO2Fraction(const TAssemblage& Assemblage, int FluidIndex);

// Rescales the fluid's species other than H2O and CO2 (with the H or O bound
// to them) so that H2O + CO2 make up the mole fraction X again. The fluid is
// taken in element-mass form and left in it.
void SetFluidH2OCO2Fraction(TModel& Model, TAssemblage& Assemblage, int FluidIndex, double X);

// The melt carbon (atoms) that brings a copy of the melt near saturation at
// P: nudged into [P/2, 2P], then one secant step towards the middle between
// its pressure and P. Never below CO2_low_limit.
double ScaleMeltCO2ToSaturation(TModel& Model, const TAssemblage& Assemblage, int MeltIndex, double T, double P,
                                double permelt, double CO2_low_limit, bool ToAtoms);
// The same for the melt's water hydrogen, with the secant step aimed at P.
double ScaleMeltH2OToSaturation(TModel& Model, const TAssemblage& Assemblage, int MeltIndex, double T, double P,
                                double permelt, double H2O_low_limit, bool ToAtoms);
// The two for a walk that has found its source.
double ScaleMeltCO2ToSaturation(const TSaturationSource& Source, const TAssemblage& Assemblage, int MeltIndex,
                                double T, double P, double permelt, double CO2_low_limit, bool ToAtoms);
double ScaleMeltH2OToSaturation(const TSaturationSource& Source, const TAssemblage& Assemblage, int MeltIndex,
                                double T, double P, double permelt, double H2O_low_limit, bool ToAtoms);

bool get_to_Sat_no_fluid(TModel& Model, int MeltIndex, double T, double P_target, double Precision,
                         double H2O_low_limit, double CO2_low_limit, TAssemblage& Assemblage, TAnalysis& Fluid,
                         double per_melt);

bool get_CO2_H2O_to_Sat_fluid(TModel& Model, int MeltIndex, int FluidIndex, double T, double Precision,
                              double H2O_low_limit, double CO2_low_limit, TAssemblage& Assemblage, double& per_melt,
                              double& per_fluid, double& Prev_dP, double& Prev_dP_ratio, int& Fail_count,
                              bool& SwitchedToPureH2O);

// The text a fluid-composition model appends to ErrorMessage when it cannot
// find the fluid in equilibrium with the melt.
std::string CannotDetermineFluidText(const TModel& Model);

}  // namespace klv
