// The settings display: renders the window's controls from the settings.
// For now the developer pages, the pane layout and the melt of the on-screen
// sample; the labels, grids and control states follow.

#include <QTabWidget>

#include "core/declarations.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "ui/main_window.h"
#include "ui/widgets.h"

namespace klv {

namespace {

QString FromText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// The oxides of a melt in a composition grid: names in row 0, values in row 1
// ("0" for an oxide not determined).
void ShowOxides(TStringGrid* grid, const TAnalysis& melt, bool rightJustified) {
    if (!grid) return;
    for (int i = 1; i <= ElementsNo; ++i) {
        grid->SetCells(i - 1, 0, FromText(Oxide_Names[i]));
        grid->SetCells(i - 1, 1, melt.Und[i] ? QStringLiteral("0") : QString::fromStdString(FormatFixed(melt.Val[i], 5, 2)));
    }
    if (rightJustified) grid->SetRightJustified(true);
}

void ShowH2O(TStringGrid* grid, const TAnalysis& melt) {
    if (!grid) return;
    grid->SetCells(0, 0, FromText(MeltVolatile_Species[vH]));
    grid->SetCells(0, 1, QString::fromStdString(FormatFixed(melt.Volatiles[vH].value, 5, 2)));
    grid->SetRightJustified(true);
}

}  // namespace

void Tfrm_main::UpdateComponents(bool ParamChanged) {
    (void)ParamChanged;
    // The MELTS and Development pages are for developers.
    engine_->setTabVisible(1, DeveloperMode);
    engine_->setTabVisible(engine_->count() - 1, DeveloperMode);
    ApplyPaneLayout();

    if (!Default_Assemblage.Data.empty()) {
        const TAnalysis& melt = Default_Assemblage.Data[0];
        for (const char* name : {"edt_compos_3", "edt_compos_7", "edt_compos_2", "edt_compos_1", "edt_compos_5",
                                 "edt_compos_4", "edt_compos_6"})
            ShowOxides(Control<TStringGrid>(name), melt, true);
        for (const char* name : {"edit_H2O_3", "edit_H2O_7", "edit_H2O", "edit_H2O_1", "edit_H2O_5", "edit_H2O_4",
                                 "edit_H2O_6"})
            ShowH2O(Control<TStringGrid>(name), melt);
    }
    if (!Profile_Assemblage.Data.empty()) {
        const TAnalysis& melt = Profile_Assemblage.Data[0];
        ShowOxides(Control<TStringGrid>("profile_compos_6"), melt, false);
        if (auto* grid = Control<TStringGrid>("profile_H2O_6")) {
            for (int v = 1; v <= VolatilesNo; ++v) {
                grid->SetCells(v - 1, 0, FromText(MeltVolatile_Species[v]));
                grid->SetCells(v - 1, 1, QString::fromStdString(FormatFixed(melt.Volatiles[v].value, 5, 2)));
            }
        }
    }
}

}  // namespace klv
