#pragma once
// "Melt Oxidation State Models": one Fe-oxidation and one S-oxidation model of
// MeltOxidationModels, each chosen in a single-choice check list. OK writes
// Frac_Param.fugacity and sets ParametersChanged, also when the dialog is
// opened from "Melt oxidation state".

#include "ui/dialog_base.h"

class QListWidget;

namespace klv {

// Makes a check list single-choice: the item the user checked or unchecked
// becomes the only checked one.
void MakeSingleChoice(QListWidget* List);

class Tfrm_oxidation_state : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_oxidation_state(QWidget* Parent);

protected:
    void FormShow() override;

private:
    void Bth_OKClick();
    QListWidget* ChkLBx_Fe_Models = nullptr;
    QListWidget* ChkLBx_S_Models = nullptr;
    QLabel* Lbl_Fe_Models = nullptr;
    QLabel* Lbl_S_Models = nullptr;
};

}  // namespace klv
