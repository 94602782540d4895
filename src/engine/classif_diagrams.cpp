/*
 * Names a volcanic rock by turning its analysis into a point in wt% and taking the first polygon
 * that holds it. Search does the main work: it normalises a working copy, finds a field, splits
 * the iron and repeats, because a new split changes the oxygen and with it the point. NameSearch
 * wraps Search for the Get_Name methods, and the two Le Maitre diagrams then refine the field name
 * from the working copy the search leaves behind. Under the Middlemost iron option the other
 * diagrams get their ratio from the Middlemost diagram, found by name in ClassifDiagramModels,
 * through Get_DoubleParameter.
 */
#include "engine/classif_diagrams.h"

#include <limits>

#include "core/assemblage.h"
#include "core/geometry.h"
#include "core/program_state.h"

namespace klv {

// TClassifThread::Execute points this at a list on its own stack and resets it to null on the way
// out, so the pointer is valid only during that call. Being thread_local, it has to be set on the
// same thread that calls Get_Name; where it is null, NameSearch skips the lists.
thread_local TNormActiveElements* ClassifActiveElements = nullptr;

namespace {

constexpr double wO = Oxygen_AtWt;
// Oxide weight per cation (SiO2 60.09, FeO 71.85, Fe2O3 79.85 per Fe, ...).
constexpr double w(int cation) { return Cation_AtWt[cation] + wO * Oxygen_per_Cation[cation]; }
// Both weights are per single iron atom, so MFeO15 / MFeO (about 1.111) converts between weight
// and atom ratios with no extra factor of two for Fe2O3.
constexpr double MFeO = w(oFeO);
constexpr double MFeO15 = w(oFe2O3);

// Stands in TSearch::Message for "no field found". Search compares Message both with this text and
// with field names, so no field may be called "none".
const std::string NoneText = "none";

// Oxygen and normalisation to 100 wt% of an analysis in atoms.
void NormaliseAtoms(TAnalysis& A, std::string_view Caller) {
    // The order matters: oxygen is derived from the cations in atoms, the scaling to 100 is done
    // in weights, and the last call goes back to atoms, the unit in which the iron split and the
    // point calculation read the values.
    TMoleConversions conv;
    conv.Calculate_O_atomic(A, Caller, 0, true);
    conv.atom_wt(A);
    conv.sum100(A, "N/A", 0, Sum100_None);
    conv.wt_atom(A);
}

// Fe2O3 and FeO of Melt (atoms) set to the Fe2O3/FeO weight ratio.
void ApplyMiddlemostRatio(TAnalysis& Melt, double Ratio) {
    double& FeO = Melt.Val[oFeO];
    double& Fe2O3 = Melt.Val[oFe2O3];
    // The total is taken before either value is overwritten, and FeO is later set to the
    // remainder, so the number of iron atoms is unchanged.
    const double T = FeO + Fe2O3;
    // Solves the weight ratio for atoms. With Ratio 0.2 and T = 1 the divisor is 5 * 1.111 + 1 =
    // 6.557, giving Fe2O3 = 0.1525 and FeO = 0.8475; by weight that is 12.18 to 60.89, which is
    // 0.2 again.
    Fe2O3 = T / ((1 / Ratio) * MFeO15 / MFeO + 1);
    FeO = T - Fe2O3;
}

// Gives null when the model set does not exist or the entry found is not a classification diagram.
// Search turns null into a failed result with its own message, so callers must test for it.
TClassif_DiagramModel* MiddlemostDiagram() {
    if (!ClassifDiagramModels) return nullptr;
    return dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->getByName(DiagramName_TAS_Middlemost));
}

}  // namespace

// ---- framework -----------------------------------------------------------------------------

TClassifDiagram::TClassifDiagram(std::string_view Name, std::string_view ShortName, bool Default) {
    name = Name;
    nameShort = ShortName;
    inUseDefault = Default;
}

// The order of the calls is part of the diagram: Search stops at the first field that accepts the
// point, so where two polygons both accept a point the one added earlier wins.
void TClassifDiagram::AddField(std::string Name, double Parameter, std::initializer_list<TXYPoint> Vertices) {
    Diagram.push_back(TDiagram_field{std::move(Name), TPolygon(Vertices), Parameter});
}

