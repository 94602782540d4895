// The result tables of a crystallisation run, written from a prepared worker
// state. The expected files are in tests/data/run/frac_*/ (worked out by
// make_frac_golden.py there).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/model_base.h"
#include "core/program_state.h"
#include "engine/frac_thread.h"
#include "run/frac_file_output.h"
#include "run/result_file.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;

namespace {

// Builds an analysis in atoms from a list in the order of the oxide list, with H, S- and Ni given
// apart. The list needs at least ElementsNo values, as it is indexed without a check; whatever is
// not given stays zero, O included, so callers set O themselves afterwards.
TAnalysis Atoms(std::string phase, std::string name, std::vector<double> val, double H, double S, double Ni) {
    TAnalysis a{};
    // Val counts from 1 and the list from 0, hence the shift by one.
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = val[static_cast<std::size_t>(i - 1)];
    a.Volatiles[vH].value = H;
    a.Volatiles[vSminus].value = S;
    a.Trace_elements[7].value = Ni;  // Ni
    a.Phase = std::move(phase);
    a.Name = std::move(name);
    return a;
}

// The oxygen that the oxides (FeO less the sulfide Fe) and H2O take.
double BalancedO(const TAnalysis& a) {
    // Oxygen atoms for one cation of each oxide, in the same order: 2 for SiO2, 1.5 for Al2O3, 0.5
    // for Na2O, 2.5 for P2O5. A change in the order of the oxides must be made here too.
    static const double n[] = {2, 2, 1.5, 1.5, 1, 1, 1, 1, 0.5, 0.5, 2.5, 1.5};
    double o = 0;
    for (int i = 1; i <= ElementsNo; ++i) {
        double x = a.Val[i];
        // Iron bound to sulfide takes no oxygen. In the melt of Fill, 0.140625 Fe less 0.001953125
        // S leaves 0.138671875 that counts as FeO.
        if (i == oFeO) x -= a.Volatiles[vSminus].value;
        o += x * n[i - 1];
    }
    // Each H takes half an O, as in H2O. Trace Ni is left out, so an analysis that is to balance
    // with its NiO gets one more O for each Ni from the caller.
    return o + 0.5 * a.Volatiles[vH].value;
}

// Prepares both halves of what the writer reads: the global Calc_ settings, which shape the
// headers, and the worker t, which supplies the rows. A test changes one or both, writes into the
// scratch folder and reads the tables back. Settings present in both halves have to be changed
// together, or the rows stop matching their header.
class FracFiles : public RunStateTest {
protected:
    void SetUp() override {
        RunStateTest::SetUp();
        olivineModel.name = "Ford et al. 1983";
        olivineModel.nameShort = "Ford83  ";
        sulfideModel.name = "Test sulfide";
        sulfideModel.nameShort = "TestSlf ";
        Calc_Fractionation_Models[phOlivine] = &olivineModel;
        Calc_Fractionation_Models[phSulfide] = &sulfideModel;
        // Shares are percentages here and fractions in t.Mineral_Options, so 100 goes with the 1
        // that Fill sets. The header functions take no worker and can see these values alone.
        Calc_SetofMineralOptions[phSulfide].Frac_Percent = 100;
        Calc_SetofMineralOptions[phFluid].Frac_Percent = 100;
        // The selection decides both the columns and the form of the blocks: with H or S-
        // selected, a block can be in element form instead of oxides.
        Selected_Volatiles = {vH, vSminus, vO};
        Selected_Traces = {7};
        // Each result file is this prefix plus an ending, such as "__.csv" for the main oxide
        // table and "__EL.csv" for the element table.
        Calc_Options.ExportFilePrefix = dir.file("T_FRAC");
        Calc_Options.OutputElementsToFiles = true;
        Calc_Options.OutputCumulateToFiles = true;
        Calc_Options.ReferenceBuffer = "QFM";
        Calc_Param.replenishment.Do_Recharge = true;
        Current_LgfO2 = -8.5;
        Melt_Density = 2.75;
        Melt_LnViscosity = 3.5;
        Fill(t);
    }

