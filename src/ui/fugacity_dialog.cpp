/*
 * Lets the user choose how the melt's Fe2/Fe3 is obtained and edits the matching part of
 * Frac_Param.fugacity. Activation fills the controls from that structure, both on showing and
 * after each dialog opened through a link, so a choice made there appears at once. The three
 * numbers live in members of the dialog until Btn_OKClick stores them along with the radio
 * buttons. Btn_CancelClick puts back the models and the buffer by the names remembered at the
 * first activation. FormShowEventsCount marks that first activation and therefore has to return to
 * zero on both ways out.
 */
#include "ui/fugacity_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/model_registry.h"
#include "core/program_state.h"
#include "program/settings_rules.h"
#include "ui/form_utils.h"
#include "ui/oxidation_state_dialog.h"
#include "ui/oxygen_buffers_dialog.h"
#include "ui/settings_dialogs.h"
#include "ui/widgets.h"

namespace klv {

namespace {

TFormLogTexts FugacityLog() {
    TFormLogTexts t = StandardLogTexts("frm_fugacity");
    t.Activate.clear();  // written by the activation handler itself
    t.Create = "fugacity Create **";
    t.Deactivate = "frm_fugacity Deactive";
    t.Show = "frm_fugacity Show";
    return t;
}

// Stands in an empty name for a model that is not set, so callers can compare and show names
// without testing the pointer.
std::string NameOf(const TBaseModel* m) { return m ? m->name : std::string(); }

}  // namespace

Tfrm_fugacity::Tfrm_fugacity(QWidget* Parent)
    : TSettingsDialog(Parent, "frm_fugacity", "Melt oxidation state", FugacityLog(), "Tahoma") {
    auto* v = new QVBoxLayout(this);
    auto* box = new QGroupBox(this);
    box->setObjectName("Fugasity_advanced");
    auto* g = new QGridLayout(box);
    g->setVerticalSpacing(4);
    auto* models = new TLinkLabel("_lst_oxydation_models", "Models for Melt Oxidation State:", box);
    QFont bold = models->font();
    bold.setBold(true);
    models->setFont(bold);
    g->addWidget(models, 0, 0, 1, 4);
    Lbl_Current_Fe_Model = NewLabel("Lbl_Current_Fe_Model", "", box);
    Lbl_Current_S_Model = NewLabel("Lbl_Current_S_Model", "", box);
    g->addWidget(Lbl_Current_Fe_Model, 1, 0, 1, 4);
    g->addWidget(Lbl_Current_S_Model, 2, 0, 1, 4);
    g->setRowMinimumHeight(3, 8);
    g->addWidget(NewLabel("Label4", "Options for calculating melt Fe2/Fe3 values:", box), 4, 0, 1, 4);
    // All four buttons get the same parent, which is what makes Qt treat them as one exclusive
    // set; no button group is needed.
    auto radio = [box](const char* name, const QString& caption) {
        auto* r = new QRadioButton(caption, box);
        r->setObjectName(name);
        return r;
    };
    Oxigen_Buf = radio("Oxigen_Buf", "Oxigen Buffers");
    buffersLink_ = new TLinkLabel("_lst_buffers_models", "press to select", box);
    buffersLink_->setFont(bold);
    g->addWidget(Oxigen_Buf, 5, 0);
    g->addWidget(buffersLink_, 5, 1, 1, 3);
    Fe_ratio = radio("Fe_ratio", "Constant Fe2/Fe3 ratio:");
    Fe2_Fe3_constEdit = NewEdit("Fe2_Fe3_const", "", box, 70);
    g->addWidget(Fe_ratio, 6, 0);
    g->addWidget(Fe2_Fe3_constEdit, 6, 1, 1, 3, Qt::AlignLeft);
    Fe3_separate = radio("Fe3_separate", "Closed system for oxygen");
    g->addWidget(Fe3_separate, 7, 0, 1, 4);
    Fe3Fo = radio("Fe3Fo", "As a function of Olivine composition:");
    g->addWidget(Fe3Fo, 8, 0, 1, 4);
    auto* coeffs = new QHBoxLayout;
    coeffs->addSpacing(18);
    coeffs->addWidget(NewLabel("Label1", "A =", box));
    A_Fe3FoEdit = NewEdit("A_Fe3Fo", "", box, 60);
    coeffs->addWidget(A_Fe3FoEdit);
    coeffs->addWidget(NewLabel("Label2", "B =", box));
    B_Fe3FoEdit = NewEdit("B_Fe3Fo", "", box, 60);
    coeffs->addWidget(B_Fe3FoEdit);
    coeffs->addStretch(1);
    g->addLayout(coeffs, 9, 0, 1, 4);
    g->addWidget(NewLabel("Label3", "for:  Fe2/Fe3 = A * Fo(%) + B", box), 10, 0, 1, 4);
    v->addWidget(box);
    // Cancel has a handler of its own because parts of the shared structure may have changed while
    // the dialog was open.
    auto* buttons = NewOkCancelRow("Btn_OK", "OK", [this] { Btn_OKClick(); }, [this] { Btn_CancelClick(); });
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(330);

    // Moving the choice toggles two buttons, one off and one on. Reacting only to the one switched
    // on updates the fields once, when the new choice stands.
    for (QRadioButton* r : {Oxigen_Buf, Fe_ratio, Fe3_separate, Fe3Fo})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) ShowFields();
        });
    connect(models, &TLinkLabel::clicked, this, [this] { _lst_oxydation_modelsClick(); });
    connect(buffersLink_, &TLinkLabel::clicked, this, [this] { _lst_buffers_modelsClick(); });
    // Leaving an edit or pressing Return stores the number in the dialog's member only. Frac_Param
    // is not touched before OK, so these three values need no restoring on Cancel.
    connect(Fe2_Fe3_constEdit, &QLineEdit::editingFinished, this,
            [this] { Fe2_Fe3_const = EditValue(Fe2_Fe3_constEdit, 0.001, 100); });
    connect(A_Fe3FoEdit, &QLineEdit::editingFinished, this,
            [this] { A_fe3Fo = EditValue(A_Fe3FoEdit, -1000000, 1000000); });
    connect(B_Fe3FoEdit, &QLineEdit::editingFinished, this,
            [this] { B_Fe3Fo = EditValue(B_Fe3FoEdit, -1000000, 1000000); });
    FinishCreate();
}

