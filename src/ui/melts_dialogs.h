#pragma once
// The MELTS set-up, reachable from the "MELTS" page in developer mode:
//  - "Choose MELTS version": the version the input file is meant for; OK also
//    excludes the phases that version cannot use (earlier exclusions stay);
//  - "Choose Minerals to Exclude from Calculations": the phases the version
//    can use, checked when included;
//  - "Set values for calculation parameters": the temperature-pressure path
//    (setTP) and the oxygen-fugacity path; the other kinds of path are not
//    implemented. Its OK leaves ParametersChanged alone.
// Each edits MELTS_Param. Three dialogs of one family, in one file.

#include <array>
#include <vector>

#include "core/settings.h"
#include "ui/dialog_base.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPlainTextEdit;

namespace klv {

class TRadioGroup;

// The phases (1..41) the version cannot use.
std::vector<int> UnavailableMELTSPhases(TMELTSversion Version);

class Tfrm_MELTS_ver : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_MELTS_ver(QWidget* Parent);

protected:
    void FormShow() override;

private:
    void WriteNotes();
    void Btn_OkClick();
    TRadioGroup* RB_G_ChooseVersion = nullptr;
    QPlainTextEdit* Memo_ModelNotes = nullptr;
};

class Tfrm_MELTS_ExcludeMinerals : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_MELTS_ExcludeMinerals(QWidget* Parent);

protected:
    void FormShow() override;

private:
    void SelectAll(bool Check);
    void Btn_OkClick();
    QListWidget* ChkLBx_Minerals = nullptr;
    QCheckBox* ChkB_Select = nullptr;
    QCheckBox* ChkB_Deselect = nullptr;
};

class Tfrm_MELTS_SetParameters : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Tfrm_MELTS_SetParameters(QWidget* Parent);

    const TMELTSsetTP& Working() const { return work_; }

protected:
    void FormShow() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ChkLBx_ChooseSetClick();
    void WriteNotes(bool Show);
    void EditExit(std::size_t Index);
    void FillControls();
    void IncrementRule();
    void Btn_OkClick();

    TMELTSsetTP work_;
    TMELTSparameterSets workSet_ = TMELTSparameterSets::setTP;
    QListWidget* ChkLBx_ChooseSet = nullptr;
    std::array<QGroupBox*, 4> boxes_{};
    std::array<QLineEdit*, 8> edits_{};
    QComboBox* Cbox_Buffers = nullptr;
    QPlainTextEdit* Memo_Notes = nullptr;
};

}  // namespace klv
