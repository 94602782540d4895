/*
 * Lets the user pick one model for iron and one for sulphur out of a shared registry. Each showing
 * rebuilds both check lists from MeltOxidationModels and ticks the models that Frac_Param.fugacity
 * points to. OK goes the other way, from the ticked text back to the registered model with that
 * name, so the names link the lists to the registry. The single-choice rule is kept by
 * MakeSingleChoice, which works on any check list.
 */
#include "ui/oxidation_state_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "core/model_registry.h"
#include "core/program_state.h"
#include "ui/widgets.h"

namespace klv {

void MakeSingleChoice(QListWidget* List) {
    QObject::connect(List, &QListWidget::itemChanged, List, [List](QListWidgetItem* changed) {
        // Each setCheckState below would raise itemChanged again and re-enter this handler, so the
        // list's signals are blocked until it returns.
        const QSignalBlocker quiet(List);
        for (int i = 0; i < List->count(); ++i) List->item(i)->setCheckState(Qt::Unchecked);
        // Checked last, after all items have been cleared. Unchecking the ticked item therefore
        // ticks it again, and the user cannot leave the list without a choice by clicking.
        changed->setCheckState(Qt::Checked);
        List->setCurrentItem(changed);
    });
}

namespace {

QListWidget* NewCheckList(QWidget* parent, const char* name) {
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    l->setUniformItemSizes(true);
    MakeSingleChoice(l);
    return l;
}

void AddItem(QListWidget* list, const std::string& name, bool checked) {
    auto* item = new QListWidgetItem(QString::fromStdString(name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Set while the item does not yet belong to a list, so no itemChanged is raised and several
    // items could be added without disturbing each other's ticks. The list owns the item once it
    // is added.
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    const QSignalBlocker quiet(list);
    list->addItem(item);
}

TFormLogTexts OxidationLog() {
    TFormLogTexts t = StandardLogTexts("frm_oxidation_state");
    t.Hide = "frm_oxidation_state Hida";
    return t;
}

}  // namespace

Tfrm_oxidation_state::Tfrm_oxidation_state(QWidget* Parent)
    : TSettingsDialog(Parent, "frm_oxidation_state", "Melt Oxidation State Models", OxidationLog(), "Tahoma") {
    auto* v = new QVBoxLayout(this);
    Lbl_Fe_Models = NewLabel("Lbl_Fe_Models", "Models for Fe oxidation state:");
    v->addWidget(Lbl_Fe_Models);
    ChkLBx_Fe_Models = NewCheckList(this, "ChkLBx_Fe_Models");
    v->addWidget(ChkLBx_Fe_Models);
    Lbl_S_Models = NewLabel("Lbl_S_Models", "Models for S oxidation state:");
    v->addWidget(Lbl_S_Models);
    ChkLBx_S_Models = NewCheckList(this, "ChkLBx_S_Models");
    v->addWidget(ChkLBx_S_Models);
    auto* buttons = NewOkCancelRow("Bth_OK", "Ok", [this] { Bth_OKClick(); });
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);
    FinishCreate();
}

void Tfrm_oxidation_state::FormShow() {
    // Cleared first because the form can be shown repeatedly; otherwise every showing would append
    // the models again.
    ChkLBx_Fe_Models->clear();
    ChkLBx_S_Models->clear();
    for (QLabel* l : {Lbl_Fe_Models, Lbl_S_Models}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    const TFugacity_control& fug = Frac_Param.fugacity;
    // The pointer may be null when no model has been chosen, so it is tested before its name is
    // read.
    const std::string fe = fug.ModFor_Fe_Oxidation ? fug.ModFor_Fe_Oxidation->name : std::string();
    const std::string s = fug.ModFor_S_Oxidation ? fug.ModFor_S_Oxidation->name : std::string();
    if (MeltOxidationModels)
        for (const auto& m : MeltOxidationModels->models()) {
            if (m->type_id == TModel_type::Fe_Oxidation) {
                AddItem(ChkLBx_Fe_Models, m->name, m->name == fe);
            } else if (m->type_id == TModel_type::S_Oxidation) {
                AddItem(ChkLBx_S_Models, m->name, m->name == s);
            }
        }
    FitListToItems(ChkLBx_Fe_Models);
    FitListToItems(ChkLBx_S_Models);
    // Both lists get the width of the wider one: fitted widths of 180 and 220 make both 220.
    const int w = std::max(ChkLBx_Fe_Models->width(), ChkLBx_S_Models->width());
    ChkLBx_Fe_Models->setFixedWidth(w);
    ChkLBx_S_Models->setFixedWidth(w);
}

void Tfrm_oxidation_state::Bth_OKClick() {
    TFugacity_control& fug = Frac_Param.fugacity;
    // target is a reference to the pointer in Frac_Param, so a match is stored directly; with
    // nothing ticked or no registry the earlier choice stays. The registry keeps ownership of the
    // model, and the stored pointer is valid only as long as the model remains there.
    auto choose = [](QListWidget* list, TOxidationModel*& target) {
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() != Qt::Checked || !MeltOxidationModels) continue;
            const std::string text = list->item(i)->text().toStdString();
            // The cast lets through only real TOxidationModel objects; a model of another class
            // with the same name leaves target unchanged.
            for (const auto& m : MeltOxidationModels->models())
                if (m->name == text)
                    if (auto* model = dynamic_cast<TOxidationModel*>(m.get())) target = model;
        }
    };
    choose(ChkLBx_Fe_Models, fug.ModFor_Fe_Oxidation);
    choose(ChkLBx_S_Models, fug.ModFor_S_Oxidation);
    ParametersChanged = true;
    accept();
}

}  // namespace klv
