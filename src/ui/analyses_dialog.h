#pragma once
// "Select analysis": the samples of the data file in a read-only grid; a
// double-click on a row makes that sample the one on screen. Opening it
// selects the volatiles and trace elements the data file has columns for;
// closing it (whether or not a sample was taken) selects them again from the
// melt on screen, and redraws the main window.
//
// On the "Olivine MI" page (AnalysisPickMode 3) the grid also shows the host
// olivine's Fo and the final FeO of each inclusion.

#include "ui/dialog_base.h"

namespace klv {

class TStringGrid;

class Tfrm_analyses : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_analyses(QWidget* Parent);

    void AnalyseGridDblClick();
    void done(int Result) override;

protected:
    void FormShow() override;
    void resizeEvent(QResizeEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    static bool InclusionLayout();
    void FormResize();
    // The client width the resize rule gives for the columns selected now.
    static int ClientWidthRule();
    // The widest client area the screen holds.
    int AvailableWidth() const;
    // Centres the picker on the main window, inside the screen.
    void PlaceOnScreen();

    TStringGrid* AnalyseGrid = nullptr;
    bool closing_ = false;
    bool resizing_ = false;  // closed by its close box: the Close line is written already
};

}  // namespace klv
