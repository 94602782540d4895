// The settings display: UpdateComponents renders every control of the main
// window from the settings records, after applying the consistency rules of
// settings_rules.h. No control is bound to a setting: whoever changes the
// settings calls UpdateComponents, which shows them in full every time.
//
// The controls are found by name. Every control whose name begins with one of
// the prefixes of the table below gets that prefix's treatment, so the copies
// of one display on several pages (edt_compos_3, edt_compos_2, ...) all show
// the same setting. The controls are visited in creation order; the mode rule
// of the "Olivine MI" page comes last, since it overrides the others there.
//
// Check boxes and radio buttons are set without running their handlers. Three
// controls are set as a user would set them, so that their handlers run when
// the value changes: UseLast and the two Fe-oxidation radio groups.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_base.h"
#include "core/model_registry.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "program/settings_rules.h"
#include "ui/form_utils.h"
#include "ui/main_window.h"
#include "ui/widgets.h"

namespace klv {

namespace {

// Takes the length from the view, so the text need not end in a null character.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A label shows its stored text ("&&" shown as "&"), as plain text.
void SetLabel(QLabel* label, std::string_view stored) {
    // Find returns null for a control that does not exist; this check lets callers pass its result
    // straight in.
    if (label == nullptr) return;
    // Without this Qt guesses the format, and a text that looks like markup would be rendered as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(WithLineBreaks(Q(DisplayText(stored))));
}

// setText emits textChanged but not textEdited, so handlers tied to the user's typing do not run
// on a refresh.
void SetEdit(QLineEdit* edit, const std::string& text) {
    if (edit != nullptr) edit->setText(Q(text));
}

// Unchanged leaves the widget shown or hidden as it is, so a caller can pass on a rule that has no
// opinion about it.
void SetVisibility(QWidget* w, TVisibility v) {
    if (w != nullptr && v != TVisibility::Unchanged) w->setVisible(v == TVisibility::Shown);
}

void SetEnabled(QWidget* w, bool enabled) {
    if (w != nullptr) w->setEnabled(enabled);
}

// False for no sample as well as for one. It decides whether the sample selectors and the
// whole-file boxes can be used.
bool SeveralSamples() { return DataFile_Assemblages.size() > 1; }

// The check of a box as a user's click would change it: its handlers run
// when the state changes.
void SetCheckedWithHandlers(QAbstractButton* box, bool state) {
    // The comparison stops the handlers from running on each refresh. Since the state is set
    // before the signal goes out, a refresh started by a handler finds the box already matching
    // and emits nothing more, as long as the setting still holds that state.
    if (box == nullptr || box->isChecked() == state) return;
    // setChecked by itself emits toggled but not clicked, so clicked has to be emitted by hand for
    // its handlers to run.
    box->setChecked(state);
    emit box->clicked(state);
}

// The item index of a radio group as a user's click would change it.
void SetItemIndexWithHandlers(TRadioGroup* group, int index) {
    // Works like the check box version: an unchanged index returns early, and the new index is in
    // place before the handlers run.
    if (group == nullptr || group->ItemIndex() == index) return;
    group->SetItemIndex(index);
    emit group->clicked(index);
}

// ---- the refresh's walk ------------------------------------------------------------

class TRefresh {
public:
    // Holds the window by reference and is meant to live for a single refresh, which calls Walk
    // and then OlivineInclusionMode.
    TRefresh(Tfrm_main& window, bool partialFractionation)
        : w_(window), partialFractionation_(partialFractionation) {}

    void Walk();
    // Must follow Walk, because it reads the check of ReheatingBox that Walk has just set and
    // replaces enabled states that Walk gave to controls of the page.
    void OlivineInclusionMode();

private:
    // A control of the window itself, not of a dialog it owns.
    template <class T>
    T* Find(const QString& name) const {
        // findChildren also descends into the dialogs parented to the window, so a control of the
        // same name there has to be passed over; window() tells them apart. The first match wins.
        for (T* c : w_.findChildren<T*>(name))
            if (c->window() == &w_) return c;
        // Callers either test for null or hand the result to a helper that does.
        return nullptr;
    }
    template <class T>
    T* Find(const char* name) const {
        return Find<T>(QString::fromLatin1(name));
    }
    QLabel* Label(const char* name) const { return Find<QLabel>(name); }

    void Dispatch(QObject* c, const std::string& name);

    // Composition grids.
    static void ShowOxides(TStringGrid* grid, const TAnalysis& melt, bool rightJustified);
    static void ShowH2O(TStringGrid* grid, const TAnalysis& melt);
    static void ShowVolatiles(TStringGrid* grid, const TAnalysis& melt);

    // Model, fraction and correction grids, the model tree.
    static void ShowModelGrid(TStringGrid* grid);
    void ShowFractionGrid(TStringGrid* grid);
    static void ShowCorrectionGrid(TStringGrid* grid);
    void ShowModelTree(QTreeWidget* tree);

