/*
 * Edits partition coefficients and their methods in a grid whose text is the final word on each
 * cell. Set_D_Table copies the current settings and FillCells turns them into text; typing, the
 * panel and file loading then change the grid, and TakeCells reads it back for OK or for saving. A
 * click stores its cell in CurrentCol and CurrentRow, and the panel's handlers act on that cell,
 * so they do nothing before a first click. While the form exists, it also answers the program's
 * calls to refresh the table and to set the D label.
 */
#include "ui/set_d_values_dialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include "core/model_base.h"
#include "core/model_registry.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/text_utils.h"
#include "ui/composition_grids.h"
#include "ui/main_window.h"
#include "ui/widgets.h"

namespace klv {

namespace {

// Column 0 and row 0 hold headings, so a column number is also the phase number. A row number is
// not an element number: RowOfElement and ElementOfRow convert.
constexpr int Cols = MineralsNo + 1;
constexpr int Rows = ModelElementsNo + 1;
constexpr int VolatileRows = VolatilesNo;
const QString DSetFilter = "Kelvatun D Set Files |*.KlvDSet";

// The element's name as the tables give it (untrimmed).
QString ElementName(int e) {
    return e <= TracesNo ? QText(Trace_Symbols[e]) : QText(DSet_VolatileNames[e - TracesNo]);
}

// Cells a click leaves alone: O and CH4 (and what else each phase cannot hold).
bool IgnoresClick(int col, int row) {
    // These are grid rows, not element numbers, so they depend on the order and count of the
    // volatiles at the top of the grid.
    switch (col) {
        case phSulfide: return row == 3 || row == 7;
        case phSulfate: return row == 4 || row == 6 || row == 7;
        case phZircon: return row == 6 || row == 7 || row == 21;
        default: return row == 6 || row == 7;
    }
}

// A model covers every pairing of its phases with its elements; there is no finer choice per cell.
bool Covers(const TBaseModel& m, int phase, int element) { return m.Phases[phase] && m.Traces_Set[element]; }

// Draws the grid's cells by their kind: headings, the selected cell, the
// cells a trace model covers, the others.
class TDCellDelegate : public QStyledItemDelegate {
public:
    explicit TDCellDelegate(TSetKd_Form* Form) : QStyledItemDelegate(Form), form_(Form) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int col = index.column(), row = index.row();
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const QPalette pal = option.palette;
        QColor back = pal.color(QPalette::Base), text = pal.color(QPalette::Text);
        // The order of the tests sets the priority: a heading keeps its colours even when current,
        // and the current cell is grey even when a model covers it.
        if (row == 0 || col == 0) {
            back = pal.color(QPalette::Button);
            text = pal.color(QPalette::WindowText);
        } else if (view && view->currentIndex() == index) {
            back = QColor(192, 192, 192);
            text = Qt::black;
        } else if (form_->Highlighted(col, row)) {
            back = QColor(166, 202, 240);
            text = Qt::black;
        }
        p->fillRect(option.rect, back);
        p->setPen(text);
        p->setFont(option.font);
        p->drawText(option.rect.adjusted(4, 2, -1, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    }
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        // Lets the form's eventFilter see the keys typed into an open cell, so that KeyPress
        // applies its rules there too.
        if (editor) editor->installEventFilter(form_);
        return editor;
    }

private:
    TSetKd_Form* form_;
};

}  // namespace

// Volatiles come last among the elements but first in the grid: element TracesNo + 1 goes to row
// 1, and element 1 to row VolatileRows + 1. ElementOfRow is the exact inverse, and both must
// change together.
int TSetKd_Form::RowOfElement(int Element) { return Element > TracesNo ? Element - TracesNo : Element + VolatileRows; }
int TSetKd_Form::ElementOfRow(int Row) { return Row <= VolatileRows ? Row + TracesNo : Row - VolatileRows; }

TSetKd_Form::TSetKd_Form(QWidget* Parent)
    : TSettingsDialog(Parent, "SetKd_Form", "Set D Values", StandardLogTexts("SetKd_Form"), "Tahoma") {
    setFixedSize(981, 657);
    trace_elements = new TStringGrid("trace_elements", Cols, Rows, this, 1, 1);
    trace_elements->setGeometry(8, 8, 965, 601);
    trace_elements->SetDefaultRowHeight(18);
    trace_elements->setColumnWidth(0, 60);
    for (int c = 1; c < Cols; ++c) trace_elements->setColumnWidth(c, 52);
    trace_elements->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trace_elements->setItemDelegate(new TDCellDelegate(this));
    // Catches keys pressed while the grid has the focus and no cell editor is open.
    trace_elements->installEventFilter(this);
    connect(trace_elements, &QTableWidget::cellClicked, this, [this] { trace_elementsClick(); });
    // The delegate paints the current cell in its own colour, so a move repaints the view to clear
    // the old cell as well.
    connect(trace_elements, &QTableWidget::currentCellChanged, trace_elements->viewport(), qOverload<>(&QWidget::update));

    auto button = [this](const char* name, const char* caption, int x, int w) {
        QPushButton* b = NewButton(name, caption);
        b->setGeometry(x, 624, w, 25);
        return b;
    };
    connect(button("Btn_Set_D_To_0", "Set all Ds to 0", 8, 100), &QPushButton::clicked, this,
            [this] { Btn_Set_D_To_0Click(); });
    connect(button("Load_Kd", "Load a set of Ds from file", 123, 145), &QPushButton::clicked, this,
            [this] { Load_KdClick(); });
    connect(button("SaveSet", "Save this set of Ds", 283, 110), &QPushButton::clicked, this, [this] { SaveSetClick(); });
    connect(button("Btn_OK", "OK", 568, 40), &QPushButton::clicked, this, [this] { Btn_OKClick(); });
    connect(button("Btn_Cancel", "Cancel", 623, 60), &QPushButton::clicked, this, [this] { reject(); });

    TraceSet = new QFrame(this);
    TraceSet->setObjectName("TraceSet");
    TraceSet->setFrameStyle(QFrame::Box | QFrame::Plain);
    TraceSet->setLineWidth(3);
    TraceSet->setAutoFillBackground(true);
    TraceSet->setGeometry(416, 64, 169, 233);
    STLabel = NewLabel("STLabel", "Set for calc", TraceSet);
    STLabel->setGeometry(8, 4, 155, 16);
    NewLabel("Kd_label", "Set D Value:", TraceSet)->setGeometry(8, 28, 80, 16);
    Kd_value = NewEdit("Kd_value", "0", TraceSet, 61);
    Kd_value->move(92, 25);
    Kd_value->installEventFilter(this);
    connect(Kd_value, &QLineEdit::textChanged, this, [this] { Kd_valueChange(); });
    NewLabel("Lbl_ChoseModel", "or chose a model:", TraceSet)->setGeometry(8, 52, 150, 16);
    TraceStringGrid = new TStringGrid("TraceStringGrid", 2, 1, TraceSet, 0, 0);
    TraceStringGrid->setGeometry(8, 71, 145, 89);
    TraceStringGrid->SetDefaultRowHeight(16);
    TraceStringGrid->SetColWidths({55, 90});
    TraceStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TraceStringGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(TraceStringGrid, &QTableWidget::cellClicked, this, [this] { TraceStringGridClick(); });
    ChkBx_AllElements = new QCheckBox("Set for all elements", TraceSet);
    ChkBx_AllElements->setObjectName("ChkBx_AllElements");
    ChkBx_AllElements->setGeometry(8, 166, 137, 17);
    QPushButton* close = NewButton("CloseTraceSet", "Close Panel", TraceSet);
    close->setGeometry(8, 197, 73, 25);
    connect(close, &QPushButton::clicked, this, [this] {
        // Without the panel, cells can be typed into directly again, covered ones included, until
        // the next click on the grid decides anew.
        trace_elements->setEditTriggers(QAbstractItemView::AllEditTriggers);
        TraceSet->hide();
    });
    TraceSet->hide();

    // Headings and the cells the trace models cover.
    trace_elements->SetCells(0, 0, "Element");
    for (int c = 1; c < Cols; ++c) trace_elements->SetCells(c, 0, QText(Phase_ShortNames[c]));
    for (int r = 1; r < Rows; ++r) trace_elements->SetCells(0, r, ElementName(ElementOfRow(r)).trimmed());
    // Gathered once, when the form is created. Without TraceModels no cell is highlighted, and a
    // click then never gets as far as filling the panel.
    if (TraceModels)
        for (const auto& m : TraceModels->models())
            for (int c = 1; c < Cols; ++c)
                for (int r = 1; r < Rows; ++r)
                    if (Covers(*m, c, ElementOfRow(r))) FHighlightedCells.insert({c, r});

    // Both callbacks hold this form. The former ones are kept so that the destructor can put them
    // back.
    previousRefresh_ = InstallDTableRefresh([this] { Set_D_Table(); });
    previousLabel_ = InstallDValuesLabel([this](const std::string& text) { SetDLabel(QText(text)); });
    FinishCreate();
}

// Restores what was installed before this form, so that no callback to a destroyed form remains.
// Forms that overlap in time must therefore be destroyed in reverse order of creation.
TSetKd_Form::~TSetKd_Form() {
    InstallDTableRefresh(std::move(previousRefresh_));
    InstallDValuesLabel(std::move(previousLabel_));
}

void TSetKd_Form::SetDLabel(const QString& Text) {
    // The label belongs to the main window; with another parent the text is dropped.
    if (auto* window = qobject_cast<Tfrm_main*>(parentWidget()))
        if (auto* label = window->Control<QLabel>("Lbl_D")) label->setText(Text);
}

// "Kd" shows the number and "Model" the short name of the phase's working model, or the word
// "Model" if the phase has none. Other methods show their own text, which is how the name of a
// trace model appears.
QString TSetKd_Form::CellText(int Phase, int Element) const {
    const std::string& method = WorkMethods[Phase][Element];
    if (method == "Kd") return NumberText(WorkDValues[Phase][Element]);
    if (method == "Model" && WorkModels[Phase] != nullptr) return QText(WorkModels[Phase]->nameShort);
    return QText(method);
}

void TSetKd_Form::FillCells() {
    for (int p = 1; p <= MineralsNo; ++p)
        for (int e = 1; e <= ModelElementsNo; ++e) trace_elements->SetCells(p, RowOfElement(e), CellText(p, e));
}

// Overwrites all three working copies, so edits not yet confirmed are lost. This also happens when
// the program calls it as the installed refresh, not only at showing.
void TSetKd_Form::Set_D_Table() {
    dsModified_ = false;
    WorkModels = Fractionation_Models;
    WorkDValues = D_Values;
    WorkMethods = CurrentDMethods();
    FillCells();
}

void TSetKd_Form::trace_elementsClick() {
    CurrentCol = trace_elements->currentColumn();
    CurrentRow = trace_elements->currentRow();
    // Switched off before the early returns, so that headings, ignored cells and covered cells do
    // not open an editor at a later click or key.
    trace_elements->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (CurrentRow < 1 || CurrentRow >= Rows || CurrentCol < 1 || CurrentCol >= Cols) return;
    if (IgnoresClick(CurrentCol, CurrentRow)) return;
    if (!Highlighted(CurrentCol, CurrentRow)) {
        // No model covers it: the number is typed into the cell itself.
        trace_elements->setEditTriggers(QAbstractItemView::AllEditTriggers);
        TraceSet->hide();
        return;
    }
    const int element = ElementOfRow(CurrentRow);
    STLabel->setText("Set D for " + ElementName(element) + " in " + QText(Phase_ShortNames[CurrentCol]));
    {
        // Showing the cell is no change of it.
        const QSignalBlocker quiet(Kd_value);
        std::string status;
        const double x = EditTextToFloatChecked(trace_elements->Cells(CurrentCol, CurrentRow).toStdString(), 0, 10000000,
                                                status);
        // A cell that shows a model's name is no number and leaves the field empty.
        Kd_value->setText(status == "good" ? NumberText(x) : QString());
    }
    // Cutting back to one row drops the models listed for the previous cell; the headings are then
    // written again.
    TraceStringGrid->setRowCount(1);
    TraceStringGrid->SetCells(0, 0, "Models");
    TraceStringGrid->SetCells(1, 0, "Elements");
    // TraceModels needs no null test here: only highlighted cells get this far, and those were
    // taken from it.
    for (const auto& m : TraceModels->models()) {
        if (!Covers(*m, CurrentCol, element)) continue;
        QString names;
        for (int e = 1; e <= ModelElementsNo; ++e)
            if (m->Traces_Set[e]) names += ElementName(e) + ",";
        const int r = TraceStringGrid->rowCount();
        TraceStringGrid->setRowCount(r + 1);
        TraceStringGrid->SetCells(0, r, QText(m->nameShort));
        TraceStringGrid->SetCells(1, r, names);
    }
    // Keeps the panel off the clicked cell. Column 5 ends near 8 + 60 + 5 * 52 = 328, left of 416;
    // from column 6 on the panel stands at 145 and ends at 145 + 169 = 314.
    TraceSet->setGeometry(CurrentCol <= 5 ? 416 : 145, 64, 169, 233);
    TraceSet->show();
    TraceSet->raise();
}

void TSetKd_Form::Kd_valueChange() {
    // Both are 0 until a cell has been clicked, and index 0 is a heading.
    if (CurrentCol < 1 || CurrentRow < 1) return;
    const double x = EditValue(Kd_value, 0, 1000000);
    const int element = ElementOfRow(CurrentRow);
    trace_elements->SetCells(CurrentCol, CurrentRow, NumberText(x));
    // Cell text, number and method change together; a method left on a model's name would
    // contradict the number shown.
    WorkDValues[CurrentCol][element] = x;
    WorkMethods[CurrentCol][element] = "Kd";
    dsModified_ = true;
}

void TSetKd_Form::TraceStringGridClick() {
    const int r = TraceStringGrid->currentRow();
    if (r < 0 || TraceModels == nullptr || CurrentCol < 1 || CurrentRow < 1) return;
    const TBaseModel* model = TraceModels->getByNameShort(TraceStringGrid->Cells(0, r).toStdString());
    if (model == nullptr) return;
    const QString name = QText(model->nameShort);
    // Changes the text and the method but not the number in WorkDValues. That number is set to 0
    // once TakeCells finds a name in the cell instead of a number.
    auto set = [&](int e) {
        trace_elements->SetCells(CurrentCol, RowOfElement(e), name);
        WorkMethods[CurrentCol][e] = model->nameShort;
    };
    // "All elements" means those the model covers, and only in the clicked phase; other rows and
    // phases keep their settings.
    if (ChkBx_AllElements->isChecked()) {
        for (int e = 1; e <= ModelElementsNo; ++e)
            if (model->Traces_Set[e]) set(e);
    } else {
        set(ElementOfRow(CurrentRow));
    }
    dsModified_ = true;
}

bool TSetKd_Form::eventFilter(QObject* Watched, QEvent* Event) {
    // Stores the value again when the field loses the focus. The event is not consumed and still
    // goes on to the base class.
    if (Event->type() == QEvent::FocusOut && Watched == Kd_value) Kd_valueChange();
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (Watched == Kd_value) return KeyPress(Kd_value, key);
        if (Watched == trace_elements) return KeyPress(nullptr, key);
        // A line edit inside the grid is the editor of an open cell.
        if (auto* editor = qobject_cast<QLineEdit*>(Watched); editor && trace_elements->isAncestorOf(editor))
            return KeyPress(editor, key);
    }
    return TSettingsDialog::eventFilter(Watched, Event);
}

