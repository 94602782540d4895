// Golden results: a fixed set of whole runs through the controller, started as
// the window starts them (program defaults, the chosen models, the window's
// settings rules), whose result files, report pane, debug pane and message
// boxes are compared with the files kept under tests/data/golden/<run>/.
//
// Regenerating: run this test program with KELVATUN_REGENERATE_GOLDEN=1 in
// the environment, e.g.
//     cd build/sanitize && KELVATUN_REGENERATE_GOLDEN=1 ctest -R Golden
// Each run then rewrites its folder under tests/data/golden/ (found through
// KELVATUN_TEST_DATA, which ctest sets to the source tree's tests/data) from
// what the code of the checked-out commit computes, and passes.
//
// What must match:
// - the same files, the same number of lines in each (so the same steps and
//   rows), and every cell or piece of text that is not a number byte for byte;
// - every number within the tolerance of its kind below, plus one unit of the
//   last digit printed in the golden file (a value near a rounding boundary may
//   print either way).
//
// The tolerances come from the solvers' own. A liquidus is bracketed until the
// bracket is narrower than the model's Taccur (the program's 1e-4 K, 1e-3 K at
// most among the models of these runs), and reported at the bracket's middle:
// any other search to the same tolerance lands within one Taccur of it, and a
// step's temperature follows from its melt, so the difference does not grow
// from step to step. Hence 2e-3 K for temperatures. Through the temperature, a
// mineral–melt exchange constant moves by (ΔH/R)/T² ≈ 2e4/1500² ≈ 0.01 per K
// relatively, so compositions, amounts and the properties computed from them
// move by about 2e-5 relatively; the Fe3+/Fe2+ iteration stops at 1e-7 and the
// least composition parameter at 1e-7 (MinCompParam_Accuracy). Hence 1e-4
// relative and 1e-6 absolute for them. A buffer's lg fO2 moves by about
// 25000/T² ≈ 0.011 per K, so 2e-3 K shifts it by 2e-5; hence 1e-4 absolute
// for lg fO2 and the distance from a buffer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_base.h"
#include "core/model_registry.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "files/data_file.h"
#include "models/melt/buffers.h"
#include "models/melt/oxidation_models.h"
#include "program/program_defaults.h"
#include "program/settings_rules.h"
#include "run/calc_thread.h"
#include "run/controller_run_support.h"

using namespace klv;
using namespace klv::test;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

namespace fs = std::filesystem;

// ---- tolerances ---------------------------------------------------------------

enum class TValueKind { Temperature, LgFO2, Other };

struct TTolerance {
    double absolute;
    double relative;
};

TTolerance ToleranceOf(TValueKind kind) {
    switch (kind) {
        case TValueKind::Temperature: return {2e-3, 0};
        case TValueKind::LgFO2: return {1e-4, 0};
        case TValueKind::Other: break;
    }
    return {1e-6, 1e-4};
}

// The kind of a column from its header: temperatures ("Temperature",
// "Temperature_Olv", "T(C)", "Liquidus ...") and lg fO2 or the distance from a
// buffer ("Lg(fO2)", "dQFM", "dNNO", ...).
TValueKind KindOfColumn(std::string_view header) {
    std::string h;
    for (char c : header)
        if (c != ' ') h.push_back(c);
    if (h.find("Temperature") != std::string::npos || h.find("T(C)") != std::string::npos ||
        h.find("Liquidus") != std::string::npos || h.rfind("T_", 0) == 0 || h == "T")
        return TValueKind::Temperature;
    if (h.find("fO2") != std::string::npos || h.find("FO2") != std::string::npos ||
        (h.size() >= 4 && h[0] == 'd' && std::isupper(static_cast<unsigned char>(h[1])) &&
         std::isupper(static_cast<unsigned char>(h[2]))))
        return TValueKind::LgFO2;
    return TValueKind::Other;
}

// ---- numbers in text ----------------------------------------------------------------