// The options are tested from top to bottom and the first one that is set decides, whatever the
// later flags say; with none set the iron stays as it is. The values are atoms, so iron moves
// between the two oxides one for one, and oxygen is out of date until the next NormaliseAtoms.
void TClassifDiagram::SetFeRatio(TAnalysis& Melt, std::string& Error_Mess, double Middlemost89_ratio) {
    const TClassifDiagram_Parameters& p = Calc_Param.ClassifDiagram;
    double& FeO = Melt.Val[oFeO];
    double& Fe2O3 = Melt.Val[oFe2O3];
    if (p.ClDg_Fe_ratio) {
        const double T = FeO + Fe2O3;
        // The constant is the Fe3+ share of all iron atoms, not a weight ratio: with T = 0.10 and
        // a constant of 0.15, Fe2O3 becomes 0.015 and FeO 0.085.
        Fe2O3 = T * p.ClDg_Fe3_FeTot_const;
        FeO = T - Fe2O3;
    } else if (p.ClDg_fe3_0) {
        FeO += Fe2O3;
        Fe2O3 = 0;
    } else if (p.ClDg_fe3_separate) {
        // as analysed
    } else if (p.ClDg_fe3_Middlemost89) {
        ApplyMiddlemostRatio(Melt, Middlemost89_ratio);
    } else if (p.ClDg_fe3_LeMaitre76_v || p.ClDg_fe3_LeMaitre76_p) {
        // The v flag selects the variant, so it wins if both flags are set. The normalisation is
        // handed over as a function so that the iteration uses the same steps as Search.
        SplitIronLeMaitre76(
            Melt, p.ClDg_fe3_LeMaitre76_v,
            [](TAnalysis& A) { NormaliseAtoms(A, "Classif_DiagramModel.SetFeRatio"); }, Error_Mess);
    }
}

// Each pass normalises, places the point, takes a field and splits the iron; two passes in a row
// must agree on the field name. If pass 1 finds Basalt and pass 2 finds it again, the search ends
// with Passes = 2, so an agreed answer takes at least two passes. W is left with the last split
// applied after its last normalisation in the loop.
TClassifDiagram::TSearch TClassifDiagram::Search(const TAnalysis& Composition, std::string_view Caller,
                                                 TRatio Ratio, bool KOnly, bool ResetWhenLost) {
    TSearch s;
    s.Message = NoneText;
    s.Result = true;
    s.W = NewAnalysis("", "");
    // Only the major element values are copied, so the caller's analysis stays untouched, and its
    // name, traces and volatiles do not reach the result.
    for (int i = 1; i <= ElementsNo; ++i) s.W.Val[i] = Composition.Val[i];
    bool ratioFailed = false;
    std::string ratioMessage;
    for (;;) {
        NormaliseAtoms(s.W, Caller);
        const double K2O = s.W.Val[oK2O] * w(oK2O);
        // Atoms times oxide weight gives wt% of the normalised analysis. Val is in atoms here, so
        // leaving out w() would put the point on the wrong scale.
        s.Point = TXYPoint{s.W.Val[oSiO2] * w(oSiO2), KOnly ? K2O : s.W.Val[oNa2O] * w(oNa2O) + K2O};
        const TDiagram_field* taken = nullptr;
        for (const TDiagram_field& field : Diagram) {
            // From the second pass on, Message holds the field name of the pass before, for the
            // comparison at the end of the loop. It is set before the polygon test so that it also
            // holds that name when the point has left all the fields.
            if (s.Passes > 0) s.Message = s.Class;
            if (!PointInPolygon(s.Point, field.Coordinates)) continue;
            double r = field.Parameter_Double;
            if (Ratio == TRatio::FieldDirect) {
                ApplyMiddlemostRatio(s.W, r);
                s.Parameter = r;
            } else {
                if (Ratio == TRatio::FromMiddlemost) {
                    // The field's own parameter is dropped here, which is why the diagrams using
                    // this mode can store infinity in it. Zero is harmless, because SetFeRatio
                    // reads the ratio only under the Middlemost option, and then it is replaced
                    // below.
                    r = 0;
                    if (Calc_Param.ClassifDiagram.ClDg_fe3_Middlemost89) {
                        TClassif_DiagramModel* middlemost = MiddlemostDiagram();
                        std::string cls, message;
                        // The lookup runs a complete search of its own on a copy of W, so W is not
                        // changed by it. It always applies the field ratios directly and so does
                        // not come back to this branch.
                        const bool ok = middlemost != nullptr &&
                                        middlemost->Get_DoubleParameter(s.W, r, cls, message);
                        if (!ok) {
                            ratioFailed = true;
                            ratioMessage = middlemost != nullptr
                                               ? message
                                               : "The composition is outside the diagram " +
                                                     std::string(DiagramName_TAS_Middlemost);
                            // Leaves only the field loop; ratioFailed then ends the outer loop
                            // before the missing field is taken for a point outside the diagram.
                            break;
                        }
                    }
                }
                // An error text from the Le Maitre 1976 split goes into Message, where it replaces
                // the previous field name. The comparison below then finds no match and another
                // pass follows, up to the limit.
                SetFeRatio(s.W, s.Message, r);
            }
            s.Class = field.name;
            taken = &field;
            break;
        }
        if (ratioFailed) break;
        if (taken == nullptr) {
            // Decides what happens when a later pass falls outside all fields. Say pass 1 gave
            // Basalt and pass 2 nothing: with the reset the search fails, although Class still
            // reads Basalt; without it Message holds "Basalt" and the search succeeds with that
            // earlier field.
            if (ResetWhenLost && s.Passes > 0) s.Message = NoneText;
            break;
        }
        ++s.Passes;
        // The cap is needed because the point can swing between two fields whose ratios push it
        // back and forth across their border.
        if (s.Message == taken->name || s.Passes == 5) break;
    }
    if (ratioFailed) {
        s.Result = false;
        s.Message = ratioMessage;
    } else if (s.Message == NoneText) {
        s.Result = false;
        s.Message = "The composition is outside the diagram " + name;
    } else if (s.Passes == 5) {
        // Reaching the cap still counts as success: Result stays true, Class is the last field,
        // and the message serves as a note to the user.
        s.Message = "Could not determine the rock field in the diagram " + name + ". The chosen field is " + s.Class;
    } else {
        s.Message.clear();
    }
    return s;
}