void Tfrm_fugacity::FormShow() { Activation(); }

void Tfrm_fugacity::Activation() {
    Log("frm_fugacity Activate **");
    TFugacity_control& f = Frac_Param.fugacity;
    A_fe3Fo = f.A_fe3Fo;
    B_Fe3Fo = f.B_Fe3Fo;
    Fe2_Fe3_const = f.Fe2_Fe3_const;
    snapFe3Fo = f.Fe3Fo;
    snapFe_ratio = f.Fe_ratio;
    snapFe3_separate = f.Fe3_separate;
    snapbuffer = f.buffer;
    snapBufShift = f.BufShift;
    // The names are taken only at the first activation. Coming back from a link's dialog must not
    // replace them with the new choice, or Cancel would have nothing to return to.
    if (FormShowEventsCount == 0) {
        snapFe = NameOf(f.ModFor_Fe_Oxidation);
        snapS = NameOf(f.ModFor_S_Oxidation);
        snapBuf = NameOf(f.NBuf);
    }
    SetLabelCaption(Lbl_Current_Fe_Model, QText(FeModelText(f)));
    SetLabelCaption(Lbl_Current_S_Model, QText(SModelText(f)));
    QString caption = "'" + QText(NameOf(f.NBuf)) + "'";
    // With this buffer the shift is cleared in the shared structure itself, not just in the
    // caption.
    if (NameOf(f.NBuf) == "Fe3=0") f.BufShift = 0;
    // A positive shift gets its plus sign here, a negative one brings its own minus, and zero adds
    // nothing: a shift of 2 appends "+2".
    if (f.BufShift > 0)
        caption += "+" + NumberText(f.BufShift);
    else if (f.BufShift < 0)
        caption += NumberText(f.BufShift);
    // Plain text keeps Qt from reading a name that contains markup characters as rich text.
    buffersLink_->setTextFormat(Qt::PlainText);
    buffersLink_->setText(caption);
    A_Fe3FoEdit->setText(NumberText(f.A_fe3Fo));
    B_Fe3FoEdit->setText(NumberText(f.B_Fe3Fo));
    Fe2_Fe3_constEdit->setText(NumberText(f.Fe2_Fe3_const));
    // Checking one button unchecks the rest, so if several flags were set the last one tested
    // would win, with Fe3Fo at the end.
    if (f.buffer && !Oxigen_Buf->isChecked()) Oxigen_Buf->setChecked(true);
    if (f.Fe3_separate && !Fe3_separate->isChecked()) Fe3_separate->setChecked(true);
    if (f.Fe_ratio && !Fe_ratio->isChecked()) Fe_ratio->setChecked(true);

    // Fe2/Fe3 from the olivine only while olivine is the one crystallising
    // phase (the saturation phases aside).
    bool onlyOlivine = Fractionation_Models[phOlivine] != nullptr;
    // One other active phase that is not a saturation phase is enough to rule the olivine option
    // out.
    for (int i = phPlagioclase; i <= MineralsNo; ++i)
        if (!IsSaturationPhase(i) && Fractionation_Models[i] != nullptr) onlyOlivine = false;
    // Disabling only stops the user from picking the option; a flag that is already set still
    // checks the button on the next line.
    Fe3Fo->setEnabled(onlyOlivine);
    if (f.Fe3Fo) Fe3Fo->setChecked(true);
    ++FormShowEventsCount;
    // Called directly because no toggled signal comes when the right button was checked already.
    ShowFields();
}

