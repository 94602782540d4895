// The crystallisation run's log channel and its reports, checked line by line
// against texts written out by hand. In the expected texts '~' stands for the
// decimal separator of the run; each golden runs with "." and with ",".
// The numbers were worked out by hand (python3) from the compositions below.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/declarations.h"
#include "core/model_base.h"
#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/window_link_recorder.h"
#include "engine/frac_thread.h"
#include "models/melt/buffers.h"

using namespace klv;

namespace {

using Kind = TWindowLinkRecorder::TCallKind;

// A model with nothing but its names filled in. The run description prints the full name, the D
// table the short one; the permission flags and element sets come from TModel and are switched by
// the tests that need them.
struct TestModel : TModel {
    TestModel(std::string n, std::string s) {
        name = std::move(n);
        nameShort = std::move(s);
    }
};

struct TestRedox : TOxidationModel {
    explicit TestRedox(std::string n) { name = std::move(n); }
};

// An analysis in atoms from named values: oxides by cation ("Si" ... "Cr"),
// volatiles by symbol ("H", "C+", "S-", "O"), and "Ni".
TAnalysis Atoms(std::string_view phase, const std::map<std::string, double>& values) {
    // The order must follow the oxide indices of Val: entry i - 1 belongs to Val[i], so "Mg" in
    // seventh place fills Val[7]. Swapping two entries would put values under the wrong oxide
    // without any error here.
    static const char* const cations[] = {"Si", "Ti", "Al", "Fe3", "Fe2", "Mn", "Mg", "Ca", "Na", "K", "P", "Cr"};
    TAnalysis a = MakeEmptyAnalysis();
    a.Phase = phase;
    a.Name = "Sample 7";
    for (const auto& [key, value] : values) {
        bool found = false;
        for (int i = 1; i <= ElementsNo; ++i)
            if (key == cations[i - 1]) a.Val[i] = value, found = true;
        if (key == "H") a.Volatiles[vH].value = value, found = true;
        if (key == "C+") a.Volatiles[vCplus].value = value, found = true;
        if (key == "S-") a.Volatiles[vSminus].value = value, found = true;
        if (key == "O") a.Volatiles[vO].value = value, found = true;
        if (key == "Ni") a.Trace_elements[7].value = value, found = true;
        // A mistyped key is reported as a test failure but does not stop the test, so the analysis
        // still comes back without that value and later comparisons may fail as well.
        if (!found) ADD_FAILURE() << "unknown key " << key;
    }
    return a;
}

// The run log writes numbers with the point whatever decimal separator the
// result files use: "~" in the expected texts stands for it.
std::string WithSep(std::string text, char sep) {
    std::replace(text.begin(), text.end(), '~', sep);
    return text;
}

// Works on its own copy of the lines, so the caller's list keeps its '~' marks.
std::vector<std::string> WithSep(std::vector<std::string> lines, char sep) {
    for (std::string& l : lines) l = WithSep(l, sep);
    return lines;
}

// Golden comparison that names the first differing line.
void ExpectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    // The common part is compared first and the length last. ASSERT_EQ leaves this helper at the
    // first difference, which avoids a flood of follow-up failures when one line was inserted or
    // lost; the calling test itself goes on.
    const std::size_t n = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(actual[i], expected[i]) << "line " << i;
    EXPECT_EQ(actual.size(), expected.size());
}

