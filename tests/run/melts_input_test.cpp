// The MELTS input file: the prepared melt against a hand calculation (golden
// files of the four versions), the conditional lines, escaping, and the run
// that writes the file.

#include <gtest/gtest.h>

#include <charconv>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if KELVATUN_TEST_QT_XML
#include <QString>
#include <QXmlStreamReader>
#endif

#include "core/mole_conversions.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "run/calc_thread.h"
#include "run/melts_input.h"
#include "run/run_test_support.h"

namespace klv::test {
namespace {

// The twelve oxides sum to 98.45 wt%. With 1 wt% H2O, 0.1 wt% CO2 and the oxides of Ni and Co the
// total is about 99.58, not 100, so a writer that forgot to rescale to 100 would show in every
// nonzero oxide.
TAssemblage Sample(const std::string& name) {
    TAssemblage s = MakeEmptyAssemblage();
    s.Name = name;
    TAnalysis m = MakeEmptyAnalysis();
    m.Phase = "Melt";
    // The melt's own name differs from the assemblage's, so a title taken from the wrong one of
    // the two fails the comparison.
    m.Name = "not the title";
    const double ox[] = {50, 1, 15, 1, 9, 0.2, 8, 11, 2.5, 0.5, 0.2, 0.05};
    for (int i = 1; i <= ElementsNo; ++i) m.Val[i] = ox[i - 1];
    m.Volatiles[vH].value = 1.0;        // H2O wt%
    m.Volatiles[vCplus].value = 1000;   // CO2 ppm
    m.Volatiles[vCl].value = 300;       // never written
    m.Volatiles[vSminus].value = 800;   // never written
    m.Trace_elements[7].value = 200;    // Ni ppm
    m.Trace_elements[6].value = 50;     // Co ppm
    m.Trace_elements[21].value = 10;    // La: never written
    s.Data = {m};
    return s;
}

// Tests that need other exclusions or another constraint set change the returned copy. The two
// phases excluded here stay in force unless a test clears the array.
TMELTS_Param Settings(TMELTSversion version) {
    TMELTS_Param p;
    p.MELTS_Version = version;
    for (int i = 1; i <= MELTSmineralsNo; ++i) p.MELTSminerals[i] = std::string(MELTS_PhaseNames[i]);
    p.MELTSmineralsExcluded[3] = true;   // garnet
    p.MELTSmineralsExcluded[31] = true;  // water
    p.MELTScalcMode = TMELTScalcMode::findLiquidus;
    p.MELTSfracMode = TMELTSfracMode::fractionateNone;
    p.MELTSparameterSet = TMELTSparameterSets::setTP;
    p.MELTSsetTP = {1300, 1000, -5, 2000, 500, -10.5, 7, TMELTSfo2path::fmq, 0.5};
    return p;
}

// The number between the tags of a line, or NaN.
double Inner(const std::string& line) {
    // The first '>' and the last '<' enclose the text of a one-line element. A lone tag such as
    // "</setTP>" has its '<' before its '>', so it gives NaN and is later compared as text.
    const auto open = line.find('>');
    const auto close = line.rfind('<');
    if (open == std::string::npos || close == std::string::npos || close <= open) return std::nan("");
    double x = 0;
    const char* b = line.data() + open + 1;
    const char* e = line.data() + close;
    const auto r = std::from_chars(b, e, x);
    // The number must fill the whole text between the tags. A decimal comma stops the parse early,
    // so "50,2" gives NaN instead of passing as 50.
    return (r.ec == std::errc() && r.ptr == e) ? x : std::nan("");
}

// Lines equal, numbers within 1e-12 relative of the hand values.
void ExpectLinesMatch(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const double w = Inner(want[i]), g = Inner(got[i]);
        // If just one of the two lines holds a number, the pair falls through to the exact
        // comparison and fails there.
        if (std::isfinite(w) && std::isfinite(g)) {
            // The opening tag with its indentation is compared apart from the number, because the
            // tolerance below applies to the value alone.
            EXPECT_EQ(got[i].substr(0, got[i].find('>')), want[i].substr(0, want[i].find('>'))) << i;
            // The tolerance is relative above 1 and absolute below it: 5e-11 for a value of 50,
            // 1e-12 for 0.2. Without the floor, an expected 0 would allow no rounding at all.
            EXPECT_NEAR(g, w, 1e-12 * std::max(1.0, std::fabs(w))) << want[i];
        } else {
            EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
        }
    }
}

// These tests hand their own conversions object to the line builder. The run tests further down
// derive from this fixture and also install the global pointer.
class MELTSInput : public RunStateTest {
protected:
    void SetUp() override {
        RunStateTest::SetUp();
        FillTemplates();
    }
    TMoleConversions mc;
};

TEST_F(MELTSInput, FourVersionsAgainstTheHandCalculation) {
    // The order matters: the index of a version picks its golden file, so melts_0.xml belongs to
    // pMELTS 5.6.1 and melts_3.xml to rhyolite-MELTS 1.2.0.
    const TMELTSversion versions[] = {TMELTSversion::pMELTS_5_6_1, TMELTSversion::rhyolite_MELTS_1_0_2,
                                      TMELTSversion::rhyolite_MELTS_1_1_0, TMELTSversion::rhyolite_MELTS_1_2_0};
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        const auto got = MELTSInputLines(Sample("Smith & Jones <MORB>"), Settings(versions[v]), mc);
        const auto want = CrLfLines(ReadBytes(FixturePath("melts_" + std::to_string(v) + ".xml")));
        ExpectLinesMatch(got, want);
    }
}

