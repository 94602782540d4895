/*
 * Implements the small widgets shared by the windows, along with helpers that size columns and
 * lists from font measurements. The string grid reaches its cells through ItemAt, which creates a
 * missing item with the flags and alignment its position calls for; the reading and writing
 * methods take column before row, the reverse of Qt. The radio group numbers its buttons from 0
 * through a QButtonGroup and arranges them anew whenever one is added. Sizes are computed once per
 * call, so fitting has to follow changes of text, font, or row and column size.
 */
#include "ui/widgets.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace klv {

// ---- TStringGrid ------------------------------------------------------------------

TStringGrid::TStringGrid(const QString& Name, int ColCount, int RowCount, QWidget* Parent, int FixedRows,
                         int FixedCols)
    : QTableWidget(RowCount, ColCount, Parent), fixedRows_(FixedRows), fixedCols_(FixedCols) {
    setObjectName(Name);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // A header section cannot become smaller than this minimum, so a low value is needed for
    // narrow columns and flat rows.
    horizontalHeader()->setMinimumSectionSize(8);
    verticalHeader()->setMinimumSectionSize(8);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setWordWrap(false);
    // Creates every item now: a cell without an item counts as editable in QTableWidget, which
    // would open the heading cells to the user.
    for (int r = 0; r < RowCount; ++r)
        for (int c = 0; c < ColCount; ++c) ItemAt(c, r);
}

