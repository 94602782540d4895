/*
 * Fills a grid with the loaded data file's samples and copies the double-clicked one into
 * Default_Assemblage. FormShow first works out which volatiles and traces have a column, because
 * SelectedCount, the grid's column count and the window width all follow from those two lists. It
 * then writes headers and rows and leaves the final width and place to FormResize and
 * PlaceOnScreen. A double-click ends in accept(), so it passes through done() like the other ways
 * of closing, and done() rebuilds the selection lists from the melt on screen before the main
 * window is redrawn.
 */
#include "ui/analyses_dialog.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>

#include "core/assemblage.h"
#include "core/program_state.h"
#include "files/data_file.h"
#include "ui/main_window.h"
#include "ui/widgets.h"

namespace klv {

namespace {

constexpr int FirstColWidth = 100;
constexpr int MinRows = 13;

int SelectedCount() { return static_cast<int>(Selected_Volatiles.size() + Selected_Traces.size()); }

}  // namespace

// The grid starts with two columns as a placeholder, since the real number depends on the data
// file and is set at each FormShow.
Tfrm_analyses::Tfrm_analyses(QWidget* Parent)
    : TSettingsDialog(Parent, "frm_analyses", "Select analysis", StandardLogTexts("frm_analyses"), "Tahoma") {
    // A sizeable window.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    AnalyseGrid = new TStringGrid("AnalyseGrid", 2, MinRows, this, 1, 1);
    AnalyseGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AnalyseGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    AnalyseGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    AnalyseGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    AnalyseGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    AnalyseGrid->horizontalHeader()->setDefaultSectionSize(55);
    AnalyseGrid->SetDefaultRowHeight(16);
    connect(AnalyseGrid, &QTableWidget::cellDoubleClicked, this, [this] { AnalyseGridDblClick(); });
    resize(679, 235);
    FinishCreate();
}

bool Tfrm_analyses::InclusionLayout() { return AnalysisPickMode == 3; }

void Tfrm_analyses::FormShow() {
    // The quantities the data file holds.
    Selected_Volatiles.clear();
    Selected_Traces.clear();
    for (int v = 1; v <= VolatilesNo; ++v)
        if (DataFile_Columns[DataColumnOfVolatile(v)] > 0) Selected_Volatiles.push_back(v);
    // A column number of 0 or less means that the file has no such column. Both lists must be
    // complete before the column count below is computed.
    for (int t = 1; t <= TracesNo; ++t)
        if (DataFile_Columns[DataColumnOfTrace(t)] > 0) Selected_Traces.push_back(t);
    const int p = Options.PressureFromFile ? 1 : 0;
    const int m = InclusionLayout() ? 2 : 0;
    const int samples = static_cast<int>(DataFile_Assemblages.size());
    TStringGrid* g = AnalyseGrid;
    g->clearContents();
    // Column order is the name, the oxides, the optional pressure, the two inclusion columns, the
    // volatiles, then the traces. The headers, the rows below and the position of Fo in FormResize
    // each count through this order separately, so a new column has to be added in all three.
    g->setColumnCount(SelectedCount() + ElementsNo + m + p + 1);
    // Row 0 is the header, hence one row more than there are samples. With 5 samples the grid
    // still has 13 rows, with 20 it has 21.
    g->setRowCount(std::max(MinRows, samples + 1));
    for (int c = 0; c < g->columnCount(); ++c) g->setColumnWidth(c, 55);
    g->SetDefaultRowHeight(16);

    int width = 100;
    // A colWidth of 0 leaves the default column width and adds nothing to the sum; the two
    // inclusion columns use it and get their widths in FormResize.
    auto header = [&](int col, std::string_view text, int colWidth) {
        g->SetCells(col, 0, QText(text));
        if (colWidth > 0) {
            g->setColumnWidth(col, colWidth);
            width += colWidth;
        }
    };
    header(0, "Analysis Number", FirstColWidth);
    for (int i = 1; i <= ElementsNo; ++i) header(i, Oxide_Names[i], 35);
    int col = ElementsNo + 1;
    if (p == 1) header(col++, "P_kbar", 75);
    if (m == 2) {
        header(col++, "Fo_host", 0);
        header(col++, "FeO_final", 0);
    }
    for (int v : Selected_Volatiles) header(col++, DataFile_VolatileLabels[v], 75);
    for (int t : Selected_Traces) header(col++, Trace_Labels[t], 75);

    for (int j = 0; j < samples; ++j) {
        TAssemblage& sample = DataFile_Assemblages[static_cast<std::size_t>(j)];
        const int row = j + 1;
        g->SetCells(0, row, QText(sample.Name));
        // A sample without analyses shows its name only, since front() on an empty list is
        // undefined.
        if (sample.Data.empty()) continue;
        TAnalysis& melt = sample.Data.front();
        for (int i = 1; i <= ElementsNo; ++i) g->SetCells(i, row, NumberText(melt.Val[i]));
        col = ElementsNo + 1;
        if (p == 1) g->SetCells(col++, row, NumberText(sample.Parameters.pressure.value));
        if (m == 2) {
            g->SetCells(col++, row, NumberText(sample.MI_param.Host_comp));
            g->SetCells(col++, row, NumberText(sample.MI_param.Final_Fe));
        }
        // Writes one cell and moves on to the next column. The value is taken by reference because
        // a negative one is also changed in the loaded sample: -1 shows as "n.d." and becomes 0,
        // so a double-click then copies 0 into the calculation.
        auto show = [&](double& value) {
            if (value >= 0) {
                g->SetCells(col++, row, NumberText(value));
            } else {
                g->SetCells(col++, row, "n.d.");
                value = 0;  // not determined
            }
        };
        for (int v : Selected_Volatiles) show(melt.Volatiles[v].value);
        for (int t : Selected_Traces) show(melt.Trace_elements[t].value);
    }
    resize(std::min(width, 1200), height());
    // Called directly as well, because resizing a window to the size it already has sends no
    // resize event and the columns would keep their old widths.
    FormResize();
    PlaceOnScreen();
}

// With two volatiles or traces selected this gives 580 + 80 = 660, or 763 in the inclusion layout.
int Tfrm_analyses::ClientWidthRule() {
    // 100 for the name, 40 for each oxide, volatile and trace column, and in
    // the inclusion layout 48 + 55 for Fo and the final FeO.
    return (InclusionLayout() ? 683 : 580) + 40 * SelectedCount();
}

int Tfrm_analyses::AvailableWidth() const {
    const QScreen* s = parentWidget() != nullptr ? parentWidget()->screen() : screen();
    if (s == nullptr) return ClientWidthRule();
    // The frame's borders are subtracted because the result is a client width, while the screen
    // limit applies to the whole window.
    const int frame = std::max(0, frameGeometry().width() - width());
    return std::max(FirstColWidth + 40, s->availableGeometry().width() - frame);
}

void Tfrm_analyses::PlaceOnScreen() {
    // Centred on the main window, then moved (and cut) to lie inside the screen.
    const QScreen* s = parentWidget() != nullptr ? parentWidget()->screen() : screen();
    if (s == nullptr) return;
    const QRect area = s->availableGeometry();
    const QRect frame = frameGeometry();
    const int dx = frame.width() - width(), dy = frame.height() - height();
    if (frame.height() > area.height()) resize(width(), std::max(100, area.height() - dy));
    QPoint at = frame.topLeft();
    if (const QWidget* p = parentWidget(); p != nullptr && p->isVisible())
        at = p->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2);
    // Measured again because the height may just have been cut.
    const int w = width() + dx, h = height() + dy;
    // The inner max keeps the upper bound from falling below the lower one when the window is
    // wider than the screen, which std::clamp does not allow. QRect::right() is the last pixel
    // inside, hence the + 1: on an area from 0 to 1919, a 660 wide window may start at 1260 at
    // most.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - w)));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - h)));
    move(at);
}

