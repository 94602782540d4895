#pragma once
// The melt redox engine: links the melt's Fe3+/Fe2+ and S6+/total S to its
// oxygen fugacity, with the iron model chosen in
// Param.fugacity.ModFor_Fe_Oxidation (recognised by its 8-character short
// name, blanks included) and the sulfur model chosen in ModFor_S_Oxidation
// (recognised by its full name).
//
// Seven iron models are evaluated here from coefficient tables; the two
// "Sun & Yao 2024" models by their own objects. Melts are in atom form: Fe3+ in
// the Fe2O3 place, Fe2+ in the FeO place. T in K, P in bar, lg fO2 with fO2 in bar.
//
// Calling order: FO2Init and SetBufShift once per run; for each melt SumFO2Calc,
// then FO2Calc or FeRatCalc, which use the sums of the last SumFO2Calc.
//
// One instance (OxidationState, program_state.h) is shared and not locked: it
// keeps the constants of the chosen model and the sums of the last melt, so it
// relies on one calculation running at a time.

#include <string_view>

#include "core/declarations.h"
#include "core/settings.h"

namespace klv {

class TBufferModel;

// The iron models of the table, by short name.
enum class TFeOxidationKind { Unknown, Sack80, Kilinc83, Boris90, Kress88, Kress91, Boris18, Boris25, Sun24_Fe };
// The sulfur models, by full name.
enum class TSOxidationKind { Unknown, Jugo2009, Oneill2022, Nash2019, Boulliung2023, Sun2024_S };

// The kind of a chosen model; Unknown for another name or no model.
TFeOxidationKind FeOxidationKindOf(const TOxidationModel* Model);
TSOxidationKind SOxidationKindOf(const TOxidationModel* Model);
// The same by the short name (iron) or the full name (sulfur).
TFeOxidationKind FeOxidationKindByName(std::string_view NameShort);
TSOxidationKind SOxidationKindByName(std::string_view Name);

class TOxidationState {
public:
    TOxidationState() = default;

    // Loads the constants a, b, c of the chosen iron model. For "Sun24_Fe", for
    // another name or for no model they keep their values.
    void FO2Init(const TParameters& Param);
    // Keeps the buffer's bBuf plus BufShift * ln 10 (kept for the record; no
    // operation reads it). No buffer: nothing changes.
    void SetBufShift(const TBufferModel* Nbuf, double BufShift);
    // The composition sums of the chosen iron model for this melt.
    void SumFO2Calc(const TAnalysis& ElLiq, const TParameters& Param);

    // lg fO2 of the melt from its Fe3+/Fe2+. A quiet NaN when the melt's iron
    // defines none (no Fe3+, no Fe2+, or for "Kress88 " Fe2 <= 0.0776 Fe3).
    // Raises FatalError (ErrorMessage set) when no known iron model is chosen.
    double FO2Calc(const TAnalysis& ElLiq, double Temp, const TParameters& Param, double P);
    // Molar Fe2+/Fe3+ of the melt at the lg fO2 of the chosen buffer NBuf with
    // its offset BufShift. Raises FatalError when no known iron model or no
    // buffer is chosen.
    double FeRatCalc(const TAnalysis& ElLiq, double Temp, const TParameters& Param, double P);
    // Molar Fe2+/Fe3+ at the given lg fO2, with the sums of the last SumFO2Calc
    // and without pressure terms (the developer tab). For "Sun24_Fe" the model
    // object evaluates the melt of the last SumFO2Calc at 1 bar.
    double FeRatCalc(double Temp, double lgFo2_loc, const TParameters& Param);

    // S6+/total S of the melt at dQFM log units from the QFM buffer, with the
    // S2- share in X_S2. -1 when the chosen model gives no valid split (X_S2 is
    // then written) or is unknown (X_S2 untouched).
    double SRatCalc(const TAnalysis& Melt, double dQFM, double T, double P, const TParameters& Param, double& X_S2);
    // lg fO2 from the melt's S+/(S- + S+), the inverse of SRatCalc. The Nash
    // branch leaves its iron ratio in S_Redox_Ratio. NaN for an unknown model.
    double FO2Calc_S(const TAnalysis& Melt, double T, double P, const TParameters& Param);

    // The sums of the last SumFO2Calc put back (a call a shortcut answered
    // leaves them as the call would have).
    void RestoreSums(double Sum, double Sum1, double Sum2) {
        SumFO2 = Sum;
        SumFO2_1 = Sum1;
        SumFO2_2 = Sum2;
    }

    // The working values, for the tests and the developer tab.
    double sumFO2() const { return SumFO2; }
    double sumFO2_1() const { return SumFO2_1; }
    double sumFO2_2() const { return SumFO2_2; }
    double a() const { return aFO2; }
    double b() const { return bFO2; }
    double c() const { return cFO2; }
    double bufferB() const { return bBuf1; }

private:
    double SumFO2 = 0.0;
    double SumFO2_1 = 0.0;
    double SumFO2_2 = 0.0;
    double aFO2 = 0.0, bFO2 = 0.0, cFO2 = 0.0;
    double bBuf1 = 0.0;
    // The melt of the last SumFO2Calc made with "Sun24_Fe" (the developer form
    // of FeRatCalc with that model).
    TAnalysis LastMelt{};

    // The chosen iron model's kind; FatalError naming Caller when it is unknown.
    static TFeOxidationKind RequireFeModel(const TParameters& Param, std::string_view Caller);
    // Fe2+/Fe3+ at lg fO2 by the table models (not Sun24_Fe); Full adds the
    // Kress & Carmichael 1991 pressure and T0 terms.
    double TableFeRatio(TFeOxidationKind Kind, double Temp, double lgfO2, double P, bool Full) const;
};

// The lg fO2 of the "QFM" buffer with no offset: the buffer of the shared set,
// or the same equation when the sets have not been built.
double QFMReference(double T, double P);

}  // namespace klv
