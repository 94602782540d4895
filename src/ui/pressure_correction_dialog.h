#pragma once
// "Pressure correction for the current model": a linear correction of a
// mineral model's liquidus in degrees C per kbar, the program's default of
// each mineral, and "Set Deault for all Minerals". Opened from the
// mineral-model grid (SenderName "frm_models") or from the main window's
// correction grid ("frm_main"), as the H2O dialog.

#include "core/declarations.h"
#include "ui/dialog_base.h"

class QCheckBox;

namespace klv {

// Default pressure coefficients, degrees C per kbar, by mineral 1..17.
inline constexpr RArray<double, 1, 17> PressureCorrectionDefaults{
    {5, 5, 10, 10, 10, 5, 5, 5, 0, 0, 0, 5, 5, 5, 5, 0, 0}};

class Tpressure_correction : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tpressure_correction(QWidget* Parent);

    int Current_mineral = 1;

    int showmodalWithParam(QObject* Sender, const QString& SenderName, const QString& ModelName,
                           const QString& MineralName, double P_value, bool P_set);

protected:
    void FormShow() override;

private:
    void deg_kbarExit();
    void CheckBox1Click();
    void ChkB_use_defaulClick();
    void Btn_All_DefaultClick();
    void Btn_OkClick();
    double DefaultOfMineral() const;

    QString ModelName, SenderName, MineralName;
    double P_value = 0;
    bool P_set = false;
    int PressureMineralIndex = 0;
    bool PressureDefaultForAll = false;

    QLabel* Lbl_Model_Name = nullptr;
    QLabel* Lbl_Pressure_Units = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* ChkB_use_defaul = nullptr;
    QLineEdit* deg_kbar = nullptr;
};

}  // namespace klv
