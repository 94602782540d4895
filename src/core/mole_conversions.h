#pragma once
// Unit conversions of analyses. An analysis is changed in place between
//  - the input form: oxide wt%, H2O and O in wt%, the other volatiles and the
//    traces in ppm (FeO holds all Fe2+, the Fe bound to sulfide S included);
//  - the element form: element wt%, with all oxygen gathered in volatile O;
//  - the atom form: element wt% / atomic weight (moles per 100 g);
//  - cation and melt-component fractions of the published models;
//  - the output (component) form of each phase.
// The converter also normalises to 100 with chosen constituents held fixed,
// counts the oxygen an analysis needs, changes its H2O and CO2 and strips the
// elements a phase's model does not supply.
//
// One instance is shared by every worker and model. Each forward component
// conversion stores its sums, which the paired inverse reads back, so the
// instance is not re-entrant: one calculation runs at a time, and a model
// calls the inverse before another forward conversion of the same family.
//
// Nothing here allocates on the heap except the texts of Convert_to_Components
// when it has something to report.

#include <string>
#include <string_view>

#include "core/declarations.h"

namespace klv {

class TBaseModel;
struct TMineralOptions;
using TSetOfMineralOptions = RArray<TMineralOptions, 1, MineralsNo>;

// Sulfur atoms per cation in the sulfide analogue of each oxide
// (SiS2, TiS2, Al2S3, Fe2S3, FeS, MnS, MgS, CaS, Na2S, K2S, P2S5, Cr2S3).
inline constexpr RArray<double, 1, 12> Sulfur_per_Cation{{2, 2, 1.5, 1.5, 1, 1, 1, 1, 0.5, 0.5, 2.5, 1.5}};

// The options of sum100.
inline constexpr std::string_view Sum100_None = "none";
inline constexpr std::string_view Sum100_Fluid = "fluid";
inline constexpr std::string_view Sum100_Sulfide = "sulfide";
inline constexpr std::string_view Sum100_Zircon = "zircon";
inline constexpr std::string_view Sum100_Apatite = "Apatite";

class TMoleConversions {
public:
    // ---- plain unit conversions --------------------------------------------
    // Element wt% <-> atoms (oxides, traces and all eight volatiles).
    void wt_atom(TAnalysis& Analysis);
    void atom_wt(TAnalysis& Analysis);
    // ppm <-> wt% for the traces and every volatile but O.
    void ppm_wt(TAnalysis& Analysis);
    void wt_ppm(TAnalysis& Analysis);
    // Cation atoms <-> oxide moles (the two-cation oxides halve).
    void atom_mol(TAnalysisNumbers& Elem);
    void mol_atom(TAnalysisNumbers& Elem);
    // Cation atoms to the oxygen atoms of their oxides (sulfide Fe excluded).
    void atom_atomO(TAnalysis& Elem);
    // Cation fractions over the 12 oxides, Fe2 counted without the sulfide Fe.
    void atom_frac(TAnalysis& Elem);
    // atom_wt, sum100 to 100 with no volatile held (Sum100_None), wt_atom: the
    // same numbers, in one pass.
    void Renormalise(TAnalysis& Elem);
    // The same for the cations alone, Sulfide being the melt's S- (atoms).
    void atom_frac(TAnalysisNumbers& Elem, double Sulfide);
    void frac_atom(TAnalysis& Elem);

    // Sum of every value (oxides, all volatiles, traces).
    double getSum(const TAnalysis& Analysis) const;

    // ---- normalisation -------------------------------------------------------
    // Element wt% normalised to 100 with the constituent of the option held
    // fixed ("none", "fluid", "sulfide", "zircon", "Apatite"); delta is the held
    // weight. Returns the total before normalisation. A total that is not
    // positive, or another option text, changes nothing.
    double sum100(TAnalysis& Analysis, std::string_view WhichVolatile, double delta, std::string_view option);

