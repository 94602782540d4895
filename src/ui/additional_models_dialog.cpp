/*
 * Edits the extra olivine and plagioclase options on working copies of values that belong to the
 * models dialog. FormShow loads the copies and enables the group that fits the current mineral,
 * the check boxes change the copies, and Btn_OKClick writes them back. Closing by another route
 * skips that write. ShowModalWithParam is the entry that also supplies the model name for the
 * captions.
 */
#include "ui/additional_models_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/model_registry.h"
#include "ui/form_utils.h"
#include "ui/kd_dialog.h"
#include "ui/models_dialog.h"
#include "ui/settings_dialogs.h"

namespace klv {

namespace {

TFormLogTexts AdditionalLog() {
    TFormLogTexts t = StandardLogTexts("frm_additional_models");
    t.Create = "frm_additional_models Create*";
    t.Deactivate = "frm_additional_models DeActivate";
    t.Show = "frm_additional_models Show*";
    return t;
}

QCheckBox* NewCheck(QWidget* parent, const QString& name, const QString& caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

// Mineral numbers count from 1 while the vector counts from 0: m = 1 reads element 0, and with
// five sets m = 5 reads element 4. Zero, negative or too large numbers give an empty name instead
// of reading out of range.
std::string PhaseSetName(int m) {
    if (m < 1 || m > static_cast<int>(Mineral_Models.size())) return {};
    return Mineral_Models[static_cast<std::size_t>(m - 1)]->name;
}

}  // namespace

Tfrm_additional_models::Tfrm_additional_models(QWidget* Parent)
    : TSettingsDialog(Parent, "frm_additional_models", "Additional Options", AdditionalLog(), "Segoe UI") {
    auto* g = new QGridLayout(this);
    g->setHorizontalSpacing(2);
    Lbl_Olivine = NewLabel("Lbl_Olivine", "Olivine", this, true);
    Kd_checkbox = NewCheck(this, "Kd_checkbox", "Use olivine-melt Fe-Mg-exchange Kd");
    Lbl_Kd_checkbox = NewLabel("Lbl_Kd_checkbox", " to calculate olivine Fo content");
    Lbl_Plagioclase = NewLabel("Lbl_Plagioclase", "Plagioclase", this, true);
    // In Qt captions a doubled ampersand shows as a single one; a lone ampersand would mark a
    // keyboard shortcut.
    CBox_Fe_Plag = NewCheck(this, "CBox_Fe_Plag", "Use Lundgaard && Tegner 2004 ");
    Lbl_Fe_in_Plag_CBox = NewLabel("Lbl_Fe_in_Plag_CBox", " to calculate Fe content of Plagioclase");
    Cbox_An_WL2015 = NewCheck(this, "Cbox_An_WL2015", "Use Waters && Lange 2015");
    Lbl_An_WL2015_Cbox = NewLabel("Lbl_An_WL2015_Cbox", " to calculate An content of Plagioclase");
    g->addWidget(Lbl_Olivine, 0, 0, 1, 2);
    g->addWidget(Kd_checkbox, 1, 0);
    g->addWidget(Lbl_Kd_checkbox, 1, 1);
    // Rows 2 and 6 hold no widgets; their minimum height makes the gaps between the groups and
    // above the buttons.
    g->setRowMinimumHeight(2, 12);
    g->addWidget(Lbl_Plagioclase, 3, 0, 1, 2);
    g->addWidget(CBox_Fe_Plag, 4, 0);
    g->addWidget(Lbl_Fe_in_Plag_CBox, 4, 1);
    g->addWidget(Cbox_An_WL2015, 5, 0);
    g->addWidget(Lbl_An_WL2015_Cbox, 5, 1);
    auto* buttons = NewOkCancelRow("Btn_OK", "Ok", [this] { Btn_OKClick(); });
    g->setRowMinimumHeight(6, 12);
    g->addLayout(buttons, 7, 0, 1, 2);
    g->setSizeConstraint(QLayout::SetFixedSize);

    // The clicked signal answers the user, not setChecked, so filling in the boxes from code does
    // not open the Kd dialog.
    connect(Kd_checkbox, &QCheckBox::clicked, this, [this] { Kd_checkboxClick(); });
    connect(CBox_Fe_Plag, &QCheckBox::clicked, this, [this](bool on) { LT2004_Fe_in_Plag = on; });
    connect(Cbox_An_WL2015, &QCheckBox::clicked, this, [this](bool on) { WL2015_forAn_in_Plag = on; });
    FinishCreate();
}

// The name is stored before the dialog is shown because FormShow puts it into the caption; the
// first argument is ignored.
int Tfrm_additional_models::ShowModalWithParam(QObject*, const QString& ModelName) {
    AdditionalModelName = ModelName;
    return ShowModal();
}

// Reloads the copies at each showing, which drops edits left from a showing that ended without OK.
// If there is no models dialog, the copies keep their earlier values.
void Tfrm_additional_models::FormShow() {
    if (Tfrm_models* models = SettingsDialogs().frm_models) {
        Local_Kd = models->Local_Kd;
        Local_AForKd = models->Local_AForKd;
        Local_BForKd = models->Local_BForKd;
        Local_CForKd = models->Local_CForKd;
        CurrentOlivineKdOptions = models->CurrentOlivineKdOptions;
        LT2004_Fe_in_Plag = models->Local_LT2004_Fe_in_Plag;
        WL2015_forAn_in_Plag = models->Local_WL2015_forAn_in_Plag;
    }
    // The set name decides which group is usable: at most one of the two matches, and for any
    // other mineral both stay disabled. A disabled group's boxes are not refreshed and may show an
    // old state, which does no harm to the result because OK writes the copies, not the boxes.
    const std::string set = PhaseSetName(Current_Mineral);
    const bool olivine = set == Phase_Names[phOlivine];
    if (olivine) {
        SetLabelCaption(Lbl_Olivine, "Olivine; chosen model: " + AdditionalModelName);
        SetCheckedSilently(Kd_checkbox, CurrentOlivineKdOptions.use_Kd_olivine);
    }
    // The casts give the list one element type; a mix of label and check box pointers would not
    // compile here.
    for (QWidget* w : {static_cast<QWidget*>(Lbl_Olivine), static_cast<QWidget*>(Kd_checkbox),
                       static_cast<QWidget*>(Lbl_Kd_checkbox)})
        w->setEnabled(olivine);
    const bool plagioclase = set == Phase_Names[phPlagioclase];
    if (plagioclase) {
        SetLabelCaption(Lbl_Plagioclase, "Plagioclase; chosen model: " + AdditionalModelName);
        SetCheckedSilently(CBox_Fe_Plag, LT2004_Fe_in_Plag);
        SetCheckedSilently(Cbox_An_WL2015, WL2015_forAn_in_Plag);
    }
    for (QWidget* w : {static_cast<QWidget*>(Lbl_Plagioclase), static_cast<QWidget*>(CBox_Fe_Plag),
                       static_cast<QWidget*>(Lbl_Fe_in_Plag_CBox), static_cast<QWidget*>(Cbox_An_WL2015),
                       static_cast<QWidget*>(Lbl_An_WL2015_Cbox)})
        w->setEnabled(plagioclase);
}

// Ticking sets the switch first and then opens the Kd dialog for the details. Unticking also
// clears the four method flags, so no method stays chosen while the switch is off; the numbers in
// Local_Kd and the A, B and C values are kept.
void Tfrm_additional_models::Kd_checkboxClick() {
    if (Kd_checkbox->isChecked()) {
        CurrentOlivineKdOptions.use_Kd_olivine = true;
        if (Tfrm_Kd* kd = SettingsDialogs().frm_Kd) kd->ShowModalWithParam(this, AdditionalModelName);
    } else {
        CurrentOlivineKdOptions.use_Kd_olivine = false;
        CurrentOlivineKdOptions.KdConst = false;
        CurrentOlivineKdOptions.KdSD94 = false;
        CurrentOlivineKdOptions.KdFunct = false;
        CurrentOlivineKdOptions.KdToplis = false;
    }
}

// All values are written back, including those of the disabled group, which return as FormShow
// loaded them. This happens before accept, so code reacting to the closing finds the new values in
// the models dialog.
void Tfrm_additional_models::Btn_OKClick() {
    if (Tfrm_models* models = SettingsDialogs().frm_models) {
        models->Local_Kd = Local_Kd;
        models->Local_AForKd = Local_AForKd;
        models->Local_BForKd = Local_BForKd;
        models->Local_CForKd = Local_CForKd;
        models->CurrentOlivineKdOptions = CurrentOlivineKdOptions;
        models->Local_LT2004_Fe_in_Plag = LT2004_Fe_in_Plag;
        models->Local_WL2015_forAn_in_Plag = WL2015_forAn_in_Plag;
    }
    accept();
}

}  // namespace klv
