/*
 * Connects the main window's controls to the program settings and to the dialogs that change them.
 * The constructor looks controls up by object name and skips a name it does not find, so the
 * layout has to be built first and its names have to match. Typed values take another path: an
 * event filter catches the loss of focus, and a table supplies the limits and the setting to
 * write. Launchers can move the focus first, so a half-typed value is stored before the dialog
 * opens. ParametersChanged is shared state: it is cleared before a dialog and then handed to
 * UpdateComponents.
 */
#include "ui/main_window_handlers.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWheelEvent>
#include <functional>
#include <map>

#include "core/model_registry.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "program/settings_rules.h"
#include "ui/dialog_base.h"
#include "ui/exclude_mineral_dialog.h"
#include "ui/form_utils.h"
#include "ui/fugacity_dialog.h"
#include "ui/h2o_correction_dialog.h"
#include "ui/main_window.h"
#include "ui/models_dialog.h"
#include "ui/oxidation_state_dialog.h"
#include "ui/oxygen_buffers_dialog.h"
#include "ui/pressure_correction_dialog.h"
#include "ui/pressure_dialog.h"
#include "ui/property_model_dialogs.h"
#include "ui/saturation_dialog.h"
#include "ui/settings_dialogs.h"
#include "ui/stop_conditions_dialog.h"
#include "ui/widgets.h"