    // Sets the worker to one finished step. The contents are sums of powers of two, which doubles
    // hold exactly, so the oxygen balances below come out without round-off and any surplus or
    // deficit is one put there on purpose.
    static void Fill(TFracThread& t) {
        t.CurrentMineralNumber = phOlivine;
        t.melt_index = 0;
        TAnalysis melt = Atoms("Melt", "S1_Melt",
                               {0.75, 0.015625, 0.3125, 0.015625, 0.140625, 0.001953125, 0.25, 0.1875, 0.078125,
                                0.0078125, 0.00390625, 0.0009765625},
                               0.09375, 0.001953125, 0);
        // The balance is 2.70263671875, and 1e-14 is large enough to survive the addition. It
        // stands for the round-off of a real run, which must not show up in the table.
        melt.Volatiles[vO].value = BalancedO(melt) + 1e-14;  // written "0"
        TAnalysis erupted = melt;
        // The erupted melt gets a surplus of 0.015625 O, which tells its O column apart from that
        // of the melt it was copied from.
        erupted.Volatiles[vO].value += 0.015625;
        t.EruptedMeltComposition = erupted;
        // Set after the copy above, so the melt on the liquid line carries this flag and the
        // erupted melt does not.
        melt.Und[oCr2O3] = true;
        t.Current_Assemblage.Name = "S1";
        t.Current_Assemblage.Data = {melt};
        t.Current_Assemblage.Parameters.pressure.value = 1000;  // bar
        t.MagmaComposition = Atoms("Magma", "M1",
                                   {0.8125, 0.015625, 0.3125, 0.015625, 0.15625, 0.001953125, 0.3125, 0.1875,
                                    0.078125, 0.0078125, 0.00390625, 0.0009765625},
                                   0.09375, 0.0029296875, 0.000244140625);
        // One O for each Ni, then a surplus of 0.0078125.
        // ConversionReportsAreJoinedInDeveloperMode expects exactly that surplus in its report.
        t.MagmaComposition.Volatiles[vO].value = BalancedO(t.MagmaComposition) + 0.000244140625 + 0.0078125;
        t.CumulateComposition = Atoms("Melt", "C1", {0.5, 0, 0, 0, 0.09375, 0, 0.90625, 0, 0, 0, 0, 0}, 0,
                                      0.0009765625, 0.001953125);
        // The oxides and NiO would take 2.0009765625, so this is slightly short. It matters only
        // when the cumulate is converted to oxides; in element form the O is not checked against
        // them.
        t.CumulateComposition.Volatiles[vO].value = 2.0;
        TAnalysis olv = Atoms("Olivine", "O1", {0.5, 0, 0, 0, 0.1875, 0, 0.8125, 0, 0, 0, 0, 0}, 0, 0, 0.00244140625);
        olv.Volatiles[vO].value = BalancedO(olv);
        TAnalysis olc = Atoms("Olivine", "O2", {0.5, 0, 0, 0, 0.15625, 0, 0.84375, 0, 0, 0, 0, 0}, 0, 0, 0.0029296875);
        olc.Volatiles[vO].value = BalancedO(olc) + 0.0029296875;
        t.Phenocryst_Assemblage.Data = {olv};
        t.Cumulative_Assemblage.Data = {olc};
        // In kelvin; the tables give Celsius, here 1200.
        t.Temperature[phOlivine] = 1473.15;
        t.MineralInvolvedCurrent[phOlivine] = true;
        // The composition parameters are stored apart from the crystals' atoms and need not agree
        // with them: the held olivine has Mg/(Mg+Fe) = 0.8125, while the Kd of an excluded olivine
        // is worked out from this 0.9.
        t.MinCompParam_Phenocr[phOlivine] = 0.9;
        t.MinCompParam_Cumulate[phOlivine] = 0.91;
        t.per_eq[0] = 0.72;
        t.per_eq[phOlivine] = 0.032;
        t.per_eq[phSulfide] = 0.0008;
        t.per[phOlivine] = 0.04;
        t.Curr_Sys = 0.8;
        t.Total_Sys = 1.3;
        t.recharge_total_amount = 0.6;
        t.recharge_counter = 2;
        t.dNNO = 0.25;
        t.Mineral_Options[phSulfide].Frac_Percent = 1;
        t.Mineral_Options[phFluid].Frac_Percent = 1;
    }

    // The main headers have to be written before the first row. The files of single phases need no
    // such call, since PrintMineralFiles_Fr starts them itself. The second step checks that rows
    // are added to tables that already exist.
    void WriteTwoSteps() {
        WriteFracMainHeaders();
        for (int step = 0; step < 2; ++step) {
            out.PrintFileForExport(t);
            out.PrintMineralFiles_Fr(t);
        }
    }

