#pragma once
// "Conditions for stopping calculations": the one condition at which a
// crystallisation run stops (extent of crystallisation, a mineral's
// composition, the final temperature or the melt's MgO) and its value. It
// loads itself from Frac_Param.stop_conditions when it is activated; OK
// writes the chosen condition and clears the others.

#include <array>

#include "ui/dialog_base.h"

class QRadioButton;

namespace klv {

class Tfrm_Stop_conditions : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_Stop_conditions(QWidget* Parent);

    // Clears the eight stop flags of Frac_Param.
    static void Frac_param_AllStopConditions_false();

protected:
    void FormShow() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormActivate();
    void Btn_OKClick();
    std::array<QRadioButton*, 8> radios_{};
    QLineEdit* Stop_value = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace klv
