#include "core/model_base.h"

#include <cmath>

namespace klv {

TBaseModel::TBaseModel() {
    Traces_Set.fill(false);
    Majors_Set.fill(false);
    Phases.fill(false);
}

TModel::TModel() : TBaseModel() {}

void TModel::Get_Temperature(const TAssemblage&, std::string_view, double&) {}
void TModel::Get_Mineral_Composition(TAssemblage&, double, double&) {}
void TModel::get_Trace(TAssemblage&, double, double, double&, std::string_view, double) {}
void TModel::getMeltH2O(const TAssemblage&, double, double&) {}
bool TModel::get_Melt_Volatiles_at_Sat(TAssemblage&, double, double&, double&, int) { return false; }
void TModel::Get_Sat_Pressure(TAssemblage&, double, double&, double) {}
void TModel::getMeltS(const TAssemblage&, double, double, double&) {}

bool TOxidationModel::GetFeRatio(const TAnalysis&, double, double, double, double&) { return false; }
bool TOxidationModel::GetLgFO2(const TAnalysis&, double, double, double&) { return false; }
bool TOxidationModel::GetSRatio(const TAnalysis&, double, double, double, double&) { return false; }

TBufferModel::TBufferModel() { type_id = TModel_type::fO2_buffer; }

double TBufferModel::getLgfO2FromBuffer(double BufShift, double Temp, double Pressure) const {
    return ((aBuf + cbuf * (Pressure - 1.0)) / Temp + bBuf) / std::log(10.0) + BufShift;
}

TClassif_DiagramModel::TClassif_DiagramModel() { type_id = TModel_type::Classif_Diagram; }
TNORMModel::TNORMModel() { type_id = TModel_type::NORM_Min; }

TBaseModel* TSetOfModels::getByName(std::string_view model_name) const {
    for (const auto& m : OModels)
        if (m->name == model_name) return m.get();
    return nullptr;
}

TBaseModel* TSetOfModels::getByNameShort(std::string_view model_name) const {
    for (const auto& m : OModels)
        if (m->nameShort == model_name) return m.get();
    return nullptr;
}

TModel* TSetOfModels::getModelByName(std::string_view model_name) const {
    return dynamic_cast<TModel*>(getByName(model_name));
}

TModel* TSetOfModels::getModelByNameShort(std::string_view model_name) const {
    return dynamic_cast<TModel*>(getByNameShort(model_name));
}

TBaseModel* TSetOfModels::item(int index) const {
    if (index < 0 || index >= count()) ThrowRangeError(index, 0, count() - 1);
    return OModels[static_cast<std::size_t>(index)].get();
}

bool SameTextIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void THash::add(std::string key, std::unique_ptr<TBaseModel> val) {
    SKeys.push_back(std::move(key));
    SVals.push_back(std::move(val));
}

void THash::addModel(std::unique_ptr<TBufferModel> val) {
    std::string key = val->name;
    add(std::move(key), std::move(val));
}

TBaseModel* THash::getItem(std::string_view key) const {
    for (std::size_t i = 0; i < SKeys.size(); ++i)
        if (SameTextIgnoreCase(SKeys[i], key)) return SVals[i].get();
    return nullptr;
}

void THash::setItem(std::string_view key, std::unique_ptr<TBaseModel> val) {
    for (std::size_t i = 0; i < SKeys.size(); ++i)
        if (SameTextIgnoreCase(SKeys[i], key)) {
            SVals[i] = std::move(val);
            return;
        }
}

TBaseModel* THash::getItemByIndex(int index) const {
    if (index < 0 || index >= count()) ThrowRangeError(index, 0, count() - 1);
    return SVals[static_cast<std::size_t>(index)].get();
}

void THash::setItemByIndex(int index, std::unique_ptr<TBaseModel> val) {
    if (index < 0 || index >= count()) ThrowRangeError(index, 0, count() - 1);
    SVals[static_cast<std::size_t>(index)] = std::move(val);
}

const std::string& THash::keyAt(int index) const {
    if (index < 0 || index >= count()) ThrowRangeError(index, 0, count() - 1);
    return SKeys[static_cast<std::size_t>(index)];
}

void TSetOfModels::BeginAnalysis() {
    for (const auto& model : OModels) model->BeginAnalysis();
}

}  // namespace klv
