// The run-parameter files of the three olivine melt-inclusion runs: the
// instant-cooling member in full, the cooling-rate and iron-loss members by
// their differences.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/model_base.h"
#include "core/program_state.h"
#include "run/olivine_parameter_files.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;

namespace {

// Checks the lines that OlivineParameterLines returns for the three olivine run members, without a
// run or a file. SetUp fills a parameter set, mineral options and a melt by hand, using bare model
// objects that carry little more than a name, and also sets the Calc_ globals and the Selected_
// lists. The first test compares one member line by line; the second checks the lines where the
// others differ. Tests alter p and melt between calls, so later expectations depend on the earlier
// changes.
class OlivineParameterFiles : public RunStateTest {
protected:
    void SetUp() override {
        RunStateTest::SetUp();
        Calc_Options.CSV_Delimiter = ';';
        Calc_Options.DecimalSeparator = ',';
        olivine.name = "Ford et al. 1983";
        olivine.nameShort = "Ford83  ";
        olivine.Majors_Set[FullElementOfTrace(7)] = true;  // Ni counts among its majors
        // The global table and p hold pointers to members of this fixture, so they are valid only
        // while the test object lives.
        Calc_Fractionation_Models[phOlivine] = &olivine;
        buffer.name = "NNO";
        feModel.name = "Borisov et al. 2018";
        sModel.name = "O'Neill & Mavrogenes 2022";
        p.fugacity.buffer = true;
        p.fugacity.NBuf = &buffer;
        p.fugacity.BufShift = 0.5;
        p.fugacity.ModFor_Fe_Oxidation = &feModel;
        p.fugacity.ModFor_S_Oxidation = &sModel;
        Calc_Param.fugacity.ModFor_S_Oxidation = &sModel;
        p.ModForDens = TModelForDensity::Nelson;
        p.profile_conditions.Cool_int = 100;
        p.profile_conditions.Reeq_Perc = 50.5;
        // Set for every test, although the instant-cooling text must not show it; only the
        // cooling-rate member prints it.
        p.profile_conditions.Cool_Rate = 240;
        p.profile_conditions.size = 150;
        p.profile_conditions.traces_choice = 3;
        // A method is given for Ni all the same. The expected "Ni;n/a" shows that its place among
        // the olivine model's majors outweighs the method.
        ol.TraceCalcMethod[ModelElementOfTrace(7)] = "Kd";
        melt = NewAnalysis("Melt", "MI");
        melt.Val[oFe2O3] = 1;
        melt.Val[oFeO] = 8;
        melt.Volatiles[vH].value = 0.1;
        Selected_Volatiles = {vO};
        Selected_Traces = {7};
    }
    void TearDown() override {
        // The selections are global and would otherwise carry over into later tests.
        Selected_Volatiles.clear();
        Selected_Traces.clear();
        RunStateTest::TearDown();
    }
    TModel olivine;
    TBufferModel buffer;
    TOxidationModel feModel, sModel;
    TParameters p;
    TMineralOptions ol;
    TAnalysis melt;
};

TEST_F(OlivineParameterFiles, InstantCoolingInFull) {
    const std::vector<std::string> L = OlivineParameterLines(TOlivineRunMember::InstantCooling, p, ol, &melt);
    // The version comes from Version_Text, so a new version does not break the comparison. Numbers
    // follow the decimal comma: 0.5 is expected as "0,5" and 50.5 as "50,5".
    const std::vector<std::string> expected = {
        "Version " + std::string(Version_Text),
        "Modelling diffusion profiles around MI in olivine. Instant cooling",
        "",
        "The model used for Olv is:;Ford et al. 1983",
        "Choice for minor elements in olivine (Ca Mn Cr) is:;MORB/BABB",
        "Fe2O3 in the melt is calculated using ;NNO buffer of oxygen fugacity",
        "   f(O2) is calculated following the model of:;Borisov et al. 2018",
        "    deviation from the buffer is:;0,5 log units",
        "Sulfur speciation in the melt is calculated using the model of:;O'Neill & Mavrogenes 2022",
        "Calculation Pressure is:;1 atm",
        "Melt density is calculated following the model of:;Nelson & Carmichael 1979",
        "The cooling interval is:;100 oC",
        "The extent of re-equilibration is:;50,5 %",
        "Inclusion radius is:;150 micron",
        "",
        "***************** Warning!!! *************************",
        "The chosen olivine model does not incorporate the effect of H2O and no correction for H2O has been set.",
        "Ds for Olivine:",
        "   Name;Olv",
        "    O;",  // no method chosen for O
        "   Ni;n/a",
    };
    // Equal lengths are required first, since the loop indexes both lists; a mismatch inside it
    // reports the line's index.
    ASSERT_EQ(L.size(), expected.size());
    for (std::size_t i = 0; i < L.size(); ++i) EXPECT_EQ(L[i], expected[i]) << i;
}

TEST_F(OlivineParameterFiles, CoolingRateAndIronLossDiffer) {
    // Switches on the reheating line, expected at index 14 right after the inclusion radius.
    p.profile_conditions.DoReheating = true;
    p.profile_conditions.T_reheat = 1250;
    const std::vector<std::string> cr = OlivineParameterLines(TOlivineRunMember::CoolingRate, p, ol, &melt);
    EXPECT_EQ(cr[1], "Modelling diffusion profiles around MI in olivine with a given colling rate");
    EXPECT_EQ(cr[6], "   following the model of:;Borisov et al. 2018");
    EXPECT_EQ(cr[11], "Cooling interval is:;100 oC");
    // The rate stands where the instant-cooling text has the extent of re-equilibration, so the
    // radius stays at index 13.
    EXPECT_EQ(cr[12], "Cooling rate is:;240 oC/day");
    EXPECT_EQ(cr[13], "Inclusion radius:;150 micron");
    EXPECT_EQ(cr[14], "Modelling reheating experiment to:;1250 oC");

    const std::vector<std::string> il = OlivineParameterLines(TOlivineRunMember::IronLoss, p, ol, &melt);
    EXPECT_EQ(il[1], "Correcting MI in olivine for post-entrapment re-equilibration");
    // There is no colon before the ';' here, unlike in the instant-cooling text. Whole strings are
    // compared, so such differences between members have to be kept.
    EXPECT_EQ(il[4], "Choice for minor elements in olivine (Ca Mn Cr) is;MORB/BABB");
    EXPECT_EQ(il[6], "   following the model of:;Borisov et al. 2018");
    EXPECT_EQ(il[9], "Calculation Pressure is:;1 atm");
    // Reheating is still on in p, but this member must not print it, nor the density model or
    // cooling interval.
    EXPECT_EQ(il[10], "");  // no conditions of the inclusion: the warning follows

    // Closed system for oxygen: the f(O2) line only when the melt has both irons.
    p.fugacity.buffer = false;
    // The closed-system text now takes the place of the buffer line at index 5, and the deviation
    // from the buffer no longer applies.
    p.fugacity.Fe3_separate = true;
    EXPECT_EQ(OlivineParameterLines(TOlivineRunMember::InstantCooling, p, ol, &melt)[5],
              "Fe2O3 in the melt is calculated using :;an assumption of closed system for oxygen");
    EXPECT_EQ(OlivineParameterLines(TOlivineRunMember::CoolingRate, p, ol, &melt)[5],
              "Fe2O3 in the melt is calculated using ;an assumption of closed system for oxygen");
    melt.Val[oFe2O3] = 0;
    // The sulfur line stood at index 8 in the full text. Without the deviation line and, now that
    // Fe2O3 is zero, without the f(O2) line, it moves up to 6.
    EXPECT_EQ(OlivineParameterLines(TOlivineRunMember::InstantCooling, p, ol, &melt)[6],
              "Sulfur speciation in the melt is calculated using the model of:;O'Neill & Mavrogenes 2022");
}

}  // namespace
