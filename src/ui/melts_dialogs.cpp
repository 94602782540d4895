/*
 * Edits the MELTS settings held in MELTS_Param through three dialogs built on one pattern: the
 * constructor creates the widgets and connects them, FormShow fills them from MELTS_Param, and the
 * OK handler writes the choices back and accepts. One table of phases per version links the first
 * two dialogs: confirming a version excludes its phases, and the mineral list leaves them out. The
 * mineral list, the notes and the final temperature limit of the parameter dialog read the stored
 * version, so a new version counts there only once it has been confirmed. The parameter dialog
 * edits a working copy, because its fields correct one another while the user types.
 */
#include "ui/melts_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "core/number_utils.h"
#include "core/program_state.h"
#include "program/settings_rules.h"
#include "ui/form_utils.h"
#include "ui/widgets.h"

namespace klv {

// Phase numbers count from 1, like the indexes of MELTSmineralsExcluded. The result has 11 entries
// for pMELTS (30 and 32 to 41), 10 for rhyolite-MELTS 1.0.2 (32 to 41) and one (31) for 1.1.0 and
// 1.2.0. The names listed in Tfrm_MELTS_ver::WriteNotes are separate text with the same counts, so
// change both together.
std::vector<int> UnavailableMELTSPhases(TMELTSversion Version) {
    std::vector<int> phases;
    switch (Version) {
        case TMELTSversion::pMELTS_5_6_1:
            phases.push_back(30);
            // pMELTS lacks everything that 1.0.2 lacks and phase 30 as well, hence the deliberate
            // fall into the next case.
            [[fallthrough]];
        case TMELTSversion::rhyolite_MELTS_1_0_2:
            for (int i = 32; i <= 41; ++i) phases.push_back(i);
            break;
        case TMELTSversion::rhyolite_MELTS_1_1_0:
        case TMELTSversion::rhyolite_MELTS_1_2_0:
            phases.push_back(31);
            break;
    }
    return phases;
}

namespace {

// Builds the version's list anew for each question and scans it; with at most 11 entries that
// costs little.
bool Unavailable(TMELTSversion version, int phase) {
    for (int p : UnavailableMELTSPhases(version))
        if (p == phase) return true;
    return false;
}

// Hands both buttons back through the reference parameters. Cancel is connected here because it
// does the same in each dialog, while the caller must connect OK to its own handler. The returned
// layout has no parent yet: the caller's addLayout takes it over.
QHBoxLayout* OkCancel(TSettingsDialog* d, QPushButton*& ok, QPushButton*& cancel, QWidget* parent) {
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    ok = new QPushButton("Ok", parent);
    ok->setObjectName("Btn_Ok");
    // Without this, QDialog would make the button an automatic default, and Enter pressed in a
    // field could close the dialog.
    ok->setAutoDefault(false);
    cancel = new QPushButton("Cancel", parent);
    cancel->setObjectName("Btn_Cancel");
    cancel->setAutoDefault(false);
    h->addWidget(ok);
    h->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    return h;
}

// The picture beside the version list: a stylised temperature-pressure path.
QPixmap VersionPicture() {
    QPixmap pm(120, 150);
    pm.fill(QColor(245, 245, 238));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.drawRect(12, 10, 100, 120);
    QLinearGradient melt(12, 10, 112, 130);
    melt.setColorAt(0, QColor(230, 120, 60));
    melt.setColorAt(1, QColor(250, 220, 140));
    p.setBrush(melt);
    p.setPen(Qt::NoPen);
    // The corners lie one pixel inside the frame drawn above (x from 12 to 112, y from 10 to 130),
    // so the fill leaves its outline visible. No pen is set, as an outline of the polygon would
    // run along the frame.
    p.drawPolygon(QPolygon({QPoint(13, 11), QPoint(111, 11), QPoint(111, 60), QPoint(13, 110)}));
    p.setPen(QPen(QColor(40, 60, 140), 2));
    p.drawLine(25, 120, 100, 25);
    p.setPen(QColor(40, 40, 40));
    QFont f = p.font();
    // A size in pixels keeps the caption within its strip of 16 pixels below the frame, whatever
    // the screen's resolution.
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(QRect(0, 132, 120, 16), Qt::AlignCenter, "T - P");
    return pm;
}

}  // namespace

// ---- version ------------------------------------------------------------------------

Tfrm_MELTS_ver::Tfrm_MELTS_ver(QWidget* Parent)
    : TSettingsDialog(Parent, "frm_MELTS_ver", "Choose MELTS version", StandardLogTexts("frm_MELTS_ver"), "Tahoma") {
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    RB_G_ChooseVersion = new TRadioGroup("RB_G_ChooseVersion", "Choose MELTS version", this);
    QFont bold = RB_G_ChooseVersion->font();
    bold.setBold(true);
    RB_G_ChooseVersion->setFont(bold);
    RB_G_ChooseVersion->setMinimumWidth(200);
    auto* picture = new QLabel(this);
    picture->setObjectName("Img_MELTS_v");
    picture->setPixmap(VersionPicture());
    top->addWidget(RB_G_ChooseVersion);
    top->addWidget(picture);
    v->addLayout(top);
    Memo_ModelNotes = new QPlainTextEdit(this);
    Memo_ModelNotes->setObjectName("Memo_ModelNotes");
    Memo_ModelNotes->setReadOnly(true);
    Memo_ModelNotes->setFixedSize(360, 190);
    v->addWidget(Memo_ModelNotes);
    QPushButton *ok, *cancel;
    v->addLayout(OkCancel(this, ok, cancel, this));
    v->setSizeConstraint(QLayout::SetFixedSize);
    // Each click rewrites the notes for the version just picked; nothing is stored until OK.
    connect(RB_G_ChooseVersion, &TRadioGroup::clicked, this, [this] { WriteNotes(); });
    connect(ok, &QPushButton::clicked, this, [this] { Btn_OkClick(); });
    FinishCreate();
}

// The captions are added only while the group has fewer than four, so showing the dialog again
// does not duplicate them. Their order must follow the ordinals of TMELTSversion, because the
// stored version is cast straight to a button index. Their wording must equal MELTSVersionText,
// because OK finds the version by its text.
void Tfrm_MELTS_ver::FormShow() {
    if (RB_G_ChooseVersion->Count() < 4)
        for (const char* item :
             {"pMELTS v. 5.6.1", "rhyolite-MELTS v. 1.0.2", "rhyolite-MELTS v. 1.1.0", "rhyolite-MELTS v. 1.2.0"})
            RB_G_ChooseVersion->AddItem(item);
    RB_G_ChooseVersion->SetItemIndex(static_cast<int>(MELTS_Param.MELTS_Version));
    WriteNotes();
}

// Describes the selected button, not the version in MELTS_Param, so the user can compare versions
// before confirming one. Index 0 is pMELTS and 1 is rhyolite-MELTS 1.0.2; any other index gets the
// text shared by 1.1.0 and 1.2.0.
void Tfrm_MELTS_ver::WriteNotes() {
    const int item = RB_G_ChooseVersion->ItemIndex();
    const char* elements = item == 0   ? "SiO2, TiO2, Al2O3, Fe2O3, Cr2O3, FeO, MgO, CaO, Na2O, K2O, P2O5, H2O"
                           : item == 1 ? "SiO2, TiO2, Al2O3, Fe2O3, Cr2O3, FeO, MnO, MgO, NiO, CoO, CaO, Na2O, K2O, P2O5, H2O"
                                       : "SiO2, TiO2, Al2O3, Fe2O3, Cr2O3, FeO, MnO, MgO, NiO, CoO, CaO, Na2O, K2O, "
                                         "P2O5, H2O, CO2";
    const char* phases = item == 0 ? "aragonite, calcite, diamond, dolomite, CO2-bearing fluid, graphite, magnesite, "
                                     "siderite, sillimanite, spurrite, tilleyite"
                         : item == 1 ? "aragonite, calcite, diamond, dolomite, CO2-bearing fluid, graphite, magnesite, "
                                       "siderite, spurrite, tilleyite"
                                     : "water";
    const QStringList lines{"Element List:",
                            elements,
                            "",
                            "Unavailable phases:",
                            phases,
                            "",
                            "Applicable Pressure range:",
                            item == 0 ? "1 - 40 Kbar" : "1 bar - 20 Kbar",
                            "",
                            "Applicable Temperature range:",
                            item == 0 ? "500 - 2500 oC" : "500 - 2000 oC"};
    Memo_ModelNotes->setPlainText(lines.join('\n'));
}

// Looks the version up by caption, comparing the selected text with that of each enumerator. If
// none matches, the stored version and the exclusions stay as they were, but the dialog still
// reports a change and closes.
void Tfrm_MELTS_ver::Btn_OkClick() {
    const QString chosen = RB_G_ChooseVersion->ItemText(RB_G_ChooseVersion->ItemIndex());
    for (int k = 0; k < EnumCount<TMELTSversion>(); ++k) {
        const auto version = *EnumFromOrdinal<TMELTSversion>(k);
        if (QText(MELTSVersionText(version)) != chosen) continue;
        MELTS_Param.MELTS_Version = version;
        // Flags are only set here, never cleared. Going from pMELTS to rhyolite-MELTS 1.2.0 adds
        // phase 31 but leaves 30 and 32 to 41 excluded until they are checked again in the mineral
        // list.
        for (int phase : UnavailableMELTSPhases(version)) MELTS_Param.MELTSmineralsExcluded[phase] = true;
    }
    ParametersChanged = true;
    accept();
}

// ---- excluded minerals ------------------------------------------------------------------

Tfrm_MELTS_ExcludeMinerals::Tfrm_MELTS_ExcludeMinerals(QWidget* Parent)
    : TSettingsDialog(Parent, "frm_MELTS_ExcludeMinerals", "Choose Minerals to Exclude from Calculations",
                      StandardLogTexts("frm_MELTS_ExcludeMinerals"), "Tahoma") {
    auto* v = new QVBoxLayout(this);
    auto* group = new QGroupBox("Currently Included Minerals: ", this);
    group->setObjectName("GBox_ExcludeMinerals");
    auto* gv = new QVBoxLayout(group);
    ChkLBx_Minerals = new QListWidget(group);
    ChkLBx_Minerals->setObjectName("ChkLBx_Minerals");
    // Room for about 16 rows, given the row height of 20 that FormShow sets; change the two
    // together.
    ChkLBx_Minerals->setFixedSize(220, 20 * 16);
    gv->addWidget(ChkLBx_Minerals);
    v->addWidget(group);
    auto* all = new QHBoxLayout;
    ChkB_Select = new QCheckBox("Select All", this);
    ChkB_Select->setObjectName("ChkB_Select");
    ChkB_Deselect = new QCheckBox("Deselect All", this);
    ChkB_Deselect->setObjectName("ChkB_Deselect");
    all->addWidget(ChkB_Select);
    all->addWidget(ChkB_Deselect);
    v->addLayout(all);
    QPushButton *ok, *cancel;
    v->addLayout(OkCancel(this, ok, cancel, this));
    v->setSizeConstraint(QLayout::SetFixedSize);
    // The two check boxes work as commands: ticking one acts on the whole list, while unticking it
    // changes no mineral. The clicked signal comes from the user only, not from setChecked.
    connect(ChkB_Select, &QCheckBox::clicked, this, [this](bool on) {
        if (on) SelectAll(true);
    });
    connect(ChkB_Deselect, &QCheckBox::clicked, this, [this](bool on) {
        if (on) SelectAll(false);
    });
    // After a click on a single mineral neither "all" nor "none" need be true any longer, so both
    // boxes are cleared.
    connect(ChkLBx_Minerals, &QListWidget::itemClicked, this, [this] {
        SetCheckedSilently(ChkB_Select, false);
        SetCheckedSilently(ChkB_Deselect, false);
    });
    connect(ok, &QPushButton::clicked, this, [this] { Btn_OkClick(); });
    FinishCreate();
}

// Rebuilds the list each time, since the version may have changed since the last showing. A phase
// the version cannot use gets no row, so row numbers and phase numbers drift apart: with
// rhyolite-MELTS 1.2.0 phase 30 is in row 29, 31 is skipped and 32 is in row 30.
void Tfrm_MELTS_ExcludeMinerals::FormShow() {
    ChkLBx_Minerals->clear();
    for (int i = 1; i <= MELTSmineralsNo; ++i) {
        if (Unavailable(MELTS_Param.MELTS_Version, i)) {
            // Written straight to MELTS_Param, so it holds even if the dialog is cancelled. With
            // no row for the phase, the user cannot include it from this list.
            MELTS_Param.MELTSmineralsExcluded[i] = true;
            continue;
        }
        auto* item = new QListWidgetItem(QText(MELTS_Param.MELTSminerals[i]), ChkLBx_Minerals);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The sense is reversed: a check mark means included, while the stored flag means
        // excluded.
        item->setCheckState(MELTS_Param.MELTSmineralsExcluded[i] ? Qt::Unchecked : Qt::Checked);
        item->setSizeHint(QSize(0, 20));
    }
    SetCheckedSilently(ChkB_Select, false);
    SetCheckedSilently(ChkB_Deselect, false);
}

// Changing check states from code does not raise itemClicked, so the handler that clears both
// boxes does not run, and the box just ticked keeps its mark. Only the opposite one has to be
// cleared here.
void Tfrm_MELTS_ExcludeMinerals::SelectAll(bool Check) {
    for (int i = 0; i < ChkLBx_Minerals->count(); ++i)
        ChkLBx_Minerals->item(i)->setCheckState(Check ? Qt::Checked : Qt::Unchecked);
    SetCheckedSilently(Check ? ChkB_Deselect : ChkB_Select, false);
}

// Finds the phase for each row by name, because the row number is not the phase number once phases
// have been skipped. This relies on the names being distinct: phases that shared one would all end
// up with the state of its last row.
void Tfrm_MELTS_ExcludeMinerals::Btn_OkClick() {
    for (int k = 0; k < ChkLBx_Minerals->count(); ++k) {
        const QListWidgetItem* item = ChkLBx_Minerals->item(k);
        for (int i = 1; i <= MELTSmineralsNo; ++i)
            if (QText(MELTS_Param.MELTSminerals[i]) == item->text())
                MELTS_Param.MELTSmineralsExcluded[i] = item->checkState() != Qt::Checked;
    }
    ParametersChanged = true;
    accept();
}

// ---- calculation parameters ----------------------------------------------------------------

namespace {

// One row per numeric field of setTP. The pointer to member lets one loop show the fields and
// another store them, so a new field needs no code of its own there. The oxygen buffer is not a
// number and is handled separately wherever this table is used.
struct TTPEdit {
    const char *name, *caption;
    double TMELTSsetTP::*member;
    int precision;
};
const std::array<TTPEdit, 8> TPEdits{{
    {"LEdit_setTP_initialT", "Initial T (oC)", &TMELTSsetTP::initialT, 6},
    {"LEdit_setTP_finalT", "Final T (oC)", &TMELTSsetTP::finalT, 6},
    {"LEdit_setTP_incT", "Increment of T (oC)", &TMELTSsetTP::incT, 6},
    {"LEdit_setTP_initialP", "Initial P (bar)", &TMELTSsetTP::initialP, 7},
    {"LEdit_setTP_finalP", "Final P (bar)", &TMELTSsetTP::finalP, 7},
    {"LEdit_setTP_incP", "Increment of P (bar)", &TMELTSsetTP::incP, 6},
    {"LEdit_setTP_dpdt", "dP/dT (bar/degree)", &TMELTSsetTP::dpdt, 6},
    {"LEdit_setTP_fO2offset", "Offset from buffer (log10)", &TMELTSsetTP::fo2Offset, 6},
}};
// Indexes into TPEdits and edits_, in the same order as the table; EditExit and the Enter key
// handling rely on that order.
enum { eInitialT, eFinalT, eIncT, eInitialP, eFinalP, eIncP, eDpdt, eOffset };
// Ordered like the ordinals of TMELTSparameterSets and like boxes_: FormShow uses one index for
// the name, the group box and the current set.
const char* const SetNames[4] = {"setTP", "setTV", "setHP", "setSP"};

}  // namespace

Tfrm_MELTS_SetParameters::Tfrm_MELTS_SetParameters(QWidget* Parent)
    : TSettingsDialog(Parent, "frm_MELTS_SetParameters", "Set values for calculation parameters",
                      StandardLogTexts("frm_MELTS_SetParameters"), "Tahoma") {
    auto* v = new QVBoxLayout(this);
    ChkLBx_ChooseSet = new QListWidget(this);
    ChkLBx_ChooseSet->setObjectName("ChkLBx_ChooseSet");
    ChkLBx_ChooseSet->setFlow(QListView::LeftToRight);
    ChkLBx_ChooseSet->setGridSize(QSize(90, 22));
    ChkLBx_ChooseSet->setFixedHeight(28);
    ChkLBx_ChooseSet->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->addWidget(ChkLBx_ChooseSet);
    auto* middle = new QHBoxLayout;
    auto* stack = new QVBoxLayout;
    boxes_[0] = new QGroupBox("Parameters for setTP", this);
    boxes_[0]->setObjectName("GB_SetTP");
    auto* g = new QGridLayout(boxes_[0]);
    for (std::size_t i = 0; i < TPEdits.size(); ++i) {
        edits_[i] = NewEdit(TPEdits[i].name, "", boxes_[0], 80);
        edits_[i]->setAlignment(Qt::AlignRight);
        // The filter gives this dialog the field's loss of focus, which commits the value, and its
        // key presses, which it restricts.
        edits_[i]->installEventFilter(this);
        g->addWidget(edits_[i], static_cast<int>(i), 0);
        g->addWidget(NewLabel(QString(TPEdits[i].name) + "_Label", TPEdits[i].caption, boxes_[0]), static_cast<int>(i), 1);
    }
    Cbox_Buffers = new QComboBox(boxes_[0]);
    Cbox_Buffers->setObjectName("Cbox_Buffers");
    // The order must follow the ordinals of TMELTSfo2path, as the item index is converted to and
    // from that type. Row 8 of the grid is the first one free after the eight edits.
    Cbox_Buffers->addItems({"Not buffered", "QFM", "C-O-H", "Ni-NiO", "Fe-W", "HM"});
    g->addWidget(Cbox_Buffers, 8, 0);
    g->addWidget(NewLabel("Lbl_Buffers", "Choose fO2 buffer", boxes_[0]), 8, 1);
    stack->addWidget(boxes_[0]);
    const char* others[3][2] = {{"GB_setTV", "Parameters for setTV"},
                                {"GB_setHP", "Parameters for setHP"},
                                {"GB_setSP", "Parameters for setSP"}};
    for (int k = 0; k < 3; ++k) {
        auto* box = new QGroupBox(others[k][1], this);
        box->setObjectName(others[k][0]);
        auto* bv = new QVBoxLayout(box);
        bv->addWidget(new QLabel("Not implemented", box));
        bv->addWidget(new QLabel("in the current version", box));
        bv->addStretch(1);
        // Slot 0 holds the setTP box, so these three take slots 1 to 3.
        boxes_[static_cast<std::size_t>(k + 1)] = box;
        stack->addWidget(box);
    }
    middle->addLayout(stack);
    Memo_Notes = new QPlainTextEdit(this);
    Memo_Notes->setObjectName("Memo_Notes");
    Memo_Notes->setReadOnly(true);
    Memo_Notes->setFixedWidth(260);
    middle->addWidget(Memo_Notes);
    v->addLayout(middle);
    QPushButton *ok, *cancel;
    v->addLayout(OkCancel(this, ok, cancel, this));
    // Keeps the window at the size its layout asks for, so it adapts when group boxes are shown or
    // hidden.
    v->setSizeConstraint(QLayout::SetFixedSize);
    connect(ChkLBx_ChooseSet, &QListWidget::itemClicked, this, [this] { ChkLBx_ChooseSetClick(); });
    // Raised only by the user's choice, so the setCurrentIndex call in FillControls does not come
    // back here.
    connect(Cbox_Buffers, &QComboBox::activated, this, [this](int i) {
        if (auto path = EnumFromOrdinal<TMELTSfo2path>(i)) work_.fo2Path = *path;
    });
    connect(ok, &QPushButton::clicked, this, [this] { Btn_OkClick(); });
    FinishCreate();
}

// Starts a fresh working copy, so edits abandoned with Cancel are gone at the next showing.
// Selecting a row from code raises no itemClicked, which is why the check marks, the visible box
// and the notes are set here directly. work_ must be loaded before FillControls, which shows it.
void Tfrm_MELTS_SetParameters::FormShow() {
    ChkLBx_ChooseSet->clear();
    workSet_ = MELTS_Param.MELTSparameterSet;
    const int current = static_cast<int>(workSet_);
    for (int k = 0; k < 4; ++k) {
        auto* item = new QListWidgetItem(SetNames[k], ChkLBx_ChooseSet);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(k == current ? Qt::Checked : Qt::Unchecked);
        boxes_[static_cast<std::size_t>(k)]->setVisible(k == current);
    }
    ChkLBx_ChooseSet->setCurrentRow(current);
    WriteNotes(current == 0);
    work_ = MELTS_Param.MELTSsetTP;
    FillControls();
}

// Makes the check marks behave like radio buttons: all are cleared, then the current row is
// checked again, so clicking the active set's mark cannot leave it off. Without a current row (-1)
// no box stays visible.
void Tfrm_MELTS_SetParameters::ChkLBx_ChooseSetClick() {
    const int row = ChkLBx_ChooseSet->currentRow();
    for (int k = 0; k < ChkLBx_ChooseSet->count(); ++k) ChkLBx_ChooseSet->item(k)->setCheckState(Qt::Unchecked);
    for (QGroupBox* b : boxes_) b->hide();
    Memo_Notes->clear();
    if (row < 0 || row >= 4) return;
    ChkLBx_ChooseSet->item(row)->setCheckState(Qt::Checked);
    boxes_[static_cast<std::size_t>(row)]->show();
    if (row == 0) WriteNotes(true);
}

void Tfrm_MELTS_SetParameters::WriteNotes(bool Show) {
    Memo_Notes->clear();
    if (!Show) return;
    const bool p = MELTS_Param.MELTS_Version == TMELTSversion::pMELTS_5_6_1;
    const QStringList lines{
        "Notes:",
        "",
        p ? "Applicable Pressure range:  1 - 40 Kbar" : "Applicable Pressure range:  1 bar - 20 Kbar",
        "",
        p ? "Applicable Temperature range:  500 - 2500 oC" : "Applicable Temperature range:  500 - 2000 oC",
        "",
        "Calibrated rage of fO2 values is MH - 15 <-> MH (equivalent: to Ni-NiO - 10 <-> Ni-NiO + 5; QFM - 9 <-> QFM + "
        "6; C-O-H - 3 <-> C-O-H + 12; Fe-W - 5 <-> FeW + 10)",
        "Performing calculations outside the above range of fO2 is NOT recommended"};
    Memo_Notes->setPlainText(lines.join('\n'));
}

// Shows the working copy, not MELTS_Param; text that has not yet gone through EditExit is
// overwritten.
void Tfrm_MELTS_SetParameters::FillControls() {
    for (std::size_t i = 0; i < TPEdits.size(); ++i)
        edits_[i]->setText(QText(FormatFixed(work_.*(TPEdits[i].member), TPEdits[i].precision, 1)));
    Cbox_Buffers->setCurrentIndex(static_cast<int>(work_.fo2Path));
}

// Adjusts the temperature step to the interval. With 1300 and 1000 the range is 300: a step of 0
// becomes 300 / 50 = 6, and a pressure step of 30 then gives dP/dT = 5, while a step of 400 is cut
// to 300. A range of 20 would give 0.4, which is raised to 1. Equal temperatures leave no path to
// step along, so step and slope become 0.
void Tfrm_MELTS_SetParameters::IncrementRule() {
    const double range = std::fabs(work_.initialT - work_.finalT);
    if (work_.initialT == work_.finalT) {
        work_.incT = 0;
        work_.dpdt = 0;
    } else if (work_.incT == 0) {
        work_.incT = std::max(range / 50, 1.0);
        work_.dpdt = work_.incP / work_.incT;
    } else if (work_.incT > range) {
        work_.incT = range;
    }
}

// Commits one field to work_, passing EditValue the bounds for that field, then updates the values
// that depend on it.
void Tfrm_MELTS_SetParameters::EditExit(std::size_t Index) {
    QLineEdit* e = edits_[Index];
    TMELTSsetTP& w = work_;
    switch (Index) {
        case eInitialT:
            w.initialT = EditValue(e, 300, 3000);
            IncrementRule();
            break;
        case eFinalT:
            // The upper bound follows the temperature range given in the notes for the stored
            // version.
            w.finalT = EditValue(e, 500, MELTS_Param.MELTS_Version == TMELTSversion::pMELTS_5_6_1 ? 2500 : 2000);
            IncrementRule();
            break;
        case eIncT:
            w.incT = EditValue(e, 0, std::fabs(w.initialT - w.finalT));
            IncrementRule();
            break;
        case eInitialP: w.initialP = EditValue(e, 1, 30000); break;
        case eFinalP: w.finalP = EditValue(e, 1, 30000); break;
        case eIncP:
            w.incP = EditValue(e, -100, 30000);
            // The last edited of pressure step and slope determines the other. With a temperature
            // step of 5, a pressure step of 50 gives a slope of 10, and below a slope of 10 gives
            // back 50. A temperature step of 0 forces the slope to 0, which avoids the division.
            w.dpdt = w.incT != 0 ? w.incP / w.incT : 0;
            break;
        case eDpdt:
            w.dpdt = EditValue(e, -1000, 1000);
            if (w.incT == 0)
                w.dpdt = 0;
            else
                w.incP = w.dpdt * w.incT;
            break;
        case eOffset: w.fo2Offset = EditValue(e, -15, 15); break;
        default: break;
    }
    // All fields are rewritten, since one entry may have changed others; it also replaces the
    // typed text with the value actually kept.
    FillControls();
}

// Leaving the loop with break passes the event on to the field as usual, while returning true
// swallows it. The keys let through form a plain decimal number: typing "-2,5" gives "-2.5", and a
// second separator or a minus sign further in is refused.
bool Tfrm_MELTS_SetParameters::eventFilter(QObject* Watched, QEvent* Event) {
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        if (Watched != edits_[i]) continue;
        // Commits the value but does not consume the event, as the edit needs it for its own focus
        // handling.
        if (Event->type() == QEvent::FocusOut) EditExit(i);
        if (Event->type() != QEvent::KeyPress) break;
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter walks through the fields in table order, going from dP/dT to the buffer list
            // and from the offset back to the start. The offset needs its own case because index i
            // + 1 would lie past the end of edits_. Moving the focus also commits the field being
            // left.
            QWidget* next = i == eOffset ? static_cast<QWidget*>(edits_[eInitialT])
                            : i == eDpdt ? static_cast<QWidget*>(Cbox_Buffers)
                                         : static_cast<QWidget*>(edits_[i + 1]);
            next->setFocus();
            return true;
        }
        const QString text = key->text();
        if (text.isEmpty() || key->key() == Qt::Key_Backspace) break;  // not a character: navigation keys
        const QChar c = text[0];
        const QString s = edits_[i]->text();
        if (c.isDigit()) break;
        if (c == '.' && !s.contains('.')) break;
        if (c == ',' && !s.contains('.')) {
            edits_[i]->insert(".");
            return true;
        }
        if (c == '-' && !s.contains('-') && edits_[i]->cursorPosition() == 0) break;
        return true;  // every other character is dropped
    }
    return TSettingsDialog::eventFilter(Watched, Event);
}

