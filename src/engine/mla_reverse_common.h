#pragma once
// What the melt-liquidus-assemblage worker and the reverse-crystallisation
// worker share: the pressure and H2O corrections of the liquidus, the melt's
// lg fO2 and its offsets from the QFM and reference buffers, the redox loop
// that makes the melt's Fe3+/Fe2+ and S6+/S2- agree with a liquidus, and the
// treatment of the trace elements and volatiles of a phase that the phase's
// model does not give itself (methods "Kd", "Model" or a trace model, the
// anion budgets and the mass balance).
//
// The two workers differ in small points (which model is asked, which
// temperature is used, what a failing model costs, the wording of the
// notices); each worker supplies them through the virtual hooks below.

#include <memory>
#include <string>
#include <string_view>

#include "core/declarations.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "engine/calc_worker.h"

namespace klv {

class TModel;
class TMoleConversions;
class TOxidationState;

// The melt H2O at the olivine-plagioclase cotectic is the business of the H2O
// model "Danyushevsky 2001" (getMeltH2O), which this maker creates; tests may
// put another here; while none is installed no cotectic H2O is estimated.
using TCotecticH2OModelMaker = std::unique_ptr<TModel> (*)();
extern TCotecticH2OModelMaker CotecticH2OModelMaker;

// Melt H2O in wt% from the melt's H (atom units): H x (1.008 + 0.5 x 16.0).
double MeltH2OWtPercent(double H);

// The fluid model (of the set of phase 10) that goes with a fluid-saturation
// model: "Newman & Lowenstern 2002" takes "VolatileCalc 2002",
// "Holloway & Blank 1994 (H2O)" "Pure H2O", "Shishkina et al. 2014  (CO2)"
// "Pure CO2", the mixed models their own name, any other "Pure H2O".
std::string_view FluidModelNameFor(std::string_view SaturationModelName);

// The run of one analysis by one of the two workers.
class TLiquidusWorker : public TCalcWorker {
public:
    // The settings of this analysis as entered; Execute installs a copy of
    // them on its own thread (Calc_Param, Calc_Options, ...).
    TRunSettings RunSettings;

    // ---- fields read by the controller and the result-file writers ----
    std::string NewLine;
    std::string NewLine_Print;
    int melt_index = -1;
    bool FirstAnalysis = false;
    bool TerminateAllAnalyses = false;
    double dNNO = -1000;
    double dQFM = -1000;
    TSetOfMineralOptions Mineral_Options{};
    TAssemblage Current_Assemblage;

    // Liquidus corrections per phase (K).
    TMineralsNoDouble dT_P{};
    TMineralsNoDouble dT_H2O{};

    // ---- the log channel ----
    void AddLineToOutput();
    void AddLineToDebugOutput();
    void ShowLineMessage();

    static TMoleConversions& Conversions();
    static TOxidationState& OxidationEngine();

    // Index of the melt in an assemblage; ERangeError when there is none.
    int MeltIndexIn(const TAssemblage& Assemblage) const;
    TAnalysis& MeltOf(TAssemblage& Assemblage) const;
    // To wt%, normalised to 100, back to atoms.
    static void NormaliseAnalysis(TAnalysis& Analysis);

    // Sets Current_LgfO2, dQFM and dNNO for the melt at T (K), at the pressure
    // of Current_Assemblage (bar).
    void get_LgfO2(TAnalysis Melt, double T);

    // The liquidus corrections of every phase that takes part, for the melt
    // of Assemblage at its pressure (bar).
    void GetTCorrections(const TAssemblage& Assemblage);

    // The pressure of the assemblage (kbar) into the range of the chosen
    // fluid-saturation model.
    static void FitPressureToFluidModel(TAssemblage& Assemblage);

protected:
    // ---- hooks of the two workers ----
    // The text after "Called from " in the no-iron message of get_LgfO2.
    virtual std::string_view LgfO2Caller() const = 0;
    // Phase i gets corrections; the H2O (or pressure) correction applies.
    virtual bool CorrectionsFor(int i) const = 0;
    virtual bool H2OCorrectionApplies(int i) const = 0;
    virtual bool PressureCorrectionApplies(int i) const = 0;
    virtual const TSetOfMineralOptions& CorrectionOptions() const = 0;

    // The liquidus of (phase i, current model) for the melt of Assemblage,
    // with a model failure handled: false when the model failed.
    virtual bool GuardedLiquidus(TAssemblage& Assemblage, int i, bool FirstCall) = 0;
    // The corrected and uncorrected liquidus the last call left.
    virtual double IterationT(int i) const = 0;
    virtual double IterationRawT(int i) const = 0;
    // The notice of a redox loop that did not settle in 100 passes.
    virtual void RedoxNotSettled(int i, double dFe, double dS2, double dS6, bool FeOpen, bool S2Open) = 0;

    // The redox loop of the melt of Assemblage with the liquidus of phase i:
    // at most RedoxMaxPasses passes; Exchange: the sulfur turned into sulfate
    // takes its electrons from the iron (8 Fe per S).
    void RedoxLoop(TAssemblage& Assemblage, int i, bool Exchange);
    static constexpr int RedoxMaxPasses = 100;

    // The "Inconsistent set of models" failure of the redox loop.
    [[noreturn]] static void InconsistentModels(std::string_view Name, bool FinalPeriod);

    // The trace elements and volatiles of phase ch that its model does not
    // give itself (the phase's analysis in Assemblage is changed).
    struct TPartitionRules {
        bool MLA = true;          // MLA rules; false: reverse rules
        double TraceModelT = 0;   // temperature handed to the trace models (K)
        std::string NoticeSuffix; // appended to a trace model's notice
    };
    void PartitionElements(TAssemblage& Assemblage, int ch, const TModel& Model, const TPartitionRules& Rules);

    // The composition parameter of a saturation phase from its analysis;
    // Always: the fluid's and the zircon's are computed whenever they are defined.
    static void SaturationPhaseParameter(const TAnalysis& M, int ch, bool Always, double& Param);
};

}  // namespace klv
