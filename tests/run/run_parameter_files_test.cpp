// The run-parameter files of the crystallisation, reverse and
// melt-liquidus-assemblage runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model_base.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/program_state.h"
#include "run/run_parameter_files.h"
#include "run_test_support.h"

using namespace klv;
using namespace klv::test;

namespace {

// Checks the text that describes a run's settings, line by line, for crystallisation, reverse and
// melt-liquidus-assemblage runs. The fixture fills parameters, mineral options and a one-analysis
// sample, plus the program-wide tables that the line builders also read. Tests then change a few
// settings and call the builders again, so checks inside one test depend on the changes made above
// them. The first two runs take their settings mostly as arguments, while the assemblage run reads
// the program-wide records and the model registry. The remaining tests cover the written file, the
// H2O correction wording and write errors.
class RunParameterFiles : public RunStateTest {
protected:
    // The base set-up must come first: it puts the program-wide records back to empty, so options,
    // models or D values set before it would be lost.
    void SetUp() override {
        RunStateTest::SetUp();
        // A semicolon between cells goes with a decimal comma, so 5.5 prints as "5,5" without
        // splitting its cell. Tests that switch to a comma delimiter also switch to a decimal
        // point.
        Calc_Options.CSV_Delimiter = ';';
        Calc_Options.DecimalSeparator = ',';
        Calc_Options.ExportFilePrefix = dir.file("R_FRAC");

        olivine.name = "Ford et al. 1983";
        // The padding is part of the short name and reaches the D table unchanged, so the expected
        // cell is "Ford83  " with both trailing spaces.
        olivine.nameShort = "Ford83  ";
        olivine.Majors_Set[FullElementOfTrace(7)] = true;  // Ni counts among its majors
        plag.name = "Test plag";
        plag.nameShort = "TestPlg ";
        // Together with Pressure_correction below, this gives the case where the user asks for a
        // correction but the line is left out. The line appears only once
        // ApplyCorrectionsToALLModels is on.
        plag.pressure_allow = true;
        // The table keeps addresses of fixture members, so they must outlive every use. GoogleTest
        // runs TearDown, which resets the program state, before it destroys the fixture object.
        Calc_Fractionation_Models[phOlivine] = &olivine;
        Calc_Fractionation_Models[phPlagioclase] = &plag;

        TMineralOptions& ol = options[phOlivine];
        ol.Frac_Percent = 100;
        ol.H2O_correction = true;
        ol.ModForH2O_corr = TModelForH2O_Corrections::Falloon;
        ol.Pressure_correction = true;
        ol.Pressure_correction_coeff = 5.5;
        // The method string decides the D table cell: "Model" prints the model's short name, "Kd"
        // prints the number from D_Values, and another text such as "Beattie " is printed as it
        // stands.
        ol.TraceCalcMethod[ModelElementOfVolatile(vH)] = "Model";
        ol.TraceCalcMethod[ModelElementOfTrace(21)] = "Kd";
        // The two olivine limits show up only in the reverse run, as 1150 (C) and 80 mol%. The
        // crystallisation list has no lines for them.
        ol.T_limit = true;
        ol.LastT_lim = 1150;
        ol.Fo_limit = true;
        ol.LastFo_lim = 80;
        TMineralOptions& pl = options[phPlagioclase];
        pl.Frac_Percent = 50.5;
        pl.H2O_correction = true;
        // The power form prints its two coefficients: A = 40.4 and B = 0.7 become "dT = -
        // 40,4*H2O(wt%)^0,7".
        pl.ModForH2O_corr = TModelForH2O_Corrections::Power_f;
        pl.H2O_correction_A = 40.4;
        pl.H2O_correction_B = 0.7;
        pl.Pressure_correction = true;  // the model has its own pressure term
        pl.Pressure_correction_coeff = 3;
        pl.TraceCalcMethod[ModelElementOfVolatile(vH)] = "Kd";
        // No D value is stored for this phase and element, so the Ni cell of Plg shows 0 rather
        // than an empty cell.
        pl.TraceCalcMethod[ModelElementOfTrace(7)] = "Kd";
        pl.TraceCalcMethod[ModelElementOfTrace(21)] = "Beattie ";
        D_Values[phOlivine][ModelElementOfTrace(21)] = 0.0005;
        D_Values[phPlagioclase][ModelElementOfVolatile(vH)] = 0.01;
        Selected_Volatiles = {vH};
        // These numbers select the D table rows after the volatiles: 7 gives the Ni row and 21 the
        // La row.
        Selected_Traces = {7, 21};

        // KdConst and KdFunct are both on, and their texts are joined without a separator:
        // "KD(Fe-Mg) = 0,3" runs straight into "Ln(KD(Fe-Mg)) = ...". The negative BForKd prints
        // as "+ -0,5 * P / T", because the plus sign is fixed text.
        p.OlivModels.use_Kd_olivine = true;
        p.OlivModels.KdConst = true;
        p.OlivModels.Kd = 0.3;
        p.OlivModels.KdFunct = true;
        p.OlivModels.AForKd = 1.5;
        p.OlivModels.BForKd = -0.5;
        p.OlivModels.CForKd = 2;
        p.PlagModels.use_WL2015_forAn_in_Plag = true;
        p.PlagModels.use_LT2004_forFe_in_Plag = true;
        p.H2OCotectic = true;
        qfm.name = "QFM";
        feModel.name = "Kress & Carmichael 1991";
        sModel.name = "Test S model";
        p.fugacity.buffer = true;
        // The buffer and the oxidation models are held by address, so a test can rename qfm later
        // and the next call picks up the new name.
        p.fugacity.NBuf = &qfm;
        p.fugacity.BufShift = 1.5;
        p.fugacity.ModFor_Fe_Oxidation = &feModel;
        p.fugacity.ModFor_S_Oxidation = &sModel;
        p.H2Osaturated = true;
        for (auto [model, name] : {std::pair{&fluid, "Test fluid"}, std::pair{&sulfide, "Test sulfide"},
                                   std::pair{&sulfate, "Test sulfate"}, std::pair{&apatite, "Test apatite"},
                                   std::pair{&zircon, "Test zircon"}})
            model->name = name;
        p.ModFor_Fluid_Saturation = &fluid;
        p.ModFor_S_Saturation = &sulfide;
        p.ModFor_SO3_Saturation = &sulfate;
        p.ModFor_Ap_Saturation = &apatite;
        p.ModFor_Zr_Saturation = &zircon;
        p.ModForDens = TModelForDensity::Nelson;
        p.ModForVisc = TModelForViscosity::Giordano;
        p.stop_conditions.StopFo = true;
        p.stop_conditions.LastFo = 85;
        p.stop_conditions.StopTemp = true;
        p.stop_conditions.LastTemp = 1100;
        p.stop_conditions.StopFrac = true;
        p.stop_conditions.LastFrac = 60;
        p.CalcStep = 0.1;
        p.replenishment.Do_Recharge = true;
        p.replenishment.Use_Recharge_trigger_MgO = true;
        p.replenishment.Recharge_trigger_MgO = 6;
        p.replenishment.Use_Recharge_trigger_percent = true;  // only the first trigger is named
        p.replenishment.Recharge_trigger_percent = 30;
        p.replenishment.Eruption_fraction = 10;
        p.replenishment.Recharge_fraction = 20;

        sample.Name = "S1";
        TAnalysis melt{};
        melt.Phase = "Melt";
        // The melt has FeO but no Fe2O3, since the braces above zero the other values.
        // ConditionalLines relies on this to see the f(O2) line missing before it adds Fe2O3.
        melt.Val[oFeO] = 0.1;
        sample.Data = {melt};
        sample.Parameters.pressure.value = 2.5;  // kbar
        sample.Parameters.pressure.Pressure_step = true;
        // Each step pairs a pressure in kbar with a percentage of crystallisation. Step 1 is not
        // listed in the output; steps 2 and 3 give "5 kbars at 10 %" and "3 kbars at 20,5 %". The
        // zero percentage in step 4 stops the listing, so the 7 kbar of step 5 must not appear.
        sample.Parameters.pressure.steps[1] = {{2.5, 0}};
        sample.Parameters.pressure.steps[2] = {{5, 10}};
        sample.Parameters.pressure.steps[3] = {{3, 20.5}};
        sample.Parameters.pressure.steps[4] = {{1, 0}};  // ends the list
        sample.Parameters.pressure.steps[5] = {{7, 50}};
    }