    // Label groups.
    void ShowOxidationModels();
    void ShowSaturationModels();
    void ShowPressure(QLineEdit* edit);
    void ShowOutputConditions();
    void ShowRecharge();
    void ShowMineralLimits();
    void ShowCooling();
    void ShowProfiles();
    void ShowNorm(QListWidget* list);
    void ShowNormOxState(TRadioGroup* group);
    static void ShowDiagrams(QListWidget* list);
    void ShowDiagramOxState(TRadioGroup* group);
    void ShowMELTSTemperaturePressure();

    Tfrm_main& w_;
    // The result of NormaliseSettings; ShowFractionGrid uses it to disable the recharge labels.
    bool partialFractionation_;
};

// Returns a reference to the first analysis of the assemblage, so it is valid only while Data is
// neither changed nor destroyed. An assemblage without analyses gives the shared empty one, which
// lets the grids be filled without a special case.
const TAnalysis& MeltOf(const TAssemblage& a) {
    static const TAnalysis empty = MakeEmptyAnalysis();
    return a.Data.empty() ? empty : a.Data.front();
}

void TRefresh::Walk() {
    // Every named control in creation order: each container before its
    // children, siblings in layout order, the pages in page order.
    // The dialogs the window owns are windows of their own: left alone.
    for (QWidget* c : w_.findChildren<QWidget*>()) {
        // The list of controls is taken before the first one is dispatched, and some handlers run
        // during the walk, so those handlers must not delete a control of the window.
        const QString name = c->objectName();
        // Names that match no prefix, such as those Qt gives to its own inner widgets, pass
        // through Dispatch without effect.
        if (name.isEmpty() || c->window() != &w_) continue;
        Dispatch(c, name.toStdString());
    }
}

// Goes through the prefixes in turn and takes the first that matches, so a new prefix that is the
// beginning of an existing one has to be placed after it. Some branches update the control itself;
// others use it as a trigger and refresh a fixed group of controls found by name.
void TRefresh::Dispatch(QObject* c, const std::string& name) {
    // compare shortens the range when the name is shorter than the prefix, so "Host" tested
    // against "Host_Ol" is simply unequal and nothing is read past the end.
    auto starts = [&name](std::string_view prefix) { return name.compare(0, prefix.size(), prefix) == 0; };
    // A cast to the wrong type gives null, and the grid, label and edit helpers return on null, so
    // a control whose name matches but whose type does not is left alone.
    auto* grid = qobject_cast<TStringGrid*>(c);
    auto* label = qobject_cast<QLabel*>(c);
    auto* edit = qobject_cast<QLineEdit*>(c);
    auto* button = qobject_cast<QAbstractButton*>(c);
    auto* widget = qobject_cast<QWidget*>(c);

    // ---- the melt of the sample on screen ----
    if (starts("edt_compos_")) {
        ShowOxides(grid, MeltOf(Default_Assemblage), true);
    } else if (starts("edit_H2O")) {
        ShowH2O(grid, MeltOf(Default_Assemblage));
    } else if (starts("H2Osaturated")) {
        // This display also writes a setting: H2OCotectic takes precedence. With both flags true,
        // H2Osaturated becomes false and the box ends up unchecked and disabled.
        if (Frac_Param.H2OCotectic) Frac_Param.H2Osaturated = false;
        SetEnabled(widget, !Frac_Param.H2OCotectic);
        SetCheckedSilently(button, Frac_Param.H2Osaturated);
    } else if (starts("Sulfide_saturated")) {
        SetCheckedSilently(button, Frac_Param.Sulfide_saturated);
    } else if (starts("Sample_Name")) {
        // The exact name is compared here: Sample_Name_5 shows the profile's sample, and the other
        // controls with this prefix show the sample on screen.
        SetEdit(edit, name == "Sample_Name_5" ? Profile_Assemblage.Name : Default_Assemblage.Name);
    } else if (starts("trace_included_")) {
        SetLabel(label, TraceIncludedText());
    } else if (starts("Cotectic")) {
        SetCheckedSilently(button, Frac_Param.H2OCotectic);
    } else if (starts("chk_all_file_")) {
        // With a single sample the box is disabled but still shows the stored WholeFile value.
        SetEnabled(widget, SeveralSamples());
        SetCheckedSilently(button, Options.WholeFile);
    } else if (starts("Select_Analysis_")) {
        SetEnabled(widget, SeveralSamples());

        // ---- models ----
    } else if (starts("lst_models_")) {
        ShowModelGrid(grid);
    } else if (starts("FracPerGrid")) {
        ShowFractionGrid(grid);
    } else if (starts("_lst_buffers_models_")) {
        SetLabel(label, RedoxText(Frac_Param.fugacity));
    } else if (starts("_lst_oxydation_models_")) {
        // The matching control is only a trigger: the labels are looked up by name inside. If
        // several controls match, the same texts are written again, which changes nothing.
        ShowOxidationModels();
    } else if (starts("Lbl_SelectSaturationModels")) {
        ShowSaturationModels();
    } else if (starts("density_model_")) {
        SetLabel(label, DensityModelText(Frac_Param.ModForDens));
    } else if (starts("viscosity_model_")) {
        SetLabel(label, ViscosityModelText(Frac_Param.ModForVisc));

        // ---- conditions ----
    } else if (starts("PressureEdit")) {
        // The edit that matched gets the value; the pressure captions are written again for each
        // matching edit.
        ShowPressure(edit);
    } else if (starts("Pressure_adv_")) {
        SetLabel(label, PressureBehaviourText(Default_Assemblage.Parameters.pressure));
    } else if (starts("CalcStepEdit")) {
        SetEdit(edit, GeneralText(Frac_Param.CalcStep));
    } else if (starts("Lbl_Condition_Interm_Output")) {
        ShowOutputConditions();
    } else if (starts("Condition_")) {
        // When there is no text for the present stop conditions, the label keeps what it showed
        // before.
        if (auto text = StopConditionText(Frac_Param.stop_conditions, Options)) SetLabel(label, *text);
    } else if (starts("GBox_recharge")) {
        ShowRecharge();
    } else if (starts("Exclude_minerals")) {
        ShowMineralLimits();
    } else if (starts("tree_models_")) {
        ShowModelTree(qobject_cast<QTreeWidget*>(c));
    } else if (starts("LMA_Corr_Grid")) {
        ShowCorrectionGrid(grid);

        // ---- melt inclusions in olivine ----
    } else if (starts("profile_compos_")) {
        ShowOxides(grid, MeltOf(Profile_Assemblage), false);
    } else if (starts("profile_H2O")) {
        ShowVolatiles(grid, MeltOf(Profile_Assemblage));
    } else if (starts("Fe_final")) {
        SetEdit(edit, GeneralText(Default_Assemblage.MI_param.Final_Fe));
    } else if (starts("Host_Ol")) {
        SetEdit(edit, GeneralText(Default_Assemblage.MI_param.Host_comp));
    } else if (starts("Ol_melt_model_")) {
        // With no olivine model chosen the pointer is null and the label keeps its earlier text.
        if (const TModel* olivine = Fractionation_Models[phOlivine]) SetLabel(label, olivine->name);
    } else if (starts("Cooling_groupBox")) {
        ShowCooling();
    } else if (starts("Profiles_groupBox")) {
        ShowProfiles();
    } else if (starts("Set_of_Olivine_Traces")) {
        if (auto* group = qobject_cast<TRadioGroup*>(c)) group->SetItemIndex(Frac_Param.profile_conditions.traces_choice);
    } else if (starts("diffusion_model")) {
        SetLabel(label, DiffusionModelText(Frac_Param.ModFor_Olivine_FeMg_D));
    } else if (starts("ironloss_profile")) {
        // The mode rule: applied after the walk (OlivineInclusionMode).

        // ---- norms and diagrams ----
    } else if (starts("ChkLBx_NORMs")) {
        ShowNorm(qobject_cast<QListWidget*>(c));
    } else if (starts("RGroup_Norm_Ox_State")) {
        ShowNormOxState(qobject_cast<TRadioGroup*>(c));
    } else if (starts("ChkLBx_CLassifDiagram")) {
        ShowDiagrams(qobject_cast<QListWidget*>(c));
    } else if (starts("RGroup_ClassifDiagram_Ox_State")) {
        ShowDiagramOxState(qobject_cast<TRadioGroup*>(c));

        // ---- MELTS ----
    } else if (starts("Lbl_ChooseMELTSversion")) {
        SetLabel(label, MELTSVersionText(MELTS_Param.MELTS_Version));
    } else if (starts("Lbl_MELTS_DefineExclMi")) {
        SetLabel(label, MELTSIncludedMineralsText(MELTS_Param));
    } else if (starts("RG_MELTS_calcType")) {
        // SetItemIndex reports no click, so the group's handler does not run.
        if (auto* group = qobject_cast<TRadioGroup*>(c); group && StartupFinished)
            group->SetItemIndex(static_cast<int>(MELTS_Param.MELTScalcMode));
    } else if (starts("RG_MELTS_fracType")) {
        // As with the calculation type, the group keeps the index it has until start-up is
        // finished.
        if (auto* group = qobject_cast<TRadioGroup*>(c); group && StartupFinished)
            group->SetItemIndex(static_cast<int>(MELTS_Param.MELTSfracMode));
    } else if (starts("Lbl_MELTS_ChooseSet")) {
        SetLabel(label, MELTSParameterSetText(MELTS_Param.MELTSparameterSet));
    } else if (starts("Lbl_MELTS_initialT") || starts("Lbl_MELTS_finalT") || starts("Lbl_MELTS_incT") ||
               starts("Lbl_MELTS_initialP") || starts("Lbl_MELTS_finalP") || starts("Lbl_MELTS_incP") ||
               starts("Lbl_MELTS_dpdt")) {
        // Each of these labels triggers a refresh of the whole set listed in MELTS_TP_LabelNames,
        // so the set is written once per matching label with the same texts.
        ShowMELTSTemperaturePressure();
    } else if (starts("Lbl_MELTS_fo2Path")) {
        SetLabel(label, MELTSfo2PathText(MELTS_Param.MELTSsetTP.fo2Path));
    } else if (starts("Lbl_MELTS_fo2Offset")) {
        SetLabel(label, MELTSfo2OffsetText(MELTS_Param.MELTSsetTP.fo2Offset));
    }
}

// ---- grids ----------------------------------------------------------------------------

void TRefresh::ShowOxides(TStringGrid* grid, const TAnalysis& melt, bool rightJustified) {
    if (grid == nullptr) return;
    // Oxide names are indexed from 1, while columns and values start at 0: oxide 1 goes to column
    // 0 and takes values[0]. Row 0 holds the names and row 1 the amounts.
    const auto values = CompositionRowTexts(melt);
    for (int i = 1; i <= ElementsNo; ++i) {
        grid->SetCells(i - 1, 0, Q(Oxide_Names[i]));
        grid->SetCells(i - 1, 1, Q(values[static_cast<std::size_t>(i - 1)]));
    }
    // False does not switch right alignment off; it leaves the grid's own alignment, as for the
    // profile's composition.
    if (rightJustified) grid->SetRightJustified(true);
}

void TRefresh::ShowH2O(TStringGrid* grid, const TAnalysis& melt) {
    if (grid == nullptr) return;
    // Unlike the oxide grid this one holds a single column: the species name above its value.
    grid->SetCells(0, 0, Q(MeltVolatile_Species[vH]));
    grid->SetCells(0, 1, Q(H2OCellText(melt)));
    grid->SetRightJustified(true);
}

void TRefresh::ShowVolatiles(TStringGrid* grid, const TAnalysis& melt) {
    if (grid == nullptr) return;
    const auto values = VolatileRowTexts(melt);
    // Species are also counted from 1, so species v sits in column v - 1.
    for (int v = 1; v <= VolatilesNo; ++v) {
        grid->SetCells(v - 1, 0, Q(MeltVolatile_Species[v]));
        grid->SetCells(v - 1, 1, Q(values[static_cast<std::size_t>(v - 1)]));
    }
    // The volatiles other than H2O are in ppm and run to four digits and
    // more: each column is as wide as its name and value need at the running
    // font, at least the width it was laid out with.
    constexpr int DesignColWidth = 45;
    // Runs after the cells are filled, because the width is measured from the texts now in the
    // grid.
    for (int c = 0; c < VolatilesNo; ++c)
        grid->SetColWidth(c, ColumnWidthFor(grid, {grid->Cells(c, 0), grid->Cells(c, 1)}, DesignColWidth));
    // Called once the column widths are final, so the grid is fitted to the new widths and not to
    // the old ones.
    grid->FitToCells(false);
}

int PhaseSetCount() { return static_cast<int>(Mineral_Models.size()); }

// The phase column and the model column show every phase and every model
// name whole, whichever model is chosen.
int PhaseColumnWidth(const TStringGrid* grid) {
    // Measures the names of all phases, not just those with a row, so the column width does not
    // depend on how many phase sets are loaded.
    QStringList names;
    for (int i = 1; i <= MineralsNo; ++i) names << Q(Phase_Names[i]);
    return ColumnWidthFor(grid, names, 85);
}

int ModelColumnWidth(const TStringGrid* grid) {
    // The prompt is measured along with the model names, so the column has room for it too.
    QStringList names{QStringLiteral("Press to Select")};
    // An entry of Mineral_Models may be null here and then adds no names.
    for (const auto& set : Mineral_Models)
        if (set)
            for (const auto& m : set->models()) names << Q(m->name);
    return ColumnWidthFor(grid, names, 136);
}

void TRefresh::ShowModelGrid(TStringGrid* grid) {
    if (grid == nullptr) return;
    // The lower of the two counts keeps row numbers within both the phase sets and the phase
    // tables. With 3 sets and a larger MineralsNo, n is 3 and the grid gets 4 rows, the heading
    // included.
    const int n = std::min(PhaseSetCount(), MineralsNo);
    grid->setRowCount(n + 1);
    grid->SetDefaultRowHeight(15);
    grid->SetRowHeightAt(0, 17);
    grid->SetColWidths({PhaseColumnWidth(grid), ModelColumnWidth(grid), 19, 19, 19});
    // The flag turns true from 11 phases on, that is from 12 rows with the heading. The widths are
    // set first because the fit depends on them.
    grid->FitToCells(n >= 11);
    const char* heads[] = {"Phase", "Model", "P", "W", "Tr"};
    for (int c = 0; c < 5; ++c) grid->SetCells(c, 0, QString::fromLatin1(heads[c]));
    for (int i = 1; i <= n; ++i) {
        const auto row = ModelGridRow(i);
        // Row 0 is the heading, so phase i, counted from 1, lands in row i without an offset.
        grid->ClearRow(i);
        for (int c = 0; c < 5; ++c) grid->SetCells(c, i, Q(row[static_cast<std::size_t>(c)]));
    }
}

void TRefresh::ShowFractionGrid(TStringGrid* grid) {
    // Returning here also skips the recharge labels below, whose enabled state is set only after
    // the grid has been filled.
    if (grid == nullptr) return;
    const int n = std::min(PhaseSetCount(), MineralsNo);
    grid->setRowCount(n + 1);
    grid->SetDefaultRowHeight(15);
    grid->SetRowHeightAt(0, 17);
    // Uses the same phase column width as the model grid, so the phase columns of both are
    // computed by one rule.
    grid->SetColWidths({PhaseColumnWidth(grid), 35});
    grid->FitToCells(n >= 11);
    grid->SetCells(0, 0, QStringLiteral("Phase"));
    grid->SetCells(1, 0, QStringLiteral("%fr"));
    for (int t = 1; t <= n; ++t) {
        const auto row = FractionGridRow(t);
        grid->SetCells(0, t, Q(row[0]));
        grid->SetCells(1, t, Q(row[1]));
    }
    // Magma recharge needs every crystal fractionated.
    for (const char* name : {"LbL_recharge_amount", "LbL_recharge_trigger", "Lbl_Eruption_Amount"})
        SetEnabled(Find<QWidget>(name), !partialFractionation_);
}

void TRefresh::ShowCorrectionGrid(TStringGrid* grid) {
    if (grid == nullptr) return;
    // The same limit as in the model and fraction grids, so the three show the same phases in the
    // same rows.
    const int n = std::min(PhaseSetCount(), MineralsNo);
    grid->SetDefaultRowHeight(15);
    grid->setRowCount(n + 1);
    grid->SetRowHeightAt(0, 17);
    grid->SetColWidths({PhaseColumnWidth(grid), 26, 26});
    grid->FitToCells(n >= 11);
    grid->SetCells(0, 0, QStringLiteral("Mineral"));
    grid->SetCells(1, 0, QStringLiteral("P"));
    grid->SetCells(2, 0, QStringLiteral("W"));
    for (int i = 1; i <= n; ++i) {
        const auto row = CorrectionGridRow(i);
        grid->ClearRow(i);
        for (int c = 0; c < 3; ++c) grid->SetCells(c, i, Q(row[static_cast<std::size_t>(c)]));
    }
}

// The model tree of the liquidus-assemblage run: a node per phase set, under
// it a node per model, checked when the model takes part in the run.
void TRefresh::ShowModelTree(QTreeWidget* tree) {
    if (tree == nullptr) return;
    // A model that is not a TModel cannot carry the inCalculations_MLA flag and counts as
    // unchecked.
    auto checkState = [](const TBaseModel* m) {
        const auto* model = dynamic_cast<const TModel*>(m);
        return model != nullptr && model->inCalculations_MLA ? Qt::Checked : Qt::Unchecked;
    };
    // Setting checks and the current item would emit the tree's signals and make its handlers
    // treat the refresh as a user's edit. The block lasts until the method returns and covers both
    // the building and the updating below.
    const QSignalBlocker quiet(tree);
    // Until start-up is finished each call rebuilds the tree from scratch; clearing it first keeps
    // repeated calls from adding the nodes twice.
    if (!StartupFinished) {
        tree->clear();
        for (const auto& set : Mineral_Models) {
            auto* setNode = new QTreeWidgetItem(tree, QStringList{Q(set->name)});
            for (const auto& model : set->models()) {
                auto* node = new QTreeWidgetItem(setNode, QStringList{Q(model->name)});
                // The node carries the address of its model but does not own it, so the model has
                // to outlive the node.
                node->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(model.get())));
                node->setCheckState(0, checkState(model.get()));
            }
        }
        tree->expandAll();
        if (tree->topLevelItemCount() > 0) tree->setCurrentItem(tree->topLevelItem(0));
        return;
    }
    // After start-up only the checks change; the nodes are visited in the
    // order in which they were built.
    std::vector<QTreeWidgetItem*> nodes;
    // Flattens the tree into one list: a set, its models, then the next set. Two sets S and T with
    // models a, b and c give S, a, b, T, c.
    for (int s = 0; s < tree->topLevelItemCount(); ++s) {
        QTreeWidgetItem* setNode = tree->topLevelItem(s);
        nodes.push_back(setNode);
        for (int m = 0; m < setNode->childCount(); ++m) nodes.push_back(setNode->child(m));
    }
    if (nodes.empty()) {
        if (DeveloperMode) w_.Dialogs().Information(QStringLiteral("Length of TreeVeiw is 0"));
        return;
    }
    // Follows the flattened list in step with Mineral_Models. For S, a, b, T, c the index skips 0
    // for S, gives 1 and 2 to a and b, skips 3 for T and gives 4 to c. This holds only while sets
    // and models keep the number and order they had when the tree was built; otherwise checks land
    // on the wrong nodes.
    std::size_t index = 0;
    for (const auto& set : Mineral_Models) {
        ++index;  // the set's own node
        for (const auto& model : set->models()) {
            // More models than nodes ends the update here; checks set so far stay, and a message
            // appears only in developer mode.
            if (index >= nodes.size()) {
                if (DeveloperMode)
                    w_.Dialogs().Information(QStringLiteral("TreeView display error \"List out of Bounds (0)\""));
                return;
            }
            nodes[index++]->setCheckState(0, checkState(model.get()));
        }
        // Each refresh after start-up thus moves the current item back to the first node, whatever
        // was selected before.
        tree->setCurrentItem(nodes.front());
    }
}