TEST_F(MELTSInput, ConditionalLinesAndClippedOxides) {
    TAssemblage s = Sample("S");
    s.Data[0].Val[oTiO2] = -3;  // written as 0, does not lower the total
    s.Data[0].Volatiles[vH].value = 0;
    TMELTS_Param p = Settings(TMELTSversion::rhyolite_MELTS_1_2_0);
    // Clears the garnet and water exclusions that Settings makes, so that the suppressed phases
    // below are exactly the ones set here.
    p.MELTSmineralsExcluded = {};
    p.MELTSmineralsExcluded[2] = true;  // sphene
    p.MELTSmineralsExcluded[4] = true;  // melilite
    const auto lines = MELTSInputLines(s, p, mc);
    // The total that the oxides are scaled by: TiO2 and H2O add nothing, 1000 ppm CO2 adds 0.1
    // wt%, and Ni and Co count as oxides, 200 ppm Ni being 0.02 * 74.69 / 58.69 = 0.0255 wt% NiO.
    // T is 97.58, so 50 wt% SiO2 is written as about 51.24. Cl and S stay out of the sum.
    const double T = 50 + 15 + 1 + 9 + 0.2 + 8 + 11 + 2.5 + 0.5 + 0.2 + 0.05 + 0.1 + 0.02 * 74.69 / 58.69 +
                     0.005 * 74.93 / 58.93;
    EXPECT_EQ(lines[5], "    <TiO2>0</TiO2>");
    EXPECT_NEAR(Inner(lines[4]), 5000 / T, 1e-12);
    // A melt without water still gets its H2O line; the zero is written, not skipped.
    EXPECT_EQ(lines[18], "    <H2O>0</H2O>");
    // Melilite excluded in the settings is suppressed once, in list order.
    std::vector<std::string> tail(lines.end() - 7, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"    </setTP>", "  </constraints>",
                                              "  <suppressPhase>sphene</suppressPhase>",
                                              "  <suppressPhase>melilite</suppressPhase>",
                                              "  <fractionationMode>fractionateNone</fractionationMode>",
                                              "  <multLiquids>false</multLiquids>", "</MELTSinput>"}));

    // Nothing excluded: melilite still once.
    p.MELTSmineralsExcluded = {};
    // Version 1.2.0 gets the melilite line even without an exclusion, so the writer must add it on
    // its own and yet not double it when the settings name it too.
    const auto none = MELTSInputLines(s, p, mc);
    EXPECT_EQ(std::count(none.begin(), none.end(), "  <suppressPhase>melilite</suppressPhase>"), 1);
}

