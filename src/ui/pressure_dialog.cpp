/*
 * Edits the pressure path in work_, which ShowModalWithParam fills and Btn_OKClick copies into
 * Default_Assemblage, so Cancel leaves the sample as it was. ShowSteps carries work_ to the
 * controls; the focus-out filter and the grid's change handler bring edits back. The three modes
 * are held in two flags, Pressure_Grad and Pressure_step, with both false for constant pressure.
 * The constant pressure and the first step's pressure are one value, work_.value.
 */
#include "ui/pressure_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/number_utils.h"
#include "core/program_state.h"
#include "ui/form_utils.h"
#include "ui/widgets.h"

namespace klv {

namespace {

constexpr double MinPressure = 0.001;  // kbar
constexpr int StepRows = MaxPressureSteps;

}  // namespace

Tfrm_pressure::Tfrm_pressure(QWidget* Parent)
    : TSettingsDialog(Parent, "frm_pressure", "Pressure settings", StandardLogTexts("frm_pressure"), "Tahoma") {
    auto* v = new QVBoxLayout(this);
    auto* group = new QGroupBox("Advanced settings", this);
    group->setObjectName("GroupBox1");
    auto* g = new QGridLayout(group);
    Pressure_const_check = new QRadioButton("Keep pressure constant, kbar:", group);
    Pressure_const_check->setObjectName("Pressure_const_check");
    Pressure_const = NewEdit("Pressure_const", "", group, 70);
    dPdT_check = new QRadioButton("dP/dT gradient, bar/degree", group);
    dPdT_check->setObjectName("dPdT_check");
    dPdT_Edit = NewEdit("dPdT_Edit", "", group, 70);
    pressure_steps_check = new QRadioButton("dP/dF  (Pressure steps)", group);
    pressure_steps_check->setObjectName("pressure_steps_check");
    Pressure_step_Grid = new TStringGrid("Pressure_step_Grid", 3, StepRows + 1, group, 1, 1);
    Pressure_step_Grid->SetDefaultRowHeight(20);
    Pressure_step_Grid->SetColWidths({40, 64, 64});
    Pressure_step_Grid->FitToCells(false);
    g->addWidget(Pressure_const_check, 0, 0);
    g->addWidget(Pressure_const, 0, 1);
    g->addWidget(dPdT_check, 1, 0);
    g->addWidget(dPdT_Edit, 1, 1);
    g->addWidget(pressure_steps_check, 2, 0, 1, 2);
    g->addWidget(Pressure_step_Grid, 3, 0, 1, 2);
    // Keeps room for the grid while ShowSteps hides it, so the dialog, fixed to the size of its
    // layout, does not shrink and grow with the mode.
    g->setRowMinimumHeight(3, Pressure_step_Grid->height());
    v->addWidget(group);
    auto* buttons = NewOkCancelRow("Btn_OK", "Ok", [this] { Btn_OKClick(); });
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);

    for (QLineEdit* e : {Pressure_const, dPdT_Edit}) e->installEventFilter(this);
    // itemChanged also fires when ShowSteps sets cells. Without filling_ the first cells written
    // would make the handler read a half-filled grid back and overwrite work_.
    connect(Pressure_step_Grid, &QTableWidget::itemChanged, this, [this] {
        if (!filling_) Pressure_step_GridExit();
    });
    connect(Pressure_const_check, &QRadioButton::clicked, this, [this] { ModeClick(false, false); });
    connect(dPdT_check, &QRadioButton::clicked, this, [this] { ModeClick(true, false); });
    connect(pressure_steps_check, &QRadioButton::clicked, this, [this] { ModeClick(false, true); });
    // The first row's extent is always 0.
    Pressure_step_Grid->item(1, 2)->setFlags(Qt::ItemIsEnabled);
    FinishCreate();
}

// The copy must be made before ShowModal, as FormShow fills the controls from work_.
int Tfrm_pressure::ShowModalWithParam(QObject*, const TPressureSettings& PressureSetting) {
    work_ = PressureSetting;
    return ShowModal();
}

