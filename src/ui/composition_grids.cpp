/*
 * Connects the main window's editable grids and numeric boxes to the calculation settings. One
 * event filter sees the keys of the grids, their cell editors and the boxes, while signals report
 * a change of cell or focus; KindOf then picks the handler from the grid's object name. Handlers
 * turn cell text into numbers, store them in Default_Assemblage, Profile_Assemblage or
 * SetofMineralOptions, write the accepted text back to the cell, and mostly end with
 * UpdateComponents. The widgets must exist before TCompositionGrids is built, because it looks
 * them up once in its constructor.
 */
#include "ui/composition_grids.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/assemblage.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "files/data_file.h"
#include "run/profile_file_output.h"
#include "ui/dialog_base.h"
#include "ui/main_window.h"
#include "ui/widgets.h"

namespace klv {

// ---- paste ----------------------------------------------------------------------------------

void PasteRowFromClipboard(TStringGrid* Grid, const std::function<void()>& AfterPaste) {
    if (Grid == nullptr) return;
    std::string text = QApplication::clipboard()->text().toStdString();
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);  // the first line
    // Must run before Options.Delimiter is read on the next line.
    DetectDelimiter(text);
    const char delimiter = Options.Delimiter;
    if (delimiter == ' ') {
        // Drops leading blanks and shortens runs to one, so "  49.5   1.2" becomes "49.5 1.2".
        // Otherwise each extra blank would make an empty field and push later numbers into the
        // wrong columns.
        std::string collapsed;
        for (char c : text)
            if (c != ' ' || (!collapsed.empty() && collapsed.back() != ' ')) collapsed += c;
        text = collapsed;
    }
    // Cut at every delimiter, quotes being characters: a row has no header
    // to tell a quoted cell from a ditto or inch mark.
    std::vector<std::string> fields;
    SplitDataLine(text, delimiter, fields);
    // Surplus fields are ignored, and a short line leaves the remaining cells as they were. A
    // field that falls on a heading column is skipped, not moved along: with one heading column,
    // the second field still lands in column 1.
    const int n = std::min(Grid->columnCount(), static_cast<int>(fields.size()));
    // A heading column keeps its heading.
    for (int i = Grid->FixedCols(); i < n; ++i)
        Grid->SetCells(i, 1, NumberText(EditTextToFloat(fields[static_cast<std::size_t>(i)])));
    if (AfterPaste) AfterPaste();
}

// Text is the content before the key takes effect. With "12" a comma gives Point; with "1.5" a
// second point or a comma is dropped. A minus is not checked for its position here, unlike in
// EditKey.
TKeyAction GridKeyAction(QChar Key, const QString& Text) {
    if (Key.isDigit() || Key == QChar('\b')) return TKeyAction::Pass;
    if (Key == '.') return Text.contains('.') ? TKeyAction::Drop : TKeyAction::Pass;
    if (Key == ',') return Text.contains('.') || Text.contains(',') ? TKeyAction::Drop : TKeyAction::Point;
    if (Key == '-') return Text.contains('-') ? TKeyAction::Drop : TKeyAction::Pass;
    return TKeyAction::Drop;
}

// ---- the handlers ---------------------------------------------------------------------------

namespace {

// The editor of a grid cell, watched by the grid handlers.
class TCellDelegate : public QStyledItemDelegate {
public:
    TCellDelegate(QObject* Filter, QObject* Parent) : QStyledItemDelegate(Parent), filter_(Filter) {}
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        if (editor != nullptr) editor->installEventFilter(filter_);
        return editor;
    }

private:
    QObject* filter_;
};