// ---- label groups ---------------------------------------------------------------------

void TRefresh::ShowOxidationModels() {
    // The texts are worked out once and written to each copy, so the copies cannot differ.
    const std::string fe = FeModelText(Frac_Param.fugacity);
    const std::string s = SModelText(Frac_Param.fugacity);
    for (const char* name : {"Lbl_Current_Fe_Model", "Lbl_Current_Fe_Model_1", "Lbl_Current_Fe_Model_2"})
        SetLabel(Label(name), fe);
    for (const char* name : {"Lbl_Current_S_Model", "Lbl_Current_S_Model_1", "Lbl_Current_S_Model_2"})
        SetLabel(Label(name), s);
}

void TRefresh::ShowSaturationModels() {
    const TSaturationTexts t = SaturationTexts(Frac_Param);
    // The copies are listed by their full names. A new copy of one of these labels has to be added
    // to its list, since Dispatch knows only the prefix that triggers this method.
    for (const char* name : {"Lbl_S_Model", "Lbl_S_Model_2", "Lbl_S_Model_3"}) SetLabel(Label(name), t.Sulfide);
    for (const char* name : {"Lbl_Fluid_Model", "Lbl_Fluid_Model_2", "Lbl_Fluid_Model_3"}) SetLabel(Label(name), t.Fluid);
    for (const char* name : {"Lbl_SO3_Model", "Lbl_SO3_Model2", "Lbl_SO3_Model3"}) SetLabel(Label(name), t.Sulfate);
    for (const char* name : {"Lbl_Zr_Model", "Lbl_Zr_Model2", "Lbl_Zr_Model3"}) SetLabel(Label(name), t.Zircon);
    for (const char* name : {"Lbl_Ap_Model", "Lbl_Ap_Model2", "Lbl_Ap_Model3"}) SetLabel(Label(name), t.Apatite);
}

