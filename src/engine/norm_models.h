#pragma once
// The norm schemes: an analysis in atoms (moles of cation per 100 g of the
// analysis normalised to 100 wt%) recast into a fixed list of normative
// minerals. Minor cations are lumped with their hosts, the minerals are formed
// one after another from what is left, and where silica runs short minerals
// already formed are turned into silica-poorer partners.
//
// TNormScheme holds the steps every scheme shares: the preparation of the
// working copy (active trace elements and volatiles, the Fe2+/Fe3+ split, the
// oxygen and the normalisation), the formation of a result line and the
// developer's cation-balance check after each formation.
//
// The schemes are shared objects that keep their result in themselves: one
// norm is computed at a time (the norm run and the classification run never
// run together).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/declarations.h"
#include "core/model_base.h"
#include "core/mole_conversions.h"

namespace klv {

class TSetOfModels;

// The trace elements (1..43) and volatiles (1..8) of the running norm worker
// that its scheme uses; the schemes read them through NormActiveElements.
struct TNormActiveElements {
    std::vector<int> Traces;
    std::vector<int> Volatiles;
};

// The lists of the norm worker running on this thread; null outside a norm
// run (then no trace element or volatile is copied into a norm).
extern thread_local const TNormActiveElements* NormActiveElements;

// The scheme names.
inline constexpr std::string_view NormName_LeMaitre = "Le Maitre et al. 2002";
inline constexpr std::string_view NormName_KelvatunDefault = "Kelvatun Default";
inline constexpr std::string_view NormName_Verma = "Verma et al. 2003";
inline constexpr std::string_view NormName_Tetrahedron = "Basalt Tetrahedron";

// Fe2O3 and FeO of A (atoms) by Le Maitre (1976) for volcanic or plutonic
// rocks: FeO wt% = total iron as FeO x (a - b SiO2 - c (Na2O + K2O)) of A as
// Normalise leaves it, repeated until FeO moves by less than Fe3accuracy, five
// passes at most. When the passes run out, Message says so and names the ratio
// taken. The norms and the classification diagrams share it.
void SplitIronLeMaitre76(TAnalysis& A, bool Volcanic, const std::function<void(TAnalysis&)>& Normalise,
                         std::string& Message);

// The shared steps of Compute_Norm.
class TNormScheme : public TNORMModel {
protected:
    // The caller text of the oxygen count, the scheme's computation.
    explicit TNormScheme(std::string CallerText) : caller_(std::move(CallerText)) {}

    // Fills the name, formula and result lists (the projection names of the
    // tetrahedron follow its minerals in Names).
    void SetLists(const std::vector<std::string>& Names, const std::vector<std::string>& Formulas, int Minerals);

    // Skeleton steps 1 to 7: reset, working copy of the 12 cations (and the
    // active elements when CopyActive), the Fe2+/Fe3+ split (an abort on a
    // message beginning "The"), the oxygen, the normalisation; Composition and
    // the reference copy become the working copy.
    void Prepare(TAnalysis& Composition, std::string& Method_ErrorMessage, bool CopyActive);

    // The working copy's change of the volatiles before the Fe2+/Fe3+ split.
    virtual void SplitSulfur(TAnalysis&) {}
    // The scheme's oxygen correction after each oxygen count.
    virtual void CorrectOxygen(TAnalysis&) const {}

    void CopyActiveElements();
    void SetNormFeRatio(std::string& Method_ErrorMessage);
    // Recomputes the oxygen (with the correction) and normalises to 100 wt%.
    void Normalise(TAnalysis& A);

    // Mg joins Fe2+ in the working and the reference copies: FeMnMgWeight
    // becomes the atomic weight of the pool (its Fe2+ weighing FeMnWeight) and
    // MgN the pool's Mg share; both stay as they were when the pool is empty.
    void JoinMgToFe2(double FeMnWeight, double& FeMnMgWeight);

    // The line of a mineral: set, add to, and the balance check.
    void Put(int Line, double MolTotal, double Mol);
    void Plus(int Line, double MolTotal, double Mol);
    void LogSumMismatch(std::string_view Label1, std::string_view Label2 = {}, std::string_view Label3 = {});
    // Raises FatalError with Text + the sample name + ". Calculations Aborted.".
    [[noreturn]] void Shortage(std::string_view Text) const;

