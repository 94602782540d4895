// The previous-result file "LAST_RES.DAT" as both profile writers leave it and
// the window's "Load the result of the last calculation" reads it back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "engine/profile_threads.h"
#include "run/profile_file_output.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;

namespace {

class LastResultFile : public RunStateTest {
protected:
    void SetUp() override {
        RunStateTest::SetUp();
        Calc_Options.Initial_Dir = dir.dir();
        Calc_Options.ExportFilePrefix = dir.file("Klv_Otpt");
        Calc_Options.CSV_Delimiter = ';';
        Calc_Options.DecimalSeparator = ',';
        Selected_Volatiles = {vSminus, vSplus, vO};
    }
    // A melt as it is entered: oxides in wt%, S- as S and S+ as SO3 in ppm.
    static TAnalysis EnteredMelt(double FeO, double S, double SO3) {
        TAnalysis m = NewAnalysis("Melt", "MI 7");
        const double oxides[12] = {49.7, 1.0, 15.0, 1.2, FeO, 0.15, 9.0, 12.0, 2.5, 0.3, 0.1, 0.05};
        for (int i = 1; i <= ElementsNo; ++i) m.Val[i] = oxides[i - 1];
        m.Volatiles[vSminus].value = S;
        m.Volatiles[vSplus].value = SO3;
        return m;
    }
    // A short profile of twelve points, as a solve leaves it.
    static void FillProfile(TProfileThread& t) {
        t.P.TotalStepsNo = 12;
        for (int k = 1; k <= 12; ++k) {
            t.P.PrevProfileX[k] = 40 + k;
            t.P.PrevProfileFeO[k] = 10 + 0.5 * k;
        }
    }
    ScratchDir dir;
};

// The file gives back the melt it stores: in oxide form the S- entry holds
// FeS, so the stored FeO must get back the iron of the sulfide and S- the
// sulfur alone. 9 wt% FeO with 1000 ppm S was stored as FeO 9.390, S 2742.
TEST_F(LastResultFile, BothWritersStoreTheMeltThatLoadsBack) {
    struct Case {
        const char* what;
        double FeO, S, SO3;
        double S_back;  // all sulfur as S, ppm
    };
    const Case cases[] = {
        {"sulfide", 9.0, 1000, 0, 1000},
        {"sulfide and sulfate", 9.0, 1000, 500, 1000 + 500 * 32.06 / 80.06},
        {"no sulfur", 7.5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (bool cooling : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (cooling ? ", cooling rate" : ", instant cooling"));
            const TAnalysis entered = EnteredMelt(c.FeO, c.S, c.SO3);
            TAnalysis elements = entered;  // the run holds its melts in element wt%
            TMoleConversions().Convert_to_Elements(elements);
            TProfileFileOutput writer;
            if (cooling) {
                TCRThread t;
                t.Param.profile_conditions.AnName = "MI 7";
                t.P.NoOfTSteps = 1;
                t.P.SelectedCount = static_cast<int>(Selected_Volatiles.size());
                FillProfile(t);
                int k = 0;
                for (int i = 1; i <= ElementsNo; ++i) t.P.ProfileOutputRow[++k] = elements.Val[i];
                for (int v : Selected_Volatiles) t.P.ProfileOutputRow[++k] = elements.Volatiles[v].value;
                writer.AddProfilesToFile_CR_CR(t, 1, false);
            } else {
                TInstThread t;
                t.Param.profile_conditions.AnName = "MI 7";
                FillProfile(t);
                for (int k = 1; k <= 12; ++k) {
                    t.P.OutputTable1[5][k] = t.P.PrevProfileX[k];
                    t.P.OutputTable1[7][k] = t.P.PrevProfileFeO[k];
                }
                t.ElReeq_Perc = elements;
                TMoleConversions().wt_ppm(t.ElReeq_Perc);  // the instant-cooling run's result form
                writer.PrintFileForExport_IC(t);
            }
            TLastResult back;
            ASSERT_TRUE(ReadLastResult(dir.file("LAST_RES.DAT"), back));
            EXPECT_NEAR(back.Melt.Val[oFeO], c.FeO, 1e-9);
            EXPECT_NEAR(back.Melt.Volatiles[vSminus].value, c.S_back, 1e-9);
            EXPECT_EQ(back.Melt.Volatiles[vSplus].value, 0);
            EXPECT_NEAR(back.Melt.Val[oSiO2], entered.Val[oSiO2], 1e-9);
            EXPECT_NEAR(back.Size, 41, 1e-12);
            EXPECT_EQ(back.Name, "MI 7");
        }
    }
}

}  // namespace
