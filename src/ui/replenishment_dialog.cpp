/*
 * Edits the recharge and eruption amounts and the trigger that starts a recharge, all in work_, a
 * copy of Frac_Param.replenishment taken at each showing. Clicks go into work_ at once, typed
 * numbers when an edit loses the focus; Btn_OKClick checks the result and copies it back, so
 * Cancel drops it. The Triggers table ties the parts together: one index stands for a list row,
 * its edit in triggerEdits_, and the flag and value it sets.
 */
#include "ui/replenishment_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/number_utils.h"
#include "core/program_state.h"
#include "ui/form_utils.h"

namespace klv {

namespace {

TFormLogTexts ReplenishmentLog() {
    TFormLogTexts t = StandardLogTexts("frm_replenishment");
    t.Deactivate.clear();
    t.Close.clear();
    t.Hide.clear();
    return t;
}

// One trigger: the list caption, the object name of its edit, the members that hold its flag and
// value, and the limits for that value. The pointers to members let one loop reach the right
// fields of work_ for each trigger.
struct TTrigger {
    const char* item;
    const char* edit;
    bool TReplenishmentPrameters::*flag;
    double TReplenishmentPrameters::*value;
    double min, max;
};

// The order is that of the list rows and of triggerEdits_. A further trigger also needs changes to
// the list height and the list of edits in the constructor, and to the trigger test and the
// copying in Btn_OKClick.
const std::array<TTrigger, 3> Triggers{{
    {"Each time this amount of crystals is formed (wt%)  :", "Edit_Xtls",
     &TReplenishmentPrameters::Use_Recharge_trigger_percent, &TReplenishmentPrameters::Recharge_trigger_percent, 0.01,
     80},
    {"When the amount of melt equals this value (wt%) :", "Edit_melt",
     &TReplenishmentPrameters::Use_Recharge_trigger_melt_percent,
     &TReplenishmentPrameters::Recharge_trigger_melt_percent, 5, 99},
    {"When melt MgO content equals this value (wt%)   :", "Edit_MgO", &TReplenishmentPrameters::Use_Recharge_trigger_MgO,
     &TReplenishmentPrameters::Recharge_trigger_MgO, 1, 99}}};

QString Fixed52(double x) { return QText(FormatFixedWidth(x, 5, 2)); }

}  // namespace

Tfrm_replenishment::Tfrm_replenishment(QWidget* Parent)
    : TSettingsDialog(Parent, "frm_replenishment", "Replenishment Settings", ReplenishmentLog(), "Segoe UI") {
    // A sizeable border.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    ChkB_do_recharge = new QCheckBox("Include Replenishment", this);
    ChkB_do_recharge->setObjectName("ChkB_do_recharge");
    v->addWidget(ChkB_do_recharge);
    auto* amounts = new QGridLayout;
    auto* l1 = NewLabel("Lbl_Recharge1", "Proportion of recharge relative to");
    auto* l2 = NewLabel("Lbl_Recharge2", "the amount of melt at each recharge event (wt%) :");
    Edit_recharge = NewEdit("Edit_recharge", "", this, 70);
    auto* l3 = NewLabel("Lbl_Eruption1", "Proportion of the erupted melt relative to");
    auto* l4 = NewLabel("Lbl_Eruption2", "the amount of melt at each recharge event (wt%) :");
    Edit_Eruption = NewEdit("Edit_Eruption", "", this, 70);
    amounts->addWidget(l1, 0, 0);
    amounts->addWidget(l2, 1, 0);
    amounts->addWidget(Edit_recharge, 1, 1);
    amounts->addWidget(l3, 2, 0);
    amounts->addWidget(l4, 3, 0);
    amounts->addWidget(Edit_Eruption, 3, 1);
    v->addLayout(amounts);
    v->addWidget(NewLabel("Lbl_Select_Recharge_Trigger", "Select Recharge Trigger:"));
    auto* triggers = new QHBoxLayout;
    ChkLBx_Recharge_Triger = new QListWidget(this);
    ChkLBx_Recharge_Triger->setObjectName("ChkLBx_Recharge_Triger");
    GBox_Values = new QGroupBox(this);
    GBox_Values->setObjectName("GBox_Values");
    auto* gv = new QVBoxLayout(GBox_Values);
    gv->setSpacing(0);
    for (std::size_t i = 0; i < Triggers.size(); ++i) {
        auto* item = new QListWidgetItem(Triggers[i].item, ChkLBx_Recharge_Triger);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // Rows and edits are both 20 high and the edits have no spacing, so each edit stands
        // beside its caption.
        item->setSizeHint(QSize(0, 20));
        triggerEdits_[i] = NewEdit(Triggers[i].edit, "", GBox_Values, 70);
        triggerEdits_[i]->setFixedHeight(20);
        gv->addWidget(triggerEdits_[i]);
    }
    ChkLBx_Recharge_Triger->setFixedHeight(3 * 20 + 2 * ChkLBx_Recharge_Triger->frameWidth());
    ChkLBx_Recharge_Triger->setMinimumWidth(330);
    triggers->addWidget(ChkLBx_Recharge_Triger);
    triggers->addWidget(GBox_Values);
    v->addLayout(triggers);
    auto* buttons = NewOkCancelRow("Btn_OK", "Ok", [this] { Btn_OKClick(); });
    v->addLayout(buttons);

    // ChkB_do_recharge is left out, since it must stay usable to switch the rest on again.
    rechargeControls_ = {l1, l2, Edit_recharge, l3, l4, Edit_Eruption, ChkLBx_Recharge_Triger, GBox_Values};
    for (QLineEdit* e : {Edit_recharge, Edit_Eruption, triggerEdits_[0], triggerEdits_[1], triggerEdits_[2]}) {
        e->setAlignment(Qt::AlignCenter);
        e->installEventFilter(this);
    }
    connect(ChkB_do_recharge, &QCheckBox::clicked, this, [this](bool on) {
        work_.Do_Recharge = on;
        EnableRecharge(on);
    });
    connect(ChkLBx_Recharge_Triger, &QListWidget::itemClicked, this, [this] { ChkLBx_Recharge_TrigerClick(); });
    FinishCreate();
}

void Tfrm_replenishment::FormShow() {
    work_ = Frac_Param.replenishment;
    for (std::size_t i = 0; i < Triggers.size(); ++i) {
        triggerEdits_[i]->setEnabled(false);
        triggerEdits_[i]->setText(Fixed52(work_.*(Triggers[i].value)));
    }
    Edit_recharge->setText(Fixed52(work_.Recharge_fraction));
    Edit_Eruption->setText(Fixed52(work_.Eruption_fraction));
    {
        const QSignalBlocker quiet(ChkLBx_Recharge_Triger);
        for (std::size_t i = 0; i < Triggers.size(); ++i)
            if (work_.*(Triggers[i].flag)) {
                ChkLBx_Recharge_Triger->item(static_cast<int>(i))->setCheckState(Qt::Checked);
                triggerEdits_[i]->setEnabled(true);
            }
    }
    // Ticking from code does not run the click handler, so the controls are enabled or disabled
    // explicitly.
    SetCheckedSilently(ChkB_do_recharge, work_.Do_Recharge);
    EnableRecharge(work_.Do_Recharge);
}

// Disabling GBox_Values also disables the trigger edits inside it. Qt remembers a child's own
// disabled state, so on switching back the edits that were disabled themselves stay so.
void Tfrm_replenishment::EnableRecharge(bool On) {
    for (QWidget* w : rechargeControls_) w->setEnabled(On);
}

// Makes the check list work like radio buttons: all ticks and flags are cleared before the clicked
// row gets its own, so a second click on a ticked row leaves it ticked. A click on row 2, counted
// from 0, sets Use_Recharge_trigger_MgO, clears the other two flags and enables Edit_MgO alone.
// The numbers of the other triggers are kept.
void Tfrm_replenishment::ChkLBx_Recharge_TrigerClick() {
    for (QLineEdit* e : triggerEdits_) e->setEnabled(false);
    QListWidgetItem* selected = ChkLBx_Recharge_Triger->currentItem();
    if (selected == nullptr) return;
    const QSignalBlocker quiet(ChkLBx_Recharge_Triger);
    for (int i = 0; i < ChkLBx_Recharge_Triger->count(); ++i) ChkLBx_Recharge_Triger->item(i)->setCheckState(Qt::Unchecked);
    selected->setCheckState(Qt::Checked);
    for (const TTrigger& t : Triggers) work_.*(t.flag) = false;
    const int i = ChkLBx_Recharge_Triger->row(selected);
    work_.*(Triggers[static_cast<std::size_t>(i)].flag) = true;
    triggerEdits_[static_cast<std::size_t>(i)]->setEnabled(true);
}

bool Tfrm_replenishment::eventFilter(QObject* Watched, QEvent* Event) {
    auto* edit = qobject_cast<QLineEdit*>(Watched);
    if (edit != nullptr && Event->type() == QEvent::FocusOut) EditExit(edit);
    if (edit != nullptr && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        // Enter moves on instead of pressing OK: from the two amounts to the trigger list, from a
        // trigger edit to Edit_recharge. Moving the focus brings the focus-out that stores the
        // number, and returning true keeps the key from the dialog's default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const bool amount = edit == Edit_recharge || edit == Edit_Eruption;
            (amount ? static_cast<QWidget*>(ChkLBx_Recharge_Triger) : Edit_recharge)->setFocus();
            return true;
        }
    }
    return TSettingsDialog::eventFilter(Watched, Event);
}

