#pragma once
// "Melt oxidation state": how the melt's Fe2/Fe3 is set (oxygen buffer,
// constant Fe2/Fe3 ratio, closed system for oxygen, or Fe2/Fe3 = A*Fo(%) + B)
// and the way to the oxidation-model and buffer dialogs, which write
// Frac_Param.fugacity themselves. The dialog loads itself at every activation
// (its showing, and the return from either sub-dialog). Cancel restores the
// models and buffer chosen before the dialog was opened, and the mode flags
// and buffer shift of the latest activation.

#include <QString>

#include "ui/dialog_base.h"

class QRadioButton;

namespace klv {

class TLinkLabel;

class Tfrm_fugacity : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_fugacity(QWidget* Parent);

    // The activation handler: loads the dialog from the record.
    void Activation();
    int ShowEventsCount() const { return FormShowEventsCount; }

protected:
    void FormShow() override;

private:
    void ShowFields();
    void _lst_oxydation_modelsClick();
    void _lst_buffers_modelsClick();
    void Btn_OKClick();
    void Btn_CancelClick();

    int FormShowEventsCount = 0;
    // Working values and snapshots.
    double A_fe3Fo = 0, B_Fe3Fo = 0, Fe2_Fe3_const = 0;
    bool snapFe3Fo = false, snapFe_ratio = false, snapFe3_separate = false, snapbuffer = false;
    double snapBufShift = 0;
    std::string snapFe, snapS, snapBuf;

    QLabel* Lbl_Current_Fe_Model = nullptr;
    QLabel* Lbl_Current_S_Model = nullptr;
    TLinkLabel* buffersLink_ = nullptr;
    QRadioButton *Oxigen_Buf = nullptr, *Fe_ratio = nullptr, *Fe3_separate = nullptr, *Fe3Fo = nullptr;
    QLineEdit *Fe2_Fe3_constEdit = nullptr, *A_Fe3FoEdit = nullptr, *B_Fe3FoEdit = nullptr;
};

}  // namespace klv