// Object names of the boxes that get the EditKey filter; a name with no matching QLineEdit is
// skipped in the constructor.
const char* const NumericEdits[] = {"PressureEdit_1", "PressureEdit_2", "PressureEdit_MLA", "CalcStepEdit1",
                                    "CalcStepEdit2", "Fe_final_5", "Host_Ol_5", "MI_Size", "MI_Cool_Interval",
                                    "reeq_perc", "Cool_rate", "T_exp_box", "Edit_Norm_FeRatio", "Edit_Norm_S_ratio",
                                    "Edit_ClassifDiagram_FeRatio"};

// The first analysis of an assemblage is its melt. Callers must be ready for null, which stands
// for an assemblage without analyses.
TAnalysis* MeltOf(TAssemblage& a) { return a.Data.empty() ? nullptr : &a.Data.front(); }

bool IsEnter(const QKeyEvent* k) { return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter; }

}  // namespace

// Being a child of the window, this object is deleted together with it. Slots run inside the
// window's Guarded, and so does the work of the event filter, so new handlers should be called the
// same way.
TCompositionGrids::TCompositionGrids(Tfrm_main& Window) : QObject(&Window), w_(Window) {
    setObjectName("CompositionGrids");
    for (TStringGrid* g : w_.findChildren<TStringGrid*>()) {
        const TKind kind = KindOf(g);
        if (kind == TKind::None) continue;
        g->setItemDelegate(new TCellDelegate(this, g));
        g->installEventFilter(this);
        // Profile grids skip the cell-change signal and are committed only when focus leaves them.
        if (kind == TKind::Profile) continue;
        connect(g, &QTableWidget::currentCellChanged, this, [this, g] { w_.Guarded([this, g] { GridSelected(g); }); });
    }
    // The mouse's Leave event goes to the grid's viewport, not to the grid, so the viewport needs
    // the filter too. It makes these grids commit as soon as the pointer moves out.
    for (const char* name : {"edt_compos_1", "edt_compos_4", "edt_compos_5", "edt_compos_6", "edit_H2O_4",
                             "edit_H2O_5", "edit_H2O_6"})
        if (auto* g = w_.Control<TStringGrid>(name)) g->viewport()->installEventFilter(this);
    for (const char* name : NumericEdits)
        if (auto* e = w_.Control<QLineEdit>(name)) e->installEventFilter(this);
    // A grid is left when the focus goes outside it (its cell editor is part of it).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Climbs from the widget that lost focus to the first grid handled here. Focus passing
        // between a grid and its own cell editor does not count as leaving; a null new widget, as
        // when the application loses focus, does.
        for (QWidget* w = old; w != nullptr; w = w->parentWidget()) {
            auto* g = qobject_cast<TStringGrid*>(w);
            if (g == nullptr || KindOf(g) == TKind::None) continue;
            if (now == nullptr || (now != g && !g->isAncestorOf(now))) w_.Guarded([this, g] { GridLeft(g); });
            return;
        }
    });
    if (auto* useLast = w_.Control<QAbstractButton>("UseLast"))
        connect(useLast, &QAbstractButton::clicked, this, [this](bool on) { w_.Guarded([this, on] { UseLastClick(on); }); });
}

// The kind rests on object names alone, so renaming a grid silently detaches it from its handlers.
// A null grid gives None.
TCompositionGrids::TKind TCompositionGrids::KindOf(const QObject* Grid) {
    const QString n = Grid ? Grid->objectName() : QString();
    if (n.startsWith("edt_compos_")) return TKind::Compos;
    if (n.startsWith("edit_H2O")) return TKind::H2O;
    if (n.startsWith("profile_compos_") || n.startsWith("profile_H2O")) return TKind::Profile;
    if (n == "FracPerGrid") return TKind::Fraction;
    return TKind::None;
}

void TCompositionGrids::GridLeft(TStringGrid* Grid) {
    switch (KindOf(Grid)) {
        case TKind::Compos:
        case TKind::H2O: ComposCommit(Grid); break;
        case TKind::Profile: ProfileCommit(Grid); break;
        case TKind::Fraction: FracPerGridExit(Grid); break;
        case TKind::None: break;
    }
}

