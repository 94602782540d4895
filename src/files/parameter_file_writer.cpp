// Writing the parameter file: the header, then the blocks Frac_Param,
// Fractionation_Models, Mineral_Models, SetofMineralOptions,
// Default_Assemblage.Parameters, Default_Assemblage.MI_param and Options.

#include <string>
#include <vector>

#include "core/model_base.h"
#include "core/model_registry.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "core/window_link.h"
#include "files/parameter_file.h"
#include "files/text_file.h"

namespace klv {

namespace {

// ---- value forms ------------------------------------------------------------------

std::string B(bool v) { return v ? "-1" : "0"; }
// Unlike D, this uses std::to_string directly, which is enough for whole numbers: no decimal
// separator or precision is involved.
std::string I(int v) { return std::to_string(v); }
std::string D(double v) { return FloatToStr(v); }
// Writes the character as its decimal code, so a delimiter can't be mistaken for markup or lost as
// blank space: a comma becomes 44 and a tab 9. The cast to unsigned char comes first because plain
// char may be signed; without it a character of code 200 could come out as -56.
std::string C(char v) { return std::to_string(static_cast<unsigned char>(v)); }
// Free text goes through EncodeParamText here because Elem copies its value into the line
// unchanged. Use this form for any text the user can type.
std::string S(std::string_view v) { return EncodeParamText(v); }
// A model by its short name; a model reference that is not set is written empty.
std::string M(const TBaseModel* m) { return m ? m->nameShort : std::string(); }

// An enumeration by identifier; a value outside the enumeration is written empty.
template <class E>
std::string En(E v) {
    // The range test has to come before EnumName, so that the name lookup sees nothing but valid
    // values. With an EnumCount of 3, the values 0, 1 and 2 give an identifier, while -1 and 3
    // give an empty string.
    const int i = static_cast<int>(v);
    if (i < 0 || i >= EnumCount<E>()) return {};
    return std::string(EnumName(v));
}

// ---- line forms --------------------------------------------------------------------

class TLines {
public:
    // Adds the opening line of a block. Nesting isn't tracked: the indent is just the number of
    // leading spaces, and the caller has to follow up with a Close for the same tag.
    void Open(int indent, std::string_view tag, std::string_view type) {
        lines_.push_back(Pad(indent) + "<" + std::string(tag) + " type=\"" + std::string(type) + "\">");
    }
    // The tag is passed again because no stack of open blocks is kept. A tag that differs from the
    // one given to Open goes into the file unnoticed.
    void Close(int indent, std::string_view tag) {
        lines_.push_back(Pad(indent) + "</" + std::string(tag) + ">");
    }
    // An element; an empty type text gives an element without a type attribute.
    void Elem(int indent, std::string_view tag, std::string_view type, const std::string& value) {
        // The whole element is built as one string, so it takes exactly one line in the file. An
        // empty value still gives both the opening and the closing tag, with nothing between them.
        std::string line = Pad(indent) + "<" + std::string(tag);
        if (!type.empty()) line += " type=\"" + std::string(type) + "\"";
        line += ">" + value + "</" + std::string(tag) + ">";
        lines_.push_back(std::move(line));
    }
    // Takes a finished line as it is, including its indent. It serves lines the other forms can't
    // produce, such as the root tags and the model lines that carry a second attribute.
    void Raw(std::string line) { lines_.push_back(std::move(line)); }
    // Moves the collected lines out instead of copying them, so call it last: afterwards the
    // builder's own list can no longer be relied on.
    std::vector<std::string> Take() { return std::move(lines_); }

private:
    // The indent must not be negative. The cast would turn -1 into a huge size, and the string
    // constructor would throw. The callers here pass 0, 2, 4 or 6.
    static std::string Pad(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
    std::vector<std::string> lines_;
};

// The model set of phase i (1..17), or nullptr when the sets have not been built.
const TSetOfModels* MineralSet(int i) {
    // Phase numbers start at 1 and list positions at 0, so phase 1 is at position 0 and phase 17
    // needs a list of at least 17 entries. Testing i < 1 first keeps zero and negative numbers
    // away from the unsigned cast, and an empty list gives nullptr for any phase.
    if (i < 1 || static_cast<std::size_t>(i) > Mineral_Models.size()) return nullptr;
    return Mineral_Models[static_cast<std::size_t>(i - 1)].get();
}

// The three overloads let the header ask for a count without testing for null first: a set or hash
// that doesn't exist counts as 0. This one takes the plain pointer that MineralSet returns; the
// other two take the owning pointers by reference, so ownership stays where it is.
int CountOf(const TSetOfModels* set) { return set ? set->count() : 0; }
int CountOf(const std::unique_ptr<TSetOfModels>& set) { return set ? set->count() : 0; }
int CountOf(const std::unique_ptr<THash>& hash) { return hash ? hash->count() : 0; }

// ---- blocks ---------------------------------------------------------------------

void WriteHeader(TLines& L) {
    // The header elements sit at indent 0 directly under the root, with no block of their own
    // around them. The plain numbers get an empty type text and so have no type attribute, whereas
    // the model counts name the container they were taken from.
    L.Elem(0, "version_int", "", I(ParamFileVersion_Int));
    L.Elem(0, "VersionNo", "", I(ParamFileVersionNo));
    L.Elem(0, "ElementsNo", "", I(ElementsNo));
    L.Elem(0, "MineralsNo", "", I(MineralsNo));
    // One count is written per phase even when its set hasn't been built, in which case it is 0.
    // The number of these lines therefore depends on MineralsNo alone and not on which sets are
    // loaded.
    for (int i = 1; i <= MineralsNo; ++i)
        L.Elem(0, "MineralModels_" + std::to_string(i), "TSetOfModels", I(CountOf(MineralSet(i))));
    L.Elem(0, "TracesNo", "", I(TracesNo));
    L.Elem(0, "TraceModels", "TSetOfModels", I(CountOf(TraceModels)));
    L.Elem(0, "VolatilesNo", "", I(VolatilesNo));
    L.Elem(0, "MeltOxidationModels", "TSetOfModels", I(CountOf(MeltOxidationModels)));
    L.Elem(0, "MeltSaturationModels", "TSetOfModels", I(CountOf(MeltSaturationModels)));
    L.Elem(0, "BufferModels", "THash", I(CountOf(BufferModels)));
    L.Elem(0, "ClassifDiagramModels", "TSetOfModels", I(CountOf(ClassifDiagramModels)));
    L.Elem(0, "NORMModels", "TSetOfModels", I(CountOf(NORMModels)));
}

// Writes the settings of P as one block, with groups at indent 2 and their members at indent 4.
// The tag and type texts are literals, independent of the C++ names, so renaming a field or type
// leaves the file unchanged, while editing a literal changes the file format.
void WriteFracParam(TLines& L, const TParameters& P) {
    L.Open(0, "Frac_Param", "TParameters");

    const TFugacity_control& f = P.fugacity;
    L.Open(2, "fugacity", "Tfugacity_control");
    // Models are stored as their short names, not as their contents, so a saved choice can be
    // resolved only against a model of the same short name. An unset choice gives an empty
    // element.
    L.Elem(4, "ModFor_Fe_Oxidation", "TObject", M(f.ModFor_Fe_Oxidation));
    L.Elem(4, "ModFor_S_Oxidation", "TObject", M(f.ModFor_S_Oxidation));
    // The buffer is identified by its name rather than by a short name, so M doesn't fit here and
    // the null test is written out. No buffer gives an empty value.
    L.Elem(4, "NBuf", "TObject", f.NBuf ? f.NBuf->name : std::string());
    L.Elem(4, "Fe3Fo", "boolean", B(f.Fe3Fo));
    L.Elem(4, "Fe_ratio", "boolean", B(f.Fe_ratio));
    L.Elem(4, "Fe3_separate", "boolean", B(f.Fe3_separate));
    L.Elem(4, "buffer", "boolean", B(f.buffer));
    L.Elem(4, "A_fe3Fo", "double", D(f.A_fe3Fo));
    // The tag is spelled with a small f although the field has a capital F. The same kind of
    // difference occurs at lgfO2_accuracy, Sulfide_Saturated and ApplyCorrectionsToAllModels; keep
    // the tag text when tidying up names.
    L.Elem(4, "B_fe3Fo", "double", D(f.B_Fe3Fo));
    L.Elem(4, "BufShift", "double", D(f.BufShift));
    L.Elem(4, "Fe2_Fe3_const", "double", D(f.Fe2_Fe3_const));
    L.Close(2, "fugacity");

    const TNorm_Parameters& n = P.Norm;
    L.Open(2, "Norm", "TNorm_Parameters");
    L.Elem(4, "norm_Fe_ratio", "boolean", B(n.norm_Fe_ratio));
    L.Elem(4, "norm_fe3_0", "boolean", B(n.norm_fe3_0));
    L.Elem(4, "norm_fe3_separate", "boolean", B(n.norm_fe3_separate));
    L.Elem(4, "use_CO2", "boolean", B(n.use_CO2));
    L.Elem(4, "norm_fe3_Middlemost89", "boolean", B(n.norm_fe3_Middlemost89));
    L.Elem(4, "norm_fe3_LeMaitre76_v", "boolean", B(n.norm_fe3_LeMaitre76_v));
    L.Elem(4, "norm_fe3_LeMaitre76_p", "boolean", B(n.norm_fe3_LeMaitre76_p));
    L.Elem(4, "use_Na2CO3", "boolean", B(n.use_Na2CO3));
    L.Elem(4, "norm_Fe3_FeTot_const", "double", D(n.norm_Fe3_FeTot_const));
    L.Elem(4, "norm_S6_Stot", "double", D(n.norm_S6_Stot));
    L.Elem(4, "ModFor_NORM", "TObject", M(n.ModFor_NORM));
    L.Close(2, "Norm");

    const TOutput_conditions& o = P.output_conditions;
    L.Open(2, "output_conditions", "Toutput_conditions");
    L.Elem(4, "IntofFrac", "double", D(o.IntofFrac));
    L.Elem(4, "IntOfTemp", "double", D(o.IntOfTemp));
    L.Elem(4, "IntofFo", "double", D(o.IntofFo));
    L.Elem(4, "IntOfPig", "double", D(o.IntOfPig));
    L.Elem(4, "IntofCpx", "double", D(o.IntofCpx));
    L.Elem(4, "IntOfAn", "double", D(o.IntOfAn));
    L.Elem(4, "IntOfOpx", "double", D(o.IntOfOpx));
    L.Elem(4, "OutputFrac", "boolean", B(o.OutputFrac));
    L.Elem(4, "OutputFo", "boolean", B(o.OutputFo));
    L.Elem(4, "OutputAn", "boolean", B(o.OutputAn));
    L.Elem(4, "OutputCpx", "boolean", B(o.OutputCpx));
    L.Elem(4, "OutputOpx", "boolean", B(o.OutputOpx));
    L.Elem(4, "OutputPig", "boolean", B(o.OutputPig));
    L.Elem(4, "OutputTemp", "boolean", B(o.OutputTemp));
    L.Close(2, "output_conditions");

    const TProfileParameters& pr = P.profile_conditions;
    L.Open(2, "profile_conditions", "TProfileParameters");
    L.Elem(4, "Cool_int", "double", D(pr.Cool_int));
    L.Elem(4, "size", "double", D(pr.size));
    L.Elem(4, "step", "double", D(pr.step));
    L.Elem(4, "Reeq_Perc", "double", D(pr.Reeq_Perc));
    L.Elem(4, "Cool_Rate", "double", D(pr.Cool_Rate));
    L.Elem(4, "T_reheat", "double", D(pr.T_reheat));
    L.Elem(4, "DoReheating", "boolean", B(pr.DoReheating));
    L.Elem(4, "PreviousResult", "boolean", B(pr.PreviousResult));
    L.Elem(4, "InstantCooling", "boolean", B(pr.InstantCooling));
    L.Elem(4, "traces_choice", "integer", I(pr.traces_choice));
    L.Close(2, "profile_conditions");

    const TStopConditions& s = P.stop_conditions;
    L.Open(2, "stop_conditions", "TStopConditions");
    L.Elem(4, "LastFrac", "double", D(s.LastFrac));
    L.Elem(4, "LastFo", "double", D(s.LastFo));
    L.Elem(4, "LastTemp", "double", D(s.LastTemp));
    L.Elem(4, "LastCpx", "double", D(s.LastCpx));
    L.Elem(4, "LastPig", "double", D(s.LastPig));
    L.Elem(4, "LastAn", "double", D(s.LastAn));
    L.Elem(4, "LastOpx", "double", D(s.LastOpx));
    L.Elem(4, "LastMgO", "double", D(s.LastMgO));
    L.Elem(4, "StopFrac", "boolean", B(s.StopFrac));
    L.Elem(4, "StopMgO", "boolean", B(s.StopMgO));
    L.Elem(4, "StopTemp", "boolean", B(s.StopTemp));
    L.Elem(4, "StopFo", "boolean", B(s.StopFo));
    L.Elem(4, "StopAn", "boolean", B(s.StopAn));
    L.Elem(4, "StopCpx", "boolean", B(s.StopCpx));
    L.Elem(4, "StopOpx", "boolean", B(s.StopOpx));
    L.Elem(4, "StopPig", "boolean", B(s.StopPig));
    L.Close(2, "stop_conditions");

    const TAdditionalOlivineModel& ol = P.OlivModels;
    L.Open(2, "OlivModels", "TAdditionalOlivineModel");
    L.Elem(4, "KdConst", "boolean", B(ol.KdConst));
    L.Elem(4, "KdSD94", "boolean", B(ol.KdSD94));
    L.Elem(4, "KdFunct", "boolean", B(ol.KdFunct));
    L.Elem(4, "KdToplis", "boolean", B(ol.KdToplis));
    L.Elem(4, "use_Kd_olivine", "boolean", B(ol.use_Kd_olivine));
    L.Elem(4, "Kd", "double", D(ol.Kd));
    L.Elem(4, "AForKd", "double", D(ol.AForKd));
    L.Elem(4, "BForKd", "double", D(ol.BForKd));
    L.Elem(4, "CForKd", "double", D(ol.CForKd));
    L.Close(2, "OlivModels");

    // The saturation models belong to P itself and not to a group, so they stand at indent 2
    // between the group blocks.
    L.Elem(2, "ModFor_Fluid_Saturation", "TObject", M(P.ModFor_Fluid_Saturation));
    L.Elem(2, "ModFor_S_Saturation", "TObject", M(P.ModFor_S_Saturation));
    L.Elem(2, "ModFor_SO3_Saturation", "TObject", M(P.ModFor_SO3_Saturation));
    L.Elem(2, "ModFor_Zr_Saturation", "TObject", M(P.ModFor_Zr_Saturation));
    L.Elem(2, "ModFor_Ap_Saturation", "TObject", M(P.ModFor_Ap_Saturation));

    const TClassifDiagram_Parameters& c = P.ClassifDiagram;
    L.Open(2, "ClassifDiagram", "TClassifDiagram_Parameters");
    L.Elem(4, "ClDg_Fe_ratio", "boolean", B(c.ClDg_Fe_ratio));
    L.Elem(4, "ClDg_fe3_0", "boolean", B(c.ClDg_fe3_0));
    L.Elem(4, "ClDg_fe3_separate", "boolean", B(c.ClDg_fe3_separate));
    L.Elem(4, "ClDg_fe3_Middlemost89", "boolean", B(c.ClDg_fe3_Middlemost89));
    L.Elem(4, "ClDg_fe3_LeMaitre76_v", "boolean", B(c.ClDg_fe3_LeMaitre76_v));
    L.Elem(4, "ClDg_fe3_LeMaitre76_p", "boolean", B(c.ClDg_fe3_LeMaitre76_p));
    L.Elem(4, "ClDg_Fe3_FeTot_const", "double", D(c.ClDg_Fe3_FeTot_const));
    // Without a built set of diagram models there is no list to go through, and the block then
    // holds just the iron settings above.
    if (ClassifDiagramModels) {
        // Goes through all available diagram models and not merely the chosen ones, so the file
        // also records which were switched off. Each model gives two elements with the same tag,
        // the short name and then the flag, and only their order tells them apart. With three
        // models and the second one chosen, the six values are name, 0, name, -1, name, 0.
        for (const auto& m : ClassifDiagramModels->models()) {
            bool chosen = false;
            // A model counts as chosen when an entry of the selection has the same short name; the
            // pointers themselves aren't compared. Empty entries are skipped, and a model selected
            // twice still gives a single flag.
            for (const TClassif_DiagramModel* d : c.ModFor_ClassifDiagram)
                if (d && d->nameShort == m->nameShort) chosen = true;
            L.Elem(4, "ModFor_ClassifDiagram", "array of TObject", m->nameShort);
            L.Elem(4, "ModFor_ClassifDiagram", "array of TObject", B(chosen));
        }
    }
    L.Close(2, "ClassifDiagram");

    // These choices are stored by identifier and not by number, so reordering the enumeration
    // doesn't change what a saved value means. Renaming an enumerator does change the text.
    L.Elem(2, "ModForDens", "TModelForDensity", En(P.ModForDens));
    L.Elem(2, "ModForVisc", "TModelForViscosity", En(P.ModForVisc));
    L.Elem(2, "ModFor_Olivine_FeMg_D", "TModelForFeMg_Olivine_Diffusion", En(P.ModFor_Olivine_FeMg_D));

    L.Elem(2, "CalcStep", "double", D(P.CalcStep));
    L.Elem(2, "Taccuracy", "double", D(P.Taccuracy));
    L.Elem(2, "Fe3accuracy", "double", D(P.Fe3accuracy));
    L.Elem(2, "MinCompParam_Accuracy", "double", D(P.MinCompParam_Accuracy));
    L.Elem(2, "Large_T_Error_Threshold", "double", D(P.Large_T_Error_Threshold));
    L.Elem(2, "DissolveTrigger_Threshhold", "double", D(P.DissolveTrigger_Threshhold));
    L.Elem(2, "DissolveStepScaleFactor", "double", D(P.DissolveStepScaleFactor));
    L.Elem(2, "OxideCalcStepScaleFactor", "double", D(P.OxideCalcStepScaleFactor));
    L.Elem(2, "MinCompParamError_Threshold", "double", D(P.MinCompParamError_Threshold));
    L.Elem(2, "DeltaPeritectic_CalcStepScaleFactor", "double", D(P.DeltaPeritectic_CalcStepScaleFactor));
    L.Elem(2, "DeltaPeritectic_CalcStep_Threshold", "double", D(P.DeltaPeritectic_CalcStep_Threshold));
    L.Elem(2, "Fluid_OVerSat_Adj_factor", "double", D(P.Fluid_OVerSat_Adj_factor));
    L.Elem(2, "S_Fe_Exchange_step", "double", D(P.S_Fe_Exchange_step));
    L.Elem(2, "lgfO2_accuracy", "double", D(P.LgfO2_accuracy));
    L.Elem(2, "Sulfide_Dissolution_Threshold_Adjustment", "double", D(P.Sulfide_Dissolution_Threshold_Adjustment));

    L.Elem(2, "H2OCotectic", "boolean", B(P.H2OCotectic));
    L.Elem(2, "H2Osaturated", "boolean", B(P.H2Osaturated));
    L.Elem(2, "Sulfide_Saturated", "boolean", B(P.Sulfide_saturated));

    L.Open(2, "PlagModels", "TAdditionalPlagModel");
    L.Elem(4, "use_LT2004_forFe_in_Plag", "boolean", B(P.PlagModels.use_LT2004_forFe_in_Plag));
    L.Elem(4, "use_WL2015_forAn_in_Plag", "boolean", B(P.PlagModels.use_WL2015_forAn_in_Plag));
    L.Close(2, "PlagModels");

    const TReplenishmentPrameters& r = P.replenishment;
    L.Open(2, "Replenishment", "TReplenishmentPrameters");
    L.Elem(4, "Do_Recharge", "boolean", B(r.Do_Recharge));
    L.Elem(4, "Use_Recharge_trigger_MgO", "boolean", B(r.Use_Recharge_trigger_MgO));
    L.Elem(4, "Use_Recharge_trigger_percent", "boolean", B(r.Use_Recharge_trigger_percent));
    L.Elem(4, "Use_Recharge_trigger_melt_percent", "boolean", B(r.Use_Recharge_trigger_melt_percent));
    L.Elem(4, "Recharge_fraction", "double", D(r.Recharge_fraction));
    L.Elem(4, "Recharge_trigger_MgO", "double", D(r.Recharge_trigger_MgO));
    L.Elem(4, "Recharge_trigger_percent", "double", D(r.Recharge_trigger_percent));
    L.Elem(4, "Recharge_trigger_melt_percent", "double", D(r.Recharge_trigger_melt_percent));
    L.Elem(4, "Eruption_fraction", "double", D(r.Eruption_fraction));
    L.Close(2, "Replenishment");

    L.Close(0, "Frac_Param");
}

void WriteFractionationModels(TLines& L) {
    L.Open(0, "Fractionation_Models", "array [1..MineralsNo] of TModel");
    for (int i = 1; i <= MineralsNo; ++i) {
        // The array is indexed directly by phase number, so position 1 is the first phase, unlike
        // Mineral_Models, where MineralSet subtracts 1. A phase without a model is written as the
        // word nil, not as the empty text M would give.
        const TModel* m = Fractionation_Models[i];
        L.Elem(2, "Fractionation_Models_" + std::to_string(i), "", m ? m->nameShort : std::string("nil"));
    }
    L.Close(0, "Fractionation_Models");
}

// Writes, for each phase, a block named after its model set, holding one line per model with its
// InCalculations_MLA flag. The order follows the phase numbers and, within a set, the order of its
// models.
void WriteMineralModels(TLines& L) {
    L.Open(0, "Mineral_Models", "TObjectList");
    for (int i = 1; i <= MineralsNo; ++i) {
        const TSetOfModels* set = MineralSet(i);
        // The set's own name becomes the tag. When the set hasn't been built, the phase name
        // stands in for it, so the phase still gets its block, only with no models inside.
        const std::string setName = set ? set->name : std::string(Phase_Names[i]);
        L.Open(2, setName, "SetOfModels");
        if (set) {
            for (const auto& base : set->models()) {
                // The set holds its models by base type, while the flag belongs to TModel, hence
                // the cast. An entry of another kind gives a null pointer, and its flag is written
                // as 0 instead of being read.
                const auto* m = dynamic_cast<const TModel*>(base.get());
                const bool flag = m && m->inCalculations_MLA;
                // The model's short name serves as the tag and the flag as the value. Elem can
                // write just a type attribute, so the line with its extra property attribute is
                // put together by hand, including the four spaces of indent.
                L.Raw("    <" + base->nameShort + " type=\"TModel\" property=\"InCalculations_MLA\">" + B(flag) +
                      "</" + base->nameShort + ">");
            }
        }
        L.Close(0, setName);
    }
    L.Close(0, "Mineral_Models");
}

void WriteMineralOptions(TLines& L) {
    L.Open(0, "SetofMineralOptions", "array [1..MineralsNo] of TMineralOptions");
    for (int i = 1; i <= MineralsNo; ++i) {
        const TMineralOptions& o = SetofMineralOptions[i];
        // The phase number is part of the tag, so the blocks for phases 1 and 2 end in _1 and _2.
        // The same string is used to open and close the block.
        const std::string tag = "SetofMineralOptions_" + std::to_string(i);
        L.Open(2, tag, "TMineralOptions");
        // The name is free text and is encoded by S, as are the method texts below. The numbers
        // and flags need no encoding.
        L.Elem(4, "Mineral_Name", "String", S(o.Mineral_Name));
        L.Elem(4, "Pressure_correction", "boolean", B(o.Pressure_correction));
        L.Elem(4, "H2O_correction", "boolean", B(o.H2O_correction));
        L.Elem(4, "Trace_correction", "boolean", B(o.Trace_correction));
        L.Elem(4, "T_limit", "boolean", B(o.T_limit));
        L.Elem(4, "Mg_limit", "boolean", B(o.Mg_limit));
        L.Elem(4, "Fo_limit", "boolean", B(o.Fo_limit));
        L.Elem(4, "Comp_limit", "boolean", B(o.Comp_limit));
        L.Elem(4, "Pressure_correction_coeff", "double", D(o.Pressure_correction_coeff));
        L.Elem(4, "H2O_correction_A", "double", D(o.H2O_correction_A));
        L.Elem(4, "H2O_correction_B", "double", D(o.H2O_correction_B));
        L.Elem(4, "H2O_corr_A_poly", "double", D(o.H2O_corr_A_poly));
        L.Elem(4, "H2O_corr_B_poly", "double", D(o.H2O_corr_B_poly));
        L.Elem(4, "H2O_corr_C_poly", "double", D(o.H2O_corr_C_poly));
        L.Elem(4, "ModForH2O_corr", "TModelForH2O_Corrections", En(o.ModForH2O_corr));
        L.Elem(4, "LastT_lim", "double", D(o.LastT_lim));
        L.Elem(4, "LastMg_lim", "double", D(o.LastMg_lim));
        L.Elem(4, "LastFo_lim", "double", D(o.LastFo_lim));
        L.Elem(4, "LastComp_lim", "double", D(o.LastComp_lim));
        L.Elem(4, "Frac_Percent", "double", D(o.Frac_Percent));
        L.Open(4, "TraceCalcMethod", "array [1..TracesNo+VolatilesNo] of string");
        // The method texts are counted from 1 up to and including ModelElementsNo, and position 0
        // of the array isn't written. An empty text still gets its numbered element, so the
        // numbering has no gaps.
        for (int j = 1; j <= ModelElementsNo; ++j)
            L.Elem(6, "TraceCalcMethod_" + std::to_string(j), "", S(o.TraceCalcMethod[j]));
        L.Close(4, "TraceCalcMethod");
        L.Close(2, tag);
    }
    L.Close(0, "SetofMineralOptions");
}

void WriteDefaultAssemblage(TLines& L) {
    const TConditions& c = Default_Assemblage.Parameters;
    L.Open(0, "Default_Assemblage.Parameters", "TConditions");
    L.Open(2, "pressure", "TpressureSettings");
    L.Elem(4, "value", "double", D(c.pressure.value));
    L.Elem(4, "dPdT", "double", D(c.pressure.dPdT));
    L.Elem(4, "Pressure_Grad", "boolean", B(c.pressure.Pressure_Grad));
    L.Elem(4, "Pressure_step", "boolean", B(c.pressure.Pressure_step));
    L.Open(4, "steps", "array [1..MaxPressureSteps+1,1..2] of double");
    // Writes the whole table whether or not Pressure_step is on, so its size in the file is fixed.
    // There are MaxPressureSteps + 1 rows, both indexes start at 1, and each row gives two
    // elements: steps_3_2 is the second column of row 3.
    for (int r = 1; r <= MaxPressureSteps + 1; ++r) {
        L.Elem(6, "steps_" + std::to_string(r) + "_1", "double", D(c.pressure.steps[r][1]));
        L.Elem(6, "steps_" + std::to_string(r) + "_2", "double", D(c.pressure.steps[r][2]));
    }
    L.Close(4, "steps");
    L.Close(2, "pressure");
    L.Elem(2, "temperature", "double", D(c.temperature));
    L.Elem(2, "LgfO2", "double", D(c.LgfO2));
    L.Close(0, "Default_Assemblage.Parameters");

    // The melt inclusion settings come from the same global assemblage but form a block of their
    // own at indent 0, after the conditions block has been closed.
    const TMeltInclusions& mi = Default_Assemblage.MI_param;
    L.Open(0, "Default_Assemblage.MI_param", "TMeltInclusions");
    L.Elem(2, "Host_comp", "double", D(mi.Host_comp));
    L.Elem(2, "Final_Fe", "double", D(mi.Final_Fe));
    L.Elem(2, "Comments", "string", S(mi.Comments));
    L.Elem(2, "Host_mineral", "string", S(mi.Host_mineral));
    L.Close(0, "Default_Assemblage.MI_param");
}

// DatafileName and FileWith_D_Values are written as given (the caller has
// applied the "save the name" switches).
void WriteOptions(TLines& L, const TOptions& o) {
    // Reads from o and never from the global Options, so whatever the caller changed in its copy
    // is what reaches the file.
    L.Open(0, "Options", "record");
    L.Elem(2, "DataFromFile", "boolean", B(o.DataFromFile));
    L.Elem(2, "StopParamsFromFile", "boolean", B(o.StopParamsFromFile));
    L.Elem(2, "PressureFromFile", "boolean", B(o.PressureFromFile));
    L.Elem(2, "ExportFile", "boolean", B(o.ExportFile));
    L.Elem(2, "WholeFile", "boolean", B(o.WholeFile));
    // This element is kept for the layout but is always written empty, and so are FileToExcel and
    // ExportFilePrefix below. Nothing is taken from o for them.
    L.Elem(2, "Initial_Dir", "string", "");
    L.Elem(2, "Default_prefix", "string", S(o.Default_prefix));
    L.Elem(2, "User_prefix", "string", S(o.User_prefix));
    L.Elem(2, "DatafileName", "string", S(o.DatafileName));
    L.Elem(2, "FileToExcel", "string", "");
    L.Elem(2, "ExportFilePrefix", "string", "");
    // The three separator characters are stored as character codes through C: a semicolon is
    // written as 59 and a point as 46.
    L.Elem(2, "Delimitor", "char", C(o.Delimiter));
    L.Elem(2, "FileWith_D_Values", "string", S(o.FileWith_D_Values));
    L.Elem(2, "SaveDataFileNameWithParams", "boolean", B(o.SaveDataFileNameWithParams));
    L.Elem(2, "SaveDsFileNameWithParams", "boolean", B(o.SaveDsFileNameWithParams));
    L.Elem(2, "CSV_Delimiter", "char", C(o.CSV_Delimiter));
    L.Elem(2, "DecimalSeparator", "char", C(o.DecimalSeparator));
    L.Elem(2, "ReferenceBuffer", "string", S(o.ReferenceBuffer));
    L.Elem(2, "ApplyCorrectionsToAllModels", "boolean", B(o.ApplyCorrectionsToALLModels));
    L.Elem(2, "UseComponentsOnScreen", "boolean", B(o.UseComponentsOnScreen));
    L.Elem(2, "OutputElementsToFiles", "boolean", B(o.OutputElementsToFiles));
    L.Elem(2, "OutputCumulateToFiles", "boolean", B(o.OutputCumulateToFiles));
    L.Close(0, "Options");
}

// The options as the file holds them: the data-file and D-value file names
// only when their "save the name" switches are on.
TOptions OptionsAsSaved() {
    // Works on a copy, so building the lines leaves the current settings as they are. Clearing the
    // names in the settings themselves is left to SaveParametersFile.
    TOptions o = Options;
    if (!o.SaveDataFileNameWithParams) o.DatafileName.clear();
    if (!o.SaveDsFileNameWithParams) o.FileWith_D_Values.clear();
    return o;
}

// Fixes the order of the blocks between the two root lines. The options are passed in because they
// may differ from the global ones, while the other blocks take their values from the global state
// at the moment of the call.
std::vector<std::string> BuildLines(const TOptions& options) {
    TLines L;
    L.Raw("<root>");
    WriteHeader(L);
    WriteFracParam(L, Frac_Param);
    WriteFractionationModels(L);
    WriteMineralModels(L);
    WriteMineralOptions(L);
    WriteDefaultAssemblage(L);
    WriteOptions(L, options);
    L.Raw("</root>");
    return L.Take();
}

}  // namespace

// Gives the text of the file without writing anything or changing Options, so it can be called
// just to see what a save would contain.
std::vector<std::string> ParameterFileLines() { return BuildLines(OptionsAsSaved()); }

// Returns true once the file has been written and closed, and false after an EInOutError, when the
// user has already been shown a message. The caller needn't report that failure again.
bool SaveParametersFile(const std::string& FileName) {
    // All lines are ready before the file is opened, so an exception while building them leaves
    // the file untouched. It also lies outside the try block and goes on to the caller instead of
    // being shown as a disk problem.
    const std::vector<std::string> lines = ParameterFileLines();
    try {
        // The writer is created before the names are cleared below. If its constructor throws,
        // control goes straight to the handler and Options keeps both names.
        TTextFileWriter writer(FileName, TWriteMode::ReplaceViaTemporary);
        // The "save the name" switches also clear the names in the settings.
        if (!Options.SaveDataFileNameWithParams) Options.DatafileName.clear();
        // Clearing here doesn't alter the text being saved, since the lines were already built
        // from a copy with the same two switches applied. It brings the running settings in line
        // with the file.
        if (!Options.SaveDsFileNameWithParams) Options.FileWith_D_Values.clear();
        for (const std::string& line : lines) writer.WriteLine(line);
        // Closing explicitly inside the try block means that an EInOutError raised by the close is
        // reported too, and true is returned only after the close has succeeded.
        writer.Close();
    } catch (const EInOutError&) {
        // Just EInOutError ends up here; other exceptions pass through to the caller. The message
        // includes the file name as it was given.
        WindowLink().ShowLineMessage("An error writing to " + FileName + ". Either the file with this name " +
                                     "is opened in another program, or there is a disk problem. Saving parameters is aborted.");
        return false;
    }
    return true;
}

}  // namespace klv
