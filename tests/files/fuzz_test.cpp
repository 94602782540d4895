// Truncated and garbled data files and D-value files, from a fixed seed: the
// readers must neither crash nor hang, and what they accept must be sound.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/model_registry.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "file_test_support.h"
#include "files/data_file.h"
#include "files/dvalue_file.h"
#include "files/text_file.h"

using namespace klv;
using klv::test::ScratchDir;
using klv::test::WriteBytes;

namespace {

// Feeds damaged input to the text decoder, the data-file reader and the D-value reader and checks
// what comes out. Each test owns one seeded generator that drives both the mutations and the
// per-case settings, so adding or moving a draw changes the cases after it. The two reader tests
// write each garbled text to a scratch file, load it and check the resulting state whether the
// load was accepted or refused. They work on global program state, so they reset it before and
// after.
class Garbler {
public:
    explicit Garbler(std::uint32_t seed) : gen_(seed) {}

    // Yields 0 to n - 1, so n must be at least 1. How the range is drawn is left to the standard
    // library, so one seed can give other cases on another platform.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen_); }
    bool Chance(int percent) { return Below(100) < percent; }

    char AnyByte() {
        static constexpr char special[] = {'\r', '\n', '\t', ',', ';', '|', ' ', '-', '.', 'E', '*', ':',
                                           '\0', '\xB0', '\xC3', '\xA9', '\xEF', '\xFF', '0', '9'};
        // Favours separators, line ends and pieces of multi-byte characters, which uniform bytes
        // would seldom hit. sizeof equals the element count only because the elements are char.
        if (Chance(60)) return special[Below(static_cast<int>(sizeof special))];
        return static_cast<char>(Below(256));
    }

    // One to four mutations: cut, flip, insert, delete, duplicate a piece.
    std::string Garble(std::string text) {
        const int n = 1 + Below(4);
        for (int k = 0; k < n; ++k) {
            const int size = static_cast<int>(text.size());
            // Ranges from 0 to size inclusive: the end position lets the insert case append, while
            // the flip and duplicate cases have to skip it.
            const int at = size > 0 ? Below(size + 1) : 0;
            switch (Below(5)) {
                case 0:
                    text.resize(static_cast<std::size_t>(at));
                    break;
                case 1:
                    if (at < size) text[static_cast<std::size_t>(at)] = AnyByte();
                    break;
                case 2:
                    // Runs Below(8) + 1 times, so one to eight bytes go in. begin() is taken anew
                    // for each byte because an insert may reallocate the string.
                    for (int i = Below(8); i >= 0; --i) text.insert(text.begin() + at, AnyByte());
                    break;
                case 3:
                    // Erasing at the end is legal and a count past the end is clipped: with 30
                    // bytes, position 20 and count 39, ten bytes go.
                    text.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(Below(40)));
                    break;
                default:
                    if (at < size) text.insert(static_cast<std::size_t>(at), text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(Below(200))));
                    break;
            }
        }
        return text;
    }

private:
    std::mt19937 gen_;
};

// Three dialects: commas with LF, tabs with CRLF and single-byte accented characters, semicolons
// with bare CR and decimal commas. The literal is split after \xB0 because the C that follows
// would otherwise be read as another hex digit.
const char* const DataTemplates[] = {
    "Name,SiO2,TiO2,Al2O3,Fe2O3,FeO,MgO,CaO,H2O,CO2,S,SO2,SO3,La,T_C,P_kbar,lgfO2,LastFo,LastTemp,FeO_fin,Fo_host\n"
    "A1,50,1,15,1.2,,8,11,150,200000,1000,500,200,2000000,4000,0,,0,1050,9.5,88\n"
    "B2,49,1,15,0,9,8,11,0.5,500,0,0,0,10,1200,,-8.5,85,0,12.5abc,90\n",
    "SiO2\tTiO2\tAl2O3\tFeO\tFeO*\tMgO\tCaO\tNa2O\tK2O\tH2O\tT \xB0" "C\tP kbar\tSample\r\n"
    "49.5\t1.2\t15.1\t9.8\t10\t8.2\t11.9\t2.6\t0.3\t0.5\t1200\t2\tBasalt \xC9tna-1\r\n"
    "51.0\t0.9\t16.0\t8.1\t9\t6.5\t10.4\t3.1\t0.6\t1.5\t1150\t0\tAndes\xEDte 2\r\n",
    "Sample;SiO2;FeOT;MgO;CaO;Cl_ppm;Li;U_melt;LASTMGO;LastAn\r"
    "x1;50,5;9;8,25;11;300;2;0,5;4;60\r"
    "x2;48;10;7;12;1e3;;;;\r",
};