namespace klv {

namespace {

// Describes one edit for EditExit: the text is read through EditValue with min and max, and the
// resulting number goes to store. With selectAll set, the text is selected before it is read.
struct TEditSpec {
    double min, max;
    bool selectAll;
    std::function<void(double)> store;
};

// The numeric edits of the pages, with their limits (the pressure edits
// have a handler of their own).
const std::map<QString, TEditSpec>& EditSpecs() {
    // Built at the first call and kept for the rest of the program, so later look-ups only search
    // the map. An edit gets its handling by having its object name here; ConnectEdits watches no
    // other numeric edits except the pressure ones.
    static const std::map<QString, TEditSpec> specs = [] {
        std::map<QString, TEditSpec> m;
        // The step edits of two pages share this entry, so leaving either one writes the same
        // Frac_Param.CalcStep.
        auto calcStep = TEditSpec{0.00001, 25, true, [](double v) { Frac_Param.CalcStep = v; }};
        m["CalcStepEdit1"] = calcStep;
        m["CalcStepEdit2"] = calcStep;
        // The pointer is copied into the stored lambdas once, so profile_conditions has to stay at
        // this address. Assigning new values into it does no harm.
        TProfileParameters* p = &Frac_Param.profile_conditions;
        m["MI_Size"] = {1, 1000, false, [p](double v) { p->size = v; }};
        m["MI_Cool_Interval"] = {1, 500, false, [p](double v) { p->Cool_int = v; }};
        m["reeq_perc"] = {1, 100, false, [p](double v) { p->Reeq_Perc = v; }};
        // The range is signed, so negative rates pass as well as positive ones.
        m["Cool_rate"] = {-1000, 1000, false, [p](double v) { p->Cool_Rate = v; }};
        m["T_exp_box"] = {100, 2500, false, [p](double v) { p->T_reheat = v; }};
        m["Host_Ol_5"] = {0.001, 100, false, [](double v) { Default_Assemblage.MI_param.Host_comp = v; }};
        m["Fe_final_5"] = {0.001, 100, false, [](double v) { Default_Assemblage.MI_param.Final_Fe = v; }};
        // Fe3+/total Fe is a ratio: 0..1.
        m["Edit_Norm_FeRatio"] = {0.00001, 1, true, [](double v) { Frac_Param.Norm.norm_Fe3_FeTot_const = v; }};
        m["Edit_Norm_S_ratio"] = {0, 1, true, [](double v) { Frac_Param.Norm.norm_S6_Stot = v; }};
        m["Edit_ClassifDiagram_FeRatio"] = {0.00001, 1, true,
                                            [](double v) { Frac_Param.ClassifDiagram.ClDg_Fe3_FeTot_const = v; }};
        return m;
    }();
    return specs;
}

// These three edits sit on different pages but stand for one pressure; PressureChange writes the
// same field for each of them.
bool IsPressureEdit(const QString& name) {
    return name == "PressureEdit_2" || name == "PressureEdit_1" || name == "PressureEdit_MLA";
}

// Matching by prefix covers the sample boxes of the pages whatever their number, so a new box only
// needs a name that begins this way.
bool IsSampleNameEdit(const QString& name) { return name.startsWith("Sample_Name_"); }

// Phase numbers start at 1 and the vector at 0, so phase 2 is found at index 1. Zero, negative
// numbers and numbers above the size give null; that covers a grid's heading row (0) and a grid
// without a current row (-1).
TSetOfModels* PhaseSet(int phase) {
    return phase >= 1 && phase <= static_cast<int>(Mineral_Models.size())
               ? Mineral_Models[static_cast<std::size_t>(phase - 1)].get()
               : nullptr;
}

}  // namespace

// The window becomes the QObject parent and deletes this object with itself. The look-ups happen
// here once, so a control created later stays unconnected.
TMainWindowHandlers::TMainWindowHandlers(Tfrm_main& Window) : QObject(&Window), w_(Window) {
    setObjectName("TabHandlers");
    ConnectLaunchers();
    ConnectEdits();
    ConnectSwitches();
}

// ---- launchers ------------------------------------------------------------------------

void TMainWindowHandlers::ConnectLaunchers() {
    // The handler is copied into the connection, since the local lambda passed in is gone by the
    // time of a click. It receives the clicked label, which handlers serving several labels need
    // in order to tell them apart.
    auto onClick = [this](const QString& name, auto handler) {
        if (auto* link = w_.Control<TLinkLabel>(name))
            connect(link, &TLinkLabel::clicked, this, [this, handler, link] { w_.Guarded([=] { handler(link); }); });
    };
    for (const char* n : {"_lst_buffers_models_1", "_lst_buffers_models_2", "_lst_buffers_models_3",
                          "_lst_buffers_models_5"})
        onClick(n, [this](QLabel*) { Adv_fugacity(); });
    for (const char* n : {"_lst_oxydation_models_1", "_lst_oxydation_models_2", "_lst_oxydation_models_3"})
        onClick(n, [this](QLabel*) { SelectOxydationsState(); });
    for (const char* n : {"Lbl_SelectSaturationModels", "Lbl_SelectSaturationModels_2", "Lbl_SelectSaturationModels_3"})
        onClick(n, [this](QLabel*) { Lbl_SelectSaturationModelsClick(); });
    for (const char* n : {"density_model_2", "density_model_3", "density_model_4"})
        onClick(n, [this](QLabel*) { density_model_2Click(); });
    for (const char* n : {"viscosity_model_2", "viscosity_model_3"})
        onClick(n, [this](QLabel*) { viscosity_model_2Click(); });
    onClick("diffusion_model", [this](QLabel* l) { diffusion_modelClick(l); });
    for (const char* n : {"Condition_1", "Condition_2"}) onClick(n, [this](QLabel*) { Condition_1Click(); });
    for (const char* n : {"Lbl_Condition_Interm_Output", "Lbl_Condition_Interm_Output_2"})
        onClick(n, [this](QLabel*) { OpenNamedDialog("Intermediate_output"); });
    // The last argument turns the focus step off for these links, so the dialog opens without
    // first moving the focus to the page.
    for (const char* n : {"LbL_recharge_amount", "LbL_recharge_trigger", "Lbl_Eruption_Amount"})
        onClick(n, [this](QLabel*) { OpenNamedDialog("frm_replenishment", true, false); });
    for (const char* n : {"Pressure_adv_2", "Pressure_adv_3"})
        onClick(n, [this](QLabel*) { Pressure_advClick(); });
    onClick("Ol_melt_model_5", [this](QLabel*) { Ol_melt_modelClick(); });
    // The seven composition blocks have a link of their own each, numbered 1 to 7, and they all
    // open the same dialog. ParametersChanged is left alone here.
    for (int i = 1; i <= 7; ++i)
        onClick(QString("trace_included_%1").arg(i), [this](QLabel*) { OpenNamedDialog("TraceElementsForm", false); });
    onClick("Lbl_ChooseMELTSversion", [this](QLabel*) { OpenNamedDialog("frm_MELTS_ver"); });
    onClick("Lbl_MELTS_ChooseSet", [this](QLabel*) { OpenNamedDialog("frm_MELTS_SetParameters"); });
    onClick("Lbl_MELTS_DefineExclMins", [this](QLabel*) { OpenNamedDialog("frm_MELTS_ExcludeMinerals"); });
    // A phase with an empty label name has no link and is passed over. The label is handed on
    // because Mineral_exclude works out the phase from its object name.
    for (int phase = phPlagioclase; phase <= MineralsNo; ++phase) {
        const std::string_view name = MineralLimitLabelName(phase);
        if (!name.empty()) onClick(QText(name), [this](QLabel* l) { Mineral_exclude(l); });
    }
    // This is a menu action and not a link label, so onClick cannot find it. The menu creates it
    // without a handler, and this connection supplies one.
    if (auto* setDs = w_.Control<QAction>("Set_Ds1"))
        connect(setDs, &QAction::triggered, this, [this] { w_.Guarded([this] { OpenNamedDialog("SetKd_Form", false); }); });

    for (const char* n : {"lst_models_2", "lst_models_3"})
        if (auto* grid = w_.Control<TStringGrid>(n)) {
            // The clicked row is not passed on; SelectModels asks the grid for its current row.
            connect(grid, &QTableWidget::cellClicked, this, [this, grid] { w_.Guarded([this, grid] { SelectModels(grid); }); });
            // Wheel events arrive at the viewport and not at the table itself, so the filter has
            // to sit there. eventFilter gets back to the table through the viewport's parent.
            grid->viewport()->installEventFilter(this);
        }
    // The signal gives row then column, while the handler takes column then row, hence the swapped
    // arguments.
    if (auto* grid = w_.Control<TStringGrid>("LMA_Corr_Grid"))
        connect(grid, &QTableWidget::cellClicked, this,
                [this](int row, int col) { w_.Guarded([this, col, row] { LMA_Corr_GridClick(col, row); }); });
}

// Taking the focus away from an edit sends it a FocusOut event, which eventFilter turns into
// EditExit. In an active window this happens inside setFocus, so the value is already stored when
// the call returns.
void TMainWindowHandlers::FocusActivePage() {
    if (auto* engine = w_.Control<QTabWidget>("engine"))
        if (QWidget* page = engine->currentWidget()) page->setFocus();
}

// Looks the dialog up at each call, among the window's direct children only. If there is none, the
// method ends without a redraw, though the focus may already have moved.
void TMainWindowHandlers::OpenNamedDialog(const QString& Name, bool ClearFlag, bool Focus) {
    if (Focus) FocusActivePage();
    auto* dialog = w_.findChild<QDialog*>(Name, Qt::FindDirectChildrenOnly);
    if (dialog == nullptr) return;  // not part of the program yet
    if (!ClearFlag) {
        ShowModalDialog(*dialog);
        w_.UpdateComponents(false);
        return;
    }
    // The flag is cleared first and read after the dialog closes, so UpdateComponents receives
    // true only if something raised it while the dialog was open. Without the reset, a change from
    // an earlier dialog would count again.
    ParametersChanged = false;
    ShowModalDialog(*dialog);
    w_.UpdateComponents(ParametersChanged);
}

// The pattern of the plain launchers: store a pending edit by moving the focus, then open the
// dialog if it exists. With a null pointer nothing opens.
void TMainWindowHandlers::Adv_fugacity() {
    FocusActivePage();
    if (auto* d = SettingsDialogs().frm_fugacity.data()) OpenSettingsDialog(w_, *d);
}

void TMainWindowHandlers::SelectOxydationsState() {
    FocusActivePage();
    if (auto* d = SettingsDialogs().frm_oxidation_state.data()) OpenSettingsDialog(w_, *d);
}

void TMainWindowHandlers::SelectBuffers() {
    FocusActivePage();
    if (auto* d = SettingsDialogs().frm_oxygen_buffers.data()) OpenSettingsDialog(w_, *d);
}

void TMainWindowHandlers::Lbl_SelectSaturationModelsClick() {
    FocusActivePage();
    if (auto* d = SettingsDialogs().frm_saturation.data()) OpenSettingsDialog(w_, *d);
}

void TMainWindowHandlers::density_model_2Click() {
    FocusActivePage();
    if (auto* d = SettingsDialogs().frm_density.data()) OpenSettingsDialog(w_, *d);
}

void TMainWindowHandlers::viscosity_model_2Click() {
    FocusActivePage();
    if (auto* d = SettingsDialogs().frm_viscosity.data()) OpenSettingsDialog(w_, *d);
}

// The preparing step is left empty, and the last argument makes the dialog run through selectModel
// with the clicked label.
void TMainWindowHandlers::diffusion_modelClick(QLabel* Sender) {
    FocusActivePage();
    if (auto* d = SettingsDialogs().frm_FeMg_Ol_diffusion.data())
        OpenSettingsDialog(w_, *d, {}, [d, Sender] { d->selectModel(Sender); });
}

// The dialog works with the pressure settings of Default_Assemblage, the same ones PressureChange
// writes. Moving the focus first matters here: a pressure still being typed has to be stored
// before the dialog is given them.
void TMainWindowHandlers::Pressure_advClick() {
    FocusActivePage();
    if (auto* d = SettingsDialogs().frm_pressure.data())
        OpenSettingsDialog(w_, *d, {}, [this, d] { d->ShowModalWithParam(&w_, Default_Assemblage.Parameters.pressure); });
}

void TMainWindowHandlers::Condition_1Click() {
    FocusActivePage();
    if (auto* d = SettingsDialogs().frm_Stop_conditions.data()) OpenSettingsDialog(w_, *d);
}

// Opens the model dialog for olivine without a grid row to take the phase from. The null test
// comes first because the dialog is dereferenced in the call below.
void TMainWindowHandlers::Ol_melt_modelClick() {
    FocusActivePage();
    auto& d = SettingsDialogs();
    if (!d.frm_models) return;
    OpenSettingsDialog(w_, *d.frm_models, [&d] {
        // The phase is set in the two correction dialogs as well, so they do not keep a mineral
        // from an earlier choice.
        d.frm_models->Current_mineral = phOlivine;
        if (d.h2o_correction) d.h2o_correction->Current_mineral = phOlivine;
        if (d.pressure_correction) d.pressure_correction->Current_mineral = phOlivine;
    });
}

// Opens the model dialog for the selected phase, or toggles clinopyroxene when the cotectic is
// forced. With the cotectic on, a click on another phase changes no model.
void TMainWindowHandlers::SelectModels(TStringGrid* Grid) {
    ParametersChanged = false;
    // Row 0 holds the headings, so the row number is the phase number. A click on row 1 gives
    // phase 1, which PhaseSet finds at index 0; the heading row gives null and leads only to the
    // redraw.
    const int r = Grid->currentRow();
    TSetOfModels* S = PhaseSet(r);
    auto& d = SettingsDialogs();
    if (S != nullptr && !Frac_Param.H2OCotectic) {
        if (d.frm_models) {
            d.frm_models->setWindowTitle("Select a model for " + QText(S->name));
            Grid->setCurrentCell(r, 1);
            d.frm_models->Current_mineral = r;
            if (d.h2o_correction) d.h2o_correction->Current_mineral = r;
            if (d.pressure_correction) d.pressure_correction->Current_mineral = r;
            d.frm_models->ShowModal();
        }
    } else if (S != nullptr && r == phClinopyroxene) {
        // The cotectic models are fixed: clinopyroxene is only switched on or off.
        Fractionation_Models[phClinopyroxene] =
            Fractionation_Models[phClinopyroxene] != nullptr ? nullptr : S->getModelByNameShort("Danyus01");
    }
    w_.UpdateComponents(ParametersChanged);
}

// Finds the phase by comparing the first three letters of the label's name with the phase short
// names: "Plg_set" is looked up as "Plg". Renaming a label in the layout therefore breaks the
// match.
void TMainWindowHandlers::Mineral_exclude(QLabel* Sender) {
    FocusActivePage();
    ParametersChanged = false;
    const QString k = Sender->objectName().left(3);
    TExclude_Mineral* dialog = SettingsDialogs().Exclude_Mineral;
    // The loop does not stop at a match, so the short names have to differ from each other; two
    // equal ones would open the dialog twice.
    for (int i = phPlagioclase; i <= MineralsNo; ++i) {
        if (QText(Phase_ShortNames[i]) != k || dialog == nullptr) continue;
        dialog->Phase_number = i;
        dialog->ShowModal();
        // The caption is rebuilt from the stored options after the dialog closes, so it shows what
        // is in force, however the dialog was left.
        SetLabelCaption(Sender, QText(MineralLimitText(SetofMineralOptions[i])));
    }
    w_.UpdateComponents(ParametersChanged);
}

// Column 1 opens the pressure correction and column 2 the water correction. Headings, the name
// column and saturation phases return before anything is touched or redrawn.
void TMainWindowHandlers::LMA_Corr_GridClick(int ACol, int ARow) {
    TSetOfModels* S = PhaseSet(ARow);
    if (S == nullptr || IsSaturationPhase(ARow) || (ACol != 1 && ACol != 2)) return;
    auto& d = SettingsDialogs();
    const QString name = QText(S->name);
    ParametersChanged = false;
    if (d.pressure_correction) d.pressure_correction->Current_mineral = ARow;
    if (d.h2o_correction) d.h2o_correction->Current_mineral = ARow;
    auto* grid = w_.Control<TStringGrid>("LMA_Corr_Grid");
    // SetofMineralOptions is indexed by the phase number itself, unlike Mineral_Models, which
    // PhaseSet shifts by one. Mixing the two would edit the neighbouring mineral.
    if (ACol == 1 && d.pressure_correction)
        d.pressure_correction->showmodalWithParam(grid, "frm_main", name, name,
                                                  SetofMineralOptions[ARow].Pressure_correction_coeff,
                                                  SetofMineralOptions[ARow].Pressure_correction);
    else if (ACol == 2 && d.h2o_correction)
        d.h2o_correction->showmodalWithParam(&w_, "frm_main", name, SetofMineralOptions[ARow]);
    w_.UpdateComponents(ParametersChanged);
}

// ---- edits ---------------------------------------------------------------------------------

void TMainWindowHandlers::ConnectEdits() {
    // The search goes through the whole tree of children, dialogs included, so the name decides
    // which edits are watched.
    for (QLineEdit* e : w_.findChildren<QLineEdit*>()) {
        const QString name = e->objectName();
        if (EditSpecs().count(name) || IsPressureEdit(name) || IsSampleNameEdit(name)) e->installEventFilter(this);
    }
}

// Serves two kinds of watched object: line edits, for the loss of focus, and grid viewports, for
// the wheel. The casts keep them apart, since a viewport loses focus too and an edit also gets
// wheel events.
bool TMainWindowHandlers::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::FocusOut)
        if (auto* edit = qobject_cast<QLineEdit*>(Watched)) {
            // Returning false afterwards lets the edit process its own loss of focus; returning
            // true would keep the event from it.
            w_.Guarded([this, edit] { EditExit(edit); });
            return false;
        }
    if (Event->type() == QEvent::Wheel)
        if (auto* grid = qobject_cast<QTableWidget*>(Watched->parent())) {
            // One line per turn; the selected row stays.
            const auto* wheel = static_cast<QWheelEvent*>(Event);
            grid->verticalScrollBar()->triggerAction(wheel->angleDelta().y() > 0 ? QAbstractSlider::SliderSingleStepSub
                                                                                  : QAbstractSlider::SliderSingleStepAdd);
            // Accepting the event and returning true ends its handling here, so the table does not
            // scroll a second time by its own step.
            Event->accept();
            return true;
        }
    return QObject::eventFilter(Watched, Event);
}