    // ---- melt-component schemes (atom form; each forward call stores its sums)
    // Network formers and modifiers. Raises FatalError (ErrorMessage set) on a
    // negative reduced Al or a negative modifier sum.
    void at_fr_aris(TAnalysis& Elem, std::string_view model_name);
    // The same on the oxides alone, with the melt's sulfide S given.
    void at_fr_aris(TAnalysisNumbers& Elem, double Sulfide, std::string_view model_name);
    void fr_at_aris(TAnalysis& Elem);
    // Weaver & Langmuir 1990 components.
    void at_fr_wl(TAnalysis& Elem);
    void fr_at_wl(TAnalysis& Elem);
    // Drake 1976 plagioclase components.
    void at_fr_pl_Dr(TAnalysisNumbers& Elem);
    void fr_at_pl_Dr(TAnalysisNumbers& Elem);
    // Plagioclase formers and modifiers. Raises FatalError on a negative reduced Al.
    void at_fr_pl_Aris(TAnalysis& Elem, std::string_view model_name);
    void at_fr_pl_Aris(TAnalysisNumbers& Elem, double Sulfide, std::string_view model_name);
    void fr_at_pl_Aris(TAnalysis& Elem);
    void at_fr_p962_Aris(TAnalysisNumbers& Elem);
    void fr_at_p962_Aris(TAnalysisNumbers& Elem);
    // Gaetani & Watson 2002 olivine components (no inverse).
    void at_fr_ol_Gaet(TAnalysis& Elem);

    // ---- forms of whole analyses ------------------------------------------
    // Input form to element form.
    void Convert_to_Elements(TAnalysis& Analysis);
    // Atom form to the output form of phase Phase1 ("Magma" and "NORM_Verma2003"
    // are accepted besides the phase names). Returns a report text, empty when
    // all went well. For "Magma", the part of the S+ that the fluid carries as
    // SO2 counts with two O: that of the crystallisation run in progress (none
    // outside such a run), or S4_in_Magma when given.
    std::string Convert_to_Components(TAnalysis& Analysis, std::string_view Phase1);
    std::string Convert_to_Components(TAnalysis& Analysis, std::string_view Phase1, double S4_in_Magma);
    // Every entry of the assemblage under its own phase; the non-empty texts,
    // each followed by ". ".
    std::string Convert_to_Components(TAssemblage& Assemblage);

    // ---- oxygen -----------------------------------------------------------------
    // The oxygen atoms the analysis (atom form) needs as phase Phase_No (0..17,
    // 0 counted as 1). When changeO, the count replaces volatile O.
    double Calculate_O_atomic(TAnalysis& Analysis, std::string_view caller, int Phase_No, bool changeO);
    // The mass of the H2O- and CO2-free analysis that holds eight oxygen atoms;
    // 0 for an analysis without oxygen.
    double getFW8_O(const TAnalysis& Analysis);

    // Fractions over every element but O, and back (only the ratios matter).
    void Atom_Frac_all(TAnalysis& Analysis, int Phase_No);
    void Frac_Atom_all(TAnalysis& Analysis, int Phase_No);

    // ---- H2O and CO2 (atom form) -----------------------------------------------
    // H atoms available for H2O: without the CH4 hydrogen and, for "Fluid",
    // without the H2S hydrogen.
    double getH_for_H2O(const TAnalysis& Analysis, std::string_view phase) const;
    void changeH2Ocontent(double new_H_atom, TAnalysis& Analysis, std::string_view phase_Name);
    void changeCO2content(double new_C_atom, TAnalysis& Analysis);

    // ---- trace removal -----------------------------------------------------------
    // Removes from a composition (atom form) of phase MinNum (1..17) the selected
    // traces and volatiles that its model does not supply (mode "All") or that
    // take their partitioning from a D value (mode "Kd"), recomputes its oxygen
    // and renormalises it.
    void RemoveTracesFromComposition(const TBaseModel& Model, const TSetOfMineralOptions& Mineral_Options,
                                     TAnalysis& Composition, int MinNum, std::string_view mode);

private:
    double SumAtom = 0.0;
    double SumNf = 0.0, SumNm = 0.0;
    double SumWL = 0.0;
    double SumNfPl = 0.0, SumNmPl = 0.0;
    double SumGaet = 0.0;
};

}  // namespace klv
