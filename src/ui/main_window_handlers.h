#pragma once
// The main window's tab handlers: the numeric edits (read with their limits
// when left), the check boxes, radio groups and check lists that write a
// setting at once, the model grids, the model tree, and the links that open
// the settings dialogs. Created once with the dialogs; owned by the window.

#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidgetItem;

namespace klv {

class Tfrm_main;
class TStringGrid;

class TMainWindowHandlers : public QObject {
    Q_OBJECT
public:
    explicit TMainWindowHandlers(Tfrm_main& Window);

    // ---- dialog launchers ----
    void Adv_fugacity();
    void SelectOxydationsState();
    void SelectBuffers();
    void Lbl_SelectSaturationModelsClick();
    void density_model_2Click();
    void viscosity_model_2Click();
    void diffusion_modelClick(QLabel* Sender);
    void Condition_1Click();
    void Pressure_advClick();
    void Ol_melt_modelClick();
    void SelectModels(TStringGrid* Grid);
    void Mineral_exclude(QLabel* Sender);
    void LMA_Corr_GridClick(int ACol, int ARow);

    // ---- edits and switches ----
    void PressureChange(QLineEdit* Edit);
    void CotecticClick(bool Checked);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ConnectLaunchers();
    void ConnectEdits();
    void ConnectSwitches();
    // Focus to the active page, so that an edit being typed in stores its value.
    void FocusActivePage();
    // Opens the dialog of that objectName when the program has it, with the
    // four steps; ClearFlag false: ParametersChanged untouched, re-render with False.
    void OpenNamedDialog(const QString& Name, bool ClearFlag = true, bool Focus = true);
    void EditExit(QLineEdit* Edit);
    void NormListCheck(QListWidgetItem* Item);
    void DiagramListCheck();
    void SelectAllModels(bool Select);
    void TreeClick();

    Tfrm_main& w_;
};

}  // namespace klv
