#pragma once
// "Exclude mineral from calculations": for one phase, the limits at which a
// calculation takes it out (olivine Fo, temperature, melt MgO, the phase's
// own composition parameter), written into its entry of SetofMineralOptions.
// The opener sets Phase_number first; phases 7 to 17 have no Fo and no
// composition row.

#include <array>

#include "ui/dialog_base.h"

class QCheckBox;

namespace klv {

class TExclude_Mineral : public TSettingsDialog {
    Q_OBJECT
public:
    explicit TExclude_Mineral(QWidget* Parent);

    int Phase_number = 1;

protected:
    void FormShow() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CheckClick();
    void EditExit();
    void Btn_OKClick();

    struct TRow {
        QCheckBox* box = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* unit = nullptr;
        double min = 0, max = 100;
    };
    std::array<TRow, 4> rows_{};  // Fo, T, MgO, composition
    std::array<double, 4> limits_{};
    std::array<bool, 4> flags_{};
};

}  // namespace klv