    std::vector<std::string> MainLines() { return CrLfLines(ReadBytes(dir.file("T_FRAC__.csv"))); }
    // The field under the label in the main table's first row, "(none)" when
    // the header has no such label.
    std::string FirstRowField(const char* label) {
        const auto lines = MainLines();
        const auto header = Fields(lines.at(0), ',');
        const auto row = Fields(lines.at(1), ',');
        // For an unknown label the search ends at the header's size, which lies past the end of a
        // row as long as the header, and so gives "(none)".
        const auto i = static_cast<std::size_t>(std::find(header.begin(), header.end(), label) - header.begin());
        return i < row.size() ? row[i] : std::string("(none)");
    }

    ScratchDir dir;
    // Members rather than locals of SetUp, because Calc_Fractionation_Models keeps their addresses
    // while the test runs.
    TModel olivineModel, sulfideModel;
    TFracThread t;
    TFracFileOutput out;
};

struct Variant {
    const char* folder;
    char delimiter;
    char separator;
};

// GoogleTest finds this by overload and uses it to show the parameter; without it, the struct
// would be printed as raw bytes.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.folder; }

class FracGolden : public FracFiles, public ::testing::WithParamInterface<Variant> {};

TEST_P(FracGolden, TablesMatchTheWorkedFiles) {
    Calc_Options.CSV_Delimiter = GetParam().delimiter;
    Calc_Options.DecimalSeparator = GetParam().separator;
    // The writer converts private copies.
    const TAnalysis magma = t.MagmaComposition;
    const TAssemblage held = t.Phenocryst_Assemblage;
    WriteTwoSteps();
    // The writer gets t by reference, so a conversion done in place would change the next step of
    // the run. Comparing with the copies taken before writing catches that.
    EXPECT_EQ(t.MagmaComposition, magma);
    EXPECT_EQ(t.Phenocryst_Assemblage, held);
    // The magma's surplus O is there in this run too, but it is reported only in developer mode.
    EXPECT_EQ(t.NewLine_Print, "");

    const std::string folder = FixturePath(GetParam().folder);
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) written.push_back(e.path().filename().string());
    std::vector<std::string> expected;
    for (const auto& e : std::filesystem::directory_iterator(folder)) expected.push_back(e.path().filename().string());
    // A directory is listed in no set order, so both lists are sorted. Comparing whole lists
    // catches a file too many as well as one missing.
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
    for (const std::string& name : expected) {
        SCOPED_TRACE(name);
        // Comparing lines first shows which row differs; the comparison of bytes after it also
        // covers what splitting into lines could hide.
        EXPECT_EQ(CrLfLines(ReadBytes(dir.file(name))), CrLfLines(ReadBytes(folder + "/" + name)));
        EXPECT_EQ(ReadBytes(dir.file(name)), ReadBytes(folder + "/" + name));
    }
}

// The decimal comma is paired with ';', since with ',' between the fields a number would split in
// two.
INSTANTIATE_TEST_SUITE_P(Separators, FracGolden,
                         ::testing::Values(Variant{"frac_comma_point", ',', '.'},
                                           Variant{"frac_semicolon_comma", ';', ','}));

