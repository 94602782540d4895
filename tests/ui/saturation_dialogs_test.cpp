// The saturation-model dialog with a small saturation set of the test's own,
// and the melt-property model dialogs.

#include "dialog_test_support.h"
#include "ui/property_model_dialogs.h"

namespace klv::test {
namespace {

// These tests choose saturation and melt-property models through their dialogs and check the
// stored choice together with its side effects on phases, trace methods and labels. The saturation
// fixture installs a small model set and a known starting choice before each test; its helper then
// runs one complete pass of opening, checking and confirming, so a test can chain several choices
// and look at the settings between them. The property dialogs need none of that set and use a
// plain fixture.
class SaturationDialogsTest : public DialogTest {
protected:
    void SetUp() override {
        // The base set-up has to come first; the refresh at the end needs the window, and it comes
        // last so that the window shows the models chosen here.
        DialogTest::SetUp();
        AddDisplayTestMembers();
        AddTestSaturationModels();
        Frac_Param.ModFor_Fluid_Saturation = Saturation("Moore et al. 1998");
        Frac_Param.ModFor_S_Saturation = Saturation("Smythe et al. 2017");
        Frac_Param.ModFor_SO3_Saturation = Saturation("Zajacz & Tsay 2019");
        Frac_Param.ModFor_Zr_Saturation = Saturation("No Zr saturation");
        Frac_Param.ModFor_Ap_Saturation = Saturation("No Ap saturation");
        // Zircon and apatite start outside the assemblage, in step with the two "No ...
        // saturation" choices above.
        Fractionation_Models[phZircon] = nullptr;
        Fractionation_Models[phApatite] = nullptr;
        // Marks the zircon model that joins the assemblage once a Zr saturation model is chosen;
        // the apatite counterpart is marked in the test that needs it.
        Member(phZircon, "Pure Zircon")->inUseDefault = true;
        window->UpdateComponents(false);
    }
    // Changes one list and confirms, leaving the other lists as they opened. The settings can be
    // read as soon as it returns.
    void Choose(const char* list, const char* model) {
        Script("frm_saturation", [list, model](QDialog& d) {
            CheckItem(d, list, model);
            Click(d, "Bth_OK");
        });
        ClickLink("Lbl_SelectSaturationModels");
    }
};

TEST_F(SaturationDialogsTest, ListsHoldTheSetByRoleWithTheChosenChecked) {
    Script("frm_saturation", [](QDialog& d) {
        // The comparison covers order and exact spelling, including the double space before
        // "(H2O)" and "(CO2)" in the Shishkina names; choosing such a model by name needs the same
        // two spaces.
        EXPECT_EQ(Items(d, "ChkLBx_Fluid_Models"),
                  (QStringList{"Moore et al. 1998", "Iacono-Marziano et al. 2012", "Dixon 1997", "Hughes et al. 2024",
                               "Dixon et al. 1995", "Newman & Lowenstern 2002", "Allison et al. 2019",
                               "Shishkina et al. 2014  (H2O)", "Shishkina et al. 2014  (CO2)",
                               "Lesne et al. 2011 (H2O)", "Holloway & Blank 1994 (H2O)", "Holloway & Blank 1994"}));
        EXPECT_EQ(Items(d, "ChkLBx_Fluid_Models", true), QStringList{"Moore et al. 1998"});
        EXPECT_EQ(Items(d, "ChkLBx_Zircon_Models"),
                  (QStringList{"No Zr saturation", "Borisov et al. 2025", "Crisp & Berry 2022"}));
        for (const char* list : {"ChkLBx_Fluid_Models", "ChkLBx_S_Models", "ChkLBx_SO3_Models", "ChkLBx_Zircon_Models",
                                 "ChkLBx_Apatite_Models"})
            ExpectItemsWhole(d, list);
        EXPECT_EQ(In<QLabel>(d, "Lbl_Fluid_Models")->text(), "Models for Fluid saturation:");
        EXPECT_TRUE(In<QLabel>(d, "Lbl_Fluid_Models")->font().bold());
        // Single choice.
        CheckItem(d, "ChkLBx_Fluid_Models", "Iacono-Marziano et al. 2012");
        EXPECT_EQ(Items(d, "ChkLBx_Fluid_Models", true), QStringList{"Iacono-Marziano et al. 2012"});
    });
    // A second link to the same dialog. The script presses no button, so the newly checked model
    // is discarded.
    ClickLink("Lbl_SelectSaturationModels_2");
    // Cancel: nothing written.
    EXPECT_EQ(Frac_Param.ModFor_Fluid_Saturation->name, "Moore et al. 1998");
}

TEST_F(SaturationDialogsTest, FluidChoiceCouplesTheFluidPhaseAndItsTraceMethods) {
    Fractionation_Models[phFluid] = Member(phFluid, "Pure H2O");
    TModel* pureCO2 = Member(phFluid, "Pure CO2");
    // Of the elements tried below, 3 is covered by this model and 2 is not, which decides what
    // happens to their methods.
    pureCO2->Traces_Set[3] = true;
    auto& methods = SetofMineralOptions[phFluid].TraceCalcMethod;
    methods[2] = "Model";
    methods[3] = "Kd";
    methods[4] = "Arisk93 ";
    // Choosing a CO2 model swaps the fluid phase from Pure H2O to Pure CO2 and refits its trace
    // methods. Element 2 falls from "Model" to "Kd" because the new model does not cover it,
    // element 3 rises from "Kd" to "Model" because it does, and element 4 keeps its named method.
    Choose("ChkLBx_Fluid_Models", "Shishkina et al. 2014  (CO2)");
    EXPECT_EQ(Frac_Param.ModFor_Fluid_Saturation->name, "Shishkina et al. 2014  (CO2)");
    EXPECT_EQ(Fractionation_Models[phFluid], pureCO2);
    EXPECT_EQ(methods[2], "Kd");
    EXPECT_EQ(methods[3], "Model");
    EXPECT_EQ(methods[4], "Arisk93 ");

    Choose("ChkLBx_Fluid_Models", "Newman & Lowenstern 2002");
    EXPECT_EQ(Fractionation_Models[phFluid]->name, "VolatileCalc 2002");

    // A set without the paired model keeps the fluid phase's model rather
    // than dropping the phase.
    pureCO2->name = "Pure CO2 (renamed)";
    Choose("ChkLBx_Fluid_Models", "Shishkina et al. 2014  (CO2)");
    EXPECT_EQ(Fractionation_Models[phFluid]->name, "VolatileCalc 2002");
    pureCO2->name = "Pure CO2";

    // An excluded fluid phase stays excluded.
    Fractionation_Models[phFluid] = nullptr;
    Choose("ChkLBx_Fluid_Models", "Iacono-Marziano et al. 2012");
    // The saturation choice itself is still written; only the coupling to the phase is skipped.
    EXPECT_EQ(Frac_Param.ModFor_Fluid_Saturation->name, "Iacono-Marziano et al. 2012");
    EXPECT_EQ(Fractionation_Models[phFluid], nullptr);
}

TEST_F(SaturationDialogsTest, ZirconAndApatiteJoinAndLeaveWithTheirModels) {
    Choose("ChkLBx_Zircon_Models", "Crisp & Berry 2022");
    EXPECT_EQ(Frac_Param.ModFor_Zr_Saturation->name, "Crisp & Berry 2022");
    // Choosing a real Zr model brings in the member marked as default during set-up, and "No Zr
    // saturation" takes the phase out again.
    EXPECT_EQ(Fractionation_Models[phZircon], Member(phZircon, "Pure Zircon"));
    Choose("ChkLBx_Zircon_Models", "No Zr saturation");
    EXPECT_EQ(Fractionation_Models[phZircon], nullptr);

    Member(phApatite, "Pure Apatite")->inUseDefault = true;
    Choose("ChkLBx_Apatite_Models", "Tollari et al. 2006");
    EXPECT_EQ(Fractionation_Models[phApatite], Member(phApatite, "Pure Apatite"));
    Choose("ChkLBx_S_Models", "No S saturation");
    EXPECT_EQ(Frac_Param.ModFor_S_Saturation->name, "No S saturation");
    EXPECT_TRUE(ParametersLabel().endsWith(" modified"));
}

class PropertyDialogsTest : public DialogTest {};

TEST_F(PropertyDialogsTest, StoredChoiceIsSelectedAndOkMapsTheItem) {
    Frac_Param.ModForVisc = TModelForViscosity::Bottinga;
    Script("frm_viscosity", [](QDialog& d) {
        auto* group = In<TRadioGroup>(d, "_viscosity_models");
        EXPECT_EQ(group->title(), "Choose model for melt viscosity");
        // Stops the script here if an entry is missing, because the reads below index the items.
        ASSERT_EQ(group->Count(), 2);
        // The doubled ampersand is Qt's escape for a literal one; a single "&" would mark a
        // shortcut key.
        EXPECT_EQ(group->ItemText(0), "Bottinga && Weill 1972");
        EXPECT_EQ(group->ItemIndex(), 0);
        group->SetItemIndex(1);
        Click(d, "Btn_OK");
    });
    ClickLink("viscosity_model_3");
    // Item 0 stands for Bottinga and item 1 for Giordano, so this checks the mapping from index to
    // enum value.
    EXPECT_EQ(Frac_Param.ModForVisc, TModelForViscosity::Giordano);

    Frac_Param.ModForDens = TModelForDensity::Iacovino;
    // Opened twice because a dialog that refilled its group on each showing would count 6 the
    // second time. Neither pass presses a button, so Iacovino stays chosen.
    for (int opening = 0; opening < 2; ++opening) {
        Script("frm_density", [](QDialog& d) {
            auto* group = In<TRadioGroup>(d, "ModForDens");
            EXPECT_EQ(group->Count(), 3);  // items are added once
            EXPECT_EQ(group->ItemText(group->ItemIndex()), "Iacovino && Till 2019");
        });
        ClickLink("density_model_2");
    }
    Script("frm_density", [](QDialog& d) {
        In<TRadioGroup>(d, "ModForDens")->SetItemIndex(1);
        // The button's name is spelled "Btn_Ok" here, not "Btn_OK" as in the viscosity dialog.
        Click(d, "Btn_Ok");
    });
    ClickLink("density_model_4");
    EXPECT_EQ(Frac_Param.ModForDens, TModelForDensity::Lange);
}

TEST_F(PropertyDialogsTest, DiffusionLabelIsRewrittenAlsoOnCancel) {
    auto* label = Control<QLabel>("diffusion_model");
    label->setText("something else");
    const QString before = ParametersLabel();
    Script("frm_FeMg_Ol_diffusion", [&label](QDialog& d) {
        EXPECT_EQ(In<TRadioGroup>(d, "Model_ForD_FeMg_Olivine")->ItemText(0), "Chakraborty 1997");
        // Overwriting the text while the dialog is open shows that the label is written after it
        // closes, not before it opens.
        label->setText("something else");  // the label as the dialog leaves it is what counts
    });
    ClickLink("diffusion_model");
    EXPECT_EQ(shown, QStringList{"frm_FeMg_Ol_diffusion"});
    EXPECT_EQ(label->text(), "Chakraborty 1997");
    // Rewriting the label does not count as a change of the parameters.
    EXPECT_EQ(ParametersLabel(), before);
}

}  // namespace
}  // namespace klv::test
