#pragma once
// Bisection root finders for the models that cannot write their answer in
// closed form: the liquidus temperature of a mineral-melt model, the
// saturation pressure of a fluid-saturation model and the An content of the
// Waters & Lange 2015 plagioclase model.
//
// Protocol: the model sets its Flag_FindSolution and calls the solver, which
// calls the model's operation back with a trial value in the in-out argument
// and reads the model's residual from it. The solver clears the model's flag
// before it returns, also when an exception leaves it.
//
// Every search bisects from the caller's bounds and asks for the residual at
// each midpoint in turn; none starts from an earlier root. (A search resumed
// near the last root cannot know, without those very residuals, that a
// residual with several sign changes, or one with side effects, takes the
// halvings of the search from the bounds.)
//
// A bracket without a root is not an error: the solver returns a bound and
// leaves a notice in the debug pane. A residual that is not a number (NaN) at
// a midpoint moves the upper end of the bracket down and the search goes on;
// a search that ends without a finite residual on the root's side (or one
// that is not a number at the lower bound) has no root. In developer mode the
// user is asked once per solver whether to abort; Abort ends the sample with
// FatalError.

#include <string_view>

#include "core/declarations.h"
#include "core/model_base.h"

namespace klv {

// The most halvings a solve makes is MaxBisectionCount + 1.
constexpr int MaxBisectionCount = 100;

// The name of the saturation model whose pressure search stops on the change
// of its residual instead of the width of the bracket.
inline constexpr std::string_view ShishkinaH2O_ModelName = "Shishkina et al. 2014  (H2O)";

// The liquidus temperature (K) of model between Tlow and Thigh, through its
// Get_Temperature in residual mode. With no root in the bracket, the callers
// "Fr" and "MLA" receive Tlow and every other caller Thigh; the model's
// NoRootFound tells whether the solve found a root.
void SolveTemperature(std::string_view caller, TModel& model, const TAssemblage& Assemblage,
                      double tolerance, double& T, double Tlow, double Thigh);

// The notices (no root, no convergence) the solvers have given on the calling
// thread so far: a caller that compares two counts knows whether any was given
// in between.
long SolverNoticeCount();

// The saturation pressure (bar) of model between Plow and Phigh, through its
// Get_Sat_Pressure in residual mode; the residual calls may change Assemblage.
// A Fluid_Saturation model gets Plow when the residual is positive at Plow,
// Phigh when it is negative at Phigh, and Plow when the bracket has no root;
// for a model of another role without a root Press keeps its value.
void SolveSaturationPressure(TModel& model, TAssemblage& Assemblage, double T, double tolerance,
                             double Plow, double Phigh, double& Press, double permelt);

// The same search for a model whose residual at a trial pressure is a plain
// function of the pressure: residual(context, P) in place of the model's
// Get_Sat_Pressure (no virtual call, nothing written to the assemblage, which
// names the sample in the notices).
//
// A fluid-saturation model may also hand over certified, the same residual
// with a sign certificate, for a search whose residual it vouches for on
// [Plow, Phigh] (a shortcut, off with the switch): certified(context, P, Sign)
// returns the bits residual(context, P) returns, has no other effect, and
// sets Sign to -1 only when every residual at a pressure in [Plow, P] is
// finite and negative, to +1 only when every residual at a pressure in
// [P, Phigh] is finite and positive, else to 0. The search then evaluates
// near the roots of the model's last certified searches (PressureHints) first
// and takes the certified signs in place of evaluations; it gives the plain
// search's pressure, halvings and notices.
using TPressureResidual = double (*)(const void* context, double P);
using TCertifiedPressureResidual = double (*)(const void* context, double P, int& Sign);
void SolveSaturationPressure(TModel& model, const TAssemblage& Assemblage, double tolerance, double Plow,
                             double Phigh, double& Press, TPressureResidual residual, const void* context,
                             TCertifiedPressureResidual certified = nullptr);

// The anorthite mole fraction of plagioclase between AnLow and AnHigh,
// through the model's Get_Mineral_Composition in residual mode, evaluated on
// a copy of Assemblage. With no root in the bracket, An := AnLow.
void SolvePlagioclaseAn(TModel& model, const TAssemblage& Assemblage, double T, double tolerance,
                        double AnLow, double AnHigh, double& An);

// The brackets of the bisection towards a hint, as the certified searches
// find them (also for tests).
namespace solver_detail {

// A bracket of the bisection from [Tlow, Thigh], Halvings into it (0: none).
struct THintBracket {
    double lo = 0, hi = 0;
    int Halvings = 0;
};

// The last bracket of the bisection from [Tlow, Thigh] as it would halve
// towards x, halving by halving: up at a midpoint at or below x, else down,
// until the bracket is no wider than Tolerance or MaxBisectionCount + 1
// halvings are made.
THintBracket HalvingsTowards(double x, double Tlow, double Thigh, double Tolerance);

// The same bracket for Tlow < x < Thigh, found with what the calling thread
// kept of its earlier calls (a shortcut, called only while the shortcuts are
// on; forgotten with the thread's other stored answers).
THintBracket LastBracketTowards(double x, double Tlow, double Thigh, double Tolerance);

}  // namespace solver_detail

}  // namespace klv