// Sorts an edit by its name: pressure, sample name, then the table of limits. The text is not
// compared with the old value, so leaving an unchanged edit stores its number again.
void TMainWindowHandlers::EditExit(QLineEdit* Edit) {
    const QString name = Edit->objectName();
    if (IsPressureEdit(name)) {
        PressureChange(Edit);
        return;
    }
    if (IsSampleNameEdit(name)) {
        const std::string text = Edit->text().toStdString();
        // The profile group's box names the starting melt of the profile
        // runs, which it shows; every other box names the on-screen sample.
        TAssemblage& named = name == "Sample_Name_5" ? Profile_Assemblage : Default_Assemblage;
        named.Name = text;
        // The name is held twice, by the assemblage and by its first data record, and both are
        // kept the same. The test is needed because front() on an empty container is undefined.
        if (!named.Data.empty()) named.Data.front().Name = text;
        return;
    }
    const auto it = EditSpecs().find(name);
    if (it == EditSpecs().end()) return;
    if (it->second.selectAll) Edit->selectAll();
    it->second.store(EditValue(Edit, it->second.min, it->second.max));
    w_.UpdateComponents(true);
}

// The order matters: the value is stored, then brought into the fluid model's range, and the edit
// is rewritten from the stored field. The user thus sees the pressure in force, which may differ
// from the one typed.
void TMainWindowHandlers::PressureChange(QLineEdit* Edit) {
    Default_Assemblage.Parameters.pressure.value = EditValue(Edit, 0.001, 100);
    BringPressureIntoFluidModelRange();
    Edit->setText(QText(FormatFixed(Default_Assemblage.Parameters.pressure.value, 7, 3)));
    // A pressure entered by hand takes the place of the one read from a file.
    Options.PressureFromFile = false;
    w_.UpdateComponents(true);
}

