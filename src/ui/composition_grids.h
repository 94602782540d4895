#pragma once
// The main window's in-place editing of settings in grids and numeric edits:
//  - the melt composition grids (edt_compos_*) and H2O grids (edit_H2O*) of
//    the calculation pages: a cell is committed when the grid is left, another
//    cell is selected, or Enter is pressed; an oxide that does not read as a
//    number within 0..100 becomes undetermined (0);
//  - the profile grids of the "Olivine MI" page (committed when left);
//  - the fraction grid (the % of each phase's crystals removed);
//  - the key filters of these grids and of the pages' numeric edits (digits,
//    one point, one minus; a comma is entered as the point);
//  - pasting a row of numbers from the clipboard into a grid (Ctrl-V in the
//    first column of a composition grid);
//  - "Load the result of the last calculation" (LAST_RES.DAT).

#include <QObject>
#include <functional>

class QKeyEvent;
class QLineEdit;

namespace klv {

class Tfrm_main;
class TStringGrid;

// Fills row 1 of the grid, from column 0 on, with the numbers of the
// clipboard's first line (split at its Tab, blank, "|" or CSV delimiter, each
// read within 0..100); at most one per column, a heading column keeping its
// heading. Then runs AfterPaste (the
// grid's commit). The clipboard keeps its text.
void PasteRowFromClipboard(TStringGrid* Grid, const std::function<void()>& AfterPaste = {});

// What a key filter does with a typed character: let it pass, drop it, or
// enter a point in its place.
enum class TKeyAction { Pass, Drop, Point };
// The rule of the grids: digits and Backspace pass; a point passes once; a
// comma is entered as the point, once; a minus passes once.
TKeyAction GridKeyAction(QChar Key, const QString& Text);

class TCompositionGrids : public QObject {
    Q_OBJECT
public:
    explicit TCompositionGrids(Tfrm_main& Window);

    // The handlers, by the grid they act on.
    void ComposCommit(TStringGrid* Grid);
    void ComposEnter(TStringGrid* Grid, const QString& Text);
    void FracPerGridExit(TStringGrid* Grid);
    void FracPerGridSelectCell(TStringGrid* Grid);
    void FracPerGridEnter(TStringGrid* Grid, const QString& Text);
    void ProfileCommit(TStringGrid* Grid);
    void UseLastClick(bool Checked);

    static constexpr const char* NoLastResultText =
        "File LAST_RES.DAT with the results of the previous calculation does not exist. You must perfrom calculations "
        "at least once to use this option.";
    static constexpr const char* BadLastResultText =
        "Cannot retrieve the results of the previous calculation from file LAST_RES.DAT. Contact Kelvatun support if "
        "this problem persists.";

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    enum class TKind { None, Compos, H2O, Profile, Fraction };
    static TKind KindOf(const QObject* Grid);
    void GridLeft(TStringGrid* Grid);
    void GridSelected(TStringGrid* Grid);
    // A key in the grid (Editor: its open editor, or null); true: consumed.
    bool GridKey(TStringGrid* Grid, QLineEdit* Editor, QKeyEvent* Key);
    bool EditKey(QLineEdit* Edit, QKeyEvent* Key);

    Tfrm_main& w_;
};

}  // namespace klv
