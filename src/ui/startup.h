#pragma once
// The program's start-up and end, shared by the program and the window tests.

#include <functional>
#include <memory>

namespace klv {

class Tfrm_main;

// Needs the application object. In order: the program flags cleared, the
// program's folder, the model sets, shared engines and templates, the main
// window, the defaults (the default parameter file when it loads), the first
// rendering; then start-up counts as finished. The caller shows the window.
// Prepare, when given, runs on the new window before the defaults are applied
// (tests install their dialogs there).
std::unique_ptr<Tfrm_main> StartProgram(const std::function<void(Tfrm_main&)>& Prepare = {});

// After the window has closed: frees the window (stopping a run that is still
// ending), then the shared engines and the model sets.
void EndProgram(std::unique_ptr<Tfrm_main> Window);

}  // namespace klv
