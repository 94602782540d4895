#pragma once
// The classification diagrams: a diagram places an analysis as a point on
// two axes (SiO2 against Na2O + K2O, or against K2O, in wt% of the analysis
// normalised to 100) and names it after the first of its fields that holds the
// point. Where the iron split depends on the field (the Middlemost ratios) and
// the point on the split, the search is repeated until the field stays the
// same, five passes at most.
//
// The diagrams are shared objects that keep nothing between calls; one
// classification runs at a time.

#include <string>
#include <string_view>

#include "core/declarations.h"
#include "core/model_base.h"
#include "core/mole_conversions.h"
#include "engine/norm_models.h"

namespace klv {

class TSetOfModels;

// The lists of the classification worker running on this thread, written by
// every Get_Name (no trace element, the volatile O); null outside a
// classification run.
extern thread_local TNormActiveElements* ClassifActiveElements;

inline constexpr std::string_view DiagramName_TAS_Middlemost = "TAS Middlemost 1989";
inline constexpr std::string_view DiagramName_TAS_LeMaitre = "TAS Le Maitre et al. 2002";
inline constexpr std::string_view DiagramName_K2O_LeMaitre = "K2O-SiO2 Le Maitre et al. 2002";
inline constexpr std::string_view DiagramName_K2O_Rickwood = "K2O-SiO2 Rickwood 1989";

// The field search shared by the diagrams.
class TClassifDiagram : public TClassif_DiagramModel {
public:
    // Splits the iron of Melt (atoms) by the diagram iron option of
    // Calc_Param; Middlemost89_ratio is the Fe2O3/FeO weight ratio of the
    // Middlemost option. Error_Mess is written only when the Le Maitre 1976
    // iteration ends without an answer.
    static void SetFeRatio(TAnalysis& Melt, std::string& Error_Mess, double Middlemost89_ratio);

protected:
    TClassifDiagram(std::string_view Name, std::string_view ShortName, bool Default);
    void AddField(std::string Name, double Parameter, std::initializer_list<TXYPoint> Vertices);

    enum class TRatio {
        FieldThroughSetFeRatio,  // Middlemost Get_Name: the field's ratio through SetFeRatio
        FieldDirect,             // Middlemost Get_DoubleParameter: the field's ratio, always applied
        FromMiddlemost,          // the other diagrams: the Middlemost ratio when that option is chosen
    };
    struct TSearch {
        bool Result = false;
        std::string Class;
        std::string Message;
        TAnalysis W;        // the working copy as the search left it
        TXYPoint Point;     // the point of the last pass
        double Parameter = 0.0;
        int Passes = 0;
    };
    // The field search of Composition; KOnly takes K2O alone as y.
    TSearch Search(const TAnalysis& Composition, std::string_view Caller, TRatio Ratio, bool KOnly,
                   bool ResetWhenLost);
    // Get_Name's search: the worker lists set, the outputs filled.
    bool NameSearch(const TAnalysis& Composition, std::string& Composition_Class, std::string& Method_ErrorMessage,
                    TAnalysis& Res_Comp, std::string_view Caller, TRatio Ratio, bool KOnly, bool ResetWhenLost,
                    TSearch& S);
};

// Middlemost (1989), Iron oxidation ratios, norms and the classification of
// volcanic rocks, Chemical Geology 77: the TAS diagram with the Fe2O3/FeO
// weight ratio of each field (Table 1).
class TClassifDaigram_TAS_Middlemost : public TClassifDiagram {
public:
    TClassifDaigram_TAS_Middlemost();
    bool Get_Name(const TAnalysis& Composition, std::string& Composition_Class, std::string& Method_ErrorMessage,
                  TAnalysis& Res_Comp) override;
    bool Get_DoubleParameter(const TAnalysis& Composition, double& Composition_DoubleParameter,
                             std::string& Composition_Class, std::string& Method_ErrorMessage) override;
};

// Le Maitre et al. (2002), Igneous Rocks: A Classification and Glossary of
// Terms, the TAS diagram (Fig. 2.14) with the sodic and potassic varieties,
// the picrite group (Fig. 2.15) and the normative basanite/tephrite and
// trachyte/trachydacite splits.
class TClassifDaigram_TAS_LeMaitre : public TClassifDiagram {
public:
    TClassifDaigram_TAS_LeMaitre();
    bool Get_Name(const TAnalysis& Composition, std::string& Composition_Class, std::string& Method_ErrorMessage,
                  TAnalysis& Res_Comp) override;
};

// Le Maitre et al. (2002): the subalkaline TAS fields with the low-, medium-
// and high-K division of the K2O-SiO2 diagram (Fig. 2.17).
class TClassifDaigram_K2O_SIO2_LeMaitre : public TClassifDiagram {
public:
    TClassifDaigram_K2O_SIO2_LeMaitre();
    bool Get_Name(const TAnalysis& Composition, std::string& Composition_Class, std::string& Method_ErrorMessage,
                  TAnalysis& Res_Comp) override;
};

// Rickwood (1989), Boundary lines within petrologic diagrams which use oxides
// of major and minor elements, Lithos 22: the K2O-SiO2 series and the
// transition bands between them.
class TClassifDaigram_K2O_SIO2_Rickwood : public TClassifDiagram {
public:
    TClassifDaigram_K2O_SIO2_Rickwood();
    bool Get_Name(const TAnalysis& Composition, std::string& Composition_Class, std::string& Method_ErrorMessage,
                  TAnalysis& Res_Comp) override;
};

// Appends the four diagrams to Set in the order of the program's list.
void AddClassifDiagramModels(TSetOfModels& Set);

}  // namespace klv