// A number as the program prints it: an optional sign, digits, an optional
// decimal separator with digits, an optional exponent. Its last digit's unit
// tells how finely it was printed.
struct TNumber {
    double value = 0;
    double unit = 1;
};

// Cuts text into alternating pieces of text and numbers; a number must not
// follow a letter or a digit directly (so "SiO2" and "Fe2O3" stay text).
struct TPiece {
    bool number = false;
    std::string text;
    TNumber value;
};

std::vector<TPiece> Pieces(std::string_view s, char sep) {
    std::vector<TPiece> out;
    std::string text;
    std::size_t i = 0;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isWordChar = [&](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (i < s.size()) {
        std::size_t j = i;
        if ((s[j] == '-' || s[j] == '+') && j + 1 < s.size() && isDigit(s[j + 1])) ++j;
        const bool starts = j < s.size() && isDigit(s[j]) && (i == 0 || !isWordChar(s[i - 1]));
        if (!starts) {
            text.push_back(s[i++]);
            continue;
        }
        std::size_t k = j;
        while (k < s.size() && isDigit(s[k])) ++k;
        int decimals = 0;
        if (k + 1 < s.size() && s[k] == sep && isDigit(s[k + 1])) {
            ++k;
            while (k < s.size() && isDigit(s[k])) {
                ++k;
                ++decimals;
            }
        }
        int exponent = 0;
        if (k + 1 < s.size() && (s[k] == 'E' || s[k] == 'e')) {
            std::size_t e = k + 1;
            if (e < s.size() && (s[e] == '-' || s[e] == '+')) ++e;
            if (e < s.size() && isDigit(s[e])) {
                while (e < s.size() && isDigit(s[e])) ++e;
                exponent = std::stoi(std::string(s.substr(k + 1, e - k - 1)));
                k = e;
            }
        }
        // A whole number glued to a following letter is part of a name ("2O3").
        if (decimals == 0 && exponent == 0 && k < s.size() && std::isalpha(static_cast<unsigned char>(s[k]))) {
            text.append(s.substr(i, k - i));
            i = k;
            continue;
        }
        std::string digits(s.substr(i, k - i));
        std::replace(digits.begin(), digits.end(), sep, '.');
        if (!text.empty()) out.push_back({false, std::move(text), {}});
        text.clear();
        TPiece p;
        p.number = true;
        p.text = std::string(s.substr(i, k - i));
        p.value.value = std::strtod(digits.c_str(), nullptr);
        p.value.unit = std::pow(10.0, exponent - decimals);
        out.push_back(p);
        i = k;
    }
    if (!text.empty()) out.push_back({false, std::move(text), {}});
    return out;
}

bool Close(const TNumber& golden, double actual, TValueKind kind) {
    const TTolerance t = ToleranceOf(kind);
    const double allowed = std::max(t.absolute, t.relative * std::fabs(golden.value)) + golden.unit;
    return std::fabs(actual - golden.value) <= allowed * (1 + 1e-12);
}

// Compares one piece of text (a cell or a line) with its golden form: the
// same text between the numbers, the same count of numbers, each close.
std::string CompareText(std::string_view golden, std::string_view actual, char sep, TValueKind kind) {
    if (golden == actual) return {};
    const std::vector<TPiece> g = Pieces(golden, sep), a = Pieces(actual, sep);
    std::string why;
    if (g.size() != a.size()) return "different pieces";
    for (std::size_t k = 0; k < g.size(); ++k) {
        if (g[k].number != a[k].number) return "a number where text was";
        if (!g[k].number) {
            if (g[k].text != a[k].text) return "text \"" + a[k].text + "\" was \"" + g[k].text + "\"";
        } else if (!Close(g[k].value, a[k].value.value, kind)) {
            return a[k].text + " was " + g[k].text;
        }
    }
    return {};
}

std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The failures of one file: line by line, cell by cell for a table (cells cut
// by the run's CSV delimiter, each cell's kind from the header's cell above).
void CompareFile(const std::string& name, const std::string& golden, const std::string& actual, char delimiter,
                 char sep, std::vector<std::string>& failures) {
    const std::vector<std::string> g = SplitLines(golden), a = SplitLines(actual);
    if (g.size() != a.size()) {
        failures.push_back(name + ": " + std::to_string(a.size()) + " lines, golden " + std::to_string(g.size()));
        return;
    }
    const bool table = name.size() > 4 && name.substr(name.size() - 4) == ".csv";
    std::vector<std::string> header;
    if (table && !g.empty()) header = Fields(g[0], delimiter);
    int shown = 0;
    for (std::size_t r = 0; r < g.size() && shown < 10; ++r) {
        std::string why;
        if (table) {
            const std::vector<std::string> gc = Fields(g[r], delimiter), ac = Fields(a[r], delimiter);
            if (gc.size() != ac.size()) {
                why = "different cell count";
            } else {
                for (std::size_t c = 0; c < gc.size() && why.empty(); ++c) {
                    const TValueKind kind =
                        (r > 0 && c < header.size() && gc.size() == header.size()) ? KindOfColumn(header[c])
                                                                                   : TValueKind::Other;
                    why = CompareText(gc[c], ac[c], sep, kind);
                    if (!why.empty() && c < header.size()) why = "column \"" + header[c] + "\": " + why;
                }
            }
        } else {
            why = CompareText(g[r], a[r], sep, TValueKind::Other);
        }
        if (!why.empty()) {
            failures.push_back(name + " line " + std::to_string(r + 1) + ": " + why + "\n  golden: " + g[r] +
                               "\n  actual: " + a[r]);
            ++shown;
        }
    }
}

// ---- the runs -------------------------------------------------------------------------

class Golden : public ControllerRunTest {
protected:
    void SetUp() override {
        ControllerRunTest::SetUp();
        ProgramDefaultsOnMorb();
    }

    // Olivine, plagioclase and clinopyroxene by their default models.
    void ThreeSilicates() {
        for (int phase : {phOlivine, phPlagioclase, phClinopyroxene}) {
            Fractionation_Models[phase] = DefaultModelOf(phase);
            ASSERT_NE(Fractionation_Models[phase], nullptr) << phase;
        }
    }

    // The arc basalt at 2 kbar, with the fluid saturation of `fluidModel` and
    // the sulfide saturation of "Smythe et al. 2017".
    void ArcBasaltRun(const std::string& fluidModel) {
        ThreeSilicates();
        Default_Assemblage.Data = {ArcBasalt()};
        Default_Assemblage.Name = "ArcBasalt";
        Default_Assemblage.Parameters.pressure.value = 2.0;
        Frac_Param.ModFor_Fluid_Saturation = MeltSaturationModels->getModelByName(fluidModel);
        Frac_Param.ModFor_S_Saturation = MeltSaturationModels->getModelByName("Smythe et al. 2017");
        ASSERT_NE(Frac_Param.ModFor_Fluid_Saturation, nullptr);
        ASSERT_NE(Frac_Param.ModFor_S_Saturation, nullptr);
        Fractionation_Models[phFluid] = PhaseModels(phFluid).getModelByName(FluidModelNameFor(fluidModel));
        Fractionation_Models[phSulfide] = DefaultModelOf(phSulfide);
        Fractionation_Models[phSulfate] = dynamic_cast<TModel*>(PhaseModels(phSulfate).item(0));
        ASSERT_NE(Fractionation_Models[phFluid], nullptr);
        ASSERT_NE(Fractionation_Models[phSulfide], nullptr);
        ASSERT_NE(Fractionation_Models[phSulfate], nullptr);
    }

    void StopAt(double percent) {
        Frac_Param.stop_conditions = TStopConditions{};
        Frac_Param.stop_conditions.StopFrac = true;
        Frac_Param.stop_conditions.LastFrac = percent;
    }

    void ReadInput(const std::string& name) {
        ASSERT_TRUE(ReadDataFile(FixturePath(name)));
        Options.DataFromFile = true;
        Options.WholeFile = true;
    }

    // Runs the calculation as the window starts it, then compares (or, in the
    // regenerate mode, writes) the golden folder of `run`.
    void RunAndCompare(const std::string& calculation, const std::string& run) {
        NormaliseSettings();
        ASSERT_TRUE(StartCalculations(calculation));
        WaitForCalculations();

        std::map<std::string, std::string> actual;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.is_regular_file()) actual[entry.path().filename().string()] = ReadFile(entry.path());
        // The progress line comes after so many seconds of work, not steps: it is no result.
        std::vector<std::string> report = window.Texts(Kind::Output);
        report.erase(std::remove_if(report.begin(), report.end(),
                                    [](const std::string& l) { return l.rfind("Still working...", 0) == 0; }),
                     report.end());
        actual["report.txt"] = Joined(report);
        actual["debug.txt"] = Joined(window.Texts(Kind::DebugOutput));
        actual["messages.txt"] = Joined(window.Texts(Kind::LineMessage));
        // The input files' folder differs from checkout to checkout.
        const std::string inputs = fs::path(FixturePath("x")).parent_path().string();
        for (auto& [name, bytes] : actual)
            for (std::size_t at; (at = bytes.find(inputs)) != std::string::npos;)
                bytes.replace(at, inputs.size(), "<input folder>");

        const char* root = std::getenv("KELVATUN_TEST_DATA");
        const fs::path folder = fs::path(root ? root : "tests/data") / "golden" / run;
        const char* regenerate = std::getenv("KELVATUN_REGENERATE_GOLDEN");
        if (regenerate && std::string(regenerate) == "1") {
            fs::remove_all(folder);
            fs::create_directories(folder);
            for (const auto& [name, bytes] : actual) {
                std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
                out << bytes;
                ASSERT_TRUE(out.good()) << (folder / name);
            }
            return;
        }

        ASSERT_TRUE(fs::is_directory(folder)) << folder << " is missing; see the regenerate mode";
        std::set<std::string> goldenNames;
        for (const auto& entry : fs::directory_iterator(folder)) goldenNames.insert(entry.path().filename().string());
        std::set<std::string> actualNames;
        for (const auto& [name, bytes] : actual) actualNames.insert(name);
        EXPECT_EQ(actualNames, goldenNames);

        std::vector<std::string> failures;
        for (const std::string& name : goldenNames) {
            if (!actual.count(name)) continue;
            CompareFile(name, ReadFile(folder / name), actual[name], Options.CSV_Delimiter, Options.DecimalSeparator,
                        failures);
        }
        for (const std::string& f : failures) ADD_FAILURE() << f;
    }
};

// The dry MORB with olivine, plagioclase and clinopyroxene to 50 % at the
// program's default step.
TEST_F(Golden, DryMorbToFiftyPercent) {
    ThreeSilicates();
    StopAt(50);
    RunAndCompare("Fractional", "dry_morb");
}

// The arc basalt, fluid- and sulfide-saturated on the way, to 50 %.
TEST_F(Golden, ArcBasaltToFiftyPercent) {
    ArcBasaltRun("Iacono-Marziano et al. 2012");
    StopAt(50);
    RunAndCompare("Fractional", "arc_basalt");
}

// The same basalt with the VolatileCalc fluid to 5 %.
TEST_F(Golden, ArcBasaltNewmanLowensternToFivePercent) {
    ArcBasaltRun("Newman & Lowenstern 2002");
    StopAt(5);
    RunAndCompare("Fractional", "arc_basalt_newman_lowenstern");
}

// The arc basalt with fourteen phases (every mineral that the run can meet,
// the fluid, sulfide, sulfate, zircon and apatite), Ni-NiO by "Kress &
// Carmichael 1991", to 2 % in steps of 0.1 %: the quartz liquidus with its
// fluid saturations and every saturation phase in every step.
TEST_F(Golden, FourteenPhaseArcBasaltToTwoPercent) {
    constexpr int tNi = 7, tCu = 8, tZr = 14;  // places in the trace-element list
    ArcBasaltRun("Iacono-Marziano et al. 2012");
    Default_Assemblage.Data[0].Trace_elements[tNi].value = 150;
    Default_Assemblage.Data[0].Trace_elements[tCu].value = 100;
    Default_Assemblage.Data[0].Trace_elements[tZr].value = 100;
    Selected_Traces = {tNi, tCu, tZr};
    TFugacity_control& f = Frac_Param.fugacity;
    f.buffer = true;
    f.NBuf = FindBuffer("Ni-NiO");
    f.ModFor_Fe_Oxidation = dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(TModelOxidation_Kress1991::ModelName));
    ASSERT_NE(f.NBuf, nullptr);
    ASSERT_NE(f.ModFor_Fe_Oxidation, nullptr);
    ASSERT_NO_FATAL_FAILURE(UseFourteenPhaseModels());
    Frac_Param.CalcStep = 0.1;
    StopAt(2);
    RunAndCompare("Fractional", "fourteen_phases");
}

