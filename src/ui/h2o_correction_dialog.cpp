/*
 * Lets the user pick the law by which melt H2O lowers a mineral's temperature, and edit the
 * coefficients of a power or cubic law. showmodalWithParam copies the caller's options into a
 * working set, FormShow loads the controls from it, and the radio buttons switch the groups of
 * fields shown. OK reads the visible fields, checks them and only then hands the set to the models
 * dialog or to SetofMineralOptions. Current_mineral has to be set before showing, because it
 * decides the default coefficients and the laws on offer.
 */
#include "ui/h2o_correction_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/number_utils.h"
#include "core/program_state.h"
#include "ui/form_utils.h"
#include "ui/models_dialog.h"
#include "ui/settings_dialogs.h"

namespace klv {

// A mineral without a case of its own, olivine included, gets the last pair. At 1 wt% H2O the drop
// equals A, since 1^B = 1: 121.75 degrees for plagioclase.
TPowerLawDefault DefaultH2OCoefficients(int Mineral) {
    switch (Mineral) {
        case phPlagioclase: return {121.75, 0.512};
        case phClinopyroxene:
        case phPigeonite: return {80, 0.37};
        case phOrthopyroxene: return {100, 0.45};
        default: return {74.403, 0.352};
    }
}

namespace {

using L = TModelForH2O_Corrections;

struct TLawButton {
    L law;
    const char* name;
    const char* caption;
};
// In the order of the enumeration.
constexpr TLawButton LawButtons[] = {
    {L::Falloon, "RBtn_Falloon", "Falloon && Danyushevsky 2000   (for olivine)"},
    {L::Danyushevsky, "Rbtn_Dan2001", "Danyushevsky 2001   (for plagioclase)"},
    {L::Almeev2007, "RBtn_Almeev2007", "Almeev et al.  2007   (for olivine)"},
    {L::Almeev2012, "RBtn_Almeev2012", "Almeev et al. 2012  (for plagioclase)"},
    {L::Medard, "Rbtn_Medard2008", "Medard && Grove 2008   (for olivine)"},
    {L::Power_f, "RBtn_Power", "Power function"},
    {L::Polynomial3_f, "RBtn_Poly", "Polynomial function"},
    {L::Default, "RBtn_Default", "Kelvatun Default Values"},
    {L::Koch2025, "RBtn_Koch2025", "Koch et al. 2025  (for orthopyroxene)"}};

// True for the six laws without editable coefficients here; the other three use the power or the
// polynomial fields.
bool Published(L law) { return law != L::Power_f && law != L::Polynomial3_f && law != L::Default; }

constexpr QSize PictureSize(183, 250);
const QRect PicturePlot(28, 10, 145, 200);

// Sized in pixels because the picture has a fixed pixel size; the layout measures with this same
// font.
QFont PictureFont() {
    QFont f;
    f.setPixelSize(9);
    return f;
}

struct TLegendEntry {
    const char* text;
    int mineral;
    Qt::GlobalColor colour;
};
constexpr TLegendEntry LegendEntries[] = {{"Ol", phOlivine, Qt::darkGreen},
                                          {"Pl", phPlagioclase, Qt::blue},
                                          {"Cpx", phClinopyroxene, Qt::darkRed},
                                          {"Opx", phOrthopyroxene, Qt::darkMagenta}};

// The picture of the form: the default laws' temperature drop against the
// melt's H2O.
QPixmap LawsPicture() {
    QPixmap pix(PictureSize);
    pix.fill(Qt::white);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect plot = PicturePlot;
    const TLawsPictureLayout layout = LawsPictureLayout();
    p.setPen(Qt::black);
    p.drawRect(plot);
    p.setFont(PictureFont());
    p.drawText(layout.AxisTitle, Qt::AlignCenter, "H2O, wt% (0-6)");
    // The painter is turned so that the title reads upwards; without the restore the curves would
    // be drawn turned as well.
    p.save();
    p.translate(10, plot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-60, -8, 120, 14), Qt::AlignCenter, "dT, \u00B0C (0-300)");
    p.restore();
    for (const TLegendEntry& e : LegendEntries) {
        const TPowerLawDefault d = DefaultH2OCoefficients(e.mineral);
        QPolygonF line;
        // The points are 0.1 wt% apart. For Cpx at 1 wt% dT is 80, so the point lies at x = 28 +
        // 145/6 = 52.2 and y = 209 - 80/300*200 = 155.7.
        for (int i = 0; i <= 60; ++i) {
            const double w = i / 10.0;
            const double dT = d.A * std::pow(w, d.B);
            line << QPointF(plot.left() + w / 6.0 * plot.width(), plot.bottom() - dT / 300.0 * plot.height());
        }
        p.setPen(QPen(e.colour, 1.5));
        p.drawPolyline(line);
    }
    for (std::size_t i = 0; i < std::size(LegendEntries); ++i) {
        p.setPen(LegendEntries[i].colour);
        p.drawText(layout.Legend[i], Qt::AlignLeft | Qt::AlignVCenter, LegendEntries[i].text);
    }
    return pix;
}

}  // namespace

