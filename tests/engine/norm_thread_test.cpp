// The norm and classification workers on the calling thread: their report
// lines, the normalised result, and the failure path of one analysis.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/number_utils.h"
#include "engine/classif_diagrams.h"
#include "engine/classif_thread.h"
#include "engine/norm_models.h"
#include "engine/norm_test_support.h"
#include "engine/norm_thread.h"

namespace klv::test {
namespace {

using Kind = TWindowLinkRecorder::TCallKind;

// Fills only the major oxides, in wt%, and does no conversion to atoms, which sets it apart from
// Atoms. Val counts from 1 and TOxides from 0, hence the shift by one.
TAnalysis Input(const TOxides& oxides, const std::string& name) {
    TAnalysis a = NewAnalysis("Melt", name);
    for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = oxides[static_cast<std::size_t>(i - 1)];
    return a;
}

// Sums to 98.48, not 100, so a norm total of 100 has to come from normalising. All twelve oxides
// are above zero, Mn included, which the Mn ratio line depends on.
const TOxides Basalt{50, 1.5, 14, 1.5, 9.5, 0.18, 8, 11, 2.3, 0.3, 0.15, 0.05};

class NormWorkerTest : public NormStateTest {
protected:
    void SetUp() override {
        NormStateTest::SetUp();
        // Must follow the base SetUp, which turns developer mode on.
        DeveloperMode = false;
        settings_.Param.Norm.norm_fe3_separate = true;
        settings_.Param.ClassifDiagram.ClDg_fe3_separate = true;
        settings_.Param.Fe3accuracy = 1e-7;
        // Delimiter and decimal sign are fixed here because the tests compare report text
        // character by character.
        settings_.Options.CSV_Delimiter = ',';
        settings_.Options.DecimalSeparator = '.';
    }
    std::vector<std::string> Output() const { return link_.Texts(Kind::Output); }
    // Matches a whole line, padding included; where a line carries computed numbers, the tests
    // look for its prefix instead.
    bool Has(const std::string& line) const {
        const std::vector<std::string> out = Output();
        return std::find(out.begin(), out.end(), line) != out.end();
    }
    TRunSettings settings_;
};

TEST_F(NormWorkerTest, ReportOfALeMaitreNorm) {
    settings_.Param.Norm.ModFor_NORM = dynamic_cast<TNORMModel*>(NORMModels->getByName(NormName_LeMaitre));
    TNORMThread worker;
    worker.RunSettings = settings_;
    worker.Volatile_active_local = {vO};
    worker.Melt = Input(Basalt, "B1");
    worker.RunHere();
    const std::vector<std::string> out = Output();
    // Element form with the one active volatile.
    EXPECT_EQ(out.at(1),
              "    Si    Ti    Al   Fe3   Fe2    Mn    Mg    Ca    Na     K     P    Cr    O_wt% Sample_Number");
    EXPECT_TRUE(Has("Mineral             Mol_%   Weight_%"));
    EXPECT_TRUE(Has(std::string(36, '-')));
    EXPECT_TRUE(Has(std::string(92, '_')));
    // The result is in per cent, and every printed mineral has an amount.
    const TNORMModel& lm = *settings_.Param.Norm.ModFor_NORM;
    // lm is the model object that the settings point to, so the worker's result can be read from
    // it once RunHere has returned.
    double mol = 0, wt = 0;
    for (int i = 0; i < lm.Norm_Min_Numb; ++i) {
        mol += lm.NormResult[i].Mol;
        wt += lm.NormResult[i].Wt;
        // The comparison with exactly 0 relies on negligible amounts being set to 0, as
        // ATraceOfAMineralIsNone checks for PrintMineralLine. The space after the name keeps a
        // longer name with the same beginning from matching.
        if (lm.NormResult[i].Mol == 0) {
            for (const std::string& l : out) EXPECT_FALSE(l.starts_with(lm.NormResult[i].Name + " ")) << l;
        }
    }
    EXPECT_NEAR(mol, 100, 1e-12);
    EXPECT_NEAR(wt, 100, 1e-12);
    const auto mn = std::find_if(out.begin(), out.end(), [](const std::string& l) {
        return l.starts_with("For Chromite, Magnetite and Ilmenite, 100 * Mn/(Mn + Ni + Co + Fe2+) = ");
    });
    // Ends the test here if the line is absent, since mn is dereferenced next.
    ASSERT_NE(mn, out.end());
    // MnN is held as a fraction, while the report gives it in per cent.
    EXPECT_EQ(*mn, "For Chromite, Magnetite and Ilmenite, 100 * Mn/(Mn + Ni + Co + Fe2+) = " +
                       FormatFixed(100 * lm.MnN, 6, 3));
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const std::string& l) {
        return l.starts_with("For Cpx, Opx, Olivine and MagnesioWustite, 100 * Mg/(Mg + Mn + Ni + Co + Fe2+) = ");
    }));
}