// Olivine added back to the MORB, 10 % in steps of 0.1 %.
TEST_F(Golden, ReverseOfMorb) {
    Fractionation_Models[phOlivine] = DefaultModelOf(phOlivine);
    Frac_Param.CalcStep = 0.1;
    StopAt(10);
    RunAndCompare("Reverse", "reverse_morb");
}

// The liquidus assemblage of a small file, with every olivine, plagioclase
// and clinopyroxene model.
TEST_F(Golden, LiquidusAssemblageOfASmallFile) {
    for (const auto& set : Mineral_Models)
        for (const auto& m : set->models())
            if (auto* model = dynamic_cast<TModel*>(m.get())) model->inCalculations_MLA = false;
    for (int phase : {phOlivine, phPlagioclase, phClinopyroxene})
        for (const auto& m : PhaseModels(phase).models())
            if (auto* model = dynamic_cast<TModel*>(m.get())) model->inCalculations_MLA = true;
    ThreeSilicates();
    ReadInput("golden_mla.csv");
    RunAndCompare("MLA", "liquidus_assemblage");
}

// Ten analyses of a data file crystallised in turn, to 20 % in steps of 0.1 %.
TEST_F(Golden, WholeFileOfTenAnalyses) {
    ThreeSilicates();
    Frac_Param.CalcStep = 0.1;
    StopAt(20);
    ReadInput("golden_ten_basalts.csv");
    RunAndCompare("Fractional", "whole_file");
}

