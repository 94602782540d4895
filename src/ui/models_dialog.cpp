/*
 * Lets the user pick one model for the current phase from a grid and edit the options tied to it.
 * FormShow loads working copies from the global state and fills the grid, a click runs
 * onSelectCell, which changes the copies and may hand them to a correction dialog, and Btn_OKClick
 * writes them to the global state. The cell texts ("Y", "c", "Yc") hold the marks, while the
 * delegate paints from item data, so RefreshCellLooks has to run after the texts change.
 */
#include "ui/models_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model_registry.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "models/melt/fluid_saturation.h"
#include "ui/additional_models_dialog.h"
#include "ui/h2o_correction_dialog.h"
#include "ui/pressure_correction_dialog.h"
#include "ui/settings_dialogs.h"
#include "ui/widgets.h"

namespace klv {

const QColor ClSkyBlue(0xA6, 0xCA, 0xF0);  // the sky blue of the classic palette (RGB A6 CA F0)

// Paints in layers: the cell's fill, the standard item, then the badge. The badge comes last so
// that neither the text nor a selection highlight covers it.
void TCorrectionCellDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                    const QModelIndex& Index) const {
    const QVariant fill = Index.data(Qt::BackgroundRole);
    // RefreshCellLooks stores an invalid QVariant for unmarked cells, so these get no fill here.
    if (fill.isValid()) Painter->fillRect(Option.rect, fill.value<QBrush>());
    QStyleOptionViewItem plain(Option);
    plain.backgroundBrush = Qt::NoBrush;
    QStyledItemDelegate::paint(Painter, plain, Index);
    // A cell that was never given this role yields false and is drawn without a badge.
    if (!Index.data(CorrectionBadgeRole).toBool()) return;
    // " c" drawn right-aligned, white on red.
    const QString badge = QStringLiteral(" c");
    const QFontMetrics fm(Option.font);
    // In a cell 20 pixels high the badge is 18 high and starts one pixel down, which leaves a
    // pixel free above, below and to its right.
    QRect r(0, 0, fm.horizontalAdvance(badge) + 2, Option.rect.height() - 2);
    r.moveTopRight(Option.rect.topRight() + QPoint(-1, 1));
    Painter->fillRect(r, Qt::red);
    Painter->setPen(Qt::white);
    Painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, badge);
}

// The pressure is in kbar and the model limits are a thousand times finer, so the comparison
// multiplies by 1000 and the assignment divides. With P_model_max at 3000 and a pressure of 5,
// 5000 > 3000 sets the pressure to 3. A pressure inside the limits is left as it is.
void BringPressureIntoFluidModelRange() {
    // front() on an empty vector is undefined, so this test has to come first.
    if (Default_Assemblage.Data.empty()) return;
    const TAnalysis& melt = Default_Assemblage.Data.front();
    const bool volatiles = melt.Volatiles[vH].value > 0 || melt.Volatiles[vCplus].value > 0 ||
                           Frac_Param.H2OCotectic || Frac_Param.H2Osaturated;
    // The cast gives null both when no model is chosen and when the model is of another class, so
    // one null test below covers both.
    const auto* fluid = dynamic_cast<const TModel_FluidSaturation*>(Frac_Param.ModFor_Fluid_Saturation);
    if (!volatiles || fluid == nullptr) return;
    // A reference, so that the assignments below change the assemblage itself.
    double& P = Default_Assemblage.Parameters.pressure.value;
    if (fluid->P_model_min > 1000 * P)
        P = fluid->P_model_min / 1000;
    else if (1000 * P > fluid->P_model_max)
        P = fluid->P_model_max / 1000;
}