// A load either reads sound samples or leaves those loaded before.
void ExpectSoundSamples(bool loaded, const TSetOfAssemblages& before) {
    if (!loaded) {
        EXPECT_EQ(DataFile_Assemblages, before);
        return;
    }
    EXPECT_FALSE(DataFile_Assemblages.empty());
    int previous = 0;
    for (const TAssemblage& s : DataFile_Assemblages) {
        // ASSERT leaves only this helper, not the calling test, which is why the caller checks
        // HasFailure afterwards.
        ASSERT_EQ(s.Data.size(), 1u);
        const TAnalysis& m = s.Data[0];
        EXPECT_EQ(m.Phase, "Melt");
        EXPECT_EQ(m.Name, s.Name.empty() ? "_Melt" : s.Name);  // an unnamed sample's melt is named by its phase
        // Starting from 0, this demands positive numbers in strictly rising order, so duplicates
        // fail; gaps are allowed.
        EXPECT_GT(s.current_analysis, previous);
        previous = s.current_analysis;
        // A NaN fails too, since both comparisons are false for it.
        for (int k = 1; k <= ElementsNo; ++k) EXPECT_TRUE(m.Val[k] >= 0 && m.Val[k] <= 100);
        EXPECT_TRUE(m.Val[oSiO2] > 0 && m.Val[oMgO] > 0 && m.Val[oCaO] > 0);
        for (int v = 1; v <= VolatilesNo; ++v) EXPECT_TRUE(std::isfinite(m.Volatiles[v].value));
        for (int t = 1; t <= TracesNo; ++t)
            EXPECT_TRUE(m.Trace_elements[t].value >= 0 && m.Trace_elements[t].value <= 1000000);
        EXPECT_TRUE(s.Parameters.LgfO2 >= -100 && s.Parameters.LgfO2 <= 10);
        EXPECT_TRUE(s.Parameters.pressure.value > 0 && s.Parameters.pressure.value <= 100);
    }
    if (loaded) {
        EXPECT_EQ(Default_Assemblage, DataFile_Assemblages.front());
    }
}

}  // namespace

TEST(FilesFuzz, DecodedTextIsValidUtf8) {
    Garbler g(20260301);
    for (int i = 0; i < 3000; ++i) {
        std::string bytes;
        for (int n = g.Below(24); n > 0; --n) bytes.push_back(g.AnyByte());
        const std::string text = DecodeTextBytes(bytes);
        EXPECT_EQ(DecodeTextBytes(text), text);  // nothing left to repair
        EXPECT_LE(Utf8Length(text), bytes.size());
    }
}

TEST(FilesFuzz, GarbledDataFiles) {
    ResetProgramState();
    TWindowLinkRecorder link;
    TScopedWindowLink scoped(link);
    ScratchDir dir;
    Garbler g(424242);
    const std::string name = dir.file("fuzz.csv");
    const char csv[] = {',', ';', '\0', '\xB0', '\t'};
    const char decimal[] = {'.', ','};
    int accepted = 0;
    for (int i = 0; i < 2500; ++i) {
        // Delimiter and decimal separator are drawn independently of the template, so they often
        // disagree with the text and can both be a comma.
        Options.CSV_Delimiter = csv[g.Below(5)];
        Options.DecimalSeparator = decimal[g.Below(2)];
        const bool answer = g.Chance(50);
        InstallDataFileQuestion([answer](const std::string&) { return answer; });
        const std::string text = g.Garble(DataTemplates[g.Below(3)]);
        WriteBytes(name, text);
        link.Clear();
        bool loaded = false;
        // Taken on each round, because the samples of the last accepted file stay loaded and are
        // what a refused one must leave in place.
        const TSetOfAssemblages before = DataFile_Assemblages;
        ASSERT_NO_THROW(loaded = ReadDataFile(name)) << i;
        accepted += loaded;
        ExpectSoundSamples(loaded, before);
        // Stops at the first bad case, so that its number is reported without a flood of follow-up
        // failures.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "case " << i;
            break;
        }
    }
    // Both ways out are exercised.
    EXPECT_GT(accepted, 250);
    // With the check above, acceptance must lie between 10% and 90% of the 2500 cases; outside
    // that, one of the two paths would hardly be tested.
    EXPECT_LT(accepted, 2250);
    InstallDataFileQuestion({});
    ResetProgramState();
}

