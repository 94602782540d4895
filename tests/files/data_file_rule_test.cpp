// The rule by which the sample lines of a data file are read
// (files/csv_record.h): for each of its conditions, and for the shapes that
// spreadsheets and typists write, what loads with its own values and what is
// refused with its reason.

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

namespace {

struct TAnalysisRead {
    std::string name;
    double SiO2, FeO, MgO, CaO;
};

struct TLineRefused {
    int line, last;  // last: 0 for a refusal of one line
    std::string reason;
};

struct TCase {
    std::string label;
    std::string text;
    std::vector<TAnalysisRead> read;
    std::vector<TLineRefused> refused;
    // The values listed as changed, "column text" each, in file order.
    std::vector<std::string> changed = {};
    char csv = ',', decimal = '.';
};

class DataFileRule : public ::testing::Test {
protected:
    void TearDown() override {
        InstallDataFileQuestion({});
        ResetProgramState();
        ClearDataFileColumns();
    }

    void Check(const TCase& c) {
        SCOPED_TRACE(c.label);
        ResetProgramState();
        ClearDataFileColumns();
        Options.CSV_Delimiter = c.csv;
        Options.DecimalSeparator = c.decimal;
        const std::string path = dir.file("rule.csv");
        WriteBytes(path, c.text);
        std::vector<TDataFileRepair> repairs;
        std::vector<TDataFileRefusal> refusals;
        const bool read = ReadDataFile(path, &repairs, &refusals);
        std::vector<TAnalysisRead> got;
        if (read)
            for (const TAssemblage& s : DataFile_Assemblages) {
                const TAnalysis& m = s.Data[0];
                got.push_back({s.Name, m.Val[oSiO2], m.Val[oFeO], m.Val[oMgO], m.Val[oCaO]});
            }
        ASSERT_EQ(got.size(), c.read.size()) << Listing(got, refusals);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.read[i].name);
            EXPECT_EQ(got[i].SiO2, c.read[i].SiO2) << got[i].name;
            EXPECT_EQ(got[i].FeO, c.read[i].FeO) << got[i].name;
            EXPECT_EQ(got[i].MgO, c.read[i].MgO) << got[i].name;
            EXPECT_EQ(got[i].CaO, c.read[i].CaO) << got[i].name;
        }
        ASSERT_EQ(refusals.size(), c.refused.size()) << Listing(got, refusals);
        for (std::size_t i = 0; i < refusals.size(); ++i) {
            EXPECT_EQ(refusals[i].Line, c.refused[i].line);
            const int last = refusals[i].LastLine > refusals[i].Line ? refusals[i].LastLine : 0;
            EXPECT_EQ(last, c.refused[i].last) << "line " << refusals[i].Line;
            EXPECT_EQ(refusals[i].Reason, c.refused[i].reason) << "line " << refusals[i].Line;
        }
        std::vector<std::string> changed;
        for (const TDataFileRepair& r : repairs)
            if (!r.Column.empty()) changed.push_back(r.Column + " " + r.Text);
        EXPECT_EQ(changed, c.changed);
    }

    static std::string Listing(const std::vector<TAnalysisRead>& Got, const std::vector<TDataFileRefusal>& Refusals) {
        std::string s = "\n  read:";
        for (const TAnalysisRead& a : Got)
            s += " [" + a.name + " " + std::to_string(a.SiO2) + " " + std::to_string(a.FeO) + " " +
                 std::to_string(a.MgO) + " " + std::to_string(a.CaO) + "]";
        for (const TDataFileRefusal& r : Refusals)
            s += "\n  refused " + std::to_string(r.Line) + "-" + std::to_string(r.LastLine) + ": " + r.Reason;
        return s;
    }

    TWindowLinkRecorder link;
    TScopedWindowLink scoped{link};
    ScratchDir dir;
};

const std::string Notes = "Name,Notes,SiO2,FeO,MgO,CaO\n";

// Why lines whose first holds a ditto mark that may open a spreadsheet's cell
// are refused.
std::string DittoCell(int Line) {
    return "it reads two ways: as one record whose cell opens at the quote before the delimiter on line " +
           std::to_string(Line) + ", and with that quote a ditto mark";
}

}  // namespace