// Class and message are handed out on failure too, so a caller must go by the return value and not
// by a non-empty class. Res_Comp is written only on success and otherwise keeps what the caller
// put there.
bool TClassifDiagram::NameSearch(const TAnalysis& Composition, std::string& Composition_Class,
                                 std::string& Method_ErrorMessage, TAnalysis& Res_Comp, std::string_view Caller,
                                 TRatio Ratio, bool KOnly, bool ResetWhenLost, TSearch& S) {
    if (ClassifActiveElements != nullptr) {
        ClassifActiveElements->Traces.clear();
        ClassifActiveElements->Volatiles.assign(1, vO);
    }
    S = Search(Composition, Caller, Ratio, KOnly, ResetWhenLost);
    Composition_Class = S.Class;
    Method_ErrorMessage = S.Message;
    if (S.Result) Res_Comp = S.W;
    return S.Result;
}

// ---- TAS Middlemost 1989 ----------------------------------------------------------------------

TClassifDaigram_TAS_Middlemost::TClassifDaigram_TAS_Middlemost()
    : TClassifDiagram(DiagramName_TAS_Middlemost, "TAS_M89 ", false) {
    // field, Fe2O3/FeO by weight, vertices (SiO2, Na2O + K2O)
    AddField("Basalt", 0.2, {{44.92, 0}, {44.92, 5.03}, {51.96, 5.03}, {51.96, 0}});
    AddField("Picrobasalt", 0.15, {{40.85, 0}, {40.85, 3}, {44.92, 3}, {44.92, 0}});
    // The foidite area is cut into parts with different ratios, and the ratio is in the name for a
    // reason: Search compares names, so equal names would end the passes while the ratio was still
    // changing.
    AddField("Foidite-0.15", 0.15, {{37, 0}, {37, 3}, {40.85, 3}, {40.85, 0}});
    AddField("Foidite-0.2", 0.2, {{37, 3}, {37, 7}, {40.85, 7}, {40.85, 3}});
    AddField("Foidite-0.3", 0.3, {{37, 7}, {37, 10}, {45.81, 10}, {44.92, 9.47}, {40.85, 7}});
    AddField("Basanite", 0.2, {{40.85, 3}, {40.85, 5.9}, {46.61, 5.9}, {44.92, 5.03}, {44.92, 3}});
    AddField("Tephrite", 0.3, {{40.85, 5.9}, {40.85, 7}, {44.92, 9.47}, {49.27, 7.32}, {46.61, 5.9}});
    AddField("Trachybasalt", 0.3, {{44.92, 5.03}, {46.61, 5.9}, {49.27, 7.32}, {51.96, 5.03}});
    AddField("Basaltic Andesite", 0.3, {{51.96, 0}, {51.96, 5.03}, {56.84, 5.93}, {56.84, 0}});
    AddField("Andesite", 0.35, {{56.84, 0}, {56.84, 5.93}, {63.01, 7.08}, {63.01, 0}});
    AddField("Dacite", 0.4, {{63.01, 0}, {63.01, 7.08}, {68.97, 8.18}, {77.11, 0}});
    AddField("Basaltic Trachyandesite", 0.35, {{51.96, 5.03}, {49.27, 7.32}, {52.9, 9.26}, {56.84, 5.93}});
    AddField("Trachyandesite", 0.4, {{56.84, 5.93}, {52.9, 9.26}, {57.48, 11.7}, {63.01, 7.08}});
    AddField("Phonotephrite", 0.35, {{49.27, 7.32}, {44.92, 9.47}, {45.81, 10}, {48.32, 11.52}, {52.9, 9.26}});
    AddField("Tephriphonolite", 0.4, {{52.9, 9.26}, {48.32, 11.52}, {52.44, 14.01}, {57.48, 11.7}});
    // A limit of 100 leaves the field open towards high alkalis. The fields begin at 37 wt% SiO2,
    // so a poorer composition is reported as outside the diagram.
    AddField("Foidite-0.4", 0.4,
             {{37, 10}, {37, 100}, {48.85, 100}, {48.85, 15.66}, {52.44, 14.01}, {48.32, 11.52}, {45.81, 10}});
    AddField("Phonolite", 0.5,
             {{48.85, 15.66}, {48.85, 100}, {63.33, 100}, {63.33, 14.83}, {57.48, 11.7}, {52.44, 14.01}});
    AddField("Trachyte", 0.5,
             {{63.01, 7.08}, {57.48, 11.7}, {63.33, 14.83}, {63.33, 100}, {68.97, 100}, {68.97, 8.18}});
    AddField("Rhyolite", 0.5, {{68.97, 8.18}, {68.97, 100}, {100, 100}, {100, 0}, {77.11, 0}});
}

