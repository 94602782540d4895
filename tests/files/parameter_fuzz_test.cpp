// Damaged parameter files: truncated, garbled, shuffled and with odd values,
// from a seeded generator. The reader must neither crash nor hang, and every
// load that does not succeed must leave the settings as they were.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/window_link_recorder.h"
#include "files/parameter_file.h"
#include "parameter_file_support.h"

using namespace klv;
using namespace klv::paramtest;

namespace {

// Runs a parameter-file loader over 600 damaged files and checks that each load either succeeds
// without an error text or leaves the settings as they were. The fixture resets the process-wide
// state around the test and records the window messages. In each round Damage alters one of three
// base files, the settings are refilled and captured, and the load is judged against that capture.
// One generator with a fixed seed is passed by reference through every helper, so an added or
// removed draw changes all later rounds.
class ParameterFuzzTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        BuildTestModelSets();
        CopyParamFileVersionTable();
        ClearDataFileColumns();
    }
    void TearDown() override {
        ClearDataFileColumns();
        FreeModelRegistry();
        ResetProgramState();
    }
    TTempDir dir;
    TWindowLinkRecorder link;
    // Declared after link because members are built in this order and destroyed in reverse, so the
    // recorder outlives its use here.
    TScopedWindowLink scoped{link};
};

// 2147483647 is the largest 32-bit int and -2147483649 lies one below the smallest; the last entry
// is not valid UTF-8.
const char* const OddValues[] = {"",     " ",   "-",     "+5",   "1e999", "-1e999", "nan",  "INF",
                                 "0x10", "1,5", "1.5.5", "9999999999999", "-2147483649", "2147483647",
                                 "-1",   "0",   "17",    "426",  "<",     ">",      "&amp;", "\xFF\xFE"};

// Gives an index from 0 to n - 1. For n == 0 it returns 0 without drawing, as n - 1 would wrap
// around; callers must still not index an empty container with it.
std::size_t Below(std::mt19937& rng, std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
}