namespace {

const QStringList HelpLines = {
    "Light blue-filled cells in columns P, W and Tr indicate that the corresponding model ",
    "incorporates:",
    "",
    "P: the efffect of pressure on calculated temperature;",
    "",
    "W: the effect of H2O in the melt on calculated temperature;",
    "",
    "Tr: trace elements and/or volatiles in addition to the major elements.",
    "",
    "When additional options for the phase are available, a button for openning a window",
    "for choosing additional options, and a text field with brief descriptions of ",
    "the available options, become visible.",
    "",
    "When choosing a fluid-silicate melt model, the text field below the list of models ",
    "will containe the applicable pressure range for the chosen model",
    "",
    "",
    "For all phases but sulfide, sulphate, fluid, zircon and apatite:",
    "",
    "Pressing on a cell in the P column allows to add (or remove) a user-defined corrrection ",
    "for the effect of pressure on the temperature calculated by the model.",
    "Small letter 'c' appears in the cell when a correction is set.",
    "",
    "Pressing on a cell in the W column allows to add (or remove) a user-defined corrrection ",
    "for the effect of H2O on the temperature calculated by the model.",
    "Small letter 'c' appears in the cell when a correction is set."};

// Phase numbers start at 1 and the vector at 0: phase 1 is element 0. A number outside the vector
// gives null, which callers have to test for. The vector keeps ownership of the set.
TSetOfModels* PhaseSet(int m) {
    if (m < 1 || m > static_cast<int>(Mineral_Models.size())) return nullptr;
    return Mineral_Models[static_cast<std::size_t>(m - 1)].get();
}

TFormLogTexts ModelsLog() {
    TFormLogTexts t = StandardLogTexts("frm_models");
    t.Create = "frm_models Create **";
    t.Deactivate = "frm_models Dactivate";
    t.Show = "frm_models Show **";
    return t;
}

// No model gives an empty string, so selectedModel_ can be passed without a test.
QString ModelName(const TModel* m) { return m ? QText(m->name) : QString(); }

// The two pressure-range lines of a fluid-saturation model (nothing when the
// set lacks it).
QStringList RangeLines(const QString& satName, const QString& minText, const QString& maxText, const QString& indent,
                       bool oneLine) {
    // A missing registry, an unknown name and a model of another class all end in the same empty
    // list.
    const TBaseModel* sat = MeltSaturationModels ? MeltSaturationModels->getByName(satName.toStdString()) : nullptr;
    const auto* fluid = dynamic_cast<const TModel_FluidSaturation*>(sat);
    if (fluid == nullptr) return {};
    const QString lo = QText(FormatFixed(fluid->P_model_min / 1000, 5, 3));
    const QString hi = QText(FormatFixed(fluid->P_model_max / 1000, 4, 1));
    if (oneLine) return {"   Min P is " + lo + " Kbar;    Max P is " + hi + " Kbar"};
    return {indent + minText + lo + " Kbar", indent + maxText + hi + " Kbar"};
}

}  // namespace

// Builds the controls once. What depends on the phase, such as the rows, the grid size and the
// memo text, is left to FormShow.
Tfrm_models::Tfrm_models(QWidget* Parent)
    : TSettingsDialog(Parent, "frm_models", "MINERAL models", ModelsLog(), "Tahoma") {
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(NewLabel("Lbl_SelectModels", "Select models for calculations:", this, true));
    // Column 0 marks the chosen row, 1 holds the name, and 2 to 4 the P, W and Tr marks. FormShow
    // and onSelectCell use these numbers directly, so a change of order must be made there too.
    grid_ = new TStringGrid("lst_calculations_models", 5, 2, this, 1, 1);
    grid_->SetDefaultRowHeight(20);
    grid_->SetColWidths({10, 156, 20, 20, 20});
    // The grid is made the delegate's parent because setItemDelegate does not take ownership.
    grid_->setItemDelegate(new TCorrectionCellDelegate(grid_));
    // The cell texts are the state of the marks, so they must not be typed over; a double click
    // selects the row instead of opening an editor.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    left->addWidget(grid_);
    remove_ = NewButton("Btn_Remove_Model", "Remove Assigned Model");
    additional_ = NewButton("Btn_Open_additional_models", "Additional options");
    left->addWidget(remove_);
    left->addWidget(additional_);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo_Additional_models");
    memo_->setReadOnly(true);
    memo_->setPlainText("Defined in Formshow");
    memo_->setFixedSize(340, 130);
    left->addWidget(memo_);
    left->addStretch(1);
    // The buttons and the memo come and go with the selection; their room
    // stays, so that the form keeps its size and the Ok button its place.
    for (QWidget* w : {static_cast<QWidget*>(remove_), static_cast<QWidget*>(additional_),
                       static_cast<QWidget*>(memo_)}) {
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
    }
    top->addLayout(left);

    auto* right = new QVBoxLayout;
    auto* help = new QPlainTextEdit(this);
    help->setObjectName("Memo_Help");
    help->setReadOnly(true);
    help->setLineWrapMode(QPlainTextEdit::NoWrap);
    help->setPlainText(HelpLines.join('\n'));
    help->setFixedSize(520, 330);
    right->addWidget(help);
    auto* buttons = NewOkCancelRow("Btn_OK", "Ok", [this] { Btn_OKClick(); });
    right->addStretch(1);
    right->addLayout(buttons);
    top->addLayout(right);
    // The form follows the size of its contents, which it needs because FormShow resizes the grid
    // for each set.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The signals give the row first and onSelectCell takes the column first, so the lambdas swap
    // them.
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int col) { onSelectCell(col, row); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) { onSelectCell(col, row); });
    connect(remove_, &QPushButton::clicked, this, [this] { Btn_Remove_ModelClick(); });
    connect(additional_, &QPushButton::clicked, this, [this] { Btn_Open_additional_modelsClick(); });
    FinishCreate();
}

