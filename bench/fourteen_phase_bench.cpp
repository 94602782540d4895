// A realistic crystallisation set-up: fourteen phases ("Danyushevsky 2001"
// olivine, plagioclase and clinopyroxene, "Beattie 1993" orthopyroxene,
// "Ariskin & Nikolaev 1996" spinel, "Ariskin & Barmina 1999" ilmenite and
// magnetite, "O'Neill 2021" sulfide, "Iacono-Marziano et al. 2012" fluid,
// "Ca sulphate", "Plechov et al 2023" quartz, "Nathan & VanKirk 1978"
// orthoclase, "Pure Zircon", "Pure Apatite"), Ni-NiO with "Kress & Carmichael
// 1991", the saturation models "Fortin et al. 2015", "Zajacz & Tsay 2019",
// "Tollari et al. 2006" and "Crisp & Berry 2022", step 0.1 %, to 50 %
// crystallised. Three melts: a MORB, a hydrous sulfur-bearing arc basalt at
// 2 kbar and an olivine-hosted melt inclusion. The "_to5" members stop at 5 %
// (quick to compare and to profile).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "engine/frac_thread.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"
#include "models/melt/oxidation_state.h"
#include "models/melt/sulfur_saturation.h"
#include "models/melt/zircon_apatite_saturation.h"
#include "program/model_registry.h"
#include "program/program_defaults.h"

using namespace klv;

namespace {

constexpr int tNi = 7, tCu = 8, tZr = 14;

TModel* Saturation(std::string_view name) { return MeltSaturationModels->getModelByName(name); }
TModel* Phase(int ph, std::string_view name) { return PhaseModels(ph).getModelByName(name); }

TRunSettings FourteenPhaseSettings(double lastFrac) {
    TRunSettings s;
    TParameters& p = s.Param;
    p.CalcStep = 0.1;
    ApplyDefaultAccuracies(p);
    p.fugacity.buffer = true;
    p.fugacity.ModFor_Fe_Oxidation =
        dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(TModelOxidation_Kress1991::ModelName));
    p.fugacity.ModFor_S_Oxidation =
        dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(TModelOxidation_Oneill2022::ModelName));
    p.fugacity.NBuf = FindBuffer("Ni-NiO");
    p.output_conditions.IntofFrac = 5;
    p.output_conditions.OutputFrac = true;
    p.stop_conditions.LastFrac = lastFrac;
    p.stop_conditions.StopFrac = true;
    p.ModFor_Fluid_Saturation = Saturation("Iacono-Marziano et al. 2012");
    p.ModFor_S_Saturation = Saturation(Fortin2015_Name);
    p.ModFor_SO3_Saturation = Saturation(Zajacz2019_Name);
    p.ModFor_Zr_Saturation = Saturation(Crisp2022_Name);
    p.ModFor_Ap_Saturation = Saturation(Tollari2006_Name);
    s.Options.ReferenceBuffer = "Ni-NiO";
    s.Options.UseComponentsOnScreen = true;
    for (int i = 1; i <= MineralsNo; ++i) {
        s.MineralOptions[i].Frac_Percent = 100;
        for (int e = 1; e <= ModelElementsNo; ++e) s.MineralOptions[i].TraceCalcMethod[e] = "Kd";
    }
    for (int e = 1; e <= TracesNo; ++e) s.MineralOptions[phSulfide].TraceCalcMethod[e] = "Model";
    s.Models[phOlivine] = Phase(phOlivine, "Danyushevsky 2001");
    s.Models[phPlagioclase] = Phase(phPlagioclase, "Danyushevsky 2001");
    s.Models[phClinopyroxene] = Phase(phClinopyroxene, "Danyushevsky 2001");
    s.Models[phOrthopyroxene] = Phase(phOrthopyroxene, "Beattie 1993");
    s.Models[phSpinel] = Phase(phSpinel, "Ariskin & Nikolaev 1996");
    s.Models[phIlmenite] = Phase(phIlmenite, "Ariskin & Barmina 1999");
    s.Models[phMagnetite] = Phase(phMagnetite, "Ariskin & Barmina 1999");
    s.Models[phSulfide] = Phase(phSulfide, "O'Neill 2021");
    s.Models[phFluid] = Phase(phFluid, "Iacono-Marziano et al. 2012");
    s.Models[phSulfate] = Phase(phSulfate, "Ca sulphate");
    s.Models[phQuartz] = Phase(phQuartz, "Plechov et al 2023");
    s.Models[phOrthoclase] = Phase(phOrthoclase, "Nathan & VanKirk 1978");
    s.Models[phZircon] = Phase(phZircon, "Pure Zircon");
    s.Models[phApatite] = Phase(phApatite, "Pure Apatite");
    return s;
}