// Runs on every change of the current cell, including those made from code. The Enter handlers
// rely on this: their step to the next cell brings about the full commit and the redraw.
void TCompositionGrids::GridSelected(TStringGrid* Grid) {
    if (KindOf(Grid) == TKind::Fraction)
        FracPerGridSelectCell(Grid);
    else
        ComposCommit(Grid);
}

// ---- composition grids ----

namespace {

// H2O from the H2O grid's cell: 0 when it does not read within 0..100.
void StoreH2O(TStringGrid* Grid, TAnalysis& melt, const QString& text) {
    std::string status;
    const double x = EditTextToFloatChecked(text.toStdString(), status);
    melt.Volatiles[vH].value = status == "good" ? x : 0;
    if (melt.Volatiles[vH].value == 0) {
        SelectVolatile(" H", false);
        Grid->SetCells(0, 1, "0");
    } else {
        Grid->SetCells(0, 1, QText(FormatFixed(melt.Volatiles[vH].value, 5, 2)));
        SelectVolatile(" H", true);
    }
}

// Val and Und count from 1 and grid columns from 0, so column 0 is stored in Val[1]. Both arrays
// are written in either branch, to keep the value and its undetermined mark in step.
void StoreOxide(TStringGrid* Grid, TAnalysis& melt, int col, const QString& text) {
    std::string status;
    const double x = EditTextToFloatChecked(text.toStdString(), status);
    if (status == "good") {
        melt.Val[col + 1] = x;
        melt.Und[col + 1] = false;
        Grid->SetCells(col, 1, QText(FormatFixed(x, 5, 2)));
    } else {
        melt.Val[col + 1] = 0;
        melt.Und[col + 1] = true;  // not determined
        Grid->SetCells(col, 1, "0");
    }
}

}  // namespace

// Stores the whole row, not just the cell that changed, which is why pasting can use it as its
// final step. Without a melt nothing is stored or redrawn.
void TCompositionGrids::ComposCommit(TStringGrid* Grid) {
    TAnalysis* melt = MeltOf(Default_Assemblage);
    if (melt == nullptr || Grid == nullptr) return;
    if (KindOf(Grid) == TKind::H2O) StoreH2O(Grid, *melt, Grid->Cells(0, 1));
    // Limited by both counts, so a grid with more columns than there are oxides cannot write past
    // the last oxide.
    if (KindOf(Grid) == TKind::Compos)
        for (int c = 0; c < std::min(Grid->columnCount(), ElementsNo); ++c) StoreOxide(Grid, *melt, c, Grid->Cells(c, 1));
    w_.UpdateComponents(false);
}

// Takes the typed text as an argument and stores just the current cell. It does not redraw by
// itself; moving to the next column triggers GridSelected, which does.
void TCompositionGrids::ComposEnter(TStringGrid* Grid, const QString& Text) {
    TAnalysis* melt = MeltOf(Default_Assemblage);
    if (melt == nullptr) return;
    if (KindOf(Grid) == TKind::H2O) {
        StoreH2O(Grid, *melt, Text);
        return;
    }
    const int col = Grid->currentColumn();
    if (col < 0 || col >= ElementsNo) return;
    StoreOxide(Grid, *melt, col, Text);
    if (col < Grid->columnCount() - 1) Grid->setCurrentCell(1, col + 1);
}

// ---- fraction grid ----

void TCompositionGrids::FracPerGridExit(TStringGrid* Grid) {
    for (int t = 1; t <= MineralsNo && t < Grid->rowCount(); ++t)
        SetofMineralOptions[t].Frac_Percent = EditTextToFloat(Grid->Cells(1, t).toStdString());
    w_.UpdateComponents(true);
}