// Repeating a call with the same State changes nothing: "Y" becomes "Yc", and a second true finds
// no matching text. onSelectCell relies on this when it clears the marks in all rows. Any other
// text is left alone.
void Tfrm_models::set_correction_label(TStringGrid* Sender, int ACol, int ARow, bool State) {
    if (Sender == nullptr) return;
    const QString cell = Sender->Cells(ACol, ARow);
    if (State) {
        if (cell.isEmpty()) Sender->SetCells(ACol, ARow, "c");
        else if (cell == "Y") Sender->SetCells(ACol, ARow, "Yc");
    } else {
        if (cell == "c") Sender->SetCells(ACol, ARow, "");
        else if (cell == "Yc") Sender->SetCells(ACol, ARow, "Y");
    }
}

// The colours and badges of the cells follow their texts.
void Tfrm_models::RefreshCellLooks() {
    // Row 0 is the heading and keeps its look. A cell whose text was never set may have no item,
    // hence the null test.
    for (int r = 1; r < grid_->rowCount(); ++r)
        for (int c = 0; c < grid_->columnCount(); ++c) {
            QTableWidgetItem* it = grid_->item(r, c);
            if (it == nullptr) continue;
            // Column 0 is included, so the "Y" that marks the chosen row gets the sky blue fill
            // too.
            const QString t = it->text();
            if (t == "Y" || t == "Yc")
                it->setData(Qt::BackgroundRole, QBrush(ClSkyBlue));
            else if (t == "c")
                it->setData(Qt::BackgroundRole, palette().brush(QPalette::Button));
            else
                it->setData(Qt::BackgroundRole, QVariant());
            it->setData(CorrectionBadgeRole, t == "c" || t == "Yc");
        }
}