// ---- switches -------------------------------------------------------------------------------

void TMainWindowHandlers::CotecticClick(bool Checked) {
    // Forcing the cotectic clears the pressure and water corrections of each phase. Switching it
    // off does not bring them back, since their former state is not saved.
    if (Checked) {
        Frac_Param.H2OCotectic = true;
        for (int i = 1; i <= MineralsNo; ++i) {
            SetofMineralOptions[i].Pressure_correction = false;
            SetofMineralOptions[i].H2O_correction = false;
        }
    } else {
        Frac_Param.H2OCotectic = false;
    }
    w_.UpdateComponents(true);
}

void TMainWindowHandlers::ConnectSwitches() {
    // Uses clicked and not toggled, because setChecked from code does not emit clicked. The
    // display can therefore set these boxes without running the handlers again.
    auto onBox = [this](const char* name, std::function<void(bool)> handler) {
        if (auto* b = w_.Control<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this, [this, handler](bool on) { w_.Guarded([=] { handler(on); }); });
    };
    for (const char* n : {"Cotectic", "Cotectic_1"}) onBox(n, [this](bool on) { CotecticClick(on); });
    for (const char* n : {"H2Osaturated", "H2Osaturated_rev"})
        onBox(n, [this](bool on) {
            Frac_Param.H2Osaturated = on;
            w_.UpdateComponents(true);
        });
    for (const char* n : {"Sulfide_saturated", "Sulfide_saturated_rev"})
        onBox(n, [this](bool on) {
            Frac_Param.Sulfide_saturated = on;
            w_.UpdateComponents(true);
        });
    // The carbonate box is shown only while CO2 is in use; its own setting is not changed by
    // hiding it.
    onBox("CBox_Norm_useCO2", [this](bool on) {
        Frac_Param.Norm.use_CO2 = on;
        if (auto* na = w_.Control<QWidget>("CBox_Norm_useNa2CO3")) na->setVisible(on);
    });
    onBox("CBox_Norm_useNa2CO3", [](bool on) { Frac_Param.Norm.use_Na2CO3 = on; });
    onBox("ReheatingBox", [this](bool on) {
        Frac_Param.profile_conditions.DoReheating = on;
        for (const char* n : {"Lbl_T_exp", "T_exp_box"})
            if (auto* w = w_.Control<QWidget>(n)) w->setVisible(on);
        w_.UpdateComponents(true);
    });
    // This radio button and the next write opposite values to one flag. The argument is ignored
    // because clicking an exclusive radio button leaves it checked.
    onBox("MI_instant_cooling", [this](bool) {
        Frac_Param.profile_conditions.InstantCooling = true;
        w_.UpdateComponents(false);
    });
    onBox("MI_Cooling_check", [this](bool) {
        Frac_Param.profile_conditions.InstantCooling = false;
        w_.UpdateComponents(false);
    });
    // No setting is stored for the mode here; the redraw is the whole reaction to the click.
    for (const char* n : {"ironloss", "ironloss_profile"}) onBox(n, [this](bool) { w_.UpdateComponents(false); });

    auto onGroup = [this](const char* name, std::function<void(int)> handler) {
        if (auto* g = w_.Control<TRadioGroup>(name))
            connect(g, &TRadioGroup::clicked, this, [this, handler](int i) { w_.Guarded([=] { handler(i); }); });
    };
    onGroup("Set_of_Olivine_Traces", [this](int i) {
        Frac_Param.profile_conditions.traces_choice = i;
        w_.UpdateComponents(true);
    });
    onGroup("RGroup_Norm_Ox_State", [this](int i) {
        TNorm_Parameters& n = Frac_Param.Norm;
        // The order has to follow the captions in the layout's FeOxidationColumn, since the
        // button's index picks the flag. Index 3, "Middlemost 1989", sets norm_fe3_Middlemost89.
        bool* flags[] = {&n.norm_Fe_ratio, &n.norm_fe3_0, &n.norm_fe3_separate, &n.norm_fe3_Middlemost89,
                         &n.norm_fe3_LeMaitre76_v, &n.norm_fe3_LeMaitre76_p};
        // Clearing the whole set first leaves at most one flag true; an index outside 0 to 5
        // leaves none.
        for (bool* f : flags) *f = false;
        if (i >= 0 && i < 6) *flags[i] = true;
        if (auto* e = w_.Control<QWidget>("Edit_Norm_FeRatio")) e->setVisible(i == 0);
        w_.UpdateComponents(true);
    });
    onGroup("RGroup_ClassifDiagram_Ox_State", [this](int i) {
        TClassifDiagram_Parameters& d = Frac_Param.ClassifDiagram;
        // The same captions drive this group, so this order has to match them too. The flags are
        // separate, so the norm and the diagrams can treat iron differently.
        bool* flags[] = {&d.ClDg_Fe_ratio, &d.ClDg_fe3_0, &d.ClDg_fe3_separate, &d.ClDg_fe3_Middlemost89,
                         &d.ClDg_fe3_LeMaitre76_v, &d.ClDg_fe3_LeMaitre76_p};
        for (bool* f : flags) *f = false;
        if (i >= 0 && i < 6) *flags[i] = true;
        if (auto* e = w_.Control<QWidget>("Edit_ClassifDiagram_FeRatio")) e->setVisible(i == 0);
        w_.UpdateComponents(true);
    });
    // The button's index is taken as the enum's ordinal, so captions and enum values need the same
    // order. An index with no matching value keeps the old mode.
    onGroup("RG_MELTS_calcType", [this](int i) {
        if (auto mode = EnumFromOrdinal<TMELTScalcMode>(i)) MELTS_Param.MELTScalcMode = *mode;
        w_.UpdateComponents(true);
    });
    onGroup("RG_MELTS_fracType", [this](int i) {
        if (auto mode = EnumFromOrdinal<TMELTSfracMode>(i)) MELTS_Param.MELTSfracMode = *mode;
        w_.UpdateComponents(true);
    });

    if (auto* norms = w_.Control<QListWidget>("ChkLBx_NORMs"))
        connect(norms, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { NormListCheck(item); });
    if (auto* diagrams = w_.Control<QListWidget>("ChkLBx_CLassifDiagram"))
        connect(diagrams, &QListWidget::itemChanged, this, [this] { DiagramListCheck(); });

    // Ticking selects the models; unticking this box leaves them as they are.
    onBox("ChkB_Select", [this](bool on) {
        if (on) SelectAllModels(true);
    });
    onBox("ChkB_Deselect", [this](bool) { SelectAllModels(false); });
    if (auto* tree = w_.Control<QTreeWidget>("tree_models_1")) {
        connect(tree, &QTreeWidget::itemClicked, this, [this] { TreeClick(); });
        connect(tree, &QTreeWidget::itemExpanded, this, [tree] {
            if (QTreeWidgetItem* item = tree->currentItem()) item->setSelected(false);
        });
    }
}