// Returns true to swallow the key and false to let the widget handle it. Editor is null when the
// grid itself has the focus.
bool TSetKd_Form::KeyPress(QLineEdit* Editor, QKeyEvent* Key) {
    const bool panel = Editor == Kd_value;
    // Set before the key is judged, so even a refused key or a cursor key marks the set as
    // modified.
    dsModified_ = true;
    if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) {
        // Swallowed, so that Enter in the panel does not reach the dialog and press a default
        // button.
        if (panel) return true;
        const int col = trace_elements->currentColumn();
        if (col >= Cols - 1) return true;
        // The text must be committed before the editor closes, or the typed value would be lost.
        // The selection then moves one column right in the same row, from 3 to 4 for example; in
        // the last column Enter does nothing.
        if (Editor) {
            emit trace_elements->itemDelegate()->commitData(Editor);
            emit trace_elements->itemDelegate()->closeEditor(Editor);
        }
        trace_elements->setCurrentCell(trace_elements->currentRow(), col + 1);
        return true;
    }
    if (Key->matches(QKeySequence::Paste)) {
        // In the grid a paste fills cells from the clipboard; in the panel's field it is swallowed
        // without effect.
        if (!panel) PasteRowFromClipboard(trace_elements);
        return true;
    }
    const QString typed = Key->text();
    if (typed.isEmpty() || Key->key() == Qt::Key_Backspace) return false;  // not a character
    const QString text =
        Editor ? Editor->text() : trace_elements->Cells(trace_elements->currentColumn(), trace_elements->currentRow());
    const QChar c = typed[0];
    if (c.isDigit()) return false;
    // A second point is refused: with "0.5" in the field, another "." is swallowed. The minus sign
    // follows the same rule.
    if (c == '.') return text.contains('.');
    if (c == '-') return text.contains('-');
    // A comma serves as decimal point: typed after "0" it gives "0.". The comma itself never gets
    // in, and without an open editor nothing is inserted.
    if (c == ',') {
        if (text.contains('.')) return true;
        if (Editor) Editor->insert(".");
        return true;
    }
    return true;
}