void Tfrm_MELTS_SetParameters::Btn_OkClick() {
    // A click on OK need not take the focus from the edit on every platform, so its FocusOut may
    // not have come yet.
    for (std::size_t i = 0; i < edits_.size(); ++i)
        if (focusWidget() == edits_[i]) EditExit(i);  // still being typed in
    // With another set selected, OK only switches back to setTP and leaves the dialog open; a
    // second OK stores the values. The click handler is called directly because setCurrentRow does
    // not raise itemClicked.
    if (ChkLBx_ChooseSet->currentRow() != 0) {
        ChkLBx_ChooseSet->setCurrentRow(0);
        ChkLBx_ChooseSetClick();
        return;
    }
    // Only setTP can be confirmed: a set of another kind read from a
    // parameter file gives way to it here, as the view does.
    MELTS_Param.MELTSparameterSet = TMELTSparameterSets::setTP;
    TMELTSsetTP& tp = MELTS_Param.MELTSsetTP;
    // Copies the eight numbers of the table; the buffer follows from the combo box, and an index
    // without an enumerator leaves the stored one unchanged.
    for (const TTPEdit& e : TPEdits) tp.*(e.member) = work_.*(e.member);
    if (auto path = EnumFromOrdinal<TMELTSfo2path>(Cbox_Buffers->currentIndex())) tp.fo2Path = *path;
    accept();
}

}  // namespace klv
