/*
 * Sorts the models of MeltSaturationModels into five lists by type and carries the ticked ones
 * into the calculation settings. FormShow rebuilds the lists from the global state at each showing
 * and ticks the model whose name equals that of the current choice. The settings stay untouched
 * until Bth_OKClick, which finds the models again by the text of the ticked items. Within that
 * handler the fluid's steps build on each other: first the phase's model, then the trace methods
 * that depend on it.
 */
#include "ui/saturation_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

#include "core/model_registry.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "ui/oxidation_state_dialog.h"
#include "ui/widgets.h"

namespace klv {

namespace {

TFormLogTexts SaturationLog() {
    TFormLogTexts t = StandardLogTexts("frm_saturation");
    t.Hide = "frm_saturation Hida";
    return t;
}

// Phase numbers count from 1 and the sets from 0, so phase 1 reads entry 0. A number below 1 or
// above the size gives nullptr, which the callers test for.
TSetOfModels* PhaseSet(int phase) {
    return phase >= 1 && phase <= static_cast<int>(Mineral_Models.size())
               ? Mineral_Models[static_cast<std::size_t>(phase - 1)].get()
               : nullptr;
}

}  // namespace

Tfrm_saturation::Tfrm_saturation(QWidget* Parent)
    : TSettingsDialog(Parent, "frm_saturation", "Melt Saturation Models", SaturationLog(), "Tahoma") {
    auto* g = new QGridLayout(this);
    auto list = [this](const char* name) {
        auto* l = new QListWidget(this);
        l->setObjectName(name);
        l->setUniformItemSizes(true);
        MakeSingleChoice(l);
        return l;
    };
    auto heading = [this](const char* name, const char* caption) {
        QLabel* l = NewLabel(name, caption);
        // Kept so that FormShow can set all headings bold.
        headings_ << l;
        return l;
    };
    g->addWidget(heading("Lbl_S_Models", "Models for Sulfide saturation:"), 0, 0);
    ChkLBx_S_Models = list("ChkLBx_S_Models");
    g->addWidget(ChkLBx_S_Models, 1, 0, Qt::AlignTop);
    g->addWidget(heading("Lbl_SO3_Models", "Models for Sulfate saturation:"), 2, 0);
    ChkLBx_SO3_Models = list("ChkLBx_SO3_Models");
    g->addWidget(ChkLBx_SO3_Models, 3, 0, Qt::AlignTop);
    g->addWidget(heading("Lbl_Fluid_Models", "Models for Fluid saturation:"), 0, 1);
    ChkLBx_Fluid_Models = list("ChkLBx_Fluid_Models");
    g->addWidget(ChkLBx_Fluid_Models, 1, 1, Qt::AlignTop);
    g->addWidget(heading("Lbl_Zircon_Models", "Models for Zircon saturation:"), 2, 1);
    ChkLBx_Zircon_Models = list("ChkLBx_Zircon_Models");
    g->addWidget(ChkLBx_Zircon_Models, 3, 1, Qt::AlignTop);
    g->addWidget(heading("Lbl_Apatite_Models", "Models for Apatite saturation:"), 4, 1);
    ChkLBx_Apatite_Models = list("ChkLBx_Apatite_Models");
    g->addWidget(ChkLBx_Apatite_Models, 5, 1, Qt::AlignTop);
    auto* buttons = NewOkCancelRow("Bth_OK", "Ok", [this] { Bth_OKClick(); });
    g->setRowStretch(6, 1);
    g->addLayout(buttons, 7, 0, 1, 2);
    // The dialog follows its layout's size, so it adapts when FormShow resizes the lists.
    g->setSizeConstraint(QLayout::SetFixedSize);
    FinishCreate();
}

void Tfrm_saturation::FormShow() {
    struct TList {
        QListWidget* list;
        TModel_type type;
        const TModel* chosen;
    };
    TList lists[] = {{ChkLBx_Fluid_Models, TModel_type::Fluid_Saturation, Frac_Param.ModFor_Fluid_Saturation},
                     {ChkLBx_S_Models, TModel_type::S_Saturation, Frac_Param.ModFor_S_Saturation},
                     {ChkLBx_SO3_Models, TModel_type::SO3_Saturation, Frac_Param.ModFor_SO3_Saturation},
                     {ChkLBx_Zircon_Models, TModel_type::Zr_Saturation, Frac_Param.ModFor_Zr_Saturation},
                     {ChkLBx_Apatite_Models, TModel_type::Ap_Saturation, Frac_Param.ModFor_Ap_Saturation}};
    // The dialog may be shown again; without clearing, a second showing would list the models
    // twice.
    for (TList& l : lists) l.list->clear();
    for (QLabel* h : headings_) {
        QFont f = h->font();
        f.setBold(true);
        h->setFont(f);
    }
    if (MeltSaturationModels)
        for (const auto& m : MeltSaturationModels->models())
            for (TList& l : lists) {
                if (m->type_id != l.type) continue;
                auto* item = new QListWidgetItem(QString::fromStdString(m->name));
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                // Names are compared, not addresses. Without a current choice nothing is ticked,
                // and OK leaves that setting alone unless the user ticks a model.
                item->setCheckState(l.chosen && l.chosen->name == m->name ? Qt::Checked : Qt::Unchecked);
                const QSignalBlocker quiet(l.list);
                l.list->addItem(item);
            }
    // Every model shows whole; the two columns of lists keep one width each.
    for (TList& l : lists) FitListToItems(l.list);
    // Reads the widths FitListToItems has just set, so it must run after it: lists 180 and 210
    // wide both become 210. The third list is optional, hence the null tests.
    const auto sameWidth = [](QListWidget* a, QListWidget* b, QListWidget* c = nullptr) {
        int w = std::max(a->width(), b->width());
        if (c) w = std::max(w, c->width());
        for (QListWidget* l : {a, b, c})
            if (l) l->setFixedWidth(w);
    };
    sameWidth(ChkLBx_S_Models, ChkLBx_SO3_Models);
    sameWidth(ChkLBx_Fluid_Models, ChkLBx_Zircon_Models, ChkLBx_Apatite_Models);
}

void Tfrm_saturation::Bth_OKClick() {
    // The model of the set named by each checked item of a list.
    auto forChecked = [](QListWidget* list, const std::function<void(TModel*)>& use) {
        // The item's text is the only link back to the model, so names must be unique in the whole
        // set, not just within one type. A list without a tick changes nothing.
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() != Qt::Checked || !MeltSaturationModels) continue;
            const std::string text = list->item(i)->text().toStdString();
            for (const auto& m : MeltSaturationModels->models())
                if (m->name == text)
                    if (auto* model = dynamic_cast<TModel*>(m.get())) use(model);
        }
    };
    forChecked(ChkLBx_Fluid_Models, [](TModel* model) {
        Frac_Param.ModFor_Fluid_Saturation = model;
        TSetOfModels* fluids = PhaseSet(phFluid);
        // The fluid phase's model is replaced only while the phase takes part in the calculation;
        // an empty entry stays empty. If no model has the paired name, the present one stays.
        if (Fractionation_Models[phFluid] != nullptr && fluids != nullptr)
            if (TModel* paired = fluids->getModelByName(PairedFluidModelName(model->name)))
                Fractionation_Models[phFluid] = paired;
        const TModel* fluidModel = Fractionation_Models[phFluid];
        for (int j = 1; j <= ModelElementsNo; ++j) {
            // Done after the swap above, because the new fluid model decides. An element on
            // TraceMethod_Model that this model does not cover falls back to TraceMethod_Kd; a
            // covered one ends on TraceMethod_Model whatever it had before; other methods of
            // uncovered elements stay.
            std::string& method = SetofMineralOptions[phFluid].TraceCalcMethod[j];
            if (method == TraceMethod_Model) method = TraceMethod_Kd;
            if (fluidModel != nullptr && fluidModel->Traces_Set[j]) method = TraceMethod_Model;
        }
    });
    forChecked(ChkLBx_S_Models, [](TModel* model) { Frac_Param.ModFor_S_Saturation = model; });
    forChecked(ChkLBx_SO3_Models, [](TModel* model) { Frac_Param.ModFor_SO3_Saturation = model; });
    // Zircon and apatite join the calculation with their set's default model
    // when a saturation model is chosen, and leave it with "No ... saturation".
    auto couple = [](TModel*& role, TModel* model, int phase, std::string_view none) {
        role = model;
        TModel*& entry = Fractionation_Models[phase];
        // Only an empty entry gets the default model, so a mineral model chosen earlier survives a
        // change of the saturation model.
        if (entry == nullptr && model->name != none)
            if (TSetOfModels* set = PhaseSet(phase))
                for (const auto& m : set->models())
                    if (m->inUseDefault)
                        if (auto* def = dynamic_cast<TModel*>(m.get())) entry = def;
        if (entry != nullptr && model->name == none) entry = nullptr;
    };
    // The last argument must equal the model's name exactly, since couple recognises the "none"
    // choice by that text alone.
    forChecked(ChkLBx_Zircon_Models, [&couple](TModel* model) {
        couple(Frac_Param.ModFor_Zr_Saturation, model, phZircon, "No Zr saturation");
    });
    forChecked(ChkLBx_Apatite_Models, [&couple](TModel* model) {
        couple(Frac_Param.ModFor_Ap_Saturation, model, phApatite, "No Ap saturation");
    });
    // Raised at every OK, even when the choices are the same as before.
    ParametersChanged = true;
    accept();
}

}  // namespace klv