    // Both helpers build the lines afresh from the current fixture and program-wide settings, so a
    // test can change one field and simply call again.
    std::vector<std::string> Frac() { return FracParameterLines(p, options, sample, 0); }
    std::vector<std::string> Reverse() { return ReverseParameterLines(p, options, sample, 0); }

    ScratchDir dir;
    // The models are members, not locals of SetUp, because p and the program-wide model table keep
    // pointers to them. Each test runs on its own fixture object, so renaming one here does not
    // reach another test.
    TModel olivine, plag, fluid, sulfide, sulfate, apatite, zircon;
    TBufferModel qfm;
    TOxidationModel feModel, sModel;
    TSetOfMineralOptions options{};
    TParameters p;
    TAssemblage sample;
};

// Shared by the crystallisation and reverse tests, with one column per chosen phase and one row
// per selected element. Olivine's Ni is "n/a" because the model counts Ni as a major, whatever
// method is set. The strings assume the semicolon and decimal comma from SetUp.
const std::vector<std::string> DTable = {
    "Ds for phases:",
    "   Name;Olv;Plg",
    "    H;Ford83  ;0,01",
    "   Ni;n/a;0",
    "   La;0,0005;Beattie ",
};

// Compares the complete list, so a line that is extra, missing or moved fails as well as one with
// changed text. Plg has no pressure line although its correction is switched on, and 30 % crystals
// is not mentioned because the MgO trigger is named instead.
TEST_F(RunParameterFiles, CrystallisationMemberLineByLine) {
    std::vector<std::string> expected = {
        "Version Kelvatun 4.2.6.3",
        "Modelling Crystallisation",
        "Phases chosen for calculations are:;Olv;Plg;",
        "   The model used for Olv is:;Ford et al. 1983",
        "     Olivine composition is calculated using:;KD(Fe-Mg) = 0,3Ln(KD(Fe-Mg)) = 1,5 / T + -0,5 * P / T + 2",
        "     Olv fractionation is:;100 %",
        "     The correction for the effect of H2O on Olv liquidus temperature is calculated using:;the model of "
        "Falloon & Danyushevsky 2000",
        "     The correction for the effect of pressure on Olv liquidus temperature is:;5,5 deg / kbar",
        "   The model used for Plg is:;Test plag",
        "     Anorthite content in plagioclase is calculated after:; Waters & Lange (2015)",
        "     Fe content in plagioclase is calculated after:;Lundgaard & Tegner (2004)",
        "     Plg fractionation is:;50,5 %",
        "     The correction for the effect of H2O on Plg liquidus temperature is calculated using:;dT = - "
        "40,4*H2O(wt%)^0,7",
        "   The starting composition is forced on an olivine-plagioclase cotectic at the start of calculations",
        "Fe2O3 in the melt is calculated using:;QFM buffer of oxygen fugacity",
        "   following the model of:;Kress & Carmichael 1991",
        "     deviation from the buffer equals:;1,5 log units",
        "Sulfur speciation in the melt is calculated using the model of:;Test S model",
        "Calculations are performed assuming fluid saturation",
        "Fluid saturation of the melt is calculated using the model of:;Test fluid",
        "Sulfide saturation of the melt is calculated using the model of:;Test sulfide",
        "Sulfate saturation of the melt is calculated using the model of:;Test sulfate",
        "Apatite saturation of the melt is calculated using the model of ;Test apatite",
        "Zircon saturation of the melt is calculated using the model of ;Test zircon",
        "Initial Pressure is:;2,5 kbar",
        "   During calculations Pressure is:;continuously changed (or kept constant) to be ",
        ";5 kbars at 10 % crystallisation",
        ";3 kbars at 20,5 % crystallisation",
        "Melt density is calculated following the model of:;Nelson & Carmichael 1979",
        "Melt viscosity is calculated following the model of:;Giordano & Dingwell 2003",
        "Parameters to stop calculations at:",
        "   Final Olv composition:;Fo = 85 mol%",
        "   Final temperature:;T = 1100 (C)",
        "   Final degree of fractionation:;60 wt%",
        "The amount of a mineral phase which will be extracted from",
        "   100 wt% of melt on each step is:;0,1 wt%",
        "Eruptions and replenishment will be triggered when",
        "   the MgO in the crystallsing melt reaches:;6 wt%",
        "   Each eruption will remove:;10 wt% of the crystallising melt",
        "   Each replenishment will add to the crystallising melt:;20 wt% of the parental melt",
    };
    // The D table closes the list, after the replenishment lines.
    expected.insert(expected.end(), DTable.begin(), DTable.end());
    EXPECT_EQ(Frac(), expected);

    // The file: the prefix + "___calc_param.csv", the same lines with CR LF.
    PrintParametersFile_Fr(p, options, sample, 0);
    // CrLfLines marks a last line that lacks its CR LF, so this comparison checks the line endings
    // as well as the text.
    EXPECT_EQ(CrLfLines(ReadBytes(dir.file("R_FRAC___calc_param.csv"))), expected);
}

// Uses the same settings as the crystallisation test, to show what depends on the run type. The
// phases share one cell, there are no fractionation percentages and no replenishment lines even
// though recharge is on, and the olivine exclusion limits appear. Indents differ too, so the two
// lists cannot share their common lines by copying.
TEST_F(RunParameterFiles, ReverseMemberDiffersWhereItsTextDoes) {
    // Swapping the two switches drops the fluid assumption line and puts the sulfide one directly
    // before the sulfide model line. The fluid model itself is still listed, as it does not depend
    // on the switch.
    p.H2Osaturated = false;
    p.Sulfide_saturated = true;
    std::vector<std::string> expected = {
        "Version Kelvatun 4.2.6.3",
        "Modelling reverse of fractional crystallisation",
        "Phases chosen for calculations are:;Olv  Plg  ",
        " The model used for Olv is:;Ford et al. 1983",
        "     Olivine composition is calculated using:;KD(Fe-Mg) = 0,3Ln(KD(Fe-Mg)) = 1,5 / T + -0,5 * P / T + 2",
        "    The correction for the effect of H2O on Olv liquidus temperature is calculated using:;the model of "
        "Falloon & Danyushevsky 2000",
        "    The correction for the effect of pressure on Olv liquidus temperature is:;5,5 deg / kbar",
        " The model used for Plg is:;Test plag",
        "     Anorthite content in plagioclase is calculated after:; Waters & Lange (2015)",
        "     Fe content in plagioclase is calculated after:;Lundgaard & Tegner (2004)",
        "    The correction for the effect of H2O on Plg liquidus temperature is calculated using:;dT = - "
        "40,4*H2O(wt%)^0,7",
        "   The starting composition is forced on an olivine-plagioclase cotectic at the start of calculations",
        "Fe2O3 in the melt is calculated using:;QFM buffer of oxygen fugacity",
        "   following the model of:;Kress & Carmichael 1991",
        "    deviation from the buffer equals:;1,5 log units",
        "Sulfur speciation in the melt is calculated using the model of:;Test S model",
        "Fluid saturation of the melt is calculated using the model of:;Test fluid",
        "Calculations are perfromed assuming sulfide saturation",
        "Sulfide saturation of the melt is calculated using the model of:;Test sulfide",
        "Sulfate saturation of the melt is calculated using the model of:;Test sulfate",
        "Apatite saturation of the melt is calculated using the model of ;Test apatite",
        "Zircon saturation of the melt is calculated using the model of ;Test zircon",
        "Initial Pressure is:;2,5 kbar",
        "   During calculations Pressure is:;continuously changed (or kept constant) to be ",
        ";5 kbars at 10 % crystallisation",
        ";3 kbars at 20,5 % crystallisation",
        "Melt density is calculated following the model of:;Nelson & Carmichael 1979",
        "Melt viscosity is calculated following the model of;Giordano & Dingwell 2003",
        "Parameters for excluding Olivine from calculations:",
        "   Upper temperature limit for Olivine:;1150 (C)",
        "   Upper Fo limit for Olivine:;80 mol%",
        "Parameters to stop calculations at:",
        "   Final Olv composition:;Fo = 85 mol%",
        "   Final temperature:;1100 (C)",
        "   Final degree of fractionation:;60 wt%",
        "The amount of a mineral phase which will be added to",
        "   100 wt% of melt on each step is:;0,1 wt%",
    };
    expected.insert(expected.end(), DTable.begin(), DTable.end());
    EXPECT_EQ(Reverse(), expected);
}

// Lines of the crystallisation member that depend on one setting each.
TEST_F(RunParameterFiles, ConditionalLines) {
    Calc_Options.CSV_Delimiter = ',';
    Calc_Options.DecimalSeparator = '.';
    // Looks for a whole line, not a part of one. A negative check would also pass if the wording
    // merely changed, so the absent lines need a matching positive check to mean much; fo2 is
    // tested both ways for that reason.
    auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };

