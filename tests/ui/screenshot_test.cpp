// Pictures of the main window for a person to look at: with
// KELVATUN_SCREENSHOT_DIR set, every page (developer pages included), the
// profile mode of the "Olivine MI" page and the debug pane are saved as PNG
// files there. Without it the test is skipped.

#include <QPixmap>
#include <QRadioButton>
#include <QTabWidget>
#include <cstdlib>

#include "ui_test_support.h"

namespace klv::test {
namespace {

class ScreenshotTest : public WindowTest {};

TEST_F(ScreenshotTest, EveryPage) {
    const char* out = std::getenv("KELVATUN_SCREENSHOT_DIR");
    if (!out || !*out) GTEST_SKIP() << "KELVATUN_SCREENSHOT_DIR is not set";
    const QString dir = QString::fromUtf8(out) + "/";
    DeveloperMode = true;
    window->UpdateComponents(false);
    window->show();
    ASSERT_TRUE(WaitUntil([this] { return window->isVisible(); }));
    auto* engine = Control<QTabWidget>("engine");
    auto shoot = [&](const QString& name) {
        WaitUntil([] { return false; }, 150);  // let the window paint
        EXPECT_TRUE(window->grab().save(dir + name + ".png")) << name.toStdString();
    };
    for (int i = 0; i < engine->count(); ++i) {
        engine->setCurrentIndex(i);
        shoot(QString("page_%1_%2").arg(i).arg(engine->widget(i)->objectName()));
    }
    engine->setCurrentIndex(4);
    Control<QRadioButton>("ironloss_profile")->click();
    for (const char* name : {"Profile_comp_groupbox", "Cooling_groupBox"}) Control<QWidget>(name)->show();
    Control<QWidget>("Incl_comp_GroupBox")->hide();
    shoot("page_4_Olivine_MI_profiles");
    DebugOutput = true;
    window->UpdateComponents(false);
    window->AddLineToDebugOutput("A line of the debug pane");
    window->AddLineToOutput("A line of the results pane");
    engine->setCurrentIndex(0);
    shoot("debug_pane_on");
}

}  // namespace
}  // namespace klv::test
