// The saturation-phase and trace-model sets in a saved parameter file: the
// counts of the newest version, every member listed in order, and no model
// chosen for those phases by the program defaults.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/model_registry.h"
#include "core/program_state.h"
#include "files/parameter_file.h"
#include "files/program_sets_fixture.h"

using namespace klv;

namespace {

// Examines how the saturation-phase and trace-model sets appear in a saved parameter file, and
// whether models chosen from them load back. The first test reads the file as plain text: Saved
// writes and returns it, and Element picks out the content of single tags. The second goes through
// the loader and compares the global model choices.
class SaturationSetsParameterFile : public test::ProgramSetsFixture {
protected:
    std::string Saved() {
        const std::string file = (dir / "sets.KlvParam").string();
        // EXPECT is used because ASSERT can't return from a function that yields a string.
        EXPECT_TRUE(SaveParametersFile(file));
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string Element(const std::string& text, const std::string& tag) {
        // The space or closing bracket after the tag keeps MineralModels_1 from matching
        // MineralModels_11.
        std::size_t at = text.find("<" + tag + " ");
        if (at == std::string::npos) at = text.find("<" + tag + ">");
        // Can't be mistaken for real content, which is cut at the first '<'.
        if (at == std::string::npos) return "<missing>";
        const std::size_t open = text.find('>', at);
        return text.substr(open + 1, text.find('<', open) - open - 1);
    }
};

TEST_F(SaturationSetsParameterFile, CountsAndMembersOfTheSets) {
    const std::string text = Saved();
    EXPECT_EQ(Element(text, "MineralModels_9"), "3");
    EXPECT_EQ(Element(text, "MineralModels_11"), "1");
    EXPECT_EQ(Element(text, "MineralModels_16"), "1");
    EXPECT_EQ(Element(text, "MineralModels_17"), "1");
    EXPECT_EQ(Element(text, "TraceModels"), "6");

    // The sulfide set lists its three members in order, each with its MLA flag.
    std::size_t last = text.find("<Sulfide ");
    ASSERT_NE(last, std::string::npos);
    for (const char* shortName : {"ONeill21", "KiWd2015", "FeS     ", "CaSO4   ", "PureZrn ", "PureApt "}) {
        // Each search starts at the previous hit, so a member listed out of order is not found.
        // The short names are padded with spaces to eight characters, and the padding is part of
        // the tag.
        const std::size_t at = text.find("<" + std::string(shortName) + " type=\"TModel\" property=\"InCalculations_MLA\">", last);
        ASSERT_NE(at, std::string::npos) << shortName;
        last = at;
    }

    // The program defaults choose no model for the saturation phases.
    for (int p : {phSulfide, phSulfate, phZircon, phApatite}) {
        EXPECT_EQ(Fractionation_Models[p], nullptr) << p;
        EXPECT_EQ(Element(text, "Fractionation_Models_" + std::to_string(p)), "nil") << p;
    }
}

TEST_F(SaturationSetsParameterFile, ChosenMembersLoadBack) {
    Fractionation_Models[phSulfide] = PhaseModels(phSulfide).getModelByName("Kiseeva & Wood 2015");
    Fractionation_Models[phZircon] = PhaseModels(phZircon).getModelByName("Pure Zircon");
    SetofMineralOptions[phOlivine].TraceCalcMethod[ModelElementOfTrace(7)] = "Beatt91 ";
    const std::string file = (dir / "chosen.KlvParam").string();
    ASSERT_TRUE(SaveParametersFile(file));
    // Clears the choices after saving, so the comparisons below depend on what the file restores.
    Fractionation_Models[phSulfide] = Fractionation_Models[phZircon] = nullptr;
    SetofMineralOptions[phOlivine].TraceCalcMethod[ModelElementOfTrace(7)] = "Kd";
    bool ds = false;
    std::string error;
    const bool ok = LoadParametersFile(file, ds, error);
    ASSERT_TRUE(ParametersLoadSucceeded(ok, error)) << error;
    // Compares pointers: the loader must pick the registered model itself, not build an equal one.
    EXPECT_EQ(Fractionation_Models[phSulfide], PhaseModels(phSulfide).getModelByName("Kiseeva & Wood 2015"));
    EXPECT_EQ(Fractionation_Models[phZircon], PhaseModels(phZircon).getModelByName("Pure Zircon"));
    // The trailing space belongs to the stored method name and must survive the file.
    EXPECT_EQ(SetofMineralOptions[phOlivine].TraceCalcMethod[ModelElementOfTrace(7)], "Beatt91 ");
}

}  // namespace