    // Redox by a closed system: the f(O2) line only with both Fe2O3 and FeO.
    p.fugacity.buffer = false;
    // With the buffer off, this selects the closed-system text. The Fe oxidation model from SetUp
    // stays set and supplies the name in the f(O2) line.
    p.fugacity.Fe3_separate = true;
    const std::string fo2 = "   f(O2) is calculated following the model of:,Kress & Carmichael 1991";
    EXPECT_FALSE(has(Frac(), fo2));
    sample.Data[0].Val[oFe2O3] = 0.01;
    EXPECT_TRUE(has(Frac(), fo2));
    EXPECT_TRUE(has(Frac(), "Fe2O3 in the melt is calculated using:,an assumption of closed system for oxygen"));
    // A constant ratio comes first.
    p.fugacity.Fe_ratio = true;
    // Fe3_separate is still on here, so the check shows that the ratio text wins when both are
    // set.
    p.fugacity.Fe2_Fe3_const = 4.5;
    EXPECT_TRUE(has(Frac(), "Fe2O3 in the melt is calculated using:,(Fe2/Fe3)melt = 4.5"));
    EXPECT_TRUE(has(Frac(), fo2));
    // The buffer "Fe3=0": no f(O2) line at all.
    p.fugacity.Fe_ratio = p.fugacity.Fe3_separate = false;
    p.fugacity.buffer = true;
    // Renaming is enough, since p.fugacity.NBuf still points to this object. The oxidation model
    // also stays set, so the missing model line comes from the buffer's name alone.
    qfm.name = "Fe3=0";
    const auto fe3zero = Frac();
    EXPECT_TRUE(has(fe3zero, "Fe2O3 in the melt is calculated using:,Fe3=0 buffer of oxygen fugacity"));
    EXPECT_FALSE(has(fe3zero, "   following the model of:,Kress & Carmichael 1991"));