// Makes the check list behave like radio buttons: the changed item ends up checked and the others
// unchecked. Clicking the checked item therefore checks it again instead of leaving no norm
// chosen.
void TMainWindowHandlers::NormListCheck(QListWidgetItem* Item) {
    QListWidget* list = Item->listWidget();
    {
        // setCheckState emits itemChanged, which would call this method again from inside the
        // loop. The inner block lifts the blocking once the list is settled.
        const QSignalBlocker quiet(list);
        for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
        Item->setCheckState(Qt::Checked);
        list->setCurrentItem(Item);
    }
    // If the name is not found or is not a norm model, the scheme chosen before stays in force.
    if (NORMModels)
        if (auto* scheme = dynamic_cast<TNORMModel*>(NORMModels->getByName(Item->text().toStdString())))
            Frac_Param.Norm.ModFor_NORM = scheme;
    auto* co2 = w_.Control<QAbstractButton>("CBox_Norm_useCO2");
    // Which options appear depends on the scheme and on the CO2 box; a missing box counts as
    // unchecked.
    const TNormOptionStates states = NormOptionStates(Item->text().toStdString(), co2 && co2->isChecked());
    auto apply = [](QWidget* w, TVisibility v) {
        if (w != nullptr && v != TVisibility::Unchanged) w->setVisible(v == TVisibility::Shown);
    };
    apply(co2, states.UseCO2);
    apply(w_.Control<QWidget>("CBox_Norm_useNa2CO3"), states.UseNa2CO3);
    apply(w_.Control<QWidget>("Edit_Norm_S_ratio"), states.SRatio);
    apply(w_.Control<QWidget>("Lbl_Norm_S_ratio"), states.SRatio);
}