bool TClassifDaigram_TAS_Middlemost::Get_Name(const TAnalysis& Composition, std::string& Composition_Class,
                                              std::string& Method_ErrorMessage, TAnalysis& Res_Comp) {
    TSearch s;
    // The ratio passes through SetFeRatio, so the field's value is used only under the Middlemost
    // option; other options split the iron their own way. A point lost on a later pass is a
    // failure here.
    return NameSearch(Composition, Composition_Class, Method_ErrorMessage, Res_Comp,
                      "TClassifDaigram_TAS_Middlemost.Get_Name", TRatio::FieldThroughSetFeRatio, false, true, s);
}

bool TClassifDaigram_TAS_Middlemost::Get_DoubleParameter(const TAnalysis& Composition,
                                                         double& Composition_DoubleParameter,
                                                         std::string& Composition_Class,
                                                         std::string& Method_ErrorMessage) {
    // Calls Search and not NameSearch, so a lookup made from another diagram does not touch the
    // worker lists. A point lost after the first pass keeps the ratio of its last field.
    const TSearch s =
        Search(Composition, "TClassifDaigram_TAS_Middlemost.Get_DoubleParameter", TRatio::FieldDirect, false, false);
    Composition_Class = s.Class;
    Method_ErrorMessage = s.Message;
    // Infinity marks "no ratio", so the value may be used only when the method returns true.
    Composition_DoubleParameter = s.Result ? s.Parameter : std::numeric_limits<double>::infinity();
    return s.Result;
}

// ---- TAS Le Maitre et al. 2002 ----------------------------------------------------------------

namespace {

// Placeholder for fields that have no iron ratio. Search does not apply it, since these diagrams
// use TRatio::FromMiddlemost.
constexpr double Inf = std::numeric_limits<double>::infinity();

}  // namespace

