#include <gtest/gtest.h>

#include "core/declarations.h"

using namespace klv;

TEST(Tables, PaddedSymbolsAndWeights) {
    TAnalysis a = Empty_Analysis;
    EXPECT_EQ(a.Volatiles[1].name, " H");
    EXPECT_EQ(a.Trace_elements[2].name, " B");
    EXPECT_EQ(Trace_Symbols[17], "Rd");
    EXPECT_DOUBLE_EQ(Trace_AtWt[17], 102.9);
    EXPECT_EQ(Trace_Labels[43], " U_ppm");
    EXPECT_EQ(Phase_ShortNames[0], "M  ");
    EXPECT_EQ(Phase_ShortNames[0].size(), 3u);
    EXPECT_EQ(Oxide_Labels[13], "FeS*_ppm");
    EXPECT_EQ(Sulfide_Names[13], " FeO_ppm");
    for (int i = 1; i <= ElementsNo; ++i) EXPECT_EQ(Oxide_Names[i].size(), 5u) << i;
    for (int m = 1; m <= MineralsNo; ++m) EXPECT_EQ(Mineral_CompLabels[m].size(), 6u) << m;
}

TEST(Tables, ElementNumberings) {
    EXPECT_EQ(FullElementOfVolatile(vO), 61);
    EXPECT_EQ(FullElementOfVolatile(vSminus), 58);
    EXPECT_EQ(FullElementOfTrace(14), 26);  // Zr
    EXPECT_EQ(Trace_Symbols[14], "Zr");
    EXPECT_EQ(ModelElementOfVolatile(vO), 49);
    EXPECT_EQ(ModelElementOfVolatile(vSminus), 46);
    EXPECT_EQ(Mineral_SulfideCation[phSulfide], 0);
    EXPECT_EQ(Mineral_SulfideCation[phFluid], 0);
}

TEST(Tables, VersionTextDigitsGiveVersionNumber) {
    // characters 10, 12 and 14 (1-based) read together
    std::string digits{Version_Text[9], Version_Text[11], Version_Text[13]};
    EXPECT_EQ(digits, "426");
    EXPECT_EQ(std::stoi(digits), Version_Int);
}

TEST(Templates, EmptyAssemblageDefaults) {
    const TAssemblage& s = EmptyAssemblage;
    EXPECT_EQ(s.Name, "EmptyAssemblage");
    EXPECT_TRUE(s.Data.empty());
    EXPECT_DOUBLE_EQ(s.Parameters.pressure.value, 0.001);
    EXPECT_EQ(s.MI_param.Host_mineral, "Olivine");
    EXPECT_DOUBLE_EQ(s.MI_param.Host_comp, 90.31);
    EXPECT_DOUBLE_EQ(s.Stop_conditions.LastFo, 85);
    EXPECT_DOUBLE_EQ(s.Stop_conditions.LastOpx, 80);
    EXPECT_FALSE(s.Stop_conditions.StopFrac);
}

TEST(CheckedArray, OutOfRangeRaisesDefinedError) {
    TAnalysis a = Empty_Analysis;
    EXPECT_THROW(a.Val[0], ERangeError);
    EXPECT_THROW(a.Val[13], ERangeError);
    EXPECT_THROW((void)Phase_Names[-1], ERangeError);
    EXPECT_EQ(PhaseIndexOf("olivine"), -1);  // case-sensitive
    EXPECT_EQ(PhaseIndexOf("Olivine"), 1);
}
