#pragma once
// "Additional Options", opened from the mineral-model dialog: for olivine,
// whether an olivine-melt Fe-Mg exchange Kd gives the Fo content (ticking the
// box opens "Choose Kd model"); for plagioclase, the Lundgaard & Tegner 2004
// Fe content and the Waters & Lange 2015 An content. It works on the working
// copies of the mineral-model dialog and hands them back on OK.

#include "core/settings.h"
#include "ui/dialog_base.h"

class QCheckBox;

namespace klv {

class Tfrm_additional_models : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_additional_models(QWidget* Parent);

    int Current_Mineral = 1;
    double Local_Kd = 0, Local_AForKd = 0, Local_BForKd = 0, Local_CForKd = 0;
    TAdditionalOlivineModel CurrentOlivineKdOptions;

    int ShowModalWithParam(QObject* Sender, const QString& ModelName);

    void Kd_checkboxClick();

protected:
    void FormShow() override;

private:
    void Btn_OKClick();

    QString AdditionalModelName;
    bool LT2004_Fe_in_Plag = false;
    bool WL2015_forAn_in_Plag = false;
    QLabel* Lbl_Olivine = nullptr;
    QLabel* Lbl_Kd_checkbox = nullptr;
    QLabel* Lbl_Plagioclase = nullptr;
    QLabel* Lbl_Fe_in_Plag_CBox = nullptr;
    QLabel* Lbl_An_WL2015_Cbox = nullptr;
    QCheckBox* Kd_checkbox = nullptr;
    QCheckBox* CBox_Fe_Plag = nullptr;
    QCheckBox* Cbox_An_WL2015 = nullptr;
};

}  // namespace klv