// Rebuilds the choice from nothing at each change, so the diagrams follow the order of the list
// and none is entered twice by repeated clicks. If the list or the models are missing, the choice
// ends up empty.
void TMainWindowHandlers::DiagramListCheck() {
    auto* list = w_.Control<QListWidget>("ChkLBx_CLassifDiagram");
    auto& chosen = Frac_Param.ClassifDiagram.ModFor_ClassifDiagram;
    chosen.clear();
    for (int i = 0; list && ClassifDiagramModels && i < list->count(); ++i) {
        if (list->item(i)->checkState() != Qt::Checked) continue;
        if (auto* d = dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->getByName(list->item(i)->text().toStdString())))
            chosen.push_back(d);
    }
}

void TMainWindowHandlers::SelectAllModels(bool Select) {
    // The opposite box is unticked without a signal, so the two are not shown ticked together.
    SetCheckedSilently(w_.Control<QAbstractButton>(Select ? "ChkB_Deselect" : "ChkB_Select"), false);
    auto* tree = w_.Control<QTreeWidget>("tree_models_1");
    if (tree == nullptr) return;
    const QSignalBlocker quiet(tree);
    // Flattens the tree in display order: a set's node, its models' nodes, then the next set.
    std::vector<QTreeWidgetItem*> nodes;
    for (int s = 0; s < tree->topLevelItemCount(); ++s) {
        nodes.push_back(tree->topLevelItem(s));
        for (int m = 0; m < tree->topLevelItem(s)->childCount(); ++m) nodes.push_back(tree->topLevelItem(s)->child(m));
    }
    // Walks the flat list in step with Mineral_Models, so the tree has to hold the sets and models
    // in the same order. If the first set has two models, they are nodes 1 and 2, node 3 is the
    // second set, and its first model is node 4.
    std::size_t index = 0;
    for (const auto& set : Mineral_Models) {
        ++index;  // the set's own node
        for (const auto& model : set->models()) {
            if (auto* m = dynamic_cast<TModel*>(model.get())) m->inCalculations_MLA = Select;
            if (index >= nodes.size()) {
                if (DeveloperMode)
                    w_.Dialogs().Information("The number of mineral models exceeds the number of nodes in TreeView components");
                break;
            }
            nodes[index++]->setCheckState(0, Select ? Qt::Checked : Qt::Unchecked);
        }
        if (!nodes.empty()) tree->setCurrentItem(nodes.front());
    }
}