void TRefresh::ShowPressure(QLineEdit* edit) {
    SetEdit(edit, GeneralText(Default_Assemblage.Parameters.pressure.value));
    // The captions depend on whether pressure comes from the data file, so they are renewed
    // together with the value.
    const TPressureLabelTexts t = PressureLabelTexts(Options.PressureFromFile);
    SetLabel(Label("Lbl_PressureValue1"), t.Initial);
    SetLabel(Label("Lbl_PressureValue2"), t.Initial);
    SetLabel(Label("Lbl_PressureValue3"), t.Single);
}

void TRefresh::ShowOutputConditions() {
    // One call fills both copies of the condition and of the count. Both condition labels begin
    // with the prefix that Dispatch tests, so the group is written once for each of them.
    const TOutputConditionTexts t = OutputConditionTexts(Frac_Param.output_conditions);
    for (const char* name : {"Lbl_Condition_Interm_Output", "Lbl_Condition_Interm_Output_2"})
        SetLabel(Label(name), t.Condition);
    for (const char* name : {"Lbl_No_of_Interm_conditions", "Lbl_No_of_Interm_conditions_2"})
        SetLabel(Label(name), t.CountText);
}

void TRefresh::ShowRecharge() {
    const TRechargeTexts t = RechargeTexts(Frac_Param.replenishment);
    SetLabel(Label("LbL_recharge_amount"), t.Amount);
    SetLabel(Label("Lbl_Eruption_Amount"), t.Eruption);
    // The trigger text is optional; without one the label keeps its previous text.
    if (t.Trigger) SetLabel(Label("LbL_recharge_trigger"), *t.Trigger);
}

