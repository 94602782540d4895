/*
 * Runs a dialog with one radio group whose choice is read and written through two callbacks, so
 * the base class knows nothing of the setting behind it. FormShow fills the group when needed and
 * selects the item whose number equals get_(); Btn_OKClick turns the chosen caption back into its
 * number and passes it to set_. The derived dialogs supply captions, enum values cast to int and
 * callbacks on Frac_Param.
 */
#include "ui/property_model_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/program_state.h"
#include "core/settings.h"
#include "ui/widgets.h"

namespace klv {

// The items are just stored here; the group gets them in FormShow, so MinItemsBeforeFill has to be
// above 0 for an empty group to be filled.
TPropertyModelDialog::TPropertyModelDialog(QWidget* Parent, const QString& Instance, const QString& Caption,
                                           TFormLogTexts Log, const QString& GroupName, const QString& GroupCaption,
                                           TItems Items, int MinItemsBeforeFill, std::function<int()> Get,
                                           std::function<void(int)> Set)
    : TSettingsDialog(Parent, Instance, Caption, std::move(Log), "Tahoma"),
      group_(new TRadioGroup(GroupName, GroupCaption, this)),
      items_(std::move(Items)),
      fillBelow_(MinItemsBeforeFill),
      get_(std::move(Get)),
      set_(std::move(Set)) {
    QFont bold = group_->font();
    bold.setBold(true);
    group_->setFont(bold);
    auto* v = new QVBoxLayout(this);
    group_->setMinimumWidth(250);
    v->addWidget(group_);
    // The density form names its OK button "Btn_Ok".
    auto* buttons = NewOkCancelRow(Instance == "frm_density" ? "Btn_Ok" : "Btn_OK", "Ok", [this] { Btn_OKClick(); });
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);
    FinishCreate();
}

void TPropertyModelDialog::FormShow() {
    // The dialog can be shown again, and this test keeps the items from being added twice: with
    // two items and a limit of 2, the first showing finds 0 and fills, the next finds 2 and does
    // not.
    if (group_->Count() < fillBelow_)
        for (const auto& [text, value] : items_) group_->AddItem(text);
    const int current = get_();
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].second == current) group_->SetItemIndex(static_cast<int>(i));
}

void TPropertyModelDialog::Btn_OKClick() {
    const QString chosen = group_->ItemText(group_->ItemIndex());
    // The match is by text, so captions within a dialog must differ and ItemText has to return
    // them as they were added, doubled ampersands included. Without a match set_ is not called and
    // the setting stays.
    for (const auto& [text, value] : items_)
        if (text == chosen) set_(value);
    ParametersChanged = true;
    accept();
}

Tfrm_viscosity::Tfrm_viscosity(QWidget* Parent)
    : TPropertyModelDialog(
          Parent, "frm_viscosity", "Models for viscosity",
          [] {
              // The texts have to be complete before the base constructor runs, so a lambda called
              // on the spot changes the one entry.
              TFormLogTexts t = StandardLogTexts("frm_viscosity");
              t.Create = "frm_viscosity Create";
              return t;
          }(),
          "_viscosity_models", "Choose model for melt viscosity",
          {{"Bottinga && Weill 1972", static_cast<int>(TModelForViscosity::Bottinga)},
           {"Giordano && Dingwell 2003", static_cast<int>(TModelForViscosity::Giordano)}},
          2, [] { return static_cast<int>(Frac_Param.ModForVisc); },
          [](int v) { Frac_Param.ModForVisc = static_cast<TModelForViscosity>(v); }) {}

// The density group is filled while it holds two items or fewer.
Tfrm_density::Tfrm_density(QWidget* Parent)
    : TPropertyModelDialog(Parent, "frm_density", "Density models", StandardLogTexts("frm_density"), "ModForDens",
                           "Choose model for melt density",
                           {{"Iacovino && Till 2019", static_cast<int>(TModelForDensity::Iacovino)},
                            {"Lange && Carmichael 1987", static_cast<int>(TModelForDensity::Lange)},
                            {"Nelson && Carmichael 1979", static_cast<int>(TModelForDensity::Nelson)}},
                           3, [] { return static_cast<int>(Frac_Param.ModForDens); },
                           [](int v) { Frac_Param.ModForDens = static_cast<TModelForDensity>(v); }) {}

Tfrm_FeMg_Ol_diffusion::Tfrm_FeMg_Ol_diffusion(QWidget* Parent)
    : TPropertyModelDialog(
          Parent, "frm_FeMg_Ol_diffusion", "Fe-Mg olivine diffusion models",
          StandardLogTexts("frm_FeMg_Ol_diffusion"), "Model_ForD_FeMg_Olivine", "Choose model for caclculating D",
          {{"Chakraborty 1997", static_cast<int>(TModelForFeMg_Olivine_Diffusion::Chakraborty_1997)}}, 1,
          [] { return static_cast<int>(Frac_Param.ModFor_Olivine_FeMg_D); },
          [](int v) { Frac_Param.ModFor_Olivine_FeMg_D = static_cast<TModelForFeMg_Olivine_Diffusion>(v); }) {}

void Tfrm_FeMg_Ol_diffusion::selectModel(QLabel* Sender) {
    ShowModal();
    // The caption comes from the radio group, not from Frac_Param. A null label just skips this
    // step.
    if (Sender != nullptr) SetLabelCaption(Sender, Group()->ItemText(Group()->ItemIndex()));
}

}  // namespace klv