TClassifDaigram_TAS_LeMaitre::TClassifDaigram_TAS_LeMaitre()
    : TClassifDiagram(DiagramName_TAS_LeMaitre, "TAS_L02 ", true) {
    // field, vertices (SiO2, Na2O + K2O)
    AddField("Basalt", Inf, {{45, 0}, {45, 5}, {52, 5}, {52, 0}});
    AddField("Picrobasalt", Inf, {{41, 0}, {41, 3}, {45, 3}, {45, 0}});
    AddField("Foidite", Inf,
             {{35, 0}, {35, 100}, {49, 100}, {49, 15.5}, {52.5, 14}, {48.4, 11.5}, {45, 9.4}, {41, 7}, {41, 0}});
    AddField("Basanite-Tephrite", Inf, {{41, 3}, {41, 7}, {45, 9.4}, {49.4, 7.3}, {45, 5}, {45, 3}});
    AddField("Trachybasalt", Inf, {{45, 5}, {49.4, 7.3}, {52, 5}});
    AddField("Basaltic Andesite", Inf, {{52, 0}, {52, 5}, {57, 5.9}, {57, 0}});
    AddField("Andesite", Inf, {{57, 0}, {57, 5.9}, {63, 7}, {63, 0}});
    AddField("Dacite", Inf, {{63, 0}, {63, 7}, {69, 8}, {77, 0}});
    AddField("Basaltic Trachyandesite", Inf, {{52, 5}, {49.4, 7.3}, {53, 9.3}, {57, 5.9}});
    AddField("Trachyandesite", Inf, {{57, 5.9}, {53, 9.3}, {57.6, 11.7}, {63, 7}});
    AddField("Phonotephrite", Inf, {{49.4, 7.3}, {45, 9.4}, {48.4, 11.5}, {53, 9.3}});
    AddField("Tephriphonolite", Inf, {{53, 9.3}, {48.4, 11.5}, {52.5, 14}, {57.6, 11.7}});
    AddField("Phonolite", Inf, {{49, 15.5}, {49, 100}, {61, 100}, {61, 13.5}, {57.6, 11.7}, {52.5, 14}});
    AddField("Trachyte-Trachydacite", Inf, {{63, 7}, {57.6, 11.7}, {61, 13.5}, {61, 100}, {69, 100}, {69, 8}});
    AddField("Rhyolite", Inf, {{69, 8}, {69, 100}, {100, 100}, {100, 0}, {77, 0}});
}

bool TClassifDaigram_TAS_LeMaitre::Get_Name(const TAnalysis& Composition, std::string& Composition_Class,
                                            std::string& Method_ErrorMessage, TAnalysis& Res_Comp) {
    TSearch s;
    if (!NameSearch(Composition, Composition_Class, Method_ErrorMessage, Res_Comp,
                    "TClassifDaigram_TAS_LeMaitre.Get_Name", TRatio::FromMiddlemost, false, false, s))
        return false;
    // The working copy is in atoms, so each oxide is multiplied back to wt% before it is compared
    // with the limits below.
    const double Na2O = s.W.Val[oNa2O] * w(oNa2O);
    const double K2O = s.W.Val[oK2O] * w(oK2O);
    const double MgO = s.W.Val[oMgO] * w(oMgO);
    const double TiO2 = s.W.Val[oTiO2] * w(oTiO2);
    const double alkalis = Na2O + K2O;
    std::string& c = Composition_Class;
    if (c == "Trachyandesite") {
        // The sodic name needs Na2O to exceed K2O by at least 2 wt%. With Na2O = 5 the limit is 3:
        // K2O of 2.5 gives Benmoreite, 3.5 gives Latite.
        c = K2O <= Na2O - 2 ? "Trachyandesite - Benmoreite" : "Trachyandesite - Latite";
    } else if (c == "Basaltic Trachyandesite") {
        c = K2O <= Na2O - 2 ? "Basaltic Trachyandesite - Mugearite" : "Basaltic Trachyandesite - Shoshonite";
    } else if (c == "Trachybasalt") {
        c = K2O <= Na2O - 2 ? "Trachybasalt - Hawaiite" : "Potassic Trachybasalt";
    } else if (c == "Foidite" || c == "Picrobasalt" || c == "Basalt") {
        // The inner test narrows the outer one. MgO 20 with alkalis 2.5 stays Picrite; with
        // alkalis 1.5 it becomes Komatiite at TiO2 0.5 and Meimechite at TiO2 1.5.
        if (alkalis < 3 && MgO > 12) {
            c = "Picrite";
            if (MgO > 18 && alkalis < 2) c = TiO2 > 1 ? "Meimechite" : "Komatiite";
        }
    } else if (c == "Basanite-Tephrite" || c == "Trachyte-Trachydacite") {
        auto* norm = NORMModels ? dynamic_cast<TNORMModel*>(NORMModels->getByName(NormName_LeMaitre)) : nullptr;
        // Without the norm, or when it cannot be computed, the combined field name stands and the
        // call still succeeds.
        if (norm == nullptr) return true;
        // The norm starts from the caller's composition, not from the working copy with its iron
        // already split. Its results are then read from the shared norm model, so no other norm
        // may run on that model in between.
        TAnalysis copy = Composition;
        copy.Name = "Clsf" + Composition.Name;
        std::string scratch;
        if (norm->Compute_Norm(copy, scratch)) {
            if (c == "Basanite-Tephrite") {
                c = norm->Line("Olivine").Wt >= 10 ? "Basanite" : "Tephrite";
            } else {
                const double qz = norm->Line("Quartz").Wt;
                const double sum = qz + norm->Line("Albite").Wt + norm->Line("Kspr").Wt + norm->Line("Anorthite").Wt;
                // Quartz as a percentage of quartz plus feldspars. Quartz 15 with 40 of feldspar
                // gives 27.3, a Trachydacite; 10 with 40 gives exactly 20, still Trachyte. A zero
                // sum counts as 0 and so gives Trachyte.
                const double q = sum != 0 ? qz * 100 / sum : 0.0;
                c = q > 20 ? "Trachydacite" : "Trachyte";
            }
        }
    }
    return true;
}

