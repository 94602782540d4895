#pragma once
// "Set D Values": the partition coefficient and the method of every phase
// (columns) and element (rows: the volatiles, then the trace elements), with
// the chosen mineral models the method "Model" refers to. It works on copies
// of the three tables; OK writes them back, Cancel keeps the current ones.
// Cells that a trace partition model covers are highlighted; a click on one
// opens a panel to type a D or choose a model. D-value sets are loaded from
// and saved to files here too.

#include <QSet>
#include <QPair>

#include "files/dvalue_file.h"
#include "files/parameter_file.h"
#include "ui/dialog_base.h"

class QCheckBox;
class QFrame;

namespace klv {

class TStringGrid;

class TSetKd_Form : public TSettingsDialog {
    Q_OBJECT
public:
    explicit TSetKd_Form(QWidget* Parent);
    ~TSetKd_Form() override;

    // Copies the current settings into the working copies and fills the grid.
    void Set_D_Table();

    // The grid row of an element 1..51, and the element of a row 1..51.
    static int RowOfElement(int Element);
    static int ElementOfRow(int Row);
    bool Highlighted(int Col, int Row) const { return FHighlightedCells.contains({Col, Row}); }
    bool DsModified() const { return dsModified_; }

    void trace_elementsClick();
    void Btn_OKClick();

protected:
    void FormShow() override { Set_D_Table(); }
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QString CellText(int Phase, int Element) const;
    void FillCells();
    void Kd_valueChange();
    void TraceStringGridClick();
    bool KeyPress(QLineEdit* Editor, QKeyEvent* Key);
    void Btn_Set_D_To_0Click();
    void Load_KdClick();
    void SaveSetClick();
    void SetDLabel(const QString& Text);
    // The grid into the working copies (Save) or the settings (OK).
    void TakeCells(TD_Methods& Methods, TD_Values& D, bool Report);

    TStringGrid* trace_elements = nullptr;
    QFrame* TraceSet = nullptr;
    QLabel* STLabel = nullptr;
    QLineEdit* Kd_value = nullptr;
    TStringGrid* TraceStringGrid = nullptr;
    QCheckBox* ChkBx_AllElements = nullptr;
    QSet<QPair<int, int>> FHighlightedCells;

    TD_Methods WorkMethods{};
    TD_Values WorkDValues{};
    TFractionationModels WorkModels{};
    int CurrentCol = 0;
    int CurrentRow = 0;
    bool dsModified_ = false;
    QString DSetFileName;
    QString dir_;
    TDTableRefresh previousRefresh_;
    TLabelSetter previousLabel_;
};

}  // namespace klv