// Toggles one model. Both "all" boxes are cleared first, since a single choice may make either of
// them untrue.
void TMainWindowHandlers::TreeClick() {
    SetCheckedSilently(w_.Control<QAbstractButton>("ChkB_Select"), false);
    SetCheckedSilently(w_.Control<QAbstractButton>("ChkB_Deselect"), false);
    auto* tree = w_.Control<QTreeWidget>("tree_models_1");
    QTreeWidgetItem* node = tree ? tree->currentItem() : nullptr;
    // Only a model's node goes on: a set's node has children or no parent, and a click on it
    // changes no model.
    if (node == nullptr || node->childCount() > 0 || node->parent() == nullptr) return;
    TSetOfModels* set = nullptr;
    // The set is recognised by the text of the parent node, so that text has to equal the set's
    // name.
    for (const auto& s : Mineral_Models)
        if (QText(s->name) == node->parent()->text(0)) set = s.get();
    TModel* model = set ? set->getModelByName(node->text(0).toStdString()) : nullptr;
    // The new state comes from the model's flag and not from the tree, because a click on the box
    // itself may already have flipped its check mark. Clicks on the box and on the name thus give
    // the same result.
    const bool on = model ? !model->inCalculations_MLA : node->checkState(0) != Qt::Checked;
    const QSignalBlocker quiet(tree);
    node->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    if (model != nullptr) model->inCalculations_MLA = on;
}

}  // namespace klv