TEST_F(NormWorkerTest, OxideFormWithOneVolatileHasNoVolatileColumn) {
    settings_.Param.Norm.ModFor_NORM = dynamic_cast<TNORMModel*>(NORMModels->getByName(NormName_KelvatunDefault));
    // Switches the column header from element symbols to oxides. Oxygen, the one active volatile,
    // then gets no column of its own, unlike the O_wt% of the element form.
    settings_.Options.UseComponentsOnScreen = true;
    TNORMThread worker;
    worker.RunSettings = settings_;
    worker.Volatile_active_local = {vO};
    TOxides noMn = Basalt;
    // Index 5 is MnO, counted from 0. Its column stays in the header below; only the Mn ratio line
    // goes.
    noMn[5] = 0;
    worker.Melt = Input(noMn, "B1");
    worker.RunHere();
    EXPECT_EQ(Output().at(1),
              "  SiO2  TiO2 Al2O3 Fe2O3   FeO   MnO   MgO   CaO  Na2O   K2O  P2O5 Cr2O3 Sample_Number");
    // No Mn: no Mn line.
    for (const std::string& l : Output()) EXPECT_FALSE(l.starts_with("For Chromite")) << l;
}

TEST_F(NormWorkerTest, TetrahedronPrintsEveryLine) {
    settings_.Param.Norm.ModFor_NORM = dynamic_cast<TNORMModel*>(NORMModels->getByName(NormName_Tetrahedron));
    TNORMThread worker;
    worker.RunSettings = settings_;
    worker.Volatile_active_local = {vO};
    worker.Melt = Input(Basalt, "B1");
    worker.RunHere();
    // As the whole line must match, this also shows that the header has no Weight_% column for
    // this model.
    EXPECT_TRUE(Has("Mineral             Mol_%"));
    const std::vector<std::string> out = Output();
    // The 8 minerals and the 12 projections, each a line.
    for (const char* line : {"Ap", "Qz", "From_Di_Qz", "From_Plag_Ol"})
        EXPECT_TRUE(std::any_of(out.begin(), out.end(),
                                [&](const std::string& l) { return l.starts_with(std::string(line) + " "); }))
            << line;
}

TEST_F(NormWorkerTest, ATraceOfAMineralIsNone) {
    TNORMThread worker;
    // Variables, not literals, because PrintMineralLine writes the zeros back to its caller.
    double mol = 5e-13, wt = 7e-13;
    worker.CurrentNormModel = dynamic_cast<TNORMModel*>(NORMModels->getByName(NormName_LeMaitre));
    worker.PrintMineralLine("Quartz", mol, wt);
    EXPECT_EQ(mol, 0);
    EXPECT_EQ(wt, 0);
    EXPECT_EQ(link_.Count(Kind::Output), 0u);  // no row for it
    worker.CurrentNormModel = dynamic_cast<TNORMModel*>(NORMModels->getByName(NormName_Tetrahedron));
    // The call above left mol at 0, so it is set again. For this model even a trace gets its row,
    // printed as 0.000.
    mol = 5e-13;
    worker.PrintMineralLine("Qz", mol, wt);
    EXPECT_EQ(Output(), std::vector<std::string>{"Qz                  0.000"});

    // A result whose Mol sum is 0 normalises to zeros.
    TNORMModel& lm = *dynamic_cast<TNORMModel*>(NORMModels->getByName(NormName_LeMaitre));
    // Dividing by a zero sum would give NaN, which fails the comparison with 0 below.
    lm.SetNormResultTo0();
    worker.CurrentNormModel = &lm;
    worker.NormaliseResult();
    for (const TNORM_Mineral& m : lm.NormResult) EXPECT_EQ(m.Mol, 0);
}

