#pragma once
// "Choose Kd model", opened when the Kd box of "Additional Options" is
// ticked: the olivine-melt Fe-Mg Kd as a constant, as
// Ln(Kd) = A/T(K) + B*P(kbar)/T(K) + C, by Sobolev & Danyushevsky 1994 or by
// Toplis 2005. It writes into the working copies of "Additional Options";
// Cancel switches the Kd option off. Its radio buttons keep the choice of the
// last showing.
//
// TKd_choice is created with the other dialogs and never shown.

#include "ui/dialog_base.h"

class QRadioButton;

namespace klv {

class Tfrm_Kd : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_Kd(QWidget* Parent);

    int ShowModalWithParam(QObject* Sender, const QString& ModelName);

protected:
    void FormShow() override;

private:
    void Btn_OKClick();
    void Btn_CancelClick();

    QString KdModelName;
    QLabel* Lbl_Model_Name = nullptr;
    QRadioButton* Kd_const = nullptr;
    QRadioButton* Kd_equation = nullptr;
    QRadioButton* SD94 = nullptr;
    QRadioButton* Toplis05 = nullptr;
    QLabel *Kd_label = nullptr, *Kd_A_label = nullptr, *Kd_B_label = nullptr, *Kd_C_label = nullptr;
    QLineEdit *Kd_value = nullptr, *Kd_A = nullptr, *Kd_B = nullptr, *Kd_C = nullptr;
};

class TKd_choice : public TSettingsDialog {
    Q_OBJECT
public:
    explicit TKd_choice(QWidget* Parent);
};

}  // namespace klv