    // Pressure: a first step at 0 % keeps it constant; a gradient.
    sample.Parameters.pressure.steps[2] = {{5, 0}};
    EXPECT_TRUE(has(Frac(), "   During calculations Pressure is:,kept constant"));
    // Pressure_step is still true, so this also shows that the gradient text takes precedence over
    // the steps. The reverse run says "increased" where crystallisation says "changed".
    sample.Parameters.pressure.Pressure_Grad = true;
    sample.Parameters.pressure.dPdT = 2;
    EXPECT_TRUE(has(Frac(), "   During calculations Pressure is:,continuously changed at 2 bar / degree"));
    EXPECT_TRUE(has(Reverse(), "   During calculations Pressure is:,continuously increased at 2 bar / degree"));
    // Pressures from the data file of a whole-file run.
    Calc_Options.PressureFromFile = Calc_Options.WholeFile = true;
    Calc_Options.DatafileName = "/data/samples.csv";
    EXPECT_TRUE(has(Frac(), "Initial Pressure is taken for each analysis from the datafile: /data/samples.csv"));

    // The olivine line with no Kd switch ends with the delimiter.
    p.OlivModels.KdConst = p.OlivModels.KdFunct = false;
    EXPECT_TRUE(has(Frac(), "     Olivine composition is calculated using:,"));
    p.OlivModels.KdSD94 = p.OlivModels.KdToplis = true;
    EXPECT_TRUE(has(Frac(), "     Olivine composition is calculated using:,KD(Fe-Mg) after Sobolev & Danyushevsky "
                            "1994KD(Fe-Mg) after Toplis 2005"));

