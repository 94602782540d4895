#pragma once
// "Melt Saturation Models": one model each for sulfide, sulfate, fluid,
// zircon and apatite saturation, from single-choice check lists of whatever
// MeltSaturationModels holds. OK also keeps the fluid, zircon and apatite
// phases and the fluid phase's trace methods in step with the choice.

#include "ui/dialog_base.h"

class QListWidget;

namespace klv {

class Tfrm_saturation : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_saturation(QWidget* Parent);

protected:
    void FormShow() override;

private:
    void Bth_OKClick();
    QListWidget *ChkLBx_S_Models = nullptr, *ChkLBx_SO3_Models = nullptr, *ChkLBx_Fluid_Models = nullptr,
                *ChkLBx_Zircon_Models = nullptr, *ChkLBx_Apatite_Models = nullptr;
    QList<QLabel*> headings_;
};

}  // namespace klv