void Tfrm_fugacity::ShowFields() {
    Fe2_Fe3_constEdit->setEnabled(Fe_ratio->isChecked());
    A_Fe3FoEdit->setEnabled(Fe3Fo->isChecked());
    B_Fe3FoEdit->setEnabled(Fe3Fo->isChecked());
}

void Tfrm_fugacity::_lst_oxydation_modelsClick() {
    setFocus();
    // The dialog may not exist, in which case only the refresh below takes place.
    if (Tfrm_oxidation_state* d = SettingsDialogs().frm_oxidation_state) d->ShowModal();
    Activation();
}

void Tfrm_fugacity::_lst_buffers_modelsClick() {
    setFocus();
    if (Tfrm_oxygen_buffers* d = SettingsDialogs().frm_oxygen_buffers) d->ShowModal();
    Activation();
    // Has to follow Activation, which sets the buttons from the stored flags and could select
    // another one. Following the link thus picks the buffer option, though its flag is stored only
    // on OK.
    Oxigen_Buf->setChecked(true);
}

void Tfrm_fugacity::Btn_OKClick() {
    // Pressing OK leaves the edit being typed in, which stores its value.
    for (QLineEdit* e : {Fe2_Fe3_constEdit, A_Fe3FoEdit, B_Fe3FoEdit})
        if (e->hasFocus()) emit e->editingFinished();
    TFugacity_control& f = Frac_Param.fugacity;
    f.B_Fe3Fo = B_Fe3Fo;
    f.A_fe3Fo = A_fe3Fo;
    f.Fe2_Fe3_const = Fe2_Fe3_const;
    // The flags are read from an exclusive set of buttons, so at most one of the four is stored as
    // true.
    f.buffer = Oxigen_Buf->isChecked();
    f.Fe3_separate = Fe3_separate->isChecked();
    f.Fe_ratio = Fe_ratio->isChecked();
    f.Fe3Fo = Fe3Fo->isChecked();
    // Back to zero, so the next opening remembers the models accepted now as its starting point.
    FormShowEventsCount = 0;
    ParametersChanged = true;
    accept();
}

void Tfrm_fugacity::Btn_CancelClick() {
    TFugacity_control& f = Frac_Param.fugacity;
    // A name the sets no longer hold keeps the current choice.
    if (MeltOxidationModels) {
        // The models are looked up again by name, as only names were kept. The cast gives null for
        // a model of another type, and the assignment is then skipped.
        if (auto* m = dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(snapFe))) f.ModFor_Fe_Oxidation = m;
        if (auto* m = dynamic_cast<TOxidationModel*>(MeltOxidationModels->getByName(snapS))) f.ModFor_S_Oxidation = m;
    }
    if (BufferModels)
        if (auto* b = dynamic_cast<TBufferModel*>(BufferModels->getItem(snapBuf))) f.NBuf = b;
    FormShowEventsCount = 0;
    f.Fe3Fo = snapFe3Fo;
    f.Fe_ratio = snapFe_ratio;
    f.Fe3_separate = snapFe3_separate;
    f.buffer = snapbuffer;
    f.BufShift = snapBufShift;
    reject();
}

}  // namespace klv