QTableWidgetItem* TStringGrid::ItemAt(int Col, int Row) {
    QTableWidgetItem* it = item(Row, Col);
    if (!it) {
        it = new QTableWidgetItem();
        // Heading cells are enabled only, so they can be neither selected nor edited. Flags and
        // alignment are set just once, when the item is made.
        if (Row < fixedRows_ || Col < fixedCols_) {
            it->setFlags(Qt::ItemIsEnabled);
            it->setBackground(palette().brush(QPalette::Button));
        } else if (rightJustified_) {
            it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        // The table takes ownership of the item.
        setItem(Row, Col, it);
    }
    return it;
}

QString TStringGrid::Cells(int Col, int Row) const {
    const QTableWidgetItem* it = item(Row, Col);
    // A position without an item, including one outside the grid, reads as empty text.
    return it ? it->text() : QString();
}

void TStringGrid::SetCells(int Col, int Row, const QString& Text) {
    // Writes outside the grid are dropped, so ItemAt never creates an item that has no place.
    if (Col < 0 || Row < 0 || Col >= columnCount() || Row >= rowCount()) return;
    ItemAt(Col, Row)->setText(Text);
}

void TStringGrid::ClearRow(int Row) {
    for (int c = 0; c < columnCount(); ++c) SetCells(c, Row, QString());
}

void TStringGrid::SetDefaultRowHeight(int Height) {
    // The default serves rows added later; the loop also resets existing rows that were given a
    // height of their own.
    verticalHeader()->setDefaultSectionSize(Height);
    for (int r = 0; r < rowCount(); ++r) setRowHeight(r, Height);
}

void TStringGrid::SetRowHeightAt(int Row, int Height) { setRowHeight(Row, Height); }

void TStringGrid::SetColWidth(int Col, int Width) { setColumnWidth(Col, Width); }

void TStringGrid::SetColWidths(std::initializer_list<int> Widths) {
    int c = 0;
    // Widths go to the columns from the left; columns beyond the end of the list keep theirs.
    for (int w : Widths) setColumnWidth(c++, w);
}

void TStringGrid::FitToCells(bool ScrollBarSpace) {
    int w = 2 * frameWidth();
    for (int c = 0; c < columnCount(); ++c) w += columnWidth(c);
    int h = 2 * frameWidth();
    for (int r = 0; r < rowCount(); ++r) h += rowHeight(r);
    // The extra width keeps the bar from covering the last column; without it the bar is switched
    // off, since the height already holds all rows.
    if (ScrollBarSpace) w += verticalScrollBar()->sizeHint().width();
    else setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedSize(w, h);
}

void TStringGrid::SetRightJustified(bool Right) {
    // Kept for items that ItemAt creates later; the loop realigns the cells present now and skips
    // the headings.
    rightJustified_ = Right;
    for (int r = fixedRows_; r < rowCount(); ++r)
        for (int c = fixedCols_; c < columnCount(); ++c)
            ItemAt(c, r)->setTextAlignment((Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

int ColumnWidthFor(const QTableWidget* Grid, const QStringList& Texts, int Min) {
    const QFontMetrics fm(Grid->font());
    // Starting from Min means an empty list of texts gives Min.
    int w = Min;
    for (const QString& t : Texts) w = std::max(w, fm.horizontalAdvance(t) + 10);  // the cell's margins
    return w;
}

// ---- lists ------------------------------------------------------------------------------

void FitListToItems(QListWidget* List, int MaxRows) {
    const int n = List->count();
    const QFontMetrics fm(List->font());
    int text = 0;
    bool checkable = false;
    for (int i = 0; i < n; ++i) {
        text = std::max(text, fm.horizontalAdvance(List->item(i)->text()));
        // One item with a check box is enough to reserve the indicator's width for the whole list.
        checkable = checkable || (List->item(i)->flags() & Qt::ItemIsUserCheckable);
    }
    const QStyle* st = List->style();
    const int margin = st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, List) + 1;
    int w = text + 2 * margin + 2 * List->frameWidth() + 8;
    if (checkable) w += st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, List) + 2 * margin;
    // With 12 items and MaxRows 8, 8 rows show and the width grows by a scroll bar; with MaxRows 0
    // all 12 show.
    const int rows = MaxRows > 0 ? std::min(n, MaxRows) : n;
    if (rows < n) w += st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, List);
    // The tallest of the item hint, the text and the check box. The font height also gives an
    // empty list a row height, and max(1, rows) below keeps it one row high.
    const int row = std::max({n > 0 ? List->sizeHintForRow(0) : 0, fm.height() + 4,
                              checkable ? st->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, List) + 2 : 0});
    List->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    List->setVerticalScrollBarPolicy(rows < n ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    List->setFixedSize(w, std::max(1, rows) * row + 2 * List->frameWidth());
}

// ---- TLinkLabel -------------------------------------------------------------------

TLinkLabel::TLinkLabel(const QString& Name, const QString& Caption, QWidget* Parent) : QLabel(Caption, Parent) {
    setObjectName(Name);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(p);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    // Counts as a click only if the left button is released over the label, so dragging off it
    // cancels.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && isEnabled())
        emit clicked();
}

// ---- TRadioGroup ------------------------------------------------------------------

TRadioGroup::TRadioGroup(const QString& Name, const QString& Caption, QWidget* Parent, int Columns)
    : QGroupBox(Caption, Parent), group_(new QButtonGroup(this)), columns_(Columns < 1 ? 1 : Columns) {
    setObjectName(Name);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(1);
    grid->setHorizontalSpacing(10);
    // idClicked comes from user clicks and not from setChecked, which is why SetItemIndex stays
    // silent.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { emit clicked(id); });
}

void TRadioGroup::AddItem(const QString& Text) {
    auto* button = new QRadioButton(Text, this);
    // Count() is evaluated before the button joins, so the ids run 0, 1, 2 and equal the item
    // index.
    group_->addButton(button, Count());
    // Items fill the columns one after the other, top to bottom.
    auto* grid = static_cast<QGridLayout*>(layout());
    const int n = Count();
    // Rounded up: 5 items in 2 columns need 3 rows, so items 0 to 2 fill the first column and 3
    // and 4 the second. The row count can change with each item, so all are placed again; going
    // from 4 to 5 moves item 2 from the second column to the first.
    const int rows = (n + columns_ - 1) / columns_;
    for (int i = 0; i < n; ++i) {
        QAbstractButton* b = group_->button(i);
        grid->removeWidget(b);
        grid->addWidget(b, i % rows, i / rows);
    }
}

// Appends to the items already present; it does not replace them.
void TRadioGroup::SetItems(const QStringList& Items) {
    for (const QString& text : Items) AddItem(text);
}

int TRadioGroup::Count() const { return static_cast<int>(group_->buttons().size()); }

QString TRadioGroup::ItemText(int Index) const {
    QAbstractButton* b = group_->button(Index);
    return b ? b->text() : QString();
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int Index) {
    if (Index == ItemIndex()) return;
    // An exclusive group refuses to uncheck its checked button, so exclusiveness is lifted while
    // the checks are set. An Index that no button has, such as -1, then leaves all unchecked.
    group_->setExclusive(false);
    for (QAbstractButton* b : group_->buttons()) b->setChecked(group_->id(b) == Index);
    group_->setExclusive(true);
}

QLabel* MakeLabel(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* label = new QLabel(Caption, Parent);
    label->setObjectName(Name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace klv
