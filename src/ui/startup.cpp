/*
 * Builds the shared objects before the main window and takes them down in the reverse order, so
 * the window never outlives what it was created on.
 */
#include "ui/startup.h"

#include <QCoreApplication>

#include "core/declarations.h"
#include "program/program_defaults.h"
#include "core/program_state.h"
#include "ui/development_page.h"
#include "ui/main_window.h"
#include "ui/settings_dialogs.h"

namespace klv {

std::unique_ptr<Tfrm_main> StartProgram(const std::function<void(Tfrm_main&)>& Prepare) {
    DebugOutput = false;
    DeveloperMode = false;
    StartupFinished = false;
    SetProgramFolder(DetermineProgramFolder());
    CreateProgramObjects();
    // The length is passed along, so the text need not end in a zero byte.
    QCoreApplication::setApplicationName(QString::fromUtf8(Version_Text.data(), static_cast<int>(Version_Text.size())));
    auto window = std::make_unique<Tfrm_main>();
    CreateSettingsDialogs(*window);
    new TDevelopmentPage(*window);  // owned by the window
    if (Prepare) Prepare(*window);
    window->DefaultParameters(true, "FormCreate");
    window->UpdateComponents(false);
    // Set last, so code run by the steps above still finds it false.
    StartupFinished = true;
    return window;
}

void EndProgram(std::unique_ptr<Tfrm_main> Window) {
    Window.reset();
    FreeProgramObjects();
}

}  // namespace klv
