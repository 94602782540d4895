#pragma once
// "Kelvatun Options": the program options not tied to one calculation (what
// the parameter and result files carry, the CSV delimiter and decimal
// separator, the reference oxygen buffer) and, in developer mode, fourteen
// accuracy and step thresholds of the calculation. Everything is edited on
// working copies taken at showing and written by OK.
//
// Developer mode is switched here only. Clicking a label of the general area
// shows the access-code field; the code is the one configured in the
// environment (KELVATUN_DEVELOPER_CODE): without one, no text opens developer
// mode. Clicking a label in developer mode leaves it. The change reaches the
// program on OK.
//
// A comma as both the CSV delimiter and the decimal separator would split
// every number of the result files: OK refuses that pair with a message.

#include <array>

#include "core/settings.h"
#include "ui/dialog_base.h"

class QCheckBox;
class QComboBox;

namespace klv {

class TFrm_Options : public TSettingsDialog {
    Q_OBJECT
public:
    explicit TFrm_Options(QWidget* Parent);

    static constexpr const char* SameSeparatorsText =
        "The CSV files delimiter and the decimal separator cannot both be \",\". Choose \";\" as the delimiter or "
        "\".\" as the decimal separator.";

    // The local developer-mode flag (written to DeveloperMode by OK).
    bool WorkingDeveloperMode() const { return devMode_; }

protected:
    void FormShow() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TThreshold {
        QLineEdit* edit = nullptr;
        double work = 0;
    };
    void SetClientWidth(int Width);
    void Edit_Parameters_Exit(QLineEdit* Edit, bool Enter);
    void Lbl_DeveloperModeClick();
    // The access-code check on Enter; Resize false: as OK runs it.
    void Edit1Enter(bool Resize);
    void Btn_OkClick();

    int Developer_ClientWidth = 0;
    int General_ClientWidth = 0;
    bool devMode_ = false;
    std::array<QCheckBox*, 6> boxes_{};
    std::array<bool, 6> flags_{};
    char csv_ = ',';
    char separator_ = '.';
    QString buffer_;
    int generalHeight_ = 0, developerHeight_ = 0;  // the form's height in each state  // the stored reference buffer, kept when no item is chosen
    QLineEdit* Edit_CSV_Delimiter = nullptr;
    QLineEdit* Edit_Decimal_Separator = nullptr;
    QComboBox* Cbox_Buffers = nullptr;
    QLabel* Lbl_DeveloperMode = nullptr;
    QLineEdit* Edit1 = nullptr;
    QWidget* general_ = nullptr;
    QWidget* developer_ = nullptr;
    std::array<TThreshold, 14> thresholds_{};
};

}  // namespace klv