// Which blocks of the oxide table are in element form: the magma when the
// sulfide or the fluid keeps volatiles in it, the cumulate when they go there.
TEST_F(FracFiles, BlockFormsFollowTheSelectionAndTheFractionatedShares) {
    struct Case {
        std::vector<int> volatiles;
        double sulfidePercent, fluidPercent;
        bool magmaElement, cumulateElement;
    };
    // With one of H, C+, S- or S+ selected, the magma is in element form if either share is below
    // 100, and the cumulate if either is above 0. The third case has both: C+ is selected and the
    // fluid takes 100 %, yet the sulfide at 50 is enough to put the magma in element form.
    const Case cases[] = {
        {{vH, vSminus, vO}, 100, 100, false, true},
        {{vO}, 50, 0, false, false},      // no H, C+, S-, S+: all oxide
        {{vCplus}, 50, 100, true, true},
        {{vSplus}, 0, 0, true, false},
        {{}, 0, 0, false, false},
    };
    Calc_Options.CSV_Delimiter = ',';
    Calc_Options.DecimalSeparator = '.';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sulfidePercent);
        Selected_Volatiles = c.volatiles;
        Calc_SetofMineralOptions[phSulfide].Frac_Percent = c.sulfidePercent;
        Calc_SetofMineralOptions[phFluid].Frac_Percent = c.fluidPercent;
        // The same shares as fractions for the rows: 50 % is 0.5. Setting only the globals would
        // change the header and leave the rows in the old form.
        t.Mineral_Options[phSulfide].Frac_Percent = c.sulfidePercent / 100;
        t.Mineral_Options[phFluid].Frac_Percent = c.fluidPercent / 100;
        // Rows are added to a table already there, so the last case's file goes first and the
        // table has exactly a header and one row.
        std::filesystem::remove(dir.file("T_FRAC__.csv"));
        WriteFracMainHeaders();
        out.PrintFileForExport(t);
        const std::vector<std::string> lines = MainLines();
        ASSERT_EQ(lines.size(), 2u);
        const std::vector<std::string> header = Fields(lines[0], ',');
        EXPECT_EQ(header[0], c.magmaElement ? "   Si_magma" : " SiO2_magma");
        // The first label of the cumulate block is its silicon column, whose name shows the form
        // of the whole block.
        const auto cum = std::find_if(header.begin(), header.end(),
                                      [](const std::string& h) { return h.find("_cumulate") != std::string::npos; });
        ASSERT_NE(cum, header.end());
        EXPECT_EQ(*cum, c.cumulateElement ? "   Si_cumulate" : " SiO2_cumulate");
        EXPECT_EQ(Fields(lines[1], ',').size(), header.size());  // rows follow the header
    }
}

TEST_F(FracFiles, SulfideColumnsOfTheOxideTable) {
    Calc_Options.CSV_Delimiter = ',';
    Calc_Options.DecimalSeparator = '.';
    Selected_Volatiles = {vSminus, vO};
    Calc_SetofMineralOptions[phSulfide].Frac_Percent = 100;
    Calc_SetofMineralOptions[phFluid].Frac_Percent = 100;
    // Without trace columns the volatiles come straight after Cr2O3, which the searches below for
    // neighbouring labels rely on.
    Selected_Traces.clear();
    // Oxide cumulate: with a share of 0 for both the sulfide and the fluid.
    Calc_SetofMineralOptions[phSulfide].Frac_Percent = 0;
    Calc_SetofMineralOptions[phFluid].Frac_Percent = 0;
    const std::string header = FracMainHeader(false);
    // Magma in element form here (shares below 100); the melt in oxide form.
    EXPECT_NE(header.find(",FeS_ppm_Melt,  O_wt%_melt,"), std::string::npos);
    EXPECT_EQ(header.find("  S_ppm_melt"), std::string::npos);
    EXPECT_NE(header.find("Cr2O3_cumulate,  S_ppm_cumulate,  O_wt%_cumulate,"), std::string::npos);
    Calc_SetofMineralOptions[phSulfide].Frac_Percent = 100;
    Calc_SetofMineralOptions[phFluid].Frac_Percent = 100;
    // At 100 % for both, nothing volatile stays behind with the magma, so its block turns to
    // oxides and its sulfur column to FeS.
    EXPECT_NE(FracMainHeader(false).find("Cr2O3_magma,FeS_ppm_Magma,  O_wt%_magma,"), std::string::npos);
}

