// The main window's controls: menu, pages, bottom strip and panes.

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "core/declarations.h"
#include "core/model_registry.h"
#include "program/program_defaults.h"
#include "core/settings.h"
#include "ui/form_utils.h"
#include "ui/main_window.h"
#include "ui/widgets.h"

namespace klv {

namespace {

// Text that the settings display replaces.
const QString Placeholder = QStringLiteral("Defined in UpdateComponents");

// In pixels, like the two below. The 12 oxide columns take 12 x 45 = 540, which sets much of the
// width of a composition block.
constexpr int ComposColWidth = 45;
constexpr int GridRowHeight = 18;
constexpr int EditHeight = 20;

// The object name is more than a label: handlers find the edit by it, and its limits are looked up
// under it in EditSpecs. Changing a name here means changing it there.
QLineEdit* MakeEdit(const QString& name, QWidget* parent, int width, const QString& text = QString()) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setFixedSize(width, EditHeight);
    return e;
}

// The box starts unchecked and unconnected; its name is what ties it to a setting later.
QCheckBox* MakeCheck(const QString& name, const QString& caption, QWidget* parent) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

QRadioButton* MakeRadio(const QString& name, const QString& caption, QWidget* parent) {
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(name);
    return r;
}

QPushButton* MakeButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// Without a caption the link shows the placeholder until the settings display replaces it. The
// name goes to the constructor, and ConnectLaunchers uses it to attach the click.
TLinkLabel* MakeLink(const QString& name, QWidget* parent, const QString& caption = Placeholder) {
    return new TLinkLabel(name, caption, parent);
}

QGroupBox* MakeGroup(const QString& name, const QString& caption, QWidget* parent) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    return g;
}

// A composition grid of the oxides (12 columns) or of volatiles.
TStringGrid* MakeComposGrid(const QString& name, int cols, QWidget* parent) {
    // Two rows in each such grid, whatever its columns. FitToCells follows the row heights and
    // column widths, so it works with the final sizes.
    auto* g = new TStringGrid(name, cols, 2, parent);
    g->SetDefaultRowHeight(GridRowHeight);
    for (int c = 0; c < cols; ++c) g->SetColWidth(c, ComposColWidth);
    g->FitToCells(false);
    return g;
}

// The layout is created without a parent and has to be set on a widget or added to another layout,
// which then owns it. The margins are zero so that nested layouts do not add up their borders.
QVBoxLayout* Column(int spacing = 2) {
    auto* v = new QVBoxLayout;
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    return v;
}

QHBoxLayout* Row(int spacing = 6) {
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    return h;
}

// A caption and a control on one line.
QHBoxLayout* Captioned(QWidget* parent, const QString& caption, QWidget* control, QWidget* after = nullptr) {
    // The caption label has an empty name, so it cannot be found later; a caption that code has to
    // change needs a named label instead. The stretch at the end keeps the controls to the left.
    auto* h = Row(4);
    h->addWidget(MakeLabel(QString(), caption, parent));
    h->addWidget(control);
    if (after) h->addWidget(after);
    h->addStretch(1);
    return h;
}

// Redox and oxidation-model labels of one calculation page.
void AddRedoxBlock(QVBoxLayout* v, QWidget* p, const QString& buffers, const QString& oxydation,
                   const QString& feModel, const QString& sModel) {
    // Two links and two plain labels: the links open dialogs, while the labels only show the
    // models in force. The names are parameters because three pages carry this block, each with
    // its own set.
    v->addLayout(Captioned(p, QStringLiteral("Redox:"), MakeLink(buffers, p)));
    v->addWidget(MakeLink(oxydation, p, QStringLiteral("Change Oxidation Models:")));
    v->addWidget(MakeLabel(feModel, Placeholder, p));
    v->addWidget(MakeLabel(sModel, Placeholder, p));
}

void AddSaturationBlock(QVBoxLayout* v, QWidget* p, const QString& select, const QString& s, const QString& fluid,
                        const QString& so3, const QString& zr, const QString& ap) {
    // One link serves the five labels under it, which are display only. They appear in the order
    // of the parameters, so swapping two arguments in a call swaps two lines on the page.
    v->addWidget(MakeLink(select, p, QStringLiteral("Change Saturation Models:")));
    for (const QString& name : {s, fluid, so3, zr, ap}) v->addWidget(MakeLabel(name, Placeholder, p));
}

// A captioned check list of the Norm and classification pages.
QVBoxLayout* ListColumn(QWidget* page, const QString& caption, const QString& name, int width) {
    // The list is created empty. The handlers look models up by the item text, so whoever fills it
    // has to use the models' names, and the items have to be checkable.
    auto* column = Column(2);
    column->addWidget(MakeLabel(QString(), caption, page));
    auto* list = new QListWidget(page);
    list->setObjectName(name);
    list->setFixedSize(width, 80);
    column->addWidget(list);
    column->addStretch(1);
    return column;
}

// The Fe oxidation state choice and its Fe3+/Total Fe edit, of the Norm and
// classification pages.
QVBoxLayout* FeOxidationColumn(QWidget* page, const QString& group, const QString& ratio) {
    auto* column = Column(4);
    auto* ox = new TRadioGroup(group, QStringLiteral("Fe oxidation state"), page, 2);
    // The position of a caption is its meaning: the handlers of both groups use the index to pick
    // a flag. Inserting or moving a caption requires the same change in both flag arrays.
    ox->SetItems({"Fixed Fe3+/Total Fe ratio", "All Fe as FeO", "As defined in the composition", "Middlemost 1989",
                  "LeMaitre 1976; volcanic", "LeMaitre 1976; plutonic"});
    column->addWidget(ox);
    // The edit is shown only while the first choice, the fixed ratio, is selected; the handlers
    // hide it for the others. Its caption has no name and stays.
    column->addLayout(Captioned(page, QStringLiteral("Fe3+/Total Fe:"), MakeEdit(ratio, page, 70)));
    column->addStretch(1);
    return column;
}

// The mineral-model grid of the crystallisation pages: one row per phase.
TStringGrid* MakeModelGrid(const QString& name, QWidget* parent) {
    // The extra row holds the headings, so a phase's row number equals its phase number.
    // SelectModels relies on this when it passes the current row on as the mineral.
    auto* g = new TStringGrid(name, 5, MineralsNo + 1, parent);
    // A click is meant to choose a model, so the cells must not open an editor.
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->SetDefaultRowHeight(15);
    g->SetRowHeightAt(0, 17);
    g->SetColWidths({85, 136, 19, 19, 19});
    const QStringList head = {"Phase", "Model", "P", "W", "Tr"};
    for (int c = 0; c < head.size(); ++c) g->SetCells(c, 0, head[c]);
    g->FitToCells(true);
    return g;
}

// The environment variable wins if it is set and not empty; an empty value counts as unset.
// Otherwise the address points to the PDF in the program folder.
QString ManualUrl() {
    if (const char* url = std::getenv("KELVATUN_MANUAL_URL"); url && *url) return QString::fromUtf8(url);
    // The file name is appended directly, so ProgramFolder has to end with a separator.
    // fromLocalFile turns the path into a file URL and keeps the space in the name valid.
    return QUrl::fromLocalFile(QString::fromStdString(ProgramFolder()) + "Kelvatun Manual.pdf").toString();
}

}  // namespace

