#pragma once
// The frame the trace-element partition models share (trace_models.h): their
// set-up, the phase and melt shares of the run, the mass balance of the stored
// content, the lookup of the entries and the return of a previous content to
// its host.

#include <string_view>

#include "core/declarations.h"
#include "core/model_base.h"

namespace klv::trace_frame {

// F_ph and F_m.
struct TShares {
    double ph = 0.0;
    double m = 1.0;
};

// Position of a symbol in Trace_Symbols, 0 when absent.
int SymbolIndex(std::string_view Symbol);

// The names of a trace model and the one phase it partitions into.
void SetUpTraceModel(TModel& Model, std::string_view Name, std::string_view ShortName, int Phase);
// The position of a trace element the model computes (SymbolIndex), marked in its Traces_Set.
int ModelTrace(TModel& Model, std::string_view Symbol);

// The shares of Phase: in a crystallisation run per_eq[Phase] + calc_step and
// per_eq[0] - calc_step, otherwise 0 and 1.
TShares RunShares(int Phase, double calc_step);

// bulk (F_ph + F_m) / (F_ph + F_m / D), 0 when D is not positive.
double MassBalance(double bulk, const TShares& F, double D);

// The last melt and phase entries. When either is missing the model's
// Error_Message names them and the result is false.
bool FindEntries(TModel& Model, TAssemblage& Assemblage, int Phase, int& MeltIndex, int& PhaseIndex);

// The trace method of the element in the run's mineral options is the model's short name.
bool MethodIs(const TModel& Model, int Phase, int Trace);

// A positive previous content goes to olivine Mg and Fe2+ in the olivine's
// Mg/(Mg + Fe2+), or all to HostOxide; the content becomes 0.
void GiveBackToOlivine(TAnalysis& Olivine, int Trace);
void GiveBackToHost(TAnalysis& Mineral, int Trace, int HostOxide);

// Stores the mass balance of the trace and adds its oxygen to anion.
void StoreTrace(TAnalysis& Mineral, int Trace, double bulk, const TShares& F, double D, double& anion);

}  // namespace klv::trace_frame
