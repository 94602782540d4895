/*
 * Edits one pressure coefficient and hands it, with an on/off flag, to the place the dialog was
 * opened from. showmodalWithParam stores the caller's values, FormShow fills the controls from
 * them, and the number field then drives both check boxes through deg_kbarExit. Btn_OkClick writes
 * the result to the models form's CurrentOptions or to SetofMineralOptions, depending on
 * SenderName. Current_mineral is no parameter of showmodalWithParam, so for "frm_main" it has to
 * be set beforehand.
 */
#include "ui/pressure_correction_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model_registry.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "ui/form_utils.h"
#include "ui/models_dialog.h"
#include "ui/settings_dialogs.h"

namespace klv {

Tpressure_correction::Tpressure_correction(QWidget* Parent)
    : TSettingsDialog(Parent, "pressure_correction", "Pressure correction for the current model",
                      StandardLogTexts("Pressure_correction"), "Tahoma") {
    auto* v = new QVBoxLayout(this);
    Lbl_Model_Name = NewLabel("Lbl_Model_Name", "Model: ");
    v->addWidget(Lbl_Model_Name);
    CheckBox1 = new QCheckBox("Correct for Pressure", this);
    CheckBox1->setObjectName("CheckBox1");
    v->addWidget(CheckBox1);
    auto* row = new QHBoxLayout;
    deg_kbar = NewEdit("deg_kbar", "0", this, 70);
    QFont bold = deg_kbar->font();
    bold.setBold(true);
    deg_kbar->setFont(bold);
    row->addSpacing(18);
    row->addWidget(deg_kbar);
    Lbl_Pressure_Units = NewLabel("Lbl_Pressure_Units", "deg/kbar");
    row->addWidget(Lbl_Pressure_Units);
    row->addStretch(1);
    v->addLayout(row);
    ChkB_use_defaul = new QCheckBox("Use Kelvatun default", this);
    ChkB_use_defaul->setObjectName("ChkB_use_defaul");
    v->addWidget(ChkB_use_defaul);
    auto* all = NewButton("Btn_All_Default", "Set Deault for all Minerals");
    v->addWidget(all, 0, Qt::AlignLeft);
    auto* buttons = NewOkCancelRow("Btn_Ok", "Ok", [this] { Btn_OkClick(); });
    v->addSpacing(8);
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(300);

    // setText from code emits textChanged just as typing does, so the boxes follow a value that a
    // handler puts in. The check boxes are wired to clicked, which a change of state from code
    // does not emit, so the handlers do not call each other in circles.
    connect(deg_kbar, &QLineEdit::textChanged, this, [this] { deg_kbarExit(); });
    connect(deg_kbar, &QLineEdit::editingFinished, this, [this] { deg_kbarExit(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(ChkB_use_defaul, &QCheckBox::clicked, this, [this] { ChkB_use_defaulClick(); });
    connect(all, &QPushButton::clicked, this, [this] { Btn_All_DefaultClick(); });
    FinishCreate();
}

int Tpressure_correction::showmodalWithParam(QObject*, const QString& Sender_Name, const QString& Model_Name,
                                             const QString& Mineral_Name, double Value, bool Set) {
    SenderName = Sender_Name;
    ModelName = Model_Name;
    MineralName = Mineral_Name;
    P_value = Value;
    P_set = Set;
    return ShowModal();
}

// The index is 1-based, like the table: 3 gives 10, while 0, for a name that was not found, gives
// 0.0 without reading the table.
double Tpressure_correction::DefaultOfMineral() const {
    return PressureMineralIndex >= 1 && PressureMineralIndex <= MineralsNo
               ? PressureCorrectionDefaults[PressureMineralIndex]
               : 0.0;
}

void Tpressure_correction::FormShow() {
    if (SenderName == "frm_models") {
        SetLabelCaption(Lbl_Model_Name, "Model: " + ModelName);
        setWindowTitle("Pressure correction for the current model");
    } else if (SenderName == "frm_main") {
        SetLabelCaption(Lbl_Model_Name, "Mineral: " + ModelName);
        setWindowTitle("Pressure correction for the current mineral");
    }
    // 0 when no phase set has that name: then no mineral's default applies.
    PressureMineralIndex = 0;
    // Mineral_Models counts from 0 and the mineral tables from 1, hence the + 1: a match at i = 2
    // gives index 3. The first match wins.
    for (std::size_t i = 0; i < Mineral_Models.size(); ++i)
        if (QText(Mineral_Models[i]->name) == MineralName) {
            PressureMineralIndex = static_cast<int>(i) + 1;
            break;
        }
    // Cleared at each showing, so that a request for all minerals that ended in Cancel is not
    // carried out by a later OK.
    PressureDefaultForAll = false;
    SetLabelCaption(Lbl_Pressure_Units, "\u00B0C / kbar");
    const QString text = NumberText(P_value);
    // Qt emits no textChanged when the text stays the same, so the handler is then called directly
    // to bring the boxes in line with the value.
    if (deg_kbar->text() != text)
        deg_kbar->setText(text);  // runs the change handler
    else
        deg_kbarExit();
    // Has to come after the handler, which unticks the box at a value of 0.
    if (P_set) SetCheckedSilently(CheckBox1, true);
}

void Tpressure_correction::deg_kbarExit() {
    // A text that is no number yet (a lone minus sign) reads as the minimum
    // and changes nothing but the boxes.
    const double v = EditValue(deg_kbar, -100, 100);
    if (v == 0) {
        SetCheckedSilently(CheckBox1, false);
        SetCheckedSilently(ChkB_use_defaul, false);
    } else {
        SetCheckedSilently(CheckBox1, true);
        // The default box is cleared here but not ticked: with a default of 10, typing 7 unticks
        // it and typing 10 again leaves it unticked.
        if (v != DefaultOfMineral()) SetCheckedSilently(ChkB_use_defaul, false);
    }
}

void Tpressure_correction::CheckBox1Click() {
    if (!CheckBox1->isChecked()) deg_kbar->setText("0");
}

void Tpressure_correction::ChkB_use_defaulClick() {
    if (!ChkB_use_defaul->isChecked()) return;
    deg_kbar->setText(NumberText(DefaultOfMineral()));
    SetCheckedSilently(CheckBox1, true);
}

void Tpressure_correction::Btn_All_DefaultClick() {
    const QString phase = PressureMineralIndex >= 1 && PressureMineralIndex <= MineralsNo
                              ? QText(Phase_Names[PressureMineralIndex])
                              : QString();
    const QString text = "This will set default values for Temperature corrections for each mineral, not just for " +
                         phase + ", when you press \"OK\" on this form.\n\n        Continue?";
    if (!AskYesNo(this, text)) return;
    SetCheckedSilently(CheckBox1, true);
    SetCheckedSilently(ChkB_use_defaul, true);
    // Just notes the request; the other minerals are written by Btn_OkClick.
    PressureDefaultForAll = true;
    deg_kbar->setText(NumberText(DefaultOfMineral()));
}

void Tpressure_correction::Btn_OkClick() {
    // Read again from the field, and the flag follows from the number: 0 is stored as no
    // correction, even if the box was ticked.
    const double P = EditValue(deg_kbar, -100, 100);
    P_set = P != 0;
    SetCheckedSilently(CheckBox1, P_set);
    if (SenderName == "frm_models") {
        if (Tfrm_models* models = SettingsDialogs().frm_models) {
            models->CurrentOptions.Pressure_correction_coeff = P;
            models->CurrentOptions.Pressure_correction = P_set;
        }
    } else if (SenderName == "frm_main" && Current_mineral >= 1 && Current_mineral <= MineralsNo) {
        SetofMineralOptions[Current_mineral].Pressure_correction_coeff = P;
        SetofMineralOptions[Current_mineral].Pressure_correction = P_set;
    }
    // Saturation phases are skipped and keep what they have. For "frm_models" the coefficient
    // above went into that form's own CurrentOptions, which this loop does not touch.
    if (PressureDefaultForAll)
        for (int i = 1; i <= MineralsNo; ++i) {
            if (IsSaturationPhase(i)) continue;
            SetofMineralOptions[i].Pressure_correction_coeff = PressureCorrectionDefaults[i];
            SetofMineralOptions[i].Pressure_correction = true;
        }
    ParametersChanged = true;
    accept();
}

}  // namespace klv