struct TStart {
    const char* name;
    double oxides[12];
    double H2O, CO2, S, Ni, Cu, Zr;  // wt%, ppm
    double pressure;                 // kbar
};

// A MORB, the arc basalt of the hydrous benchmarks, an olivine-hosted melt inclusion.
constexpr TStart Starts[3] = {
    {"MORB", {50.5, 1.6, 15.0, 1.0, 8.6, 0.17, 7.8, 11.4, 2.7, 0.15, 0.15, 0.05}, 0.2, 150, 1100, 150, 80, 100, 1},
    {"Arc basalt", {50.0, 1.0, 15.0, 1.0, 8.0, 0.10, 10.0, 12.0, 2.5, 0.20, 0.10, 0.10}, 3.0, 1000, 1500, 150, 100, 100, 2},
    {"Olivine MI", {48.0, 0.9, 16.0, 1.5, 7.5, 0.15, 9.0, 12.5, 2.6, 0.5, 0.25, 0.06}, 3.5, 3000, 2500, 120, 150, 60, 1.5},
};

TAnalysis StartMelt(const TStart& st) {
    TAnalysis melt = NewAnalysis("Melt", st.name);
    for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = st.oxides[i - 1];
    melt.Volatiles[vH].value = st.H2O;
    melt.Volatiles[vCplus].value = st.CO2;
    melt.Volatiles[vSminus].value = st.S;
    melt.Trace_elements[tNi].value = st.Ni;
    melt.Trace_elements[tCu].value = st.Cu;
    melt.Trace_elements[tZr].value = st.Zr;
    return melt;
}

void BM_FourteenPhases(benchmark::State& state, int which, double lastFrac) {
    CreateModelRegistry();
    TMoleConversions conv;
    TOxidationState redox;
    TMoleConversions* savedConv = MoleConversions;
    TOxidationState* savedRedox = OxidationState;
    MoleConversions = &conv;
    OxidationState = &redox;
    Selected_Volatiles = {vH, vCplus, vSminus, vSplus, vO};
    Selected_Traces = {tNi, tCu, tZr};
    const TRunSettings settings = FourteenPhaseSettings(lastFrac);
    const TStart& st = Starts[which];
    double crystallised = 0, T = 0;
    for (auto _ : state) {
        auto run = std::make_unique<TFracThread>();
        run->RunSettings = settings;
        run->Current_Assemblage.Name = st.name;
        run->Current_Assemblage.Data = {StartMelt(st)};
        run->Current_Assemblage.Parameters.pressure.value = st.pressure;
        run->RunHere();
        benchmark::DoNotOptimize(run.get());
        benchmark::ClobberMemory();
        crystallised = 1 - run->per_eq[0] - run->per_eq[phFluid] - run->per[phFluid];
        T = run->Temperature[run->CurrentMineralNumber];
    }
    state.counters["crystallised"] = crystallised;
    state.counters["T"] = T;
    if (!ErrorMessage.empty()) state.SetLabel(ErrorMessage.substr(0, 120));
    MoleConversions = savedConv;
    OxidationState = savedRedox;
    FreeModelRegistry();
}

const int Registered = [] {
    for (int which = 0; which < 3; ++which)
        for (double last : {5.0, 50.0}) {
            const std::string name = std::string("BM_FourteenPhases/") + Starts[which].name + (last < 50 ? "_to5" : "");
            benchmark::RegisterBenchmark(name.c_str(), BM_FourteenPhases, which, last)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    return 0;
}();

}  // namespace
