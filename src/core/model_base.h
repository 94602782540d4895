#pragma once
// The model class tree: every published model (mineral-melt equilibrium,
// saturation law, fluid model, redox model, oxygen buffer, trace partition
// model, classification diagram, norm scheme) derives from TBaseModel and is
// reached through the virtual operations of its family's base class.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/declarations.h"

namespace klv {

// The role of a model.
enum class TModel_type {
    Mineral_Melt,
    Fe_Oxidation,
    S_Oxidation,
    Fluid_Saturation,
    S_Saturation,
    H2O_Content,
    Fluid_Composition,
    SO3_Saturation,
    Sufide_Composition,
    Sulfate_Composition,
    Zr_Saturation,
    Zircon_Composition,
    Ap_Saturation,
    Apatite_Composition,
    fO2_buffer,
    Classif_Diagram,
    NORM_Min
};

class TBaseModel {
public:
    TBaseModel();
    virtual ~TBaseModel() = default;
    TBaseModel(const TBaseModel&) = delete;
    TBaseModel& operator=(const TBaseModel&) = delete;

    std::string name;        // full name, the citation ("Ford et al. 1983")
    std::string nameShort;   // exactly 8 characters, blank-padded ("Ford83  ")
    bool inUseDefault = false;
    std::string Error_Message;
    // True while Get_Temperature is evaluated by the temperature solver as a residual.
    bool Flag_FindSolution = false;
    bool pressure_allow = false;
    bool h2o_allow = false;
    bool trace_allow = false;
    TModel_type type_id = TModel_type::Mineral_Melt;
    RArray<bool, 0, MineralsNo> Phases{};
    RArray<bool, 1, ModelElementsNo> Traces_Set{};
    RArray<bool, 1, FullElementsNo> Majors_Set{};

    // Resets the model's per-call working state.
    virtual void Null_Model_Variables() {}
    // Forgets what the model carries from one call to the next within an
    // analysis; every calculation worker asks for it when it starts an analysis.
    virtual void BeginAnalysis() {}
};

// Mineral-melt, trace, saturation and fluid models. Every operation of the base
// does nothing; a family overrides the ones it needs. Operations that the text
// passes an assemblage "by value" take a const reference here: a model that
// changes it works on its own copy.
class TModel : public TBaseModel {
public:
    TModel();

    bool inCalculations_MLA = false;
    double Taccur = 0.01;  // K, tolerance of the temperature solver
    // Set by the temperature solver: its last solve found no root in the
    // bracket and returned a bound.
    bool NoRootFound = false;
    double Pressure_Calc_Precision = 0.0;
    double Sulfide_Dissolution_Threshold = 0.0;
    std::string Error_Message1;