TEST_F(FracFiles, UndeterminedFugacityAndAbsentOlivine) {
    Calc_Options.CSV_Delimiter = ',';
    Calc_Options.DecimalSeparator = '.';
    // Only the name is set, which is enough for the writer to treat the fugacity as undetermined.
    TBufferModel fe3zero;
    fe3zero.name = "Fe3=0";
    struct Case {
        double fe2o3;
        bool fe3ZeroBuffer;
        const char* lgfo2;
    };
    for (const Case& c : {Case{0.015625, false, "-8.5"}, Case{0, false, "n.d."}, Case{0.015625, true, "n.d."}}) {
        SCOPED_TRACE(c.lgfo2);
        t.Current_Assemblage.Data[0].Val[oFe2O3] = c.fe2o3;
        Calc_Param.fugacity.buffer = c.fe3ZeroBuffer;
        Calc_Param.fugacity.NBuf = c.fe3ZeroBuffer ? &fe3zero : nullptr;
        std::filesystem::remove(dir.file("T_FRAC__.csv"));
        WriteFracMainHeaders();
        out.PrintFileForExport(t);
        EXPECT_EQ(FirstRowField("Lg(fO2)"), c.lgfo2);
        // The label takes its name from the reference buffer, while the value is t.dNNO. It is
        // given only when the fugacity itself is.
        EXPECT_EQ(FirstRowField("dQFM"), std::string(c.lgfo2) == "n.d." ? "n.d." : "0.25");
    }

    // Olivine never crystallised: its composition parameters and Kd are absent.
    t.MineralInvolvedCurrent[phOlivine] = false;
    t.per[phOlivine] = 0;
    std::filesystem::remove(dir.file("T_FRAC__.csv"));
    WriteFracMainHeaders();
    out.PrintFileForExport(t);
    const auto lines = MainLines();
    const auto header = Fields(lines[0], ',');
    const auto row = Fields(lines[1], ',');
    for (const char* label : {"Fo_magma", "Olv_Kd", "Fo_cumulate"}) {
        const auto i = static_cast<std::size_t>(std::find(header.begin(), header.end(), label) - header.begin());
        // A label missing from the header would give an index past the row, so the test stops here
        // before reading it.
        ASSERT_LT(i, row.size()) << label;
        EXPECT_EQ(row[i], "-1") << label;
    }
    // Excluded during the run: the Kd from its last Fo.
    t.mineral_excluded[phOlivine] = true;
    out.PrintFileForExport(t);
    const auto kd = static_cast<std::size_t>(std::find(header.begin(), header.end(), "Olv_Kd") - header.begin());
    EXPECT_EQ(Fields(MainLines()[2], ',')[kd], "0.197530864197531");  // 0.1/0.9 * 0.25/0.140625
    // A melt without FeO has no Kd (not an infinite one) and no fO2.
    t.Current_Assemblage.Data[0].Val[oFeO] = 0;
    out.PrintFileForExport(t);
    const auto noFeO = Fields(MainLines()[3], ',');
    EXPECT_EQ(noFeO[kd], "-1");
    EXPECT_EQ(noFeO[static_cast<std::size_t>(std::find(header.begin(), header.end(), "Lg(fO2)") - header.begin())],
              "n.d.");
}

// The liquidus of a mineral that is not crystallising: -1 for a mineral that
// left the run, not determined when it cannot be a temperature (no root, at
// or below 0 C), in the main table and in the file of its held crystals.
TEST_F(FracFiles, LiquidusThatCannotBeIsNotDetermined) {
    Calc_Options.CSV_Delimiter = ',';
    Calc_Options.DecimalSeparator = '.';
    TModel plagioclaseModel;
    plagioclaseModel.name = "Danyushevsky 2001";
    plagioclaseModel.nameShort = "Danyus01";
    Calc_Fractionation_Models[phPlagioclase] = &plagioclaseModel;
    TAnalysis plg = Atoms("Plagioclase", "P1", {0.9, 0, 0.55, 0, 0, 0, 0, 0.2, 0.25, 0, 0, 0}, 0, 0, 0);
    plg.Volatiles[vO].value = BalancedO(plg);
    t.Phenocryst_Assemblage.Data.push_back(plg);
    t.per_eq[phPlagioclase] = 0.004;
    t.MineralInvolvedCurrent[phPlagioclase] = true;
    t.MinCompParam_Phenocr[phPlagioclase] = 0.45;
    struct Case {
        double kelvin;
        bool notFound, excluded;
        const char* text;
    };
    // A liquidus is written only when it is above 0 C: 1373.15 K gives 1100, while 273.15 K is
    // exactly 0 C and is refused. In the fifth case the temperature is good, but the flag for a
    // missing root overrides it.
    const Case cases[] = {
        {1373.15, false, false, "1100"},   {0.55, false, false, "n.d."},     // -272.6 C
        {-5458.05, false, false, "n.d."},  {273.15, false, false, "n.d."},   // -5731.2 C, 0 C
        {1373.15, true, false, "n.d."},    {0, false, true, "-1"},  // excluded: no liquidus is evaluated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string(" at ") + std::to_string(c.kelvin));
        t.Temperature[phPlagioclase] = c.kelvin;
        t.LiquidusNotFound[phPlagioclase] = c.notFound;
        t.mineral_excluded[phPlagioclase] = c.excluded;
        // The file of the held crystals grows by a row at each call as well, so the whole folder
        // is emptied, not just the main table.
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
        WriteFracMainHeaders();
        out.PrintFileForExport(t);
        out.PrintMineralFiles_Fr(t);
        EXPECT_EQ(FirstRowField("Temperature_Plg"), c.text);
        const auto held = CrLfLines(ReadBytes(dir.file("T_FRAC_Plg_MAG.csv")));
        ASSERT_EQ(held.size(), 2u);
        const auto header = Fields(held[0], ',');
        const auto column = static_cast<std::size_t>(std::find(header.begin(), header.end(), "T (C)") - header.begin());
        ASSERT_LT(column, header.size()) << held[0];
        // The two tables differ for an excluded mineral: -1 in the main table, but not determined
        // beside its held crystals.
        EXPECT_EQ(Fields(held[1], ',')[column], c.excluded ? "n.d." : c.text);
    }
}

