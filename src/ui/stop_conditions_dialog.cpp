/*
 * Lets the user choose one of eight stop conditions and edit its value. A table ties each radio
 * button to one flag and one value of TStopConditions through member pointers, so building the
 * buttons, loading and storing all work from the same row number. Showing the dialog loads the
 * state from Frac_Param; OK stores the value of the checked row, clears the flags and sets that
 * row's flag alone. Cancel leaves Frac_Param as it was.
 */
#include "ui/stop_conditions_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/program_state.h"

namespace klv {

namespace {

// One radio button: its object name and caption, the members it stands for, and the limits handed
// to EditValue when OK reads the value. A new row also needs a place in radios_ and in
// ActivationOrder.
struct TStopRow {
    const char* name;
    const char* caption;
    bool TStopConditions::*flag;
    double TStopConditions::*value;
    double min, max;
};

// In the order of the form's buttons.
const TStopRow StopRows[] = {
    {"Frac_degree", "Extent of crystallisation; %", &TStopConditions::StopFrac, &TStopConditions::LastFrac, 0, 100},
    {"Stop_ol", "FO content in Olivine; at%", &TStopConditions::StopFo, &TStopConditions::LastFo, 0, 100},
    {"last_pl", "AN content in Plagioclase; at%", &TStopConditions::StopAn, &TStopConditions::LastAn, 0, 100},
    {"Last_Cpx", "Mg# of Clinopyroxene; at%", &TStopConditions::StopCpx, &TStopConditions::LastCpx, 0, 100},
    {"Last_Opx", "Mg# of Orthopyroxene; at%", &TStopConditions::StopOpx, &TStopConditions::LastOpx, 0, 100},
    {"Last_Pig", "Mg# of Pigeonite; at%", &TStopConditions::StopPig, &TStopConditions::LastPig, 0, 100},
    {"Last_Temp", "Final Temperature", &TStopConditions::StopTemp, &TStopConditions::LastTemp, 0, 3000},
    {"Last_Melt", "Melt MgO content; wt%", &TStopConditions::StopMgO, &TStopConditions::LastMgO, 0, 100}};

// The order in which the activation looks at the flags (by row).
constexpr int ActivationOrder[] = {0, 6, 1, 2, 3, 4, 5, 7};

TFormLogTexts StopLog() {
    TFormLogTexts t = StandardLogTexts("frm_Stop_conditions");
    t.Activate.clear();  // written by the activation handler itself
    t.Show = "frm_Stop_conditions Show";
    return t;
}

}  // namespace

Tfrm_Stop_conditions::Tfrm_Stop_conditions(QWidget* Parent)
    : TSettingsDialog(Parent, "frm_Stop_conditions", "Conditions for stopping calculations", StopLog(), "Tahoma") {
    auto* v = new QVBoxLayout(this);
    auto* group = new QGroupBox("Stop calculations at", this);
    group->setObjectName("Stop_conditions_radiogroup");
    QFont times(QStringLiteral("Times New Roman"));
    times.setPixelSize(13);
    group->setFont(times);
    auto* gv = new QVBoxLayout(group);
    for (std::size_t i = 0; i < radios_.size(); ++i) {
        auto* r = new QRadioButton(StopRows[i].caption, group);
        r->setObjectName(StopRows[i].name);
        // A child widget inherits its parent's font, so without this the buttons would take on the
        // group's Times New Roman.
        r->setFont(font());
        radios_[i] = r;
        gv->addWidget(r);
    }
    v->addWidget(group);
    auto* value = new QHBoxLayout;
    value->addWidget(NewLabel("Lbl_Value", "Value:"));
    Stop_value = NewEdit("Stop_value", "0", this, 80);
    // Key presses in the edit now pass through eventFilter before the edit itself sees them.
    Stop_value->installEventFilter(this);
    value->addWidget(Stop_value);
    value->addStretch(1);
    v->addLayout(value);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = NewButton("Btn_OK", "OK");
    ok_->setAutoDefault(true);  // Enter in the value moves here; Enter again presses it
    auto* cancel = NewButton("Btn_Cancel", "Cancel");
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(280);
    connect(ok_, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    FinishCreate();
    // Row 6 is the temperature; its caption in the table carries no unit, so the text with the
    // degree sign replaces it here.
    radios_[6]->setText(QStringLiteral("Final Temperature; \u00B0C"));
}

void Tfrm_Stop_conditions::Frac_param_AllStopConditions_false() {
    for (const TStopRow& row : StopRows) Frac_Param.stop_conditions.*(row.flag) = false;
}

void Tfrm_Stop_conditions::FormShow() { FormActivate(); }

void Tfrm_Stop_conditions::FormActivate() {
    Log("frm_Stop_conditions Activate**");
    const TStopConditions& s = Frac_Param.stop_conditions;
    // The loop does not stop at the first set flag, so the last one in this order wins: with
    // StopFrac and StopMgO both set, row 0 is checked first, then row 7 replaces it and its value.
    // With no flag set, buttons and text stay as they are.
    for (int i : ActivationOrder)
        if (s.*(StopRows[i].flag)) {
            radios_[static_cast<std::size_t>(i)]->setChecked(true);
            Stop_value->setText(NumberText(s.*(StopRows[i].value)));
        }
}

bool Tfrm_Stop_conditions::eventFilter(QObject* Watched, QEvent* Event) {
    // Enter in the value moves to OK.
    if (Watched == Stop_value && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ok_->setFocus();
            // Consumes the key press, so the same Enter cannot go on to press a button of the
            // dialog.
            return true;
        }
    }
    return TSettingsDialog::eventFilter(Watched, Event);
}

void Tfrm_Stop_conditions::Btn_OKClick() {
    for (std::size_t i = 0; i < radios_.size(); ++i) {
        if (!radios_[i]->isChecked()) continue;
        const TStopRow& row = StopRows[i];
        // The limits follow the chosen row: 0 to 3000 for the temperature, 0 to 100 for the other
        // rows.
        Frac_Param.stop_conditions.*(row.value) = EditValue(Stop_value, row.min, row.max);
        // Clears flags only; the values of the other conditions are kept and appear again if one
        // of those is loaded later.
        Frac_param_AllStopConditions_false();
        Frac_Param.stop_conditions.*(row.flag) = true;
    }
    ParametersChanged = true;
    accept();
}

}  // namespace klv