void TCompositionGrids::FracPerGridSelectCell(TStringGrid* Grid) {
    for (int t = 1; t <= MineralsNo && t < Grid->rowCount(); ++t) {
        std::string status;
        const double x = EditTextToFloatChecked(Grid->Cells(1, t).toStdString(), status);
        const bool good = status == "good";
        // Unreadable text counts as 0 %, and the cell is rewritten to show it.
        SetofMineralOptions[t].Frac_Percent = good ? x : 0;
        Grid->SetCells(1, t, good ? QText(FormatFixed(x, 5, 1)) : QString("0"));
    }
    w_.UpdateComponents(true);
}

void TCompositionGrids::FracPerGridEnter(TStringGrid* Grid, const QString& Text) {
    const int row = Grid->currentRow();
    // Column 0 holds no percentage, so a current column of 0, or of -1 when no cell is current, is
    // moved to 1.
    const int col = std::max(Grid->currentColumn(), 1);
    if (row < 1 || row > MineralsNo) return;
    std::string status;
    const double x = EditTextToFloatChecked(Text.toStdString(), status);
    const bool good = status == "good";
    SetofMineralOptions[row].Frac_Percent = good ? x : 0;
    Grid->SetCells(col, row, good ? QText(FormatFixed(x, 3, 0)) : QString("0"));
    // Enter moves down to the next mineral, and that change of cell runs FracPerGridSelectCell; on
    // the last row the cell stays where it is.
    if (row < Grid->rowCount() - 1) Grid->setCurrentCell(row + 1, col);
}

// ---- profile grids ----

void TCompositionGrids::ProfileCommit(TStringGrid* Grid) {
    TAnalysis* melt = MeltOf(Profile_Assemblage);
    if (melt == nullptr) return;
    if (Grid->objectName().startsWith("profile_H2O")) {
        const double h2o = EditTextToFloat(Grid->Cells(0, 1).toStdString());
        melt->Volatiles[vH].value = h2o;
        Grid->SetCells(0, 1, QText(FormatFixed(h2o, 5, 2)));
        SelectVolatile(" H", h2o != 0);
        // Replaces the formatted zero just written, since no H2O is shown as "n.d." here.
        if (h2o == 0) Grid->SetCells(0, 1, "n.d.");
    } else {
        for (int c = 0; c < std::min(Grid->columnCount(), ElementsNo); ++c) {
            const QString text = Grid->Cells(c, 1).trimmed();
            // Text that is no number counts as not determined, like "n.d." or a negative value.
            double x = 0;
            // Accepts a decimal point or a decimal comma, so "1.5" and "1,5" both count as
            // numbers. A plain "0" is a determined zero with Und false, whereas "-1" or "abc" sets
            // Und and shows "n.d.".
            const bool number = TryStrToFloat(text.toStdString(), x) || TryStrToFloat(text.toStdString(), x, ',');
            if (text == "n.d." || !number || x < 0) {
                melt->Val[c + 1] = 0;
                melt->Und[c + 1] = true;
                Grid->SetCells(c, 1, "n.d.");
            } else {
                melt->Val[c + 1] = EditTextToFloat(text.toStdString());
                melt->Und[c + 1] = false;
                Grid->SetCells(c, 1, QText(FormatFixed(melt->Val[c + 1], 5, 2)));
            }
        }
    }
    w_.UpdateComponents(false);
}

// ---- keys ----

