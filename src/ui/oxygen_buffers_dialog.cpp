/*
 * Offers the registered oxygen buffers as a single-choice list with a shift in log units, beside a
 * chart of their curves and its legend. The two pictures are drawn from BufferModels at the first
 * showing and kept, while the list and the shift are refilled from Frac_Param.fugacity at each
 * showing. OK switches the fugacity control to buffer mode and stores the ticked buffer, found
 * again by its name. Chart and legend agree because both take a curve's colour from its index in
 * the registry.
 */
#include "ui/oxygen_buffers_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "core/model_registry.h"
#include "core/program_state.h"
#include "ui/oxidation_state_dialog.h"
#include "ui/widgets.h"

namespace klv {

namespace {

// Nine colours, taken by registry index modulo 9, so a tenth buffer would repeat the first colour.
// A change in the count needs the same change in both uses of the modulo.
const QColor CurveColours[] = {Qt::darkGreen, Qt::blue, Qt::darkRed, Qt::darkMagenta, Qt::darkCyan,
                               Qt::red,       Qt::darkYellow, Qt::gray, Qt::black};

// The buffers' lg fO2 at 1 bar from 700 to 1500 degrees C.
QPixmap BufferChart() {
    QPixmap pix(260, 200);
    pix.fill(Qt::white);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The plot area inside the picture; the margins to the left and below hold the axis captions.
    const QRect plot(30, 8, 222, 166);
    p.drawRect(plot);
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    p.drawText(QRect(plot.left(), plot.bottom() + 2, plot.width(), 14), Qt::AlignCenter,
               "T, \u00B0C (700 - 1500)");
    p.save();
    // The origin is moved to the middle of the axis before turning, so the caption is centred on
    // it. save and restore keep the curves from being turned as well.
    p.translate(10, plot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-60, -8, 120, 14), Qt::AlignCenter, "lg fO2 (-25 - 0)");
    p.restore();
    if (!BufferModels) return pix;
    for (int i = 0; i < BufferModels->count(); ++i) {
        const auto* buffer = dynamic_cast<const TBufferModel*>(BufferModels->getItemByIndex(i));
        // The entry "Fe3=0" gets no curve, but still uses up its index, as in the legend, so the
        // colours of the others match.
        if (buffer == nullptr || buffer->name == "Fe3=0") continue;
        QPolygonF line;
        for (int t = 700; t <= 1500; t += 20) {
            // The step is in degrees C and the model is given kelvin: 700 becomes 973.15.
            const double lg = buffer->getLgfO2FromBuffer(0, t + 273.15, 1);
            // Points that are not finite or lie outside the axis are left out; the line then joins
            // the neighbouring points that remain.
            if (!std::isfinite(lg) || lg < -25 || lg > 0) continue;
            // Maps 800 degrees to the plot's width and 25 log units to its height, with 0 at the
            // top. For 1100 degrees and lg fO2 of -10, x is 30 + 0.5 * 222 = 141 and y is 8 + 0.4
            // * 166 = 74.4.
            line << QPointF(plot.left() + (t - 700) / 800.0 * plot.width(), plot.top() - lg / 25.0 * plot.height());
        }
        p.setPen(QPen(CurveColours[i % 9], 1.2));
        p.drawPolyline(line);
    }
    return pix;
}

// The legend of the chart.
QPixmap BufferLegend() {
    QPixmap pix(110, 130);
    pix.fill(Qt::white);
    QPainter p(&pix);
    QFont f = p.font();
    f.setPixelSize(10);
    p.setFont(f);
    if (!BufferModels) return pix;
    int y = 12;
    for (int i = 0; i < BufferModels->count(); ++i) {
        const TBaseModel* b = BufferModels->getItemByIndex(i);
        if (b == nullptr || b->name == "Fe3=0") continue;
        p.setPen(QPen(CurveColours[i % 9], 2));
        p.drawLine(4, y - 4, 24, y - 4);
        p.setPen(Qt::black);
        p.drawText(30, y, QString::fromStdString(b->name));
        // Moves on only for entries drawn, so a skipped one leaves no gap. With 14 pixels each,
        // nine baselines from 12 to 124 fit the height of 130.
        y += 14;
    }
    return pix;
}

}  // namespace