void TRefresh::ShowMineralLimits() {
    // Phases numbered below phPlagioclase are left out; the loop needs phase numbers that are
    // valid indices of SetofMineralOptions.
    for (int i = phPlagioclase; i <= MineralsNo; ++i) {
        const std::string_view name = MineralLimitLabelName(i);
        // An empty name means that the phase has no limit label on the window.
        if (name.empty()) continue;
        SetLabel(Find<QLabel>(Q(name)), MineralLimitText(SetofMineralOptions[i]));
    }
}

void TRefresh::ShowCooling() {
    // A reference to the live settings, not a copy, so a change made by the UseLast handler below
    // is seen by the code after it.
    const TProfileParameters& p = Frac_Param.profile_conditions;
    SetEdit(Find<QLineEdit>("reeq_perc"), GeneralText(p.Reeq_Perc));
    SetEdit(Find<QLineEdit>("Cool_rate"), GeneralText(p.Cool_Rate));
    // Comes before the cooling choice is read, because a change of this box runs its handlers.
    SetCheckedWithHandlers(Find<QAbstractButton>("UseLast"), Frac_Param.profile_conditions.PreviousResult);
    // Only the button that applies is checked, and neither is unchecked here, so the two have to
    // exclude each other by themselves.
    if (Frac_Param.profile_conditions.InstantCooling)
        SetCheckedSilently(Find<QAbstractButton>("MI_instant_cooling"), true);
    else
        SetCheckedSilently(Find<QAbstractButton>("MI_Cooling_check"), true);
}

