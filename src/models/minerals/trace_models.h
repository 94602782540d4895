#pragma once
// The trace-element partition models (the set TraceModels). A model gives the
// content of one trace element (or of sulfur in the fluid) in a phase in
// equilibrium with the melt of an assemblage (slot 3, get_Trace): it computes
// a partition coefficient D (phase/melt, both in atoms per 100 g) and stores
//     C = bulk (F_ph + F_m) / (F_ph + F_m / D)    (0 when D <= 0)
// in the phase's entry, adding the anions that C brings to the caller's sum.
// F_ph and F_m are the masses of the phase and of the melt held in the magma
// of a crystallisation run (fractions of the starting mass); in every other
// run, and outside a run, F_ph = 0 and F_m = 1, so that C = D x bulk.
//
// Before it stores the new content a model gives the phase's previous content
// back to the host cation of the phase (olivine Mg and Fe2+, plagioclase Ca,
// clinopyroxene Al).
//
// The models read the run's own copy of the mineral options
// (Calc_SetofMineralOptions) and Calc_Param. They keep the working values of
// the call in progress in their own fields and are not re-entrant.

#include <string_view>

#include "core/checked_array.h"
#include "core/declarations.h"
#include "core/model_base.h"

namespace klv {

class TSetOfModels;

// ---- the run the models are called in ------------------------------------------------

// The masses of melt (0) and of each mineral (1..17) held in the magma of the
// crystallisation run on the calling thread; null in any other kind of run
// and outside a run.
extern thread_local const TMineralsNo0Double* TraceRun_per_eq;

// Publishes a crystallisation run's per_eq to the trace models of its thread
// for the life of the guard.
class TScopedTraceRun {
public:
    explicit TScopedTraceRun(const TMineralsNo0Double& per_eq) : previous_(TraceRun_per_eq) {
        TraceRun_per_eq = &per_eq;
    }
    ~TScopedTraceRun() { TraceRun_per_eq = previous_; }
    TScopedTraceRun(const TScopedTraceRun&) = delete;
    TScopedTraceRun& operator=(const TScopedTraceRun&) = delete;

private:
    const TMineralsNo0Double* previous_;
};

// ---- the models ----------------------------------------------------------------------

// Blundy & Wood 1991, plagioclase-melt partitioning of Sr and Ba as a function
// of the anorthite content: RT ln D_Sr = 26800 - 26700 X_An,
// RT ln D_Ba = 10200 - 38200 X_An (J/mol).
class TModelTrace_Blundy_Wood1991 : public TModel {
public:
    static constexpr std::string_view Name = "Blundy & Wood 1991";
    static constexpr std::string_view ShortName = "Bl_Wo91 ";
    TModelTrace_Blundy_Wood1991();
    void get_Trace(TAssemblage& Assemblage, double bulk, double T, double& anion, std::string_view element,
                   double calc_step) override;

private:
    int Sr = 0, Ba = 0;
};

// Kinzler et al. 1990, olivine-melt partitioning of Ni from the melt's
// components (their regular-solution expression for X_Ni in olivine).
class TModelTrace_Kinzler1990 : public TModel {
public:
    static constexpr std::string_view Name = "Kinzler et al 1990";
    static constexpr std::string_view ShortName = "Kinzl90 ";
    TModelTrace_Kinzler1990();
    void get_Trace(TAssemblage& Assemblage, double bulk, double T, double& anion, std::string_view element,
                   double calc_step) override;

private:
    int Ni = 0;
};

// Beattie 1991, olivine-melt partitioning of Ni and Co as
// linear functions of D_Mg: D_Ni = 3.346 D_Mg - 3.665, D_Co = 0.786 D_Mg - 0.385.
class TModelTrace_Beattie1991 : public TModel {
public:
    static constexpr std::string_view Name = "Beattie 1991";
    static constexpr std::string_view ShortName = "Beatt91 ";
    TModelTrace_Beattie1991();
    void get_Trace(TAssemblage& Assemblage, double bulk, double T, double& anion, std::string_view element,
                   double calc_step) override;

private:
    int Ni = 0, Co = 0;
};

// Ding et al. 2023, sulfur between melt and an H2O-rich fluid: the
// sulfide (H2S) and sulfate (SO2) exchange constants K2 and K6 with the
// fugacity coefficients of SO2 and H2S by corresponding states (Shi & Saxena
// form) and of H2O by Duan, Moller & Weare 1992.
class TModelTrace_Ding2023 : public TModel {
public:
    static constexpr std::string_view Name = "Ding et al 2023";
    static constexpr std::string_view ShortName = "Ding2023";
    TModelTrace_Ding2023();
    void get_Trace(TAssemblage& Assemblage, double bulk_S, double T, double& anion, std::string_view element,
                   double calc_step) override;
};

// Fugacity coefficients of the Ding et al. 2023 model, P in bar and T in K:
// SO2 and H2S by corresponding states (1 below 20 bar), H2O by Duan, Moller &
// Weare 1992 (1 below 40 bar).
double Ding2023_PhiSO2(double P, double T);
double Ding2023_PhiH2S(double P, double T);
double Ding2023_PhiH2O(double P, double T);

// Koshlyakova et al. 2022, olivine-melt partitioning of Ni from T and the melt
// composition: ln D = 3551/T - 2.308 + 1.421 SiO2 - 1.368 Na2O - 4.806 K2O
// - 1.465 CaO - 3.074 TiO2 - ln(MgO/X_Mg) (mole fractions), solved by
// iteration with the olivine's own Mg fraction.
class TModelTrace_Koshlyakova2022 : public TModel {
public:
    static constexpr std::string_view Name = "Koshlyakova et al 2022";
    static constexpr std::string_view ShortName = "Koshl22 ";
    TModelTrace_Koshlyakova2022();
    void get_Trace(TAssemblage& Assemblage, double bulk, double T, double& anion, std::string_view element,
                   double calc_step) override;

private:
    int Ni = 0;
};

// Wood & Blundy 1997, clinopyroxene-melt partitioning of the REE and Y by the
// lattice-strain model of the M2 site: D_i = D0 exp(-4 pi E N_A (r0/2 (r_i -
// r0)^2 + 1/3 (r_i - r0)^3) / RT), with r0, E and D0 from the melt and the
// clinopyroxene's Ca on M2.
class TModelTrace_Wood_Blundy1997 : public TModel {
public:
    static constexpr std::string_view Name = "Wood & Blundy 1997";
    static constexpr std::string_view ShortName = "Wo_Bl97 ";
    TModelTrace_Wood_Blundy1997();
    void get_Trace(TAssemblage& Assemblage, double bulk, double T, double& anion, std::string_view element,
                   double calc_step) override;

    // The intermediates of the last call.
    double JD = 0, KT = 0, CT = 0, CATS = 0, DI = 0, OL = 0, QZ = 0;  // melt components
    double X_JD = 0, X_Ti = 0, X_Cr = 0;                             // clinopyroxene site terms
    double MgN_Melt = 0, MgN_Cpx = 0;
    double aCATS = 0, aDI = 0;
    double XCaM2 = 0, SUM = 0, TEST = 0, TEST2 = 0;
    double r0 = 0;     // optimum radius of M2, Angstrom
    double KREE = 0;
    double XMgM1 = 0;
    double Do3 = 0;    // D0 of the 3+ cations
    double E3_M2 = 0;  // Young's modulus of M2 for 3+ cations, GPa
    RArray<int, 1, 15> number_in_Traces{};
    RArray<double, 1, 15> Ds{};
};

// Appends the six models to Set in their order.
void AddTraceModels(TSetOfModels& Set);

}  // namespace klv