// What a spreadsheet writes loads as it wrote it: a cell may hold the
// delimiter, quotes, line breaks at its start or end, and a mark beside a
// note of two lines.
TEST_F(DataFileRule, ASpreadsheetsRecordLoadsAsItWasWritten) {
    const std::vector<TCase> cases = {
        {"a note that holds a quote at its start (\"\" then text: no cell, read with its quotes as characters)",
         Notes + "S1,\"\"x,50,9,8,11\n", {{"S1", 50, 9, 8, 11}}, {}},
        {"a note that ends with a line break", Notes + "A1,\"glassy\n\",50,9,8,11\n", {{"A1", 50, 9, 8, 11}}, {}},
        {"a mark of a value not determined beside a note of two lines",
         "Name,SiO2,FeO,Comment,MgO,CaO,K2O\nA1,50.1,9.1,\"pit 3\nrim\",8.1,11.1,n.d.\n",
         {{"A1", 50.1, 9.1, 8.1, 11.1}}, {}, {"K2O n.d."}},
        // Read alone, the cell's last line is a row named rim, as a typist's
        // line with an inch mark or a ditto mark is (below).
        {"a later line of the cell holds the delimiter", Notes + "S1,\"Etna\nrim, grain\",50,9,8,11\n", {},
         {{2, 3, "it reads two ways: as one record its Name is S1; line 3 by itself gives it rim"}}},
        // Read with its quotes as characters, the locality's last line is a
        // row whose name is the record's, quoted.
        {"a locality of two lines before a name quoted whole", "Locality,SiO2,FeO,Name,MgO,CaO\n\"Hekla\nrim\",50,9,\"S3\",8,11\n",
         {{"S3", 50, 9, 8, 11}}, {}},
        {"a name whose first line is empty", "Name,SiO2,FeO,MgO,CaO\n\"\nS1\",50.1,9.1,8.1,11.1\n",
         {{"S1", 50.1, 9.1, 8.1, 11.1}}, {}},
        {"a name that holds the delimiter before an empty cell",
         "Name,Locality,Na2O,SiO2,FeO,MgO,CaO\n\"S1, Etna\",,3.1,50,9,8,11\n", {{"S1, Etna", 50, 9, 8, 11}}, {}},
        {"a name that ends with a line break", "Notes,SiO2,CaO,FeO,MgO,Name\nx,50,11,9,8,\"S6 rim\n\"\n",
         {{"S6 rim ", 50, 9, 8, 11}}, {}},
        // A record of nothing but an empty cell is passed over, and one too
        // short for an analysis is refused as such, over lines as on one.
        {"an empty cell quoted over two lines, alone", Notes + "S1,x,50,9,8,11\n\"\n\"\nS2,y,51,9,8,12\n",
         {{"S1", 50, 9, 8, 11}, {"S2", 51, 9, 8, 12}}, {}},
        {"a cell of two lines, alone and too short", Notes + "S1,x,50,9,8,11\n\"a\nb\"\n", {{"S1", 50, 9, 8, 11}},
         {{3, 4, "the line is too short"}}},
        {"a cell quoted at the end of a line opens one, not closes the cell a typist's quote left open",
         "CaO,Locality,MgO,SiO2,FeO,Name\n11,Etna,8,50,9,\"S1\n12,\"\nrim\",8,51,9,S2\n",
         {{"\"S1", 50, 9, 8, 11}, {"S2", 51, 9, 8, 12}}, {}},
    };
    for (const TCase& c : cases) Check(c);
}

// A typist's quotes are characters: ditto marks, inch marks, a stray opening
// quote that nothing closes, and lines that a quote would join but each of
// which is an analysis by itself.
TEST_F(DataFileRule, ATypistsQuotesAreCharacters) {
    const std::vector<TCase> cases = {
        {"ditto marks", "Name,Locality,SiO2,FeO,MgO,CaO\nS1,Kilauea,50,9,8,11\nS2,\",51,9,8,12\nS3, \" ,52,9,8,13\n",
         {{"S1", 50, 9, 8, 11}, {"S2", 51, 9, 8, 12}, {"S3", 52, 9, 8, 13}}, {}},
        {"a stray opening quote that nothing closes, on the last line",
         "Name,Locality,SiO2,FeO,MgO,CaO\nS0,Etna,49,9,8,10\nS1,\"Mauna Loa,50.1,9.1,8.1,11.1\n",
         {{"S0", 49, 9, 8, 10}, {"S1", 50.1, 9.1, 8.1, 11.1}}, {}},
        {"two quotes of a typist, the first closed with text after it",
         "Name,SiO2,FeO,MgO,CaO,Notes\n\"S1 glassy,50.1,9.1,8.1,11.1,\"glassy\n",
         {{"\"S1 glassy", 50.1, 9.1, 8.1, 11.1}}, {}},
        // With a cell quoted whole beside it, a typist's quote at the name
        // leaves the line as it stands: it has the header's fields, and the
        // name joined with the next field would not.
        {"a typist's quote at the name, and a note quoted whole that holds the delimiter",
         "Name,MgO,Notes,Host,SiO2,FeO,CaO\n\"S4,8.1,\"vein,\",50.1,9.1,11.1\n", {{"\"S4", 50.1, 9.1, 8.1, 11.1}},
         {}},
        // Joined with the next field, S2's name would leave the row text
        // beyond the named fields where the other rows have two fields more.
        {"a typist's quote at the name, in a file whose rows hold two fields beyond the header's",
         "Name,SiO2,FeO,MgO,CaO\nS1,50,9,8,11,a,b\n\"S2 glass,51,9,8,12,13,d\nS3,52,9,8,13,e,f\n",
         {{"S1", 50, 9, 8, 11}, {"\"S2 glass", 51, 9, 8, 12}, {"S3", 52, 9, 8, 13}},
         {}},
        {"a cell that a spreadsheet reads short of the header's fields",
         "Name,Locality,SiO2,FeO,MgO,CaO,Notes\nS1,\"glassy,50.1,9.1,8.1,11.1,\"\n", {{"S1", 50.1, 9.1, 8.1, 11.1}},
         {}},
        {"two inch marks, Tab", "Name\tLocality\tSiO2\tFeO\tMgO\tCaO\tNotes\nKI-3 2\" rim\tEtna\t50.1\t11.0\t7.9\t11.1\tbubble 2\" wide\n",
         {{"KI-3 2\" rim", 50.1, 11.0, 7.9, 11.1}}, {}},
        {"a stray quote that an inch mark closes five lines on, every line an analysis",
         "Name,SiO2,FeO,MgO,CaO,Notes\nS1,50,9,8,11,\"glassy\nS2,51,9,8,12,ok\nS3,52,9,8,13,\nS4,53,9,8,14,x\n"
         "S5,54,9,8,15,core 5\"\n",
         {{"S1", 50, 9, 8, 11}, {"S2", 51, 9, 8, 12}, {"S3", 52, 9, 8, 13}, {"S4", 53, 9, 8, 14}, {"S5", 54, 9, 8, 15}},
         {}},
        {"a line that closes one cell and opens another",
         "Name,Locality,SiO2,FeO,MgO,CaO\n\"MI-1,Kilauea,50,9,8,11\nS2 5\",\",51,9,8,12\n",
         {{"\"MI-1", 50, 9, 8, 11}, {"S2 5\"", 51, 9, 8, 12}}, {}},
    };
    for (const TCase& c : cases) Check(c);

    // A stray quote makes the reader look for its closing quote as far as the
    // next quote, which is a stray one too, hundreds of lines on: the lines so
    // read ahead are taken one by one, and again after the next stray quote.
    TCase far{"stray quotes hundreds of lines apart", Notes, {}, {}};
    for (int i = 1; i <= 400; ++i) {
        const std::string name = "S" + std::to_string(i);
        const bool stray = i == 1 || i == 150 || i == 320;
        far.text += name + "," + (stray ? "\"glassy" : "rim") + ",50," + std::to_string(1 + i % 9) + ",8," +
                    std::to_string(10 + i % 7) + "\n";
        far.read.push_back({name, 50, static_cast<double>(1 + i % 9), 8, static_cast<double>(10 + i % 7)});
    }
    Check(far);
}