// Needs only font metrics, no painter. The legend rectangles keep the order of LegendEntries,
// because LawsPicture pairs the two by index.
TLawsPictureLayout LawsPictureLayout() {
    const QFontMetrics fm(PictureFont());
    TLawsPictureLayout r;
    r.AxisTitle = QRect(PicturePlot.left(), PicturePlot.bottom() + 2, PicturePlot.width(), fm.height() + 2);
    // The legend is a row of its own below the axis title.
    const int top = r.AxisTitle.bottom() + 3;
    int x = 4;
    for (const TLegendEntry& e : LegendEntries) {
        const int w = fm.horizontalAdvance(QString::fromLatin1(e.text));
        r.Legend.emplace_back(x, top, w, fm.height());
        x += w + fm.horizontalAdvance(QStringLiteral("  "));
    }
    return r;
}

// QLabel keeps the full text, while paintEvent draws the pieces. Splitting at double blanks turns
// "dT =  *H2O" into "dT =" and "*H2O", with a gap after each.
TFormulaLabel::TFormulaLabel(const QString& Name, const QString& Text, QWidget* Parent) : QLabel(Parent) {
    setObjectName(Name);
    setTextFormat(Qt::PlainText);
    setText(Text);
    pieces_ = Text.split(QStringLiteral("  "));
    Arrange();
}

// Inserts are matched to gaps by the order of the calls. Their geometry is given in this label's
// coordinates, so each has to be its child.
void TFormulaLabel::AddInsert(QLabel* Insert, bool Raised) {
    if (Insert->parentWidget() != this) Insert->setParent(this);
    inserts_.emplace_back(Insert, Raised);
    Arrange();
}

// Walks along the text with x, placing piece i and then insert i, and records the rectangles and
// total size for paintEvent and sizeHint. It starts afresh each time, so it can run after any
// insert or font change.
void TFormulaLabel::Arrange() {
    const QFontMetrics fm(font());
    const int blank = fm.horizontalAdvance(QLatin1Char(' '));
    // Half an ascent is kept free above the text for exponents. With an ascent of 12 the pieces
    // start at y = 6 and their baseline lies at 18.
    const int raise = fm.ascent() / 2;
    baseline_ = raise + fm.ascent();
    pieceRects_.clear();
    int x = 0;
    for (int i = 0; i < pieces_.size(); ++i) {
        const int w = fm.horizontalAdvance(pieces_[i]);
        pieceRects_.emplace_back(x, raise, w, fm.height());
        x += w;
        if (i >= static_cast<int>(inserts_.size())) continue;
        auto [label, raised] = inserts_[static_cast<std::size_t>(i)];
        QFont f = font();
        // A font sized in pixels reports a point size of -1, which cannot be scaled, hence the
        // fixed 7. The font is set before sizeHint is asked, as the hint depends on it.
        if (raised) f.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() * 0.8 : 7);
        label->setFont(f);
        const QSize hint = label->sizeHint();
        if (!raised) x += blank;
        label->setGeometry(x, raised ? 0 : raise, hint.width(), raised ? hint.height() : fm.height());
        x += hint.width();
        // The blank parts an exponent from a following "+"; after the last piece it would only
        // widen the label.
        if (raised && i + 1 < pieces_.size()) x += blank;
    }
    size_ = QSize(x, raise + fm.height());
    updateGeometry();
    update();
}

