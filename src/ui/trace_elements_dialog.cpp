/*
 * Edits the volatile and trace-element contents of the first analysis in Default_Assemblage
 * through a grid. Showing the form copies the contents into the cells, each edit is parsed and
 * written back in its limited form, and OK parses the cells once more into the melt and rebuilds
 * the selections from it. The flag filling_ marks the grid writes made by the code, so that they
 * are not taken for edits.
 */
#include "ui/trace_elements_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/assemblage.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/text_utils.h"
#include "ui/widgets.h"

namespace klv {

namespace {

// One heading row, six volatiles and 43 rows left for trace elements; SetCells ignores rows beyond
// that.
constexpr int Rows = 50;
// The volatiles listed, rows 1 to 6.
constexpr int ListedVolatiles[] = {vH, vCplus, vSminus, vSplus, vCl, vF};
// Must equal the number of entries in ListedVolatiles, which is indexed with row - 1.
constexpr int VolatileRows = 6;

// Row 1 is vH, given in wt%, hence 100; the other rows are in ppm, where 1000000 is the whole.
double RowMax(int row) { return row == 1 ? 100 : 1000000; }

}  // namespace

TTraceElementsForm::TTraceElementsForm(QWidget* Parent)
    : TSettingsDialog(Parent, "TraceElementsForm", "Volatile and Trace Elements",
                      StandardLogTexts("TraceElementsForm"), "Tahoma") {
    auto* v = new QVBoxLayout(this);
    trace_elements = new TStringGrid("trace_elements", 2, Rows, this, 1, 1);
    trace_elements->SetDefaultRowHeight(16);
    trace_elements->SetColWidths({100, 104});
    trace_elements->FitToCells(true);
    // Fifty rows of 16 pixels make 800, so at 600 the grid scrolls; FitToCells has already left
    // room for the scroll bar.
    trace_elements->setFixedHeight(600);
    trace_elements->setEditTriggers(QAbstractItemView::AllEditTriggers);
    v->addWidget(trace_elements);
    auto* buttons = new QHBoxLayout;
    auto* reset = NewButton("Reset_traces", "Set all to 0");
    auto* ok = NewButton("Btn_OK", "OK");
    auto* cancel = NewButton("Btn_Cancel", "Cancel");
    buttons->addWidget(reset);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);
    // itemChanged also fires when the code itself sets a cell, hence the test of filling_.
    connect(trace_elements, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling_) trace_elementsSetEditText(item->column(), item->row());
    });
    connect(reset, &QPushButton::clicked, this, [this] { Reset_tracesClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    FinishCreate();
}

void TTraceElementsForm::Set_elements_Table() {
    filling_ = true;
    TStringGrid* g = trace_elements;
    g->SetCells(0, 0, "Element");
    g->SetCells(1, 0, "Value");
    // Without any analysis an empty one is shown, so front() is not called on an empty list.
    const TAnalysis melt = Default_Assemblage.Data.empty() ? TAnalysis{} : Default_Assemblage.Data.front();
    for (int r = 1; r <= VolatileRows; ++r) {
        const int v = ListedVolatiles[r - 1];
        g->SetCells(0, r, QText(Trim(DataFile_VolatileLabels[v])));
        g->SetCells(1, r, NumberText(melt.Volatiles[v].value));
    }
    for (int t = 1; t <= TracesNo; ++t) {
        g->SetCells(0, t + VolatileRows, QText(Trim(Trace_Labels[t])));
        g->SetCells(1, t + VolatileRows, NumberText(melt.Trace_elements[t].value));
    }
    filling_ = false;
}

void TTraceElementsForm::trace_elementsSetEditText(int ACol, int ARow) {
    if (ACol != 1 || ARow < 1) return;
    // Writing the parsed number back changes the item again; the flag keeps this handler from
    // being entered a second time.
    filling_ = true;
    const double x = EditTextToFloat(trace_elements->Cells(1, ARow).toStdString(), 0, RowMax(ARow));
    trace_elements->SetCells(1, ARow, NumberText(x));
    filling_ = false;
}

void TTraceElementsForm::Reset_tracesClick() {
    filling_ = true;
    for (int r = 1; r < Rows; ++r) trace_elements->SetCells(1, r, "0");
    filling_ = false;
    // The selections go at once, while the melt keeps its contents until OK stores the zeros.
    Selected_Volatiles.clear();
    Selected_Traces.clear();
}

void TTraceElementsForm::Btn_OKClick() {
    // Makes sure there is a first entry for the reference taken next.
    if (Default_Assemblage.Data.empty()) Default_Assemblage.Data.push_back(NewAnalysis("Melt", Default_Assemblage.Name));
    TAnalysis& melt = Default_Assemblage.Data.front();
    auto cell = [this](int row) {
        return EditTextToFloat(trace_elements->Cells(1, row).toStdString(), 0, RowMax(row));
    };
    for (int r = 1; r <= VolatileRows; ++r) melt.Volatiles[ListedVolatiles[r - 1]].value = cell(r);
    for (int t = 1; t <= TracesNo; ++t) melt.Trace_elements[t].value = cell(t + VolatileRows);
    // Comes after both loops because the selection is derived from the values just stored.
    RebuildSelectionFromMelt(melt, {vH, vCplus, vSminus, vSplus, vCl, vF});
    accept();
}

}  // namespace klv