bool Has(const std::vector<std::string>& lines, const std::string& text) {
    // Compares whole lines, so a row with one more blank or an extra ending does not count as
    // found.
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The line after the first line equal to text ("<none>" when there is none).
std::string After(const std::vector<std::string>& lines, const std::string& text) {
    auto it = std::find(lines.begin(), lines.end(), text);
    if (it == lines.end() || it + 1 == lines.end()) return "<none>";
    return *(it + 1);
}

// Blank columns: 6 characters for a major element, 9 for a volatile or a trace. In the expected
// rows the melt shows an absent oxide as 0.00, while crystals and fluid leave the column blank.
const std::string B6(6, ' ');
const std::string B9(9, ' ');

// Column headers with S- and O selected and Ni as the trace.
const std::string ElementHeader = std::string(9, ' ') +
                                  "    Si    Ti    Al   Fe3   Fe2    Mn    Mg    Ca    Na     K     P    Cr" +
                                  "   S-_ppm    O_wt%   Ni_ppm";
// Must stay above the headers built from it. Namespace-scope strings in one source file are
// initialised in the order they are written, so a header placed earlier would be joined from a
// string not yet constructed.
const std::string OxideLabels = "  SiO2  TiO2 Al2O3 Fe2O3   FeO   MnO   MgO   CaO  Na2O   K2O  P2O5 Cr2O3";
const std::string OxideHeader = std::string(9, ' ') + OxideLabels + " FeS*_ppm    S_ppm    O_wt%   Ni_ppm";
// In oxide form sulfur takes two columns, and the fluid leaves the first one blank. That keeps the
// O and Ni columns of melt, fluid and sulfide rows under each other.
const std::string FluidHeader = std::string(9, ' ') + OxideLabels + B9 + "  H2S_ppm    O_wt%   Ni_ppm";
const std::string SulfideHeader =
    std::string(9, ' ') + "  SiS2  TiS2 Al2S3 Fe2S3   FeS   MnS   MgS   CaS  Na2S   K2S  P2S5 Cr2S3  FeO_ppm" +
    "    S_ppm    O_wt%   Ni_ppm";

class FracReport : public ::testing::Test {
protected:
    // Puts the fixture's own converter behind the global pointer and remembers the old one.
    // Decimal separator and reference buffer are set after the options are cleared, because
    // clearing would remove them again.
    void SetUp() override {
        ResetProgramState();
        FillTemplates();
        previousConverter_ = MoleConversions;
        MoleConversions = &conv_;
        Calc_Param = TParameters{};
        Calc_Options = TOptions{};
        Calc_Fractionation_Models = TFractionationModels{};
        Calc_Options.DecimalSeparator = '.';
        Calc_Options.ReferenceBuffer = "QFM";
        // The melt properties are globals too; starting from 0 keeps one test from printing the
        // values of another.
        Current_LgfO2 = Melt_Density = Melt_LnViscosity = Melt_TExpansion = 0;
    }
    void TearDown() override {
        // The old converter has to be back in place before the fixture is destroyed, or the global
        // pointer would refer to a dead object. Clearing the model table does the same for the
        // models owned by the fixture.
        MoleConversions = previousConverter_;
        Calc_Param = TParameters{};
        Calc_Options = TOptions{};
        Calc_Fractionation_Models = TFractionationModels{};
        ResetProgramState();
    }

    std::vector<std::string> Output() const { return recorder_.Texts(Kind::Output); }

    // The compositions of the step and start reports.
    TAnalysis Melt() const {
        // Values are atoms per 100 g, so a printed element is the value times its atomic mass: Si
        // 0.8 x 28.09 = 22.47 wt%, S- 0.003 x 32.06 = 0.09618 wt% = 961.8 ppm.
        TAnalysis m = Atoms("Melt", {{"Si", 0.8}, {"Al", 0.3}, {"Fe3", 0.02}, {"Fe2", 0.12}, {"Mg", 0.2},
                                     {"Ca", 0.2}, {"Na", 0.08}, {"S-", 0.003}, {"O", 2.666}, {"Ni", 0.0002}});
        // Marks Cr as not determined, which makes its column print "n.d." instead of 0.00.
        m.Und[oCr2O3] = true;
        return m;
    }
    static TAnalysis HeldOlivine() {
        // Chosen for round results: 1.08 / (1.08 + 0.12) gives Fo 90. The oxygen equals what the
        // oxides need, 2 x 0.6 + 0.12 + 1.08 = 2.4, so in oxide form the O column of this crystal
        // stays blank.
        return Atoms("Olivine", {{"Si", 0.6}, {"Fe2", 0.12}, {"Mg", 1.08}, {"O", 2.4}, {"Ni", 0.004}});
    }
    // In oxide form S- takes 0.04 of the H as H2S and the other 0.06 H binds 0.03 O. The O left
    // over is 0.3 - 0.03 = 0.27 atoms, printed as 4.320 wt%.
    static TAnalysis HeldFluid() { return Atoms("Fluid", {{"H", 0.1}, {"S-", 0.02}, {"O", 0.3}}); }

    // A run state after some crystallisation: melt 0.8, olivine 0.05 and
    // fluid 0.00456 held; olivine 0.1, sulfide 0.0005 and fluid 0.00123 in
    // the cumulate; S- and O selected, Ni the trace.
    void PrepareStep() {
        Selected_Volatiles = {vSminus, vO};
        Selected_Traces = {7};
        olivine_ = std::make_unique<TestModel>("Test olivine et al. 2020", "TstOl20 ");
        plag_ = std::make_unique<TestModel>("Test plagioclase 2019", "TstPl19 ");
        spinel_ = std::make_unique<TestModel>("Test spinel 2018", "TstSp18 ");
        Calc_Fractionation_Models[1] = olivine_.get();
        Calc_Fractionation_Models[2] = plag_.get();
        Calc_Fractionation_Models[6] = spinel_.get();
        // The flags have to agree with the model table filled just above: both say that olivine,
        // plagioclase and spinel are part of the run.
        for (int i : {1, 2, 6}) t.MineralHasModel[i] = true;

        t.Current_Assemblage.Name = "Sample 7";
        t.Current_Assemblage.Data = {Melt(), HeldFluid()};
        t.Current_Assemblage.Parameters.pressure.value = 2500;  // bar
        // Index of the melt in the assemblage set above. It must follow the melt if the order of
        // the phases there is changed.
        t.melt_index = 0;
        t.Phenocryst_Assemblage.Data = {HeldOlivine(), HeldFluid()};
        t.Cumulative_Assemblage.Data = {
            Atoms("Olivine", {{"Si", 0.6}, {"Fe2", 0.16}, {"Mg", 1.05}, {"O", 2.4}, {"Ni", 0.003}}),
            Atoms("Fluid", {{"H", 0.6}, {"C+", 0.2}, {"S-", 0.01}, {"O", 0.7}}),
            Atoms("Sulfide", {{"Fe2", 1.0}, {"S-", 1.05}, {"O", 0.05}, {"Ni", 0.05}})};

        // Printed amounts are shares of Curr_Sys, not of the sum of these masses: melt 0.8 / 0.95
        // = 84.2105 %, olivine 0.05 / 0.95 = 5.2632 %, and in the cumulate 0.1 / 0.95 = 10.5263 %.
        // The fluid, 0.00456 / 0.95 = 0.48000 %, is shown with one more decimal.
        t.per_eq[0] = 0.8;
        t.per_eq[1] = 0.05;
        t.per_eq[10] = 0.00456;
        t.per[1] = 0.1;
        t.per[9] = 0.0005;
        t.per[10] = 0.00123;
        t.Curr_Sys = 0.95;
        // With Curr_Sys this gives the erupted mass expected in the recharge row, 1.2 - 0.95 =
        // 0.25.
        t.Total_Sys = 1.2;
        t.recharge_total_amount = 0.2;
        t.recharge_counter = 2;
        t.MineralInvolvedCurrent[1] = true;
        t.MineralInvolvedCurrent[6] = true;  // crystallised since the last output, none held now
        t.Peritectic_occured[2] = true;      // resorbed completely
        t.CurrentMineralNumber = 1;
        // Temperatures are held in kelvin and printed in degrees Celsius with one decimal: 1450.03
        // - 273.15 = 1176.88, shown as 1176.9.
        t.Temperature[1] = 1450.03;
        t.Temperature[2] = 1420.52;
        t.Temperature[6] = 1400.04;
        t.MinCompParam_Phenocr[1] = 0.9;
        t.MinCompParam_Phenocr[6] = 0.456;
        t.MinCompParam_Phenocr[10] = 0.25;
        // Parameters and their errors are stored as fractions and printed times 100, so this error
        // appears as 0.0123 next to Fo= 90.000.
        t.MinCompParamError[1] = 0.00012345;
        // the cumulate parameters: Mg/(Mg+Fe2), Fe2/(Fe2+Ni), C/(C+H)
        t.MinCompParam_Cumulate[1] = 1.05 / 1.21;
        t.MinCompParam_Cumulate[9] = 1.0 / 1.05;
        t.MinCompParam_Cumulate[10] = 0.25;
        // In the log this value carries the name of the chosen reference buffer, here dQFM=0.43.
        t.dNNO = 0.4321;
        Current_LgfO2 = -8.4567;
        Melt_Density = 2.71234;
        Melt_TExpansion = 1.2346e-4;
        // The log gives both forms: ln(v)=5.3 and exp(5.3), which rounds to v=200 poise.
        Melt_LnViscosity = 5.3;
        t.DevSaturationPressure = 1234.5678;

        // The magma of melt, olivine and fluid (what the magma composition
        // gives for this state), in atoms.
        t.MagmaComposition = Atoms("Magma", {{"Si", 0.7840292080134807},
                                             {"Al", 0.2808462834675154},
                                             {"Fe3", 0.01872308556450103},
                                             {"Fe2", 0.11935967047369406},
                                             {"Mg", 0.25042126942520126},
                                             {"Ca", 0.18723085564501032},
                                             {"Na", 0.07489234225800412},
                                             {"S-", 0.0029151844223928103},
                                             {"O", 2.6378112712975095},
                                             {"Ni", 0.00042126942520127317}});
        t.MagmaComposition.Und[oCr2O3] = true;
    }

    // The state at the start report: a fluid formed at the start, and the
    // analysis as entered (element wt%): the melt but for its MgO.
    void PrepareStart() {
        // Starts from the step state and then takes back what crystallised. The masses are emptied
        // before melt and fluid are entered, since the other order would erase them.
        PrepareStep();
        t.per = {};
        t.per_eq = {};
        t.per_eq[0] = 1;
        t.per_eq[10] = 0.00456;
        // These are weight percent, unlike the atoms used elsewhere: Si 0.8 x 28.09 = 22.472. Mg
        // is 5.0 where the melt has 0.2 x 24.305 = 4.861, so the Start and Melt rows differ and an
        // exchange of the two would be noticed.
        t.StartingMelt = Atoms("Melt", {{"Si", 22.472}, {"Al", 8.094}, {"Fe3", 1.117}, {"Fe2", 6.702}, {"Mg", 5.0},
                                        {"Ca", 8.016}, {"Na", 1.8392}, {"S-", 0.09618}, {"O", 42.656},
                                        {"Ni", 0.011738}});
        t.StartingMelt.Und[oCr2O3] = true;
    }

    // One underscore and 69 pairs of blank and underscore make 139 characters, the same width as
    // the solid rule of the start report.
    static std::string Separator() {
        std::string s = "_";
        for (int k = 1; k < 70; ++k) s += " _";
        return s;
    }

    TWindowLinkRecorder recorder_;
    // Has to be declared after the recorder it is built from; members are destroyed in reverse
    // order, so the link goes away while the recorder still exists.
    TScopedWindowLink link_{recorder_};
    TMoleConversions conv_;
    TMoleConversions* previousConverter_ = nullptr;
    // The global model table holds plain pointers to these objects, while the ownership stays
    // here. TearDown empties the table before they are destroyed.
    std::unique_ptr<TestModel> olivine_, plag_, spinel_;
    TFracThread t;
};

// Rows shared by the step report goldens.
const std::string MagmaElementRow = std::string("Magma    ") + " 22~02" + "  0~00" + "  7~58" + "  1~05" + "  6~67" +
                                    "  0~00" + "  6~09" + "  7~50" + "  1~72" + "  0~00" + "  0~00" + "  n.d." +
                                    "    934~6" + "   42~205" + "    247~2";
// The mass-weighted mean of the three cumulate phases over 0.1 + 0.0005 + 0.00123 = 0.10173.
// Sulfur is (0.0005 x 1.05 + 0.00123 x 0.01) / 0.10173 = 0.00528 atoms, or 1693.3 ppm; most of it
// comes from the small amount of sulfide.
const std::string CumulateElementRow = std::string("Cumulate ") + " 16~57" + B6 + B6 + B6 + "  9~06" + B6 +
                                       " 25~09" + B6 + B6 + B6 + B6 + B6 + "   1693~3" + "   37~886" + "   1875~0";

// ---- the channel -----------------------------------------------------------------------------

TEST_F(FracReport, ChannelHandsNewLineToTheWindowInOrder) {
    t.NewLine = "first";
    t.AddLineToOutput();
    // An empty line is passed on like any other; the reports use such lines for spacing.
    t.NewLine = "";
    t.AddLineToOutput();
    t.NewLine = "debug";
    t.AddLineToDebugOutput();
    t.NewLine = "box";
    // All three calls read the same NewLine, so the text has to be set before each of them. They
    // differ in the kind of message that reaches the window.
    t.ShowLineMessage();
    const std::vector<TWindowLinkRecorder::TCall> expected = {
        {Kind::Output, "first"}, {Kind::Output, ""}, {Kind::DebugOutput, "debug"}, {Kind::LineMessage, "box"}};
    EXPECT_EQ(recorder_.Calls(), expected);
}

// ---- composition parameter -----------------------------------------------------------------------

TEST_F(FracReport, MineralParameterTexts) {
    // Gives the melt Fe/Mg = 0.1 / 0.3. With Fo 90 the crystal has 0.1 / 0.9, so the Kd is 0.1111
    // / 0.3333 = 0.333.
    t.Current_Assemblage.Data = {Atoms("Melt", {{"Mg", 0.3}, {"Fe2", 0.1}})};
    t.melt_index = 0;
    TMineralsNoDouble p{};
    p[1] = 0.9;
    p[2] = 0.65;
    t.MinCompParamError[2] = 0.0012;
    for (char sep : {'.', ','}) {
        Calc_Options.DecimalSeparator = sep;
        // The leading "x " shows that the text is appended to the line handed in; this is also why
        // the line is cleared before each further call.
        std::string line = "x ";
        t.PrintMineralParam(p, 1, line, true, false);
        EXPECT_EQ(line, WithSep("x Fo= 90~000 Kd(Olv-Melt)= 0~333; ", '.'));
        line.clear();
        t.PrintMineralParam(p, 1, line, false, false);
        EXPECT_EQ(line, WithSep("Fo= 90~000; ", '.'));
        line.clear();
        // The first flag asks for the Kd and the second for the error, which is printed in
        // brackets after the value: 0.0012 x 100 = 0.1200.
        t.PrintMineralParam(p, 2, line, true, true);  // the Kd belongs to olivine only
        EXPECT_EQ(line, WithSep("An= 65~000(0~1200); ", '.'));
    }
    EXPECT_EQ(recorder_.CallCount(), 0u);  // nothing is sent
}

// ---- run description -----------------------------------------------------------------------------

class FracRunDescription : public FracReport {
protected:
    void SetUp() override {
        // Must come first: the base set-up clears the model table and the options, and would wipe
        // out the entries made below.
        FracReport::SetUp();
        olivine_ = std::make_unique<TestModel>("Test olivine et al. 2020", "TstOl20 ");
        plag_ = std::make_unique<TestModel>("Test plagioclase 2019", "TstPl19 ");
        fluid_ = std::make_unique<TestModel>("Test fluid 2012", "TstFl12 ");
        sulfide_ = std::make_unique<TestModel>("Test sulfide 2021", "TstSf21 ");
        sulfate_ = std::make_unique<TestModel>("Test sulfate 2019", "TstSu19 ");
        apatite_ = std::make_unique<TestModel>("Test apatite 1984", "TstAp84 ");
        zircon_ = std::make_unique<TestModel>("Test zircon 1983", "TstZr83 ");
        feRedox_ = std::make_unique<TestRedox>("Test Fe redox 2001");
        sRedox_ = std::make_unique<TestRedox>("Test S redox 2002");
        sulfideComposition_ = std::make_unique<TestModel>("Test sulfide liquid 2021", "TstSL21 ");

        Calc_Fractionation_Models[1] = olivine_.get();
        Calc_Fractionation_Models[2] = plag_.get();
        t.MineralHasModel[1] = t.MineralHasModel[2] = true;
        // Each flag says that a model covers an effect itself. The description then leaves out the
        // matching correction row, for olivine that of pressure and for plagioclase that of H2O.
        olivine_->pressure_allow = true;
        plag_->h2o_allow = true;

        // The description is given this parameter object as an argument, whereas the start and
        // step reports in this file are driven through the global Calc_Param.
        TParameters& p = param;
        p.fugacity.buffer = true;
        p.fugacity.NBuf = &qfm_;
        p.fugacity.ModFor_Fe_Oxidation = feRedox_.get();
        p.fugacity.ModFor_S_Oxidation = sRedox_.get();
        p.ModFor_Fluid_Saturation = fluid_.get();
        p.ModFor_S_Saturation = sulfide_.get();
        p.ModFor_SO3_Saturation = sulfate_.get();
        p.ModFor_Ap_Saturation = apatite_.get();
        p.ModFor_Zr_Saturation = zircon_.get();
        p.CalcStep = 0.5;
        t.Mineral_Options[1].Frac_Percent = 100;
        t.Mineral_Options[2].Frac_Percent = 100;
        t.Current_Assemblage.Name = "Sample 7";
        t.Current_Assemblage.Data = {Atoms("Melt", {{"Si", 50}, {"Fe3", 1.5}, {"Fe2", 8}})};  // wt% as entered
        t.melt_index = 0;
        // The run description prints this number as kbar without conversion, while the step state
        // above stores the pressure in bar (2500 is printed as 2.500 kbar).
        t.Current_Assemblage.Parameters.pressure.value = 1;
    }

    std::vector<std::string> Describe() {
        // Drops what earlier calls sent, so a test may change a setting and describe the run again
        // without finding old rows.
        recorder_.Clear();
        t.PrintRunDescription(param);
        return Output();
    }

    TParameters param;
    TModelBuffer_QFM qfm_;
    // A second buffer besides QFM. When it is chosen, the description drops the row that names the
    // redox model.
    TModelBuffer_Fe3 fe3zero_;
    std::unique_ptr<TestModel> fluid_, sulfide_, sulfate_, apatite_, zircon_, sulfideComposition_;
    std::unique_ptr<TestRedox> feRedox_, sRedox_;
};

class FracRunDescriptionGolden : public FracRunDescription, public ::testing::WithParamInterface<char> {};

TEST_P(FracRunDescriptionGolden, FullDescription) {
    const char sep = GetParam();
    // The separator varies between the two runs, but the expected text is the same for both: the
    // run log must not follow it.
    Calc_Options.DecimalSeparator = sep;
    TParameters& p = param;
    // Makes the O entry of olivine in the D table read "n/a". The set goes by
    // FullElementOfVolatile, while the D values and calculation methods below go by
    // ModelElementOfVolatile; using one index for the other would address a different entry.
    olivine_->Majors_Set[FullElementOfVolatile(vO)] = true;  // the olivine model computes its own O
    TMineralOptions& ol = t.Mineral_Options[1];
    ol.H2O_correction = true;
    ol.ModForH2O_corr = TModelForH2O_Corrections::Power_f;
    ol.H2O_correction_A = 12.5;
    ol.H2O_correction_B = 0.75;
    ol.Pressure_correction = true;  // left out: the model covers pressure itself
    ol.Pressure_correction_coeff = 5;
    TMineralOptions& pl = t.Mineral_Options[2];
    pl.Frac_Percent = 50.5;
    pl.H2O_correction = true;  // left out: the model covers H2O itself
    pl.Pressure_correction = true;
    pl.Pressure_correction_coeff = 6.5;
    // Both kinds of Kd are switched on at once. Each adds its text to the same row with nothing
    // between them, which is why the expected row reads "0~3Ln(KD(Fe-Mg))".
    p.OlivModels.use_Kd_olivine = true;
    p.OlivModels.KdConst = true;
    p.OlivModels.Kd = 0.3;
    p.OlivModels.KdFunct = true;
    p.OlivModels.AForKd = 6500.5;
    p.OlivModels.BForKd = 0.03;
    p.OlivModels.CForKd = -3.2;
    p.PlagModels.use_WL2015_forAn_in_Plag = true;
    p.PlagModels.use_LT2004_forFe_in_Plag = true;
    p.fugacity.BufShift = -0.5;
    p.H2OCotectic = true;
    p.H2Osaturated = true;
    TPressureSettings& pr = t.Current_Assemblage.Parameters.pressure;
    pr.value = 2.5;
    pr.Pressure_step = true;
    // In each row the first number is the pressure in kbar and the second the percentage of
    // crystallisation at which it applies. The path is read from row 2 up to the first row with a
    // percentage of 0, here row 4.
    pr.steps[2][1] = 2;
    pr.steps[2][2] = 10;
    pr.steps[3][1] = 1.5;
    pr.steps[3][2] = 25.5;
    pr.steps[4][2] = 0;
    pr.steps[5][1] = 1;
    pr.steps[5][2] = 40;  // after the first empty row: not shown
    p.ModForDens = TModelForDensity::Nelson;
    p.ModForVisc = TModelForViscosity::Giordano;
    p.stop_conditions.StopFo = true;
    p.stop_conditions.LastFo = 85.5;
    p.stop_conditions.StopTemp = true;
    p.stop_conditions.LastTemp = 1050;
    p.stop_conditions.StopFrac = true;
    p.stop_conditions.LastFrac = 60;
    // A limit is described when its own Stop switch is on. This value has none, so no row for
    // plagioclase composition is expected.
    p.stop_conditions.LastAn = 70;  // switched off
    p.CalcStep = 0.1;
    p.replenishment.Do_Recharge = true;
    p.replenishment.Use_Recharge_trigger_percent = true;
    p.replenishment.Recharge_trigger_percent = 20;
    p.replenishment.Use_Recharge_trigger_melt_percent = true;  // the crystal trigger comes first
    p.replenishment.Recharge_trigger_melt_percent = 30;
    p.replenishment.Eruption_fraction = 5;
    p.replenishment.Recharge_fraction = 10;
    Selected_Volatiles = {vH, vO};
    Selected_Traces = {7, 21};
    ol.TraceCalcMethod[ModelElementOfVolatile(vH)] = "Kd";
    ol.TraceCalcMethod[ModelElementOfVolatile(vO)] = "Kd";
    // The method name decides what the table shows: "Kd" prints the number from D_Values, "Model"
    // the short name of the mineral's model, and anything else the name itself.
    ol.TraceCalcMethod[7] = "Model";
    ol.TraceCalcMethod[21] = "Ding2023";
    pl.TraceCalcMethod[ModelElementOfVolatile(vH)] = "Kd";
    pl.TraceCalcMethod[ModelElementOfVolatile(vO)] = "Kd";
    pl.TraceCalcMethod[7] = "Kd";
    // Outer blanks are removed and the name is printed in full, so its 18 characters run over the
    // 9 of the column and join the value before it.
    pl.TraceCalcMethod[21] = " LongTraceModelName ";
    D_Values[1][ModelElementOfVolatile(vH)] = 0.001;
    D_Values[2][ModelElementOfVolatile(vO)] = 1;
    // The remaining "Kd" entry of plagioclase, for H, gets no value here and is expected as 0 in
    // the table.
    D_Values[2][7] = 0.05;

    const std::vector<std::string> expected = {
        "",
        "****************** New calculation ********************",
        "",
        "Modelling Crystallisation",
        "Phases chosen for calculations are:",
        "   Olv, Plg",
        "   The model used for Olv is: Test olivine et al. 2020",
        "    Olivine composition is calculated using KD(Fe-Mg) = 0~3Ln(KD(Fe-Mg)) = 6500~5 / T + 0~03 * P / T + "
        "-3~2;",
        "    Olv fractionation is: 100~00 %",
        "    The correction for the effect of H2O on Olv liquidus temperature is calculated using dT = - "
        "12~5*H2O(wt%)^0~75",
        "   The model used for Plg is: Test plagioclase 2019",
        "    Anorthite content in plagioclase is calculated after Waters & Lange (2015)",
        "    Fe content in plagioclase is calculated after Lundgaard & Tegner (2004)",
        "    Plg fractionation is: 50~50 %",
        "    The correction for the effect of pressure on Plg liquidus temperature is: 6~5 deg / kbar",
        "   The starting composition is forced on an olivine-plagioclase cotectic at the start of calculations",
        "Fe2O3 in the melt is calculated using QFM buffer of oxygen fugacity",
        "   following the model of Test Fe redox 2001",
        "    deviation from the buffer equals -0~5 log units",
        "Sulfur speciation in the melt is calculated using the model of Test S redox 2002",
        "Calculations are performed assuming fluid saturation",
        "Fluid saturation of the melt is calculated using the model of Test fluid 2012",
        "Sulfide saturation of the melt is calculated using the model of Test sulfide 2021",
        "Sulfate saturation of the melt is calculated using the model of Test sulfate 2019",
        "Apatite saturation of the melt is calculated using the model of Test apatite 1984",
        "Zircon saturation of the melt is calculated using the model of Test zircon 1983",
        "Initial Pressure = 2~5 kbar",
        "   During calculations Pressure is continuously changed (or kept constant) to be ",
        "      2 kbars at 10 % crystallisation",
        "      1~5 kbars at 25~5 % crystallisation",
        "Melt density is calculated following the model of Nelson & Carmichael 1979",
        "Melt viscosity is calculated following the model of Giordano & Dingwell 2003",
        "Parameters to stop calculations at:",
        "   Final Olv composition: Fo = 85~5 mol%",
        "   Final temperature: 1050(C)",
        "   Final degree of fractionation: 60 %",
        "The amount of a mineral phase which will be extracted from",
        "   100% of melt on each step is:    0~1 %",
        "Eruptions and replenishment will be triggered when",
        "   The amount of crystals in the evolving system reaches 20~00 wt%",
        "    Each eruption will remove  5~00 wt% of the crystallising melt",
        "    Each replenishment will add 10~00 wt% of the parental melt to the crystallising melt",
        "Ds for phases:",
        std::string("     Phase ") + "        H" + "        O" + "       Ni" + "       La",
        "   Olv         0~001      n/a  TstOl20 Ding2023",
        "   Plg             0        1     0~05LongTraceModelName",
    };
    // The whole log is compared, blank rows included, so a new row in the description has to be
    // added to this list at its exact place.
    ExpectLines(Describe(), WithSep(expected, '.'));
}

INSTANTIATE_TEST_SUITE_P(Separators, FracRunDescriptionGolden, ::testing::Values('.', ','));

TEST_F(FracRunDescription, WithoutTracesOrVolatilesEndsAfterTheStepSize) {
    const auto lines = Describe();
    ASSERT_FALSE(lines.empty());
    // With no volatile or trace selected and no recharge, the step size is the last thing
    // described.
    EXPECT_EQ(lines.back(), "   100% of melt on each step is:    0.5 %");
    EXPECT_FALSE(Has(lines, "Ds for phases:"));
    EXPECT_EQ(After(lines, "   Olv, Plg"), "   The model used for Olv is: Test olivine et al. 2020");
    // No stop condition is switched on; the heading is still printed and the step size follows it
    // directly.
    EXPECT_EQ(After(lines, "Parameters to stop calculations at:"),
              "The amount of a mineral phase which will be extracted from");
}

TEST_F(FracRunDescription, OxygenAloneNeedsTheSulfideForADTable) {
    Selected_Volatiles = {vO};
    EXPECT_FALSE(Has(Describe(), "Ds for phases:"));

    // Once a sulfide composition model is present, O alone is enough for a table. It then lists
    // all phases that have a model, not just the sulfide.
    Calc_Fractionation_Models[9] = sulfideComposition_.get();
    t.MineralHasModel[9] = true;
    for (int j : {1, 2, 9}) t.Mineral_Options[j].TraceCalcMethod[ModelElementOfVolatile(vO)] = "Kd";
    D_Values[9][ModelElementOfVolatile(vO)] = 0.25;
    const auto lines = Describe();
    ASSERT_GE(lines.size(), 5u);
    // The table closes the description: title, header and one row for each of the three phases.
    // Only the sulfide was given a D, so the other two rows show 0.
    const std::vector<std::string> table(lines.end() - 5, lines.end());
    const std::vector<std::string> expected = {"Ds for phases:", std::string("     Phase ") + "        O", "   Olv             0",
                                               "   Plg             0", "   Slf          0.25"};
    EXPECT_EQ(table, expected);
}

TEST_F(FracRunDescription, RedoxRows) {
    // The rows must follow each other without a gap and end with the sulfur row, so an unexpected
    // row between them also fails the case.
    struct Case {
        const char* what;
        bool fe3Fo, feRatio, separate, buffer, fe3ZeroBuffer;
        double fe2o3;
        std::vector<std::string> rows;  // from "Fe2O3 in the melt" up to the sulfur row
    };
    const std::string model = "following the model of Test Fe redox 2001";
    const std::string sulfur = "Sulfur speciation in the melt is calculated using the model of Test S redox 2002";
    const Case cases[] = {
        {"olivine-tied ratio", true, false, false, false, false, 1.5,
         {"Fe2O3 in the melt is calculated using the equation (Fe2/Fe3)melt = 0.5 * Fo + 2",
          "   f(O2) is calculated " + model, sulfur}},
        {"constant ratio", false, true, false, false, false, 1.5,
         {"Fe2O3 in the melt is calculated using (Fe2/Fe3)melt = 4.25", "   f(O2) is calculated " + model, sulfur}},
        {"closed system with both irons", false, false, true, false, false, 1.5,
         {"Fe2O3 in the melt is calculated using an assumption of closed system for oxygen",
          "   f(O2) is calculated " + model, sulfur}},
        {"closed system without Fe2O3", false, false, true, false, false, 0.0,
         {"Fe2O3 in the melt is calculated using an assumption of closed system for oxygen", sulfur}},
        {"buffer", false, false, false, true, false, 1.5,
         {"Fe2O3 in the melt is calculated using QFM buffer of oxygen fugacity", "   " + model, sulfur}},
        {"buffer Fe3=0", false, false, false, true, true, 1.5,
         {"Fe2O3 in the melt is calculated using Fe3=0 buffer of oxygen fugacity", sulfur}},
    };
    for (const Case& c : cases) {
        TFugacity_control& f = param.fugacity;
        // All switches are written on each pass, because the fixture starts with the buffer on and
        // the previous case leaves its own choice behind.
        f.Fe3Fo = c.fe3Fo;
        f.A_fe3Fo = 0.5;
        f.B_Fe3Fo = 2;
        f.Fe_ratio = c.feRatio;
        f.Fe2_Fe3_const = 4.25;
        f.Fe3_separate = c.separate;
        f.buffer = c.buffer;
        // The cast gives both branches one common type; pointers to two different buffer classes
        // have no common type for the conditional operator without it.
        f.NBuf = c.fe3ZeroBuffer ? static_cast<TBufferModel*>(&fe3zero_) : &qfm_;
        // Needed by the closed-system cases: when the entered Fe2O3 is 0, the row naming the f(O2)
        // model is expected to disappear.
        t.Current_Assemblage.Data[0].Val[oFe2O3] = c.fe2o3;
        const auto lines = Describe();
        auto it = std::find(lines.begin(), lines.end(), c.rows.front());
        ASSERT_NE(it, lines.end()) << c.what;
        // Makes sure enough lines follow the match before the slice below is copied; otherwise it
        // would run past the end of the log.
        ASSERT_GE(static_cast<std::size_t>(lines.end() - it), c.rows.size()) << c.what;
        EXPECT_EQ(std::vector<std::string>(it, it + static_cast<long>(c.rows.size())), c.rows) << c.what;
    }
}

TEST_F(FracRunDescription, PressureRows) {
    TPressureSettings& pr = t.Current_Assemblage.Parameters.pressure;
    pr.Pressure_step = true;  // no path row
    // A percentage of 0 in the first row ends the path at once, so the 20 in the row after it is
    // not reached and the pressure counts as constant.
    pr.steps[2][2] = 0;
    pr.steps[3][2] = 20;
    auto lines = Describe();
    EXPECT_EQ(After(lines, "Initial Pressure = 1 kbar"), "   During calculations Pressure is kept constant");

    // The stepwise switch is still on here, yet the gradient row is expected, so the gradient wins
    // over an empty path.
    pr.Pressure_Grad = true;
    pr.dPdT = 1.5;
    lines = Describe();
    EXPECT_EQ(After(lines, "Initial Pressure = 1 kbar"),
              "   During calculations Pressure is continuously changed at 1.5 bar / degree");

    // The datafile row takes the place of the initial pressure. The file name contains a blank to
    // show that it is printed as it stands.
    Calc_Options.PressureFromFile = true;
    Calc_Options.WholeFile = true;
    Calc_Options.DatafileName = "/data/melts 2.txt";
    lines = Describe();
    EXPECT_TRUE(Has(lines, "Initial Pressure is taken for each analysis from the datafile: /data/melts 2.txt"));
    EXPECT_FALSE(Has(lines, "Initial Pressure = 1 kbar"));
}

TEST_F(FracRunDescription, H2OCorrectionMethodTexts) {
    struct Case {
        TModelForH2O_Corrections method;
        const char* text;
    };
    const Case cases[] = {
        {TModelForH2O_Corrections::Falloon, "using the model of Falloon & Danyushevsky 2000"},
        {TModelForH2O_Corrections::Danyushevsky, "using the model of Danyushevsky 2001"},
        {TModelForH2O_Corrections::Almeev2007, "using the model of Almeev et al. 2007"},
        {TModelForH2O_Corrections::Almeev2012, "using the model of Almeev et al. 2012"},
        {TModelForH2O_Corrections::Medard, "using the model of Medard & Grove 2008"},
        {TModelForH2O_Corrections::Power_f, "using dT = - 40*H2O(wt%)^0.5"},
        {TModelForH2O_Corrections::Polynomial3_f,
         "using dT = - 0.25*H2O(wt%)^3 + -1.5*H2O(wt%)^2 + 30*H2O(wt%)"},
        {TModelForH2O_Corrections::Default, "using Kelvatun default settings"},
        {TModelForH2O_Corrections::Koch2025, "using the model of Koch et al. 2025"},
    };
    TMineralOptions& pl = t.Mineral_Options[2];
    pl.H2O_correction = true;
    // The power law and the polynomial have separate coefficients. Both sets are filled with
    // different numbers, so a formula printed with the wrong set would not match.
    pl.H2O_correction_A = 40;
    pl.H2O_correction_B = 0.5;
    pl.H2O_corr_A_poly = 0.25;
    pl.H2O_corr_B_poly = -1.5;
    pl.H2O_corr_C_poly = 30;
    // Overrides the model's own H2O permission, so the correction row appears although that flag
    // is set.
    Calc_Options.ApplyCorrectionsToALLModels = true;  // the plagioclase model covers H2O itself
    for (const Case& c : cases) {
        pl.ModForH2O_corr = c.method;
        EXPECT_TRUE(
            Has(Describe(),
                std::string("    The correction for the effect of H2O on Plg liquidus temperature is calculated ") +
                    c.text))
            << c.text;
    }
    // The correction itself is still switched on; with the override gone the model's own flag
    // alone must suppress the row. Each line is searched, since any wording of the row would be
    // wrong.
    Calc_Options.ApplyCorrectionsToALLModels = false;
    for (const std::string& l : Describe())
        EXPECT_EQ(l.find("The correction for the effect of H2O on Plg"), std::string::npos) << l;
}

TEST_F(FracRunDescription, RechargeRows) {
    TReplenishmentPrameters& r = param.replenishment;
    auto lines = Describe();
    EXPECT_FALSE(Has(lines, "Eruptions and replenishment will be triggered when"));

    r.Do_Recharge = true;
    // The MgO and the crystal trigger are both on and one row is expected. Together with the full
    // description this gives the order MgO, crystals, melt; the first one that is on is printed.
    r.Use_Recharge_trigger_MgO = true;
    r.Recharge_trigger_MgO = 8.5;
    r.Use_Recharge_trigger_percent = true;
    r.Recharge_fraction = 12.5;
    lines = Describe();
    ASSERT_GE(lines.size(), 3u);
    const std::vector<std::string> tail(lines.end() - 3, lines.end());
    const std::vector<std::string> expected = {
        "Eruptions and replenishment will be triggered when",
        "   The MgO in the crystallsing melt reaches  8.50 wt%",
        "    Each replenishment will add 12.50 wt% of the parental melt to the crystallising melt"};
    EXPECT_EQ(tail, expected);  // no eruption row with an eruption fraction of 0

    // Both earlier triggers have to be off before the melt trigger can be seen.
    r.Use_Recharge_trigger_MgO = r.Use_Recharge_trigger_percent = false;
    r.Use_Recharge_trigger_melt_percent = true;
    r.Recharge_trigger_melt_percent = 35;
    EXPECT_TRUE(Has(Describe(), "   The amount of melt in the evolving system reaches 35.00 wt%"));

    // Recharge itself stays on, so the heading is still printed and the missing trigger is stated
    // in its place.
    r.Use_Recharge_trigger_melt_percent = false;
    EXPECT_EQ(After(Describe(), "Eruptions and replenishment will be triggered when"),
              "   No trigger is switched on: no eruption or replenishment will take place");
}

// ---- starting composition ----------------------------------------------------------------------

class FracStartComposition : public FracReport, public ::testing::WithParamInterface<char> {};

TEST_P(FracStartComposition, ElementForm) {
    const char sep = GetParam();
    PrepareStart();
    Calc_Options.DecimalSeparator = sep;
    Calc_Param.Sulfide_saturated = true;
    t.StartOversaturated_Sulfide = true;  // said by the sulfide-saturated row already
    t.StartOversaturated_Zircon = true;
    // Switched on to show that the element form raises no conversion notice even when such notices
    // are enabled. Both goldens that expect the saturation pressure, this one and the final step,
    // run in this mode.
    DeveloperMode = true;
    // Kept to check at the end that printing did not convert or change the entered analysis in
    // place.
    const TAnalysis entered = t.StartingMelt;
    t.PrintStartComposition(t.Current_Assemblage);

    const std::vector<std::string> expected = {
        std::string(139, '_'),
        "",
        "The starting composition \"Sample 7\" has been adjusted for the chosen oxidation state, checked for fluid, "
        "sulfide/sulfate, apatite and zircon saturation, and recalculated to 100 wt%",
        "",
        "Since \"Sulfide saturated\" option is selected, S content in the starting composition has been adjusted to "
        "match sulfide saturation.",
        "",
        "The starting composition was zircon-oversaturated. The Zr content in the starting composition has been "
        "adjusted to reflect zircon saturation",
        "",
        ElementHeader,
        std::string("Start    ") + " 22~47" + "  0~00" + "  8~09" + "  1~12" + "  6~70" + "  0~00" + "  5~00" +
            "  8~02" + "  1~84" + "  0~00" + "  0~00" + "  n.d." + "    961~8" + "   42~656" + "    117~4",
        "    ",
        std::string("Melt     ") + " 22~47" + "  0~00" + "  8~09" + "  1~12" + "  6~70" + "  0~00" + "  4~86" +
            "  8~02" + "  1~84" + "  0~00" + "  0~00" + "  n.d." + "    961~8" + "   42~656" + "    117~4",
        std::string("Fld      ") + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + "   6412~0" +
            "    4~800" + B9,
        "Saturation Pressure = 1234~568",
        " ",
    };
    // The Start and Melt rows differ in Mg alone, 5.00 against 4.86. The fluid row is blank except
    // for S- and O, as H is not selected.
    ExpectLines(Output(), WithSep(expected, '.'));
    EXPECT_EQ(recorder_.Count(Kind::LineMessage), 0u);
    EXPECT_EQ(t.StartingMelt, entered);
}

INSTANTIATE_TEST_SUITE_P(Separators, FracStartComposition, ::testing::Values('.', ','));

TEST_F(FracReport, StartCompositionInComponents) {
    PrepareStart();
    // The fluid is moved from the held masses to the fractionated ones. Its row must still appear,
    // so either mass is enough for it to be listed.
    t.per_eq[10] = 0;
    t.per[10] = 0.001;  // the fluid formed at the start was fractionated
    Calc_Options.UseComponentsOnScreen = true;
    Calc_Param.H2Osaturated = true;
    t.StartOversaturated_Fluid = true;  // said by the fluid-saturated row already
    t.StartOversaturated_Sulfate = true;
    t.StartOversaturated_Apatite = true;
    t.PrintStartComposition(t.Current_Assemblage);

    const std::vector<std::string> expected = {
        std::string(139, '_'),
        "",
        "The starting composition \"Sample 7\" has been adjusted for the chosen oxidation state, checked for fluid, "
        "sulfide/sulfate, apatite and zircon saturation, and recalculated to 100 wt%",
        "",
        "Since \"Fluid saturated\" option is selected, H2O and/or CO2 contents in the starting composition have been "
        "adjusted to match fluid saturation.",
        "",
        "The starting composition was sulfate-oversaturated . The SO3 content in the starting composition has been "
        "adjusted to reflect sulfate saturation",
        "",
        "The starting composition was apatite-oversaturated. The P content in the starting composition has been "
        "adjusted to reflect apatite saturation",
        "",
        OxideHeader,
        std::string("Start    ") + " 48.07" + "  0.00" + " 15.29" + "  1.60" + "  8.41" + "  0.00" + "  8.29" +
            " 11.22" + "  2.48" + "  0.00" + "  0.00" + "  n.d." + "   2637.3" + B9 + "    0.373" + "    117.4",
        "    ",
        std::string("Melt     ") + " 48.07" + "  0.00" + " 15.29" + "  1.60" + "  8.41" + "  0.00" + "  8.06" +
            " 11.22" + "  2.48" + "  0.00" + "  0.00" + "  n.d." + "   2637.3" + B9 + "    0.464" + "    117.4",
        FluidHeader,
        std::string("Fld      ") + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B9 + "   6815.2" +
            "    4.320" + B9,
        " ",
    };
    // Excess O differs between the rows because the entered Mg is higher. The melt has 2.666 -
    // 2.637 = 0.029 atoms beyond its oxides, or 0.464 wt%; the extra 0.0057 Mg of the entered
    // analysis binds as much O and leaves 0.373 wt%.
    ExpectLines(Output(), expected);
}

TEST_F(FracReport, StartCompositionWithOneVolatileAndNoTrace) {
    PrepareStep();
    Selected_Volatiles = {vSminus};
    Selected_Traces.clear();
    t.StartingMelt = Atoms("Melt", {{"Si", 28.09}, {"Fe2", 5.585}, {"S-", 0.03206}});  // 1 Si, 0.1 Fe, 0.001 S
    Calc_Options.UseComponentsOnScreen = true;
    // Replaces the assemblage by one without fluid, while the held fluid mass from PrepareStep
    // remains. This leads to the row saying that the phase does not exist.
    t.Current_Assemblage.Data = {Atoms("Melt", {{"Si", 1}, {"O", 2}})};
    t.PrintStartComposition(t.Current_Assemblage);
    const auto lines = Output();
    // the S column stays, the volatile columns go; the fluid header keeps its label
    EXPECT_TRUE(Has(lines, std::string(9, ' ') + OxideLabels + " FeS*_ppm"));
    // S- is paired with iron first: 0.001 FeS is 879.1 ppm, and the FeO left is (0.1 - 0.001) x
    // 71.85 = 7.11 wt%. SiO2 is one full mole, 60.09.
    EXPECT_TRUE(Has(lines, std::string("Start    ") + " 60.09" + "  0.00" + "  0.00" + "  0.00" + "  7.11" + "  0.00" +
                               "  0.00" + "  0.00" + "  0.00" + "  0.00" + "  0.00" + "  0.00" + "    879.1"));
    EXPECT_TRUE(Has(lines, std::string(9, ' ') + OxideLabels + B9 + "  H2S_ppm"));
    // the fluid is no phase of this assemblage
    EXPECT_TRUE(Has(lines, "Fld          this phase does not exist"));
}

TEST_F(FracReport, StartCompositionConversionNoticesOnlyInDeveloperMode) {
    PrepareStep();
    // 0.8 Si needs 1.6 O, or 25.6 wt%, so the entered 40 cannot fit the oxides and the conversion
    // has something to report.
    t.StartingMelt = Atoms("Melt", {{"Si", 22.472}, {"O", 40}});
    Calc_Options.UseComponentsOnScreen = true;
    t.PrintStartComposition(t.Current_Assemblage);
    EXPECT_EQ(recorder_.Count(Kind::LineMessage), 0u);

    recorder_.Clear();
    DeveloperMode = true;
    t.PrintStartComposition(t.Current_Assemblage);
    const auto boxes = recorder_.Texts(Kind::LineMessage);
    ASSERT_FALSE(boxes.empty());
    // A search from position 0 that returns 0 means that the text starts with this phrase; the
    // rest of the message is left open.
    EXPECT_EQ(boxes[0].rfind("Analysis: Mismatch in O contents for Melt", 0), 0u) << boxes[0];
    // The notice belongs in a message box and must not turn up between the rows of the log as
    // well.
    for (const std::string& l : Output()) EXPECT_EQ(l.find("Mismatch"), std::string::npos);
}

// ---- step report ------------------------------------------------------------------------------------

class FracStepReport : public FracReport, public ::testing::WithParamInterface<char> {};

TEST_P(FracStepReport, FinalStepInElementForm) {
    const char sep = GetParam();
    PrepareStep();
    Calc_Options.DecimalSeparator = sep;
    // Adds the heading about the final composition; the other step tests leave the flag off.
    t.StopFlag = true;
    DebugOutput = true;
    DeveloperMode = true;
    Calc_Param.ModForDens = TModelForDensity::Nelson;
    Calc_Param.replenishment.Do_Recharge = true;
    // The mineral number decides which temperature leads the row, here "(Olv)"; the others follow
    // with their names. Spinel is listed as missing because it crystallised but is not held, and
    // plagioclase appears as "Plg*" because it was resorbed. The Kd is (0.12 / 1.08) / (0.12 /
    // 0.2) = 0.185.
    t.PrintStep(t.Current_Assemblage, t.CurrentMineralNumber);

    const std::vector<std::string> expected = {
        Separator(),
        " ",
        "                    The final composition:",
        "",
        ElementHeader,
        MagmaElementRow,
        std::string("Melt     ") + " 22~47" + "  0~00" + "  8~09" + "  1~12" + "  6~70" + "  0~00" + "  4~86" +
            "  8~02" + "  1~84" + "  0~00" + "  0~00" + "  n.d." + "    961~8" + "   42~656" + "    117~4",
        std::string("Olv      ") + " 16~85" + B6 + B6 + B6 + "  6~70" + B6 + " 26~25" + B6 + B6 + B6 + B6 + B6 + B9 +
            "   38~400" + "   2347~6",
        "Spl          this phase does not exist",
        std::string("Fld      ") + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + "   6412~0" +
            "    4~800" + B9,
        "Fo= 90~000(0~0123) Kd(Olv-Melt)= 0~185; Cr#Spl= 45~600(0~0000); CO2#Fl= 25~000(0~0000); ",
        "T=1176~9 (Olv); Lg(fO2)=-8~46 dQFM=0~43; TSpl=1126~9 TPlg=1147~4",
        "Amounts (wt%) of phases in magma: Melt 84~2105; Olv 5~2632; Plg*; Fld 0~48000;",
        "Pressure: 2~500 kbar; Density: 2~712 g/cm3;  T expansion: 1~235e-04;  Viscosity: v=200 poise; ln(v)=5~3;   "
        "Saturation Pressure = 1234~568",
        "Recharge events: 2; Times over the initial mass: current system =  0~9500; total recharge =  0~2000; total "
        "erupted mass =  0~2500",
        ElementHeader,
        CumulateElementRow,
        std::string("Olv      ") + " 16~85" + B6 + B6 + B6 + "  8~94" + B6 + " 25~53" + B6 + B6 + B6 + B6 + B6 + B9 +
            "   38~400" + "   1760~7",
        std::string("Slf      ") + B6 + B6 + B6 + B6 + " 55~85" + B6 + B6 + B6 + B6 + B6 + B6 + B6 + " 336630~0" +
            "    0~800" + "  29345~0",
        std::string("Fld      ") + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + "   3206~0" +
            "   11~200" + B9,
        "Fo= 86~777; Fe#Slf= 95~238; CO2#Fl= 25~000; ",
        "Amounts (wt%) of cumulate phases: Olv 10~5263; Slf 0~0526; Fld 0~12947;",
    };
    ExpectLines(Output(), WithSep(expected, '.'));
    EXPECT_EQ(recorder_.Count(Kind::LineMessage), 0u);
}

INSTANTIATE_TEST_SUITE_P(Separators, FracStepReport, ::testing::Values('.', ','));

TEST_F(FracReport, StepInComponentsWithSulfideFractionated) {
    // Sulfide sulfur in the cumulate: the magma stays in element form under
    // its own header, the melt and the crystals follow in oxide form.
    PrepareStep();
    Calc_Options.UseComponentsOnScreen = true;
    Calc_Param.ModForDens = TModelForDensity::Lange;
    Calc_Param.fugacity.buffer = true;
    TModelBuffer_Fe3 fe3zero;
    // With this buffer the temperature row is expected without Lg(fO2) and dQFM. The buffer is a
    // local object, so the pointer is good until the test body ends; TearDown then replaces
    // Calc_Param.
    Calc_Param.fugacity.NBuf = &fe3zero;
    t.PrintStep(t.Current_Assemblage, t.CurrentMineralNumber);

    const std::vector<std::string> expected = {
        Separator(),
        " ",
        ElementHeader,
        WithSep(MagmaElementRow, '.'),
        OxideHeader,
        std::string("Melt     ") + " 48.07" + "  0.00" + " 15.29" + "  1.60" + "  8.41" + "  0.00" + "  8.06" +
            " 11.22" + "  2.48" + "  0.00" + "  0.00" + "  n.d." + "   2637.3" + B9 + "    0.464" + "    117.4",
        std::string("Olv      ") + " 36.05" + B6 + B6 + B6 + "  8.62" + B6 + " 43.53" + B6 + B6 + B6 + B6 + B6 + B9 +
            B9 + B9 + "   2347.6",
        "Spl          this phase does not exist",
        FluidHeader,
        std::string("Fld      ") + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B9 + "   6815.2" +
            "    4.320" + B9,
        "Fo= 90.000 Kd(Olv-Melt)= 0.185; Cr#Spl= 45.600; CO2#Fl= 25.000; ",
        "T=1176.9 (Olv); TSpl=1126.9 TPlg=1147.4",
        "Amounts (wt%) of phases in magma: Melt 84.2105; Olv 5.2632; Plg*; Fld 0.48000;",
        "Pressure: 2.500 kbar; Density: 2.712 g/cm3;  Viscosity: v=200 poise; ln(v)=5.3",
        ElementHeader,
        WithSep(CumulateElementRow, '.'),
        OxideHeader,
        std::string("Olv      ") + " 36.05" + B6 + B6 + B6 + " 11.50" + B6 + " 42.33" + B6 + B6 + B6 + B6 + B6 + B9 +
            B9 + B9 + "   1760.7",
        FluidHeader,
        std::string("Fld      ") + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B6 + B9 + "   3407.6" +
            "    0.160" + B9,
        SulfideHeader,
        std::string("Slf      ") + B6 + B6 + B6 + B6 + " 83.51" + B6 + B6 + B6 + B6 + B6 + B6 + B6 + "  35925.0" +
            "  32060.0" + B9 + "  29345.0",
        "Fo= 86.777; Fe#Slf= 95.238; CO2#Fl= 25.000; ",
        "Amounts (wt%) of cumulate phases: Olv 10.5263; Slf 0.0526; Fld 0.12947;",
    };
    // In the sulfide, O takes its iron first: 0.05 FeO is 35925.0 ppm. The other 0.95 Fe gives
    // 83.51 wt% FeS, and the S left, 1.05 - 0.95 = 0.10, is 32060.0 ppm.
    ExpectLines(Output(), expected);
}

TEST_F(FracReport, StepBeforeAnythingFractionatedHasNoCumulate) {
    PrepareStep();
    t.per = {};
    // Recharge is allowed below but has not happened yet, so its row is left out. With no cumulate
    // either, the pressure row becomes the last one.
    t.recharge_counter = 0;
    Calc_Param.replenishment.Do_Recharge = true;
    t.PrintStep(t.Current_Assemblage, t.CurrentMineralNumber);
    const auto lines = Output();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Pressure: 2.500 kbar; Density: ", 0), 0u) << lines.back();
    EXPECT_FALSE(Has(lines, "                    The final composition:"));
}

// A viscosity too large for a number, or a density at the pole of its law,
// cannot be determined: "n.d." in place of the number; a viscosity outside its
// model's range (not a number) is not available.
TEST_F(FracReport, MeltPropertiesThatAreNotFiniteAreNotDetermined) {
    struct Case {
        double density, lnViscosity;
        std::string line;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {2.71234, 800, "Pressure: 2.500 kbar; Density: 2.712 g/cm3;  Viscosity: v=n.d. poise; ln(v)=800.0"},
        {2.71234, inf, "Pressure: 2.500 kbar; Density: 2.712 g/cm3;  Viscosity: N/A"},
        {std::nan(""), -inf, "Pressure: 2.500 kbar; Density: n.d. g/cm3;  Viscosity: N/A"},
        {2.71234, std::nan(""), "Pressure: 2.500 kbar; Density: 2.712 g/cm3;  Viscosity: N/A"},
        {2.71234, 9.106, "Pressure: 2.500 kbar; Density: 2.712 g/cm3;  Viscosity: v=9009 poise; ln(v)=9.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        recorder_.Clear();
        // Sets density and viscosity itself, so the values of the case have to be assigned after
        // it.
        PrepareStep();
        t.per = {};
        Calc_Param.ModForDens = TModelForDensity::Lange;
        Melt_Density = c.density;
        Melt_LnViscosity = c.lnViscosity;
        t.PrintStep(t.Current_Assemblage, t.CurrentMineralNumber);
        EXPECT_TRUE(Has(Output(), c.line));
    }
}

// The liquidus of a mineral that is not crystallising is shown only when it is
// a temperature: a search without a root, or a value at or below 0 C, is N/A.
TEST_F(FracReport, LiquidusThatCannotBeIsNotAvailable) {
    struct Case {
        double plagioclaseK;
        bool notFound;
        std::string line;
    };
    const std::vector<Case> cases = {
        {1420.52, false, "T=1176.9 (Olv); Lg(fO2)=-8.46 dQFM=0.43; TSpl=1126.9 TPlg=1147.4"},
        {-5458.05, false, "T=1176.9 (Olv); Lg(fO2)=-8.46 dQFM=0.43; TSpl=1126.9 TPlg=N/A"},  // -5731.2 C
        {0.55, false, "T=1176.9 (Olv); Lg(fO2)=-8.46 dQFM=0.43; TSpl=1126.9 TPlg=N/A"},      // -272.6 C
        {273.15, false, "T=1176.9 (Olv); Lg(fO2)=-8.46 dQFM=0.43; TSpl=1126.9 TPlg=N/A"},    // 0 C
        {273.25, false, "T=1176.9 (Olv); Lg(fO2)=-8.46 dQFM=0.43; TSpl=1126.9 TPlg=0.1"},
        {1420.52, true, "T=1176.9 (Olv); Lg(fO2)=-8.46 dQFM=0.43; TSpl=1126.9 TPlg=N/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PrepareStep();
        t.Temperature[phPlagioclase] = c.plagioclaseK;
        // Written for every case, because PrepareStep does not touch this flag and the run object
        // is shared by all passes.
        t.LiquidusNotFound[phPlagioclase] = c.notFound;
        // Several cases expect the same line, so rows left from an earlier pass could make a later
        // one succeed by mistake.
        recorder_.Clear();
        t.PrintStep(t.Current_Assemblage, t.CurrentMineralNumber);
        EXPECT_TRUE(Has(Output(), c.line));
    }
}

TEST_F(FracReport, MagmaInOxideFormWhenNothingIsHeld) {
    // With nothing held the magma is the melt itself and is shown in oxide
    // form like the melt below it.
    PrepareStep();
    t.per = {};
    t.per_eq = {};
    t.per_eq[0] = 1;
    // Without this, olivine and spinel would still count as involved and be listed even though no
    // mass is held.
    t.MineralInvolvedCurrent = {};
    t.Phenocryst_Assemblage.Data.clear();
    TAnalysis probe;
    // Confirms the condition this test relies on: no sulfide sulfur is held in crystals, so the
    // magma can be converted to oxides.
    ASSERT_TRUE(t.CalcMagmaComp(probe));
    Calc_Options.UseComponentsOnScreen = true;
    t.PrintStep(t.Current_Assemblage, t.CurrentMineralNumber);
    const auto lines = Output();
    ASSERT_GE(lines.size(), 5u);
    const std::string oxides = std::string(" 48.07") + "  0.00" + " 15.29" + "  1.60" + "  8.41" + "  0.00" +
                               "  8.06" + " 11.22" + "  2.48" + "  0.00" + "  0.00" + "  n.d." + "   2637.3" + B9 +
                               "    0.464" + "    117.4";
    // The first two lines are the separator and the blank row. One header then serves both rows,
    // unlike the run with sulfide above, where the magma has an element header of its own.
    EXPECT_EQ(lines[2], OxideHeader);
    EXPECT_EQ(lines[3], "Magma    " + oxides);
    EXPECT_EQ(lines[4], "Melt     " + oxides);
}

}  // namespace