    TAnalysis Work;  // what is left to allocate (atoms)
    TAnalysis Ref;   // the composition as allocation began
    double SumFormed = 0.0;
    // Whether the balance check counts the active elements.
    bool CountActive = true;
    TMoleConversions Conv;

private:
    std::string caller_;
};

// Le Maitre et al. (2002), Igneous Rocks: A Classification and Glossary of
// Terms, the CIPW-type cation norm (Appendix B), with the accessory,
// carbonate and halide minerals and the Fe-Mg pool of the ferromagnesian
// silicates. The Verma et al. (2003) variant shares the allocation.
class TNORM_LeMaitre02 : public TNormScheme {
public:
    TNORM_LeMaitre02();
    bool Compute_Norm(TAnalysis& Composition, std::string& Method_ErrorMessage) override;

    // Positions of the elements in Trace_Symbols (0 when absent).
    int Ni = 0, Co = 0, Sr = 0, Ba = 0, Rb = 0, V = 0, Zr = 0, Cs = 0, Li = 0;
    // Positions in Volatile_Symbols.
    int H = 0, C = 0, S2 = 0, S6 = 0, Cl = 0, F = 0;
    // Lumped atomic weights.
    double FeMnWeight = 0.0;    // Fe2+ site: Fe2+, Mn, Ni, Co (and V without Fe3+)
    double CaBaSrWeight = 0.0;  // Ca, Ba, Sr
    double KRbWeight = 0.0;     // K, Rb (and Cs in the Verma scheme)
    double Fe3VWeight = 0.0;    // Fe3+, V
    double FeMnMgWeight = 0.0;  // the Fe2+ and Mg pool
    double CrVWeight = 0.0;     // Verma: Cr, V
    double NaLiWeight = 0.0;    // Verma: Na, Li

protected:
    // The Verma et al. 2003 scheme: its lists and its differences.
    struct TVerma {};
    explicit TNORM_LeMaitre02(TVerma);

    void SplitSulfur(TAnalysis& W) override;
    void CorrectOxygen(TAnalysis& A) const override;
    void ResetWeights();
    void LumpMinorCations();
    void Allocate(TAnalysis& Composition);
    void SetMineralWeights();
    // The part of the allocation after the alkali minerals (shared by both schemes).
    void AllocateCaAlTiFeMg();

    bool verma_ = false;
    double resKspr_ = 0, resLeucite_ = 0, resAlbite_ = 0, resSphene_ = 0, resWo_ = 0, resCpx_ = 0;
    // Line numbers resolved once.
    struct TLines {
        int Zircon, Apatite_F, Fluorite, Apatite_H, Apatite, Halite, Thenardite, Pyrite, NaCarbonate, Calcite,
            Magnesite, Siderite, Chromite, Ilmenite, Kspr, Leucite, Kaliophilite, Ksilicate, Albite, Nepheline,
            Acmite, NaSilicate, Anorthite, Corundum, Sphene, Perovskite, Rutile, Magnetite, Hematite, Wollastonite,
            Larnite, Quartz, Cpx, Opx, Olivine, MagnesioWustite;
    } L{};
    void ResolveLines();
};

// Verma et al. (2003), SINCLAS: standard igneous norm and volcanic rock
// classification system, Computers & Geosciences 29: the Le Maitre norm with
// Cs and Li, the sulfur split by S6+/total S, V with Cr, and carbonates of Na
// and Ca only.
class TNORM_Verma2003 : public TNORM_LeMaitre02 {
public:
    TNORM_Verma2003();
};

// The program's own short cation norm: 19 minerals from the major elements,
// with the Kspr, leucite, albite, wollastonite and Cpx silica reserves.
class TNORM_KelvatunDefault : public TNormScheme {
public:
    TNORM_KelvatunDefault();
    bool Compute_Norm(TAnalysis& Composition, std::string& Method_ErrorMessage) override;

    double FeMnWeight = 0.0;
    double FeMnMgWeight = 0.0;

private:
    void SetMineralWeights();
};

// The basalt tetrahedron of Yoder & Tilley (1962) as a cation norm of eight
// components (apatite, chromite-magnetite, ilmenite, jadeite-leucite,
// Ca-Tschermak pyroxene, diopside, olivine, quartz) and its four projections
// into the triangles of the tetrahedron (from diopside, olivine,
// jadeite-leucite and plagioclase).
class TNORM_Tetrahedron : public TNormScheme {
public:
    TNORM_Tetrahedron();
    bool Compute_Norm(TAnalysis& Composition, std::string& Method_ErrorMessage) override;
};

// Appends the four schemes to Set in the order of the program's list.
void AddNormModels(TSetOfModels& Set);

}  // namespace klv
