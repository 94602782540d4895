// A data file saved without a byte-order mark in UTF-32 or UTF-16 whose names
// hold Gurmukhi or Malayalam letters (units with a line-end byte beside the
// letter's own) loads its names and every value as written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "file_test_support.h"
#include "files/data_file.h"

using namespace klv;
using klv::test::ScratchDir;
using klv::test::WriteBytes;
using Kind = TWindowLinkRecorder::TCallKind;

namespace {

std::string Units(const std::u32string& text, int width, bool little) {
    std::string bytes;
    for (char32_t c : text)
        for (int k = 0; k < width; ++k) bytes += static_cast<char>(c >> (8 * (little ? k : width - 1 - k)));
    return bytes;
}

}  // namespace

TEST(DataFileEncoding, IndicNamesWithoutAByteOrderMarkLoadEveryValue) {
    ResetProgramState();
    ClearDataFileColumns();
    Options.CSV_Delimiter = ',';
    Options.DecimalSeparator = '.';
    InstallDataFileQuestion({});
    TWindowLinkRecorder link;
    TScopedWindowLink scoped{link};
    ScratchDir dir;

    // Names of Gurmukhi and Malayalam letters, last, where a field keeps every
    // character: U+0A0A and U+0D0A have a line-end byte in both halves
    // (U+0D0A's are those of CR LF), U+0A2C a comma byte.
    const std::u32string text = U"SiO2,FeO,MgO,CaO,H2O,Name\r\n"
                                U"50.5,9.25,8,11,3.00001,\u0A2A\u0A70\u0A1C\u0A3E\u0A2C 1\r\n"
                                U"49,8.5,7,12,2.5,\u0A0A\u0A28\u0A3E 2\r\n"
                                U"48.75,9,8.125,11.5,1,\u0D15\u0D47\u0D30\u0D33\u0D02 3\r\n"
                                U"47,10,6.5,10.25,0.004,\u0D0A\u0D30\u0D15\u0D02 4\r\n";
    struct TWritten {
        std::string name;
        double sio2, feo, mgo, cao, h2o;
    };
    const std::vector<TWritten> written = {
        {"\xE0\xA8\xAA\xE0\xA9\xB0\xE0\xA8\x9C\xE0\xA8\xBE\xE0\xA8\xAC 1", 50.5, 9.25, 8, 11, 3.00001},
        {"\xE0\xA8\x8A\xE0\xA8\xA8\xE0\xA8\xBE 2", 49, 8.5, 7, 12, 2.5},
        {"\xE0\xB4\x95\xE0\xB5\x87\xE0\xB4\xB0\xE0\xB4\xB3\xE0\xB4\x82 3", 48.75, 9, 8.125, 11.5, 1},
        {"\xE0\xB4\x8A\xE0\xB4\xB0\xE0\xB4\x95\xE0\xB4\x82 4", 47, 10, 6.5, 10.25, 0.004},
    };
    const std::string name = dir.file("indic.csv");
    for (int width : {4, 2}) {
        for (bool little : {true, false}) {
            SCOPED_TRACE(std::string(width == 4 ? "UTF-32 " : "UTF-16 ") + (little ? "little-endian" : "big-endian"));
            link.Clear();
            WriteBytes(name, Units(text, width, little));
            std::vector<TDataFileRepair> repairs;
            std::vector<TDataFileRefusal> refusals;
            ASSERT_TRUE(ReadDataFile(name, &repairs, &refusals));
            EXPECT_TRUE(repairs.empty());
            EXPECT_TRUE(refusals.empty());
            EXPECT_EQ(link.Texts(Kind::DebugOutput), std::vector<std::string>{name + " loaded successfuly"});
            ASSERT_EQ(DataFile_Assemblages.size(), written.size());
            for (std::size_t i = 0; i < written.size(); ++i) {
                const TAssemblage& a = DataFile_Assemblages[i];
                const TWritten& w = written[i];
                EXPECT_EQ(a.Name, w.name);
                EXPECT_EQ(a.Data[0].Val[oSiO2], w.sio2) << w.name;
                EXPECT_EQ(a.Data[0].Val[oFeO], w.feo) << w.name;
                EXPECT_EQ(a.Data[0].Val[oMgO], w.mgo) << w.name;
                EXPECT_EQ(a.Data[0].Val[oCaO], w.cao) << w.name;
                EXPECT_EQ(a.Data[0].Volatiles[vH].value, w.h2o) << w.name;
            }
        }
    }
    InstallDataFileQuestion({});
    ResetProgramState();
    ClearDataFileColumns();
}
