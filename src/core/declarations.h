/*
 * Defines the numbering on which the rest depends: an oxide, volatile, trace or phase is an
 * integer, and the tables below are parallel arrays read with that integer. The records TAnalysis
 * and TAssemblage hold values under the same numbers, an assemblage being a list of analyses plus
 * its conditions. Order is therefore part of the meaning, and moving an entry in one table means
 * moving it in the enum and in the other tables as well. Indexing goes through RArray, so a number
 * outside a table raises ERangeError.
 */
#pragma once
// The chemistry vocabulary shared by the whole program: the fixed numbering of
// the 12 major oxides, 8 volatiles, 43 trace elements and 18 phases, their name,
// label and weight tables, the analysis and assemblage records and the fixed texts.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/checked_array.h"

namespace klv {

// The tables below spell their bounds as plain 12, 43, 8 and 17, so a changed count needs the
// tables changed too; otherwise loops up to the count run into range errors.
constexpr int ElementsNo = 12;
constexpr int TracesNo = 43;
constexpr int VolatilesNo = 8;
// Counts the phases other than the melt, which is phase 0; loops over minerals start at 1.
constexpr int MineralsNo = 17;
constexpr int MaxPressureSteps = 5;

// Model element numbers 1..51: traces 1..43, then volatiles 44..51.
constexpr int ModelElementsNo = TracesNo + VolatilesNo;
// Full element numbers 1..63: oxides 1..12, traces 13..55, volatiles 56..63.
constexpr int FullElementsNo = ElementsNo + TracesNo + VolatilesNo;

constexpr int ModelElementOfTrace(int t) { return t; }
// H, volatile 1, becomes 44 and F, volatile 8, becomes 51. The argument is not checked.
constexpr int ModelElementOfVolatile(int v) { return TracesNo + v; }
constexpr int FullElementOfOxide(int i) { return i; }
constexpr int FullElementOfTrace(int t) { return ElementsNo + t; }
// Volatile 1 becomes 12 + 43 + 1 = 56, volatile 8 becomes 63.
constexpr int FullElementOfVolatile(int v) { return ElementsNo + TracesNo + v; }

// Volatile numbers.
enum VolatileIndex : int { vH = 1, vCplus = 2, vSminus = 3, vSplus = 4, vCl = 5, vO = 6, vCminus = 7, vF = 8 };
// Oxide numbers.
enum OxideIndex : int {
    // Counts up from 1, so oFeO is 5 and oCr2O3 is 12, the positions in Oxide_Names.
    oSiO2 = 1, oTiO2, oAl2O3, oFe2O3, oFeO, oMnO, oMgO, oCaO, oNa2O, oK2O, oP2O5, oCr2O3
};
// Phase numbers.
enum PhaseIndex : int {
    // Starts at 0 with the melt and must keep the order of Phase_Names; phApatite is 17.
    phMelt = 0, phOlivine, phPlagioclase, phClinopyroxene, phOrthopyroxene, phPigeonite, phSpinel,
    phIlmenite, phMagnetite, phSulfide, phFluid, phSulfate, phQuartz, phOrthoclase, phNepheline,
    phLeucite, phZircon, phApatite
};

using SV = std::string_view;

// ---- major oxides 1..12 -------------------------------------------------
inline constexpr RArray<SV, 1, 12> Oxide_Names{{" SiO2", " TiO2", "Al2O3", "Fe2O3", "  FeO", "  MnO",
                                                "  MgO", "  CaO", " Na2O", "  K2O", " P2O5", "Cr2O3"}};
// Has a thirteenth label beyond the oxides, so loops over oxides must stop at ElementsNo and not
// at this table's high.
inline constexpr RArray<SV, 1, 13> Oxide_Labels{{" SiO2", " TiO2", "Al2O3", "Fe2O3", "  FeO", "  MnO",
                                                 "  MgO", "  CaO", " Na2O", "  K2O", " P2O5", "Cr2O3",
                                                 "FeS*_ppm"}};
// Both iron oxides have a cation of their own, Fe3 for Fe2O3 and Fe2 for FeO. The leading blanks
// are part of the text, so a comparison needs them.
inline constexpr RArray<SV, 1, 12> Cation_Names{{"   Si", "   Ti", "   Al", "  Fe3", "  Fe2", "   Mn",
                                                 "   Mg", "   Ca", "   Na", "    K", "    P", "   Cr"}};
// Weight of one cation, not of the oxide; iron stands twice with 55.85, once for each oxidation
// state.
inline constexpr RArray<double, 1, 12> Cation_AtWt{
    {28.09, 47.88, 26.98, 55.85, 55.85, 54.94, 24.31, 40.08, 22.99, 39.1, 30.97, 52.0}};
// Oxygen atoms for each single cation: Al2O3 gives 3 / 2 = 1.5, Na2O 1 / 2 = 0.5. SiO2 per cation
// thus weighs 28.09 + 2 * 16 = 60.09.
inline constexpr RArray<double, 1, 12> Oxygen_per_Cation{{2, 2, 1.5, 1.5, 1, 1, 1, 1, 0.5, 0.5, 2.5, 1.5}};
// The oxide list with sulfur in place of oxygen, in the same order, followed by one extra label.
inline constexpr RArray<SV, 1, 13> Sulfide_Names{{" SiS2", " TiS2", "Al2S3", "Fe2S3", "  FeS", "  MnS",
                                                  "  MgS", "  CaS", " Na2S", "  K2S", " P2S5", "Cr2S3",
                                                  " FeO_ppm"}};

// ---- volatiles 1..8 -----------------------------------------------------
inline constexpr RArray<SV, 1, 8> Volatile_Symbols{{" H", "C+", "S-", "S+", "Cl", " O", "C-", " F"}};
// Oxygen is the one volatile labelled in wt%; the others are in ppm.
inline constexpr RArray<SV, 1, 8> Volatile_Labels{
    {"  H_ppm", " C+_ppm", " S-_ppm", " S+_ppm", " Cl_ppm", "  O_wt%", " C-_ppm", "  F_ppm"}};
// What the volatile is called as a species in the melt: C+ is CO2, C- is CH4, and S+ is SO3.
inline constexpr RArray<SV, 1, 8> MeltVolatile_Species{{"H2O", "CO2", "  S", "SO3", " Cl", "  O", "CH4", "  F"}};
inline constexpr RArray<SV, 1, 8> MeltVolatile_Labels{
    {"H2O_wt%", "CO2_ppm", "  S_ppm", "SO3_ppm", " Cl_ppm", "  O_wt%", "CH4_ppm", "  F_ppm"}};
// Differs from the melt labels only for sulfur: S- appears as H2S and S+ as SO2.
inline constexpr RArray<SV, 1, 8> FluidVolatile_Labels{
    {"H2O_wt%", "CO2_ppm", "H2S_ppm", "SO2_ppm", " Cl_ppm", "  O_wt%", "CH4_ppm", "  F_ppm"}};
inline constexpr RArray<SV, 1, 8> NormVolatile_Labels{
    {" H2O_wt%", " CO2_ppm", "FeS2_ppm", " SO3_ppm", "NaCl_ppm", "   O_wt%", " CH4_ppm", "CaF2_ppm"}};
inline constexpr RArray<SV, 1, 8> DSet_VolatileNames{{"H2O", "CO2", "S2-", " S+", " Cl", "  O", "CH4", "  F"}};
// The two forms in which a data file may head a volatile column.
inline constexpr const RArray<SV, 1, 8>& DataFile_VolatileNames = MeltVolatile_Species;
// A reference to the melt table, not a copy: editing a melt label also changes the heading
// expected in data files.
inline constexpr const RArray<SV, 1, 8>& DataFile_VolatileLabels = MeltVolatile_Labels;

// The two forms of sulfur weigh the same, as do those of carbon, because the oxygen or hydrogen
// bound to them is counted separately.
inline constexpr RArray<double, 1, 8> Volatile_AtWt{{1.008, 12.01, 32.06, 32.06, 35.45, 16.0, 12.01, 19.0}};
// Oxygen atoms for each atom of the volatile: 0.5 for H in H2O, 3 for S+ in SO3.
// RebuildSelectionFromMelt gets its 80.06 from it as 32.06 + 3 * 16.
inline constexpr RArray<double, 1, 8> Volatile_Oxygen{{0.5, 2, 0, 3, 0, 0, 0, 0}};
// Differs from the melt table at S+ alone, with 2 for SO2 where the melt has 3 for SO3.
// MoveVolatileToFluid takes its oxygen from here.
inline constexpr RArray<double, 1, 8> FluidVolatile_Oxygen{{0.5, 2, 0, 2, 0, 0, 0, 0}};
// Hydrogen atoms for each atom: 2 for S- as H2S, 4 for C- as CH4.
inline constexpr RArray<double, 1, 8> Volatile_Hydrogen{{0, 0, 2, 0, 0, 0, 4, 0}};
inline constexpr const RArray<double, 1, 8>& Volatile_Oxygen_Comp = Volatile_Oxygen;

// Has to stay equal to Volatile_AtWt[vO], since code may take the weight from either.
constexpr double Oxygen_AtWt = 16.0;  // the sixth Volatile_AtWt

// ---- trace elements 1..43 -----------------------------------------------
inline constexpr RArray<SV, 1, 43> Trace_Symbols{{
    "Li", " B", "Be", "Sc", " V", "Co", "Ni", "Cu", "Zn", "Ga", "Rb", "Sr", " Y", "Zr", "Nb",
    "Ru", "Rd", "Pd", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho",
    "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "Re", "Os", "Ir", "Pt", "Pb", "Th", " U"}};
inline constexpr RArray<SV, 1, 43> Trace_Labels{{
    "Li_ppm", " B_ppm", "Be_ppm", "Sc_ppm", " V_ppm", "Co_ppm", "Ni_ppm", "Cu_ppm", "Zn_ppm",
    "Ga_ppm", "Rb_ppm", "Sr_ppm", " Y_ppm", "Zr_ppm", "Nb_ppm", "Ru_ppm", "Rd_ppm", "Pd_ppm",
    "Cs_ppm", "Ba_ppm", "La_ppm", "Ce_ppm", "Pr_ppm", "Nd_ppm", "Sm_ppm", "Eu_ppm", "Gd_ppm",
    "Tb_ppm", "Dy_ppm", "Ho_ppm", "Er_ppm", "Tm_ppm", "Yb_ppm", "Lu_ppm", "Hf_ppm", "Ta_ppm",
    "Re_ppm", "Os_ppm", "Ir_ppm", "Pt_ppm", "Pb_ppm", "Th_ppm", " U_ppm"}};
// Per single cation, as for the oxides: Li2O gives 0.5, B2O3 1.5 and Nb2O5 2.5.
inline constexpr RArray<double, 1, 43> Trace_Oxygen{{
    0.5, 1.5, 1, 1.5, 1.5, 1, 1, 0.5, 1, 1.5, 0.5, 1, 1.5, 2, 2.5, 2, 2, 2, 0.5, 1, 1.5, 1.5,
    1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 2, 2.5, 2, 2, 2, 2, 1, 2, 2}};
inline constexpr RArray<double, 1, 43> Trace_AtWt{{
    6.94, 10.81, 9.01, 44.96, 50.94, 58.93, 58.69, 63.55, 65.39, 69.72, 85.47, 87.62, 88.91,
    91.22, 92.91, 101.1, 102.9, 106.4, 132.9, 137.3, 138.9, 140.1, 140.9, 144.2, 150.4, 152.0,
    157.2, 158.93, 162.5, 164.9, 167.3, 168.9, 173.0, 175.0, 178.5, 180.9, 186.2, 190.2, 192.2,
    195.1, 207.2, 232.0, 238.0}};
inline constexpr const RArray<double, 1, 43>& Trace_Oxygen_Comp = Trace_Oxygen;

// ---- phases 0..17 -------------------------------------------------------
inline constexpr RArray<SV, 0, 17> Phase_Names{{
    "Melt", "Olivine", "Plagioclase", "Clinopyroxene", "Orthopyroxene", "Pigeonite", "Spinel",
    "Ilmenite", "Magnetite", "Sulfide", "Fluid", "Sulfate", "Quartz", "Orthoclase", "Nepheline",
    "Leucite", "Zircon", "Apatite"}};
// Three characters each; the melt is padded with blanks to the same width.
inline constexpr RArray<SV, 0, 17> Phase_ShortNames{{
    "M  ", "Olv", "Plg", "Cpx", "Opx", "Pig", "Spl", "Ilm", "Mgt", "Slf", "Fld", "Sft", "Qtz",
    "Ort", "Nph", "Lct", "Zrn", "Apt"}};
inline constexpr RArray<SV, 1, 17> Mineral_CompLabels{{
    "Fo    ", "An    ", "Mg#Cpx", "Mg#Opx", "Mg#Pig", "Cr#Spl", "Mg#Ilm", "Mg#Mgt", "Fe#Slf",
    "CO2#Fl", "Ca#Sft", "Si#Qtz", "K#Ort ", "Na#Nph", "K#Lc  ", "Hf#Zrn", "Ca#Apt"}};
// An oxide number for each mineral: 5 (FeO) for olivine, 9 (Na2O) for plagioclase, 8 (CaO) for
// apatite. Sulfide and fluid have 0, which is no oxide and would raise a range error as an index,
// so test for it first.
inline constexpr RArray<int, 1, 17> Mineral_SulfideCation{{5, 9, 5, 5, 5, 5, 5, 5, 0, 0, 8, 1, 10, 9, 10, 1, 8}};
// Sulfur atoms for each cation named in the table above: 1 for FeS, 0.5 for Na2S, 2 for SiS2, and
// 0 where there is no cation.
inline constexpr RArray<double, 1, 17> Mineral_SulfideRatio{
    {1, 0.5, 1, 1, 1, 1, 1, 1, 0, 0, 1, 2, 0.5, 0.5, 0.5, 2, 1}};

constexpr bool IsSaturationPhase(int p) {
    return p == phSulfide || p == phFluid || p == phSulfate || p == phZircon || p == phApatite;
}

// ---- the analysis record ------------------------------------------------
using TAnalysisNumbers = RArray<double, 1, 12>;
using TUndetermined = RArray<bool, 1, 12>;

// One volatile or trace element of an analysis. Its name always points into
// the static symbol tables above, so copying an analysis allocates nothing per
// element.
struct TElement {
    // Only a view: assign it from the symbol tables, not from a temporary string, whose text would
    // be gone while copies of the element still point to it.
    SV name;
    double value = 0.0;
    friend bool operator==(const TElement&, const TElement&) = default;
};

// Copies Bytes bytes from Source to Dest (which do not overlap) by the C
// library's memcpy, out of line: for a kilobyte it takes about half the time
// of the `rep movsq` that the compiler puts in place of a copy of known size.
void CopyBytes(void* Dest, const void* Source, std::size_t Bytes);

using TTraceElements = RArray<TElement, 1, 43>;

// Dest = Source, by CopyBytes.
inline void AssignTraceElements(TTraceElements& Dest, const TTraceElements& Source) {
    // memcpy is valid only for such types; giving TElement a std::string would stop the build
    // here.
    static_assert(std::is_trivially_copyable_v<TTraceElements>);
    // Self-assignment is skipped because memcpy does not allow overlapping blocks.
    if (&Dest != &Source) CopyBytes(&Dest, &Source, sizeof(TTraceElements));
}

// A default-constructed record has zero contents but empty element names; MakeEmptyAnalysis and
// NewAnalysis supply the names. Comparison is exact on the doubles, so a record holding a NaN is
// unequal even to itself.
struct TAnalysis {
    TAnalysisNumbers Val{};
    TUndetermined Und{};
    RArray<TElement, 1, 8> Volatiles{};
    TTraceElements Trace_elements{};
    std::string Name;
    // The key by which an assemblage finds this record; it should be spelled exactly as in
    // Phase_Names.
    std::string Phase;
    friend bool operator==(const TAnalysis&, const TAnalysis&) = default;
};

// ---- conditions and the assemblage --------------------------------------
struct TPressureSettings {
    // The unit depends on which copy is in hand, so convert once when making the working copy and
    // not again.
    double value = 0.001;  // kbar as edited; bar in a run's working copy
    double dPdT = 0.0;
    bool Pressure_Grad = false;
    bool Pressure_step = false;
    // One row more than MaxPressureSteps, so valid rows are 1..6.
    RArray2<double, 1, MaxPressureSteps + 1, 1, 2> steps{};  // [row][1] = P kbar, [row][2] = extent %
    friend bool operator==(const TPressureSettings&, const TPressureSettings&) = default;
};

struct TConditions {
    TPressureSettings pressure;
    double temperature = 0.0;  // degrees C
    double LgfO2 = 0.0;
    friend bool operator==(const TConditions&, const TConditions&) = default;
};

struct TStopConditions {
    // Each limit belongs to the flag with the same ending, LastFo to StopFo, but the two lists are
    // in different orders, so set them by name and not by position.
    double LastFrac = 0, LastFo = 0, LastTemp = 0, LastCpx = 0, LastPig = 0, LastAn = 0, LastOpx = 0,
           LastMgO = 0;
    bool StopFrac = false, StopMgO = false, StopTemp = false, StopFo = false, StopAn = false,
         StopCpx = false, StopOpx = false, StopPig = false;
    friend bool operator==(const TStopConditions&, const TStopConditions&) = default;
};

struct TMeltInclusions {
    std::string Comments;
    std::string Host_mineral;
    double Host_comp = 0.0;
    double Final_Fe = 0.0;
    friend bool operator==(const TMeltInclusions&, const TMeltInclusions&) = default;
};

struct TAssemblage {
    // Order carries no meaning and repeats of a phase are possible, so find entries by Phase.
    // Appending may move the entries, which invalidates references to them.
    std::vector<TAnalysis> Data;  // 0-based, one entry per phase present
    std::string Comments;
    std::string Name;
    TConditions Parameters;
    TStopConditions Stop_conditions;
    TMeltInclusions MI_param;
    int current_analysis = 0;
    friend bool operator==(const TAssemblage&, const TAssemblage&) = default;
};

using TSetOfAssemblages = std::vector<TAssemblage>;

// ---- per-mineral and other shared arrays --------------------------------
using TMineralsNoBoolean = RArray<bool, 1, MineralsNo>;
using TMineralsNoDouble = RArray<double, 1, MineralsNo>;
using TMineralsNo0Double = RArray<double, 0, MineralsNo>;
using TStringArray = std::vector<std::string>;

struct TXYPoint {
    double x = 0, y = 0;
    friend bool operator==(const TXYPoint&, const TXYPoint&) = default;
};
using TPolygon = std::vector<TXYPoint>;
struct TDiagram_field {
    std::string name;
    TPolygon Coordinates;
    double Parameter_Double = 0;
};
using TDiagram = std::vector<TDiagram_field>;

struct TNORM_Mineral {
    std::string Name;
    double Mol_Total = 0, Mol = 0, MolWt = 0, Wt = 0;
};
using TNORM_result = std::vector<TNORM_Mineral>;

// Work arrays of the diffusion-profile runs (allocate on the heap: they are large).
using TFullProfile = std::array<double, 40000>;
using TRim = std::array<double, 25001>;
using TOutputTable1 = std::array<double, 360000>;
using TSteps_CR_double = std::array<double, 40>;

// ---- fixed texts ----------------------------------------------------------
inline constexpr SV Version_Text = "Kelvatun 4.2.6.3";
// Text only, to be edited together with the version.
inline constexpr SV Release_Date_Text = "October 2026";
inline constexpr SV Default_Prefix_Text = "Klv_Otpt";
// The first three numbers of Version_Text, 4, 2 and 6, without the last; change both together.
constexpr int Version_Int = 426;
// In oxide order, as texts; the twelve numbers add up to 100.00.
inline constexpr RArray<SV, 1, 12> Default_Composition_Texts{
    {"50.00", "1.00", "15.00", "0.00", "9.00", "0.10", "10.00", "12.00", "2.50", "0.20", "0.10", "0.10"}};
inline constexpr RArray<SV, 1, 41> MELTS_PhaseNames{{
    "olivine", "sphene", "garnet", "melilite", "orthopyroxene", "clinopyroxene", "aenigmatite",
    "cummingtonite", "amphibole", "hornblende", "biotite", "muscovite", "feldspar", "quartz",
    "tridymite", "cristobalite", "nepheline", "kalsilite", "leucite", "corundum", "rutile",
    "perovskite", "spinel", "rhm-oxide", "ortho-oxide", "whitlockite", "apatite", "alloy-solid",
    "alloy-liquid", "sillimanite", "water", "fluid", "calcite", "aragonite", "magnesite",
    "siderite", "dolomite", "spurrite", "tilleyite", "diamond", "graphite"}};
// Read by position in MoveVolatileToFluid and LogVolatileStatus: 1 is no limit, 2 the element
// short in the fluid, 3 the fluid itself short, 4 the element short in the melt. Reordering would
// swap the messages.
inline constexpr RArray<SV, 1, 4> Volatile_Status_Codes{
    {"all_good", "no_element_left", "no_fluid_left", "no_element_left_Melt"}};

// ---- templates -------------------------------------------------------------
// Filled once at start-up (FillTemplates) and only read afterwards.
extern TAnalysis Empty_Analysis;
// Plain shared objects without a lock, so threads may read them only once FillTemplates has
// finished.
extern TAssemblage EmptyAssemblage;

// Returns a fresh record and leaves the shared template alone.
TAnalysis MakeEmptyAnalysis();
TAssemblage MakeEmptyAssemblage();
void FillTemplates();

// Phase number of a phase name (exact, case-sensitive); -1 when none.
int PhaseIndexOf(std::string_view phase);

}  // namespace klv
