#pragma once
// "Temperature correction for melt  H2O content": the law that lowers a
// mineral model's liquidus for the melt's H2O (one of nine), its power or
// polynomial coefficients, and "Set default for all minerals". Opened from
// the mineral-model grid (SenderName "frm_models": OK writes that dialog's
// working options) or from the main window's correction grid ("frm_main":
// OK writes SetofMineralOptions directly).

#include <QLabel>
#include <QRect>
#include <QStringList>
#include <array>
#include <vector>

#include "core/settings.h"
#include "ui/dialog_base.h"

class QRadioButton;

namespace klv {

// The text of an equation with a double blank wherever a coefficient or an
// exponent stands ("dT =  *H2O"). The label keeps that text, draws its pieces
// apart and places the coefficient and exponent labels (made its children) in
// the gaps, so the equation reads in order: dT = A*H2O^B.
class TFormulaLabel : public QLabel {
    Q_OBJECT
public:
    TFormulaLabel(const QString& Name, const QString& Text, QWidget* Parent);
    // The label of the next gap, in the text's order; the gap after the last
    // piece is the end of the text. A raised label is an exponent: it follows
    // the piece before it directly; any other label is set one blank after it.
    void AddInsert(QLabel* Insert, bool Raised);
    // Where each piece of the text is drawn, in this label's coordinates.
    const std::vector<QRect>& PieceRects() const { return pieceRects_; }

    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void Arrange();

    QStringList pieces_;
    std::vector<std::pair<QLabel*, bool>> inserts_;
    std::vector<QRect> pieceRects_;
    QSize size_;
    int baseline_ = 0;
};

// Where the picture of the default laws draws its x-axis title and its
// legend entries (Ol, Pl, Cpx, Opx), for the picture's font.
struct TLawsPictureLayout {
    QRect AxisTitle;
    std::vector<QRect> Legend;
};
TLawsPictureLayout LawsPictureLayout();

// The default power law dT = A*H2O^B of a mineral.
struct TPowerLawDefault {
    double A, B;
};
TPowerLawDefault DefaultH2OCoefficients(int Mineral);

class Th2o_correction : public TSettingsDialog {
    Q_OBJECT
public:
    explicit Th2o_correction(QWidget* Parent);

    int Current_mineral = 1;

    int showmodalWithParam(QObject* Sender, const QString& SenderName, const QString& ModelName,
                           const TMineralOptions& Mineral_Options);

    // The working options (for tests: what OK read last).
    const TMineralOptions& WorkingOptions() const { return Mineral_Options; }

protected:
    void FormShow() override;

private:
    void ShowEquationFields(bool ShowPower, bool ShowPolynomial);
    void ShowDefaultCoefficients();
    void ShowDefaults();
    void removeClick();
    void set_defaultClick();
    void btn_okClick();
    QRadioButton* ButtonOf(TModelForH2O_Corrections Law) const;

    QString ModelName, SenderName;
    TMineralOptions Mineral_Options;
    bool H2ODefaultForAll = false;

    std::array<QRadioButton*, 9> radios_{};
    QLabel* Lbl_Model_Name = nullptr;
    QWidget* powerGroup_ = nullptr;
    QWidget* polyGroup_ = nullptr;
    QLabel* Lbl_txt_1 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QLineEdit *Edit_A_Poly = nullptr, *Edit_B_Poly = nullptr, *Edit_C_Poly = nullptr;
};

}  // namespace klv