void TRefresh::ShowProfiles() {
    const TProfileParameters& p = Frac_Param.profile_conditions;
    SetEdit(Find<QLineEdit>("MI_Size"), InclusionSizeText(p.size));
    SetEdit(Find<QLineEdit>("MI_Cool_Interval"), CoolingIntervalText(p.Cool_int));
    SetEdit(Find<QLineEdit>("T_exp_box"), ReheatingTemperatureText(p.T_reheat));
    // OlivineInclusionMode later reads this check from the control to decide whether the reheating
    // temperature is visible.
    SetCheckedSilently(Find<QAbstractButton>("ReheatingBox"), p.DoReheating);
}

void TRefresh::ShowNorm(QListWidget* list) {
    const TNorm_Parameters& norm = Frac_Param.Norm;
    // The ratio and the two option boxes are renewed even when the control is not a list, since
    // the null test comes after them.
    SetEdit(Find<QLineEdit>("Edit_Norm_S_ratio"), RatioText(norm.norm_S6_Stot));
    auto* na2co3 = Find<QAbstractButton>("CBox_Norm_useNa2CO3");
    auto* co2 = Find<QAbstractButton>("CBox_Norm_useCO2");
    SetCheckedSilently(na2co3, norm.use_Na2CO3);
    SetCheckedSilently(co2, norm.use_CO2);
    if (list == nullptr) return;
    const QString chosen = norm.ModFor_NORM != nullptr ? Q(norm.ModFor_NORM->name) : QString();
    // setCheckState emits itemChanged; without the block the handlers would take each refreshed
    // item for a user's choice.
    const QSignalBlocker quiet(list);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        // Items are matched to the chosen model by name, so the list texts have to equal the model
        // names exactly.
        const bool checked = norm.ModFor_NORM != nullptr && item->text() == chosen;
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        // The visibility rules below run only for the chosen norm. If none is chosen, every item
        // is unchecked and the options keep their present visibility.
        if (!checked) continue;
        // Reads the CO2 box as it was set above, so those lines have to come first. A missing box
        // counts as unchecked.
        const TNormOptionStates states = NormOptionStates(item->text().toStdString(), co2 && co2->isChecked());
        SetVisibility(co2, states.UseCO2);
        SetVisibility(na2co3, states.UseNa2CO3);
        SetVisibility(Find<QWidget>("Edit_Norm_S_ratio"), states.SRatio);
        SetVisibility(Find<QWidget>("Lbl_Norm_S_ratio"), states.SRatio);
    }
}

