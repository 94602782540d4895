#pragma once
// Small widgets the windows are built from: a string grid with fixed header
// cells, a label that acts as a link, and a titled group of radio buttons.

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QTableWidget>

class QListWidget;

namespace klv {

// A grid of text cells addressed (column, row) from 0, whose first FixedRows
// rows and FixedCols columns are headings the user cannot edit.
class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    TStringGrid(const QString& Name, int ColCount, int RowCount, QWidget* Parent = nullptr, int FixedRows = 1,
                int FixedCols = 0);

    QString Cells(int Col, int Row) const;
    void SetCells(int Col, int Row, const QString& Text);
    // Empties every cell of a row.
    void ClearRow(int Row);

    int FixedRows() const { return fixedRows_; }
    int FixedCols() const { return fixedCols_; }

    // Row and column sizes in pixels; the grid then takes the size of its cells.
    void SetDefaultRowHeight(int Height);
    void SetRowHeightAt(int Row, int Height);
    void SetColWidth(int Col, int Width);
    void SetColWidths(std::initializer_list<int> Widths);
    // Makes the grid exactly as large as its cells (plus a vertical scroll bar
    // when ScrollBarSpace).
    void FitToCells(bool ScrollBarSpace = false);

    // The width the cells of a column need at the grid's font.
    int ContentWidth(int Col) const { return sizeHintForColumn(Col); }

    // Right-justified text in the non-fixed cells.
    void SetRightJustified(bool Right);

private:
    QTableWidgetItem* ItemAt(int Col, int Row);
    int fixedRows_;
    int fixedCols_;
    bool rightJustified_ = false;
};

// The width of a grid column that shows each of Texts whole at the grid's
// font, and at least Min.
int ColumnWidthFor(const QTableWidget* Grid, const QStringList& Texts, int Min);

// Sizes a list so that every item's text shows whole at the list's font, and
// its height to its rows (at most MaxRows when MaxRows > 0; it then scrolls).
void FitListToItems(QListWidget* List, int MaxRows = 0);

// A label drawn as a link (blue, underlined, pointing hand) that reports clicks.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    TLinkLabel(const QString& Name, const QString& Caption, QWidget* Parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

// A titled group of radio buttons with one item index (-1: none checked).
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& Name, const QString& Caption, QWidget* Parent = nullptr, int Columns = 1);

    void AddItem(const QString& Text);
    void SetItems(const QStringList& Items);
    int Count() const;
    QString ItemText(int Index) const;
    int ItemIndex() const;
    // Checks item Index (-1 clears the check) without reporting a click.
    void SetItemIndex(int Index);

signals:
    // The user clicked item Index.
    void clicked(int Index);

private:
    QButtonGroup* group_;
    int columns_;
};

// A plain label with its object name.
QLabel* MakeLabel(const QString& Name, const QString& Caption, QWidget* Parent = nullptr);

}  // namespace klv