TEST(FilesFuzz, GarbledDValueFiles) {
    ResetProgramState();
    TWindowLinkRecorder link;
    TScopedWindowLink scoped(link);
    ScratchDir dir;
    Mineral_Models.clear();
    for (int p = 1; p <= MineralsNo; ++p) {
        auto set = std::make_unique<TSetOfModels>(std::string(Phase_Names[p]), std::string(Phase_ShortNames[p]));
        auto m = std::make_unique<TModel>();
        m->name = "Model of " + std::string(Phase_Names[p]);
        m->nameShort = std::string(Phase_ShortNames[p]) + "01    ";
        set->add(std::move(m));
        Mineral_Models.push_back(std::move(set));
    }
    TD_Methods methods{};
    TD_Values d{};
    TFractionationModels models{};
    for (int p = 1; p <= MineralsNo; ++p) {
        // Phases 3, 6, 9 and so on get no model. The pointers are borrowed from Mineral_Models,
        // whose entry p - 1 belongs to phase p, so the sets must outlive the loop below.
        models[p] = p % 3 ? static_cast<TModel*>(Mineral_Models[static_cast<std::size_t>(p - 1)]->item(0)) : nullptr;
        for (int e = 1; e <= ModelElementsNo; ++e) {
            // Mixes zeros with ordinary values: phase 1, element 3 gives 10 % 5 == 0 and so 0.0,
            // while phase 1, element 1 gives 1.5.
            d[p][e] = (p * 7 + e) % 5 == 0 ? 0.0 : (p + 0.5) / e;
            methods[p][e] = e % 4 == 0 ? "Model" : e % 4 == 1 ? "Wo_Bl97 " : "Kd";
        }
    }
    const std::string valid = dir.file("valid.KlvDSet");
    ASSERT_TRUE(SaveDValuesFile(valid, methods, d, models));
    const std::string original = klv::test::ReadBytes(valid);

    Garbler g(777);
    const std::string name = dir.file("fuzz.KlvDSet");
    int accepted = 0;
    for (int i = 0; i < 1500; ++i) {
        WriteBytes(name, g.Garble(original));
        TD_Methods inMethods{};
        for (int p = 1; p <= MineralsNo; ++p)
            for (int e = 1; e <= ModelElementsNo; ++e) inMethods[p][e] = "Kd";
        TD_Values inD{};
        TFractionationModels inModels{};
        // In the other half no model is chosen on entry, which puts the rule that "Model" needs a
        // model under strain.
        if (g.Chance(50)) inModels = models;
        link.Clear();
        bool loaded = false;
        ASSERT_NO_THROW(loaded = LoadDValuesFile(name, inMethods, inD, inModels)) << i;
        accepted += loaded;
        // A refusal has to be explained to the user by at least one line message.
        if (!loaded) {
            EXPECT_GE(link.Texts(TWindowLinkRecorder::TCallKind::LineMessage).size(), 1u);
        }
        for (int p = 1; p <= MineralsNo; ++p)
            for (int e = 1; e <= ModelElementsNo; ++e) {
                EXPECT_TRUE(inD[p][e] >= 0 && inD[p][e] <= 100000000) << i;
                EXPECT_FALSE(inMethods[p][e].empty()) << i;
                if (inMethods[p][e] == "Model") {
                    EXPECT_NE(inModels[p], nullptr) << i;
                }
            }
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "case " << i;
            break;
        }
    }
    EXPECT_GT(accepted, 150);
    EXPECT_LT(accepted, 1350);
    Mineral_Models.clear();
    ResetProgramState();
}
