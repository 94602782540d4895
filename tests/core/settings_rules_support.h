#pragma once
// Small model sets for the tests of the settings display: every phase set
// holds the members the display's rules look for, under their real names, and
// the fluid-saturation model has a pressure range of its own.

#include <memory>
#include <string>
#include <string_view>

#include "core/assemblage.h"
#include "core/model_base.h"
#include "core/model_registry.h"
#include "core/program_state.h"
#include "models/melt/fluid_saturation.h"

namespace klv::test {

inline TModel* AddMember(int phase, std::string_view name, std::string_view shortName, bool p = false,
                         bool w = false, bool tr = false) {
    auto m = std::make_unique<TModel>();
    m->name = std::string(name);
    m->nameShort = std::string(shortName);
    m->nameShort.resize(8, ' ');
    m->pressure_allow = p;
    m->h2o_allow = w;
    m->trace_allow = tr;
    return Mineral_Models[static_cast<std::size_t>(phase - 1)]->add(std::move(m));
}

inline TModel* Member(int phase, std::string_view name) { return PhaseModels(phase).getModelByName(name); }

// The saturation models a test chooses from; owned here.
struct TTestSaturationModels {
    std::unique_ptr<TModel_FluidSaturation> Fluid = std::make_unique<TModel_FluidSaturation>();
    std::unique_ptr<TModel> Sulfide = std::make_unique<TModel>();
    std::unique_ptr<TModel> Sulfate = std::make_unique<TModel>();
    std::unique_ptr<TModel> Zircon = std::make_unique<TModel>();
    std::unique_ptr<TModel> Apatite = std::make_unique<TModel>();
};

// Replaces the program's model sets by small ones: each phase has a first
// member "<phase> A"; the sets hold the members of the cotectic and saturation rules.
inline void BuildDisplayTestModels() {
    FreeModelRegistry();
    for (int p = 1; p <= MineralsNo; ++p) {
        Mineral_Models.push_back(
            std::make_unique<TSetOfModels>(std::string(Phase_Names[p]), std::string(Phase_ShortNames[p])));
        AddMember(p, std::string(Phase_Names[p]) + " A", std::string(Phase_ShortNames[p]) + "A", true, false, true);
    }
    for (int p : {phOlivine, phPlagioclase, phClinopyroxene}) AddMember(p, "Danyushevsky 2001", "Danyus01", false, true);
    AddMember(phSulfide, "O'Neill 2021", "ONeill21");
    for (const char* name : {"Iacono-Marziano et al. 2012", "Pure H2O", "Pure CO2", "VolatileCalc 2002",
                             "Holloway & Blank 1994", "Dixon 1997", "Allison et al. 2019", "Hughes et al. 2024",
                             "Dixon et al. 1995"})
        AddMember(phFluid, name, std::string_view(name) == "Iacono-Marziano et al. 2012" ? "Iacono12" : "Fluid");
    AddMember(phSulfate, "Anhydrite", "CaSO4");
    AddMember(phZircon, "Pure Zircon", "PureZrn");
    AddMember(phApatite, "Pure Apatite", "PureAp");
}

// The settings of the tests: empty records, the default melt with no
// volatiles, olivine's first member chosen, the given saturation models.
inline void ResetDisplayTestSettings(TTestSaturationModels& sat) {
    ResetProgramState();
    Default_Assemblage.Name = "KelvatunDefault";
    Default_Assemblage.Data = {NewAnalysis("Melt", "KelvatunDefault")};
    Profile_Assemblage.Data = {NewAnalysis("Melt", "")};
    SelectVolatile(" O", true);
    for (int i = 1; i <= MineralsNo; ++i) SetofMineralOptions[i].Frac_Percent = 100;
    Fractionation_Models[phOlivine] = Member(phOlivine, "Olivine A");
    sat.Fluid->name = "Iacono-Marziano et al. 2012";
    sat.Sulfide->name = "Smythe et al. 2017";
    sat.Sulfate->name = "Zajacz & Tsay 2019";
    sat.Zircon->name = "No Zr saturation";
    sat.Apatite->name = "No Ap saturation";
    Frac_Param.ModFor_Fluid_Saturation = sat.Fluid.get();
    Frac_Param.ModFor_S_Saturation = sat.Sulfide.get();
    Frac_Param.ModFor_SO3_Saturation = sat.Sulfate.get();
    Frac_Param.ModFor_Zr_Saturation = sat.Zircon.get();
    Frac_Param.ModFor_Ap_Saturation = sat.Apatite.get();
}

}  // namespace klv::test