// Replaces QLabel's own drawing, which would show the text with bare gaps. The inserts are
// children and paint themselves.
void TFormulaLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    for (std::size_t i = 0; i < pieceRects_.size(); ++i)
        p.drawText(pieceRects_[i].left(), baseline_, pieces_[static_cast<int>(i)]);
}

// Arrange sets fonts on the children only, so it does not trigger itself through this event.
void TFormulaLabel::changeEvent(QEvent* Event) {
    QLabel::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) Arrange();
}

// Builds both coefficient groups once; later they are only shown or hidden, and the fixed-size
// constraint makes the window follow its contents.
Th2o_correction::Th2o_correction(QWidget* Parent)
    : TSettingsDialog(Parent, "h2o_correction", "Temperature correction for melt  H2O content",
                      StandardLogTexts("h2o_correction"), "Tahoma") {
    auto* top = new QHBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName("Img_Models");
    picture->setFrameShape(QFrame::Box);
    picture->setPixmap(LawsPicture());
    picture->setAlignment(Qt::AlignTop);
    top->addWidget(picture, 0, Qt::AlignTop);

    auto* v = new QVBoxLayout;
    Lbl_Model_Name = NewLabel("Lbl_Model_Name", "Mineral model: ");
    v->addWidget(Lbl_Model_Name);
    auto* box = new QGroupBox("Choose model for T corection", this);
    box->setObjectName("GrBox_Models");
    auto* bv = new QVBoxLayout(box);
    // radios_ is filled by position in LawButtons and ButtonOf looks up by enumeration value, so
    // the two orders must agree. The array has nine slots; a further law needs a larger one.
    for (std::size_t i = 0; i < std::size(LawButtons); ++i) {
        auto* r = new QRadioButton(LawButtons[i].caption, box);
        r->setObjectName(LawButtons[i].name);
        radios_[i] = r;
        bv->addWidget(r);
    }
    v->addWidget(box);

    powerGroup_ = new QWidget(this);
    auto* pg = new QGridLayout(powerGroup_);
    pg->setContentsMargins(0, 0, 0, 0);
    Lbl_txt_1 = NewLabel("Lbl_txt_1", "Enter coefficients for equation (wt%):", powerGroup_);
    pg->addWidget(Lbl_txt_1, 0, 0, 1, 4);
    auto* eq = new TFormulaLabel("Lbl_Equation", "dT =  *H2O", powerGroup_);
    eq->AddInsert(NewLabel("Lbl_EquationA", "A", eq), false);
    eq->AddInsert(NewLabel("Lbl_EquationB", "B", eq), true);
    pg->addWidget(eq, 1, 0, 1, 4, Qt::AlignLeft);
    pg->addWidget(NewLabel("txt_3", "A =", powerGroup_), 2, 0);
    Edit1 = NewEdit("Edit1", "0", powerGroup_, 70);
    pg->addWidget(Edit1, 2, 1);
    pg->addWidget(NewLabel("txt_4", "B = ", powerGroup_), 2, 2);
    Edit2 = NewEdit("Edit2", "0", powerGroup_, 70);
    pg->addWidget(Edit2, 2, 3);
    v->addWidget(powerGroup_);

    polyGroup_ = new QWidget(this);
    auto* qg = new QGridLayout(polyGroup_);
    qg->setContentsMargins(0, 0, 0, 0);
    qg->addWidget(NewLabel("Lbl_Txt2", "Enter coefficients for equation (wt%):", polyGroup_), 0, 0, 1, 6);
    // dT = A*H2O^3 + B*H2O^2 + C*H2O
    auto* peq = new TFormulaLabel("Lbl_Eq_Poly", "dT =  *H2O  +  *H2O  +  *H2O", polyGroup_);
    // Five inserts serve six pieces: A, 3, B, 2 and C fill the gaps in reading order, and the last
    // *H2O has no exponent.
    peq->AddInsert(NewLabel("Lbl_Poly_A", "A", peq), false);
    peq->AddInsert(NewLabel("Lbl_Poly_3", "3", peq), true);
    peq->AddInsert(NewLabel("Lbl_Poly_B", "B", peq), false);
    peq->AddInsert(NewLabel("Lbl_Poly_2", "2", peq), true);
    peq->AddInsert(NewLabel("Lbl_Poly_C", "C", peq), false);
    qg->addWidget(peq, 1, 0, 1, 6, Qt::AlignLeft);
    qg->addWidget(NewLabel("Lbl_A_poly_Edit", "A =", polyGroup_), 2, 0);
    Edit_A_Poly = NewEdit("Edit_A_Poly", "0", polyGroup_, 60);
    qg->addWidget(Edit_A_Poly, 2, 1);
    qg->addWidget(NewLabel("Lbl_B_Poly_Edit", "B =", polyGroup_), 2, 2);
    Edit_B_Poly = NewEdit("Edit_B_Poly", "0", polyGroup_, 60);
    qg->addWidget(Edit_B_Poly, 2, 3);
    qg->addWidget(NewLabel("Lbl_C_Poly_EDIT", "C =", polyGroup_), 2, 4);
    Edit_C_Poly = NewEdit("Edit_C_Poly", "0", polyGroup_, 60);
    qg->addWidget(Edit_C_Poly, 2, 5);
    v->addWidget(polyGroup_);
    v->addStretch(1);

    auto* row = new QHBoxLayout;
    auto* remove = NewButton("remove", "Remove");
    auto* setDefault = NewButton("set_default", "Set default for all minerals");
    row->addWidget(remove);
    row->addWidget(setDefault);
    row->addStretch(1);
    v->addLayout(row);
    auto* buttons = NewOkCancelRow("btn_ok", "Ok", [this] { btn_okClick(); });
    v->addLayout(buttons);
    top->addLayout(v);
    top->setSizeConstraint(QLayout::SetFixedSize);

    // Choosing a law withdraws a pending default for all minerals. Qt sends clicked for a user's
    // click and not for setChecked, so code that checks a button must set the fields itself.
    for (std::size_t i = 0; i < std::size(LawButtons); ++i) {
        const L law = LawButtons[i].law;
        connect(radios_[i], &QRadioButton::clicked, this, [this, law] {
            H2ODefaultForAll = false;
            if (Published(law))
                ShowEquationFields(false, false);
            else if (law == L::Power_f)
                ShowEquationFields(true, false);
            else if (law == L::Polynomial3_f)
                ShowEquationFields(false, true);
            else
                ShowDefaults();
        });
    }
    connect(remove, &QPushButton::clicked, this, [this] { removeClick(); });
    connect(setDefault, &QPushButton::clicked, this, [this] { set_defaultClick(); });
    FinishCreate();
}