void Tfrm_analyses::resizeEvent(QResizeEvent* Event) {
    TSettingsDialog::resizeEvent(Event);
    FormResize();
}

void Tfrm_analyses::FormResize() {
    // The rule sets the width on every resize; the resize it causes finds the
    // width already right and changes nothing more.
    if (resizing_) return;
    resizing_ = true;
    const int rule = ClientWidthRule();
    const int target = std::min(rule, AvailableWidth());
    if (width() != target) resize(target, height());
    TStringGrid* g = AnalyseGrid;
    g->setGeometry(0, 0, width(), height());
    const int cols = g->columnCount();
    // A picker cut to the screen keeps the columns of the full width and scrolls.
    const int w = g->viewport()->width() + (rule - width());
    if (InclusionLayout() && cols > 3) {
        // Fo and the final FeO have fixed widths of 48 + 55 = 103, so these and the name column
        // are left out of the equal shares.
        const int each = (w - 103 - g->columnWidth(0)) / (cols - 3);
        for (int c = 1; c < cols; ++c) g->setColumnWidth(c, std::max(each, 8));
        const int fo = ElementsNo + 1 + (Options.PressureFromFile ? 1 : 0);
        g->setColumnWidth(fo, 48);
        g->setColumnWidth(fo + 1, 55);
    } else if (cols > 1) {
        // For w = 660, a name column of 100 and 15 columns, each of the other 14 gets 560 / 14 =
        // 40. The floor of 8 keeps a column visible when the share is tiny or negative.
        const int each = (w - g->columnWidth(0)) / (cols - 1);
        for (int c = 1; c < cols; ++c) g->setColumnWidth(c, std::max(each, 8));
    }
    // A column whose header or numbers need more room at the running font
    // gets it; the grid then scrolls.
    for (int c = 1; c < cols; ++c)
        g->setColumnWidth(c, std::max({g->columnWidth(c), g->horizontalHeader()->sectionSizeHint(c),
                                       g->ContentWidth(c)}));
    resizing_ = false;
}

