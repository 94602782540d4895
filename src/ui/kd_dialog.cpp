/*
 * Lets the user choose how the olivine-melt Fe-Mg Kd is found and passes the choice to the
 * "Additional Options" dialog. The numbers live in that dialog's working copies: FormShow loads
 * them into the fields, and OK writes back the chosen form with its coefficients. The choice of
 * form itself is held only by the radio buttons here, which FormShow reads but does not set.
 */
#include "ui/kd_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/additional_models_dialog.h"
#include "ui/settings_dialogs.h"

namespace klv {

namespace {

TFormLogTexts KdLog() {
    TFormLogTexts t = StandardLogTexts("frm_Kd");
    t.Deactivate = "frm_Kd Dectivate";
    return t;
}

}  // namespace

Tfrm_Kd::Tfrm_Kd(QWidget* Parent) : TSettingsDialog(Parent, "frm_Kd", "Choose Kd model", KdLog(), "Tahoma") {
    auto* v = new QVBoxLayout(this);
    Lbl_Model_Name = NewLabel("Lbl_Model_Name", "Model for calculating T:  ");
    v->addWidget(Lbl_Model_Name);
    // The frame is drawn behind the four buttons, which lie on the form and
    // so exclude each other.
    auto* frame = new QGroupBox("Select model for Fe-Mg Kd for Olivine", this);
    frame->setObjectName("RadioGroup1");
    auto* g = new QGridLayout(frame);
    auto radio = [this](const char* name, const QString& caption) {
        auto* r = new QRadioButton(caption, this);
        r->setObjectName(name);
        return r;
    };
    Kd_const = radio("Kd_const", "Kd = const");
    Kd_equation = radio("Kd_equation", "Ln(Kd) =A/T(K)+B*P(kb)/T(K)+C");
    SD94 = radio("SD94", "Sobolev && Danyushevsky 1994");
    Toplis05 = radio("Toplis05", "Toplis 2005");
    // One button has to be checked from the start, because FormShow and OK take the form from the
    // buttons.
    Kd_const->setChecked(true);
    auto bold = [this](const char* name, const char* caption) { return NewLabel(name, caption, this, true); };
    Kd_label = bold("Kd_label", "Kd =");
    Kd_value = NewEdit("Kd_value", "0.3", this, 70);
    Kd_A_label = bold("Kd_A_label", "A =");
    Kd_A = NewEdit("Kd_A", "0", this, 70);
    Kd_B_label = bold("Kd_B_label", "B =");
    Kd_B = NewEdit("Kd_B", "0", this, 70);
    Kd_C_label = bold("Kd_C_label", "C =");
    // The starting figures agree with each other: with A = B = 0 the equation gives Kd =
    // exp(-1.204) = 0.3, the value of the constant.
    Kd_C = NewEdit("Kd_C", "-1.204", this, 70);
    // The grid belongs to the frame, so adding a button makes the frame its parent. All four share
    // that parent, which is what makes them exclude each other.
    g->addWidget(Kd_const, 0, 0);
    g->addWidget(Kd_label, 0, 1);
    g->addWidget(Kd_value, 0, 2);
    g->addWidget(Kd_equation, 1, 0);
    g->addWidget(Kd_A_label, 1, 1);
    g->addWidget(Kd_A, 1, 2);
    g->addWidget(Kd_B_label, 2, 1);
    g->addWidget(Kd_B, 2, 2);
    g->addWidget(Kd_C_label, 3, 1);
    g->addWidget(Kd_C, 3, 2);
    g->addWidget(SD94, 4, 0);
    g->addWidget(Toplis05, 5, 0);
    g->setColumnMinimumWidth(1, 30);
    v->addWidget(frame);
    auto* buttons = NewOkCancelRow("Btn_OK", "OK", [this] { Btn_OKClick(); }, [this] { Btn_CancelClick(); });
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);
    // A click on a Kd form runs the show handler, its log line first.
    for (QRadioButton* r : {Kd_const, Kd_equation, SD94, Toplis05})
        connect(r, &QRadioButton::clicked, this, [this] {
            Log(LogTexts().Show);
            FormShow();
        });
    FinishCreate();
}