// Uses the enumeration value as an index; a value past the last button gives null.
QRadioButton* Th2o_correction::ButtonOf(TModelForH2O_Corrections Law) const {
    const auto i = static_cast<std::size_t>(Law);
    return i < radios_.size() ? radios_[i] : nullptr;
}

// The options are copied, so edits stay in this dialog until OK. The members are set first because
// FormShow reads them.
int Th2o_correction::showmodalWithParam(QObject*, const QString& Sender_Name, const QString& Model_Name,
                                        const TMineralOptions& Options) {
    ModelName = Model_Name;
    Mineral_Options = Options;
    SenderName = Sender_Name;
    return ShowModal();
}

// Also unlocks the power fields, which ShowDefaultCoefficients may have locked before the user
// moved to the power law.
void Th2o_correction::ShowEquationFields(bool ShowPower, bool ShowPolynomial) {
    Edit1->setEnabled(true);
    Edit2->setEnabled(true);
    Lbl_txt_1->setVisible(true);
    powerGroup_->setVisible(ShowPower);
    polyGroup_->setVisible(ShowPolynomial);
}

// Borrows the power group to display the default pair, locked and without the prompt to enter it.
// The fields count as visible, so OK reads them into the working set.
void Th2o_correction::ShowDefaultCoefficients() {
    Edit1->setEnabled(false);
    Edit2->setEnabled(false);
    powerGroup_->setVisible(true);
    Lbl_txt_1->setVisible(false);
    polyGroup_->setVisible(false);
}

