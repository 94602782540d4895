#pragma once
// The melt-property model dialogs: "Models for viscosity", "Density models"
// and "Fe-Mg olivine diffusion models". Each is one radio group filled at its
// first showing; OK maps the chosen item's text to the model's value in
// Frac_Param.

#include <functional>
#include <utility>
#include <vector>

#include "ui/dialog_base.h"

namespace klv {

class TRadioGroup;

class TPropertyModelDialog : public TSettingsDialog {
    Q_OBJECT
public:
    // The items: stored caption and the value's ordinal.
    using TItems = std::vector<std::pair<QString, int>>;
    TPropertyModelDialog(QWidget* Parent, const QString& Instance, const QString& Caption, TFormLogTexts Log,
                         const QString& GroupName, const QString& GroupCaption, TItems Items, int MinItemsBeforeFill,
                         std::function<int()> Get, std::function<void(int)> Set);

    TRadioGroup* Group() const { return group_; }

protected:
    void FormShow() override;

private:
    void Btn_OKClick();
    TRadioGroup* group_;
    TItems items_;
    int fillBelow_;
    std::function<int()> get_;
    std::function<void(int)> set_;
};

class Tfrm_viscosity : public TPropertyModelDialog {
    Q_OBJECT
public:
    explicit Tfrm_viscosity(QWidget* Parent);
};

class Tfrm_density : public TPropertyModelDialog {
    Q_OBJECT
public:
    explicit Tfrm_density(QWidget* Parent);
};

class Tfrm_FeMg_Ol_diffusion : public TPropertyModelDialog {
    Q_OBJECT
public:
    explicit Tfrm_FeMg_Ol_diffusion(QWidget* Parent);
    // Shows the dialog; afterwards (whatever closed it) the label shows the
    // selected item.
    void selectModel(QLabel* Sender);
};

}  // namespace klv