    // Corrections for all models, whatever the models account for themselves.
    Calc_Options.ApplyCorrectionsToALLModels = true;
    EXPECT_TRUE(has(Frac(), "     The correction for the effect of pressure on Plg liquidus temperature is:,3 deg / kbar"));

    // The recharge triggers after the MgO one, and no eruption line at 0.
    p.replenishment.Use_Recharge_trigger_MgO = false;
    p.replenishment.Eruption_fraction = 0;
    const auto recharge = Frac();
    EXPECT_TRUE(has(recharge, "   the amount of crystals in the evolving system reaches:,30 wt%"));
    EXPECT_FALSE(has(recharge, "   Each eruption will remove:,0 wt% of the crystallising melt"));
}

TEST_F(RunParameterFiles, PhasesAndTheDTableWithoutChoices) {
    Calc_Options.CSV_Delimiter = ',';
    Calc_Options.DecimalSeparator = '.';
    // Returns the last n lines. The list must hold at least n, or the start iterator would fall
    // before its beginning.
    auto tail = [](const std::vector<std::string>& lines, std::size_t n) {
        return std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(n), lines.end());
    };
    // Without recharge, the amount per step is the last line before the D table, so back() can
    // show whether the table was printed. Turning off the cotectic line lets the iron line follow
    // the phases directly.
    p.replenishment.Do_Recharge = false;
    p.H2OCotectic = false;
    // Empties the model table while the mineral options stay filled, so the output shows that a
    // phase counts as chosen only through its model.
    Calc_Fractionation_Models = TFractionationModels{};
    const auto none = Frac();
    EXPECT_EQ(none[2], "Phases chosen for calculations are:,");
    EXPECT_EQ(none[3], "Fe2O3 in the melt is calculated using:,QFM buffer of oxygen fugacity");
    // The element rows come from the selections, not from the phases, so they remain with no cells
    // and no trailing delimiter.
    EXPECT_EQ(tail(none, 5), (std::vector<std::string>{"Ds for phases:", "   Name", "    H", "   Ni", "   La"}));

    // Only O selected: no D table unless a sulfide model takes part.
    Selected_Traces.clear();
    Selected_Volatiles = {vO};
    EXPECT_EQ(Frac().back(), "   100 wt% of melt on each step is:,0.1 wt%");
    // This is the object that p already uses for sulfide saturation. Entering it as a phase model
    // is what brings the O row back.
    Calc_Fractionation_Models[phSulfide] = &sulfide;
    sulfide.nameShort = "TstSlf  ";
    options[phSulfide].TraceCalcMethod[ModelElementOfVolatile(vO)] = "Model";
    EXPECT_EQ(tail(Frac(), 3), (std::vector<std::string>{"Ds for phases:", "   Name,Slf", "    O,TstSlf  "}));
    // With no element selected, the table disappears even though the sulfide model is still in
    // place.
    Selected_Volatiles.clear();
    EXPECT_EQ(Frac().back(), "   100 wt% of melt on each step is:,0.1 wt%");
}