void Th2o_correction::ShowDefaults() {
    const TPowerLawDefault d = DefaultH2OCoefficients(Current_mineral);
    Edit1->setText(NumberText(d.A));
    Edit2->setText(NumberText(d.B));
    ShowDefaultCoefficients();
}

// Brings the controls in line with the working set, then limits the laws to those for the mineral.
// A default for all minerals left pending by an earlier showing is dropped.
void Th2o_correction::FormShow() {
    const int m = Current_mineral;
    QFont bold = Lbl_Model_Name->font();
    bold.setBold(true);
    Lbl_Model_Name->setFont(bold);
    if (SenderName == "frm_models")
        SetLabelCaption(Lbl_Model_Name, "Model:  " + ModelName + ";    Mineral:  " +
                                            (m >= 1 && m <= MineralsNo ? QText(Phase_Names[m]) : QString()));
    else if (SenderName == "frm_main")
        SetLabelCaption(Lbl_Model_Name, "Mineral: " + ModelName);
    H2ODefaultForAll = false;

    const L law = Mineral_Options.ModForH2O_corr;
    SetCheckedSilently(ButtonOf(law), true);
    if (Published(law)) {
        ShowEquationFields(false, false);
    } else if (law == L::Power_f) {
        ShowEquationFields(true, false);
        Edit1->setText(NumberText(Mineral_Options.H2O_correction_A));
        Edit2->setText(NumberText(Mineral_Options.H2O_correction_B));
    } else if (law == L::Polynomial3_f) {
        ShowEquationFields(false, true);
        Edit_A_Poly->setText(NumberText(Mineral_Options.H2O_corr_A_poly));
        Edit_B_Poly->setText(NumberText(Mineral_Options.H2O_corr_B_poly));
        Edit_C_Poly->setText(NumberText(Mineral_Options.H2O_corr_C_poly));
    } else {
        ShowDefaults();
    }

    // The published laws that apply to the mineral.
    for (const TLawButton& b : LawButtons)
        if (Published(b.law)) ButtonOf(b.law)->setEnabled(false);
    // The published laws were all switched off above, so these lists alone decide which can be
    // chosen. Clinopyroxene, for one, is left with the power, polynomial and default laws.
    auto keep = [this](std::initializer_list<L> laws) {
        for (L law : laws) ButtonOf(law)->setEnabled(true);
    };
    if (m == phOlivine) keep({L::Falloon, L::Almeev2007, L::Medard});
    if (m == phPlagioclase) keep({L::Danyushevsky, L::Almeev2012});
    if (m == phOrthopyroxene) keep({L::Koch2025});
}

// Removal is expressed as a power law with A = 0 and B = 0; OK recognises that pair and clears
// H2O_correction.
void Th2o_correction::removeClick() {
    H2ODefaultForAll = false;
    SetCheckedSilently(ButtonOf(L::Power_f), true);
    Edit1->setText("0");
    Edit2->setText("0");
    ShowEquationFields(true, false);
}

// Shows the current mineral's default pair and only marks the wider change, which btn_okClick
// carries out. A later click on a law or on Remove clears the mark.
void Th2o_correction::set_defaultClick() {
    const int m = Current_mineral;
    const QString phase = m >= 1 && m <= MineralsNo ? QText(Phase_Names[m]) : QString();
    const QString text = "This will set default values for Temperature corrections for each mineral, not just for " +
                         phase + ", when you press \"OK\" on this form.\n\n        Continue?";
    if (!AskYesNo(this, text)) return;
    const TPowerLawDefault d = DefaultH2OCoefficients(m);
    Edit1->setText(NumberText(d.A));
    Edit2->setText(NumberText(d.B));
    SetCheckedSilently(ButtonOf(L::Default), true);
    ShowDefaultCoefficients();
    H2ODefaultForAll = true;
}

