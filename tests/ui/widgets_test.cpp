// The small widgets the windows are built from.

#include <QRadioButton>

#include "ui/widgets.h"
#include "ui_test_support.h"

namespace klv::test {
namespace {

// Checks the radio group and the string grid on their own, without a main window; App() must run
// first because Qt widgets need an application object. The group has to tell a choice made by the
// program from a user's click, and the grid has to protect its headings.
TEST(RadioGroup, ItemIndexAndClicks) {
    App();
    TRadioGroup group("G", "Group", nullptr, 2);
    group.SetItems({"a", "b", "c"});
    EXPECT_EQ(group.Count(), 3);
    EXPECT_EQ(group.ItemIndex(), -1);
    int clicked = -1;
    QObject::connect(&group, &TRadioGroup::clicked, [&](int i) { clicked = i; });
    group.SetItemIndex(2);  // set by the program: no click
    EXPECT_EQ(group.ItemIndex(), 2);
    EXPECT_EQ(clicked, -1);
    // Button 1 replaces button 2, so both the signal and the index must say 1.
    group.findChildren<QRadioButton*>()[1]->click();  // by the user
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(group.ItemIndex(), 1);
    group.SetItemIndex(-1);
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(group.ItemText(2), "c");
}

TEST(StringGrid, FixedCellsAreHeadings) {
    App();
    // Three columns by four rows, with one fixed row and one fixed column. Cells takes the column
    // first while item takes the row first, so Cells(2, 3) is item(3, 2).
    TStringGrid grid("G", 3, 4, nullptr, 1, 1);
    grid.SetCells(0, 0, "Phase");
    grid.SetCells(2, 3, "7.5");
    grid.SetCells(5, 5, "outside");  // ignored
    EXPECT_EQ(grid.Cells(0, 0), "Phase");
    EXPECT_EQ(grid.Cells(2, 3), "7.5");
    EXPECT_FALSE(grid.item(0, 1)->flags() & Qt::ItemIsEditable);  // heading row
    EXPECT_FALSE(grid.item(2, 0)->flags() & Qt::ItemIsEditable);  // heading column
    EXPECT_TRUE(grid.item(2, 1)->flags() & Qt::ItemIsEditable);
    grid.ClearRow(3);
    EXPECT_EQ(grid.Cells(2, 3), "");
}

}  // namespace
}  // namespace klv::test
