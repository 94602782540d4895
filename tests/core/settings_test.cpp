/*
 * Exercises the settings records, the enumeration name tables, the exception classes, the
 * developer access code and the split between program-wide settings and per-thread run state. The
 * run-state tests write the program-wide records, copy them with TakeRunSettings, or with
 * CaptureRunSettings followed by InstallRunSettings in the thread that runs, then change one side
 * and read the other. Those records are shared by the whole process, so the tests that write them
 * use a fixture that resets the program state before and after. The access-code test changes the
 * process environment through a scoped guard instead. Two templates walk the enumerations by
 * ordinal, so they need enumerators numbered from 0 without gaps.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/model_base.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/program_state.h"
#include "core/settings.h"

using namespace klv;

namespace {

// Sets or clears the access-code variable for one test and restores it after.
class AccessCodeEnv {
public:
    // The old value is read and copied into a string before the variable changes, because setenv
    // or unsetenv may invalidate the pointer getenv returned. A null value removes the variable,
    // while an empty string sets it to nothing; the tests need both cases.
    explicit AccessCodeEnv(const char* value) {
        if (const char* old = std::getenv(DeveloperCodeVariable)) saved_ = old;
        if (value)
            setenv(DeveloperCodeVariable, value, 1);
        else
            unsetenv(DeveloperCodeVariable);
    }
    // Runs at the end of the enclosing block, so each block of a test starts again from the
    // environment the process had.
    ~AccessCodeEnv() {
        if (saved_)
            setenv(DeveloperCodeVariable, saved_->c_str(), 1);
        else
            unsetenv(DeveloperCodeVariable);
    }

private:
    // Empty if the variable did not exist, which the destructor answers by removing it; an empty
    // string held here means it existed without text and is set again.
    std::optional<std::string> saved_;
};

// The reset comes first as well as last, so a test does not depend on what an earlier test without
// this fixture left behind. GoogleTest calls TearDown even after a failed ASSERT.
class ProgramStateTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
};

}  // namespace

TEST(DeveloperOptions, DefaultsAndInstanceStartFromThem) {
    const TDeveloperOptionsValues& d = DeveloperOptions_Defaults;
    EXPECT_EQ(d.Degas_Crystall_Steps_Counter, 3);
    EXPECT_EQ(d.Degas_Max_Repeats_Get_Sat_Fluid, 200);
    // Exact comparison of doubles is sound here: the same decimal literal gives the same double
    // wherever it is written, so no tolerance is needed.
    EXPECT_EQ(d.Degas_P_ratio_Max_Error, 0.03);
    EXPECT_EQ(d.Degas_C_H_ratio_Multiplier, 10.0);
    EXPECT_EQ(d.Degas_Switch_ToStart_WithH2O, 0.45);
    EXPECT_EQ(d.Degas_Difference_Increase_Threshold, 1e-6);
    EXPECT_TRUE(d.Degas_Saturation_In_Subtract_Loop);
    EXPECT_FALSE(d.Degas_Allow_EarlyExit_From_Subtract_Loop);
    EXPECT_FALSE(d.Degas_Allow_T_Increase_In_Output);
    EXPECT_EQ(d.Degas_P_ratio_Exit_Threshold, 0.005);
    EXPECT_EQ(d.Degas_Max_P_change_during_ascent, -20.0);

    TDeveloperOptions instance;
    EXPECT_EQ(static_cast<const TDeveloperOptionsValues&>(instance), DeveloperOptions_Defaults);
    // The labels are numbered from 1 in the order of the values checked above: label 6 belongs to
    // the increase threshold, sixth in that list, and label 11 to the pressure change, the last.
    EXPECT_EQ(DeveloperOptions_Labels[11], "Maximum P change in bars during ascent");
    EXPECT_EQ(DeveloperOptions_Labels[6], "Max diference threshold inside get_to_Sat_fluid_gen");
}

TEST_F(ProgramStateTest, DeveloperOptionsOnlyCountInDeveloperMode) {
    DeveloperOptions.Degas_Crystall_Steps_Counter = 7;
    DeveloperOptions.Degas_Max_P_change_during_ascent = -5.0;

    // The fixture's reset has left DeveloperMode off, so the edited 7 and -5.0 are stored but have
    // no effect yet.
    EXPECT_EQ(DeveloperOptionsInEffect(), DeveloperOptions_Defaults);

    DeveloperMode = true;
    // The edits count now although nothing was written to the options since the previous call, so
    // the mode is looked up at each call.
    const TDeveloperOptionsValues v = DeveloperOptionsInEffect();
    EXPECT_EQ(v.Degas_Crystall_Steps_Counter, 7);
    EXPECT_EQ(v.Degas_Max_P_change_during_ascent, -5.0);
}

TEST(Exceptions, CarryTheirMessages) {
    try {
        throw EModelError_GetT("Ford83 failed");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Ford83 failed");
    }
    // This class carries just a blank; the readable text travels in ErrorMessage, as the next test
    // shows.
    EXPECT_STREQ(FatalError().what(), " ");
    EXPECT_STREQ(ERimSteps().what(), "Allowed rim legth exceeded");
    EXPECT_STREQ(ETimeSteps().what(), "Allowed number of time steps exceeded");
    EXPECT_STREQ(ETTerminate().what(), "terminating thread");
    EXPECT_STREQ(ELoadParametersFailed("bad tag").what(), "bad tag");
    EXPECT_STREQ(ELoadDsFailed("bad row").what(), "bad row");
    EXPECT_STREQ(ES6_failed("s6").what(), "s6");
    EXPECT_STREQ(ENoMineralsLeft("none").what(), "none");
    EXPECT_STREQ(EModelError_GetComposition("mt").what(), "mt");
    // The classes are distinct: a handler for one does not catch another.
    EXPECT_THROW(
        {
            try {
                // If ENoMineralsLeft derived from EModelError_GetT, the inner handler would
                // swallow it and the outer EXPECT_THROW would see nothing.
                throw ENoMineralsLeft("x");
            } catch (const EModelError_GetT&) {
            }
        },
        ENoMineralsLeft);
}

TEST(Exceptions, RaiseFatalErrorPutsTheTextIntoErrorMessage) {
    // The old text shows that raising an error replaces the message and does not append to it.
    ErrorMessage = "stale";
    try {
        RaiseFatalError("Error in the Fe3+ calculation. Calculation aborted");
        // Reached only if RaiseFatalError returns, which callers rely on it not to do.
        FAIL();
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.what(), " ");
    }
    EXPECT_EQ(ErrorMessage, "Error in the Fe3+ calculation. Calculation aborted");
    // Starting an analysis clears the message, so a handler has to read or store it before the
    // next analysis begins.
    BeginAnalysis();
    EXPECT_EQ(ErrorMessage, "");
}

TEST(Settings, CopyingParametersIsIndependentAndSharesModels) {
    // The test owns the models; the parameters hold plain pointers to them. Copying therefore
    // duplicates strings, numbers and the pointer list, but not the models.
    auto buffer = std::make_unique<TBufferModel>();
    auto fluid = std::make_unique<TModel>();
    auto diagram = std::make_unique<TClassif_DiagramModel>();

    TParameters original;
    original.fugacity.NBuf = buffer.get();
    original.fugacity.BufShift = 1.5;
    original.ModFor_Fluid_Saturation = fluid.get();
    original.ClassifDiagram.ModFor_ClassifDiagram.push_back(diagram.get());
    original.profile_conditions.AnName = "An";
    original.OlivModels.Kd = 0.3;
    original.ModForDens = TModelForDensity::Nelson;

    {
        TParameters copy = original;
        EXPECT_EQ(copy, original);
        EXPECT_EQ(copy.fugacity.NBuf, buffer.get());
        EXPECT_EQ(copy.ModFor_Fluid_Saturation, fluid.get());

        copy.fugacity.BufShift = -2;
        copy.ClassifDiagram.ModFor_ClassifDiagram.clear();
        copy.profile_conditions.AnName = "changed";
        copy.OlivModels.Kd = 0.35;  // as the Kd olivine model writes a run's copy
        copy.ModForDens = TModelForDensity::Iacovino;
        copy.ModFor_Fluid_Saturation = nullptr;
    }  // the copy goes; the models stay

    EXPECT_EQ(original.fugacity.BufShift, 1.5);
    // ASSERT rather than EXPECT, since the next check indexes element 0 and must not run on an
    // empty list.
    ASSERT_EQ(original.ClassifDiagram.ModFor_ClassifDiagram.size(), 1u);
    EXPECT_EQ(original.ClassifDiagram.ModFor_ClassifDiagram[0], diagram.get());
    EXPECT_EQ(original.profile_conditions.AnName, "An");
    EXPECT_EQ(original.OlivModels.Kd, 0.3);
    EXPECT_EQ(original.ModForDens, TModelForDensity::Nelson);
    EXPECT_EQ(original.ModFor_Fluid_Saturation, fluid.get());
    fluid->name = "still alive";  // the sanitizer catches a freed model
    EXPECT_EQ(fluid->name, "still alive");
}

TEST(Settings, MineralOptionsCopyIndependently) {
    TSetOfMineralOptions set{};
    set[phOlivine].TraceCalcMethod[14] = std::string(TraceMethod_Model);
    set[phOlivine].ModForH2O_corr = TModelForH2O_Corrections::Koch2025;
    TSetOfMineralOptions copy = set;
    copy[phOlivine].TraceCalcMethod[14] = "Kd";
    EXPECT_EQ(set[phOlivine].TraceCalcMethod[14], "Model");
    EXPECT_EQ(copy[phOlivine].ModForH2O_corr, TModelForH2O_Corrections::Koch2025);
    // Minerals are numbered from 1, so index 0 must throw instead of reaching a neighbouring
    // record. Likewise 52 lies outside the trace table, while the 14 used above lies inside.
    EXPECT_THROW(set[0], ERangeError);
    EXPECT_THROW(set[1].TraceCalcMethod[52], ERangeError);
}

// Checks that name and ordinal both lead back to the same enumerator, for ordinals 0 to EnumCount
// - 1.
template <class E>
void ExpectNamesRoundTrip() {
    for (int i = 0; i < EnumCount<E>(); ++i) {
        const E v = static_cast<E>(i);
        EXPECT_EQ(EnumFromName<E>(EnumName(v)), v) << EnumName(v);
        EXPECT_EQ(EnumFromOrdinal<E>(i), v);
    }
    // Both edges are tried: with the nine water corrections, 8 is the last valid ordinal and 9 is
    // refused. Lookups from a number or a text answer with an empty optional, while asking the
    // name of an invalid enumerator throws.
    EXPECT_EQ(EnumFromOrdinal<E>(-1), std::nullopt);
    EXPECT_EQ(EnumFromOrdinal<E>(EnumCount<E>()), std::nullopt);
    EXPECT_EQ(EnumFromName<E>(""), std::nullopt);
    EXPECT_THROW(EnumName(static_cast<E>(EnumCount<E>())), ERangeError);
}

TEST(Settings, EnumerationNames) {
    ExpectNamesRoundTrip<TModelForDensity>();
    ExpectNamesRoundTrip<TModelForViscosity>();
    ExpectNamesRoundTrip<TModelForFeMg_Olivine_Diffusion>();
    ExpectNamesRoundTrip<TModelForH2O_Corrections>();
    ExpectNamesRoundTrip<TMELTSversion>();
    ExpectNamesRoundTrip<TMELTScalcMode>();
    ExpectNamesRoundTrip<TMELTSfracMode>();
    ExpectNamesRoundTrip<TMELTSparameterSets>();
    ExpectNamesRoundTrip<TMELTSfo2path>();

    struct Case {
        std::string_view text;
        std::optional<TModelForH2O_Corrections> value;
    };
    const Case cases[] = {
        {"Falloon", TModelForH2O_Corrections::Falloon},
        {"Polynomial3_f", TModelForH2O_Corrections::Polynomial3_f},
        {"Default", TModelForH2O_Corrections::Default},
        {"Koch2025", TModelForH2O_Corrections::Koch2025},
        {"koch2025", std::nullopt},   // letter case counts
        {"Koch2025 ", std::nullopt},  // so do blanks
        {"Power", std::nullopt},
    };
    // Names must match whole: "Power" is refused although Power_f exists, so a prefix is not
    // enough.
    for (const Case& c : cases) EXPECT_EQ(EnumFromName<TModelForH2O_Corrections>(c.text), c.value) << c.text;

    EXPECT_EQ(EnumName(TModelForDensity::Iacovino), "Iacovino");
    EXPECT_EQ(EnumName(TModelForFeMg_Olivine_Diffusion::Chakraborty_1997), "Chakraborty_1997");
    EXPECT_EQ(EnumName(TMELTSfo2path::none_), "none_");
    EXPECT_EQ(EnumCount<TModelForH2O_Corrections>(), 9);
    EXPECT_EQ(Traces_Choice_Texts[3], "MORB or BABB");
}

TEST(DeveloperCode, ComesOnlyFromTheEnvironment) {
    {
        AccessCodeEnv env(nullptr);
        EXPECT_EQ(DeveloperAccessCode(), std::nullopt);
        // A missing code must not be treated as an empty one, or an empty entry would match it.
        EXPECT_FALSE(DeveloperAccessCodeMatches(""));
        EXPECT_FALSE(DeveloperAccessCodeMatches("anything"));
    }
    {
        AccessCodeEnv env("");  // set but empty counts as no code
        EXPECT_EQ(DeveloperAccessCode(), std::nullopt);
        EXPECT_FALSE(DeveloperAccessCodeMatches(""));
    }
    {
        AccessCodeEnv env("s3cret");
        EXPECT_EQ(DeveloperAccessCode(), "s3cret");
        EXPECT_TRUE(DeveloperAccessCodeMatches("s3cret"));
        // Near misses: nothing, one character short, one too many, another letter case, a leading
        // blank and a changed last character. Together they require a comparison over the full
        // length.
        for (const char* wrong : {"", "s3cre", "s3cret!", "S3cret", " s3cret", "s3cres"})
            EXPECT_FALSE(DeveloperAccessCodeMatches(wrong)) << wrong;
    }
}

TEST_F(ProgramStateTest, RunSettingsArePerThreadCopies) {
    auto olivine = std::make_unique<TModel>();
    Frac_Param.CalcStep = 0.5;
    Options.CSV_Delimiter = ';';
    SetofMineralOptions[phPlagioclase].Frac_Percent = 80;
    Fractionation_Models[phOlivine] = olivine.get();

    TakeRunSettings();
    EXPECT_EQ(Calc_Param, Frac_Param);
    EXPECT_EQ(Calc_Options.CSV_Delimiter, ';');
    EXPECT_EQ(Calc_SetofMineralOptions[phPlagioclase].Frac_Percent, 80);
    EXPECT_EQ(Calc_Fractionation_Models[phOlivine], olivine.get());

    // A run's changes stay in the run.
    Calc_Param.CalcStep = 0.1;
    Calc_Fractionation_Models[phOlivine] = nullptr;
    EXPECT_EQ(Frac_Param.CalcStep, 0.5);
    EXPECT_EQ(Fractionation_Models[phOlivine], olivine.get());

    // Another thread has its own run state, untouched by this one.
    Current_LgfO2 = -8.5;
    Cotectic_TGap = 12;
    ErrorMessage = "this thread's";
    // The starting values differ from the expected 0.0, 0.5 and "", so a worker that failed to
    // store its readings would be noticed.
    double seen_lgfo2 = 1, seen_step = 1;
    std::string seen_error = "x";
    // The worker only stores what it sees, and the checks follow join, which makes its writes
    // visible here without a lock.
    std::thread worker([&] {
        seen_lgfo2 = Current_LgfO2;
        seen_error = ErrorMessage;
        // Copies from the shared Frac_Param, so the worker gets 0.5 and not the 0.1 this thread
        // wrote into its own Calc_Param.
        TakeRunSettings();
        seen_step = Calc_Param.CalcStep;
        Current_LgfO2 = -3;
        ErrorMessage = "worker's";
    });
    worker.join();
    EXPECT_EQ(seen_lgfo2, 0.0);
    EXPECT_EQ(seen_error, "");
    EXPECT_EQ(seen_step, 0.5);
    EXPECT_EQ(Current_LgfO2, -8.5);
    EXPECT_EQ(ErrorMessage, "this thread's");
    EXPECT_EQ(Calc_Param.CalcStep, 0.1);

    BeginAnalysis();
    EXPECT_EQ(Cotectic_TGap, 0.0);
    EXPECT_EQ(ErrorMessage, "");
    EXPECT_EQ(Current_LgfO2, -8.5);  // set per step by the worker, not per analysis
    // This thread's run table outlives the test, so its model pointers are dropped here.
    Calc_Fractionation_Models = TFractionationModels{};
}

TEST_F(ProgramStateTest, MineralNamesComeFromTheModelSets) {
    // The registry has to exist before the naming call, which takes the names from its sets. The
    // names are checked before the registry is freed.
    CreateModelRegistry();
    NameMineralOptionsFromModelSets();
    EXPECT_EQ(SetofMineralOptions[phOlivine].Mineral_Name, "Olivine");
    EXPECT_EQ(SetofMineralOptions[phApatite].Mineral_Name, "Apatite");
    FreeModelRegistry();
}

TEST_F(ProgramStateTest, RunSettingsCapturedOnceServeAnotherThread) {
    Frac_Param.Taccuracy = 0.01;
    Options.DecimalSeparator = '.';
    const TRunSettings captured = CaptureRunSettings();
    Frac_Param.Taccuracy = 1;  // a later change does not reach the captured copy

    double seen = 0;
    char sep = 'x';
    std::thread worker([&] {
        // Installing reads the captured value alone: the worker sees 0.01, whereas TakeRunSettings
        // at this point would copy the later 1 from Frac_Param.
        InstallRunSettings(captured);
        seen = Calc_Param.Taccuracy;
        sep = Calc_Options.DecimalSeparator;
    });
    worker.join();
    EXPECT_EQ(seen, 0.01);
    EXPECT_EQ(sep, '.');
}

TEST(Settings, FluidModelPairedWithSaturationModel) {
    struct Case {
        std::string_view saturation, fluid;
    };
    // Models for mixed fluids pair with a fluid model, mostly of the same name; single-gas models
    // pair with the pure gas. The whole name decides, blanks included: the last entry ends in
    // "(H2O)" yet gives Pure CO2, so the gas is not read from the suffix.
    const Case cases[] = {
        {"Newman & Lowenstern 2002", "VolatileCalc 2002"},
        {"Iacono-Marziano et al. 2012", "Iacono-Marziano et al. 2012"},
        {"Hughes et al. 2024", "Hughes et al. 2024"},
        {"Allison et al. 2019", "Allison et al. 2019"},
        {"Dixon et al. 1995", "Dixon et al. 1995"},
        {"Dixon 1997", "Dixon 1997"},
        {"Holloway & Blank 1994", "Holloway & Blank 1994"},
        {"Moore et al. 1998", "Pure H2O"},
        {"Shishkina et al. 2014  (H2O)", "Pure H2O"},
        {"Holloway & Blank 1994 (H2O)", "Pure H2O"},
        {"Lesne et al. 2011 (H2O)", "Pure H2O"},
        {"Shishkina et al. 2014  (CO2)", "Pure CO2"},
        {"Shishkina et al. 2014 (H2O)", "Pure CO2"},  // one blank: not the H2O model's name
    };
    for (const Case& c : cases) EXPECT_EQ(PairedFluidModelName(c.saturation), c.fluid) << c.saturation;
}

// Every enumerator is written to and read from the parameter file by its own
// identifier, and a radio group picks it by its position in the list.
template <class E>
void ExpectNamesInOrder(std::initializer_list<std::pair<E, std::string_view>> expected) {
    // The size is compared first, so an enumerator added without extending the list fails here.
    // ASSERT leaves only this helper; the calling test goes on to its next enumeration.
    ASSERT_EQ(static_cast<int>(expected.size()), EnumCount<E>());
    int ordinal = 0;
    for (const auto& [value, text] : expected) {
        EXPECT_EQ(static_cast<int>(value), ordinal) << text;
        EXPECT_EQ(EnumName(value), text);
        ++ordinal;
    }
}

// The round trip above would still pass if two names were swapped in a table, since both
// directions would agree. Here each name is tied to its enumerator and position.
TEST(Settings, EnumerationNamesInTheirOrder) {
    using D = TModelForDensity;
    ExpectNamesInOrder<D>({{D::Lange, "Lange"}, {D::Nelson, "Nelson"}, {D::Iacovino, "Iacovino"}});
    using V = TModelForViscosity;
    ExpectNamesInOrder<V>({{V::Bottinga, "Bottinga"}, {V::Giordano, "Giordano"}});
    using F = TModelForFeMg_Olivine_Diffusion;
    ExpectNamesInOrder<F>({{F::Chakraborty_1997, "Chakraborty_1997"}});
    using H = TModelForH2O_Corrections;
    // Order matters as much as spelling: a name inserted before Default would move Default from 7
    // to 8 and Koch2025 from 8 to 9, changing what a stored position selects.
    ExpectNamesInOrder<H>({{H::Falloon, "Falloon"},
                           {H::Danyushevsky, "Danyushevsky"},
                           {H::Almeev2007, "Almeev2007"},
                           {H::Almeev2012, "Almeev2012"},
                           {H::Medard, "Medard"},
                           {H::Power_f, "Power_f"},
                           {H::Polynomial3_f, "Polynomial3_f"},
                           {H::Default, "Default"},
                           {H::Koch2025, "Koch2025"}});
    using MV = TMELTSversion;
    ExpectNamesInOrder<MV>({{MV::pMELTS_5_6_1, "pMELTS_5_6_1"},
                            {MV::rhyolite_MELTS_1_0_2, "rhyolite_MELTS_1_0_2"},
                            {MV::rhyolite_MELTS_1_1_0, "rhyolite_MELTS_1_1_0"},
                            {MV::rhyolite_MELTS_1_2_0, "rhyolite_MELTS_1_2_0"}});
    using MC = TMELTScalcMode;
    ExpectNamesInOrder<MC>({{MC::equilibrate, "equilibrate"},
                            {MC::findLiquidus, "findLiquidus"},
                            {MC::findWetLiquidus, "findWetLiquidus"}});
    using MF = TMELTSfracMode;
    ExpectNamesInOrder<MF>({{MF::fractionateSolids, "fractionateSolids"},
                            {MF::fractionateNone, "fractionateNone"},
                            {MF::fractionateFluids, "fractionateFluids"},
                            {MF::fractionateLiquids, "fractionateLiquids"}});
    using MP = TMELTSparameterSets;
    ExpectNamesInOrder<MP>({{MP::setTP, "setTP"}, {MP::setTV, "setTV"}, {MP::setHP, "setHP"}, {MP::setSP, "setSP"}});
    using MO = TMELTSfo2path;
    // none_ has ordinal 0, so a zero-initialised field of this type means no path.
    ExpectNamesInOrder<MO>({{MO::none_, "none_"},
                            {MO::fmq, "fmq"},
                            {MO::coh, "coh"},
                            {MO::nno, "nno"},
                            {MO::iw, "iw"},
                            {MO::hm, "hm"}});
}