// One damaged copy of a file.
std::string Damage(std::mt19937& rng, const std::string& bytes) {
    // Kinds 2 to 5 edit these lines and break to the join at the end; the others work on the raw
    // bytes and return directly.
    std::vector<std::string> lines = SplitCrLf(bytes);
    const int kind = static_cast<int>(Below(rng, 8));
    const int edits = 1 + static_cast<int>(Below(rng, 4));
    switch (kind) {
        case 0:  // cut anywhere
            // The + 1 lets the cut fall at the very end too, so results range from an empty file
            // to an undamaged copy.
            return bytes.substr(0, Below(rng, bytes.size() + 1));
        case 1:  // random bytes changed
        {
            std::string b = bytes;
            for (int i = 0; i < edits * 3 && !b.empty(); ++i) b[Below(rng, b.size())] = static_cast<char>(Below(rng, 256));
            return b;
        }
        case 2:  // lines removed
            for (int i = 0; i < edits && !lines.empty(); ++i) lines.erase(lines.begin() + static_cast<long>(Below(rng, lines.size())));
            break;
        case 3:  // lines repeated or swapped
            for (int i = 0; i < edits && !lines.empty(); ++i) {
                // Both indices may be equal: the swap then changes nothing, while the insert still
                // doubles the line.
                const std::size_t a = Below(rng, lines.size()), c = Below(rng, lines.size());
                if (Below(rng, 2))
                    lines.insert(lines.begin() + static_cast<long>(a), lines[c]);
                else
                    std::swap(lines[a], lines[c]);
            }
            break;
        case 4:  // odd values between the tags
            for (int i = 0; i < edits && !lines.empty(); ++i) {
                std::string& l = lines[Below(rng, lines.size())];
                const std::size_t gt = l.find('>');
                // Without a '>' this stays npos and the line is left alone. In "<A>5</A>" gt is 2
                // and lt is 4, so only the "5" is replaced.
                const std::size_t lt = gt == std::string::npos ? gt : l.find('<', gt);
                if (lt != std::string::npos)
                    l = l.substr(0, gt + 1) + OddValues[Below(rng, std::size(OddValues))] + l.substr(lt);
            }
            break;
        case 5:  // another version in the header (the layout then no longer fits)
        {
            // Draws 0 to 17, one beyond the table rows 1 to 16 at either end; those two must not
            // index the table and take 426 instead.
            const int no = static_cast<int>(Below(rng, 18));
            const int ver = Below(rng, 4) == 0 ? 380 + static_cast<int>(Below(rng, 60))
                                               : (no >= 1 && no <= 16 ? ParamFileVersionTable[no][pvVersion_int] : 426);
            if (lines.size() > 2) {
                lines[1] = "<version_int>" + std::to_string(ver) + "</version_int>";
                lines[2] = "<VersionNo>" + std::to_string(no) + "</VersionNo>";
            }
            break;
        }
        case 6:  // line ends broken or joined
        {
            std::string b = bytes;
            // Inserts 4 to 16 single characters, each before an existing one.
            for (int i = 0; i < edits * 4 && !b.empty(); ++i) {
                const char cuts[] = {'\r', '\n', '<', '>', ' ', '\0'};
                b.insert(Below(rng, b.size()), 1, cuts[Below(rng, std::size(cuts))]);
            }
            return b;
        }
        default:  // noise
        {
            std::string b(Below(rng, 3000), ' ');
            for (char& c : b) c = static_cast<char>(Below(rng, 256));
            // Half the time pure noise, otherwise a shortened beginning of the real file that runs
            // into noise.
            return Below(rng, 2) == 0 ? b : bytes.substr(0, Below(rng, bytes.size())) + b;
        }
    }
    // Every line gets CR LF, the last one included, whatever the base file ended with.
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

TEST_F(ParameterFuzzTest, DamagedFilesNeverCrashAndNeverHalfLoad) {
    // Files to damage: one written now, naming a data file and a D-value set,
    // and two of the older versions.
    const std::string data = dir / "samples.txt";
    WriteFileBytes(data, "Name\tSiO2\tMgO\r\nS1\t50\t8\r\n");
    FillSettings(1);
    ASSERT_TRUE(SaveDValuesFile(dir / "set.KlvDSet", CurrentDMethods(), D_Values));
    Options.DatafileName = data;
    ASSERT_TRUE(SaveParametersFile(dir / "base.KlvParam"));
    const std::vector<std::string> bases = {ReadFileBytes(dir / "base.KlvParam"),
                                            ReadFileBytes(TestDataDir() + "/params/v400.KlvParam"),
                                            ReadFileBytes(TestDataDir() + "/params/v424.KlvParam")};
    for (const auto& b : bases) ASSERT_FALSE(b.empty());

    std::mt19937 rng(20261014u);
    int loaded = 0, refused = 0;
    const std::string path = dir / "fuzz.KlvParam";
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        // The remainder takes the bases in turn, 200 rounds each.
        WriteFileBytes(path, Damage(rng, bases[static_cast<std::size_t>(round) % bases.size()]));
        // Filled with a different argument than the base file's 1, so that values taken over from
        // a refused file can show up as a difference.
        FillSettings(2);
        Options.DatafileName.clear();
        DataFile_Assemblages.clear();
        const TLoadState before = TLoadState::Take();
        // Messages of an earlier round would otherwise satisfy the check for a shown refusal.
        link.Clear();
        bool ds = false;
        std::string error;
        bool result = false;
        ASSERT_NO_THROW(result = LoadParametersFile(path, ds, error));
        // A true result with an error text counts as refused, so it too must leave the state
        // unchanged.
        if (result && error.empty()) {
            ++loaded;
        } else {
            ++refused;
            EXPECT_FALSE(ds);
            ASSERT_TRUE(TLoadState::Take() == before);
            // A refusal is shown, once, with its reason.
            const auto shown = link.Texts(TWindowLinkRecorder::TCallKind::LineMessage);
            ASSERT_FALSE(shown.empty());
            if (result) {
                EXPECT_EQ(shown.back(), error);
            }
        }
    }
    // The generator reaches both outcomes.
    EXPECT_GT(loaded, 0);
    // More than half of the rounds must be refused, or the damage has become too mild to test
    // much.
    EXPECT_GT(refused, 300);
}

}  // namespace