// Reads the fields, tests them, then passes the set on. A failed test leaves the dialog open and
// the caller's options untouched, though the working set already holds the new entries.
void Th2o_correction::btn_okClick() {
    for (const TLawButton& b : LawButtons)
        if (ButtonOf(b.law)->isChecked()) Mineral_Options.ModForH2O_corr = b.law;

    // The coefficient fields the form shows are read and checked; a field
    // hidden for the chosen law keeps its stored value.
    struct TField {
        QLineEdit* edit;
        double* value;
        double min, max;
    };
    TField fields[] = {{Edit1, &Mineral_Options.H2O_correction_A, 0, 500},
                       {Edit2, &Mineral_Options.H2O_correction_B, -1, 1},
                       {Edit_A_Poly, &Mineral_Options.H2O_corr_A_poly, -1000, 1000},
                       {Edit_B_Poly, &Mineral_Options.H2O_corr_B_poly, -1000, 1000},
                       {Edit_C_Poly, &Mineral_Options.H2O_corr_C_poly, -1000, 1000}};
    QLineEdit* firstBad = nullptr;
    for (TField& f : fields) {
        // isVisibleTo also takes the parent group into account, so hiding a group excludes its
        // fields. The locked fields of the default law still count.
        if (!f.edit->isVisibleTo(this)) continue;
        std::string status;
        *f.value = EditTextToFloatChecked(f.edit->text().toStdString(), f.min, f.max, status);
        if (status == "bad" && firstBad == nullptr) firstBad = f.edit;
    }
    if (firstBad != nullptr) {
        firstBad->setFocus();
        ShowInformationBox(this, "Please correct this entry");
        return;
    }
    const L law = Mineral_Options.ModForH2O_corr;
    const double A = Mineral_Options.H2O_correction_A, B = Mineral_Options.H2O_correction_B;
    const double pa = Mineral_Options.H2O_corr_A_poly, pb = Mineral_Options.H2O_corr_B_poly,
                 pc = Mineral_Options.H2O_corr_C_poly;
    // Limits the drop at 1 wt% H2O, which is A itself. The next test alone would let a negative B
    // through: A = 200 with B = -1 gives 133.
    if (law == L::Power_f && A > 150) {
        ShowInformationBox(this, "Untrealistic parameter set for the Power function coefficient A.\n"
                                 "Suggest using Kelvatun Default");
        return;
    }
    // The drop at 1.5 wt% H2O. A = 150 passes with B = 0.3 (169.4) and fails with B = 0.5 (183.7).
    if (law == L::Power_f && A * std::pow(1.5, B) > 170) {
        ShowInformationBox(this, "Untrealistic parameters set for the Power function coefficients.\n"
                                 "Suggest using Kelvatun Default");
        return;
    }
    // At 1 wt% H2O each power is 1, so the sum of the coefficients is the drop there.
    if (law == L::Polynomial3_f && pa + pb + pc > 150) {
        ShowInformationBox(this, "Untrealistic parameters set for the Polynomial function coefficients.\n"
                                 "Suggest using Kelvatun Default");
        return;
    }
    // The correction is off only if the chosen law's own coefficients are all zero; published and
    // default laws leave it on.
    Mineral_Options.H2O_correction = !((law == L::Power_f && A == 0 && B == 0) ||
                                       (law == L::Polynomial3_f && pa == 0 && pb == 0 && pc == 0));
    if (SenderName == "frm_models") {
        if (Tfrm_models* models = SettingsDialogs().frm_models) models->CurrentOptions = Mineral_Options;
    } else if (SenderName == "frm_main" && Current_mineral >= 1 && Current_mineral <= MineralsNo) {
        SetofMineralOptions[Current_mineral] = Mineral_Options;
    }
    // Writes the record directly, even when opened from the models dialog. Only the law and the
    // switch change; stored coefficients stay.
    if (H2ODefaultForAll)
        for (int i = 1; i <= MineralsNo; ++i) {
            if (IsSaturationPhase(i)) continue;
            SetofMineralOptions[i].ModForH2O_corr = L::Default;
            SetofMineralOptions[i].H2O_correction = true;
        }
    ParametersChanged = true;
    accept();
}

}  // namespace klv
