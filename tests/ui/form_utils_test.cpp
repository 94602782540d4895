/*
 * Tries the small form helpers on real Qt widgets: checking buttons without signals, opening
 * addresses, links on labels and menu items, and the component census of developer mode. The
 * fixture stands between the helpers and the outside, so addresses land in a list and window-link
 * calls in a recorder. A test acts on a widget, then reads back what arrived there. The URL opener
 * and DeveloperMode outlive a single test, so TearDown has to put both back.
 */
#include "ui/form_utils.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "ui/ui_test_support.h"

namespace klv {
namespace {

using Kind = TWindowLinkRecorder::TCallKind;

class FormUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::App();
        // The lambda holds this fixture's address, so it must not stay installed after the test.
        // It reports success for whatever it gets, which means a false from OpenUrl can only be
        // the helper's own refusal.
        previous = SetUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
    }
    void TearDown() override {
        SetUrlOpener(previous);
        DeveloperMode = false;
    }
    // Keeps the order in which the calls were recorded, so tests can compare whole sequences of
    // lines.
    std::vector<std::string> Lines(Kind kind) const {
        std::vector<std::string> lines;
        for (const auto& call : recorder.Calls())
            if (call.kind == kind) lines.push_back(call.text);
        return lines;
    }
    static void Click(QWidget* w) {
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // The last button argument is what is still held down after the event: nothing, since the
        // left button has just gone up.
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        // sendEvent delivers before it returns, so the events can live on the stack and a test can
        // check the outcome right after Click.
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }

    QStringList opened;
    TUrlOpener previous;
    TWindowLinkRecorder recorder;
    // Must stay below recorder: members are destroyed in reverse order, so the link ends while the
    // recorder it refers to still exists.
    TScopedWindowLink link{recorder};
};

TEST_F(FormUtilsTest, SetCheckedSilentlyRunsNoHandler) {
    QWidget form;
    // The underscore is needed because Qt defines signals as a macro.
    int signals_ = 0;
    auto* box = new QCheckBox("box", &form);
    QObject::connect(box, &QCheckBox::toggled, [&] { ++signals_; });
    QObject::connect(box, &QCheckBox::clicked, [&] { ++signals_; });
    SetCheckedSilently(box, true);
    EXPECT_TRUE(box->isChecked());
    SetCheckedSilently(box, false);
    EXPECT_FALSE(box->isChecked());

    // Radio buttons of one parent exclude each other; none of them reports.
    auto* a = new QRadioButton("a", &form);
    auto* b = new QRadioButton("b", &form);
    for (QRadioButton* r : {a, b}) QObject::connect(r, &QRadioButton::toggled, [&] { ++signals_; });
    SetCheckedSilently(a, true);
    SetCheckedSilently(b, true);
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    SetCheckedSilently(b, false);  // even the checked one of the pair can be unchecked
    EXPECT_FALSE(b->isChecked());
    // Qt ignores setChecked(false) on the checked button of an exclusive set, so unchecking it
    // needs the exclusivity lifted for a moment. It has to be back on afterwards.
    EXPECT_TRUE(b->autoExclusive());

    // The same in a button group, whose own signals stay quiet too.
    QButtonGroup group;
    auto* c = new QRadioButton("c", &form);
    auto* d = new QRadioButton("d", &form);
    group.addButton(c, 0);
    group.addButton(d, 1);
    QObject::connect(&group, &QButtonGroup::idToggled, [&] { ++signals_; });
    SetCheckedSilently(c, true);
    SetCheckedSilently(d, true);
    EXPECT_TRUE(d->isChecked());
    EXPECT_FALSE(c->isChecked());
    SetCheckedSilently(d, false);
    // checkedId() gives -1 when no button of the group is checked.
    EXPECT_EQ(group.checkedId(), -1);
    EXPECT_TRUE(group.exclusive());
    EXPECT_EQ(signals_, 0);
    // Afterwards every button reports again.
    for (QAbstractButton* r : std::initializer_list<QAbstractButton*>{a, b, c, d}) EXPECT_FALSE(r->signalsBlocked());
    // The button is unchecked at this point, so a click must toggle it and raise the count from 0.
    a->click();
    EXPECT_GT(signals_, 0);
}

