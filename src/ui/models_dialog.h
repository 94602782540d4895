#pragma once
// "MINERAL models": chooses the model of one mineral (or none) and edits the
// options that go with it: the liquidus corrections for pressure and for H2O
// (the P and W columns of the grid), the olivine Kd and plagioclase options
// ("Additional options") and the trace-element methods. Everything is edited
// on working copies; OK writes them into Fractionation_Models,
// SetofMineralOptions and Frac_Param.

#include <QStyledItemDelegate>

#include "core/settings.h"
#include "ui/dialog_base.h"

class QPlainTextEdit;

namespace klv {

class TModel;
class TStringGrid;

// The grid cells' marks, as item data: "Y" and "Yc" cells are filled sky
// blue, "c" cells with the button face; "c" and "Yc" cells carry the red
// correction badge (CorrectionBadgeRole true).
inline constexpr int CorrectionBadgeRole = Qt::UserRole + 1;
extern const QColor ClSkyBlue;

class TCorrectionCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

// When the melt of the sample on screen holds H2O or CO2, or the melt is held
// at the cotectic or fluid-saturated: the sample's pressure (kbar) brought
// into the range of the chosen fluid-saturation model. No message.
void BringPressureIntoFluidModelRange();

class Tfrm_models : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_models(QWidget* Parent);

    int Current_mineral = 1;
    bool Local_LT2004_Fe_in_Plag = false;
    bool Local_WL2015_forAn_in_Plag = false;
    TMineralOptions CurrentOptions;
    double Local_Kd = 0, Local_AForKd = 0, Local_BForKd = 0, Local_CForKd = 0;
    TAdditionalOlivineModel CurrentOlivineKdOptions;

    // "c" on an empty cell and "Yc" on "Y" (State true); the reverse with false.
    static void set_correction_label(TStringGrid* Sender, int ACol, int ARow, bool State);
    // The row selection (a click or double click on the grid).
    void onSelectCell(int ACol, int ARow);
    void FillAdditionalModelsMemo();

    TModel* SelectedModel() const { return selectedModel_; }

protected:
    void FormShow() override;

private:
    void Btn_Remove_ModelClick();
    void Btn_Open_additional_modelsClick();
    void Btn_OKClick();
    void ShowOptionControls();
    void RefreshCellLooks();

    TStringGrid* grid_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* additional_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    int SelectedRow = 0;
    TModel* selectedModel_ = nullptr;
    bool ModelClicked = false;
    bool ModelAssigned = false;
    bool ModelRemoved = false;
};

}  // namespace klv