// The name is stored first because FormShow puts it into the caption.
int Tfrm_Kd::ShowModalWithParam(QObject*, const QString& ModelName) {
    KdModelName = ModelName;
    return ShowModal();
}

// Runs at a showing and at a click on a form, and reloads the four numbers from the working copies
// each time. Without the "Additional Options" dialog the fields keep their text. SD94 and Toplis05
// show no coefficient fields.
void Tfrm_Kd::FormShow() {
    SetLabelCaption(Lbl_Model_Name, "Model for calculating T: " + KdModelName);
    if (Tfrm_additional_models* extra = SettingsDialogs().frm_additional_models) {
        Kd_value->setText(NumberText(extra->Local_Kd));
        Kd_A->setText(NumberText(extra->Local_AForKd));
        Kd_B->setText(NumberText(extra->Local_BForKd));
        Kd_C->setText(NumberText(extra->Local_CForKd));
    }
    const bool constant = Kd_const->isChecked();
    const bool equation = Kd_equation->isChecked();
    Kd_label->setVisible(constant);
    Kd_value->setVisible(constant);
    // The casts give the list one element type; labels and edits mixed would not compile.
    for (QWidget* w : {static_cast<QWidget*>(Kd_A_label), static_cast<QWidget*>(Kd_A),
                       static_cast<QWidget*>(Kd_B_label), static_cast<QWidget*>(Kd_B),
                       static_cast<QWidget*>(Kd_C_label), static_cast<QWidget*>(Kd_C)})
        w->setVisible(equation);
}

// All four flags are cleared first, so just the checked form ends up set. Only that form's
// coefficients are written; the others keep their working values.
void Tfrm_Kd::Btn_OKClick() {
    if (Tfrm_additional_models* extra = SettingsDialogs().frm_additional_models) {
        TAdditionalOlivineModel& o = extra->CurrentOlivineKdOptions;
        o.KdConst = o.KdSD94 = o.KdFunct = o.KdToplis = false;
        if (Kd_const->isChecked()) {
            o.KdConst = true;
            extra->Local_Kd = EditValue(Kd_value, 0, 100);
        }
        if (Kd_equation->isChecked()) {
            o.KdFunct = true;
            extra->Local_AForKd = EditValue(Kd_A, -1000000000, 1000000000);
            extra->Local_BForKd = EditValue(Kd_B, -1000000000, 1000000000);
            extra->Local_CForKd = EditValue(Kd_C, -1000000000, 1000000000);
        }
        if (SD94->isChecked()) o.KdSD94 = true;
        if (Toplis05->isChecked()) o.KdToplis = true;
    }
    accept();
}

void Tfrm_Kd::Btn_CancelClick() {
    // Unticking the box as a user would: its handler switches the Kd off.
    if (Tfrm_additional_models* extra = SettingsDialogs().frm_additional_models) {
        if (auto* box = extra->findChild<QCheckBox*>("Kd_checkbox")) {
            // setChecked sends no clicked signal, so the handler is called directly.
            box->setChecked(false);
            extra->Kd_checkboxClick();
        }
        // Set outside the search for the box, so the option goes off even if the box is not found.
        extra->CurrentOlivineKdOptions.use_Kd_olivine = false;
    }
    reject();
}

// The lambda is called on the spot, because the base constructor takes the finished log texts as
// an argument.
TKd_choice::TKd_choice(QWidget* Parent) : TSettingsDialog(Parent, "Kd_choice", "Kd_choice", [] {
    TFormLogTexts t = StandardLogTexts("Kd_choice");
    t.Show = "Kd_choice Hide";
    return t;
}()) {
    FinishCreate();
}

}  // namespace klv
