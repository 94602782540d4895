#pragma once
// The model class tree: every published model (mineral-melt equilibrium,
// saturation law, fluid model, redox model, oxygen buffer, trace partition
// model, classification diagram, norm scheme) derives from TBaseModel and is
// reached through the virtual operations of its family's base class.

#include <array>
#include <limits>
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

    // Sign certificates for the temperature solver (a shortcut; see
    // SolveTemperature). For the solve under way (after the model read its
    // melt) a model may vouch that its residual rises with T in the shape
    //   r(T) = c - sum_j w_j exp(y_j(T)),  w_j >= 0,
    // where each y_j is computed from T by correctly rounded divisions,
    // additions and subtractions of constants that make it non-increasing in
    // T (a non-negative numerator over T), every exp(y_j) is finite down to
    // Tlow, and the residual is computed from these terms by at most twenty
    // roundings and writes nothing but ResidualMagnitude. Such a model returns
    // true here, and each of its residuals writes |c| + sum_j w_j exp(y_j(T))
    // into ResidualMagnitude.
    virtual bool ResidualRisesWithT(const TAssemblage&, double /*Tlow*/) const { return false; }
    double ResidualMagnitude = 0.0;
    // The root of the model's last certified solve, where the next solve
    // looks first (NaN: none). It decides only which trial temperatures are
    // evaluated, never a sign; forgotten at the start of an analysis.
    double SolverHint = std::numeric_limits<double>::quiet_NaN();
    // The same for the saturation-pressure search with certified signs: the
    // pressures of the model's last such searches that found a root, the
    // latest first, no two close together (NaN: none). A model's searches
    // may alternate between melts.
    static constexpr std::size_t PressureHintCount = 8;
    std::array<double, PressureHintCount> PressureHints = NoPressureHints();
    static constexpr std::array<double, PressureHintCount> NoPressureHints() {
        std::array<double, PressureHintCount> none{};
        none.fill(std::numeric_limits<double>::quiet_NaN());
        return none;
    }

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

// Classification diagrams: a diagram is an ordered list of named closed
// polygons; the first field that holds the analysis names it. The field
// search and the diagrams themselves are in engine/classif_diagrams.h.
class TClassif_DiagramModel : public TBaseModel {
public:
    TClassif_DiagramModel();

    TDiagram Diagram;  // filled by the diagram's constructor, constant afterwards

    // Slot 1: the field of Composition (atoms). Res_Comp receives the working
    // copy the search ended with. The base clears both texts and returns false.
    virtual bool Get_Name(const TAnalysis& Composition, std::string& Composition_Class,
                          std::string& Method_ErrorMessage, TAnalysis& Res_Comp);
    // Slot 2: the number carried by the field of Composition. The base clears
    // both texts, leaves the number and returns false.
    virtual bool Get_DoubleParameter(const TAnalysis& Composition, double& Composition_DoubleParameter,
                                     std::string& Composition_Class, std::string& Method_ErrorMessage);
};

// Norm schemes: the result lines, their look-up and sums, and the
// silica-deficiency conversions every scheme shares. The schemes and the
// shared steps of Compute_Norm are in engine/norm_models.h.
class TNORMModel : public TBaseModel {
public:
    TNORMModel();

    int Norm_Min_Numb = 0;
    std::vector<std::string> Norm_Min_List;  // Norm_Min_Numb names (+12 projections for "NORM_BT ")
    std::vector<std::string> Formula_List;   // Norm_Min_Numb formulas
    TNORM_result NormResult;
    double MnN = -1.0;  // Mn number of the last norm (fraction), -1 when not computed
    double MgN = -1.0;  // Mg number of the last norm (fraction), -1 when not computed

    // Slot 1: the norm of Composition (atoms), replaced by the normalised
    // working composition. True, or FatalError (text also in ErrorMessage).
    // The base computes nothing and returns false.
    virtual bool Compute_Norm(TAnalysis& Composition, std::string& Method_ErrorMessage);

    // True for the basalt tetrahedron, whose 12 projection lines follow its minerals.
    bool HasProjections() const { return nameShort == "NORM_BT "; }

    void SetNormResultTo0();
    // Position (0-based) of the line named MineralName (exact, case-sensitive)
    // among the first Norm_Min_Numb lines; a missing name raises FatalError
    // with "<name> is not part of <scheme> normalisation scheme".
    bool Get_NORM_Min_No(const std::string& MineralName, std::string& Method_ErrorMessage, int& Local_No);
    int LineNo(const std::string& MineralName);
    TNORM_Mineral& Line(const std::string& MineralName) { return NormResult[static_cast<std::size_t>(LineNo(MineralName))]; }
    // Stores the four values into the named line; false with the message when absent.
    bool Set_NORM_Mineral(const std::string& MineralName, std::string& Method_ErrorMessage, double Local_Mol_Total,
                          double Local_Mol, double Local_Mol_Wt, double Local_Wt);
    // "All": sum of Mol_Total, "Mol": of Mol, "Wt": of Wt, over the minerals; else 0.
    double GetSumFormed_calc(std::string_view Option_Name) const;

    // The silica-deficiency conversions: free Local_Required_Si silicon by
    // turning minerals already formed into silica-poorer ones; SumFormed
    // follows the change of the cations held in minerals.
    void Adjust_K_phases(double Local_Required_Si, double& SumFormed);
    void Adjust_Albite(double Local_Required_Si, double& SumFormed);
    void Adjust_Wo(double Local_Required_Si, double& SumFormed);
    void Adjust_Sphene(double Local_Required_Si, double& SumFormed);
    void Adjust_Cpx(double Local_Required_Si, double& SumFormed);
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