Tfrm_oxygen_buffers::Tfrm_oxygen_buffers(QWidget* Parent)
    : TSettingsDialog(Parent, "frm_oxygen_buffers", "Oxygen Buffers", StandardLogTexts("frm_oxygen_buffers"),
                      "Tahoma") {
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    lst_buffers = new QListWidget(this);
    lst_buffers->setObjectName("lst_buffers");
    QFont bold = lst_buffers->font();
    bold.setBold(true);
    lst_buffers->setFont(bold);
    MakeSingleChoice(lst_buffers);
    left->addWidget(lst_buffers);
    auto* shift = new QHBoxLayout;
    shift->addWidget(NewLabel("Label1", "Buffer shift (log units):"));
    Edit1 = NewEdit("Edit1", "0.0", this, 50);
    shift->addWidget(Edit1);
    left->addLayout(shift);
    auto* small = new QLabel(this);
    small->setObjectName("Image1");
    left->addWidget(small);
    left->addStretch(1);
    top->addLayout(left);
    auto* right = new QVBoxLayout;
    auto* chart = new QLabel(this);
    // FormShow finds this label and "Image1" by their object names, so a renaming must be made
    // there too.
    chart->setObjectName("Img_buffers");
    chart->setFrameShape(QFrame::Box);
    right->addWidget(chart);
    auto* buttons = NewOkCancelRow("Btn_OK", "Ok", [this] { Btn_OKClick(); });
    right->addStretch(1);
    right->addLayout(buttons);
    top->addLayout(right);
    top->setSizeConstraint(QLayout::SetFixedSize);
    FinishCreate();
}

void Tfrm_oxygen_buffers::FormShow() {
    // A null pixmap means that the form has not been shown yet; later showings reuse the pictures.
    if (auto* chart = findChild<QLabel*>("Img_buffers"); chart && chart->pixmap().isNull()) {
        chart->setPixmap(BufferChart());
        findChild<QLabel*>("Image1")->setPixmap(BufferLegend());
    }
    lst_buffers->clear();
    TFugacity_control& f = Frac_Param.fugacity;
    const std::string current = f.NBuf ? f.NBuf->name : std::string();
    if (BufferModels)
        for (int i = 0; i < BufferModels->count(); ++i) {
            const std::string name = BufferModels->getItemByIndex(i)->name;
            auto* item = new QListWidgetItem(QString::fromStdString(name));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(name == current ? Qt::Checked : Qt::Unchecked);
            const QSignalBlocker quiet(lst_buffers);
            lst_buffers->addItem(item);
        }
    FitListToItems(lst_buffers);
    // Written to Frac_Param already at showing, so the field below displays zero for this buffer.
    if (current == "Fe3=0") f.BufShift = 0;
    Edit1->setText(NumberText(f.BufShift));
}

void Tfrm_oxygen_buffers::Btn_OKClick() {
    // Takes the focus from Edit1, so that anything tied to leaving the field happens before its
    // value is read.
    setFocus();
    TFugacity_control& f = Frac_Param.fugacity;
    // The four flags are set together, so that buffer is the only one of them left on.
    f.Fe3Fo = false;
    f.Fe_ratio = false;
    f.Fe3_separate = false;
    f.buffer = true;
    for (int i = 0; i < lst_buffers->count(); ++i) {
        if (lst_buffers->item(i)->checkState() != Qt::Checked || !BufferModels) continue;
        // An unknown name or an entry of another class gives null here, and then the stored buffer
        // and shift both stay. They change only as a pair, the shift being read against the limits
        // -10 and 10.
        if (auto* b = dynamic_cast<TBufferModel*>(BufferModels->getItem(lst_buffers->item(i)->text().toStdString()))) {
            f.NBuf = b;
            f.BufShift = EditValue(Edit1, -10, 10);
        }
    }
    ParametersChanged = true;
    accept();
}

}  // namespace klv