// The comparison itself: text byte for byte, numbers within their tolerance.
TEST(GoldenComparison, NumbersWithinToleranceTextExactly) {
    struct Case {
        const char* golden;
        const char* actual;
        TValueKind kind;
        bool same;
    } cases[] = {
        {"1187.2345", "1187.2361", TValueKind::Temperature, true},   // 1.6e-3 K
        {"1187.2345", "1187.2370", TValueKind::Temperature, false},  // 2.5e-3 K
        {"1187.23", "1187.24", TValueKind::Temperature, true},       // one unit of the last digit
        {"-8.12345", "-8.12360", TValueKind::LgFO2, false},
        {"48.7654321", "48.7754321", TValueKind::Other, false},  // 2e-4 relative
        {"48.7654321", "48.7644321", TValueKind::Other, true},
        {"SiO2 T=1200.5 (Olv)", "SiO2 T=1200.5 (Cpx)", TValueKind::Other, false},
        {"Fe2O3", "Fe3O3", TValueKind::Other, false},
        {"1E-6", "1.00001E-6", TValueKind::Other, true},
        {"NAN", "1", TValueKind::Other, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareText(c.golden, c.actual, '.', c.kind).empty(), c.same) << c.golden << " / " << c.actual;
    EXPECT_EQ(KindOfColumn("Temperature_Olv"), TValueKind::Temperature);
    EXPECT_EQ(KindOfColumn("Lg(fO2)"), TValueKind::LgFO2);
    EXPECT_EQ(KindOfColumn("dQFM"), TValueKind::LgFO2);
    EXPECT_EQ(KindOfColumn(" SiO2_melt"), TValueKind::Other);
}

}  // namespace