bool TCompositionGrids::eventFilter(QObject* Watched, QEvent* Event) {
    // Watched is the viewport here and its parent the grid. Returning false lets the viewport
    // still receive the event.
    if (Event->type() == QEvent::Leave)
        if (auto* g = qobject_cast<TStringGrid*>(Watched->parent()); g && KindOf(g) != TKind::None) {
            w_.Guarded([this, g] { ComposCommit(g); });
            return false;
        }
    if (Event->type() != QEvent::KeyPress) return QObject::eventFilter(Watched, Event);
    auto* key = static_cast<QKeyEvent*>(Event);
    if (auto* g = qobject_cast<TStringGrid*>(Watched)) {
        bool consumed = false;
        w_.Guarded([&] { consumed = GridKey(g, nullptr, key); });
        return consumed;
    }
    auto* edit = qobject_cast<QLineEdit*>(Watched);
    if (edit == nullptr) return QObject::eventFilter(Watched, Event);
    // A cell editor sits inside the grid's viewport, so the search climbs through the parents. A
    // line edit with no grid above it is one of the page's numeric boxes and goes to EditKey.
    for (QWidget* p = edit->parentWidget(); p != nullptr; p = p->parentWidget())
        if (auto* g = qobject_cast<TStringGrid*>(p)) {
            bool consumed = false;
            w_.Guarded([&] { consumed = GridKey(g, edit, key); });
            return consumed;
        }
    return EditKey(edit, key);
}

// Returning true swallows the key; false lets the widget handle it as usual. The paste, select-all
// and Enter tests must come before the character filter, which knows only digits, Backspace and
// the number signs.
bool TCompositionGrids::GridKey(TStringGrid* Grid, QLineEdit* Editor, QKeyEvent* Key) {
    const TKind kind = KindOf(Grid);
    if (kind == TKind::Profile) return false;  // no key filter
    const int row = Grid->currentRow(), col = Grid->currentColumn();
    const QString text = Editor ? Editor->text() : Grid->Cells(col, row);
    if (Key->matches(QKeySequence::Paste)) {
        // Only the first column of a composition grid accepts a paste. Elsewhere the shortcut is
        // still consumed, so the clipboard text cannot get into a cell around the filter.
        if (kind == TKind::Compos && col == 0) {
            if (Editor) Grid->setCurrentCell(row, col);  // closes the editor
            PasteRowFromClipboard(Grid, [this, Grid] { ComposCommit(Grid); });
        }
        return true;
    }
    // Ctrl+A selects the text being typed, so that typing replaces it.
    if (Editor && Key->matches(QKeySequence::SelectAll)) return false;
    if (IsEnter(Key)) {
        // H2O grids whose names end in _4, _5 or _6 leave Enter, and below also typed characters,
        // to the grid's default handling; their value is stored by the commits on leaving or
        // changing cell.
        if (kind == TKind::H2O && Grid->objectName().contains(QRegularExpression("_[456]$"))) return false;
        // Kept as a copy, because the editor must not be used once it has been closed.
        const QString typed = text;
        if (Editor) {
            // The editor's text goes into the cell and the editor closes; then the cell is read.
            QAbstractItemDelegate* delegate = Grid->itemDelegate();
            // The order matters: commitData moves the text into the cell, and closing the editor
            // first would lose it.
            emit delegate->commitData(Editor);
            emit delegate->closeEditor(Editor);
        }
        if (kind == TKind::Fraction)
            FracPerGridEnter(Grid, typed);
        else
            ComposEnter(Grid, typed);
        return true;
    }
    const QString typed = Key->text();
    if (typed.isEmpty()) return false;  // not a character: navigation keys
    if (kind == TKind::H2O && Grid->objectName().contains(QRegularExpression("_[456]$"))) return false;
    switch (GridKeyAction(typed[0], text)) {
        case TKeyAction::Pass: return false;
        case TKeyAction::Drop: return true;
        // With an open editor, "12" followed by a comma becomes "12.". Without one, an editor is
        // opened on the current cell and starts with just the point, replacing the old content as
        // ordinary typing would.
        case TKeyAction::Point:
            if (Editor) {
                Editor->insert(".");
            } else if (QTableWidgetItem* item = Grid->currentItem()) {
                Grid->editItem(item);
                if (auto* e = Grid->findChild<QLineEdit*>()) e->setText(".");
            }
            return true;
    }
    return false;
}

