/*
 * Edits the program options and the calculation thresholds on working copies. Two tables tie each
 * check box and threshold field to a member of TOptions or TParameters, so building, loading and
 * storing are loops over them. FormShow fills the copies, eventFilter passes a field that is left
 * or confirmed with Enter to Edit_Parameters_Exit, and Btn_OkClick stores everything. Developer
 * mode, which shows the threshold area, is a working copy too (devMode_) and reaches the global
 * flag on OK.
 */
#include "ui/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/model_base.h"
#include "core/model_registry.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "ui/form_utils.h"

namespace klv {

namespace {

TFormLogTexts OptionsLog() {
    TFormLogTexts t = StandardLogTexts("frm_Options");
    t.Close = "frm_Options Cloce";
    return t;
}

// The member pointer lets one loop read and write each flag as Options.*member.
struct TFlagSpec {
    const char *name, *caption;
    bool TOptions::*member;
};
// The first two rows go above the separator fields and the rest below the buffer list, so the
// order here is the order on the form. boxes_ and flags_ share these indexes.
const std::array<TFlagSpec, 6> Flags{{
    {"ChkB_SaveDataFileName", "Save Data File Name with Parameters", &TOptions::SaveDataFileNameWithParams},
    {"ChkB_SaveDsFileName", "Save Ds File Name with Parameters", &TOptions::SaveDsFileNameWithParams},
    {"ChkB_ApplyCorrectionsToAllModels", "Apply H2O and P Corrections to All Models",
     &TOptions::ApplyCorrectionsToALLModels},
    {"ChkB_UseComponentsOnScreen", "Use Components for Screen Output", &TOptions::UseComponentsOnScreen},
    {"ChkB_OutputElementsToFiles", "Add export of elemental concentrations to files", &TOptions::OutputElementsToFiles},
    {"ChkB_OutputCumulateToFiles", "Add export of cumulus phases to files", &TOptions::OutputCumulateToFiles},
}};

// min and max are the limits used when a field is checked. The open pair formats the value when
// the form is shown, the check pair after the field was checked; LgfO2_accuracy, for one, uses 7,
// 5 and then 9, 7.
struct TThresholdSpec {
    const char *edit, *label, *caption;
    double TParameters::*member;
    double min, max;
    int openP, openD, checkP, checkD;
};
// The last two rows read by their own rules on leaving the field (below).
const std::array<TThresholdSpec, 14> Thresholds{{
    {"Edit_T_accuracy", "Lbl_T_accuracy", "T_accuracy threshold value : ", &TParameters::Taccuracy, 0.00001, 1, 7, 5,
     7, 5},
    {"Edit_Fe3accuracy", "Lbl_Fe3accuracy", "Fe3_accuracy threshold value (used for S6+ and S2- too) : ",
     &TParameters::Fe3accuracy, 0.00000001, 1, 10, 8, 10, 8},
    {"Edit_MinCompParamAccuracy", "Lbl_MinCompParamAccuracy", "MinCompParam_Accuracy value : ",
     &TParameters::MinCompParam_Accuracy, 0.00000001, 1, 10, 8, 10, 8},
    {"Edit_LargeT_error", "Lbl_LargeT_error", "Large T error threshhold value (CalcStep * value) : ",
     &TParameters::Large_T_Error_Threshold, 1000, 99999, 7, 1, 7, 1},
    {"Edit_DissolveMineral_Threshold", "Lbl_DissolveMineral_Threshold",
     "Dissolve trigger threshhold value (CalcStep * value) : ", &TParameters::DissolveTrigger_Threshhold, 100, 9999, 6,
     1, 6, 1},
    {"Edit_DeltaDissolveStep", "Lbl_DeltaDissolveStep", "Dissolve step scale factor value : ",
     &TParameters::DissolveStepScaleFactor, 0.1, 1000, 4, 1, 4, 1},
    {"Edit_OxideCalcStepScaleFactor", "Lbl_OxideCalcStepScaleFactor", "Oxide CalcStep scale factor value : ",
     &TParameters::OxideCalcStepScaleFactor, 0.01, 1, 4, 2, 4, 2},
    {"Edit_MinCompParamError_Threshold", "Lbl_MinCompParamError_Threshold", "MinCompParamError threshold value : ",
     &TParameters::MinCompParamError_Threshold, 0.000001, 1, 9, 7, 9, 7},
    {"Edit_DeltaPeritectic_CalcStep_scale_factor", "Lbl_DeltaPeritectic_CalcStep_scale_factor",
     "DeltaPeritectic_CalcStep scale factor value : ", &TParameters::DeltaPeritectic_CalcStepScaleFactor, 1, 1000, 5,
     1, 5, 1},
    {"Edit_DeltaPeritectic_CalcStep_Threshold", "Lbl_DeltaPeritectic_CalcStep_Threshold",
     "DeltaPeritectic_CalcStep threshold value : ", &TParameters::DeltaPeritectic_CalcStep_Threshold, 0.0000001, 1, 9,
     7, 9, 7},
    {"Edit_Fluid_OVerSat_Adj_factor", "Lbl_Fluid_OVerSat_Adj_factor", "Fluid OverSaturation Adjustment factor",
     &TParameters::Fluid_OVerSat_Adj_factor, 0.00000001, 1, 10, 8, 10, 8},
    {"Edit_S_Fe_exchnage_step", "Lbl_S_Fe_exchnage_step", "S-Fe oxidation exchnage step value :",
     &TParameters::S_Fe_Exchange_step, 0.00000001, 1, 10, 8, 10, 8},
    {"Edit_LgfO2_accuracy", "Lbl_LgfO2_accuracy", "Lg(fO2)_accuracy threshhold value :", &TParameters::LgfO2_accuracy,
     0.0000001, 1, 7, 5, 9, 7},
    {"Edit_Sulfide_Dissolution_Threshold_Adjustment", "Lbl_Sulfide_Dissolution_Threshold_Adjustment",
     "Sulfide_Dissolution_Threshold Adjustment:", &TParameters::Sulfide_Dissolution_Threshold_Adjustment, 0.5, 1.5, 7,
     5, 6, 4},
}};
// Index, from 0, of the Edit_S_Fe_exchnage_step row. It has to be adjusted when a row is added or
// removed above that one.
constexpr std::size_t S_Fe_Row = 11;

QString Fixed(double x, int p, int d) { return QText(FormatFixed(x, p, d)); }

// Empty text, more than one character or a character outside ASCII gives '\0', which matches no
// separator, so the callers fall back to their default.
char CharOf(const QLineEdit* e) {
    const QString t = e->text();
    return t.size() == 1 && t[0].unicode() < 128 ? static_cast<char>(t[0].unicode()) : '\0';
}

}  // namespace

TFrm_Options::TFrm_Options(QWidget* Parent)
    : TSettingsDialog(Parent, "Frm_Options", "Kelvatun Options", OptionsLog(), "Tahoma") {
    general_ = new QWidget(this);
    general_->setObjectName("Pnl_General");
    auto* gv = new QVBoxLayout(general_);
    for (std::size_t i = 0; i < Flags.size() && i < 2; ++i) {
        boxes_[i] = new QCheckBox(Flags[i].caption, general_);
        boxes_[i]->setObjectName(Flags[i].name);
        gv->addWidget(boxes_[i]);
    }
    auto* chars = new QGridLayout;
    Edit_CSV_Delimiter = NewEdit("Edit_CSV_Delimiter", ",", general_, 24);
    Edit_Decimal_Separator = NewEdit("Edit_Decimal_Separator", ".", general_, 24);
    auto* l1 = NewLabel("LbL_CSV_Delimiter", "CSV files delimiter (';' for some non-English Windows versions)", general_);
    auto* l2 = NewLabel("Lbl_Decimal_Separator", "Decimal Separator (',' for some non-English Windows versions)",
                        general_);
    for (QLabel* l : {l1, l2}) l->setWordWrap(true);
    chars->addWidget(Edit_CSV_Delimiter, 0, 0);
    chars->addWidget(l1, 0, 1);
    chars->addWidget(Edit_Decimal_Separator, 1, 0);
    chars->addWidget(l2, 1, 1);
    gv->addLayout(chars);
    gv->addWidget(NewLabel("Lbl_ReferenceBufffer", "Reference Oxygen Buffer for lg(fO2) output", general_));
    Cbox_Buffers = new QComboBox(general_);
    Cbox_Buffers->setObjectName("Cbox_Buffers");
    gv->addWidget(Cbox_Buffers);
    for (std::size_t i = 2; i < Flags.size(); ++i) {
        boxes_[i] = new QCheckBox(Flags[i].caption, general_);
        boxes_[i]->setObjectName(Flags[i].name);
        gv->addWidget(boxes_[i]);
    }
    Lbl_DeveloperMode = NewLabel("Lbl_DeveloperMode", "Enter Developer Mode", general_);
    Edit1 = NewEdit("Edit1", "EnterPassword", general_, 160);
    Edit1->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    gv->addWidget(Lbl_DeveloperMode);
    gv->addWidget(Edit1);
    // The access-code field appears on a label's click: its room is kept.
    QSizePolicy keep = Edit1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Edit1->setSizePolicy(keep);
    gv->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = NewButton("Btn_Ok", "OK", general_);
    auto* cancel = NewButton("Btn_Cancel", "Cancel", general_);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    gv->addLayout(buttons);

    developer_ = new QWidget(this);
    developer_->setObjectName("Pnl_Developer");
    auto* dg = new QGridLayout(developer_);
    dg->setVerticalSpacing(2);
    dg->setColumnStretch(0, 1);
    for (std::size_t i = 0; i < Thresholds.size(); ++i) {
        auto* l = NewLabel(Thresholds[i].label, Thresholds[i].caption, developer_);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setWordWrap(true);  // the long captions take two lines
        thresholds_[i].edit = NewEdit(Thresholds[i].edit, "", developer_, 90);
        thresholds_[i].edit->setAlignment(Qt::AlignRight);
        dg->addWidget(l, static_cast<int>(i), 0);
        dg->addWidget(thresholds_[i].edit, static_cast<int>(i), 1);
    }
    dg->setRowStretch(static_cast<int>(Thresholds.size()), 1);

    // Runs after both areas are built, because findChildren sees only fields that already exist.
    for (QLineEdit* e : findChildren<QLineEdit*>()) e->installEventFilter(this);
    // Through eventFilter a click on any of these labels acts like one on Lbl_DeveloperMode.
    for (QLabel* l : findChildren<QLabel*>())
        if (l->objectName() != "Lbl_DeltaDissolveStep") l->installEventFilter(this);
    // clicked comes from the user and not from setChecked, so filling the boxes in FormShow does
    // not write to flags_. The index is captured by value because the loop variable is gone when
    // the lambda runs.
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        connect(boxes_[i], &QCheckBox::clicked, this, [this, i](bool on) { flags_[i] = on; });
    connect(ok, &QPushButton::clicked, this, [this] { Btn_OkClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

    // The general controls take the left 399 pixels; the developer area lies to their right.
    General_ClientWidth = 399;
    Developer_ClientWidth = 800;
    // As tall as the taller of the two areas needs at the running font.
    auto needed = [](QWidget* area, int width) {
        QLayout* l = area->layout();
        return l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
    };
    generalHeight_ = needed(general_, General_ClientWidth);
    // The developer area gets the remaining 800 - 399 = 401 pixels.
    const int Height = std::max(generalHeight_, needed(developer_, Developer_ClientWidth - General_ClientWidth));
    developerHeight_ = Height;
    general_->setGeometry(0, 0, General_ClientWidth, Height);
    developer_->setGeometry(General_ClientWidth, 0, Developer_ClientWidth - General_ClientWidth, Height);
    Lbl_DeveloperMode->setVisible(DeveloperMode);
    Edit1->setVisible(DeveloperMode);
    // A null BufferModels ends the loop before count() is called and leaves the list empty.
    for (int i = 0; BufferModels && i < BufferModels->count(); ++i)
        if (const TBaseModel* b = BufferModels->getItemByIndex(i)) Cbox_Buffers->addItem(QText(b->name));
    SetClientWidth(General_ClientWidth);
    FinishCreate();
}

// The width doubles as the mode: 800 is above 399 and shows the developer area, 399 itself hides
// it. Both heights must have been computed before the first call.
void TFrm_Options::SetClientWidth(int Width) {
    // The general state is only as tall as its own controls need.
    const bool developer = Width > General_ClientWidth;
    setFixedSize(Width, developer ? developerHeight_ : generalHeight_);
    general_->resize(General_ClientWidth, developer ? developerHeight_ : generalHeight_);
    developer_->setVisible(developer);
}

// Reloads each copy from the global state, so edits from an earlier showing that was cancelled are
// dropped.
void TFrm_Options::FormShow() {
    const bool dev = DeveloperMode;
    Lbl_DeveloperMode->setText(dev ? "Exit Developer Mode" : "Enter Developer Mode");
    SetClientWidth(dev ? Developer_ClientWidth : General_ClientWidth);
    for (std::size_t i = 0; i < Flags.size(); ++i) {
        flags_[i] = Options.*(Flags[i].member);
        SetCheckedSilently(boxes_[i], flags_[i]);
    }
    // A stored name that names no buffer is shown as it is, with no item
    // chosen, and OK keeps it unless the user picks a buffer.
    buffer_ = QText(Options.ReferenceBuffer);
    // findText gives -1 for an unknown name. That index clears the choice, which lets the
    // placeholder text show.
    const int index = Cbox_Buffers->findText(buffer_);
    Cbox_Buffers->setPlaceholderText(index >= 0 ? QString() : buffer_);
    Cbox_Buffers->setCurrentIndex(index);
    Edit1->hide();
    devMode_ = dev;
    csv_ = Options.CSV_Delimiter;
    separator_ = Options.DecimalSeparator;
    Edit_CSV_Delimiter->setText(QString(QChar(csv_)));
    Edit_Decimal_Separator->setText(QString(QChar(separator_)));
    for (std::size_t i = 0; i < Thresholds.size(); ++i) {
        // The copy holds the stored value in full while the field shows a formatted one. A field
        // that is never entered is therefore written back on OK without rounding.
        thresholds_[i].work = Frac_Param.*(Thresholds[i].member);
        thresholds_[i].edit->setText(Fixed(thresholds_[i].work, Thresholds[i].openP, Thresholds[i].openD));
    }
}

// Enter is consumed with true, so that it confirms the field and does not go on to the dialog,
// where it could press a default button. Leaving a field and clicking a label are still handled as
// usual afterwards.
bool TFrm_Options::eventFilter(QObject* Watched, QEvent* Event) {
    if (auto* label = qobject_cast<QLabel*>(Watched); label && Event->type() == QEvent::MouseButtonRelease) {
        Lbl_DeveloperModeClick();
        return false;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(Watched)) {
        const bool enter = Event->type() == QEvent::KeyPress &&
                           (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Return ||
                            static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Enter);
        // Leaving the code field does not check it; that takes Enter, or OK while the field is
        // visible.
        if (edit == Edit1) {
            if (enter) {
                Edit1Enter(true);
                return true;
            }
        } else if (enter) {
            Edit_Parameters_Exit(edit, true);
            return true;
        } else if (Event->type() == QEvent::FocusOut) {
            Edit_Parameters_Exit(edit, false);
        }
    }
    return TSettingsDialog::eventFilter(Watched, Event);
}

// Checks one field, stores the result in its working copy and writes it back to the field, so that
// the user sees the value in force. Enter tells the key from leaving the field, which matters only
// for the S_Fe_Row threshold.
void TFrm_Options::Edit_Parameters_Exit(QLineEdit* Edit, bool Enter) {
    if (Edit == Edit_CSV_Delimiter) {
        const char c = CharOf(Edit);
        // Anything but a single ',' or ';' becomes ',': both ";;" and an empty field do.
        csv_ = (c == ',' || c == ';') ? c : ',';
        Edit->setText(QString(QChar(csv_)));
        return;
    }
    if (Edit == Edit_Decimal_Separator) {
        const char c = CharOf(Edit);
        // Here the fallback is '.'.
        separator_ = (c == ',' || c == '.') ? c : '.';
        Edit->setText(QString(QChar(separator_)));
        return;
    }
    for (std::size_t i = 0; i < Thresholds.size(); ++i) {
        if (Edit != thresholds_[i].edit) continue;
        const TThresholdSpec& s = Thresholds[i];
        double min = s.min;
        int p = s.checkP, d = s.checkD;
        // Leaving this field allows a minimum ten times smaller than the table's and shows one
        // decimal more. 0.000000005 is within the limits when the field is left, but below the
        // minimum on Enter.
        if (i == S_Fe_Row && !Enter) {
            min = 0.000000001;
            p = 11;
            d = 9;
        }
        thresholds_[i].work = EditValue(Edit, min, s.max);
        Edit->setText(Fixed(thresholds_[i].work, p, d));
    }
}

// The label's text serves as the state, so the texts set in FormShow and Edit1Enter must match
// this one exactly. Leaving developer mode narrows the form at once, but the global flag changes
// only on OK.
void TFrm_Options::Lbl_DeveloperModeClick() {
    if (Lbl_DeveloperMode->text() == "Enter Developer Mode") {
        Edit1->show();
        Edit1->setFocus();
    } else {
        Lbl_DeveloperMode->setText("Enter Developer Mode");
        devMode_ = false;
        SetClientWidth(General_ClientWidth);
    }
}

// Resize is true for the Enter key; OK passes false, since the form closes right after.
void TFrm_Options::Edit1Enter(bool Resize) {
    if (DeveloperAccessCodeMatches(Edit1->text().toStdString())) {
        devMode_ = true;
        Lbl_DeveloperMode->setText("Exit Developer Mode");
        Edit1->hide();
        if (Resize) SetClientWidth(Developer_ClientWidth);
    }
    // Runs whether or not the code matched, so what was typed does not stay in the field.
    Edit1->setText("Developer Password");
}

// The order matters: the field being edited is checked first, then the separators, and only then
// is global state written. A refusal therefore leaves all stored options unchanged.
void TFrm_Options::Btn_OkClick() {
    // An edit still being typed in counts as left.
    if (auto* edit = qobject_cast<QLineEdit*>(focusWidget()); edit && edit != Edit1) Edit_Parameters_Exit(edit, false);
    // A comma cannot be both delimiter and decimal separator. ';' with ',' and ',' with '.' pass.
    // The test needs the values as corrected by the call above.
    if (csv_ == ',' && separator_ == ',') {
        ShowInformationBox(this, SameSeparatorsText);
        return;
    }
    // A code typed without Enter still counts, and it must be checked before devMode_ is used
    // below.
    if (Edit1->isVisible()) Edit1Enter(false);
    // The debug pane comes and goes with developer mode.
    if (devMode_)
        DebugOutput = true;
    else if (DeveloperMode)
        DebugOutput = false;
    // Written after the test above, which needs the former value: debug output is switched off
    // only when developer mode was on and is now left. If it was off and stays off, DebugOutput
    // keeps its value.
    DeveloperMode = devMode_;
    for (std::size_t i = 0; i < Flags.size(); ++i) Options.*(Flags[i].member) = flags_[i];
    Options.CSV_Delimiter = csv_;
    Options.DecimalSeparator = separator_;
    Options.ReferenceBuffer =
        (Cbox_Buffers->currentIndex() >= 0 ? Cbox_Buffers->currentText() : buffer_).toStdString();
    // All thresholds are stored, whether or not the developer area was shown; untouched ones get
    // back the value they were loaded with.
    for (std::size_t i = 0; i < Thresholds.size(); ++i) Frac_Param.*(Thresholds[i].member) = thresholds_[i].work;
    ParametersChanged = true;
    accept();
}

}  // namespace klv