void TRefresh::ShowNormOxState(TRadioGroup* group) {
    const TNorm_Parameters& norm = Frac_Param.Norm;
    auto* ratio = Find<QLineEdit>("Edit_Norm_FeRatio");
    if (ratio != nullptr) {
        // The fixed Fe ratio matters only when that option is on; otherwise the edit is hidden and
        // its old text stays in it.
        ratio->setVisible(norm.norm_Fe_ratio);
        if (norm.norm_Fe_ratio) SetEdit(ratio, RatioText(norm.norm_Fe3_FeTot_const));
    }
    // Done last, because a changed index runs the group's handlers, which then find the ratio edit
    // already renewed.
    SetItemIndexWithHandlers(group, NormOxStateIndex(norm));
}

void TRefresh::ShowDiagrams(QListWidget* list) {
    if (list == nullptr) return;
    // Keeps the item handlers quiet while the checks are rewritten one by one.
    const QSignalBlocker quiet(list);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        bool chosen = false;
        // Several diagrams can be chosen at once, so each item is compared with every entry; null
        // entries stand for no diagram and are skipped.
        for (const TClassif_DiagramModel* d : Frac_Param.ClassifDiagram.ModFor_ClassifDiagram)
            if (d != nullptr && item->text() == Q(d->name)) chosen = true;
        item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
    }
}

void TRefresh::ShowDiagramOxState(TRadioGroup* group) {
    const TClassifDiagram_Parameters& d = Frac_Param.ClassifDiagram;
    auto* ratio = Find<QLineEdit>("Edit_ClassifDiagram_FeRatio");
    if (ratio != nullptr) {
        // Follows the same rule as the norm's ratio: shown and renewed only while the fixed ratio
        // is in use.
        ratio->setVisible(d.ClDg_Fe_ratio);
        if (d.ClDg_Fe_ratio) SetEdit(ratio, RatioText(d.ClDg_Fe3_FeTot_const));
    }
    // Unlike the lists, this group runs its handlers when the index changes, so it comes after the
    // edit.
    SetItemIndexWithHandlers(group, ClassifDiagramOxStateIndex(d));
}

