#pragma once
// "Pressure settings": the pressure path of the sample on screen: constant,
// a gradient with temperature (bar per degree), or up to five pressure steps
// against the extent of crystallisation. It edits a working copy of the
// sample's pressure settings, handed over by ShowModalWithParam; OK writes
// it into Default_Assemblage.Parameters.pressure.
//
// A step row whose extent is 0 is unused: its cells are shown empty, so that
// the steps of another sample never come back with this one. Pressures are
// kept at 0.001 kbar or more, as the constant pressure is.

#include "core/declarations.h"
#include "ui/dialog_base.h"

class QRadioButton;

namespace klv {

class TStringGrid;

class Tfrm_pressure : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_pressure(QWidget* Parent);

    // Copies the settings into the working copy and shows the dialog modally.
    int ShowModalWithParam(QObject* Sender, const TPressureSettings& PressureSetting);

    const TPressureSettings& Working() const { return work_; }

protected:
    void FormShow() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowSteps();
    void ModeClick(bool Grad, bool Step);
    void Pressure_constExit();
    void dPdT_EditExit();
    void Pressure_step_GridExit();
    void Btn_OKClick();

    TPressureSettings work_;
    QRadioButton* Pressure_const_check = nullptr;
    QRadioButton* dPdT_check = nullptr;
    QRadioButton* pressure_steps_check = nullptr;
    QLineEdit* Pressure_const = nullptr;
    QLineEdit* dPdT_Edit = nullptr;
    TStringGrid* Pressure_step_Grid = nullptr;
    bool filling_ = false;
};

}  // namespace klv