// A melt property that is not a finite number (at the pole of a viscosity law)
// cannot be determined: never written as a number.
TEST_F(FracFiles, MeltPropertiesThatAreNotFiniteAreNotDetermined) {
    Calc_Options.CSV_Delimiter = ',';
    Calc_Options.DecimalSeparator = '.';
    struct Case {
        double density, lnViscosity;
        const char *densityText, *viscosityText;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The second and third cases keep a good density beside a bad viscosity, so each property has
    // to be judged by itself.
    const Case cases[] = {
        {2.75, 3.5, "2.75", "3.5"},
        {2.75, inf, "2.75", "n.d."},
        {2.75, -inf, "2.75", "n.d."},
        {nan, nan, "n.d.", "n.d."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viscosityText);
        Melt_Density = c.density;
        Melt_LnViscosity = c.lnViscosity;
        std::filesystem::remove(dir.file("T_FRAC__.csv"));
        WriteFracMainHeaders();
        out.PrintFileForExport(t);
        EXPECT_EQ(FirstRowField("density"), c.densityText);
        EXPECT_EQ(FirstRowField("Ln(viscosity)"), c.viscosityText);
    }
}

// Every number of a row goes through the finite check, and a content left a
// round-off away from 0 is written as 0.
TEST_F(FracFiles, RowsHoldNeitherNonFiniteNumbersNorRoundOffZeros) {
    Calc_Options.CSV_Delimiter = ',';
    Calc_Options.DecimalSeparator = '.';
    Selected_Volatiles = {vSminus, vO};
    Current_LgfO2 = std::numeric_limits<double>::quiet_NaN();
    t.dNNO = std::numeric_limits<double>::quiet_NaN();
    // Converted as it is, this would appear as a tiny negative content, which the expected "0"
    // rules out.
    t.Current_Assemblage.Data[0].Volatiles[vSminus].value = -2.2e-16;  // about -7E-12 ppm of S
    WriteFracMainHeaders();
    out.PrintFileForExport(t);
    EXPECT_EQ(FirstRowField("Lg(fO2)"), "n.d.");
    EXPECT_EQ(FirstRowField("dQFM"), "n.d.");
    EXPECT_EQ(FirstRowField("FeS_ppm_Melt"), "0");
    for (const std::string& field : Fields(MainLines().at(1), ',')) {
        EXPECT_EQ(field.find("NAN"), std::string::npos);
        EXPECT_EQ(field.find("INF"), std::string::npos);
    }
}

TEST_F(FracFiles, WithoutElementOutputNoElementFiles) {
    Calc_Options.CSV_Delimiter = ',';
    Calc_Options.DecimalSeparator = '.';
    Calc_Options.OutputElementsToFiles = false;
    Calc_Options.OutputCumulateToFiles = false;
    Calc_Param.replenishment.Do_Recharge = false;
    WriteTwoSteps();
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // One oxide table for the run and one for the held olivine remain. Switching off the cumulate
    // output removes the cumulate's phase files, and switching off the elements removes the "_EL"
    // ones.
    EXPECT_EQ(names, (std::vector<std::string>{"T_FRAC_Olv_MAG.csv", "T_FRAC__.csv"}));
    const std::string header = MainLines()[0];
    EXPECT_NE(header.find(",Slf_%_cumulate,Sample,Time"), std::string::npos);  // no recharge columns
}

TEST_F(FracFiles, ConversionReportsAreJoinedInDeveloperMode) {
    Calc_Options.CSV_Delimiter = ',';
    Calc_Options.DecimalSeparator = '.';
    DeveloperMode = true;
    WriteFracMainHeaders();
    out.PrintFileForExport(t);
    // The magma has 0.0078125 O atoms too many; the melt balances.
    EXPECT_EQ(t.NewLine_Print,
              "Called from PrintFile For Export.Analysis: Mismatch in O contents for Magma in M1\r"
              "Unassigned O = 0.0078125\r");
    // The cumulate in oxide form (no H, C+, S-, S+ selected) adds its own
    // report after a carriage return.
    Selected_Volatiles = {vO};
    // The cumulate's SiO2 takes 1, FeO 0.0927734375, MgO 0.90625 and NiO 0.001953125, in all
    // 2.0009765625, which leaves 0.4990234375 of the 2.5 unassigned.
    t.CumulateComposition.Volatiles[vO].value = 2.5;
    out.PrintFileForExport(t);
    // The text of the call before is gone: each call starts its report afresh, and only the
    // reports within one call are joined.
    EXPECT_EQ(t.NewLine_Print,
              "Called from PrintFile For Export.Analysis: Mismatch in O contents for Magma in M1\r"
              "Unassigned O = 0.0078125\rAnalysis: Mismatch in O contents for Melt in C1\r"
              "Unassigned O = 0.4990234375\r");
}

// A file that cannot be written: the report text names the prefix and the
// melt's sample, then the file and the system's reason, the error reaches the
// caller, and what was written stays whole.
TEST_F(FracFiles, WriteFailuresLeaveTheirTextAndRaise) {
    Calc_Options.CSV_Delimiter = ',';
    Calc_Options.DecimalSeparator = '.';
    const std::string text = "An error writing to " + dir.file("T_FRAC") +
                             " (from Fr_file_output.PrintFileForExport with S1_Melt). Either the file with this name "
                             "is opened in another program, or there is a disk problem. Calculation aborted. Could "
                             "not write ";
    WriteFracMainHeaders();
    out.PrintFileForExport(t);

    // A folder in place of the oxide table.
    std::filesystem::remove(dir.file("T_FRAC__.csv"));
    // A folder of that name makes the open fail for any user, whereas removed write permission
    // would not stop a superuser.
    std::filesystem::create_directory(dir.file("T_FRAC__.csv"));
    try {
        out.PrintFileForExport(t);
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), text + dir.file("T_FRAC__.csv") + ": cannot open the file for writing: Is a "
                                                  "directory.");
    }
    EXPECT_EQ(t.NewLine_Print, text + dir.file("T_FRAC__.csv") + ": cannot open the file for writing: Is a directory.");
    // The header, the first row and the row of the call that failed: the element table had already
    // received its whole row when the oxide table could not be opened.
    EXPECT_EQ(CrLfLines(ReadBytes(dir.file("T_FRAC__EL.csv"))).size(), 3u);  // whole rows only

    // A full disk under the element table.
    std::filesystem::remove(dir.file("T_FRAC__EL.csv"));
    // This device opens normally and refuses the data with "no space left", so the failure comes
    // from the write, and the text has no words about opening.
    std::filesystem::create_symlink("/dev/full", dir.file("T_FRAC__EL.csv"));
    // The oxide table is still a folder, so getting the disk's reason instead shows that the
    // element table is written first.
    EXPECT_THROW(out.PrintFileForExport(t), EInOutError);
    EXPECT_EQ(t.NewLine_Print, text + dir.file("T_FRAC__EL.csv") + ": No space left on device.");

    // The per-phase writer replaces the report with the same text.
    Calc_Options.OutputElementsToFiles = false;
    std::filesystem::create_directory(dir.file("T_FRAC_Olv_MAG.csv"));
    t.NewLine_Print = "earlier";
    EXPECT_THROW(out.PrintMineralFiles_Fr(t), EInOutError);
    // The text still names PrintFileForExport, though the phase writer failed, and nothing of
    // "earlier" is left.
    EXPECT_EQ(t.NewLine_Print,
              text + dir.file("T_FRAC_Olv_MAG.csv") + ": cannot open the file for writing: Is a directory.");
}

}  // namespace