// ---- menu -------------------------------------------------------------------------------

void Tfrm_main::CreateMenu() {
    QMenuBar* bar = menuBar();
    // Creates an entry, names it and connects it to a member function of the window. The name lets
    // other code find the action, as ConnectLaunchers does with Set_Ds1.
    auto add = [this](QMenu* menu, const QString& name, const QString& caption, auto handler) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        // Passing nullptr creates an entry without a connection. The test has to be made at
        // compile time, because calling through a nullptr_t as a member pointer would not compile.
        if constexpr (!std::is_same_v<decltype(handler), std::nullptr_t>)
            connect(a, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
        return a;
    };
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName("File1");
    add(file, "OpenDataFile1", "Open Data File", &Tfrm_main::OpenDataFile);
    add(file, "SaveFileas1", "File for output...", &Tfrm_main::SaveFileas1Click);
    file->addSeparator();
    add(file, "SaveParameterstofile1", "Save Parameters", &Tfrm_main::SaveParameterstofile1Click);
    add(file, "LoadParametersfromfile1", "Load Parameters", &Tfrm_main::LoadParametersfromfile1Click);
    add(file, "SaveParametersasDefault1", "Save Parameters as the Default Set",
        &Tfrm_main::SaveParametersasDefault1Click);
    add(file, "LoadDefaultSetofParameters1", "Load the Default Set of Parameters",
        &Tfrm_main::LoadDefaultSetofParameters1Click);
    file->addSeparator();
    add(file, "Exit1", "Exit...", &Tfrm_main::Exit1Click);

    QMenu* excel = bar->addMenu(QStringLiteral("Export to MS Excel"));
    excel->setObjectName("ExporttoMSExcel1");
    add(excel, "ExportlastresultstoMSExcel1", "Results of the last calculation",
        &Tfrm_main::ExportlastresultstoMSExcel1Click);
    add(excel, "ExportoldresultstoMSExcel1", "Results of previous calculations",
        &Tfrm_main::ExportoldresultstoMSExcel1Click);

    QMenu* tools = bar->addMenu(QStringLiteral("Tools"));
    tools->setObjectName("Tools1");
    // Left unconnected on purpose of the call: ConnectLaunchers attaches the dialog to this name.
    add(tools, "Set_Ds1", "Set D values", nullptr);
    add(tools, "R1", "Reset Program Defaults", &Tfrm_main::R1Click);
    DebugOutput1_ = add(tools, "DebugOutput1", "&DebugOutput Off", &Tfrm_main::DebugOutput1Click);
    add(tools, "Options1", "Options", &Tfrm_main::Options1Click);

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName("Help1");
    add(help, "About1", "About Kelvatun", &Tfrm_main::About1Click);
    // The address is worked out once, while the menu is built, so a later change of the
    // environment variable has no effect until the next start.
    CreateUrlMenuItemHandler(add(help, "KelvatunManual", "Kelvatun Manual", nullptr), ManualUrl());
}

// ---- shared blocks ----------------------------------------------------------------------

QWidget* Tfrm_main::CreateCompositionBlock(QWidget* Parent, const QString& Compos, const QString& H2O,
                                           const QString& Sample, const QString& Traces, const QString& AllFile,
                                           const QString& SelectAnalysis, bool SampleRow) {
    // Builds the part that the calculation pages have in common: the oxide grid, a one-column
    // volatile grid and, if wanted, the sample row. The names come from the caller because object
    // names have to stay distinct between pages.
    auto* block = new QWidget(Parent);
    auto* v = Column(4);
    block->setLayout(v);
    auto* grids = Row(2);
    grids->addWidget(MakeComposGrid(Compos, ElementsNo, block));
    grids->addWidget(MakeComposGrid(H2O, 1, block));
    grids->addStretch(1);
    v->addLayout(grids);
    // Without the sample row the last four names are not used, so a caller may pass empty strings
    // for them.
    if (SampleRow) {
        auto* h = Row(10);
        // The edit's name has to begin with "Sample_Name_", or the handlers will not store what is
        // typed.
        h->addLayout(Captioned(block, QStringLiteral("Sample:"), MakeEdit(Sample, block, 130)));
        h->addWidget(MakeLink(Traces, block, QStringLiteral("Set volatile and trace elements")));
        h->addWidget(MakeCheck(AllFile, QStringLiteral("Calculate all analyses"), block));
        h->addWidget(MakeLink(SelectAnalysis, block, QStringLiteral("Select another analysis")));
        h->addStretch(1);
        v->addLayout(h);
    }
    return block;
}

// ---- pages ------------------------------------------------------------------------------

