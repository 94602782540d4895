/*
 * Pins the constant tables, the empty templates and the range-checked arrays to literal values, so
 * that a changed digit, blank or position in a table fails a test. Some tests compare single
 * entries and index translations, others check rules that hold between tables or restate whole
 * numeric columns. The tests that write to an analysis work on their own copies of Empty_Analysis,
 * so the shared template stays as it is and the tests need no order among themselves.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/declarations.h"
#include "support/analysis_bits.h"

using namespace klv;

TEST(Tables, PaddedSymbolsAndWeights) {
    TAnalysis a = Empty_Analysis;
    // The leading blank pads a one-letter symbol to two characters. It is part of the value: a
    // lookup or comparison with "H" would not match.
    EXPECT_EQ(a.Volatiles[1].name, " H");
    EXPECT_EQ(a.Trace_elements[2].name, " B");
    EXPECT_EQ(Trace_Symbols[17], "Rd");
    EXPECT_DOUBLE_EQ(Trace_AtWt[17], 102.9);
    EXPECT_EQ(Trace_Labels[43], " U_ppm");
    EXPECT_EQ(Phase_ShortNames[0], "M  ");
    EXPECT_EQ(Phase_ShortNames[0].size(), 3u);
    EXPECT_EQ(Oxide_Labels[13], "FeS*_ppm");
    EXPECT_EQ(Sulfide_Names[13], " FeO_ppm");
    // The width of 5 characters holds for the whole list, and the streamed index names the entry
    // that breaks it.
    for (int i = 1; i <= ElementsNo; ++i) EXPECT_EQ(Oxide_Names[i].size(), 5u) << i;
    for (int m = 1; m <= MineralsNo; ++m) EXPECT_EQ(Mineral_CompLabels[m].size(), 6u) << m;
}

TEST(Tables, ElementNumberings) {
    // The full numbering runs oxides 1 to 12, traces 13 to 55, then volatiles. The sixth volatile
    // is 12 + 43 + 6 = 61 and trace 14 is 12 + 14 = 26.
    EXPECT_EQ(FullElementOfVolatile(vO), 61);
    EXPECT_EQ(FullElementOfVolatile(vSminus), 58);
    EXPECT_EQ(FullElementOfTrace(14), 26);  // Zr
    EXPECT_EQ(Trace_Symbols[14], "Zr");
    // The model numbering leaves the oxides out and starts with the 43 traces, so the same
    // volatile becomes 43 + 6 = 49.
    EXPECT_EQ(ModelElementOfVolatile(vO), 49);
    EXPECT_EQ(ModelElementOfVolatile(vSminus), 46);
    // Zero stands for no binding cation. It is not an oxide index, so code must test for it before
    // indexing an oxide table.
    EXPECT_EQ(Mineral_SulfideCation[phSulfide], 0);
    EXPECT_EQ(Mineral_SulfideCation[phFluid], 0);
}

TEST(Tables, VersionTextDigitsGiveVersionNumber) {
    // characters 10, 12 and 14 (1-based) read together
    std::string digits{Version_Text[9], Version_Text[11], Version_Text[13]};
    EXPECT_EQ(digits, "426");
    // The text and the number are separate constants, so a new version has to change both, and the
    // literal above as well.
    EXPECT_EQ(std::stoi(digits), Version_Int);
}

TEST(Templates, EmptyAssemblageDefaults) {
    const TAssemblage& s = EmptyAssemblage;
    EXPECT_EQ(s.Name, "EmptyAssemblage");
    EXPECT_TRUE(s.Data.empty());
    // The template is not blank: a copy of it starts with these parameters and stop conditions.
    EXPECT_DOUBLE_EQ(s.Parameters.pressure.value, 0.001);
    EXPECT_EQ(s.MI_param.Host_mineral, "Olivine");
    EXPECT_DOUBLE_EQ(s.MI_param.Host_comp, 90.31);
    EXPECT_DOUBLE_EQ(s.Stop_conditions.LastFo, 85);
    EXPECT_DOUBLE_EQ(s.Stop_conditions.LastOpx, 80);
    EXPECT_FALSE(s.Stop_conditions.StopFrac);
}

TEST(CheckedArray, OutOfRangeRaisesDefinedError) {
    TAnalysis a = Empty_Analysis;
    // Oxide indices run from 1 to 12, so 0 and 13 are the nearest invalid ones on either side.
    EXPECT_THROW(a.Val[0], ERangeError);
    EXPECT_THROW(a.Val[13], ERangeError);
    EXPECT_THROW((void)Phase_Names[-1], ERangeError);
    // Not found is -1 rather than 0, because 0 is a valid index in the phase name tables.
    EXPECT_EQ(PhaseIndexOf("olivine"), -1);  // case-sensitive
    EXPECT_EQ(PhaseIndexOf("Olivine"), 1);
}

// The tables follow the rules that tie them together.
TEST(Tables, RulesBetweenTables) {
    for (int i = 1; i <= ElementsNo; ++i) EXPECT_EQ(Oxide_Labels[i], Oxide_Names[i]) << i;
    for (int t = 1; t <= TracesNo; ++t) {
        EXPECT_EQ(Trace_Symbols[t].size(), 2u) << t;
        // The label is the padded symbol plus the unit, so " U" gives " U_ppm" with its blank
        // kept.
        EXPECT_EQ(Trace_Labels[t], std::string(Trace_Symbols[t]) + "_ppm") << t;
    }
    for (int v = 1; v <= VolatilesNo; ++v) {
        EXPECT_EQ(DataFile_VolatileNames[v], MeltVolatile_Species[v]) << v;
        EXPECT_EQ(DataFile_VolatileLabels[v], MeltVolatile_Labels[v]) << v;
    }
    EXPECT_EQ(Volatile_AtWt[vO], 16.0);
    // The sulfide ratio of a mineral is the oxygen per cation of the oxide that holds its sulfur.
    for (int m = 1; m <= MineralsNo; ++m) {
        const int ox = Mineral_SulfideCation[m];
        // Mineral 2 binds its sulfur to oxide 9, which has 0.5 oxygen per cation, so its ratio
        // must be 0.5. A mineral with cation 0 must have ratio 0.
        EXPECT_EQ(Mineral_SulfideRatio[m], ox == 0 ? 0.0 : Oxygen_per_Cation[ox]) << m;
    }
}

// Every weight and oxygen number, digit for digit.
TEST(Tables, WeightsAndStoichiometry) {
    // The local arrays count from 0 and the tables from 1, hence the i - 1 below. The comparison
    // is exact, without a tolerance.
    const double cationAtWt[] = {28.09, 47.88, 26.98, 55.85, 55.85, 54.94,
                                 24.31, 40.08, 22.99, 39.1,  30.97, 52.0};
    const double oxygenPerCation[] = {2, 2, 1.5, 1.5, 1, 1, 1, 1, 0.5, 0.5, 2.5, 1.5};
    for (int i = 1; i <= ElementsNo; ++i) {
        EXPECT_EQ(Cation_AtWt[i], cationAtWt[i - 1]) << Oxide_Names[i];
        EXPECT_EQ(Oxygen_per_Cation[i], oxygenPerCation[i - 1]) << Oxide_Names[i];
    }
    const double volAtWt[] = {1.008, 12.01, 32.06, 32.06, 35.45, 16.0, 12.01, 19.0};
    const double volO[] = {0.5, 2, 0, 3, 0, 0, 0, 0};
    // Differs from the list above only in the fourth entry: oxidised sulfur carries three oxygens
    // in the melt (SO3) and two in the fluid (SO2).
    const double fluidO[] = {0.5, 2, 0, 2, 0, 0, 0, 0};
    // Two hydrogens go with S- as H2S and four with C- as CH4.
    const double volH[] = {0, 0, 2, 0, 0, 0, 4, 0};
    for (int v = 1; v <= VolatilesNo; ++v) {
        EXPECT_EQ(Volatile_AtWt[v], volAtWt[v - 1]) << v;
        EXPECT_EQ(Volatile_Oxygen[v], volO[v - 1]) << v;
        EXPECT_EQ(FluidVolatile_Oxygen[v], fluidO[v - 1]) << v;
        EXPECT_EQ(Volatile_Hydrogen[v], volH[v - 1]) << v;
    }
    const double traceO[] = {0.5, 1.5, 1,   1.5, 1.5, 1,   1,   0.5, 1,   1.5, 0.5, 1,   1.5, 2,   2.5,
                             2,   2,   2,   0.5, 1,   1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5,
                             1.5, 1.5, 1.5, 1.5, 2,   2.5, 2,   2,   2,   2,   1,   2,   2};
    const double traceAtWt[] = {6.94,  10.81, 9.01,  44.96,  50.94, 58.93, 58.69, 63.55, 65.39,
                                69.72, 85.47, 87.62, 88.91,  91.22, 92.91, 101.1, 102.9, 106.4,
                                132.9, 137.3, 138.9, 140.1,  140.9, 144.2, 150.4, 152.0, 157.2,
                                158.93, 162.5, 164.9, 167.3, 168.9, 173.0, 175.0, 178.5, 180.9,
                                186.2, 190.2, 192.2, 195.1,  207.2, 232.0, 238.0};
    for (int t = 1; t <= TracesNo; ++t) {
        EXPECT_EQ(Trace_Oxygen[t], traceO[t - 1]) << Trace_Symbols[t];
        EXPECT_EQ(Trace_AtWt[t], traceAtWt[t - 1]) << Trace_Symbols[t];
    }
    const int sulfideCation[] = {5, 9, 5, 5, 5, 5, 5, 5, 0, 0, 8, 1, 10, 9, 10, 1, 8};
    for (int m = 1; m <= MineralsNo; ++m) EXPECT_EQ(Mineral_SulfideCation[m], sulfideCation[m - 1]) << m;
}

// An analysis's assignments (copy, move, a copy onto itself) leave every member equal
// to the source's, the numbers bit for bit (-0.0 stays -0.0), and a long name
// that does not fit in place.
TEST(AnalysisRecord, AssignmentCopiesEveryMember) {
    TAnalysis source = Empty_Analysis;
    for (int i = 1; i <= ElementsNo; ++i) source.Val[i] = 0.5 * i;
    // -0.0 == 0.0 holds, so a lost sign would pass the plain comparison and show only in the bits.
    source.Val[oFeO] = -0.0;
    source.Und[3] = true;
    source.Volatiles[vO].value = 1.25;
    source.Trace_elements[1].value = -0.0;
    source.Trace_elements[TracesNo].value = 7.5;
    source.Name = std::string(40, 'n');
    source.Phase = "Melt";
    const auto bitsOf = [](const TAnalysis& a) { return test::AnalysisBits(a); };

    TAnalysis copied = Empty_Analysis;
    // The target starts with values that differ from the source, so a member the assignment skips
    // stays visible.
    copied.Trace_elements[2].value = 3.0;
    copied.Name = "old";
    copied = source;
    EXPECT_EQ(copied, source);
    EXPECT_EQ(bitsOf(copied), bitsOf(source));

    TAnalysis moved = Empty_Analysis;
    // The move empties a second copy, which leaves source intact for the comparison.
    TAnalysis spare = source;
    moved = std::move(spare);
    EXPECT_EQ(moved, source);
    EXPECT_EQ(bitsOf(moved), bitsOf(source));

    TAnalysis& alias = copied;
    // An assignment that released or cleared its target before reading the source would lose the
    // long name here.
    copied = alias;
    EXPECT_EQ(copied, source);
}
