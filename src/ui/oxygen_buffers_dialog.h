#pragma once
// "Oxygen Buffers": the buffer of BufferModels and its shift in log units; OK
// also switches the redox mode to the buffer. With the buffer "Fe3=0" the
// shift is set to 0 as soon as the dialog is shown.

#include "ui/dialog_base.h"

class QListWidget;

namespace klv {

class Tfrm_oxygen_buffers : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_oxygen_buffers(QWidget* Parent);

protected:
    void FormShow() override;

private:
    void Btn_OKClick();
    QListWidget* lst_buffers = nullptr;
    QLineEdit* Edit1 = nullptr;
};

}  // namespace klv