TEST_F(MELTSInput, TheProgramDefaultsNameEachSuppressedPhaseOnce) {
    // The default exclusions hold melilite among 32 phases.
    TMELTS_Param p = Settings(TMELTSversion::rhyolite_MELTS_1_2_0);
    for (int i = 1; i <= MELTSmineralsNo; ++i) p.MELTSmineralsExcluded[i] = true;
    // The phases left free to form. Number 4, melilite, is not among them, so it is both excluded
    // here and suppressed by the writer itself, which is the case that could give a duplicate.
    for (int i : {1, 3, 5, 6, 13, 14, 23, 24, 32}) p.MELTSmineralsExcluded[i] = false;
    const auto lines = MELTSInputLines(Sample("S"), p, mc);
    std::vector<std::string> suppressed;
    for (const auto& l : lines)
        if (l.find("<suppressPhase>") != std::string::npos) suppressed.push_back(l);
    EXPECT_EQ(suppressed.size(), 32u);
    // Sorting brings equal lines together, so adjacent_find reaches the end only if no phase is
    // named twice.
    std::sort(suppressed.begin(), suppressed.end());
    EXPECT_EQ(std::adjacent_find(suppressed.begin(), suppressed.end()), suppressed.end());
}

TEST_F(MELTSInput, OnlyTemperaturePressureConstraintsAreWritten) {
    for (TMELTSparameterSets set : {TMELTSparameterSets::setTV, TMELTSparameterSets::setHP,
                                    TMELTSparameterSets::setSP}) {
        TMELTS_Param p = Settings(TMELTSversion::rhyolite_MELTS_1_2_0);
        p.MELTSparameterSet = set;
        // The message is global. Clearing it before each set keeps the text left by the previous
        // one from satisfying the check.
        ErrorMessage.clear();
        EXPECT_THROW(MELTSInputLines(Sample("S"), p, mc), FatalError);
        EXPECT_EQ(ErrorMessage, MELTSTemperaturePressureOnly_Text);
    }
    ErrorMessage.clear();
}

TEST_F(MELTSInput, NoMeltWritesTheEmptyAnalysis) {
    TAssemblage s = MakeEmptyAssemblage();
    s.Name = "Rock";
    const auto lines = MELTSInputLines(s, Settings(TMELTSversion::rhyolite_MELTS_1_0_2), mc);
    // Without a melt there is no oxide total to divide by; the line must read 0, not NaN. The
    // title still comes from the assemblage.
    EXPECT_EQ(lines[4], "    <SiO2>0</SiO2>");
    EXPECT_EQ(lines[21], "  <title>Rock</title>");
}

TEST_F(MELTSInput, OxygenOfNickelAndCobaltBalances) {
    // Ni and Co are entered as ppm of metal but written as oxides, so their oxygen has to be
    // accounted for. What is left over must vanish to within rounding.
    const TMELTSStartComposition c =
        PrepareMELTSStartComposition(Sample("S"), TMELTSversion::rhyolite_MELTS_1_2_0, mc);
    EXPECT_NEAR(c.UnbalancedO, 0, 1e-13);
}

#if KELVATUN_TEST_QT_XML
TEST_F(MELTSInput, EveryVersionIsWellFormedXml) {
    for (auto v : {TMELTSversion::pMELTS_5_6_1, TMELTSversion::rhyolite_MELTS_1_0_2,
                   TMELTSversion::rhyolite_MELTS_1_1_0, TMELTSversion::rhyolite_MELTS_1_2_0}) {
        std::string text;
        // The name holds the characters that XML gives a meaning to, and "]]>", which may not
        // stand unescaped in text. The lines carry no endings of their own, so they are joined
        // with CR LF here.
        for (const auto& l : MELTSInputLines(Sample("Smith & Jones <MORB> ]]> 'x' \"y\""), Settings(v), mc))
            text += l + "\r\n";
        QXmlStreamReader xml(QString::fromStdString(text));
        QString title;
        // The reader also reports its end after an error, so the loop stops on malformed input and
        // hasError is tested afterwards.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QStringLiteral("title")) title = xml.readElementText();
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        // The reader resolves the entities, so equality shows that the title survives escaping and
        // reading back unchanged.
        EXPECT_EQ(title.toStdString(), "Smith & Jones <MORB> ]]> 'x' \"y\"");
    }
}
#endif