// ---- K2O-SiO2 Le Maitre et al. 2002 -----------------------------------------------------------

namespace {

// The lines of the low-, medium- and high-K division, (SiO2, K2O) in wt%:
// upper line, then lower line.
struct TKLines {
    TXYPoint Upper1, Upper2, Lower1, Lower2;
};
// Two points fix each line, and Get_Name extends the lines beyond 48 and 68 wt% SiO2 to the whole
// range of the fields.
constexpr TKLines KDivision{{48, 1.2}, {68, 2.9}, {48, 0.3}, {68, 1.2}};

}  // namespace

TClassifDaigram_K2O_SIO2_LeMaitre::TClassifDaigram_K2O_SIO2_LeMaitre()
    : TClassifDiagram(DiagramName_K2O_LeMaitre, "KSi_L02 ", false) {
    // These polygons are in SiO2 against Na2O + K2O, so the rock name comes from total alkalis and
    // K2O alone only adds the suffix. Alkali-rich compositions lie in none of them and fail.
    AddField("Basalt", Inf, {{45, 0}, {45, 5}, {52, 5}, {52, 0}});
    AddField("Basaltic Andesite", Inf, {{52, 0}, {52, 5}, {57, 5.9}, {57, 0}});
    AddField("Andesite", Inf, {{57, 0}, {57, 5.9}, {63, 7}, {63, 0}});
    AddField("Dacite", Inf, {{63, 0}, {63, 7}, {69, 8}, {77, 0}});
    AddField("Rhyolite", Inf, {{69, 8}, {69, 100}, {100, 100}, {100, 0}, {77, 0}});
}

bool TClassifDaigram_K2O_SIO2_LeMaitre::Get_Name(const TAnalysis& Composition, std::string& Composition_Class,
                                                 std::string& Method_ErrorMessage, TAnalysis& Res_Comp) {
    TSearch s;
    if (!NameSearch(Composition, Composition_Class, Method_ErrorMessage, Res_Comp,
                    "TClassifDaigram_K2O_SIO2_LeMaitre.Get_Name", TRatio::FromMiddlemost, false, false, s))
        return false;
    double upperSlope, upperIntercept, lowerSlope, lowerIntercept;
    LineThroughPoints(KDivision.Upper1, KDivision.Upper2, upperSlope, upperIntercept);
    LineThroughPoints(KDivision.Lower1, KDivision.Lower2, lowerSlope, lowerIntercept);
    const double K2O = s.W.Val[oK2O] * w(oK2O);
    const double x = s.Point.x;
    // At SiO2 = 58 the lines lie at 0.75 and 2.05 wt% K2O, so 0.5 is low-K, 1.5 medium-K and 2.5
    // high-K. The comparisons are strict: a point on a line belongs to the higher group.
    if (lowerSlope * x + lowerIntercept > K2O)
        Composition_Class += " - low-K";
    else if (upperSlope * x + upperIntercept > K2O)
        Composition_Class += " - medium-K";
    else
        Composition_Class += " - high-K";
    return true;
}