// Current_mineral has to be set before the form is shown, since the set, the chosen model and the
// options are all looked up by it.
void Tfrm_models::FormShow() {
    const int m = Current_mineral;
    ModelClicked = false;
    ModelAssigned = false;
    ModelRemoved = false;
    // Without a set the count is 0, so the loops over n never touch the null pointer.
    TSetOfModels* S = PhaseSet(m);
    const int n = S ? S->count() : 0;
    remove_->hide();

    // The four Kd numbers are held twice, in this struct and in the Local_ fields. On OK the
    // Local_ fields overwrite those of the struct, so an edit has to reach them to last.
    CurrentOlivineKdOptions = Frac_Param.OlivModels;
    Local_Kd = CurrentOlivineKdOptions.Kd;
    Local_AForKd = CurrentOlivineKdOptions.AForKd;
    Local_BForKd = CurrentOlivineKdOptions.BForKd;
    Local_CForKd = CurrentOlivineKdOptions.CForKd;
    Local_LT2004_Fe_in_Plag = Frac_Param.PlagModels.use_LT2004_forFe_in_Plag;
    Local_WL2015_forAn_in_Plag = Frac_Param.PlagModels.use_WL2015_forAn_in_Plag;

    // One row more than there are models, for the heading.
    grid_->setRowCount(n + 1);
    grid_->SetDefaultRowHeight(20);
    const char* heads[] = {"x", "Model", "P", "W", "Tr"};
    for (int c = 0; c < 5; ++c) grid_->SetCells(c, 0, heads[c]);
    // setRowCount keeps the items of rows that remain, so marks from an earlier showing would
    // otherwise stay.
    for (int r = 1; r <= n; ++r) grid_->ClearRow(r);
    grid_->SetColWidth(0, 15);
    // The model column shows the longest name of the set whole.
    QStringList names;
    for (int i = 0; i < n; ++i)
        if (const TBaseModel* model = S->item(i)) names << QText(model->name);
    const int modelWidth = ColumnWidthFor(grid_, names, 156);
    grid_->SetColWidth(1, modelWidth);
    // As tall as whole rows: the heading and every model of a set of up to
    // eight, the heading and eight models above the scroll bar beyond that.
    constexpr int ShownRows = 8;
    // Five models give 5 rows and twelve give 8; an empty set also gets the height of 8.
    const int rows = n >= 1 && n <= ShownRows ? n : ShownRows;
    const int height = 2 * grid_->frameWidth() + grid_->rowHeight(0) + rows * 20;
    // 235 belongs to a model column of 156 pixels, and a wider column adds the difference. A
    // column of 200 gives 279 for five models and 297 for twelve, where 18 pixels are added for
    // the scroll bar.
    grid_->setFixedSize((n > ShownRows ? 253 : 235) + modelWidth - 156, height);

    selectedModel_ = nullptr;
    // This array is indexed by the phase number itself, unlike Mineral_Models, where PhaseSet
    // subtracts 1.
    TModel* chosen = m >= 1 && m <= MineralsNo ? Fractionation_Models[m] : nullptr;
    for (int i = 0; i < n; ++i) {
        auto* model = dynamic_cast<TModel*>(S->item(i));
        const int r = i + 1;
        // A skipped item leaves its row blank but still takes it up. Row and set index must stay
        // one apart, because onSelectCell finds the model as ARow - 1.
        if (model == nullptr) continue;
        grid_->SetCells(1, r, QText(model->name));
        grid_->SetCells(2, r, model->pressure_allow ? "Y" : "");
        grid_->SetCells(3, r, model->h2o_allow ? "Y" : "");
        grid_->SetCells(4, r, model->trace_allow ? "Y" : "");
        // The assigned model is recognised by name, and the pointer kept is the one from the set.
        if (chosen != nullptr && chosen->name == model->name) {
            ModelAssigned = true;
            remove_->show();
            SelectedRow = r;
            selectedModel_ = model;
            grid_->SetCells(0, r, "Y");
            grid_->setCurrentCell(r, 1);
            if (!IsSaturationPhase(m)) {
                // Read from the stored options because CurrentOptions is loaded only after this
                // loop; here it could still hold those of another phase.
                set_correction_label(grid_, 2, r, SetofMineralOptions[m].Pressure_correction);
                set_correction_label(grid_, 3, r, SetofMineralOptions[m].H2O_correction);
                set_correction_label(grid_, 4, r, SetofMineralOptions[m].Trace_correction);
            }
        }
    }
    // Making the heading row current stands for no selection.
    if (chosen == nullptr) {
        grid_->setCurrentCell(0, 1);
        selectedModel_ = nullptr;
    }
    if (m >= 1 && m <= MineralsNo) CurrentOptions = SetofMineralOptions[m];
    // Needs selectedModel_ and the option copies in place, because the memo is written from them.
    if (ModelAssigned) {
        ShowOptionControls();
    } else {
        additional_->hide();
        memo_->hide();
    }
    // Comes last, when the texts of all cells are final.
    RefreshCellLooks();
}

// The additional-options button for olivine and plagioclase, the memo for
// them and for fluid; neither for the other phases.
void Tfrm_models::ShowOptionControls() {
    // The phase is told by the name of its set, not by its number, so the set names must equal the
    // entries of Phase_Names.
    const TSetOfModels* S = PhaseSet(Current_mineral);
    const std::string setName = S ? S->name : std::string();
    const bool ol = setName == Phase_Names[phOlivine];
    const bool pl = setName == Phase_Names[phPlagioclase];
    const bool fl = setName == Phase_Names[phFluid];
    if (ol || pl || fl) {
        // Fluid has no additional options: its memo gives the pressure range.
        additional_->setVisible(ol || pl);
        FillAdditionalModelsMemo();
        memo_->show();
    } else {
        additional_->hide();
        memo_->hide();
    }
}