// H2OCorrectionText returns only the end of the line, from "using:" onwards, so the same text can
// follow the different openings of the three run types.
TEST_F(RunParameterFiles, H2OCorrectionTexts) {
    struct Case {
        TModelForH2O_Corrections choice;
        const char* text;
    };
    TMineralOptions o;
    // The power and polynomial forms have separate coefficients, with different values here so
    // that reading the wrong set would show. The polynomial's second coefficient is negative and
    // prints as "+ -2*H2O(wt%)^2".
    o.H2O_correction_A = 40.4;
    o.H2O_correction_B = 0.7;
    o.H2O_corr_A_poly = 1.5;
    o.H2O_corr_B_poly = -2;
    o.H2O_corr_C_poly = 0.25;
    const Case cases[] = {
        {TModelForH2O_Corrections::Falloon, "using:;the model of Falloon & Danyushevsky 2000"},
        {TModelForH2O_Corrections::Danyushevsky, "using:;the model of Danyushevsky 2001"},
        {TModelForH2O_Corrections::Almeev2007, "using:;the model of Almeev et al. 2007"},
        {TModelForH2O_Corrections::Almeev2012, "using:;the model of Almeev et al. 2012"},
        {TModelForH2O_Corrections::Medard, "using:;the model of Medard & Grove 2008"},
        {TModelForH2O_Corrections::Power_f, "using:;dT = - 40,4*H2O(wt%)^0,7"},
        {TModelForH2O_Corrections::Polynomial3_f, "using:;dT = - 1,5*H2O(wt%)^3 + -2*H2O(wt%)^2 + 0,25*H2O(wt%)"},
        {TModelForH2O_Corrections::Default, "using:;Kelvatun default settings"},
        {TModelForH2O_Corrections::Koch2025, "using:;the model of Koch et al. 2025"},
    };
    for (const Case& c : cases) {
        o.ModForH2O_corr = c.choice;
        EXPECT_EQ(H2OCorrectionText(o), c.text);
    }
    o.ModForH2O_corr = TModelForH2O_Corrections::Default;
    // The assignment replaces the whole olivine record from SetUp, including its correction
    // switch, so the switch has to be set again for the line to be printed.
    options[phOlivine] = o;
    options[phOlivine].H2O_correction = true;
    const auto rev = Reverse();
    EXPECT_NE(std::find(rev.begin(), rev.end(),
                        "    The correction for the effect of H2O on Olv liquidus temperature is calculated "
                        "using:;Kelvatun default settings)"),
              rev.end());
}

