// The headers of the norm and classification tables, the run-parameter files
// and the run descriptions, from the run's settings on the calling thread.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model_registry.h"
#include "program/model_registry.h"
#include "program/program_defaults.h"
#include "core/program_state.h"
#include "engine/classif_diagrams.h"
#include "engine/norm_models.h"
#include "run/classif_file_output.h"
#include "run/norm_file_output.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;

namespace {

// Calls the builders of headers, parameter lines and screen texts directly and compares the
// strings they return, without starting a run. SetUp creates the model registry and fixes ';' and
// ',' in Calc_Options; each test then fills Calc_Param, the Selected_ lists or plain arguments and
// reads the result by position. Schemes and diagrams are looked up by name in the registry, so it
// has to exist before a test body asks for one.
class NormFiles : public RunStateTest {
protected:
    void SetUp() override {
        RunStateTest::SetUp();
        CreateModelRegistry();
        Calc_Options.CSV_Delimiter = ';';
        Calc_Options.DecimalSeparator = ',';
    }
    void TearDown() override {
        FreeModelRegistry();
        RunStateTest::TearDown();
    }
    // The name must belong to a registered TNORMModel, because the result of the cast is
    // dereferenced without a null test.
    static TNORMModel& Scheme(std::string_view n) { return *dynamic_cast<TNORMModel*>(NORMModels->getByName(n)); }
    // Splitting at ';' works because SetUp chose the same CSV_Delimiter; the two must change
    // together. The lists come by value so that tests can pass brace lists.
    static std::vector<std::string> Header(bool element, const TNORMModel& s, std::vector<int> v, std::vector<int> t) {
        return Fields(NormHeader(element, s, v, t), ';');
    }
};

TEST_F(NormFiles, NormTableHeaders) {
    // Oxygen alone: no volatile column in the oxide table, one in the element table.
    std::vector<std::string> h = Header(false, Scheme(NormName_KelvatunDefault), {vO}, {});
    // Sample, 12 oxides, "Mol %", 19 minerals, two ratios with "Wt %", 19 minerals again and
    // "Comments" make 56 columns. The minerals therefore start at 14, the ratios at 33 and "Wt %"
    // stands at 35.
    EXPECT_EQ(h.size(), 1 + 12 + 1 + 19 + 3 + 19 + 1u);
    EXPECT_EQ(h[1], " SiO2");
    EXPECT_EQ(h[13], "Mol %");
    EXPECT_EQ(h[14], "Apatite");
    EXPECT_EQ(h[33], "Mn/(Mn+Fe2)");
    EXPECT_EQ(h[34], "Mg/(Mg+Mn+Fe2)");
    EXPECT_EQ(h[35], "Wt %");
    EXPECT_EQ(h.back(), "Comments");
    h = Header(true, Scheme(NormName_KelvatunDefault), {vO}, {});
    EXPECT_EQ(h[1], "   Si");
    // The volatile takes index 13 here, which pushes "Mol %" and all after it one place to the
    // right.
    EXPECT_EQ(h[13], "  O_wt%");
    // One volatile and one trace element: both columns in the oxide table.
    h = Header(false, Scheme(NormName_LeMaitre), {vO}, {12});
    EXPECT_EQ(h[13], "   O_wt%");
    EXPECT_EQ(h[14], "Sr_ppm");
    EXPECT_EQ(h[15], "Mol %");
    // The 35 minerals of this scheme fill 16 to 50 after "Mol %" at 15, so the first ratio stands
    // at 51.
    EXPECT_EQ(h[15 + 36], "Mn/(Mn+Ni+Co+Fe2)");
    // The tetrahedron: 8 minerals and 12 projections, no ratios and weights.
    h = Header(false, Scheme(NormName_Tetrahedron), {vO}, {});
    // The total is 35: minerals at 14 to 21, projections at 22 to 33 and "Comments" at 34. The two
    // checks below hit the first and the last projection.
    EXPECT_EQ(h.size(), 1 + 12 + 1 + 20 + 1u);
    EXPECT_EQ(h[14 + 8], "From_Di_Qz");
    EXPECT_EQ(h[14 + 19], "From_Plag_Ol");
}

TEST_F(NormFiles, ActiveElementsAreTheSelectedOnesTheSchemeUses) {
    Selected_Volatiles = {vH, vCplus, vO, vCminus};
    Selected_Traces = {1, 5, 11, 21};  // Li, V, Rb, La
    std::vector<int> v, t;
    // The same v and t go through all three calls. vH is in the first result but not in the
    // second, so the lists must be replaced and not appended to.
    SetNormActiveElements(Scheme(NormName_LeMaitre), v, t);
    EXPECT_EQ(v, (std::vector<int>{vH, vCplus, vO}));
    EXPECT_EQ(t, (std::vector<int>{5, 11}));
    SetNormActiveElements(Scheme(NormName_Verma), v, t);
    EXPECT_EQ(v, (std::vector<int>{vCplus, vO}));
    EXPECT_EQ(t, (std::vector<int>{1, 5, 11}));
    SetNormActiveElements(Scheme(NormName_KelvatunDefault), v, t);
    EXPECT_EQ(v, std::vector<int>{vO});
    EXPECT_TRUE(t.empty());
}

TEST_F(NormFiles, NormParameterLines) {
    // n refers to the global parameters, so each section below inherits what the one before left
    // and has to switch off the options it does not want.
    TNorm_Parameters& n = Calc_Param.Norm;
    n.ModFor_NORM = &Scheme(NormName_Verma);
    n.norm_Fe_ratio = true;
    n.norm_Fe3_FeTot_const = 0.15;
    n.norm_S6_Stot = 0.25;
    n.use_CO2 = true;
    n.use_Na2CO3 = true;
    const std::vector<std::string> lines = NormParameterLines();
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Version Kelvatun 4.2.6.3");
    EXPECT_EQ(lines[1], "Normative Mineralogy calculations");
    EXPECT_EQ(lines[2], "The calculation scheme is: ;Verma et al. 2003");
    EXPECT_EQ(lines[3], "Calculations are performed using an Fe3+/(Fe3+ + Fe2+) value of ;0,15");
    EXPECT_EQ(lines[4], "  If CO2 is present in the starting composition, it will be used to form Na2CO3 and calcite");
    // The S6+ value is part of the sentence, without a delimiter before it, whereas the Fe3+ value
    // above gets a cell of its own. Both use the decimal comma.
    EXPECT_EQ(lines[5], "  If S is present in the starting composition, normative mineralogy will be calculated using a "
                        "S6+/(S6+ + S-) value of 0,25");
    // The leading ';' leaves the first cell empty. C closes the list while use_CO2 is on; the
    // screen list further down, with it off, ends at S.
    EXPECT_EQ(lines[7], ";Ni;Co;V;Sr;Ba;Rb;Cs;Li;Zr;F;Cl;S;C");
    EXPECT_EQ(lines[8], "Minerals concidered in normative mineralogy calculations are:");
    EXPECT_EQ(lines[9], "Mineral;Formula");
    EXPECT_EQ(lines[10], "Zircon;ZrSiO4");
    // Ten lines, 0 to 9, precede the minerals, so this scheme lists 33 of them, Zircon first.
    EXPECT_EQ(lines.size(), 10 + 33u);

    n.ModFor_NORM = &Scheme(NormName_LeMaitre);
    n.use_CO2 = false;
    n.norm_Fe_ratio = false;
    n.norm_fe3_LeMaitre76_p = true;
    const std::vector<std::string> lm = NormParameterLines();
    EXPECT_EQ(lm[3], "Calculations are performed using FeO and Fe2O3 contents as defined by the method of Le Maitre "
                     "1976 for plutonic rocks");
    EXPECT_EQ(lm[4], "  If CO2 is present in the starting composition, it will not be used to calculate normative "
                     "mineralogy");
    // norm_S6_Stot is still 0.25, yet no ratio is printed: under this scheme the sulfur goes to
    // pyrite.
    EXPECT_EQ(lm[5], "  If S is present in the starting composition, it will be used to form pyrite");
    EXPECT_EQ(lm[7], ";Ni;Co;V;Sr;Ba;Rb;Zr;H;F;Cl;S");

    n.ModFor_NORM = &Scheme(NormName_Tetrahedron);
    const std::vector<std::string> bt = NormParameterLines();
    EXPECT_EQ(bt[4], "The composition(s) will be recalculated to 100 wt% anhydrous using the major elements only");
    EXPECT_EQ(bt[5], "Minerals concidered in normative mineralogy calculations are:");
    // Seven lines and then the 8 minerals; the 12 projections of the table header get no lines
    // here.
    EXPECT_EQ(bt.size(), 7 + 8u);

    // On screen: the numbers fixed with 4 decimals, the element line led by blanks.
    n.ModFor_NORM = &Scheme(NormName_Verma);
    n.use_CO2 = false;
    n.norm_fe3_LeMaitre76_p = false;
    n.norm_Fe_ratio = true;
    // The screen text ignores DecimalSeparator, so 0.15 becomes "0.1500", and it puts no ';'
    // before a value. The element list does keep ';' between its symbols.
    const std::vector<std::string> screen = NormRunDescription();
    EXPECT_EQ(screen[1], "****************** New calculation ********************");
    EXPECT_EQ(screen[5], "The calculation scheme is: Verma et al. 2003");
    EXPECT_EQ(screen[6], "  Calculations are performed using an Fe3+/(Fe3+ + Fe2+) value of 0.1500");
    EXPECT_EQ(screen[8], "  If S is present in the starting composition, normative mineralogy will be calculated "
                         "using a S6+/(S6+ + S-) value of 0.2500");
    EXPECT_EQ(screen[10], "          Ni;Co;V;Sr;Ba;Rb;Cs;Li;Zr;F;Cl;S");
    EXPECT_EQ(screen.back(), "");
}

TEST_F(NormFiles, ClassificationHeaderAndParameterLines) {
    TClassifDiagram_Parameters& d = Calc_Param.ClassifDiagram;
    // The order of this list is the order of the diagram columns and of the names in the texts.
    d.ModFor_ClassifDiagram = {
        dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->getByName(DiagramName_K2O_Rickwood)),
        dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->getByName(DiagramName_TAS_Middlemost))};
    d.ClDg_Fe_ratio = true;
    d.ClDg_Fe3_FeTot_const = 0.2;
    Selected_Volatiles = {vO};
    Selected_Traces = {};
    // A delimiter follows the last diagram name too, so a split header or row ends in an empty
    // field.
    EXPECT_TRUE(ClassifHeader(false).ends_with("Cr2O3;K2O-SiO2 Rickwood 1989;TAS Middlemost 1989;"));
    EXPECT_TRUE(ClassifHeader(true).ends_with("   Cr;  O_wt%;K2O-SiO2 Rickwood 1989;TAS Middlemost 1989;"));
    const std::vector<std::string> lines = ClassifParameterLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "The chosen Classification Diagrams are:;K2O-SiO2 Rickwood 1989;TAS Middlemost 1989");
    EXPECT_EQ(lines[3], "Calculations are performed using;an Fe3+/(Fe3+ + Fe2+) value of ;0,2");
    // TAS gets a line about recalculation and the Rickwood diagram gets none, which makes five
    // lines for two diagrams.
    EXPECT_EQ(lines[4], "For TAS Middlemost 1989:;the composition(s) will be recalculated to 100 wt% anhydrous using "
                        "the major elements only");
    const std::vector<std::string> screen = ClassifRunDescription();
    EXPECT_EQ(screen[6], "  K2O-SiO2 Rickwood 1989, TAS Middlemost 1989, ");
    EXPECT_EQ(screen[7], "  Calculations are performed using an Fe3+/(Fe3+ + Fe2+) value of 0.2000");
}

}  // namespace