// Takes a click in any column as the choice of that row's model, then opens a correction dialog if
// the click was in P or W. The choice stays in selectedModel_ and CurrentOptions until Btn_OKClick
// stores it.
void Tfrm_models::onSelectCell(int ACol, int ARow) {
    const int m = Current_mineral;
    TSetOfModels* S = PhaseSet(m);
    // A click while the header row is current selects nothing.
    if (S == nullptr || ARow < 1 || ARow > S->count()) return;
    SelectedRow = ARow;
    grid_->setCurrentCell(ARow, 1);
    ModelClicked = true;
    remove_->show();
    // Set before the memo and the dialogs are reached, since both show the model's name.
    selectedModel_ = dynamic_cast<TModel*>(S->item(ARow - 1));
    ShowOptionControls();
    // No second selection can start while a correction dialog is up. A return added further down
    // would have to enable the grid again.
    grid_->setEnabled(false);

    // Elements that the former model calculated fall back to Kd, then those in the new model's
    // Traces_Set are set to the model. An element calculated by both goes to Kd and straight back;
    // one with another method keeps it unless the new model covers it.
    for (int j = 1; j <= ModelElementsNo; ++j) {
        std::string& method = CurrentOptions.TraceCalcMethod[j];
        if (method == TraceMethod_Model) method = TraceMethod_Kd;
        if (selectedModel_ != nullptr && selectedModel_->Traces_Set[j]) method = TraceMethod_Model;
    }
    const int n = S->count();
    for (int r = 1; r <= n; ++r) grid_->SetCells(0, r, "");
    grid_->SetCells(0, ARow, "Y");

    const bool corrections = !IsSaturationPhase(m);
    auto& dialogs = SettingsDialogs();
    // Saturation phases have no pressure or H2O correction, so for them a click in these columns
    // just selects the row.
    if (ACol == 2 && corrections && dialogs.pressure_correction) {
        dialogs.pressure_correction->showmodalWithParam(grid_, "frm_models", ModelName(selectedModel_),
                                                         QText(Phase_Names[m]), CurrentOptions.Pressure_correction_coeff,
                                                         CurrentOptions.Pressure_correction);
    } else if (ACol == 3 && corrections && dialogs.h2o_correction) {
        dialogs.h2o_correction->showmodalWithParam(this, "frm_models", ModelName(selectedModel_), CurrentOptions);
    }
    // The corrections belong to the options, not to one model, so their marks move with the
    // selection. If row 2 shows "Yc" and row 4 is clicked, row 2 goes back to "Y" and row 4 gets
    // the "c" if the correction is set.
    for (int r = 1; r <= n; ++r)
        for (int c = 2; c <= 4; ++c) set_correction_label(grid_, c, r, false);
    if (corrections) {
        // Read after the dialogs have returned, so that a correction switched there shows at once.
        set_correction_label(grid_, 2, ARow, CurrentOptions.Pressure_correction);
        set_correction_label(grid_, 3, ARow, CurrentOptions.H2O_correction);
        set_correction_label(grid_, 4, ARow, CurrentOptions.Trace_correction);
    }
    RefreshCellLooks();
    grid_->setEnabled(true);
}

// ModelRemoved lets OK go through with no model, since both other flags are cleared here. The null
// selectedModel_ then empties the phase's entry. Nothing global changes before OK.
void Tfrm_models::Btn_Remove_ModelClick() {
    selectedModel_ = nullptr;
    // SelectedRow is valid here, because FormShow and onSelectCell set it whenever they show the
    // button.
    grid_->SetCells(0, SelectedRow, "");
    ModelClicked = false;
    ModelAssigned = false;
    ModelRemoved = true;
    grid_->setCurrentCell(0, 1);
    CurrentOlivineKdOptions.use_Kd_olivine = false;
    CurrentOlivineKdOptions.KdConst = false;
    CurrentOlivineKdOptions.KdSD94 = false;
    CurrentOlivineKdOptions.KdFunct = false;
    CurrentOlivineKdOptions.KdToplis = false;
    additional_->hide();
    memo_->hide();
    RefreshCellLooks();
}

