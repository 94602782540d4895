/*
 * Creates the settings dialogs and keeps pointers to them in one shared record.
 * CreateSettingsDialogs makes each dialog with the main window as its parent and stores it in the
 * record that SettingsDialogs returns by reference. The entries are QPointers, so they turn null
 * when their dialogs are deleted. The handlers and grids of the window are built last, once the
 * record is full.
 */
#include "ui/settings_dialogs.h"

#include "ui/about_dialog.h"
#include "ui/additional_models_dialog.h"
#include "ui/analyses_dialog.h"
#include "ui/composition_grids.h"
#include "ui/exclude_mineral_dialog.h"
#include "ui/fugacity_dialog.h"
#include "ui/h2o_correction_dialog.h"
#include "ui/kd_dialog.h"
#include "ui/main_window.h"
#include "ui/main_window_handlers.h"
#include "ui/melts_dialogs.h"
#include "ui/models_dialog.h"
#include "ui/output_frequency_dialog.h"
#include "ui/options_dialog.h"
#include "ui/oxidation_state_dialog.h"
#include "ui/oxygen_buffers_dialog.h"
#include "ui/pressure_correction_dialog.h"
#include "ui/pressure_dialog.h"
#include "ui/property_model_dialogs.h"
#include "ui/replenishment_dialog.h"
#include "ui/saturation_dialog.h"
#include "ui/set_d_values_dialog.h"
#include "ui/stop_conditions_dialog.h"
#include "ui/trace_elements_dialog.h"

namespace klv {

TSettingsDialogInstances& SettingsDialogs() {
    // Built on the first call and shared by later ones, so callers see the same record and may
    // hold the reference; before the dialogs exist its pointers are null.
    static TSettingsDialogInstances instances;
    return instances;
}

void CreateSettingsDialogs(Tfrm_main& Window) {
    // Meant to run once: a second call would overwrite the pointers while the earlier dialogs stay
    // alive as children of the window.
    TSettingsDialogInstances& d = SettingsDialogs();
    d.frm_models = new Tfrm_models(&Window);
    d.frm_additional_models = new Tfrm_additional_models(&Window);
    d.frm_Kd = new Tfrm_Kd(&Window);
    d.Kd_choice = new TKd_choice(&Window);
    d.h2o_correction = new Th2o_correction(&Window);
    d.pressure_correction = new Tpressure_correction(&Window);
    d.frm_fugacity = new Tfrm_fugacity(&Window);
    d.frm_oxidation_state = new Tfrm_oxidation_state(&Window);
    d.frm_oxygen_buffers = new Tfrm_oxygen_buffers(&Window);
    d.frm_saturation = new Tfrm_saturation(&Window);
    d.frm_viscosity = new Tfrm_viscosity(&Window);
    d.frm_density = new Tfrm_density(&Window);
    d.frm_FeMg_Ol_diffusion = new Tfrm_FeMg_Ol_diffusion(&Window);
    d.frm_Stop_conditions = new Tfrm_Stop_conditions(&Window);
    d.Exclude_Mineral = new TExclude_Mineral(&Window);
    d.frm_pressure = new Tfrm_pressure(&Window);
    d.frm_replenishment = new Tfrm_replenishment(&Window);
    d.Intermediate_output = new TIntermediate_output(&Window);
    d.frm_analyses = new Tfrm_analyses(&Window);
    d.TraceElementsForm = new TTraceElementsForm(&Window);
    d.Frm_Options = new TFrm_Options(&Window);
    d.frm_about = new Tfrm_about(&Window);
    d.frm_MELTS_ver = new Tfrm_MELTS_ver(&Window);
    d.frm_MELTS_ExcludeMinerals = new Tfrm_MELTS_ExcludeMinerals(&Window);
    d.frm_MELTS_SetParameters = new Tfrm_MELTS_SetParameters(&Window);
    d.SetKd_Form = new TSetKd_Form(&Window);
    // Comes after the assignments above, so a constructor that looks up a dialog through
    // SettingsDialogs finds it set.
    new TMainWindowHandlers(Window);
    new TCompositionGrids(Window);
}

}  // namespace klv