// ---- K2O-SiO2 Rickwood 1989 -------------------------------------------------------------------

TClassifDaigram_K2O_SIO2_Rickwood::TClassifDaigram_K2O_SIO2_Rickwood()
    : TClassifDiagram(DiagramName_K2O_Rickwood, "KSi_R89 ", false) {
    // field, vertices (SiO2, K2O)
    AddField("Shoshonite Series", Inf,
             {{45, 1.38}, {45, 5.5}, {75, 5.5}, {70, 5.1}, {63, 4.2}, {56, 3.3}, {48, 1.7}});
    // Neighbouring fields repeat the same border vertices; changing one without the other would
    // open a gap or an overlap. At SiO2 = 56 this band runs from 2.98 to 3.3 wt% K2O.
    AddField("Shoshonite / High-K Series", Inf,
             {{45, 1.37}, {45, 1.38}, {48, 1.7}, {56, 3.3}, {63, 4.2}, {70, 5.1}, {75, 5.5}, {75, 5}, {70, 4.61},
              {63, 3.87}, {56, 2.98}, {48, 1.6}});
    AddField("High-K Series", Inf,
             {{45, 0.98}, {45, 1.37}, {48, 1.6}, {56, 2.98}, {63, 3.87}, {70, 4.61}, {75, 5}, {75, 3.43}, {70, 3.1},
              {63, 2.48}, {52, 1.5}, {49, 1.28}});
    AddField("High-K / Calc-alkaline Series", Inf,
             {{45, 0.92}, {45, 0.98}, {49, 1.28}, {52, 1.5}, {63, 2.48}, {70, 3.1}, {75, 3.43}, {75, 3.25},
              {70, 2.86}, {63, 2.32}, {52, 1.35}, {49, 1.1}});
    AddField("Calc-alkaline Series", Inf,
             {{45, 0.2}, {45, 0.92}, {49, 1.1}, {52, 1.35}, {63, 2.32}, {70, 2.86}, {75, 3.25}, {75, 1.51},
              {70, 1.38}, {61, 0.97}, {48, 0.41}});
    AddField("Calc-alkaline / Low-K Series", Inf,
             {{45, 0.15}, {45, 0.2}, {48, 0.41}, {61, 0.97}, {70, 1.38}, {75, 1.51}, {75, 1.44}, {70, 1.23},
              {61, 0.8}, {48, 0.3}});
    AddField("Low-K Series", Inf, {{45, 0}, {45, 0.15}, {48, 0.3}, {61, 0.8}, {70, 1.23}, {75, 1.44}, {75, 0}});
}

bool TClassifDaigram_K2O_SIO2_Rickwood::Get_Name(const TAnalysis& Composition, std::string& Composition_Class,
                                                 std::string& Method_ErrorMessage, TAnalysis& Res_Comp) {
    TSearch s;
    // KOnly is true because the y axis here is K2O alone. The fields cover 45 to 75 wt% SiO2, and
    // a point outside them on the first pass is an error.
    return NameSearch(Composition, Composition_Class, Method_ErrorMessage, Res_Comp,
                      "TClassifDaigram_K2O_SIO2_Rickwood.Get_Name", TRatio::FromMiddlemost, true, false, s);
}

// Search finds the Middlemost diagram by name, so that entry has to be in the set behind
// ClassifDiagramModels for the Middlemost iron option to work in the other three.
void AddClassifDiagramModels(TSetOfModels& Set) {
    Set.emplace<TClassifDaigram_TAS_Middlemost>();
    Set.emplace<TClassifDaigram_TAS_LeMaitre>();
    Set.emplace<TClassifDaigram_K2O_SIO2_LeMaitre>();
    Set.emplace<TClassifDaigram_K2O_SIO2_Rickwood>();
}

}  // namespace klv