// As in GridKey, true means the key is swallowed.
bool TCompositionGrids::EditKey(QLineEdit* Edit, QKeyEvent* Key) {
    // Ctrl+A selects the whole value, so that typing replaces it.
    if (Key->matches(QKeySequence::SelectAll)) return false;
    if (IsEnter(Key)) {
        // Moves focus to the start button without pressing it, so the box loses focus and a second
        // key press is needed to start the run.
        if (auto* start = w_.Control<QPushButton>("start_calculations")) start->setFocus();
        return true;
    }
    const QString typed = Key->text();
    if (typed.isEmpty() || Key->key() == Qt::Key_Backspace) return false;
    const QChar c = typed[0];
    const QString s = Edit->text();
    if (c.isDigit()) return false;
    if (c == ',') {
        // The comma itself never gets in: "1" becomes "1.", and "1.5" stays unchanged.
        if (!s.contains('.')) Edit->insert(".");
        return true;
    }
    // A minus is accepted only once and only at the very start of the text.
    if (c == '-') return s.contains('-') || Edit->cursorPosition() != 0;
    if (c == '.') return s.contains('.');
    return true;
}

// ---- the previous result ----

void TCompositionGrids::UseLastClick(bool Checked) {
    TProfileParameters& profile = Frac_Param.profile_conditions;
    // Unticking only clears the flag; the profile melt and the size loaded earlier stay in place.
    if (!Checked) {
        profile.PreviousResult = false;
        w_.UpdateComponents(true);
        return;
    }
    const std::string file = PreviousResultPath(Options.Initial_Dir);
    std::string failure;
    TLastResult last;
    std::error_code ec;
    // The error_code form reports a missing or unreachable path as false instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec)) {
        failure = NoLastResultText;
    } else if (!ReadLastResult(file, last) || !FiniteAnalysis(last.Melt) || !std::isfinite(last.Size)) {
        // Read into copies, taken over only when the whole line reads. A file
        // of the program's own, read by another selection than the one it was
        // written with, is not damaged: say what is wrong.
        failure = LastResultOfOtherSelection(last) ? LastResultOtherSelectionText(last) : BadLastResultText;
    }
    // Starts from the present profile melt, or a new one, so the parts of the analysis that the
    // loops below do not overwrite are kept.
    TAnalysis melt = Profile_Assemblage.Data.empty() ? NewAnalysis("Melt", "") : Profile_Assemblage.Data.front();
    if (failure.empty()) {
        // The melt of the file whole: an element it holds no value of was
        // not in the run that wrote it (the profile runs carry every element
        // of their melt), so the page shows none of it.
        for (int i = 1; i <= ElementsNo; ++i) melt.Val[i] = last.Melt.Val[i];
        for (int v = 1; v <= VolatilesNo; ++v) melt.Volatiles[v].value = last.Melt.Volatiles[v].value;
        for (int t = 1; t <= TracesNo; ++t) melt.Trace_elements[t].value = last.Melt.Trace_elements[t].value;
    }
    // The radius of the file's first point, within the bounds of the page's
    // box and the parameter file, which read it back so.
    const double size = std::clamp(last.Size, MinInclusionRadius, MaxInclusionRadius);
    const std::string name = last.Name;
    // Nothing has been stored up to this point, so a failed load needs no undoing. The flag is
    // cleared before the redraws so that they see the option as off.
    if (!failure.empty()) {
        w_.Dialogs().Information(QString::fromStdString(failure));
        profile.PreviousResult = false;  // the profile melt stays as it was
        w_.UpdateComponents(false);
        w_.UpdateComponents(true);
        return;
    }
    profile.size = size;
    // The melt has to be the first entry of Data, because MeltOf takes the first one when the
    // profile grids are committed later.
    if (Profile_Assemblage.Data.empty())
        Profile_Assemblage.Data.push_back(melt);
    else
        Profile_Assemblage.Data.front() = melt;
    Profile_Assemblage.Name = name;
    profile.PreviousResult = true;
    w_.UpdateComponents(true);
}

}  // namespace klv