void TRefresh::ShowMELTSTemperaturePressure() {
    const auto texts = MELTSTemperaturePressureTexts(MELTS_Param);
    // Names and texts are paired by index, so the two lists must keep the same order and there
    // must be a text for each name.
    for (std::size_t i = 0; i < MELTS_TP_LabelNames.size(); ++i) SetLabel(Find<QLabel>(Q(MELTS_TP_LabelNames[i])), texts[i]);
}

// The "Olivine MI" page shows either the iron-loss correction or the
// diffusion profiles: the mode is the state of its two radio buttons.
void TRefresh::OlivineInclusionMode() {
    auto* profileMode = Find<QAbstractButton>("ironloss_profile");
    // Without the mode button there is no mode to apply, and the page is left as Walk set it.
    if (profileMode == nullptr) return;
    const bool profiles = profileMode->isChecked();
    // These controls belong to the profile mode. In the other mode they are disabled, not cleared,
    // so their values remain.
    for (const char* name : {"Profiles_groupBox", "LbL_Incl_Radius", "Lbl_Cool_Int", "Lbl_final_perc", "Lbl_oC_day",
                             "MI_Size", "MI_Cool_Interval", "reeq_perc", "Cool_rate", "ReheatingBox", "Lbl_T_exp",
                             "T_exp_box", "UseLast", "MI_instant_cooling", "MI_Cooling_check", "Sample_Name_5"})
        SetEnabled(Find<QWidget>(name), profiles);
    for (const char* name : {"Profile_comp_groupbox", "Cooling_groupBox", "profile_compos_6", "profile_H2O_6"})
        if (auto* w = Find<QWidget>(name)) w->setVisible(profiles);
    // Uses the check that ShowProfiles copied from DoReheating during the walk.
    const auto* reheating = Find<QAbstractButton>("ReheatingBox");
    const bool reheat = reheating != nullptr && reheating->isChecked();
    // Visibility follows the reheating box, while the enabled state follows the mode. In iron-loss
    // mode with reheating checked, the temperature is therefore visible but disabled.
    for (const char* name : {"Lbl_T_exp", "T_exp_box"})
        if (auto* w = Find<QWidget>(name)) w->setVisible(reheat);
    for (const char* name : {"Fe_lossGroupBox", "LbL_Host_Fo", "Lbl_perc", "Host_Ol_5", "LbL_FeO_Value", "Lbl_wt_perc",
                             "Fe_final_5", "Sample_Name_4", "trace_included_4"})
        SetEnabled(Find<QWidget>(name), !profiles);
    // Both conditions have to hold. With three samples loaded Walk enables these two, and in
    // profile mode this disables them again.
    for (const char* name : {"Select_Analysis_4", "chk_all_file_4"})
        SetEnabled(Find<QWidget>(name), !profiles && SeveralSamples());
    // The inclusion's composition takes turns with the profile's composition shown above: one
    // group is visible exactly when the other is hidden.
    for (const char* name : {"Incl_comp_GroupBox", "edt_compos_5", "edit_H2O_5"})
        if (auto* w = Find<QWidget>(name)) w->setVisible(!profiles);
}

}  // namespace

// ParamChanged affects only the text of the parameters label; the controls are refreshed in full
// whatever its value.
void Tfrm_main::UpdateComponents(bool ParamChanged) {
    if (RunActive()) {
        // The run reads the program's settings (the selected elements among
        // them) while it is active, and the refresh may normalise them: only
        // the panes follow now; the window is refreshed in full when the run
        // has ended.
        ApplyPaneLayout();
        return;
    }
    // The caption: the data file and the memory in use.
    setWindowTitle(Q(WindowCaptionText(original_caption.toStdString(), Options.DatafileName, AllocatedMemorySize())));
    SetLabel(Output_File_Name_, OutputFileText(Options.User_prefix));
    if (Lbl_Parameters_ != nullptr)
        Lbl_Parameters_->setText(Q(ParametersLabelText(Lbl_Parameters_->text().toStdString(), ParamChanged,
                                                       StartupFinished)));
    // The MELTS and Development pages are for developers.
    engine_->setTabVisible(1, DeveloperMode);
    // The last page is addressed through the count, so it stays right when pages are added before
    // it, whereas page 1 is a fixed position.
    engine_->setTabVisible(engine_->count() - 1, DeveloperMode);
    ApplyPaneLayout();

    // Has to come before the walk, so that the controls show the settings after the consistency
    // rules were applied. It also returns whether fractionation is partial, which the walk needs
    // for the recharge labels.
    const bool partialFractionation = NormaliseSettings();
    TRefresh refresh(*this, partialFractionation);
    refresh.Walk();
    refresh.OlivineInclusionMode();
}

}  // namespace klv
