// A libFuzzer target of the data reader: each input is a data file, its first
// byte choosing the CSV delimiter and the decimal separator set in the
// options. Built with -DKELVATUN_FUZZ=ON by Clang (see this folder's
// CMakeLists.txt); run, for instance, as
//   kelvatun_reader_fuzzer -max_total_time=600 -max_len=4096 CORPUS_DIR
// under AddressSanitizer and UndefinedBehaviorSanitizer. Besides what the
// sanitizers report, it aborts where a load breaks what every load must keep:
// an analysis with no SiO2, MgO, CaO or iron, or a refused line outside the
// file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/exceptions.h"
#include "core/program_state.h"
#include "files/data_file.h"

using namespace klv;

namespace {

const std::string& Path() {
    static const std::string path = "/dev/shm/kelvatun_reader_fuzz_" + std::to_string(::getpid()) + ".csv";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size == 0) return 0;
    static const char delimiters[] = {',', ';', '\t', '|', ' ', ',', ';', ','};
    const std::uint8_t choice = Data[0];
    {
        std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(Data + 1), static_cast<std::streamsize>(Size - 1));
    }
    ResetProgramState();
    ClearDataFileColumns();
    Options.CSV_Delimiter = delimiters[choice & 7];
    Options.DecimalSeparator = (choice & 8) ? ',' : '.';
    std::vector<TDataFileRepair> repairs;
    std::vector<TDataFileRefusal> refusals;
    bool read = false;
    try {
        read = ReadDataFile(Path(), &repairs, &refusals);
    } catch (const EInOutError&) {
        return 0;
    }
    std::size_t lines = 1;
    for (std::size_t i = 1; i < Size; ++i) lines += Data[i] == '\n' || Data[i] == '\r';
    for (const TDataFileRefusal& r : refusals)
        if (r.Line < 1 || static_cast<std::size_t>(r.Line) > lines || r.LastLine > static_cast<int>(lines)) std::abort();
    if (read)
        for (const TAssemblage& a : DataFile_Assemblages) {
            const TAnalysis& m = a.Data[0];
            if (!(m.Val[oSiO2] > 0 && m.Val[oMgO] > 0 && m.Val[oCaO] > 0 && m.Val[oFeO] + m.Val[oFe2O3] > 0))
                std::abort();
        }
    return 0;
}