TEST_F(FormUtilsTest, OnlyWebMailAndFileAddressesOpen) {
    struct Case {
        const char* url;
        bool opens;
    };
    // The scheme decides, whatever its case: "HTTP:" passes, while a bare program name or path has
    // no allowed scheme and is refused.
    const Case cases[] = {
        {"https://kelvatun.example/manual.pdf", true},
        {"HTTP://kelvatun.example", true},
        {"mailto:someone@example.org", true},
        {"file:///usr/share/doc/kelvatun/manual.pdf", true},
        {"javascript:alert(1)", false},
        {"ftp://kelvatun.example/x", false},
        {"smb://server/share", false},
        {"calc.exe", false},
        {"/bin/sh -c ls", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // Starting each case with an empty list makes the count below 0 or 1 for that case alone.
        opened.clear();
        EXPECT_EQ(OpenUrl(c.url), c.opens) << c.url;
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.url;
    }
}

TEST_F(FormUtilsTest, LabelLinkOpensItsAddressAndShowsItAsHint) {
    QWidget form;
    auto* home = new QLabel("https://kelvatun.example", &form);
    auto* mail = new QLabel("&Write to us", &form);
    auto* hinted = new QLabel("Manual", &form);
    hinted->setToolTip("the manual");
    home->resize(100, 20);
    mail->resize(100, 20);

    TUrlLabelHandler* h = CreateUrlLabelHandler(home, "https://kelvatun.example");
    CreateUrlLabelHandler(mail, "mailto:team@kelvatun.example");
    CreateUrlLabelHandler(hinted, "https://kelvatun.example/manual");
    // As a child of the label, the handler is deleted together with it.
    EXPECT_EQ(h->parent(), home);
    // A label whose text already is the address gets no hint. One with another text gets the
    // address, and a hint set beforehand is kept.
    EXPECT_TRUE(home->toolTip().isEmpty());
    EXPECT_EQ(mail->toolTip(), "mailto:team@kelvatun.example");
    EXPECT_EQ(hinted->toolTip(), "the manual");
    EXPECT_TRUE(home->font().underline());
    EXPECT_EQ(home->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(home->palette().color(QPalette::WindowText), QColor(Qt::blue));

    Click(home);
    Click(mail);
    EXPECT_EQ(opened, (QStringList{"https://kelvatun.example", "mailto:team@kelvatun.example"}));

    // A label pointing elsewhere than the allowed schemes opens nothing.
    auto* bad = new QLabel("run", &form);
    bad->resize(100, 20);
    CreateUrlLabelHandler(bad, "sh:rm -rf /");
    Click(bad);
    // Still the two addresses from the clicks above.
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(FormUtilsTest, MenuItemLinkOpensItsAddress) {
    QAction manual("&Kelvatun Manual");
    QAction address("https://kelvatun.example");
    CreateUrlMenuItemHandler(&manual, "https://kelvatun.example/manual.pdf");
    CreateUrlMenuItemHandler(&address, "https://kelvatun.example");
    EXPECT_EQ(manual.toolTip(), "https://kelvatun.example/manual.pdf");
    EXPECT_EQ(manual.text(), "&Kelvatun Manual");
    manual.trigger();
    EXPECT_EQ(opened, QStringList{"https://kelvatun.example/manual.pdf"});
    // A doubled ampersand stands for a literal one and shrinks to one; a single ampersand marks
    // the hotkey and disappears.
    EXPECT_EQ(StripHotkey("Save && &Load"), "Save & Load");
}

TEST_F(FormUtilsTest, FormCheckDoesNothingOutsideDeveloperMode) {
    QWidget form;
    form.setObjectName("Form");
    auto* box = new QGroupBox("Group", &form);
    box->setObjectName("Box");
    ApplyFormLook(&form);
    EXPECT_TRUE(recorder.Calls().empty());
    EXPECT_FALSE(box->font().bold());
}

TEST_F(FormUtilsTest, CensusListsNamesFiveToALineAndCountsKinds) {
    DeveloperMode = true;
    QWidget form;
    form.setObjectName("frm_test");
    // Twelve labels fill two lines of five names and leave two for a third line.
    for (int i = 1; i <= 12; ++i) (new QLabel("x", &form))->setObjectName(QString("Label%1").arg(i));
    auto* box = new QGroupBox("Group", &form);
    box->setObjectName("Box");
    (new QCheckBox("c", box))->setObjectName("Check");
    new QLabel("unnamed, not a component", &form);

    ApplyFormLook(&form);

    const auto debug = Lines(Kind::DebugOutput);
    // Builds an expected label line: the kind ends at column 16 before the colon, and each name is
    // right-aligned in 30 columns. "Label1" therefore gets 24 blanks before it and "Label12" gets
    // 23.
    auto names = [](int from, int to) {
        std::string s = "           Label:";
        for (int i = from; i <= to; ++i) {
            const std::string n = "Label" + std::to_string(i);
            s += std::string(30 - n.size(), ' ') + n;
        }
        return s;
    };
    // Lines are grouped by kind, not by creation: the check box comes before the group box that
    // was made first. The total is 12 + 1 + 1 = 14, without the unnamed label.
    const std::vector<std::string> expected{
        names(1, 5),
        names(6, 10),
        names(11, 12),
        "        CheckBox:                         Check",
        "        GroupBox:                           Box",
        "Total Components on frm_test : 14",
        "         Labels:  12     CheckBoxes:   1     GroupBoxes:   1",
        "Missing Components on frm_test : 0",
    };
    EXPECT_EQ(debug, expected);
    EXPECT_TRUE(Lines(Kind::LineMessage).empty());
    EXPECT_TRUE(box->font().bold());
}

TEST_F(FormUtilsTest, CensusNamesComponentsOfUnknownKinds) {
    DeveloperMode = true;
    QWidget form;
    form.setObjectName("frm_test");
    (new QLabel("x", &form))->setObjectName("Label1");
    (new QSpinBox(&form))->setObjectName("Spin");
    ApplyFormLook(&form);
    const auto debug = Lines(Kind::DebugOutput);
    ASSERT_FALSE(debug.empty());
    // The spin box is of a kind the census has no heading for, so it counts as missing and is
    // named in a message of its own.
    EXPECT_EQ(debug.back(), "Missing Components on frm_test : 1");
    EXPECT_EQ(Lines(Kind::LineMessage), std::vector<std::string>{"Not found on frm_test : QSpinBox.  "});
}

// A QTabWidget creates inner widgets that carry object names too, so having a name cannot be the
// only test for being counted.
TEST_F(FormUtilsTest, CensusCountsPagesButNotTheToolkitsOwnParts) {
    DeveloperMode = true;
    QWidget form;
    form.setObjectName("frm_test");
    auto* layout = new QVBoxLayout(&form);
    layout->setObjectName("layout");
    auto* pages = new QTabWidget(&form);
    pages->setObjectName("engine");
    layout->addWidget(pages);
    for (const char* name : {"First", "Second"}) {
        auto* page = new QWidget;
        page->setObjectName(name);
        pages->addTab(page, name);
        (new QLabel("x", page))->setObjectName(QString(name) + "_label");
    }
    ApplyFormLook(&form);
    const auto debug = Lines(Kind::DebugOutput);
    // Only the three closing lines matter here. The total of 5 is two labels, two pages and the
    // tab widget; the named layout is not counted.
    const std::vector<std::string> census(debug.end() - 3, debug.end());
    EXPECT_EQ(census, (std::vector<std::string>{
                          "Total Components on frm_test : 5",
                          "         Labels:   2      TabSheets:   2   PageControls:   1",
                          "Missing Components on frm_test : 0"}));
    EXPECT_TRUE(Lines(Kind::LineMessage).empty());
}

}  // namespace
}  // namespace klv
