#pragma once
// The settings dialogs' one instance each, created at start-up as children
// of the main window and found by the dialogs that open one another.

#include <QPointer>

namespace klv {

class Tfrm_main;
class Tfrm_models;
class Tfrm_additional_models;
class Tfrm_Kd;
class TKd_choice;
class Th2o_correction;
class Tpressure_correction;
class Tfrm_fugacity;
class Tfrm_oxidation_state;
class Tfrm_oxygen_buffers;
class Tfrm_saturation;
class Tfrm_viscosity;
class Tfrm_density;
class Tfrm_FeMg_Ol_diffusion;
class Tfrm_Stop_conditions;
class TExclude_Mineral;
class Tfrm_pressure;
class Tfrm_replenishment;
class TIntermediate_output;
class Tfrm_analyses;
class TTraceElementsForm;
class TFrm_Options;
class Tfrm_about;
class Tfrm_MELTS_ver;
class Tfrm_MELTS_ExcludeMinerals;
class Tfrm_MELTS_SetParameters;
class TSetKd_Form;

struct TSettingsDialogInstances {
    QPointer<Tfrm_models> frm_models;
    QPointer<Tfrm_additional_models> frm_additional_models;
    QPointer<Tfrm_Kd> frm_Kd;
    QPointer<TKd_choice> Kd_choice;
    QPointer<Th2o_correction> h2o_correction;
    QPointer<Tpressure_correction> pressure_correction;
    QPointer<Tfrm_fugacity> frm_fugacity;
    QPointer<Tfrm_oxidation_state> frm_oxidation_state;
    QPointer<Tfrm_oxygen_buffers> frm_oxygen_buffers;
    QPointer<Tfrm_saturation> frm_saturation;
    QPointer<Tfrm_viscosity> frm_viscosity;
    QPointer<Tfrm_density> frm_density;
    QPointer<Tfrm_FeMg_Ol_diffusion> frm_FeMg_Ol_diffusion;
    QPointer<Tfrm_Stop_conditions> frm_Stop_conditions;
    QPointer<TExclude_Mineral> Exclude_Mineral;
    QPointer<Tfrm_pressure> frm_pressure;
    QPointer<Tfrm_replenishment> frm_replenishment;
    QPointer<TIntermediate_output> Intermediate_output;
    QPointer<Tfrm_analyses> frm_analyses;
    QPointer<TTraceElementsForm> TraceElementsForm;
    QPointer<TFrm_Options> Frm_Options;
    QPointer<Tfrm_about> frm_about;
    QPointer<Tfrm_MELTS_ver> frm_MELTS_ver;
    QPointer<Tfrm_MELTS_ExcludeMinerals> frm_MELTS_ExcludeMinerals;
    QPointer<Tfrm_MELTS_SetParameters> frm_MELTS_SetParameters;
    QPointer<TSetKd_Form> SetKd_Form;
};

// The instances (empty before CreateSettingsDialogs and after the window is freed).
TSettingsDialogInstances& SettingsDialogs();

// Creates every settings dialog once, as a child of the window, and connects
// the window's tab handlers to its controls.
void CreateSettingsDialogs(Tfrm_main& Window);

}  // namespace klv