    // Slot 1. Called by an engine (Flag_FindSolution false): the liquidus in K.
    // Called by the solver (Flag_FindSolution true): T holds a trial temperature
    // in K and receives the residual.
    virtual void Get_Temperature(const TAssemblage& Assemblage, std::string_view caller, double& T);
    // Slot 2: the phase in equilibrium with the melt at T (K), written into the
    // assemblage under the phase's name; minal is its composition parameter (fraction).
    virtual void Get_Mineral_Composition(TAssemblage& Assemblage, double T, double& minal);
    // Slot 3: trace-element partitioning.
    virtual void get_Trace(TAssemblage& Assemblage, double bulk, double T, double& anion,
                           std::string_view element, double calc_step);
    // Slot 4: melt H2O at a cotectic.
    virtual void getMeltH2O(const TAssemblage& Assemblage, double T, double& H2O);
    // Slot 5: melt and fluid volatiles at saturation; the base returns false.
    virtual bool get_Melt_Volatiles_at_Sat(TAssemblage& Assemblage, double T, double& per_melt,
                                           double& per_fluid, int fluid_requested);
    // Slot 6: saturation pressure (bar).
    virtual void Get_Sat_Pressure(TAssemblage& Assemblage, double T, double& Press, double permelt);
    // Slot 7: melt content of the saturating component.
    virtual void getMeltS(const TAssemblage& Assemblage, double T, double P, double& S);
};

// Melt redox models. The base bodies do nothing and return false.
class TOxidationModel : public TBaseModel {
public:
    TOxidationModel() = default;
    virtual bool GetFeRatio(const TAnalysis& Melt, double TK, double Pbar, double local_lgfO2,
                            double& Local_FeRatio);
    virtual bool GetLgFO2(const TAnalysis& Melt, double TK, double Pbar, double& Local_LgfO2);
    virtual bool GetSRatio(const TAnalysis& Melt, double TK, double Pbar, double local_lgfO2,
                           double& Local_SRatio);
};

// Oxygen buffers. The base gives the simple form
// ((aBuf + cbuf (P - 1)) / T + bBuf) / ln 10 + BufShift, T in K and P in bar.
class TBufferModel : public TBaseModel {
public:
    TBufferModel();
    double aBuf = 0.0, bBuf = 0.0, cbuf = 0.0;
    virtual double getLgfO2FromBuffer(double BufShift, double Temp, double Pressure) const;
};

// Classification diagrams and norm schemes; their operations come with them.
class TClassif_DiagramModel : public TBaseModel {
public:
    TClassif_DiagramModel();
};

class TNORMModel : public TBaseModel {
public:
    TNORMModel();
};

// A named list of models that owns its members.
class TSetOfModels {
public:
    TSetOfModels() = default;
    TSetOfModels(std::string setName, std::string setNameShort)
        : name(std::move(setName)), nameShort(std::move(setNameShort)) {}
    virtual ~TSetOfModels() = default;
    TSetOfModels(const TSetOfModels&) = delete;
    TSetOfModels& operator=(const TSetOfModels&) = delete;

    std::string name;
    std::string nameShort;

    // Appends a model and returns it.
    template <class M>
    M* add(std::unique_ptr<M> model) {
        M* raw = model.get();
        OModels.push_back(std::move(model));
        return raw;
    }
    template <class M, class... Args>
    M* emplace(Args&&... args) {
        return add(std::make_unique<M>(std::forward<Args>(args)...));
    }

    // First model whose name (or short name) equals the key exactly; nullptr when none.
    TBaseModel* getByName(std::string_view model_name) const;
    TBaseModel* getByNameShort(std::string_view model_name) const;
    // The same, as a mineral-melt/saturation model (nullptr when absent or of another family).
    TModel* getModelByName(std::string_view model_name) const;
    TModel* getModelByNameShort(std::string_view model_name) const;

    int count() const { return static_cast<int>(OModels.size()); }
    // 0-based position; outside 0..count-1 raises ERangeError.
    TBaseModel* item(int index) const;
    const std::vector<std::unique_ptr<TBaseModel>>& models() const { return OModels; }

    // BeginAnalysis of every member; a set whose family keeps state outside
    // its members adds that.
    virtual void BeginAnalysis();

private:
    std::vector<std::unique_ptr<TBaseModel>> OModels;
};

// Objects keyed by a string, matched without regard to letter case. Adding a
// key that is present adds a second entry; lookups find the first.
class THash {
public:
    THash() = default;
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;

    void add(std::string key, std::unique_ptr<TBaseModel> val);
    void addModel(std::unique_ptr<TBufferModel> val);
    int count() const { return static_cast<int>(SKeys.size()); }
    TBaseModel* getItem(std::string_view key) const;
    // Replaces (and frees) the object of the first matching key; no effect when absent.
    void setItem(std::string_view key, std::unique_ptr<TBaseModel> val);
    // 0-based; outside 0..count-1 raises ERangeError.
    TBaseModel* getItemByIndex(int index) const;
    void setItemByIndex(int index, std::unique_ptr<TBaseModel> val);
    const std::string& keyAt(int index) const;

private:
    std::vector<std::string> SKeys;
    std::vector<std::unique_ptr<TBaseModel>> SVals;
};

// ASCII case-insensitive comparison.
bool SameTextIgnoreCase(std::string_view a, std::string_view b);

}  // namespace klv