void Tfrm_models::Btn_Open_additional_modelsClick() {
    if (auto* extra = SettingsDialogs().frm_additional_models.data()) {
        extra->Current_Mineral = Current_mineral;
        extra->ShowModalWithParam(this, ModelName(selectedModel_));
    }
    // The dialog is given this form, whose option copies are public, so the memo is written anew
    // once it returns.
    FillAdditionalModelsMemo();
}

// Reads the working copies and not Frac_Param, so the "x" marks show choices that OK has not
// stored yet.
void Tfrm_models::FillAdditionalModelsMemo() {
    // Cleared first, so that the early returns leave an empty memo.
    memo_->clear();
    const TSetOfModels* S = PhaseSet(Current_mineral);
    if (S == nullptr) return;
    const QString P = QText(Phase_Names[Current_mineral]);
    QStringList lines;
    const QString head1 = "Choices of additional options for " + P + " include:  ";
    const QString head2 = "       (    'x'   next to the number indicates currently selected options)  ";
    if (S->name == Phase_Names[phOlivine]) {
        lines << head1 << head2
              << QString(CurrentOlivineKdOptions.use_Kd_olivine ? "x1." : " 1.") + " Use olivine-melt Fe-Mg-exchange Kd  "
              << "    to calculate Fo content of olivine "
              << "     instead of the composition defined by the chosen model";
    } else if (S->name == Phase_Names[phPlagioclase]) {
        lines << head1 << head2 << QString(Local_LT2004_Fe_in_Plag ? "x1." : " 1.") + " Use Lundgaard & Tegner (2004)   "
              << "    to calculate Fe content in Plagiocalse"
              << "    instead of the Fe contents defined by the chosen model"
              << QString(Local_WL2015_forAn_in_Plag ? "x2." : " 2.") + " Use Waters & Lange (2015)   "
              << "    to calculate Anorthite content in Plagiocalse"
              << "    instead of the composition defined by the chosen model";
    } else if (S->name == Phase_Names[phFluid]) {
        const QString name = ModelName(selectedModel_);
        lines << "For " + P + " model " + name + ":";
        // Several saturation models go with pure H2O, so the range of each is listed.
        if (name == "Pure H2O") {
            // The first string of a pair is the lookup key and must match the registered name
            // exactly, double space included; the second is the heading shown.
            const std::pair<const char*, const char*> models[] = {
                {"Moore et al. 1998", " If Fluid-saturation model is Moore et al. 1998,"},
                {"Shishkina et al. 2014  (H2O)", " If Fluid-saturation model is Shishkina et al. 2014 (H2O),"},
                {"Lesne et al. 2011 (H2O)", " If Fluid-saturation model is Lesne et al. 2011 (H2O),"},
                {"Holloway & Blank 1994 (H2O)", " If Fluid-saturation model is Holloway & Blank 1994 (H2O),"}};
            for (auto [model, line] : models) {
                const QStringList range = RangeLines(model, "", "", "", true);
                // Drops the heading together with the range when the model is not registered.
                if (range.isEmpty()) continue;
                lines << line << range;
            }
        } else if (name == "Pure CO2") {
            lines << " If Fluid-saturation model is Shishkina et al. 2014 (CO2),"
                  << RangeLines("Shishkina et al. 2014  (CO2)", "Min allowed P is ", "Max allowed P is ", "   ", false);
        } else if (name == "VolatileCalc 2002") {
            lines << RangeLines("Newman & Lowenstern 2002", "Min allowed P is ", "Max allowed P is ", "  ", false);
        } else {
            // Here the fluid model's own name serves as the key, so a range appears only if a
            // saturation model is registered under the same name.
            lines << RangeLines(name, "Min allowed P is ", "Max allowed P is ", "  ", false);
        }
    } else {
        return;
    }
    memo_->setPlainText(lines.join('\n'));
}