void Tfrm_replenishment::EditExit(QLineEdit* Edit) {
    double* value = nullptr;
    // These limits stay for Edit_Eruption, which may be 0. Edit_recharge starts at 0.01, and the
    // trigger edits take theirs from the table, 5 to 99 for Edit_melt.
    double min = 0, max = 100;
    if (Edit == Edit_recharge) {
        value = &work_.Recharge_fraction;
        min = 0.01;
    } else if (Edit == Edit_Eruption) {
        value = &work_.Eruption_fraction;
    }
    for (std::size_t i = 0; i < Triggers.size(); ++i)
        if (Edit == triggerEdits_[i]) {
            value = &(work_.*(Triggers[i].value));
            min = Triggers[i].min;
            max = Triggers[i].max;
        }
    if (value == nullptr) return;
    *value = EditValue(Edit, min, max);
    // Shows the number actually stored, which can differ from the text typed.
    Edit->setText(NumberText(*value));
}

void Tfrm_replenishment::Btn_OKClick() {
    if (auto* edit = qobject_cast<QLineEdit*>(focusWidget())) EditExit(edit);  // still being typed in
    ParametersChanged = true;
    // Done before the trigger test, so that a fraction of 0 switches recharge off and OK goes
    // through without a trigger.
    if (work_.Recharge_fraction == 0) work_.Do_Recharge = false;
    if (work_.Do_Recharge && !work_.Use_Recharge_trigger_percent && !work_.Use_Recharge_trigger_melt_percent &&
        !work_.Use_Recharge_trigger_MgO) {
        // The dialog stays open and Frac_Param.replenishment is unchanged, so a trigger can be
        // chosen and OK pressed again.
        ShowInformationBox(this, NoTriggerText);
        return;
    }
    TReplenishmentPrameters& r = Frac_Param.replenishment;
    r.Do_Recharge = work_.Do_Recharge;
    r.Use_Recharge_trigger_MgO = work_.Use_Recharge_trigger_MgO;
    r.Use_Recharge_trigger_percent = work_.Use_Recharge_trigger_percent;
    r.Use_Recharge_trigger_melt_percent = work_.Use_Recharge_trigger_melt_percent;
    r.Recharge_fraction = work_.Recharge_fraction;
    r.Recharge_trigger_MgO = work_.Recharge_trigger_MgO;
    r.Recharge_trigger_percent = work_.Recharge_trigger_percent;
    r.Recharge_trigger_melt_percent = work_.Recharge_trigger_melt_percent;
    r.Eruption_fraction = work_.Eruption_fraction;
    accept();
}

}  // namespace klv