// Where the text reads two ways that give other values, the lines are
// refused, and the reason says which ways.
TEST_F(DataFileRule, TextThatReadsTwoWaysIsRefusedWithItsReason) {
    const std::vector<TCase> cases = {
        // On a line of too few fields to be a row, a quote before the
        // delimiter opens the cell a spreadsheet writes for a text that begins
        // with it, or is a typist's ditto mark on a line left unfinished: the
        // lines up to the quote that would close the cell read two ways.
        {"a note of two lines that begins with the delimiter",
         Notes + "S1,\", see S2\nrim\",50.1,9.1,8.1,11.1\nS2,x,50.2,9.2,8.2,11.2\n", {{"S2", 50.2, 9.2, 8.2, 11.2}},
         {{2, 3, DittoCell(2)}}},
        {"a name of two lines that begins with the delimiter", Notes + "\", S1\nrim\",glass,50.1,9.1,8.1,11.1\n", {},
         {{2, 3, DittoCell(2)}}},
        // Read with a ditto mark, line 3 is a row without the Al2O3 of line 2.
        {"a note of the delimiter over two lines, a value before it on a line of too few fields",
         "Al2O3,Notes,SiO2,FeO,MgO,CaO,Name\n15.1,\",\n,\",50.1,9.1,8.1,11.1,S1\n", {}, {{2, 3, DittoCell(2)}}},
        // Read as a spreadsheet's cell, the row's values are S9's.
        {"a line left unfinished after a ditto mark, then a row with a ditto mark",
         "Name,Locality,SiO2,FeO,MgO,CaO\nS1,Etna,50.1,9.1,8.1,11.1\nS9,\",\nS3,\",50.3,9.3,8.3,11.3\n",
         {{"S1", 50.1, 9.1, 8.1, 11.1}}, {{3, 4, DittoCell(3)}}},
        // Read as a spreadsheet's cell, the values of a row short by one
        // would be S9's.
        {"a line left unfinished after a ditto mark, then a row short by one with an inch mark",
         "Name,Locality,SiO2,FeO,MgO,CaO\nS9,\",\nEtna 2\",50.3,9.3,8.3,11.3\n", {}, {{2, 3, DittoCell(2)}}},
        // A line without quotes that is a whole row is read by itself, as in
        // any record.
        {"a note that begins with the delimiter and holds an analysis line",
         Notes + "S1,\", pasted:\nS9,x,50.9,9.9,8.9,11.9\nend\",50.1,9.1,8.1,11.1\n", {{"S9", 50.9, 9.9, 8.9, 11.9}},
         {{2, 4, DittoCell(2)}}},
        // Only the first line's ditto mark opens a cell: the row after the
        // one that closes it reads by itself.
        {"a line left unfinished after a ditto mark, then rows with ditto marks",
         "Name,Locality,Notes,SiO2,FeO,MgO,CaO\nS1,\",\nS2,\",\",50.2,9.2,8.2,11.2\nS3,\",\",50.3,9.3,8.3,11.3\n",
         {{"S3", 50.3, 9.3, 8.3, 11.3}}, {{2, 3, DittoCell(2)}}},
        {"two ditto marks that read as one quoted cell, a word after the values",
         "Name;SiO2;FeO;Notes;Locality;MgO;CaO;Na2O\nA1;45;8;\"; \" ;6;10;2;x\n", {},
         {{2, 0, "it has 9 fields where the header has 8"}}, {}, ';'},
        // A spreadsheet's reading closes the name's quote at the ditto mark and
        // is short; every quote a character, the name may hold the delimiter.
        {"a typist's quote that opens a name holding the delimiter, a ditto mark after, lines ending with it",
         "Name,TiO2,SiO2,FeO,MgO,CaO,Notes,Locality\nS1,1.0,50.0,9.0,8.0,11.0,ok,Etna,\n"
         "\"S3 Kilauea, 2,1.1,50.1,9.1,8.1,11.1, \" ,\n",
         {{"S1", 50, 9, 8, 11}},
         {{3, 0,
           "it reads two ways: with every quote a character, its TiO2 is 2; with every quote a character and with "
           "fields 1 and 2 one cell quoted by hand, it is 1.1"}}},
        {"a quoted cell that holds the delimiter in a row long by one, a word in a value column",
         "Name,SiO2,FeO,Locality,Notes,MgO,CaO,K2O\nA5,45,8,\"Mauna Loa,\",6,10,0.5,x\n", {},
         {{2, 0, "its K2O value \"x\" is not a number"}}},
        {"a name quoted whole that holds the delimiter in a row short by one",
         "Name,Locality,TiO2,SiO2,FeO,MgO,CaO,Notes\n\"A1, Kilauea\",,1.1,45.1,8.1,6.1,10.1\n", {},
         {{2, 0,
           "it reads two ways: with every quote a character, its TiO2 is nothing; as a spreadsheet writes quotes and "
           "with a field left out, it is 1.1"}}},
        {"a typist's quote that opens a cell holding the delimiter, in every row of a file whose lines end with it",
         "Sample,TiO2,CaO,MgO,FeO,SiO2,Notes,\n\"S1 Etna, 40,1.1,2.1,3.1,4.1,50.1,glassy,\n"
         "\"S3 Hekla, 2,1.3,2.3,3.3,4.3,50.3,ok,\n",
         {},
         {{2, 0,
           "it reads two ways: as it stands, its TiO2 is 40; with fields 1 and 2 one cell quoted by hand, it is 1.1"},
          {3, 0,
           "it reads two ways: as it stands, its TiO2 is 2; with fields 1 and 2 one cell quoted by hand, it is 1.3"}}},
        // Joined with the next field, the host leaves a row short by one,
        // whatever field it lacks: refused, though here every reading that
        // fits gives the same values.
        {"a typist's quote on the host beside a note a spreadsheet quoted, in a row of the named fields",
         "Name,SiO2,FeO,MgO,CaO,Host,Notes\nS1,50,9,8,11,\"ol x,\"glassy, rim\"\nS2,51,9,8,12,ol,ok\n",
         {{"S2", 51, 9, 8, 12}},
         {{2, 0,
           "it reads two ways: as it stands, and with fields 6 and 7 one cell quoted by hand, a row with a field too "
           "few (which one, no reader can tell)"}}},
        {"a typist's quote that opens a name holding the delimiter",
         "CaO\tFeO\tMgO\tSiO2\tLocality\tName\n11\t9\t8\t50\t\"Etna\t rim\tS1\n12\t9\t8\t51\t\"Hekla\t vent\tS2\n", {},
         {{2, 0,
           "it reads two ways: as it stands, its Name is rim; with fields 5 and 6 one cell quoted by hand, it is S1"},
          {3, 0,
           "it reads two ways: as it stands, its Name is vent; with fields 5 and 6 one cell quoted by hand, it is S2"}}},
        {"a line without quotes in a note: it loads, the record does not",
         "Name,SiO2,FeO,MgO,CaO,Notes\nS1,50,9,8,11,\"pasted:\nS2,51,9,8,12,\nok\"\n", {{"S2", 51, 9, 8, 12}},
         {{2, 4, "it reads two ways: as one record, and line 3 by itself, which has no quote"}}},
        {"a stray quote closed by the inch mark of a row whose own note runs over lines",
         "Name,SiO2,CaO,Locality,Al2O3,MgO,FeO,Notes\nA1,45.1,10.1,\"Mauna Loa,14.1,6.1,8.1,\n"
         "A2,45.2,10.2,pit 3\",14.2,6.2,8.2,\"a,b\nc,d\"\nA3,45.3,10.3,Kil,14.3,6.3,8.3,\n",
         {{"A3", 45.3, 8.3, 6.3, 10.3}},
         {{2, 4, "it reads two ways: as one record its Al2O3 is 14.2; as rows of their own, line 2 gives it 14.1"}}},
        // A heading or a comment between a typist's stray quote and the quote
        // that would close it is no row, and joins none: read as one record,
        // S2's SiO2 would stand beside S3's other values.
        {"a stray quote closed by a ditto mark two lines on, a heading between",
         "Name,SiO2,Notes,FeO,MgO,CaO\nBasalts\nS1,50,glassy,9,8,11\nS2,51,\"fresh glass,9,8,12\nAndesites\n"
         "S3,52,\",9.3,8.3,13\nS4,53,\",9,8,14\n",
         {{"S1", 50, 9, 8, 11}, {"S4", 53, 9, 8, 14}},
         {{2, 0, "it has 1 field where the header has 6"},
          {4, 6, "it reads two ways: as one record its FeO is 9.3; as rows of their own, line 4 gives it 9"}}},
        {"a stray quote closed by a ditto mark two lines on, a comment holding the delimiter between",
         "Name,SiO2,Notes,FeO,MgO,CaO\nS1,50,\"altered,9,8,11\nsecond batch, 2004\nS3,52,\",9.3,8.3,13\n", {},
         {{2, 4, "it reads two ways: as one record its FeO is 9.3; as rows of their own, line 2 gives it 9"}}},
        {"a stray quote in the last column closed by a word two lines on, a comment between",
         "Name,SiO2,FeO,MgO,CaO,Notes\nS1,50,9,8,11,\"weathered\nsecond batch\nS3,52,9.3,8.3,13,dusty\"\n"
         "S4,53,9,8,14,x\n",
         {{"S4", 53, 9, 8, 14}},
         {{2, 4, "it reads two ways: as one record its SiO2 is 50; as rows of their own, line 4 gives it 52"}}},
        {"a stray quote closed by a ditto mark two lines on, a heading of doubled quotes between",
         "Name,SiO2,Notes,FeO,MgO,CaO\nS1,50,\"altered,9,8,11\n\"\"Old\"\" flow\nS3,52,\",9.3,8.3,13\n", {},
         {{2, 4, "it reads two ways: as one record its FeO is 9.3; as rows of their own, line 2 gives it 9"}}},
        // A typist's line left unfinished with a stray quote, then a row whose
        // ditto or inch mark would close it: read as one record, the row's
        // values would load under the first line's name, or beside its own.
        {"a line left unfinished with a stray quote, then a row with a ditto mark",
         Notes + "KL-1,\"fresh glass\nKL-2,\",50.2,9.2,8.2,11.2\nKL-3,ok,50.3,9.3,8.3,11.3\n",
         {{"KL-3", 50.3, 9.3, 8.3, 11.3}},
         {{2, 3, "it reads two ways: as one record its Name is KL-1; line 3 by itself gives it KL-2"}}},
        {"a line left unfinished with a stray quote, then a row with an inch mark, Tab",
         "Name\tNotes\tSiO2\tFeO\tMgO\tCaO\nKL-1\t\"fresh glass\nKL-2\tvesicle 2\"\t50.2\t9.2\t8.2\t11.2\n", {},
         {{2, 3, "it reads two ways: as one record its Name is KL-1; line 3 by itself gives it KL-2"}}},
        {"a line left unfinished with a stray quote among the values, then a row with an inch mark",
         "Name,SiO2,FeO,Notes,MgO,CaO\nKL-1,50.1,9.1,\"fresh glass\nKL-2,50.2,9.2,vesicle 2\",8.2,11.2\n", {},
         {{2, 3, "it reads two ways: as one record its SiO2 is 50.1; line 3 by itself gives it 50.2"}}},
        // The name's last line holds the delimiter: read alone, the line is a
        // row named S2 rim.
        {"a line left unfinished with a stray quote on the name, then a row with an inch mark and no locality",
         "Locality,Name,SiO2,FeO,MgO,CaO\nEtna,\"Kilauea\n,S2 rim\",50,9,8,11\n", {},
         {{2, 3, "it reads two ways: as one record its Name is Kilauea ,S2 rim; line 3 by itself gives it S2 rim\""}}},
        {"the same in a Tab file, the row's locality left empty before the name's inch mark",
         "Locality\tName\tFeO\tMgO\tCaO\tSiO2\ncore\t\"basalt\n\tS5 rim\"\t9\t8\t11\t50\n", {},
         {{2, 3, "it reads two ways: as one record its Name is basalt \tS5 rim; line 3 by itself gives it S5 rim\""}}},
        // Read with its quotes as characters, the second line is a row named
        // KL-2 5" with a host quoted by hand and a ditto mark for its note.
        {"a line left unfinished with a stray quote, then a row with an inch mark and quotes of a typist",
         "Name,Host,Notes,SiO2,FeO,MgO,CaO\nKL-1,\"core\nKL-2 5\",\"pit, \" ,50,9,8,11\n", {},
         {{2, 3, "it reads two ways: as one record its Name is KL-1; line 3 by itself gives it KL-2 5\""}}},
        // Read with the record after the cell its ditto mark closes, the
        // second line is a row named S2, whose note runs over lines.
        {"a line left unfinished with a stray quote, then a row with a ditto mark whose note runs over lines",
         "Name,Locality,SiO2,FeO,Notes,MgO,CaO\nHekla,\"core\nS2,\",50,9,\"pit\nrim, glass\",8,11\n", {},
         {{2, 4, "it reads two ways: as one record its Name is Hekla; as rows of their own, lines 3\u20134 give it S2"}}},
        {"a spreadsheet's note of three lines in the last column", "Name,SiO2,FeO,MgO,CaO,Notes\n"
         "S1,50,9,8,11,\"glassy\nwith plag\nrim\"\nS2,51,9,8,12,x\n",
         {{"S1", 50, 9, 8, 11}, {"S2", 51, 9, 8, 12}}, {}},
        // A line of the note without quotes that lacks the values no analysis
        // lacks is no row of its own.
        {"a spreadsheet's note of three lines whose middle line is a heading and delimiters",
         "Name,SiO2,FeO,MgO,CaO,Notes\nS1,50,9,8,11,\"see below\nGroup 2,,,,,\nend\"\nS2,51,9,8,12,x\n",
         {{"S1", 50, 9, 8, 11}, {"S2", 51, 9, 8, 12}}, {}},
        {"a record whose lines may be rows, one of which does not fit",
         "Name;Al2O3;FeO;SiO2;MgO;CaO;TiO2;Na2O\n\"S1 x; 1959;;3.1;4.1;5.1;vein;6.1;7.1;8.1\n\";2.2;3.2;4.2;5.2;6.2;7.2;bdl\n",
         {}, {{2, 3, "it reads two ways: as one record, and as rows of their own, line 2 one of them"}}, {}, ';'},
        // A spreadsheet's name "S6, rim" and a line break, or a typist's
        // stray quote before S6 and the text rim beyond the header's fields.
        {"a name that holds the delimiter and ends with a line break, on a line that may be a row",
         "Notes,SiO2,CaO,FeO,MgO,Name\nx,50,11,9,8,\"S6, rim\n\"\n", {},
         {{2, 3, "it reads two ways: as one record its Name is S6, rim; as rows of their own, line 2, read with field 6 typed in, gives it rim"}}},
        // A spreadsheet's name of a line of delimiters between two line
        // breaks, or a ditto mark for a name, a blank line, and the opening
        // quote of a record to come.
        {"a name that opens at the end of a line that may be a row and holds a later line",
         "Notes,SiO2,CaO,FeO,MgO,Name\nx,50,11,9,8,\"\n,,,,,\n\"\n", {},
         {{2, 4, "it reads two ways: as one record its Name is ,,,,,; as rows of their own, line 2 gives it \""}}},
        // A spreadsheet's name of a heading between two line breaks, or a
        // typist's ditto mark for the name, a heading, and a line of a quote:
        // read with the record up to it, the line that opens the name gives
        // another name.
        {"a ditto mark for the name on the line that closes a cell, then a heading and a line of a quote",
         "SiO2,FeO,Locality,MgO,CaO,Name\n50,9,\"Etna\nrim\",8,11, \"\nglass, vein\n\"\n51,9,ok,8,12,S2\n",
         {{"S2", 51, 9, 8, 12}},
         {{2, 5, "it reads two ways: as one record its Name is glass, vein; as rows of their own, lines 2\u20133 give it \""}}},
        {"a value of two lines", "Name,SiO2,FeO,MgO,CaO\nS1,\"50\n.5\",9,8,11\nS2,51,9,8,12\n", {{"S2", 51, 9, 8, 12}},
         {{2, 3, "its SiO2 value \"50 .5\" is not a number"}}},
        {"a record shorter than the header", "Name,SiO2,FeO,MgO,CaO,Notes\nS1,50,9,\"a\nb\",11\n", {},
         {{2, 3, "it has 5 fields where the header has 6"}}},
        // A line of nothing but a quote may end a row: with it, every line of
        // the record may be a row, and line 3 gives other values.
        {"a name cell opened by a ditto mark and closed by a line of nothing but a quote",
         "SiO2,FeO,MgO,CaO,Notes,Name\n50,9,8,11,ok,\"\nbasalt,51,9,8,12,pit,S6\n\"\n52,9,8,13,ok,S7\n",
         {{"S7", 52, 9, 8, 13}},
         {{2, 4, "it reads two ways: as one record its SiO2 is 50; as rows of their own, line 3, read with field 1 typed in, gives it 51"}}},
        {"a word in a value column of a line with quotes; the same without quotes loads",
         "Name,SiO2,FeO,MgO,CaO,K2O\n\"S1, rim\",50,9,8,11,glass\nS2,51,9,8,12,glass\n", {{"S2", 51, 9, 8, 12}},
         {{2, 0, "its K2O value \"glass\" is not a number"}}, {"K2O glass"}},
    };
    for (const TCase& c : cases) Check(c);
}