// Takes the text of each cell as the truth. A number sets D and the method "Kd"; any other text
// sets D to 0 and leaves the method as passed in, so Methods must already hold the working
// methods.
void TSetKd_Form::TakeCells(TD_Methods& Methods, TD_Values& D, bool Report) {
    for (int p = 1; p <= MineralsNo; ++p)
        for (int e = 1; e <= ModelElementsNo; ++e) {
            const int row = RowOfElement(e);
            std::string status;
            const double x = EditTextToFloatChecked(trace_elements->Cells(p, row).toStdString(), 0, 100000000, status);
            // The upper limit itself is accepted whatever the status says.
            if (status == "good" || x == 100000000) {
                D[p][e] = x;
                Methods[p][e] = "Kd";
                continue;
            }
            D[p][e] = 0;
            // A cell without a number should belong to a model, so "Kd" here means that text and
            // method disagree. Reported only in developer mode and only when saving; the method is
            // not changed.
            if (Report && DeveloperMode && WorkMethods[p][e] == "Kd")
                ShowInformationBox(this, QString("TraceCalcMethod is set to \"Kd\" incorrectly; k=%1, i=%2, row=%3")
                                             .arg(p)
                                             .arg(e)
                                             .arg(row));
        }
}

void TSetKd_Form::Btn_OKClick() {
    Fractionation_Models = WorkModels;
    // A copy, because TakeCells compares with WorkMethods while it writes. The numbers go straight
    // from the grid into D_Values, so values typed into cells count although WorkDValues never
    // received them.
    TD_Methods methods = WorkMethods;
    TakeCells(methods, D_Values, false);
    SetCurrentDMethods(methods);
    if (dsModified_) SetDLabel("D Values: modified in this session");
    accept();
}

