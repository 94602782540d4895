#include "models/minerals/mineral_common.h"

#include <stdexcept>
#include <string>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/solvers.h"

namespace klv {

TMoleConversions& Conversions() {
    if (MoleConversions == nullptr) throw std::logic_error("The shared converter of analyses has not been created");
    return *MoleConversions;
}

TAnalysis MeltCopy(const TAssemblage& Assemblage) { return GetPhaseAnalysis(Assemblage, Phase_Names[phMelt]); }

double AssemblagePressure(const TAssemblage& Assemblage) { return Assemblage.Parameters.pressure.value; }

double MeltH2O_wt(const TAnalysis& MeltAtoms) {
    return MeltAtoms.Volatiles[vH].value * (Volatile_AtWt[vH] + Volatile_Oxygen[vH] * Volatile_AtWt[vO]);
}

TUndetermined OxideSet(std::initializer_list<int> Oxides) {
    TUndetermined set{};
    set.fill(false);
    for (int i : Oxides) set[i] = true;
    return set;
}

void SetUpMineralModel(TModel& Model, std::string_view Name, std::string_view ShortName, double Taccur) {
    Model.name = std::string(Name);
    Model.nameShort = std::string(ShortName);
    Model.type_id = TModel_type::Mineral_Melt;
    Model.Taccur = Taccur;
}

void TLiquidusSolverModel::Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T) {
    if (Flag_FindSolution) {
        T = Residual(Assemblage, T);
        return;
    }
    SetUp(Assemblage);
    TFindSolutionFlag flag(*this);
    SolveTemperature(caller, *this, Assemblage, Taccur, T, Tlow, Thigh);
}

}  // namespace klv