// Marks of values not determined read as nothing, the same in every column,
// and are listed; a number written with the other decimal mark is refused.
TEST_F(DataFileRule, MarksReadAsNothingAndTheOtherDecimalMarkIsRefused) {
    for (const char* mark : {"bdl", "NaN", "n/d", "b.d", "n.d.", "<0.01", "-"}) {
        Check({std::string("a file whose lines end with the delimiter, the mark ") + mark +
                   " beside a bare number in a column read as text",
               "Name,SiO2,FeO,MgO,CaO,Cu,FeOt\nS1,50,9,8,11," + std::string(mark) + ",1.5,\nS2,51,9,8,12,0.6,1.4,\n",
               {{"S1", 50, 9, 8, 11}, {"S2", 51, 9, 8, 12}},
               {},
               {"Cu " + std::string(mark)}});
    }
    const std::vector<TCase> cases = {
        {"<0.01 in a middle column and in the last", "Name,SiO2,K2O,FeO,MgO,CaO,P2O5\nS1,50,<0.01,9,8,11,<0.01\n",
         {{"S1", 50, 9, 8, 11}}, {}, {"K2O <0.01", "P2O5 <0.01"}},
        {"a decimal point where the decimal comma is set, Tab",
         "Name\tSiO2\tFeO\tMgO\tCaO\nS1\t48.7\t9\t8\t11\nS2\t48,5\t9\t8\t12\n", {{"S2", 48.5, 9, 8, 12}},
         {{2, 0,
           "its SiO2 value \"48.7\" is written with a decimal point, and the decimal separator set in the options is "
           "a comma"}},
         {}, ',', ','},
        {"a decimal comma where the decimal point is set, Tab", "Name\tSiO2\tFeO\tMgO\tCaO\nS1\t48,7\t9\t8\t11\n", {},
         {{2, 0,
           "its SiO2 value \"48,7\" is written with a decimal comma, and the decimal separator set in the options is "
           "a point"}}},
    };
    for (const TCase& c : cases) Check(c);
}