void TSetKd_Form::Btn_Set_D_To_0Click() {
    for (int p = 1; p <= MineralsNo; ++p)
        for (int e = 1; e <= ModelElementsNo; ++e) {
            WorkMethods[p][e] = "Kd";
            WorkDValues[p][e] = 0;
            // The text has to change too, since OK and saving read the cells and not WorkDValues.
            trace_elements->SetCells(p, RowOfElement(e), "0");
        }
    dsModified_ = true;
}

void TSetKd_Form::Load_KdClick() {
    auto* window = qobject_cast<Tfrm_main*>(parentWidget());
    if (window == nullptr || !window->Dialogs().OpenFileName) return;
    // The folder last used is remembered as long as the form exists; Initial_Dir serves only the
    // first time.
    if (dir_.isEmpty()) dir_ = QText(Options.Initial_Dir);
    const QString name = window->Dialogs().OpenFileName({DSetFilter, "KlvDSet", dir_});
    if (name.isEmpty()) return;
    DSetFileName = name;
    dir_ = QFileInfo(name).absolutePath();
    if (!QFileInfo::exists(name)) return;
    // Loads into the working copies, so the loaded methods, numbers and models reach the
    // calculation only with OK.
    if (!LoadDValuesFile(name.toStdString(), WorkMethods, WorkDValues, WorkModels)) {
        ShowInformationBox(this, "Could not load a D set from file " + name);
        return;
    }
    FillCells();
    SetDLabel("D values: loaded from " + QFileInfo(QText(Options.FileWith_D_Values)).fileName());
    // With the flag cleared, OK keeps the "loaded" label unless something is changed afterwards.
    dsModified_ = false;
}

void TSetKd_Form::SaveSetClick() {
    // Brings values typed into cells to the working copies before they are written. This happens
    // before a file is chosen, so the copies are updated even if the choice is cancelled.
    TakeCells(WorkMethods, WorkDValues, true);
    auto* window = qobject_cast<Tfrm_main*>(parentWidget());
    if (window == nullptr || !window->Dialogs().SaveFileName) return;
    if (dir_.isEmpty()) dir_ = QText(Options.Initial_Dir);
    const QString name = window->Dialogs().SaveFileName({DSetFilter, "KlvDSet", dir_});
    if (name.isEmpty()) return;
    DSetFileName = name;
    dir_ = QFileInfo(name).absolutePath();
    // The file holds what the grid shows: "Model" entries name the working models.
    if (SaveDValuesFile(name.toStdString(), WorkMethods, WorkDValues, WorkModels)) {
        SetDLabel("D values: saved to " + QFileInfo(QText(Options.FileWith_D_Values)).fileName());
        // Cleared only on success; after a failed save the set still counts as modified if it did
        // before.
        dsModified_ = false;
    } else {
        ShowInformationBox(this, "Could not save this D set to file " + name);
    }
}

}  // namespace klv