void Tfrm_analyses::AnalyseGridDblClick() {
    const int r = AnalyseGrid->currentRow();
    // Rejects the header row and the blank filler rows below the last sample; the picker then
    // stays open.
    if (r < 1 || r > static_cast<int>(DataFile_Assemblages.size())) return;
    const TAssemblage& sample = DataFile_Assemblages[static_cast<std::size_t>(r - 1)];
    Default_Assemblage.Data = sample.Data;
    Default_Assemblage.Name = sample.Name;
    Default_Assemblage.MI_param = sample.MI_param;
    // The sample's stop conditions and pressure replace the current ones only if the options take
    // them from the file. The stop conditions are kept in two places, which must be set together.
    if (Options.StopParamsFromFile) {
        Default_Assemblage.Stop_conditions = sample.Stop_conditions;
        Frac_Param.stop_conditions = sample.Stop_conditions;
    }
    if (Options.PressureFromFile) Default_Assemblage.Parameters.pressure.value = sample.Parameters.pressure.value;
    accept();
}

// The flag is up while the base class handles the close box, so that a done() reached from there
// does not write the Close line a second time.
void Tfrm_analyses::closeEvent(QCloseEvent* Event) {
    closing_ = true;
    TSettingsDialog::closeEvent(Event);
    closing_ = false;
}

void Tfrm_analyses::done(int Result) {
    // Every close runs the close handler, the double-click's too.
    if (!closing_) Log(LogTexts().Close);
    // The melt on screen is the new sample after a double-click and the previous one after a plain
    // close. This undoes the selection that FormShow took from the file's columns, and must come
    // before the redraw.
    if (!Default_Assemblage.Data.empty())
        RebuildSelectionFromMelt(Default_Assemblage.Data.front(), {1, 2, 3, 4, 5, 6, 7, 8});
    TSettingsDialog::done(Result);
    if (auto* window = qobject_cast<Tfrm_main*>(parentWidget())) window->UpdateComponents(false);
}

}  // namespace klv
