/*
 * Supplies the neutral default behaviour of the model families, the bookkeeping of norm results
 * and the two containers that own models. A norm scheme first resets its result lines, then finds
 * them by name; the silica conversions move moles and cations between those lines and keep the
 * caller's running cation sum in step. The containers search linearly, return the first match as a
 * non-owning pointer and keep ownership themselves.
 */
#include "core/model_base.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/program_state.h"

namespace klv {

TBaseModel::TBaseModel() {
    Traces_Set.fill(false);
    Majors_Set.fill(false);
    Phases.fill(false);
}

TModel::TModel() : TBaseModel() {}

// These defaults leave every output argument as it came in, so a caller that reads T or Press
// after an operation its model does not override gets its own input back.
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
    // The coefficients give a natural logarithm; dividing by ln 10 makes it decimal before
    // BufShift is added, so the shift is in log10 units. At 1 bar the pressure term vanishes. Temp
    // must not be zero.
    return ((aBuf + cbuf * (Pressure - 1.0)) / Temp + bBuf) / std::log(10.0) + BufShift;
}

TClassif_DiagramModel::TClassif_DiagramModel() { type_id = TModel_type::Classif_Diagram; }

bool TClassif_DiagramModel::Get_Name(const TAnalysis&, std::string& Composition_Class,
                                     std::string& Method_ErrorMessage, TAnalysis&) {
    Composition_Class.clear();
    Method_ErrorMessage.clear();
    return false;
}

bool TClassif_DiagramModel::Get_DoubleParameter(const TAnalysis&, double&, std::string& Composition_Class,
                                                std::string& Method_ErrorMessage) {
    Composition_Class.clear();
    Method_ErrorMessage.clear();
    return false;
}

// ---- norm schemes -------------------------------------------------------------------

TNORMModel::TNORMModel() { type_id = TModel_type::NORM_Min; }

bool TNORMModel::Compute_Norm(TAnalysis&, std::string& Method_ErrorMessage) {
    Method_ErrorMessage.clear();
    return false;
}

// Must run before any look-up by name, because the look-ups search the names written here. The
// list grows when needed but does not shrink. For the tetrahedron 12 further lines are reset, so
// 20 minerals would give 32 lines.
void TNORMModel::SetNormResultTo0() {
    MnN = -1.0;
    MgN = -1.0;
    const std::size_t lines = static_cast<std::size_t>(Norm_Min_Numb) + (HasProjections() ? 12u : 0u);
    NormResult.resize(std::max(NormResult.size(), lines));
    for (std::size_t i = 0; i < lines && i < Norm_Min_List.size(); ++i)
        NormResult[i] = TNORM_Mineral{Norm_Min_List[i], 0.0, 0.0, 0.0, 0.0};
}

// On failure Local_No stays untouched and the exception leaves the function, so a normal return
// means the line was found.
bool TNORMModel::Get_NORM_Min_No(const std::string& MineralName, std::string& Method_ErrorMessage, int& Local_No) {
    for (int i = 0; i < Norm_Min_Numb && i < static_cast<int>(NormResult.size()); ++i) {
        if (NormResult[static_cast<std::size_t>(i)].Name == MineralName) {
            Local_No = i;
            Method_ErrorMessage.clear();
            return true;
        }
    }
    Method_ErrorMessage = MineralName + " is not part of " + name + " normalisation scheme";
    RaiseFatalError(Method_ErrorMessage);
}

// The -1 does not reach the caller, since a missing name raises FatalError; Line relies on this
// when it indexes without a check.
int TNORMModel::LineNo(const std::string& MineralName) {
    std::string message;
    int no = -1;
    Get_NORM_Min_No(MineralName, message, no);
    return no;
}

// Unlike Get_NORM_Min_No, an absent name is reported by the return value and does not abort the
// calculation. Projection lines lie beyond Norm_Min_Numb and cannot be set here.
bool TNORMModel::Set_NORM_Mineral(const std::string& MineralName, std::string& Method_ErrorMessage,
                                  double Local_Mol_Total, double Local_Mol, double Local_Mol_Wt, double Local_Wt) {
    for (int i = 0; i < Norm_Min_Numb && i < static_cast<int>(NormResult.size()); ++i) {
        TNORM_Mineral& m = NormResult[static_cast<std::size_t>(i)];
        if (m.Name != MineralName) continue;
        m.Mol_Total = Local_Mol_Total;
        m.Mol = Local_Mol;
        m.MolWt = Local_Mol_Wt;
        m.Wt = Local_Wt;
        Method_ErrorMessage.clear();
        return true;
    }
    Method_ErrorMessage = MineralName + " is not part of " + name + " normalisation scheme";
    return false;
}

// An unknown option leaves at the first line with 0. Projection lines are not summed, as they
// would be added to the minerals.
double TNORMModel::GetSumFormed_calc(std::string_view Option_Name) const {
    double sum = 0.0;
    for (int i = 0; i < Norm_Min_Numb && i < static_cast<int>(NormResult.size()); ++i) {
        const TNORM_Mineral& m = NormResult[static_cast<std::size_t>(i)];
        if (Option_Name == "All")
            sum += m.Mol_Total;
        else if (Option_Name == "Mol")
            sum += m.Mol;
        else if (Option_Name == "Wt")
            sum += m.Wt;
        else
            return 0.0;
    }
    return sum;
}

