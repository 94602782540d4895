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

#include <string>

#include "bench_support.h"
#include "models/melt/sulfur_saturation.h"
#include "models/melt/zircon_apatite_saturation.h"

using namespace klv;
using namespace klv::bench;

namespace {

TRunSettings FourteenPhaseSettings(double lastFrac) {
    TRunSettings s = FracSettings(0.1, lastFrac, 5, TModelOxidation_Kress1991::ModelName, "Ni-NiO");
    TParameters& p = s.Param;
    p.fugacity.buffer = true;
    p.ModFor_Fluid_Saturation = SaturationModel("Iacono-Marziano et al. 2012");
    p.ModFor_S_Saturation = SaturationModel(Fortin2015_Name);
    p.ModFor_SO3_Saturation = SaturationModel(Zajacz2019_Name);
    p.ModFor_Zr_Saturation = SaturationModel(Crisp2022_Name);
    p.ModFor_Ap_Saturation = SaturationModel(Tollari2006_Name);
    SulfideTracesByModel(s);
    s.Models[phOlivine] = PhaseModel(phOlivine, "Danyushevsky 2001");
    s.Models[phPlagioclase] = PhaseModel(phPlagioclase, "Danyushevsky 2001");
    s.Models[phClinopyroxene] = PhaseModel(phClinopyroxene, "Danyushevsky 2001");
    s.Models[phOrthopyroxene] = PhaseModel(phOrthopyroxene, "Beattie 1993");
    s.Models[phSpinel] = PhaseModel(phSpinel, "Ariskin & Nikolaev 1996");
    s.Models[phIlmenite] = PhaseModel(phIlmenite, "Ariskin & Barmina 1999");
    s.Models[phMagnetite] = PhaseModel(phMagnetite, "Ariskin & Barmina 1999");
    s.Models[phSulfide] = PhaseModel(phSulfide, "O'Neill 2021");
    s.Models[phFluid] = PhaseModel(phFluid, "Iacono-Marziano et al. 2012");
    s.Models[phSulfate] = PhaseModel(phSulfate, "Ca sulphate");
    s.Models[phQuartz] = PhaseModel(phQuartz, "Plechov et al 2023");
    s.Models[phOrthoclase] = PhaseModel(phOrthoclase, "Nathan & VanKirk 1978");
    s.Models[phZircon] = PhaseModel(phZircon, "Pure Zircon");
    s.Models[phApatite] = PhaseModel(phApatite, "Pure Apatite");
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
    TAnalysis melt = MeltOf(st.name, st.oxides);
    SetVolatiles(melt, st.H2O, st.CO2, st.S);
    melt.Trace_elements[tNi].value = st.Ni;
    melt.Trace_elements[tCu].value = st.Cu;
    melt.Trace_elements[tZr].value = st.Zr;
    return melt;
}

void BM_FourteenPhases(benchmark::State& state, int which, double lastFrac) {
    TBenchWorld world;
    Selected_Volatiles = {vH, vCplus, vSminus, vSplus, vO};
    Selected_Traces = {tNi, tCu, tZr};
    const TRunSettings settings = FourteenPhaseSettings(lastFrac);
    const TStart& st = Starts[which];
    double crystallised = 0, T = 0;
    for (auto _ : state) {
        auto run = RunFrac(settings, st.name, StartMelt(st), st.pressure);
        crystallised = Crystallised(*run);
        T = run->Temperature[run->CurrentMineralNumber];
    }
    state.counters["crystallised"] = crystallised;
    state.counters["T"] = T;
    if (!ErrorMessage.empty()) state.SetLabel(ErrorMessage.substr(0, 120));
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