TEST_F(NormWorkerTest, AFailedAnalysisIsReportedAndTheResultReset) {
    settings_.Param.Norm.ModFor_NORM = dynamic_cast<TNORMModel*>(NORMModels->getByName(NormName_LeMaitre));
    TNORMThread worker;
    worker.RunSettings = settings_;
    worker.Volatile_active_local = {vO};
    // Apatite takes 10 Ca for 6 P. Per 100 g, 5 wt% P2O5 is about 0.070 mol P and needs 0.117 mol
    // Ca, but 0.1 wt% CaO supplies only 0.0018.
    worker.Melt = Input({50, 1, 15, 1, 8, 0.1, 8, 0.1, 3, 1, 5, 0}, "Bad");
    worker.RunHere();
    const std::string text = "Not enough Ca to bound P forming Apatite Ca10P6O25 / Ca10P6O24(OH)2. Sample Bad. "
                             "Calculations Aborted.. Analysis: \"Bad\"";
    EXPECT_TRUE(Has(text));
    EXPECT_EQ(link_.Count(Kind::Question), 0u);  // one analysis: no question
    EXPECT_EQ(ErrorMessage, "");
    // -1 marks a model whose result has been reset, so no ratio of the failed analysis remains.
    EXPECT_EQ(settings_.Param.Norm.ModFor_NORM->MnN, -1);
    // A failed analysis does not by itself end the series.
    EXPECT_FALSE(worker.TerminateAllAnalyses);
}

TEST_F(NormWorkerTest, ClassificationReportAndResultLine) {
    // The order of the models here is the order of the entries in ResLine.
    settings_.Param.ClassifDiagram.ModFor_ClassifDiagram = {
        dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->getByName(DiagramName_TAS_LeMaitre)),
        dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->getByName(DiagramName_K2O_Rickwood))};
    // Differs from the fixture's comma, so ResLine shows that the delimiter is taken from the run
    // settings.
    settings_.Options.CSV_Delimiter = ';';
    // This worker gets its active volatiles from the global selection, checked at the end through
    // Current_Volatile_active; the norm tests set Volatile_active_local directly.
    Selected_Volatiles = {vO};
    TClassifThread worker;
    worker.RunSettings = settings_;
    worker.Melt = Input({36, 0, 15, 14, 0, 0, 14, 15, 4, 2, 0, 0}, "F1");
    worker.RunHere();
    // Each entry ends with the delimiter, the last one too, and a diagram that gives no field puts
    // its error text in that place.
    EXPECT_EQ(worker.ResLine, "Foidite;The composition is outside the diagram K2O-SiO2 Rickwood 1989;");
    EXPECT_TRUE(Has("Diagram: TAS Le Maitre et al. 2002; Field: Foidite"));
    EXPECT_TRUE(Has("Diagram: K2O-SiO2 Rickwood 1989; Error message: The composition is outside the diagram "
                    "K2O-SiO2 Rickwood 1989"));
    const std::vector<std::string> out = Output();
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const std::string& l) { return l.ends_with(" F1_intial"); }));
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const std::string& l) { return l.ends_with(" F1_processed"); }));
    EXPECT_EQ(worker.Current_Volatile_active, std::vector<int>{vO});
}

}  // namespace
}  // namespace klv::test
