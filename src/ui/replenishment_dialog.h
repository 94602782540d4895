#pragma once
// "Replenishment Settings": whether the magma is recharged, by how much, how
// much melt erupts at each event and what triggers an event (one of three).
// Works on working values loaded at every showing; OK writes
// Frac_Param.replenishment, but refuses recharge without a trigger.

#include <array>

#include "core/settings.h"
#include "ui/dialog_base.h"

class QCheckBox;
class QGroupBox;
class QListWidget;

namespace klv {

class Tfrm_replenishment : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_replenishment(QWidget* Parent);

    static constexpr const char* NoTriggerText =
        "Please choose a recharge trigger if you would like to model replenishment";

protected:
    void FormShow() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void EnableRecharge(bool On);
    void ChkLBx_Recharge_TrigerClick();
    void EditExit(QLineEdit* Edit);
    void Btn_OKClick();

    TReplenishmentPrameters work_;
    QCheckBox* ChkB_do_recharge = nullptr;
    QLineEdit* Edit_recharge = nullptr;
    QLineEdit* Edit_Eruption = nullptr;
    std::array<QLineEdit*, 3> triggerEdits_{};  // Edit_Xtls, Edit_melt, Edit_MgO
    QListWidget* ChkLBx_Recharge_Triger = nullptr;
    QGroupBox* GBox_Values = nullptr;
    QList<QWidget*> rechargeControls_;
};

}  // namespace klv