// The model, its options and the olivine settings are stored only if a model was assigned, clicked
// or removed. The plagioclase switches and ParametersChanged are written in either case.
void Tfrm_models::Btn_OKClick() {
    const int m = Current_mineral;
    if ((ModelClicked || ModelRemoved || ModelAssigned) && m >= 1 && m <= MineralsNo) {
        Fractionation_Models[m] = selectedModel_;
        SetofMineralOptions[m] = CurrentOptions;
        Frac_Param.OlivModels = CurrentOlivineKdOptions;
        // These four must follow the struct assignment, which would otherwise overwrite them.
        Frac_Param.OlivModels.Kd = Local_Kd;
        Frac_Param.OlivModels.AForKd = Local_AForKd;
        Frac_Param.OlivModels.BForKd = Local_BForKd;
        Frac_Param.OlivModels.CForKd = Local_CForKd;

        auto saturation = [](std::string_view name) -> TModel* {
            return MeltSaturationModels ? MeltSaturationModels->getModelByName(name) : nullptr;
        };
        // A name that is not registered leaves the former model in place instead of storing null.
        auto setIfFound = [](TModel*& target, TModel* model) {
            if (model != nullptr) target = model;
        };
        // Removing the fluid model leaves the saturation model as it was.
        if (m == phFluid && selectedModel_ != nullptr) {
            // Pairs the name of a fluid model with that of its saturation model: "Pure CO2"
            // selects "Shishkina et al. 2014  (CO2)". A fluid model without a row here is treated
            // as pure H2O below.
            static const std::pair<std::string_view, std::string_view> table[] = {
                {"VolatileCalc 2002", "Newman & Lowenstern 2002"},
                {"Iacono-Marziano et al. 2012", "Iacono-Marziano et al. 2012"},
                {"Pure CO2", "Shishkina et al. 2014  (CO2)"},
                {"Holloway & Blank 1994", "Holloway & Blank 1994"},
                {"Allison et al. 2019", "Allison et al. 2019"},
                {"Dixon 1997", "Dixon 1997"},
                {"Hughes et al. 2024", "Hughes et al. 2024"},
                {"Dixon et al. 1995", "Dixon et al. 1995"}};
            bool found = false;
            for (auto [fluidModel, satModel] : table)
                if (selectedModel_->name == fluidModel) {
                    setIfFound(Frac_Param.ModFor_Fluid_Saturation, saturation(satModel));
                    found = true;
                    break;
                }
            if (!found) {  // "Pure H2O"
                // An H2O model already in use is kept: "Lesne et al. 2011 (H2O)" stays, while
                // "Dixon 1997" or no model at all is replaced by "Moore et al. 1998".
                const std::string current =
                    Frac_Param.ModFor_Fluid_Saturation ? Frac_Param.ModFor_Fluid_Saturation->name : std::string();
                if (current != "Shishkina et al. 2014  (H2O)" && current != "Holloway & Blank 1994 (H2O)" &&
                    current != "Lesne et al. 2011 (H2O)")
                    setIfFound(Frac_Param.ModFor_Fluid_Saturation, saturation("Moore et al. 1998"));
            }
        }
        // Removal selects the registered "No Ap saturation" model rather than a null pointer. Any
        // apatite model other than "Pure Apatite" leaves the setting alone.
        if (m == phApatite) {
            if (selectedModel_ == nullptr)
                setIfFound(Frac_Param.ModFor_Ap_Saturation, saturation("No Ap saturation"));
            else if (selectedModel_->name == "Pure Apatite")
                setIfFound(Frac_Param.ModFor_Ap_Saturation, saturation("Tollari et al. 2006"));
        }
        // Works as for apatite, with the zircon models.
        if (m == phZircon) {
            if (selectedModel_ == nullptr)
                setIfFound(Frac_Param.ModFor_Zr_Saturation, saturation("No Zr saturation"));
            else if (selectedModel_->name == "Pure Zircon")
                setIfFound(Frac_Param.ModFor_Zr_Saturation, saturation("Crisp & Berry 2022"));
        }
        // Has to follow the choice of the saturation model above, whose limits it reads.
        BringPressureIntoFluidModelRange();
    }
    Frac_Param.PlagModels.use_LT2004_forFe_in_Plag = Local_LT2004_Fe_in_Plag;
    Frac_Param.PlagModels.use_WL2015_forAn_in_Plag = Local_WL2015_forAn_in_Plag;
    ParametersChanged = true;
    accept();
}

}  // namespace klv