// Mol counts formula units and Mol_Total their cations: 5 in Kspr, 4 in leucite, 3 in
// kaliophilite, so each step down frees one silicon. With Kspr 0.1, no leucite and R = 0.15, all
// Kspr becomes leucite, R falls to 0.05, and 0.05 leucite becomes kaliophilite; SumFormed drops by
// 0.1 and then 0.05.
void TNORMModel::Adjust_K_phases(double R, double& SumFormed) {
    TNORM_Mineral& kspr = Line("Kspr");
    TNORM_Mineral& leucite = Line("Leucite");
    TNORM_Mineral& kaliophilite = Line("Kaliophilite");
    if (kspr.Mol >= R) {
        kspr.Mol_Total -= 5 * R;
        kspr.Mol -= R;
        leucite.Mol_Total += 4 * R;
        leucite.Mol += R;
        SumFormed -= R;
        return;
    }
    const double k = kspr.Mol;
    leucite.Mol_Total += 4 * k;
    leucite.Mol += k;
    R -= k;
    // Reads kspr.Mol_Total, so it has to come before that is set to zero.
    SumFormed = SumFormed - kspr.Mol_Total + 4 * k;
    kspr.Mol_Total = 0;
    kspr.Mol = 0;
    // The leucite made from a reserve can fall short of that reserve by the
    // rounding of the sums that built them: that is enough leucite.
    if (leucite.Mol + 1e-12 >= R) {
        leucite.Mol_Total -= 4 * R;
        // Because of the tolerance, leucite.Mol can end slightly below zero, down to about -1e-12.
        leucite.Mol -= R;
        kaliophilite.Mol_Total += 3 * R;
        kaliophilite.Mol += R;
        SumFormed -= R;
    }
}

// One albite (5 cations) becomes one nepheline (3 cations) and frees two silicon, hence R / 2.
// With R = 0.1, albite loses 0.05 mol and 0.25 cations, nepheline gains 0.05 and 0.15, and
// SumFormed drops by 0.1.
void TNORMModel::Adjust_Albite(double R, double& SumFormed) {
    TNORM_Mineral& albite = Line("Albite");
    TNORM_Mineral& nepheline = Line("Nepheline");
    if (2 * albite.Mol >= R) {
        albite.Mol_Total -= 5 * R / 2;
        albite.Mol -= R / 2;
        nepheline.Mol_Total += 3 * R / 2;
        nepheline.Mol += R / 2;
        SumFormed -= R;
        return;
    }
    // Too little albite: all of it is converted, freeing only 2 * albite.Mol. The shortfall is not
    // returned, so a caller that needs it must work it out from the albite present before the
    // call.
    nepheline.Mol_Total += albite.Mol_Total * 3 / 5;
    nepheline.Mol += albite.Mol;
    SumFormed += 3 * albite.Mol - albite.Mol_Total;
    albite.Mol_Total = 0;
    albite.Mol = 0;
}

// Two wollastonite (2 cations each) give one larnite (3 cations) and one free silicon. The amount
// is not checked: the caller must ensure wo.Mol is at least 2 * R, or the line goes negative.
void TNORMModel::Adjust_Wo(double R, double& SumFormed) {
    TNORM_Mineral& wo = Line("Wollastonite");
    TNORM_Mineral& larnite = Line("Larnite");
    wo.Mol_Total -= 4 * R;
    wo.Mol -= 2 * R;
    larnite.Mol_Total += 3 * R;
    larnite.Mol += R;
    SumFormed -= R;
}

// One sphene (3 cations) gives one perovskite (2 cations) and one free silicon. The caller must
// ensure sphene.Mol is at least R.
void TNORMModel::Adjust_Sphene(double R, double& SumFormed) {
    TNORM_Mineral& sphene = Line("Sphene");
    TNORM_Mineral& perovskite = Line("Perovskite");
    sphene.Mol_Total -= 3 * R;
    sphene.Mol -= R;
    perovskite.Mol_Total += 2 * R;
    perovskite.Mol += R;
    SumFormed -= R;
}

// One Cpx (4 cations) gives half an olivine and half a larnite, 1.5 cations each, and frees one
// silicon. With R = 0.2, Cpx loses 0.8 cations and the two products gain 0.3 each. The caller must
// ensure cpx.Mol is at least R.
void TNORMModel::Adjust_Cpx(double R, double& SumFormed) {
    TNORM_Mineral& cpx = Line("Cpx");
    TNORM_Mineral& olivine = Line("Olivine");
    TNORM_Mineral& larnite = Line("Larnite");
    cpx.Mol_Total -= 4 * R;
    cpx.Mol -= R;
    olivine.Mol_Total += 1.5 * R;
    olivine.Mol += R / 2;
    larnite.Mol_Total += 1.5 * R;
    larnite.Mol += R / 2;
    SumFormed -= R;
}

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

// The cast passes a null pointer through, so an absent name and a model of another family look the
// same to the caller.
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

// Folds only A to Z, independent of the locale; bytes outside ASCII must match exactly.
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

// Keys and objects share an index across the two vectors, so both must grow together.
void THash::add(std::string key, std::unique_ptr<TBaseModel> val) {
    SKeys.push_back(std::move(key));
    SVals.push_back(std::move(val));
}

void THash::addModel(std::unique_ptr<TBufferModel> val) {
    // The key is copied before val is moved; within one call the move could come first and leave
    // val null.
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
            // Frees the former object, so pointers obtained earlier from getItem become invalid.
            // The stored key keeps its spelling.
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
    for (const auto& model : OModels) {
        if (auto* m = dynamic_cast<TModel*>(model.get())) {
            // The search hints are cleared here for every TModel, so an override of BeginAnalysis
            // need only reset its own state. NaN marks a hint as absent, and no search then starts
            // from a root of the previous analysis.
            m->SolverHint = std::numeric_limits<double>::quiet_NaN();
            m->PressureHints = TModel::NoPressureHints();
        }
        model->BeginAnalysis();
    }
}

}  // namespace klv
