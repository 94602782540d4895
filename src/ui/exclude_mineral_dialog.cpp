/*
 * Edits the limits at which one phase leaves a calculation, working on copies of that phase's
 * entry in SetofMineralOptions. FormShow copies the entry picked by Phase_number into limits_ and
 * flags_ and fills the four rows from them. While the dialog is open, a box only enables or
 * disables its row, and focus changes send the typed text through EditExit into limits_.
 * Btn_OKClick is the one place here that writes the entry back. rows_, limits_ and flags_ share
 * one index, so their order has to agree throughout.
 */
#include "ui/exclude_mineral_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/program_state.h"
#include "ui/form_utils.h"

namespace klv {

namespace {

TFormLogTexts ExcludeLog() {
    TFormLogTexts t = StandardLogTexts("Execlude_Mineral");
    t.Activate = "ExecuteMineral Activate";
    t.Show = "Execlude_Mineral Show **";
    return t;
}

}  // namespace

TExclude_Mineral::TExclude_Mineral(QWidget* Parent)
    : TSettingsDialog(Parent, "Exclude_Mineral", "Exclude mineral from calculations", ExcludeLog(), "Tahoma") {
    auto* v = new QVBoxLayout(this);
    auto* group = new QGroupBox("Exclude mineral from calculations at :", this);
    group->setObjectName("GBx_ExcludeMineral");
    auto* g = new QGridLayout(group);
    struct TSpec {
        const char *box, *caption, *edit, *unitName, *unit;
        double min, max;
    };
    // The order here fixes the row index used everywhere else: 0 Fo, 1 temperature, 2 melt MgO, 3
    // composition. The caption of row 3 stays empty until FormShow puts in the label of the phase.
    const TSpec specs[] = {{"Fo_content", " at Fo =", "LastFo", "Label1", "at %", 0, 100},
                           {"Temperature", "at T =", "LastT", "Label2", "\u00B0C", 100, 2500},
                           {"MeltMgO", "At Melt MgO =", "LastMg", "Label3", "wt %", 0, 100},
                           {"Composition", "", "FinalComp", "Label4", "at %", 0, 100}};
    for (int i = 0; i < 4; ++i) {
        TRow& r = rows_[static_cast<std::size_t>(i)];
        r.box = new QCheckBox(QString::fromUtf8(specs[i].caption), group);
        r.box->setObjectName(specs[i].box);
        r.edit = NewEdit(specs[i].edit, "", group, 70);
        r.edit->setEnabled(false);
        r.edit->installEventFilter(this);
        r.unit = NewLabel(specs[i].unitName, QString::fromUtf8(specs[i].unit), group);
        r.min = specs[i].min;
        r.max = specs[i].max;
        g->addWidget(r.box, i, 0);
        g->addWidget(r.edit, i, 1);
        g->addWidget(r.unit, i, 2);
        connect(r.box, &QCheckBox::toggled, this, [this] { CheckClick(); });
    }
    g->setColumnMinimumWidth(0, 110);
    g->setColumnMinimumWidth(2, 40);
    v->addWidget(group);
    auto* buttons = NewOkCancelRow("Btn_OK", "OK", [this] { Btn_OKClick(); });
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(300);
    FinishCreate();
}

void TExclude_Mineral::FormShow() {
    // A phase number outside 1 to MineralsNo leaves the rows as they were; Btn_OKClick tests the
    // same range before it writes.
    if (Phase_number < 1 || Phase_number > MineralsNo) return;
    const TMineralOptions& o = SetofMineralOptions[Phase_number];
    limits_ = {o.LastFo_lim, o.LastT_lim, o.LastMg_lim, o.LastComp_lim};
    flags_ = {o.Fo_limit, o.T_limit, o.Mg_limit, o.Comp_limit};
    for (TRow& r : rows_) {
        // The rows are shown again first, because an earlier phase from phIlmenite on may have
        // hidden two of them.
        r.box->setVisible(true);
        r.edit->setVisible(true);
        r.unit->setVisible(true);
        // Disabled by hand, since a box that is already unchecked emits no toggled signal and
        // CheckClick would not run.
        r.edit->setEnabled(false);
        r.unit->setEnabled(false);
        r.box->setChecked(false);  // runs CheckClick
    }
    setWindowTitle("Conditions for exclusion of " + QText(Phase_Names[Phase_number]));
    rows_[3].box->setText(QText(Mineral_CompLabels[Phase_number]));
    for (std::size_t i = 0; i < 4; ++i) rows_[i].edit->setText(NumberText(limits_[i]));
    for (std::size_t i = 0; i < 4; ++i)
        if (flags_[i]) {
            rows_[i].edit->setEnabled(true);
            rows_[i].box->setChecked(true);
            rows_[i].unit->setEnabled(true);
        }
    // Hidden rows keep the values and flags loaded above, so OK writes them back to the entry.
    if (Phase_number >= phIlmenite)
        for (std::size_t i : {std::size_t{0}, std::size_t{3}}) {
            rows_[i].box->setVisible(false);
            rows_[i].edit->setVisible(false);
            rows_[i].unit->setVisible(false);
        }
}

void TExclude_Mineral::CheckClick() {
    for (TRow& r : rows_) {
        r.edit->setEnabled(r.box->isChecked());
        r.unit->setEnabled(r.box->isChecked());
    }
}

// Runs EditExit when one of the four edits gains or loses focus, then hands the event on to the
// base class instead of consuming it.
bool TExclude_Mineral::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut)
        for (const TRow& r : rows_)
            if (Watched == r.edit) EditExit();
    return TSettingsDialog::eventFilter(Watched, Event);
}

void TExclude_Mineral::EditExit() {
    for (std::size_t i = 0; i < 4; ++i) {
        // The edit of an unchecked row is disabled and skipped, so its limit keeps the value it
        // had and is still stored on OK.
        if (!rows_[i].edit->isEnabled()) continue;
        limits_[i] = EditValue(rows_[i].edit, rows_[i].min, rows_[i].max);
        rows_[i].edit->setText(NumberText(limits_[i]));
    }
}

void TExclude_Mineral::Btn_OKClick() {
    EditExit();  // pressing OK leaves the edit being typed in
    for (std::size_t i = 0; i < 4; ++i) flags_[i] = rows_[i].box->isChecked();
    if (Phase_number >= 1 && Phase_number <= MineralsNo) {
        TMineralOptions& o = SetofMineralOptions[Phase_number];
        o.LastFo_lim = limits_[0];
        o.LastT_lim = limits_[1];
        o.LastMg_lim = limits_[2];
        o.LastComp_lim = limits_[3];
        o.Fo_limit = flags_[0];
        o.T_limit = flags_[1];
        o.Mg_limit = flags_[2];
        o.Comp_limit = flags_[3];
    }
    ParametersChanged = true;
    accept();
}

}  // namespace klv