// Unlike the other two runs, this one takes its settings from Calc_Param, Calc_SetofMineralOptions
// and the registry, so the fixture's values are copied there first. Only the pressure is passed
// in.
TEST_F(RunParameterFiles, MeltLiquidusAssemblageMember) {
    CreateModelRegistry();
    // Only the models added here take part.
    for (int j = 1; j <= MineralsNo; ++j)
        for (const auto& m : PhaseModels(j).models())
            if (auto* model = dynamic_cast<TModel*>(m.get())) model->inCalculations_MLA = false;
    // The registry keeps the new model and the caller only borrows the pointer, so it must not be
    // used after FreeModelRegistry.
    auto add = [](int phase, const char* name, const char* shortName, bool inRun) {
        TModel* m = PhaseModels(phase).emplace<TModel>();
        m->name = name;
        m->nameShort = shortName;
        m->inCalculations_MLA = inRun;
        return m;
    };
    TModel* ford = add(phOlivine, "Ford et al. 1983", "Ford83  ", true);
    // Registered but not taking part, so it must be missing between the two olivine models that
    // are listed. For plagioclase the only added model is off, which removes the whole phase.
    add(phOlivine, "Other olivine", "OthOl   ", false);
    TModel* ol2 = add(phOlivine, "Putirka 2005", "Put05   ", true);
    (void)ol2;
    add(phPlagioclase, "Test plag", "TestPlg ", false);
    add(phSulfide, "Test sulfide", "TstSlf  ", true);
    Calc_Param = p;
    // With this off, the correction lines begin with "When applicable,"; the later part of the
    // test turns it on and expects the plain wording.
    Calc_Options.ApplyCorrectionsToALLModels = false;
    Calc_SetofMineralOptions = options;
    // Only H gets a method for sulfide, so its Ni and La cells stay empty and the row ends in two
    // delimiters.
    Calc_SetofMineralOptions[phSulfide].TraceCalcMethod[ModelElementOfVolatile(vH)] = "Model";
    Calc_SetofMineralOptions[phSulfide].Pressure_correction = true;
    Calc_SetofMineralOptions[phSulfide].Pressure_correction_coeff = 2;
    // A zero shift leaves out the line about the deviation from the buffer, which SetUp's 1.5
    // would have printed.
    Calc_Param.fugacity.BufShift = 0;

    // The D table is turned round compared with the other runs: phases go down and elements
    // across. Olivine has two models in the run but a single row.
    const std::vector<std::string> expected = {
        "Version Kelvatun 4.2.6.3",
        "Estimation of Melt liquidus assemblage",
        "Phases and models chosen for calculations are:",
        "   Olv:;Ford et al. 1983;Putirka 2005",
        "    When applicable, the correction for the effect of H2O on Olv pseudo-liquidus temperature is calculated "
        "using:;the model of Falloon & Danyushevsky 2000",
        "    When applicable, the correction for the effect of pressure on Olv liquidus temperature is:;5,5 deg / kbar",
        "   Slf:;Test sulfide",
        "    When applicable, the correction for the effect of pressure on Slf liquidus temperature is:;2 deg / kbar",
        "Fe2O3 in the melt is calculated using ;QFM buffer of oxygen fugacity",
        "  following the model of:;Kress & Carmichael 1991",
        "Sulfur speciation in the melt is calculated using the model of:;Test S model",
        "Fluid saturation of the melt is calculated using the model of:;Test fluid",
        "Sulffide saturation of the melt is calculated using the model of:;Test sulfide",
        "Apatite saturation of the melt is calculated using the model of ;Test apatite",
        "Zircon saturation of the melt is calculated using the model of ;Test zircon",
        "Pressure is:;1,5 kbar",
        "Ds for phases:",
        " Phase; H;Ni;La",
        "   Olv;Ford83  ;n/a;0,0005",
        "   Slf;TstSlf  ;;",
    };
    // The first model of a phase gives its cells: Ford83 counts Ni among its majors.
    ford->Majors_Set[FullElementOfTrace(7)] = true;
    // The 1.5 passed here gives "1,5 kbar"; the sample's 2.5 kbar plays no part.
    EXPECT_EQ(MLAParameterLines(1.5), expected);

    // The equation form of the iron line, and the corrections "for all models".
    Calc_Param.fugacity.buffer = false;
    // The equation is built from the two coefficients below: 0.1 and 2 give "(Fe2/Fe3)melt = 0,1 *
    // Fo + 2".
    Calc_Param.fugacity.Fe3Fo = true;
    Calc_Param.fugacity.A_fe3Fo = 0.1;
    Calc_Param.fugacity.B_Fe3Fo = 2;
    Calc_Options.ApplyCorrectionsToALLModels = true;
    const auto lines = MLAParameterLines(1.5);
    EXPECT_EQ(lines[4],
              "    The correction for the effect of H2O on Olv pseudo-liquidus temperature is calculated using:;the "
              "model of Falloon & Danyushevsky 2000");
    EXPECT_EQ(lines[8], "Fe2O3 in the melt is calculated using  the equation;(Fe2/Fe3)melt = 0,1 * Fo + 2");
    // In the buffer case this index held the oxidation model line. Finding the sulfur line here
    // shows that the equation form prints no such line.
    EXPECT_EQ(lines[9], "Sulfur speciation in the melt is calculated using the model of:;Test S model");
    // Pairs with CreateModelRegistry at the top. The checks are EXPECT, not ASSERT, so a failed
    // one does not return early and skip this call.
    FreeModelRegistry();
}

TEST_F(RunParameterFiles, AFileThatCannotBeWrittenRaises) {
    // A folder that already has the output file's name makes opening the file fail.
    std::filesystem::create_directory(dir.file("R_FRAC___calc_param.csv"));
    EXPECT_THROW(PrintParametersFile_Fr(p, options, sample, 0), EInOutError);
    Calc_Options.ExportFilePrefix = dir.file("full");
    // On Linux, /dev/full opens normally but refuses writes with a "no space" error. This covers a
    // failure after a successful open, which would go unnoticed if the stream were not checked
    // after writing. The new prefix avoids the name now taken by the folder.
    std::filesystem::create_symlink("/dev/full", dir.file("full___calc_param.csv"));
    EXPECT_THROW(PrintParametersFile_rev(p, options, sample, 0), EInOutError);
}

}  // namespace