QWidget* Tfrm_main::CreateCrystallisationPage() {
    // The page has no parent yet; adding it to the tab widget gives it one.
    auto* page = new QWidget;
    page->setObjectName("Crystallisation");
    auto* top = new QHBoxLayout(page);
    top->setContentsMargins(6, 6, 6, 4);
    top->setSpacing(12);

    auto* left = Column(6);
    // The number in a name is not the tab's position, and it is not uniform within a page. This
    // page has density_model_3 but PressureEdit_2, CalcStepEdit1 and Condition_2, so copy names
    // exactly when connecting something.
    left->addWidget(CreateCompositionBlock(page, "edt_compos_3", "edit_H2O_3", "Sample_Name_3", "trace_included_3",
                                           "chk_all_file_3", "Select_Analysis_3"));
    auto* settings = Row(16);
    auto* a = Column(2);
    AddRedoxBlock(a, page, "_lst_buffers_models_3", "_lst_oxydation_models_3", "Lbl_Current_Fe_Model",
                  "Lbl_Current_S_Model");
    a->addSpacing(4);
    AddSaturationBlock(a, page, "Lbl_SelectSaturationModels", "Lbl_S_Model", "Lbl_Fluid_Model", "Lbl_SO3_Model",
                       "Lbl_Zr_Model", "Lbl_Ap_Model");
    a->addSpacing(4);
    // This box and its "_rev" twin on the reverse page write the same setting, as the sulfide
    // boxes do.
    a->addWidget(MakeCheck("H2Osaturated", "Fluid saturated", page));
    a->addWidget(MakeCheck("Sulfide_saturated", "Sulfide saturated", page));
    // Shares its handler with "Cotectic" on the reverse page. Ticking it also clears the pressure
    // and water corrections of the minerals.
    a->addWidget(MakeCheck("Cotectic_1", "Force Pl-Ol cotectic (for MORB and BABB only)", page));
    a->addStretch(1);

    auto* b = Column(2);
    b->addLayout(Captioned(page, QStringLiteral("Density:"), MakeLink("density_model_3", page)));
    b->addLayout(Captioned(page, QStringLiteral("Viscosity:"), MakeLink("viscosity_model_3", page)));
    b->addSpacing(4);
    // The caption is left empty because this line needs a label with a name, which Captioned
    // cannot give; the next statement adds it.
    b->addLayout(Captioned(page, QString(), MakeEdit("PressureEdit_2", page, 70)));
    // Takes the row just added, the last item of the column, and puts the named label in front.
    // Nothing may be added to b between the two statements, or another item would be picked. The
    // static_cast holds because Captioned returns a QHBoxLayout.
    static_cast<QHBoxLayout*>(b->itemAt(b->count() - 1)->layout())
        ->insertWidget(0, MakeLabel("Lbl_PressureValue1", QStringLiteral("Initial P (kbar):"), page));
    b->addLayout(Captioned(page, QStringLiteral("Pressure:"), MakeLink("Pressure_adv_3", page)));
    b->addLayout(Captioned(page, QStringLiteral("Calculation step (%):"), MakeEdit("CalcStepEdit1", page, 70)));
    b->addSpacing(4);
    b->addLayout(Captioned(page, QStringLiteral("Output:"), MakeLink("Lbl_Condition_Interm_Output", page)));
    b->addWidget(MakeLabel("Lbl_No_of_Interm_conditions", Placeholder, page));
    b->addLayout(Captioned(page, QStringLiteral("Stop at:"), MakeLink("Condition_2", page)));
    b->addSpacing(4);
    auto* recharge = MakeGroup("GBox_recharge", QStringLiteral("Magma recharge"), page);
    auto* rv = Column(1);
    // Replaces the zero margins of Column, so that the links keep a distance from the group's
    // frame.
    rv->setContentsMargins(6, 2, 6, 4);
    recharge->setLayout(rv);
    // The three links of this group open one dialog; they differ in what their captions show.
    rv->addWidget(MakeLink("LbL_recharge_amount", recharge));
    rv->addWidget(MakeLink("Lbl_Eruption_Amount", recharge));
    rv->addWidget(MakeLink("LbL_recharge_trigger", recharge));
    b->addWidget(recharge);
    b->addStretch(1);

    // Equal stretch factors share out the spare width evenly between the two settings columns.
    settings->addLayout(a, 1);
    settings->addLayout(b, 1);
    left->addLayout(settings, 1);
    top->addLayout(left, 1);

    auto* models = Column(2);
    models->addWidget(MakeLabel(QString(), QStringLiteral("Mineral-melt models:"), page));
    // The name has to be one of the two that ConnectLaunchers looks for, since that connects both
    // the click and the wheel handling.
    models->addWidget(MakeModelGrid("lst_models_3", page));
    models->addStretch(1);
    top->addLayout(models);

    auto* frac = Column(2);
    frac->addWidget(MakeLabel(QString(), QStringLiteral("Extent of fractionation (%):"), page));
    // Has the same rows as the model grid beside it, one for the headings and one for each phase.
    // Equal heights, 17 for the first and 15 for the rest, keep the lines of the two grids level.
    auto* fracGrid = new TStringGrid("FracPerGrid", 2, MineralsNo + 1, page, 1, 1);
    fracGrid->SetDefaultRowHeight(15);
    fracGrid->SetRowHeightAt(0, 17);
    fracGrid->SetColWidths({85, 35});
    fracGrid->SetCells(0, 0, "Phase");
    fracGrid->SetCells(1, 0, "%fr");
    fracGrid->FitToCells(true);
    frac->addWidget(fracGrid);
    frac->addStretch(1);
    top->addLayout(frac);
    return page;
}

