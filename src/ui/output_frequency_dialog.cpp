/*
 * Edits the output conditions of a run from a table: Rows ties each line of the form to one flag
 * and one interval of TOutput_conditions, and the same index addresses its controls in rows_.
 * Showing loads the stored figures into the controls, leaving a field turns its text into the
 * row's working value, and OK stores the working values. Flags take a shorter way, since a click
 * writes them to Frac_Param and then reloads the form from there.
 */
#include "ui/output_frequency_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/program_state.h"
#include "ui/form_utils.h"

namespace klv {

namespace {

// The pointers to members let one loop read and write a different flag and interval for each row.
// box, edit and unitName become object names of the controls; max is the row's upper limit for the
// interval.
struct TOutputRow {
    const char *box, *caption, *edit, *unitName, *unit;
    bool TOutput_conditions::*flag;
    double TOutput_conditions::*interval;
    double max;
};

// In the order of the rows on the form.
const std::array<TOutputRow, 7> Rows{{
    {"OutputFo", "Use change in Olivine Fo content:", "IntOfFo", "mol", "interval in at %", &TOutput_conditions::OutputFo,
     &TOutput_conditions::IntofFo, 100},
    {"OutputAn", "Use change in Plagioclase An content:", "IntofPl", "Label1", "interval in at % ",
     &TOutput_conditions::OutputAn, &TOutput_conditions::IntOfAn, 100},
    {"OutputCpx", "Use change in Clinopyroxene Mg#:", "IntofCpx", "Label2", "interval in at % ",
     &TOutput_conditions::OutputCpx, &TOutput_conditions::IntofCpx, 100},
    {"OutputOpx", "Use change in Orthopyroxene Mg#:", "IntofOpx", "Label3", "interval in at %",
     &TOutput_conditions::OutputOpx, &TOutput_conditions::IntOfOpx, 100},
    {"OutputPig", "Use change in Pigeonite Mg#:", "IntofPig", "Label4", "interval in at %",
     &TOutput_conditions::OutputPig, &TOutput_conditions::IntOfPig, 100},
    {"OutputTemp", "Use change in Temperature:", "IntofTemp", "Lbl_Temperature", "", &TOutput_conditions::OutputTemp,
     &TOutput_conditions::IntOfTemp, 7000},
    {"OutputFrac", "Use change in extent of crystallisation:", "IntofFrac", "Label6", "interval in %",
     &TOutput_conditions::OutputFrac, &TOutput_conditions::IntofFrac, 100},
}};
// Lower limit of the interval in all rows, so zero is not within the range given to EditValue; the
// upper limit is the row's own, 100 or 7000.
constexpr double MinInterval = 0.0001;
// OK writes the rows in this order.
constexpr std::array<std::size_t, 7> OkOrder{6, 0, 1, 2, 3, 4, 5};

}  // namespace

TIntermediate_output::TIntermediate_output(QWidget* Parent)
    : TSettingsDialog(Parent, "Intermediate_output", "Conditions for output frequency during calculations",
                      StandardLogTexts("intermediate_output"), "Tahoma") {
    auto* v = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        TRowControls& r = rows_[i];
        r.box = new QCheckBox(Rows[i].caption, this);
        r.box->setObjectName(Rows[i].box);
        r.edit = NewEdit(Rows[i].edit, "", this, 70);
        // The filter is how the form learns that a field loses the focus or gets Enter; see
        // eventFilter.
        r.edit->installEventFilter(this);
        r.unit = NewLabel(Rows[i].unitName, Rows[i].unit);
        const int row = static_cast<int>(i);
        g->addWidget(r.box, row, 0);
        g->addWidget(r.edit, row, 1);
        g->addWidget(r.unit, row, 2);
        // clicked is raised by the user's action and not by setChecked, so filling the form does
        // not come back into CheckClick. The row index is captured by value because i changes with
        // the loop.
        connect(r.box, &QCheckBox::clicked, this, [this, i](bool on) { CheckClick(i, on); });
    }
    v->addLayout(g);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = NewButton("Btn_OK", "OK");
    auto* cancel = NewButton("Btn_Cancel", "Cancel");
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok_, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    FinishCreate();
    // Row 5 is the temperature row, measured in degrees rather than percent. The index is fixed,
    // so it must be changed along with any reordering of Rows.
    rows_[5].unit->setText(QStringLiteral("interval in \u00B0C"));
}

void TIntermediate_output::FormShow() { ShowRows(); }

// Takes both flag and interval from Frac_Param, so it also replaces working values not yet stored.
// The field and unit of an unchecked row are disabled but still show their figure.
void TIntermediate_output::ShowRows() {
    const TOutput_conditions& o = Frac_Param.output_conditions;
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        TRowControls& r = rows_[i];
        r.work = o.*(Rows[i].interval);
        r.edit->setText(NumberText(r.work));
        const bool on = o.*(Rows[i].flag);
        SetCheckedSilently(r.box, on);
        r.edit->setEnabled(on);
        r.unit->setEnabled(on);
    }
}

// The flag must be stored before ShowRows, which reads it back to set the box and to enable or
// disable the field.
void TIntermediate_output::CheckClick(std::size_t Row, bool Checked) {
    Frac_Param.output_conditions.*(Rows[Row].flag) = Checked;
    Log(LogTexts().Show);
    ShowRows();
}

bool TIntermediate_output::eventFilter(QObject* Watched, QEvent* Event) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (Watched != rows_[i].edit) continue;
        if (Event->type() == QEvent::FocusOut) EditExit(i);
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Moving the focus to OK makes the field lose it, and that FocusOut runs EditExit
                // for the row. Returning true keeps the key from the dialog, where Enter could
                // press the default button at once.
                ok_->setFocus();
                return true;
            }
        }
    }
    return TSettingsDialog::eventFilter(Watched, Event);
}

void TIntermediate_output::EditExit(std::size_t Row) {
    TRowControls& r = rows_[Row];
    // The field's text is read against the row's limits, 0.0001 to 100 for the Fo row, then
    // rewritten from the result, so the user sees the figure that OK would store.
    r.work = EditValue(r.edit, MinInterval, Rows[Row].max);
    r.edit->setText(NumberText(r.work));
}

void TIntermediate_output::Btn_OKClick() {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (focusWidget() == rows_[i].edit) EditExit(i);  // still being typed in
    TOutput_conditions& o = Frac_Param.output_conditions;
    // Row 6, the extent of crystallisation, is written first, then rows 0 to 5. The working values
    // are used, not the texts, which is why a field still holding the focus is read above.
    for (std::size_t i : OkOrder) {
        if (rows_[i].box->isChecked()) {
            o.*(Rows[i].flag) = true;
            o.*(Rows[i].interval) = rows_[i].work;
        } else {
            // The stored interval is left alone, so an unchecked row keeps its earlier figure for
            // the next time it is switched on.
            o.*(Rows[i].flag) = false;
        }
    }
    ParametersChanged = true;
    accept();
}

}  // namespace klv
