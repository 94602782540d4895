// Reading a data file of 1000 analyses with oxides, volatiles, traces and the
// named columns.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/program_state.h"
#include "files/data_file.h"

using namespace klv;

namespace {

// Each row has 39 fields: the name, 12 oxides, 5 volatiles, 15 traces and 6 named columns, so the
// header and the row code must change together. The stream closes on return, so the file is
// complete before the caller reads it.
std::string MakeDataFile(int samples) {
    const auto path = std::filesystem::temp_directory_path() / "klv_datafile_bench.csv";
    // Binary mode keeps the written \r\n as it is; text mode on Windows would make it \r\r\n.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "Name,SiO2,TiO2,Al2O3,Fe2O3,FeO,MnO,MgO,CaO,Na2O,K2O,P2O5,Cr2O3,H2O,CO2,S,Cl,F";
    for (const char* t : {"Li", "Rb", "Sr", "Y", "Zr", "Nb", "Ba", "La", "Ce", "Nd", "Sm", "Eu", "Yb", "Th", "U"})
        out << ',' << t;
    out << ",T_C,P_kbar,lgfO2,LastFo,FeO_fin,Fo_host\r\n";
    for (int i = 0; i < samples; ++i) {
        // Repeats every 97 rows and stays below 1: row 100 gets 3/97, about 0.031, hence 47.15
        // SiO2.
        const double x = (i % 97) / 97.0;
        out << "Sample_" << i << ',' << 47 + 5 * x << ",1.2," << 15 + x << ",1.1," << 8 + x
            << ",0.17," << 9 - 2 * x << ",11.5,2.6,0.45,0.2,0.05,0.8," << 400 + i << ",1200,250,190";
        for (int t = 0; t < 15; ++t) out << ',' << 1 + t * 3.5 + x;
        out << ',' << 1150 + i % 50 << ",2.5,-8.2,80,9.5,88.5\r\n";
    }
    return path.string();
}

void BM_ReadDataFile(benchmark::State& state) {
    const std::string name = MakeDataFile(static_cast<int>(state.range(0)));
    ResetProgramState();
    Options.CSV_Delimiter = ',';
    Options.DecimalSeparator = '.';
    for (auto _ : state) {
        const bool ok = ReadDataFile(name);
        benchmark::DoNotOptimize(ok);
        // Rows kept from an earlier pass would fail this too, giving 2000 instead of 1000.
        if (!ok || DataFile_Assemblages.size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("the data file was not read whole");
    }
    std::remove(name.c_str());
}
BENCHMARK(BM_ReadDataFile)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
