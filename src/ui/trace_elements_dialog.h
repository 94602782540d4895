#pragma once
// "Volatile and Trace Elements": the melt's volatile and trace-element
// contents in a two-column grid (H2O in wt%, the rest in ppm). OK stores them
// in the melt on screen and selects the volatiles and trace elements it
// holds; "Set all to 0" empties both selections at once.

#include "ui/dialog_base.h"

namespace klv {

class TStringGrid;

class TTraceElementsForm : public TSettingsDialog {
    Q_OBJECT
public:
    explicit TTraceElementsForm(QWidget* Parent);

    // Fills the grid from the melt on screen.
    void Set_elements_Table();

protected:
    void FormShow() override { Set_elements_Table(); }

private:
    void trace_elementsSetEditText(int ACol, int ARow);
    void Reset_tracesClick();
    void Btn_OKClick();

    TStringGrid* trace_elements = nullptr;
    bool filling_ = false;
};

}  // namespace klv