void Tfrm_pressure::FormShow() { ShowSteps(); }

void Tfrm_pressure::ShowSteps() {
    Pressure_const->setText(NumberText(work_.value));
    dPdT_Edit->setText(NumberText(work_.dPdT));
    filling_ = true;
    TStringGrid* g = Pressure_step_Grid;
    g->SetCells(0, 0, "Step");
    g->SetCells(1, 0, "P,kb");
    g->SetCells(2, 0, "F,%");
    g->SetCells(0, 1, "1");
    g->SetCells(1, 1, NumberText(work_.value));
    g->SetCells(2, 1, "0");
    for (int row = 2; row <= StepRows; ++row) {
        g->SetCells(0, row, QString::number(row));
        const bool used = work_.steps[row][2] > 0;
        g->SetCells(1, row, used ? NumberText(work_.steps[row][1]) : QString());
        g->SetCells(2, row, used ? NumberText(work_.steps[row][2]) : QString());
    }
    filling_ = false;
    const bool grad = work_.Pressure_Grad;
    // The gradient takes precedence, so exactly one button is ticked even if both flags come in
    // set.
    const bool step = !grad && work_.Pressure_step;
    Pressure_const->setEnabled(!grad && !step);
    SetCheckedSilently(Pressure_const_check, !grad && !step);
    SetCheckedSilently(dPdT_check, grad);
    SetCheckedSilently(pressure_steps_check, step);
    dPdT_Edit->setEnabled(grad);
    g->setVisible(step);
}

// ShowSteps rewrites the two edits from work_, so text not yet taken over would be lost here; the
// focus-out filter stores it when the focus leaves the edit.
void Tfrm_pressure::ModeClick(bool Grad, bool Step) {
    work_.Pressure_Grad = Grad;
    work_.Pressure_step = Step;
    Log(LogTexts().Show);
    ShowSteps();
}

bool Tfrm_pressure::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::FocusOut) {
        if (Watched == Pressure_const) Pressure_constExit();
        if (Watched == dPdT_Edit) dPdT_EditExit();
    }
    // The event is passed on after the value is stored, since the edit still needs it for its own
    // focus handling.
    return TSettingsDialog::eventFilter(Watched, Event);
}

void Tfrm_pressure::Pressure_constExit() { work_.value = EditValue(Pressure_const, MinPressure, 100); }

void Tfrm_pressure::dPdT_EditExit() { work_.dPdT = EditValue(dPdT_Edit, -1000, 1000); }

void Tfrm_pressure::Pressure_step_GridExit() {
    auto cell = [this](int col, int row) { return Pressure_step_Grid->Cells(col, row).toStdString(); };
    // A change in one cell rereads the whole grid. Row 1 supplies the constant pressure as well,
    // and its extent is not read because that cell is fixed at 0.
    work_.value = EditTextToFloat(cell(1, 1), MinPressure, 100);
    work_.steps[1][1] = work_.value;
    for (int row = 2; row <= StepRows; ++row) {
        // The extent is read first because it decides the lower limit of the pressure: 0.001 for a
        // row with extent 20, 0 for a row with extent 0.
        work_.steps[row][2] = EditTextToFloat(cell(2, row), 0, 100);
        // A used step keeps a pressure the calculation can work with.
        work_.steps[row][1] = EditTextToFloat(cell(1, row), work_.steps[row][2] > 0 ? MinPressure : 0, 100);
    }
}

void Tfrm_pressure::Btn_OKClick() {
    // An edit still being typed in counts as left.
    if (focusWidget() == Pressure_const) Pressure_constExit();
    // Enter can press OK without moving the focus, so no focus-out has stored the text by then.
    if (focusWidget() == dPdT_Edit) dPdT_EditExit();
    TPressureSettings& p = Default_Assemblage.Parameters.pressure;
    p.value = work_.value;
    p.dPdT = work_.dPdT;
    p.steps = work_.steps;
    p.Pressure_Grad = work_.Pressure_Grad;
    p.Pressure_step = work_.Pressure_step;
    ParametersChanged = true;
    accept();
}

}  // namespace klv
