#pragma once
// The frame of the settings-dialog tests: the program started as it starts,
// a scripted seam for the modal dialogs and boxes (each dialog shown runs the
// next script queued for its name, then is cancelled unless the script closed
// it), small saturation-model sets, and helpers to type into controls.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <deque>
#include <map>

#include "core/model_registry.h"
#include "core/program_state.h"
#include "program/settings_rules_support.h"
#include "models/melt/fluid_saturation.h"
#include "ui/dialog_base.h"
#include "ui/settings_dialogs.h"
#include "ui/widgets.h"
#include "ui_test_support.h"

namespace klv::test {

using TScript = std::function<void(QDialog&)>;

class DialogTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        DialogSeam().ShowModal = [this](QDialog& d) {
            shown << d.objectName();
            d.show();
            auto it = scripts.find(d.objectName());
            if (it != scripts.end() && !it->second.empty()) {
                TScript script = it->second.front();
                it->second.pop_front();
                script(d);
            }
            if (d.isVisible()) d.reject();
            return d.result();
        };
        DialogSeam().Information = [this](QWidget*, const QString& text) { boxes << text; };
        DialogSeam().YesNo = [this](QWidget*, const QString& text) {
            boxes << text;
            return yes;
        };
    }
    void TearDown() override {
        RestoreDialogSeam();
        WindowTest::TearDown();
    }

    // Queues a script for the next showing of the dialog of that name.
    void Script(const QString& name, TScript script) { scripts[name].push_back(std::move(script)); }

    template <class T>
    static T* In(QDialog& d, const char* name) {
        T* c = d.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void Click(QDialog& d, const char* name) { In<QAbstractButton>(d, name)->click(); }
    // Types the text into an edit and leaves it.
    static void Type(QDialog& d, const char* name, const QString& text) { TypeInto(In<QLineEdit>(d, name), text); }
    static void TypeInto(QLineEdit* e, const QString& text) {
        e->setText(text);
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(e, &out);
        emit e->editingFinished();
    }
    // Checks a check-list item as a click on its box would.
    static void CheckItem(QDialog& d, const char* list, const QString& text) {
        auto items = In<QListWidget>(d, list)->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(items.isEmpty()) << text.toStdString();
        items.first()->setCheckState(Qt::Checked);
    }
    static QStringList Items(QDialog& d, const char* list, bool checkedOnly = false) {
        QStringList out;
        auto* l = In<QListWidget>(d, list);
        for (int i = 0; i < l->count(); ++i)
            if (!checkedOnly || l->item(i)->checkState() == Qt::Checked) out << l->item(i)->text();
        return out;
    }
    // Every item of the list shows whole at the running font: its row lies
    // inside the list and its text (after the check box) fits the width.
    static void ExpectItemsWhole(QDialog& d, const char* list) {
        auto* l = In<QListWidget>(d, list);
        l->doItemsLayout();
        const int box = l->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, l);
        for (int i = 0; i < l->count(); ++i) {
            const QString text = l->item(i)->text();
            EXPECT_TRUE(l->viewport()->rect().contains(l->visualItemRect(l->item(i)))) << list << ": " << text.toStdString();
            EXPECT_LE(l->fontMetrics().horizontalAdvance(text) + box, l->viewport()->width())
                << list << ": " << text.toStdString();
        }
    }
    void ClickLink(const char* name) { PressMouse(Control<QWidget>(name)); }
    QString ParametersLabel() { return Control<QLabel>("Lbl_Parameters")->text(); }

    std::map<QString, std::deque<TScript>> scripts;
    QStringList shown;
    QStringList boxes;
    bool yes = true;
};

// A saturation model of the given role, added to the program's set.
inline TModel* AddSaturationModel(std::string_view name, TModel_type type, double pMin = 1, double pMax = 20000) {
    std::unique_ptr<TModel> m;
    if (type == TModel_type::Fluid_Saturation) {
        auto f = std::make_unique<TModel_FluidSaturation>();
        f->P_model_min = pMin;
        f->P_model_max = pMax;
        m = std::move(f);
    } else {
        m = std::make_unique<TModel>();
    }
    m->name = std::string(name);
    m->type_id = type;
    return MeltSaturationModels->add(std::move(m));
}

// A small saturation set, for the parts whose real models the program may not
// have yet: the names the dialogs couple, when the set lacks them.
inline void AddTestSaturationModels() {
    auto add = [](std::string_view name, TModel_type type, double pMin = 1, double pMax = 20000) {
        if (MeltSaturationModels->getByName(name) == nullptr) AddSaturationModel(name, type, pMin, pMax);
    };
    add("Moore et al. 1998", TModel_type::Fluid_Saturation, 1, 30000);
    add("Newman & Lowenstern 2002", TModel_type::Fluid_Saturation, 1, 5000);
    add("Shishkina et al. 2014  (CO2)", TModel_type::Fluid_Saturation, 1000, 5000);
    add("Iacono-Marziano et al. 2012", TModel_type::Fluid_Saturation, 1, 10000);
    add("Smythe et al. 2017", TModel_type::S_Saturation);
    add("No S saturation", TModel_type::S_Saturation);
    add("Zajacz & Tsay 2019", TModel_type::SO3_Saturation);
    add("No Zr saturation", TModel_type::Zr_Saturation);
    add("Crisp & Berry 2022", TModel_type::Zr_Saturation);
    add("No Ap saturation", TModel_type::Ap_Saturation);
    add("Tollari et al. 2006", TModel_type::Ap_Saturation);
}

inline TModel* Saturation(std::string_view name) { return MeltSaturationModels->getModelByName(name); }

}  // namespace klv::test