// Fields beyond the header's load only where every line that loads has as
// many; where lines end with the delimiter, a line that may lack a cell, and
// one that may hold a field typed in, are refused.
TEST_F(DataFileRule, FieldsBeyondTheHeadersLoadOnlyWhereEveryLineHasAsMany) {
    const std::vector<TCase> cases = {
        {"a column the header does not name", "Name,SiO2,FeO,MgO,CaO\nS1,50,9,8,11,7\nS2,51,9,8,12,8\n",
         {{"S1", 50, 9, 8, 11}, {"S2", 51, 9, 8, 12}}, {}},
        {"every line ends with the delimiter", "Name,SiO2,FeO,MgO,CaO\nS1,50,9,8,11,\nS2,51,9,8,12,\n",
         {{"S1", 50, 9, 8, 11}, {"S2", 51, 9, 8, 12}}, {}},
        {"one line ends with the delimiter", "Name,SiO2,FeO,MgO,CaO\nS1,50,9,8,11\nS2,51,9,8,12,\n",
         {{"S1", 50, 9, 8, 11}},
         {{3, 0, "it has 6 fields where the header has 5 (a number with a decimal comma, or a delimiter at the end of "
                 "the line?)"}}},
        {"a row that lacks a cell where the lines end with the delimiter",
         "Name,SiO2,FeO,MgO,CaO,K2O\nS1,50,9,8,11,0.5,\nS2,51,9,8,12,0.6,\nS3,9,8,13,0.7,\n",
         {{"S1", 50, 9, 8, 11}, {"S2", 51, 9, 8, 12}},
         {{4, 0, "it has 6 fields where another line ends with the delimiter (a cell left out?)"}}},
        {"a word typed in before the values of a row that lacks its delimiter at the end",
         "Name,SiO2,FeO,MgO,CaO,K2O\nS1,50,9,8,11,0.5,\nS2,Kilauea,51,9,8,12,\nS3,52,9,8,13,0.7,\n",
         {{"S1", 50, 9, 8, 11}, {"S3", 52, 9, 8, 13}},
         {{3, 0, "it has 7 fields where the header has 6, and read with its SiO2 \"Kilauea\" as a field typed in, the "
                 "line is a row long by one that gives its values other columns"}}},
        {"a word typed in before a text column, the last value pushed beyond the header's fields",
         "Name,Host,K2O,SiO2,FeO,MgO,CaO\nS1,ol,0.5,50,9,8,11,\nS2,x,,0.6,51,9,8,12\nS3,cpx,0.7,52,9,8,13,\n",
         {{"S1", 50, 9, 8, 11}, {"S3", 52, 9, 8, 13}},
         {{3, 0, "it has 8 fields where the header has 7, and read with its Host \"x\" as a field typed in, the line "
                 "is a row long by one that gives its values other columns"}}},
        // The column beyond the header is no column where a line refused has
        // another count: a note typed with the delimiter in it, the name a
        // column off.
        {"a note holding the delimiter on every line that loads, a line of another count refused",
         "SiO2,FeO,MgO,CaO,Notes,Name\n50,9,8,11,pit, rim,S1\n51,9,8,12,glass, core,S2\n52,9,8,13,S3\n",
         {},
         {{2, 0, "it has 7 fields where the header has 6 (a number with a decimal comma?)"},
          {3, 0, "it has 7 fields where the header has 6 (a number with a decimal comma?)"},
          {4, 0, "it has 5 fields where the header has 6"}}},
        // Nor where a record reads two ways: as rows of their own, its lines
        // have other counts.
        {"a note holding the delimiter on every line that loads, a record of three lines that reads two ways",
         "SiO2,FeO,MgO,CaO,Notes,Name\n50,9,8,11,pit, rim,S1\n51,9,8,12,glass,\"S2\n52,9,8,13,ash\n53,9,8,14,\" ,S4\n"
         "54,9,8,15,glass, core,S5\n",
         {},
         {{2, 0, "it has 7 fields where the header has 6 (a number with a decimal comma?)"},
          {3, 5, "it reads two ways: as one record its SiO2 is 51; as rows of their own, line 4, read with a field left out, gives it 52"},
          {6, 0, "it has 7 fields where the header has 6 (a number with a decimal comma?)"}}},
        {"a note holding the delimiter on every line that loads, a line that may hold a field typed in",
         "SiO2,FeO,MgO,CaO,Notes,Name\n50,9,8,11,pit, rim,S1\n51,ash,9,8,12,glass,S2\n52,9,8,13,glass, core,S3\n",
         {},
         {{2, 0, "it has 7 fields where the header has 6 (a number with a decimal comma?)"},
          {3, 0, "it has 7 fields where the header has 6, and read with its FeO \"ash\" as a field typed in, the line "
                 "is a row long by one that gives its values other columns"},
          {4, 0, "it has 7 fields where the header has 6 (a number with a decimal comma?)"}}},
        // A line that ends with the delimiter shows that a row whose last cell
        // is empty may lack a cell, even where it is refused itself; where a
        // typist's quote of it may hold that delimiter, it shows nothing.
        {"a line of one field more that ends with the delimiter, refused, beside a row whose last cell is empty",
         "Name,SiO2,FeO,MgO,CaO,Notes\nS1,50,9,8,11,ok,\nS2,51,9,8,12,\nS3,52,9,8,13,glass\n",
         {{"S3", 52, 9, 8, 13}},
         {{2, 0, "it has 7 fields where the header has 6 (a number with a decimal comma, or a delimiter at the end of "
                 "the line?)"},
          {3, 0, "it has 6 fields where another line ends with the delimiter (a cell left out?)"}}},
        {"a row that lacks a cell and ends with the delimiter, beside the one line that also ends so",
         "Name,SiO2,FeO,MgO,CaO,Na2O,K2O\nS1,50,9,8,11,3,1,\nS2,51,9,8,12,0.6,\n", {},
         {{2, 0, "it has 8 fields where the header has 7 (a number with a decimal comma, or a delimiter at the end of "
                 "the line?)"},
          {3, 0, "it has 7 fields where another line ends with the delimiter (a cell left out?)"}}},
        {"a line that ends with the delimiter, which a typist's quote of it may hold, beside a row whose last cell "
         "is empty",
         "Name,SiO2,FeO,MgO,CaO,Notes\nS1,50,9,8,11,\"pit,\nS2,51,9,8,12,\n",
         {{"S2", 51, 9, 8, 12}},
         {{2, 0, "it has 7 fields where the header has 6 (a number with a decimal comma, or a delimiter at the end of "
                 "the line?)"}}},
        // A line whose text beyond the header is refused lends another no count.
        {"a line that ends with the delimiter beside a line whose text beyond the header is refused",
         "Name,SiO2,FeO,MgO,CaO,Notes\nS1,50,9,8,11,glass,x\nS2,51,9,8,12,ok,\nS3,52,9,8\n", {},
         {{2, 0, "it has 7 fields where the header has 6 (a number with a decimal comma?)"},
          {3, 0, "it has 7 fields where the header has 6 (a number with a decimal comma, or a delimiter at the end of "
                 "the line?)"},
          {4, 0, "it has 4 fields where the header has 6"}}},
        // Where the header ends with the delimiter, text beyond its named
        // fields may be a field typed in: that line shows no delimiter at the
        // lines' end, and a word typed in before the name is not read as one
        // more line that ends so.
        {"a word typed in before the name, a line of text beyond the named fields, a header that ends with the "
         "delimiter",
         "SiO2,FeO,MgO,CaO,Name,Host,\n50,9,8,11,S1,ol,\n51,9,8,12,rim,S2,,\n52,9,8,13,S3,cpx,pit,\n",
         {},
         {{2, 0, "it has 7 fields where another line ends with the delimiter (a cell left out?)"},
          {3, 0, "it has 8 fields where the header has 7 (a number with a decimal comma, or a delimiter at the end of "
                 "the line?)"},
          {4, 0, "it has 8 fields where the header has 7 (a number with a decimal comma?)"}}},
        // A typist's quote that may hold a delimiter leaves a line's count in
        // doubt: it shows no delimiter at the lines' end.
        {"lines that end with the delimiter, each with a typist's quote that may hold one",
         "Sample|Host|TiO2|FeO|Al2O3|CaO|H2O|SiO2|MgO|Notes\n\"S1 basalt| ash|| 3.001|4.001|5.001|6.001|7.001|8.001|"
         "9.001|\n\"S2 pit| 3.5| \" |3.002|4.002|n.d.|6.002|7.002|8.002|9.002|\n",
         {},
         {{2, 0,
           "it reads two ways: as it stands, its TiO2 is nothing; with fields 1 and 2 one cell quoted by hand, it is "
           "3.001"},
          {3, 0, "it reads two ways: with every quote a character, its TiO2 is \"; as a spreadsheet writes quotes and "
                 "with a field left out, it is 3.002"}}},
        // Only a line that ends with the delimiter shows that the lines do: an
        // empty cell quoted over two lines does not.
        {"a row whose last cell is empty beside a record whose cell beyond the header is quoted over lines",
         "Name;MgO;CaO;FeO;K2O;SiO2;Locality\nS2;2;3;4;5;6;\nS4;2;3;4;5;6;Hohe;\" \n\"\n",
         {{"S2", 6, 4, 2, 3}},
         {{3, 4, "it has 8 fields where the header has 7 (a delimiter at the end of the line?)"}},
         {},
         ';'},
    };
    for (const TCase& c : cases) Check(c);
}