// Follows the crystallisation page, with its own control names and with the exclusion links in
// place of the fractionation grid. Settings shown on both pages are stored once, so a new shared
// control needs a handler for both names.
QWidget* Tfrm_main::CreateReversePage() {
    auto* page = new QWidget;
    page->setObjectName("Reverse");
    auto* top = new QHBoxLayout(page);
    top->setContentsMargins(6, 6, 6, 4);
    top->setSpacing(12);

    auto* left = Column(6);
    // The volatile grid is called "edit_H2O" here, without the number that the other pages add.
    left->addWidget(CreateCompositionBlock(page, "edt_compos_2", "edit_H2O", "Sample_Name_2", "trace_included_2",
                                           "chk_all_file_2", "Select_Analysis_2"));
    auto* settings = Row(16);
    auto* a = Column(2);
    AddRedoxBlock(a, page, "_lst_buffers_models_2", "_lst_oxydation_models_2", "Lbl_Current_Fe_Model_1",
                  "Lbl_Current_S_Model_1");
    a->addSpacing(4);
    // The last three names have no underscore before the digit, unlike the first two. A look-up by
    // a name spelled the regular way would find nothing.
    AddSaturationBlock(a, page, "Lbl_SelectSaturationModels_2", "Lbl_S_Model_2", "Lbl_Fluid_Model_2",
                       "Lbl_SO3_Model2", "Lbl_Zr_Model2", "Lbl_Ap_Model2");
    a->addSpacing(4);
    // The suffix tells this box apart from the one on the crystallisation page; both reach the
    // same handler body.
    a->addWidget(MakeCheck("H2Osaturated_rev", "Fluid saturated", page));
    a->addWidget(MakeCheck("Sulfide_saturated_rev", "Sulfide saturated", page));
    a->addWidget(MakeCheck("Cotectic", "Force Pl-Ol cotectic (for MORB and BABB only)", page));
    a->addStretch(1);

    auto* b = Column(2);
    b->addLayout(Captioned(page, QStringLiteral("Density:"), MakeLink("density_model_2", page)));
    b->addLayout(Captioned(page, QStringLiteral("Viscosity:"), MakeLink("viscosity_model_2", page)));
    b->addSpacing(4);
    b->addLayout(Captioned(page, QString(), MakeEdit("PressureEdit_1", page, 70)));
    // As on the crystallisation page, the named label goes in front of the row added just above,
    // so these two statements belong together.
    static_cast<QHBoxLayout*>(b->itemAt(b->count() - 1)->layout())
        ->insertWidget(0, MakeLabel("Lbl_PressureValue2", QStringLiteral("Initial P (kbar):"), page));
    b->addLayout(Captioned(page, QStringLiteral("Pressure:"), MakeLink("Pressure_adv_2", page)));
    b->addLayout(Captioned(page, QStringLiteral("Calculation step (%):"), MakeEdit("CalcStepEdit2", page, 70)));
    b->addSpacing(4);
    b->addLayout(Captioned(page, QStringLiteral("Output:"), MakeLink("Lbl_Condition_Interm_Output_2", page)));
    b->addWidget(MakeLabel("Lbl_No_of_Interm_conditions_2", Placeholder, page));
    b->addLayout(Captioned(page, QStringLiteral("Stop at:"), MakeLink("Condition_1", page)));
    b->addStretch(1);

    settings->addLayout(a, 1);
    settings->addLayout(b, 1);
    left->addLayout(settings, 1);
    top->addLayout(left, 1);

    auto* models = Column(2);
    models->addWidget(MakeLabel(QString(), QStringLiteral("Mineral-melt models:"), page));
    models->addWidget(MakeModelGrid("lst_models_2", page));
    models->addStretch(1);
    top->addLayout(models);

    auto* exclude = MakeGroup("Exclude_minerals", QStringLiteral("Parameters  for exlusion:"), page);
    auto* grid = new QGridLayout(exclude);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setVerticalSpacing(1);
    grid->setHorizontalSpacing(6);
    // Paired by position with the phase numbers below: names[4], "Ilm_set", goes with phase 7. The
    // first three letters also have to equal the phase's short name, because Mineral_exclude finds
    // the phase by them.
    const char* names[] = {"Plg_set", "Cpx_set", "Opx_set", "Pig_set", "Ilm_set", "Mgt_set", "Slf_set", "Fld_set",
                           "Sft_set", "Qtz_set", "Ort_Set", "Nph_Set", "Lct_Set", "Zrn_Set", "Apt_Set"};
    // Phases 1 and 6 have no link here. A phase added to this array needs a name at the same
    // position and a higher loop limit.
    const int phases[] = {2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    // The limit is the length of both arrays; a larger one would read past their ends.
    for (int k = 0; k < 15; ++k) {
        // The length is passed along because the names are given as pointer and size, and such
        // text need not end in a zero.
        grid->addWidget(MakeLabel(QString(), QString::fromUtf8(Phase_Names[phases[k]].data(),
                                                               static_cast<int>(Phase_Names[phases[k]].size())) +
                                                 ":",
                                  exclude),
                        k, 0);
        // This caption is a starting text; after the exclusion dialog closes, the handler replaces
        // it with the limit in force.
        grid->addWidget(MakeLink(names[k], exclude, QStringLiteral("press to set")), k, 1);
    }
    grid->setColumnStretch(1, 1);
    // Row 15 is the first one below the links in rows 0 to 14. Giving it the stretch keeps the
    // spare height out of the rows above.
    grid->setRowStretch(15, 1);
    auto* ex = Column(2);
    ex->addWidget(exclude);
    ex->addStretch(1);
    top->addLayout(ex);
    return page;
}

// Besides the common block, this page has a tree to pick the models and a grid to set their
// corrections. It has no step or stop settings.
QWidget* Tfrm_main::CreateMLAPage() {
    auto* page = new QWidget;
    page->setObjectName("MLA");
    auto* top = new QHBoxLayout(page);
    top->setContentsMargins(6, 6, 6, 4);
    top->setSpacing(12);

    auto* left = Column(6);
    left->addWidget(CreateCompositionBlock(page, "edt_compos_1", "edit_H2O_1", "Sample_Name_1", "trace_included_1",
                                           "chk_all_file_1", "Select_Analysis_1"));
    auto* settings = Row(16);
    auto* a = Column(2);
    AddRedoxBlock(a, page, "_lst_buffers_models_1", "_lst_oxydation_models_1", "Lbl_Current_Fe_Model_2",
                  "Lbl_Current_S_Model_2");
    a->addSpacing(6);
    auto* pressure = Row(4);
    // The row is put together by hand with a named label, so nothing has to be inserted afterwards
    // as on the two crystallisation pages.
    pressure->addWidget(MakeLabel("Lbl_PressureValue3", QStringLiteral("P (kbar):"), page));
    pressure->addWidget(MakeEdit("PressureEdit_MLA", page, 70));
    pressure->addStretch(1);
    a->addLayout(pressure);
    a->addStretch(1);
    auto* b = Column(2);
    AddSaturationBlock(b, page, "Lbl_SelectSaturationModels_3", "Lbl_S_Model_3", "Lbl_Fluid_Model_3",
                       "Lbl_SO3_Model3", "Lbl_Zr_Model3", "Lbl_Ap_Model3");
    b->addStretch(1);
    settings->addLayout(a, 1);
    settings->addLayout(b, 1);
    left->addLayout(settings, 1);
    top->addLayout(left, 1);

    auto* treeColumn = Column(2);
    treeColumn->addWidget(MakeLabel(QString(), QStringLiteral("Models in the calculation:"), page));
    auto* tree = new QTreeWidget(page);
    // The tree is created empty. SelectAllModels expects one top-level node for each mineral set
    // with its models as children, in the order of Mineral_Models, and TreeClick matches the texts
    // with the names.
    tree->setObjectName("tree_models_1");
    tree->setHeaderHidden(true);
    tree->setFixedSize(270, 252);
    treeColumn->addWidget(tree);
    auto* sel = Row(12);
    // Two independent check boxes and not a radio pair, since both can be off. The handlers untick
    // the other one, and a click on a single model clears both.
    sel->addWidget(MakeCheck("ChkB_Select", "Select All", page));
    sel->addWidget(MakeCheck("ChkB_Deselect", "Deselect All", page));
    sel->addStretch(1);
    treeColumn->addLayout(sel);
    treeColumn->addStretch(1);
    top->addLayout(treeColumn);

    auto* corr = Column(2);
    corr->addWidget(MakeLabel(QString(), QStringLiteral("Corrections for  models: "), page));
    // Columns 1 and 2 are the ones LMA_Corr_GridClick reacts to, and the row again equals the
    // phase number. Moving a column means changing the numbers tested there.
    auto* corrGrid = new TStringGrid("LMA_Corr_Grid", 3, MineralsNo + 1, page, 1, 1);
    // A click in a cell opens a correction dialog, so in-place editing is switched off.
    corrGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    corrGrid->SetDefaultRowHeight(15);
    corrGrid->SetRowHeightAt(0, 17);
    corrGrid->SetColWidths({85, 26, 26});
    corrGrid->SetCells(0, 0, "Mineral");
    corrGrid->SetCells(1, 0, "P");
    corrGrid->SetCells(2, 0, "W");
    corrGrid->FitToCells(true);
    corr->addWidget(corrGrid);
    corr->addStretch(1);
    top->addLayout(corr);
    return page;
}

// Builds one page for two modes: the parts of the profile mode are created together with those of
// the iron-loss mode, and hiding decides what is seen. The starting state below has to agree with
// the radio button checked first.
QWidget* Tfrm_main::CreateOlivineMIPage() {
    auto* page = new QWidget;
    page->setObjectName("Olivine_MI");
    auto* top = new QHBoxLayout(page);
    top->setContentsMargins(6, 6, 6, 4);
    top->setSpacing(14);

    // Left: the mode, the melt of the mode, the models.
    auto* left = Column(6);
    auto* modes = Row(20);
    // This button is kept in a member, so the window can ask for the mode without a look-up by
    // name. The other button needs none, as the pair is exclusive.
    ironloss_ = MakeRadio("ironloss", "Reconstruct MI composition", page);
    auto* profileMode = MakeRadio("ironloss_profile", "Model diffusion profiles", page);
    // The two modes are a pair of their own: the page holds further radio
    // buttons (the cooling group's), which would otherwise count among them,
    // so that a click on the checked mode unchecked it.
    auto* modeGroup = new QButtonGroup(page);
    modeGroup->setExclusive(true);
    modeGroup->addButton(ironloss_);
    modeGroup->addButton(profileMode);
    modes->addWidget(ironloss_);
    modes->addWidget(profileMode);
    modes->addStretch(1);
    // Sets the starting mode. It goes with hiding the profile melt and the cooling group further
    // down; changing one of them alone would show a mixture of both modes.
    ironloss_->setChecked(true);
    left->addLayout(modes);

    // The inclusion's melt (iron-loss mode) and the profile's starting melt
    // (profile mode) share one place; the mode shows one of them.
    auto* melts = new QGridLayout;
    melts->setContentsMargins(0, 0, 0, 0);
    auto* incl = MakeGroup("Incl_comp_GroupBox", QStringLiteral("Melt inclusion composition (wt%)"), page);
    auto* iv = Column(2);
    iv->setContentsMargins(6, 2, 6, 4);
    incl->setLayout(iv);
    // The sample row is left out, because this page has its sample controls in the Fe loss group
    // on the right. The four empty names are therefore not used.
    iv->addWidget(CreateCompositionBlock(incl, "edt_compos_5", "edit_H2O_5", "", "", "", "", false));
    // Both melt groups go into cell (0, 0), so whichever is visible takes the same place.
    melts->addWidget(incl, 0, 0, Qt::AlignTop);

    auto* prof = MakeGroup("Profile_comp_groupbox", QStringLiteral("Starting melt composition (wt%)"), page);
    auto* pv = Column(3);
    pv->setContentsMargins(6, 2, 6, 4);
    prof->setLayout(pv);
    pv->addWidget(MakeComposGrid("profile_compos_6", ElementsNo, prof));
    auto* ph = Row(10);
    // This grid has VolatilesNo columns, while the grid in the common composition block has a
    // single one.
    ph->addWidget(MakeComposGrid("profile_H2O_6", VolatilesNo, prof));
    // The number 5 matters: EditExit compares with exactly this name and stores the text in
    // Profile_Assemblage. Under another number the name would go to Default_Assemblage.
    ph->addLayout(Captioned(prof, QStringLiteral("Sample:"), MakeEdit("Sample_Name_5", prof, 130)));
    ph->addStretch(1);
    pv->addLayout(ph);
    // The same width in both modes, so that the page does not shift.
    const int meltWidth = std::max(incl->sizeHint().width(), prof->sizeHint().width());
    // Both groups get the larger of the two preferred widths, so the wider one decides for both.
    // With hints of 600 and 640, each would be at least 640 wide.
    incl->setMinimumWidth(meltWidth);
    prof->setMinimumWidth(meltWidth);
    // An explicitly hidden widget stays hidden when its page is shown, so this holds until code
    // makes the group visible.
    prof->hide();
    melts->addWidget(prof, 0, 0, Qt::AlignTop);
    left->addLayout(melts);

    auto* models = new QGridLayout;
    models->setContentsMargins(0, 0, 0, 0);
    models->setHorizontalSpacing(16);
    models->setVerticalSpacing(3);
    // This link has no grid row to name the mineral, so its handler sets olivine before it opens
    // the model dialog.
    models->addLayout(Captioned(page, QStringLiteral("Olivine model:"), MakeLink("Ol_melt_model_5", page)), 0, 0);
    models->addLayout(Captioned(page, QStringLiteral("Redox:"), MakeLink("_lst_buffers_models_5", page)), 0, 1);
    models->addLayout(Captioned(page, QStringLiteral("Density:"), MakeLink("density_model_4", page)), 1, 0);
    models->addLayout(Captioned(page, QStringLiteral("Fe-Mg diffusion:"), MakeLink("diffusion_model", page)), 1, 1);
    left->addLayout(models);

    auto* traces =
        new TRadioGroup("Set_of_Olivine_Traces", QStringLiteral("Set of minor elements (Ca, Mn, Cr) in Olivine"),
                        page, 4);
    // The index of the clicked button is stored as traces_choice, so the buttons have to keep the
    // order of Traces_Choice_Texts.
    for (int i = 0; i <= 3; ++i)
        traces->AddItem(QString::fromUtf8(Traces_Choice_Texts[i].data(), static_cast<int>(Traces_Choice_Texts[i].size())));
    left->addWidget(traces);
    left->addStretch(1);
    top->addLayout(left);

    // Right: the iron-loss settings, the profile settings.
    auto* right = Column(6);
    // Holds the sample controls that the composition block on the left omits, followed by the two
    // inputs of the Fe loss calculation.
    auto* feloss = MakeGroup("Fe_lossGroupBox", QStringLiteral("Post-entrapment Fe loss"), page);
    auto* fv = Column(3);
    fv->setContentsMargins(6, 2, 6, 4);
    feloss->setLayout(fv);
    auto* sampleRow = Row(10);
    // Unlike Sample_Name_5 on the left, this box names the on-screen sample in Default_Assemblage.
    sampleRow->addLayout(Captioned(feloss, QStringLiteral("Sample:"), MakeEdit("Sample_Name_4", feloss, 130)));
    sampleRow->addWidget(MakeLink("trace_included_4", feloss, QStringLiteral("Set volatile and trace elements")));
    sampleRow->addStretch(1);
    fv->addLayout(sampleRow);
    auto* fileRow = Row(10);
    fileRow->addWidget(MakeCheck("chk_all_file_4", "Calculate all analyses", feloss));
    fileRow->addWidget(MakeLink("Select_Analysis_4", feloss, QStringLiteral("Select another analysis")));
    fileRow->addStretch(1);
    fv->addLayout(fileRow);
    auto* fo = Row(4);
    fo->addWidget(MakeLabel("LbL_Host_Fo", QStringLiteral("Fo of the host olivine:"), feloss));
    // Read as a percentage between 0.001 and 100 when the edit is left, so an Fo of 0.89 has to be
    // typed as 89.
    fo->addWidget(MakeEdit("Host_Ol_5", feloss, 70));
    fo->addWidget(MakeLabel("Lbl_perc", QStringLiteral("%"), feloss));
    fo->addSpacing(16);
    fo->addWidget(MakeLabel("LbL_FeO_Value", QStringLiteral("Final FeO*:"), feloss));
    fo->addWidget(MakeEdit("Fe_final_5", feloss, 70));
    fo->addWidget(MakeLabel("Lbl_wt_perc", QStringLiteral("wt%"), feloss));
    fo->addStretch(1);
    fv->addLayout(fo);
    right->addWidget(feloss);

    auto* profiles = MakeGroup("Profiles_groupBox", QStringLiteral("Diffusion profiles"), page);
    auto* pg = new QGridLayout(profiles);
    pg->setContentsMargins(6, 2, 6, 4);
    pg->setVerticalSpacing(3);
    pg->addWidget(MakeLabel("LbL_Incl_Radius", QStringLiteral("Inclusion radius (microns):"), profiles), 0, 0);
    pg->addWidget(MakeEdit("MI_Size", profiles, 70), 0, 1);
    pg->addWidget(MakeLabel("Lbl_Cool_Int", QStringLiteral("Cooling interval, °C"), profiles), 1, 0);
    pg->addWidget(MakeEdit("MI_Cool_Interval", profiles, 70), 1, 1);
    // Ticking this box shows the temperature label and edit in the same row, and unticking hides
    // them. The handler finds both by name.
    pg->addWidget(MakeCheck("ReheatingBox", "Simulate reheating experiment:", profiles), 2, 0);
    auto* texp = Row(4);
    texp->addWidget(MakeLabel("Lbl_T_exp", QStringLiteral("T exp (°C)"), profiles));
    texp->addWidget(MakeEdit("T_exp_box", profiles, 70));
    texp->addStretch(1);
    // Spans columns 1 and 2, so the unit label and the stretch do not widen column 1, which holds
    // the edits above.
    pg->addLayout(texp, 2, 1, 1, 2);
    pg->setColumnStretch(2, 1);
    right->addWidget(profiles);

    auto* cooling = MakeGroup("Cooling_groupBox", QStringLiteral("Cooling"), page);
    auto* cg = new QGridLayout(cooling);
    cg->setContentsMargins(6, 2, 6, 4);
    cg->setVerticalSpacing(3);
    // The two radio buttons of this group share the cooling box as parent, which makes them
    // exclusive to each other. Neither is checked here, so the first state has to come from the
    // settings display.
    cg->addWidget(MakeRadio("MI_instant_cooling", "Instant cooling:", cooling), 0, 0);
    cg->addWidget(MakeLabel("Lbl_final_perc", QStringLiteral("Final re-equilibration (%):"), cooling), 0, 1);
    cg->addWidget(MakeEdit("reeq_perc", cooling, 70), 0, 2);
    cg->addWidget(MakeRadio("MI_Cooling_check", "Cooling Rate:", cooling), 1, 0);
    auto* rate = Row(4);
    rate->addWidget(MakeEdit("Cool_rate", cooling, 70));
    rate->addWidget(MakeLabel("Lbl_oC_day", QStringLiteral("(°C/day)"), cooling));
    rate->addStretch(1);
    cg->addLayout(rate, 1, 1, 1, 2);
    // Spans the three used columns, so that its long caption does not push the edits to the right.
    cg->addWidget(MakeCheck("UseLast", "Load the result of the last calculation", cooling), 2, 0, 1, 3);
    cg->setColumnStretch(3, 1);
    // Hidden at first, in line with the iron-loss mode checked above.
    cooling->hide();
    right->addWidget(cooling);
    right->addStretch(1);
    top->addLayout(right, 1);
    return page;
}

QWidget* Tfrm_main::CreateNormPage() {
    auto* page = new QWidget;
    page->setObjectName("Norm");
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(6, 6, 6, 4);
    v->setSpacing(8);
    // The sample number runs ahead of the others: "Sample_Name_6" stands beside "edt_compos_4",
    // because number 5 belongs to the profile group. The link and the check box use number 5 here.
    v->addWidget(CreateCompositionBlock(page, "edt_compos_4", "edit_H2O_4", "Sample_Name_6", "trace_included_5",
                                        "chk_all_file_5", "Select_Analysis_5"));
    auto* row = Row(20);
    // In this list one norm is checked at a time; NormListCheck enforces that, not the list
    // itself.
    row->addLayout(ListColumn(page, QStringLiteral("Norm:"), "ChkLBx_NORMs", 200));
    row->addLayout(FeOxidationColumn(page, "RGroup_Norm_Ox_State", "Edit_Norm_FeRatio"));

    auto* opts = Column(4);
    auto* sRow = Row(4);
    // NormListCheck shows or hides this label together with its edit, which is why it has a name.
    sRow->addWidget(MakeLabel("Lbl_Norm_S_ratio", QStringLiteral("S6+ / Total S :"), page));
    sRow->addWidget(MakeEdit("Edit_Norm_S_ratio", page, 70));
    sRow->addStretch(1);
    opts->addLayout(sRow);
    // Whether this box is visible depends on the chosen norm, and the one below depends on this
    // box as well.
    opts->addWidget(MakeCheck("CBox_Norm_useCO2", "use CO2", page));
    opts->addWidget(MakeCheck("CBox_Norm_useNa2CO3", "use Na2CO3", page));
    opts->addStretch(1);
    row->addLayout(opts);
    row->addStretch(1);
    v->addLayout(row, 1);
    return page;
}

QWidget* Tfrm_main::CreateClassificationsPage() {
    auto* page = new QWidget;
    page->setObjectName("Classifications");
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(6, 6, 6, 4);
    v->setSpacing(8);
    // The numbers differ here too: the sample box is 7, while the grids, link and check boxes of
    // the page are 6.
    v->addWidget(CreateCompositionBlock(page, "edt_compos_6", "edit_H2O_6", "Sample_Name_7", "trace_included_6",
                                        "chk_all_file_6", "Select_Analysis_6"));
    auto* row = Row(20);
    // Several diagrams may be checked together, unlike in the norm list; DiagramListCheck collects
    // the checked ones.
    row->addLayout(ListColumn(page, QStringLiteral("Classification diagrams:"), "ChkLBx_CLassifDiagram", 240));
    // Built by the same function as on the norm page, but with names of its own, so the two
    // choices are stored apart.
    row->addLayout(FeOxidationColumn(page, "RGroup_ClassifDiagram_Ox_State", "Edit_ClassifDiagram_FeRatio"));
    row->addStretch(1);
    v->addLayout(row, 1);
    return page;
}

// Combines links for the version, minerals and parameter set with labels that only display the
// set, and two radio groups whose choices are stored at once.
QWidget* Tfrm_main::CreateMELTSPage() {
    auto* page = new QWidget;
    page->setObjectName("MELTS");
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(6, 6, 6, 4);
    v->setSpacing(8);
    v->addWidget(CreateCompositionBlock(page, "edt_compos_7", "edit_H2O_7", "Sample_Name_8", "trace_included_7",
                                        "chk_all_file_7", "Select_Analysis_7"));
    auto* row = Row(24);
    auto* a = Column(2);
    a->addLayout(Captioned(page, QStringLiteral("MELTS version:"), MakeLink("Lbl_ChooseMELTSversion", page)));
    a->addLayout(Captioned(page, QStringLiteral("Minerals:"), MakeLink("Lbl_MELTS_DefineExclMins", page)));
    a->addLayout(Captioned(page, QStringLiteral("Parameter set:"), MakeLink("Lbl_MELTS_ChooseSet", page)));
    a->addStretch(1);
    row->addLayout(a);

    auto* b = Column(0);
    // A fixed-width font lets padded texts line up from one label to the next. The style hint
    // makes Qt pick another monospaced font where this family is not installed.
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    for (const char* name : {"Lbl_MELTS_initialT", "Lbl_MELTS_finalT", "Lbl_MELTS_incT", "Lbl_MELTS_initialP",
                             "Lbl_MELTS_finalP", "Lbl_MELTS_incP", "Lbl_MELTS_dpdt", "Lbl_MELTS_fo2Path",
                             "Lbl_MELTS_fo2Offset"}) {
        // The nine labels are made in the order of the list, which is their order on the page.
        // They show the placeholder until the settings display fills them.
        QLabel* l = MakeLabel(name, Placeholder, page);
        l->setFont(mono);
        b->addWidget(l);
    }
    b->addStretch(1);
    row->addLayout(b);

    auto* c = Column(4);
    auto* calc = new TRadioGroup("RG_MELTS_calcType", QStringLiteral("Calculation Mode"), page);
    // The position is converted straight into TMELTScalcMode: "Find Liquidus" is index 1 and so
    // gives the value with ordinal 1. The captions have to keep the order of the enum.
    calc->SetItems({"Equilibrate", "Find Liquidus", "Find Wet Liquidus"});
    c->addWidget(calc);
    c->addStretch(1);
    row->addLayout(c);
    auto* d = Column(4);
    auto* frac = new TRadioGroup("RG_MELTS_fracType", QStringLiteral("Fractionation Mode"), page);
    // The same rule applies to TMELTSfracMode; a caption moved here would store a different
    // fractionation mode.
    frac->SetItems({"Fractionate Solids", "Fractionate None", "Fractionate Fluids", "Fractionate Liquids"});
    d->addWidget(frac);
    d->addStretch(1);
    row->addLayout(d);
    row->addStretch(1);
    v->addLayout(row, 1);
    return page;
}

// Builds the developer page: options on the left, test buttons in the middle and small panels for
// single models on the right. The page creates the controls without connecting them.
QWidget* Tfrm_main::CreateDevelopmentPage() {
    auto* page = new QWidget;
    page->setObjectName("Development");
    auto* top = new QHBoxLayout(page);
    top->setContentsMargins(6, 6, 6, 4);
    top->setSpacing(12);

    auto* options = MakeGroup("Dev_GBox_Options", QStringLiteral("Developer Options:"), page);
    auto* og = new QGridLayout(options);
    og->setContentsMargins(6, 2, 6, 4);
    og->setVerticalSpacing(2);
    // One option in the grid: the object name, and whether it is a check box (true) or a number
    // edit (false).
    struct Field {
        const char* name;
        bool box;
    };
    // The order has to follow DeveloperOptions_Labels, because the label is chosen by position. A
    // new option needs its label at the matching place and a change of the loop limit and button
    // row.
    const Field fields[] = {{"Dev_LEdit_Opt_CrystStepCount", false},
                            {"Dev_LEdit_Opt_MaxLoopCountGetSatFluid", false},
                            {"Dev_LEdit_Opt_PratioMaxError", false},
                            {"Dev_LEdit_Opt_C_HratioMultiplier", false},
                            {"Dev_LEdit_Opt_PratioCalcSwithToH2O", false},
                            {"Dev_LEdit_Opt_MaxDiferenceThreshold", false},
                            {"Dev_CBox_Opt_IncludeCheckSaturInSubtractLoop", true},
                            {"Dev_CBox_Opt_AllowEarlyExitFromSubtractLoop", true},
                            {"Dev_CBox_Opt_AllowTIncreaseDuringOutput", true},
                            {"Dev_LEdit_Opt_PratioExitTreshold", false},
                            {"Dev_LEdit_Opt_MaxPChangeOnAscent", false}};
    for (int i = 0; i < 11; ++i) {
        // The labels are used from index 1 on: row 0 takes label 1 and row 10 takes label 11.
        const QString label = QString::fromUtf8(DeveloperOptions_Labels[i + 1].data(),
                                                static_cast<int>(DeveloperOptions_Labels[i + 1].size()));
        if (fields[i].box) {
            // A check box carries its own caption, so it spans both columns; an edit needs the
            // second column for its label.
            og->addWidget(MakeCheck(fields[i].name, label, options), i, 0, 1, 2);
        } else {
            // The edit starts with the word "read" and not with a number, so its text cannot be
            // taken as a value before one is put in.
            og->addWidget(MakeEdit(fields[i].name, options, 80, QStringLiteral("read")), i, 0);
            og->addWidget(MakeLabel(QString(), label, options), i, 1);
        }
    }
    auto* buttons = Row(6);
    buttons->addWidget(MakeButton("Dev_Btn_Opt_Apply", "Apply", options));
    buttons->addWidget(MakeButton("Dev_Btn_Opt_ReadCurrent", "Read Current", options));
    buttons->addWidget(MakeButton("Dev_Btn_Opt_ReadDefault", "Read Default", options));
    buttons->addStretch(1);
    // Row 11 is the first one below the eleven options in rows 0 to 10.
    og->addLayout(buttons, 11, 0, 1, 2);
    top->addWidget(options, 0, Qt::AlignTop);

    auto* middle = Column(3);
    middle->addWidget(MakeCheck("CBox_UseNewSubtract", "Use New Subtract", page));
    middle->addWidget(MakeCheck("CBox_UseCombinedSubtract", "Use Combined Subtract", page));
    middle->addSpacing(6);
    // std::pair deduces plain character pointers from the literals, so the pairs have one type in
    // spite of their different lengths. The loop over the braced list needs that.
    for (auto [name, caption] : {std::pair{"Dev_Btn_Calc_fe3_fe2", "Calculate Fe3/Fe2"},
                                 std::pair{"Dev_Btn_TestModel", "Test Model"}, std::pair{"Dev_Button3", "Dev_Button3"},
                                 std::pair{"Dev_Button2", "Dev_Button2"}, std::pair{"Dev_Btn_Norm", "Norm_Test"}}) {
        QPushButton* b = MakeButton(name, caption, page);
        b->setFixedWidth(140);
        middle->addWidget(b);
    }
    middle->addSpacing(6);
    // The starting texts, "0" for the excess and "25" for the steps, are set here and not by the
    // settings display's placeholder.
    middle->addLayout(Captioned(page, QStringLiteral("Excess:"), MakeEdit("Dev_Edit_Excess", page, 60, "0")));
    middle->addLayout(Captioned(page, QStringLiteral("Steps:"), MakeEdit("Dev_Edit_steps", page, 60, "25")));
    middle->addWidget(MakeCheck("Dev_CBox_Open", "Open system", page));
    middle->addStretch(1);
    top->addLayout(middle);

    auto* panels = new QGridLayout;
    panels->setHorizontalSpacing(8);
    panels->setVerticalSpacing(6);
    // Creates a titled group with its grid and returns both, since the controls need the group as
    // parent and the grid for their place. The blocks in braces below let each panel reuse the
    // names g and grid.
    auto panel = [page](const char* name, const QString& caption) {
        auto* g = MakeGroup(name, caption, page);
        auto* grid = new QGridLayout(g);
        grid->setContentsMargins(6, 2, 6, 4);
        grid->setVerticalSpacing(2);
        grid->setHorizontalSpacing(4);
        return std::pair{g, grid};
    };
    {
        auto [g, grid] = panel("Dev_Panel_Moore", "Moore 1998");
        grid->addWidget(MakeLabel(QString(), "T (°C):", g), 0, 0);
        grid->addWidget(MakeEdit("Dev_Edit_T_Moore98", g, 60, "1200"), 0, 1);
        // Spans both columns, so the button is as wide as the label and edit above it.
        grid->addWidget(MakeButton("Dev_Btn_Moore_Press", "Satur_Press", g), 1, 0, 1, 2);
        panels->addWidget(g, 0, 0, Qt::AlignTop);
    }
    {
        auto [g, grid] = panel("Dev_Panel_VolatileCalc", "VolatileCalc");
        grid->addWidget(MakeLabel(QString(), "T (°C):", g), 0, 0);
        grid->addWidget(MakeEdit("Dev_Edit_Tvalue", g, 60, "1200"), 0, 1);
        grid->addWidget(MakeButton("Dev_R_Press", "Rhyo_Press", g), 1, 0);
        // The rhyolite buttons share one row and the basalt buttons the next, and the single
        // temperature edit above stands for all four.
        grid->addWidget(MakeButton("Dev_R_Degas", "Rhyo_Degas", g), 1, 1);
        grid->addWidget(MakeButton("Dev_B_Press", "Basalt_Press", g), 2, 0);
        grid->addWidget(MakeButton("Dev_B_Degas", "Basalt_Degas", g), 2, 1);
        panels->addWidget(g, 0, 1, Qt::AlignTop);
    }
    {
        auto [g, grid] = panel("Dev_Panel_ERF", "ERF test");
        grid->addWidget(MakeEdit("Edit_ERF", g, 60, "value"), 0, 0);
        // The edit beside this button starts with the word "value", so it has to be replaced by a
        // number first.
        grid->addWidget(MakeButton("Btn_ERF", "ERF", g), 0, 1);
        panels->addWidget(g, 1, 0, Qt::AlignTop);
    }
    {
        auto [g, grid] = panel("Dev_Panel_HB94", "HB_94 test");
        grid->addWidget(MakeLabel(QString(), "P (bar):", g), 0, 0);
        grid->addWidget(MakeEdit("Dev_Edit_HB94_Pbar", g, 60), 0, 1);
        grid->addWidget(MakeLabel(QString(), "T (°C):", g), 1, 0);
        grid->addWidget(MakeEdit("Dev_Edit_HB94_ToC", g, 60), 1, 1);
        grid->addWidget(MakeButton("Dev_Btn_HB94_fCO2", "Calc fCO2", g), 2, 0, 1, 2);
        panels->addWidget(g, 1, 1, Qt::AlignTop);
    }
    {
        auto [g, grid] = panel("Dev_Panel_Iacono", "Iacono test");
        grid->addWidget(MakeButton("Btn_Iacono_P", "Find P", g), 0, 0);
        grid->addWidget(MakeEdit("Dev_Edit_Iacono_P", g, 60), 0, 1);
        grid->addWidget(MakeLabel(QString(), "H2O (wt%):", g), 1, 0);
        grid->addWidget(MakeEdit("Dev_Edit_Iacono_H2O", g, 60), 1, 1);
        grid->addWidget(MakeLabel(QString(), "CO2 (ppm):", g), 0, 2);
        grid->addWidget(MakeEdit("Dev_Edit_Iacono_CO2", g, 60), 0, 3);
        grid->addWidget(MakeLabel(QString(), "P (bar):", g), 1, 2);
        grid->addWidget(MakeEdit("Dev_Edit_Iacono_Pbar", g, 60), 1, 3);
        grid->addWidget(MakeLabel(QString(), "Option:", g), 2, 2);
        grid->addWidget(MakeEdit("Dev_Edit_Iacono_Option", g, 60), 2, 3);
        grid->addWidget(MakeButton("Dev_Btn_Iacono_Get_Volatiles", "Get Volatiles", g), 2, 0, 1, 2);
        // The panels form two columns of two, and this wider one spans both columns in the third
        // row.
        panels->addWidget(g, 2, 0, 1, 2, Qt::AlignTop);
    }
    // Row 3 lies below the last panel and takes the spare height, which keeps the panels together
    // at the top.
    panels->setRowStretch(3, 1);
    top->addLayout(panels);
    top->addStretch(1);
    return page;
}

// Creates the pages and fixes their order. The tab widget becomes the owner of each page as it is
// added.
void Tfrm_main::CreatePages() {
    engine_ = new QTabWidget(central_);
    engine_->setObjectName("engine");
    // Placed by fixed coordinates: starting at 1 with a height of 391, it ends at 392, where the
    // bottom strip begins. A change of height has to be made in both places.
    engine_->setGeometry(0, 1, 1194, 391);
    engine_->addTab(CreateCrystallisationPage(), QStringLiteral("Crystallisation"));
    // This page has to stay second, because it is hidden below by its index 1.
    engine_->addTab(CreateMELTSPage(), QStringLiteral("MELTS"));
    engine_->addTab(CreateReversePage(), QStringLiteral("Reverse Crystallisation"));
    engine_->addTab(CreateMLAPage(), QStringLiteral("Melt Liquidus Association"));
    engine_->addTab(CreateOlivineMIPage(), QStringLiteral("Olivine MI"));
    engine_->addTab(CreateNormPage(), QStringLiteral("Normative Mineralogy"));
    engine_->addTab(CreateClassificationsPage(), QStringLiteral("Classifications"));
    engine_->addTab(CreateDevelopmentPage(), QStringLiteral("Development"));
    // The developer pages are shown in developer mode only.
    engine_->setTabVisible(1, false);
    // Counts from the end, so pages may be inserted before the last one without touching this
    // line; the line above has a fixed index.
    engine_->setTabVisible(engine_->count() - 1, false);
    engine_->setCurrentIndex(0);
}

void Tfrm_main::CreateBottomStrip(QWidget* Central) {
    auto* strip = new QWidget(Central);
    strip->setObjectName("Panel_Start");
    // Starts right under the tab widget and has the same width of 1194. With a height of 33 it
    // ends at 425.
    strip->setGeometry(0, 392, 1194, 33);
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(6, 3, 6, 3);
    h->setSpacing(8);
    start_calculations_ = MakeButton("start_calculations", "Start calculations", strip);
    start_calculations_->setFixedWidth(150);
    // The window itself watches this button, so its events pass through the window's eventFilter
    // before the button sees them.
    start_calculations_->installEventFilter(this);
    h->addWidget(start_calculations_);
    h->addSpacing(10);
    h->addWidget(MakeLabel("Label1", QStringLiteral("Follow output:"), strip));
    // This button and the labels that follow are kept in members, so the window can change their
    // texts directly. The texts given here describe the state at start.
    ButtonOnOff_ = MakeButton("ButtonOnOff", "On", strip);
    ButtonOnOff_->setFixedWidth(44);
    h->addWidget(ButtonOnOff_);
    Clear_Results_ = MakeButton("Clear_Results", "Clear Results", strip);
    h->addWidget(Clear_Results_);
    h->addSpacing(14);
    Output_File_Name_ = MakeLabel("Output_File_Name", QStringLiteral("Output to: Klv_Otpt_*.csv"), strip);
    h->addWidget(Output_File_Name_);
    h->addSpacing(14);
    Lbl_Parameters_ = MakeLabel("Lbl_Parameters", QStringLiteral("Parameters: Program Default Set"), strip);
    h->addWidget(Lbl_Parameters_);
    h->addSpacing(14);
    Lbl_D_ = MakeLabel("Lbl_D", QStringLiteral("D values: not set"), strip);
    h->addWidget(Lbl_D_);
    // The stretch at the end keeps the items to the left, so a longer file name moves the labels
    // after it and leaves the buttons in place.
    h->addStretch(1);
}

}  // namespace klv
