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

// Adds to the phase sets the members the display's rules look for, each only
// when its set has no member of that name: "<phase> A" (pressure and trace
// corrections allowed), the cotectic and saturation members.
inline void AddDisplayTestMembers() {
    auto add = [](int phase, std::string_view name, std::string_view shortName, bool p, bool w, bool tr) {
        if (Member(phase, name) == nullptr) AddMember(phase, name, shortName, p, w, tr);
    };
    for (int p = 1; p <= MineralsNo; ++p)
        add(p, std::string(Phase_Names[p]) + " A", std::string(Phase_ShortNames[p]) + "A", true, false, true);
    for (int p : {phOlivine, phPlagioclase, phClinopyroxene})
        if (PhaseModels(p).getModelByNameShort("Danyus01") == nullptr)
            AddMember(p, "Danyushevsky 2001", "Danyus01", false, true);
    if (PhaseModels(phSulfide).getModelByNameShort("ONeill21") == nullptr) AddMember(phSulfide, "O'Neill 2021", "ONeill21");
    for (const char* name : {"Iacono-Marziano et al. 2012", "Pure H2O", "Pure CO2", "VolatileCalc 2002",
                             "Holloway & Blank 1994", "Dixon 1997", "Allison et al. 2019", "Hughes et al. 2024",
                             "Dixon et al. 1995"})
        add(phFluid, name, std::string_view(name) == "Iacono-Marziano et al. 2012" ? "Iacono12" : "Fluid", false,
            false, false);
    if (PhaseModels(phSulfate).getModelByNameShort("CaSO4   ") == nullptr) AddMember(phSulfate, "Anhydrite", "CaSO4");
    add(phZircon, "Pure Zircon", "PureZrn", false, false, false);
    add(phApatite, "Pure Apatite", "PureAp", false, false, false);
}

// Replaces the program's model sets by small ones holding only those members.
inline void BuildDisplayTestModels() {
    FreeModelRegistry();
    for (int p = 1; p <= MineralsNo; ++p)
        Mineral_Models.push_back(
            std::make_unique<TSetOfModels>(std::string(Phase_Names[p]), std::string(Phase_ShortNames[p])));
    AddDisplayTestMembers();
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