// ---- the run ----------------------------------------------------------------------------

class MELTSRun : public MELTSInput {
protected:
    void SetUp() override {
        MELTSInput::SetUp();
        conversions = std::make_unique<TMoleConversions>();
        // The run takes its conversions from this global pointer, while the fixture keeps
        // ownership of the object.
        MoleConversions = conversions.get();
        Default_Assemblage = Sample("OnScreen");
        MELTS_Param = Settings(TMELTSversion::rhyolite_MELTS_1_2_0);
    }
    void TearDown() override {
        // Reset before the fixture destroys the object, so the global does not dangle between
        // tests.
        MoleConversions = nullptr;
        MELTSInput::TearDown();
    }
    void Run() {
        // A failed ASSERT leaves only this helper, not the test that called it. The wait is needed
        // because the calculation goes on after the start call returns, and the tests read its
        // file and messages next.
        ASSERT_TRUE(StartCalculations("MELTS"));
        WaitForCalculations();
    }
    ScratchDir dir;
    // Declared before the link that refers to it, so it is constructed first and outlives the
    // link.
    TWindowLinkRecorder recorder;
    TScopedWindowLink link{recorder};
    std::unique_ptr<TMoleConversions> conversions;
};

TEST_F(MELTSRun, WritesInputXmlInTheProgramFolderWithAPoint) {
    Options.Initial_Dir = dir.dir();
    // A decimal comma is set on purpose: it must not reach the XML, which needs a point whatever
    // the user's table format is.
    Options.DecimalSeparator = ',';
    Options.CSV_Delimiter = ';';
    Run();
    const auto lines = CrLfLines(ReadBytes(dir.file("input.xml")));
    ASSERT_EQ(lines.size(), 41u);
    // 50 wt% of a total of 99.58 is written as about 50.21. The value has a fraction, so the line
    // must contain a decimal point.
    EXPECT_EQ(lines[4].substr(0, 12), "    <SiO2>50");
    EXPECT_NE(lines[4].find('.'), std::string::npos);
    EXPECT_TRUE(recorder.Texts(TWindowLinkRecorder::TCallKind::LineMessage).empty());
    EXPECT_EQ(recorder.Texts(TWindowLinkRecorder::TCallKind::Output),
              std::vector<std::string>{"MELTS input file written to " + dir.file("input.xml")});
}

TEST_F(MELTSRun, AnEnthalpyPressureSetIsRefusedAndNoFileWritten) {
    Options.Initial_Dir = dir.dir();
    MELTS_Param.MELTSparameterSet = TMELTSparameterSets::setHP;
    Run();
    EXPECT_EQ(recorder.Texts(TWindowLinkRecorder::TCallKind::LineMessage),
              std::vector<std::string>{std::string(MELTSTemperaturePressureOnly_Text)});
    // The refusal has to come before the file is opened, or an empty input.xml would be left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("input.xml")));
    EXPECT_TRUE(recorder.Texts(TWindowLinkRecorder::TCallKind::Output).empty());
}

TEST_F(MELTSRun, AFileThatCannotBeWrittenSaysSo) {
    // This subfolder is not created, so opening the file fails. The trailing slash is part of the
    // setting, because the expected path is the folder followed directly by the file name.
    Options.Initial_Dir = dir.dir() + "missing/";
    Run();
    const auto boxes = recorder.Texts(TWindowLinkRecorder::TCallKind::LineMessage);
    // Stops here if no message came, since the next check reads the first element.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Cannot open file for export " + dir.dir() + "missing/input.xml" +
                            ". Check if the file is open in another program.");
    EXPECT_TRUE(recorder.Texts(TWindowLinkRecorder::TCallKind::Output).empty());
}

}  // namespace
}  // namespace klv::test
