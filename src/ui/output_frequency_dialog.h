#pragma once
// "Conditions for output frequency during calculations": which quantities a
// crystallisation run watches for its intermediate output, and the change of
// each that triggers one. A click on a check box writes its flag into
// Frac_Param.output_conditions at once (Cancel keeps it); the intervals are
// written by OK, for the checked rows.

#include <array>

#include "ui/dialog_base.h"

class QCheckBox;

namespace klv {

class TIntermediate_output : public TSettingsDialog {
    Q_OBJECT
public:
    explicit TIntermediate_output(QWidget* Parent);

protected:
    void FormShow() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TRowControls {
        QCheckBox* box = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* unit = nullptr;
        double work = 0;
    };
    void ShowRows();
    void CheckClick(std::size_t Row, bool Checked);
    void EditExit(std::size_t Row);
    void Btn_OKClick();

    std::array<TRowControls, 7> rows_;
    QPushButton* ok_ = nullptr;
};

}  // namespace klv
