// The norm scheme and the classification diagrams in the program defaults and
// in a parameter file.

#include <gtest/gtest.h>

#include <string>

#include "core/model_registry.h"
#include "program/program_defaults.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "files/parameter_file.h"
#include "files/program_sets_fixture.h"

using namespace klv;

namespace {

// Checks that the norm scheme and classification diagrams have the expected program defaults and
// survive a trip through a parameter file. The tests change the global Frac_Param, save it, apply
// the defaults again and then load, so that what they find afterwards has come from the file.
// Models are looked up by name in the registry sets that the fixture provides.
class NormParameters : public test::ProgramSetsFixture {
protected:
    static TClassif_DiagramModel* Diagram(const char* name) {
        // The result is null if the named entry is of another model type, so a wrong name or type
        // shows up later as a null entry in the list.
        return dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->getByName(name));
    }
};

TEST_F(NormParameters, DefaultsChooseLeMaitreSchemeAndTasDiagram) {
    // Asserted rather than expected, because the next line dereferences the pointer.
    ASSERT_NE(Frac_Param.Norm.ModFor_NORM, nullptr);
    EXPECT_EQ(Frac_Param.Norm.ModFor_NORM->name, "Le Maitre et al. 2002");
    EXPECT_TRUE(Frac_Param.Norm.norm_fe3_separate);
    ASSERT_EQ(Frac_Param.ClassifDiagram.ModFor_ClassifDiagram.size(), 1u);
    EXPECT_EQ(Frac_Param.ClassifDiagram.ModFor_ClassifDiagram[0]->name, "TAS Le Maitre et al. 2002");
}

TEST_F(NormParameters, ChosenSchemeAndDiagramsLoadBack) {
    // Differs from the default scheme, so a load that did nothing would be noticed.
    Frac_Param.Norm.ModFor_NORM = dynamic_cast<TNORMModel*>(NORMModels->getByName("Verma et al. 2003"));
    Frac_Param.Norm.use_CO2 = true;
    Frac_Param.ClassifDiagram.ModFor_ClassifDiagram = {Diagram("TAS Middlemost 1989"),
                                                       Diagram("K2O-SiO2 Rickwood 1989")};
    const std::string file = (dir / "norm.KlvParam").string();
    ASSERT_TRUE(SaveParametersFile(file));
    ApplyProgramDefaults(dir.string() + "/");
    bool ds = false;
    std::string error;
    ASSERT_TRUE(ParametersLoadSucceeded(LoadParametersFile(file, ds, error), error)) << error;
    ASSERT_NE(Frac_Param.Norm.ModFor_NORM, nullptr);
    EXPECT_EQ(Frac_Param.Norm.ModFor_NORM->name, "Verma et al. 2003");
    EXPECT_TRUE(Frac_Param.Norm.use_CO2);
    ASSERT_EQ(Frac_Param.ClassifDiagram.ModFor_ClassifDiagram.size(), 2u);
    // The diagrams must return in the order they were chosen, not merely as the same set.
    EXPECT_EQ(Frac_Param.ClassifDiagram.ModFor_ClassifDiagram[0]->name, "TAS Middlemost 1989");
    EXPECT_EQ(Frac_Param.ClassifDiagram.ModFor_ClassifDiagram[1]->name, "K2O-SiO2 Rickwood 1989");
}

TEST_F(NormParameters, AnIronRatioAboveOneLoadsAsOneAndSaysSo) {
    TWindowLinkRecorder window;
    TScopedWindowLink link{window};
    // Saving accepts 50 as it is; the limit is applied on loading, where 50 becomes 1. The 0.25
    // below is within range and must come back untouched.
    Frac_Param.Norm.norm_Fe3_FeTot_const = 50;
    Frac_Param.ClassifDiagram.ClDg_Fe3_FeTot_const = 0.25;
    const std::string file = (dir / "ratio.KlvParam").string();
    ASSERT_TRUE(SaveParametersFile(file));
    ApplyProgramDefaults(dir.string() + "/");
    bool ds = false;
    std::string error;
    ASSERT_TRUE(ParametersLoadSucceeded(LoadParametersFile(file, ds, error), error)) << error;
    EXPECT_EQ(Frac_Param.Norm.norm_Fe3_FeTot_const, 1);
    EXPECT_EQ(Frac_Param.ClassifDiagram.ClDg_Fe3_FeTot_const, 0.25);
    // Compares the whole list, so a second message, for instance about the valid 0.25, would fail
    // the test.
    EXPECT_EQ(window.Texts(TWindowLinkRecorder::TCallKind::Output),
              std::vector<std::string>{"The Fe3+/(Fe3+ + Fe2+) value 50 of the norm settings in " + file +
                                       " is not between 0 and 1: 1 is used."});
}

}  // namespace
