/*
 * Connects the controls of the Development page to handlers that store developer options or run
 * one model calculation and print its result. Button handlers run inside the window's Guarded, so
 * an exception from a typed value or a model leaves the handler and ends up there. The option
 * handlers walk one table that ties each control to a member of DeveloperOptions. Tests on the
 * sample call TakeRunSettings before they use it. Some then convert a copy of the melt, while
 * others convert the melt of Default_Assemblage in place through TOnScreenMelt, which converts it
 * back when its scope ends.
 */
#include "ui/development_page.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <charconv>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/assemblage.h"
#include "core/declarations.h"
#include "core/exceptions.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "models/melt/fugacities.h"
#include "models/melt/iacono_marziano.h"
#include "models/melt/newman_lowenstern.h"
#include "models/melt/oxidation_state.h"
#include "models/melt/solubility_mixed.h"
#include "models/minerals/mineral_common.h"
#include "models/minerals/plagioclase.h"
#include "ui/form_utils.h"
#include "ui/main_window.h"

namespace klv {

namespace {

constexpr std::string_view MeltName = "Melt";
// In kelvin. Both Iacono tests use it, so the saturation pressure and the dissolved volatiles they
// give refer to the same temperature.
constexpr double IaconoTestTK = 1473;  // 1200 C

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString G(double x) { return Q(FloatToStr(x)); }

// sum100 of the whole analysis, nothing held.
void Normalise(TAnalysis& a) { Conversions().sum100(a, "N/A", 0, Sum100_None); }

// The fields of the developer options in the order they are applied and printed.
struct TOptionField {
    // Object name of the control: a QCheckBox for Flag, a QLineEdit for Int and Real. A wrong name
    // is found only at run time, when the lookup gives null.
    const char* control;
    const char* printed;
    enum Kind { Int, Real, Flag } kind;
    // Only the pointer that matches kind is set and the other two stay null. Code must switch on
    // kind before using one, because reading through a null member pointer is undefined.
    int TDeveloperOptionsValues::*i = nullptr;
    double TDeveloperOptionsValues::*d = nullptr;
    bool TDeveloperOptionsValues::*b = nullptr;
};

using V = TDeveloperOptionsValues;
// The initialisers are positional: the int member comes first, then the double, then the bool. A
// Real entry therefore needs one nullptr before its member and a Flag entry two. A new option
// needs only a new row here, since applying, printing and reading back all loop over this table.
const TOptionField OptionFields[] = {
    {"Dev_LEdit_Opt_CrystStepCount", "Degas_Crystall_Steps_Counter", TOptionField::Int, &V::Degas_Crystall_Steps_Counter},
    {"Dev_LEdit_Opt_PratioMaxError", "Degas_P_ratio_Max_Error", TOptionField::Real, nullptr, &V::Degas_P_ratio_Max_Error},
    {"Dev_LEdit_Opt_C_HratioMultiplier", "Degas_C_H_ratio_Multiplier", TOptionField::Real, nullptr,
     &V::Degas_C_H_ratio_Multiplier},
    {"Dev_LEdit_Opt_PratioCalcSwithToH2O", "Degas_Switch_ToStart_WithH2O", TOptionField::Real, nullptr,
     &V::Degas_Switch_ToStart_WithH2O},
    {"Dev_LEdit_Opt_MaxDiferenceThreshold", "Degas_Difference_Increase_Threshold", TOptionField::Real, nullptr,
     &V::Degas_Difference_Increase_Threshold},
    {"Dev_LEdit_Opt_MaxLoopCountGetSatFluid", "Degas_Max_Repeats_Get_Sat_Fluid", TOptionField::Int,
     &V::Degas_Max_Repeats_Get_Sat_Fluid},
    {"Dev_CBox_Opt_IncludeCheckSaturInSubtractLoop", "Degas_Saturation_In_Subtract_Loop", TOptionField::Flag, nullptr,
     nullptr, &V::Degas_Saturation_In_Subtract_Loop},
    {"Dev_CBox_Opt_AllowEarlyExitFromSubtractLoop", "Degas_Allow_EarlyExit_From_Subtract_Loop", TOptionField::Flag,
     nullptr, nullptr, &V::Degas_Allow_EarlyExit_From_Subtract_Loop},
    {"Dev_CBox_Opt_AllowTIncreaseDuringOutput", "Degas_Allow_T_Increase_In_Output", TOptionField::Flag, nullptr,
     nullptr, &V::Degas_Allow_T_Increase_In_Output},
    {"Dev_LEdit_Opt_PratioExitTreshold", "Degas_P_ratio_Exit_Threshold", TOptionField::Real, nullptr,
     &V::Degas_P_ratio_Exit_Threshold},
    {"Dev_LEdit_Opt_MaxPChangeOnAscent", "Degas_Max_P_change_during_ascent", TOptionField::Real, nullptr,
     &V::Degas_Max_P_change_during_ascent},
};

// Quotes the text as it was typed, before trimming. Being noreturn, it lets the parsers below go
// straight on to their return for the good case.
[[noreturn]] void NotANumber(const QString& text, const char* kind) {
    throw std::invalid_argument("'" + text.toStdString() + "' is not a valid " + kind + " value");
}

double ParseReal(const QString& text) {
    double x = 0;
    if (!TryStrToFloat(text.trimmed().toStdString(), x)) NotANumber(text, "floating point");
    return x;
}

// Accepts a text only if the whole of it is one int after trimming. With "12.5" from_chars stops
// at the point, so r.ptr is not the end and the text is refused; a number too large for int sets
// r.ec. A leading "+" is refused too, as from_chars knows only the minus sign.
int ParseInteger(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    int n = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) NotANumber(text, "integer");
    return n;
}

// The plagioclase of An with the cations of its formula per 8 oxygens, scaled
// to 100 g of plagioclase.
TAnalysis TestPlagioclase(double An) {
    // The cations always add up to 5 and their charges to 16, which balances 8 oxygens. For An =
    // 0.5 that is Na 0.5, Ca 0.5, Al 1.5 and Si 2.5, with charges 0.5 + 1 + 4.5 + 10 = 16.
    TAnalysis p = NewAnalysis(Phase_Names[phPlagioclase], "");
    p.Val[oNa2O] = 1 - An;
    p.Val[oCaO] = An;
    p.Val[oAl2O3] = 1 + An;
    p.Val[oSiO2] = 3 - An;
    double m = 0;
    // Val counts cations, so each one weighs its atomic weight plus 16 for each oxygen it brings.
    // m is the weight of the formula unit, and the factor 100 / m turns the counts into moles of
    // cations in 100 g.
    for (int i = 1; i <= ElementsNo; ++i) m += p.Val[i] * (Cation_AtWt[i] + 16 * Oxygen_per_Cation[i]);
    for (int i = 1; i <= ElementsNo; ++i) p.Val[i] *= 100 / m;
    // Everything is marked first and the mark is then taken off the six listed oxides, so the
    // order of these two loops matters. FeO and MgO are unmarked although the formula gives them
    // no amount.
    for (int i = 1; i <= ElementsNo; ++i) p.Und[i] = true;
    for (int i : {oSiO2, oAl2O3, oFeO, oMgO, oCaO, oNa2O}) p.Und[i] = false;
    p.Phase = Phase_Names[phPlagioclase];
    return p;
}

// L := (M - F P) / (1 - F) for the oxides and the selected traces and volatiles.
TAnalysis ParentMelt(const TAnalysis& M, const TAnalysis& P, double F) {
    // Starts from a copy of M, so whatever is not recalculated below, such as an unselected trace
    // element, keeps the value of M. F must be below 1. With F = 0.5, M = 10 and P = 4 the result
    // is (10 - 2) / 0.5 = 16, but M = 1 and P = 4 give -2; both callers therefore run
    // CheckTanalysis_NegVal on the result.
    TAnalysis L = M;
    for (int i = 1; i <= ElementsNo; ++i) L.Val[i] = (M.Val[i] - F * P.Val[i]) / (1 - F);
    for (int t : Selected_Traces)
        L.Trace_elements[t].value = (M.Trace_elements[t].value - F * P.Trace_elements[t].value) / (1 - F);
    for (int v : Selected_Volatiles)
        L.Volatiles[v].value = (M.Volatiles[v].value - F * P.Volatiles[v].value) / (1 - F);
    return L;
}

// Atoms to wt%, to 100, back to atoms.
void Renormalise(TAnalysis& a) {
    Conversions().atom_wt(a);
    Normalise(a);
    Conversions().wt_atom(a);
}

// The melt of the sample on screen changed in place for the length of a test
// and put back after it, whatever happens.
template <class Before, class After>
struct TOnScreenMelt {
    After after;
    // The conversion works on the local m, so if before throws, Default_Assemblage still holds the
    // melt as it was. The destructor does not run in that case, which is right because nothing has
    // to be converted back.
    TOnScreenMelt(Before before, After a) : after(a) {
        TAnalysis m = GetPhaseAnalysis(Default_Assemblage, MeltName);
        before(m);
        SetPhaseAnalysis(Default_Assemblage, m, MeltName);
    }
    // Reads the melt again and converts it as it now stands, instead of restoring a saved copy, so
    // what the test wrote into it is kept. This also runs when the model throws. The after
    // function has to undo the unit conversions of before in reverse order.
    ~TOnScreenMelt() {
        TAnalysis m = GetPhaseAnalysis(Default_Assemblage, MeltName);
        after(m);
        SetPhaseAnalysis(Default_Assemblage, m, MeltName);
    }
};

}  // namespace

TDevelopmentPage::TDevelopmentPage(Tfrm_main& Window) : QObject(&Window), w_(Window) {
    setObjectName("DevelopmentPage");
    Connect();
}

void TDevelopmentPage::Connect() {
    auto button = [this](const char* name, auto handler) {
        // A control that is not found is skipped without a message. The page is the context object
        // of the connection, so the connection ends when the page is destroyed; the handler is
        // copied into the lambda because the local one is gone by the time of a click.
        if (auto* b = w_.Control<QPushButton>(name))
            connect(b, &QPushButton::clicked, this, [this, handler] { w_.Guarded([=] { handler(); }); });
    };
    // The three buttons share one handler, which tells them apart by the object name. Capturing
    // the bare pointer works because string literals live as long as the program.
    for (const char* name : {"Dev_Btn_Opt_Apply", "Dev_Btn_Opt_ReadCurrent", "Dev_Btn_Opt_ReadDefault"})
        button(name, [this, name] { Dev_Btn_Opt_ApplyClick(QString::fromUtf8(name)); });
    // The clicked signal comes from the user and not from setChecked, so setting the box in code
    // does not run the handler.
    if (auto* box = w_.Control<QCheckBox>("CBox_UseNewSubtract"))
        connect(box, &QCheckBox::clicked, this, [this](bool on) { CBox_UseNewSubtractClick(on); });
    if (auto* box = w_.Control<QCheckBox>("CBox_UseCombinedSubtract"))
        connect(box, &QCheckBox::clicked, this, [this](bool on) { CBox_UseCombinedSubtractClick(on); });
    button("Dev_Btn_Calc_fe3_fe2", [this] { Dev_Btn_Calc_fe3_fe2Click(); });
    button("Dev_Btn_TestModel", [this] { Dev_Button3Click(); });
    button("Dev_Button3", [this] { Dev_Button3Click(); });
    button("Dev_Button2", [this] { Dev_Button2Click(); });
    button("Dev_Btn_Moore_Press", [this] { Dev_Btn_Moore_PressClick(); });
    button("Dev_R_Press", [this] { VolatileCalcClick(1); });
    button("Dev_R_Degas", [this] { VolatileCalcClick(2); });
    button("Dev_B_Press", [this] { VolatileCalcClick(3); });
    button("Dev_B_Degas", [this] { VolatileCalcClick(4); });
    button("Btn_ERF", [this] { Dev_Btn_ERFClick(); });
    button("Dev_Btn_HB94_fCO2", [this] { Dev_Btn_HB94_fCO2Click(); });
    button("Btn_Iacono_P", [this] { Dev_Btn_Iacono_PClick(); });
    button("Dev_Btn_Iacono_Get_Volatiles", [this] { Dev_Btn_Iacono_Get_VolatilesClick(); });
    button("Dev_Btn_Norm", [this] { Dev_Btn_NormClick(); });
}

void TDevelopmentPage::Output(const QString& Line) { w_.AddLineToOutput(Line); }

// A missing edit reads as an empty text. Integer then throws just as it does for an edit left
// blank.
QString TDevelopmentPage::Text(const char* Edit) const {
    const auto* e = w_.Control<QLineEdit>(Edit);
    return e != nullptr ? e->text() : QString();
}

double TDevelopmentPage::Number(const char* Edit) const { return ParseReal(Text(Edit)); }

int TDevelopmentPage::Integer(const char* Edit) const { return ParseInteger(Text(Edit)); }

// ---- developer options ------------------------------------------------------------------

void TDevelopmentPage::Dev_Btn_Opt_ApplyClick(const QString& Sender) {
    if (Sender == QStringLiteral("Dev_Btn_Opt_Apply")) {
        // Values are stored one by one in table order. If a text does not parse, the exception
        // leaves this loop: the options before it already have their new values, those after it
        // keep their old ones, and nothing is printed.
        for (const TOptionField& f : OptionFields) {
            switch (f.kind) {
                case TOptionField::Int: DeveloperOptions.*f.i = Integer(f.control); break;
                case TOptionField::Real: DeveloperOptions.*f.d = Number(f.control); break;
                case TOptionField::Flag: {
                    const auto* box = w_.Control<QCheckBox>(f.control);
                    // Without its check box a flag is stored as false; it does not keep its former
                    // value.
                    DeveloperOptions.*f.b = box != nullptr && box->isChecked();
                    break;
                }
            }
        }
        // Prints from DeveloperOptions and not from the edits, so the lines show the numbers as
        // they were stored.
        for (const TOptionField& f : OptionFields) {
            QString value;
            switch (f.kind) {
                case TOptionField::Int: value = QString::number(DeveloperOptions.*f.i); break;
                case TOptionField::Real: value = G(DeveloperOptions.*f.d); break;
                case TOptionField::Flag: value = DeveloperOptions.*f.b ? "True" : "False"; break;
            }
            Output(QString::fromUtf8(f.printed) + " = " + value);
        }
        return;
    }
    // Any sender other than the ReadDefault button reads the current options. Reading only fills
    // the controls; the defaults take effect once Apply is pressed.
    const TDeveloperOptionsValues& from =
        Sender == QStringLiteral("Dev_Btn_Opt_ReadDefault") ? DeveloperOptions_Defaults : DeveloperOptions;
    for (const TOptionField& f : OptionFields) {
        if (f.kind == TOptionField::Flag) {
            SetCheckedSilently(w_.Control<QCheckBox>(f.control), from.*f.b);
        } else if (auto* e = w_.Control<QLineEdit>(f.control)) {
            e->setText(f.kind == TOptionField::Int ? QString::number(from.*f.i) : G(from.*f.d));
        }
    }
}

void TDevelopmentPage::CBox_UseNewSubtractClick(bool Checked) { UseNewSubtract = Checked; }

void TDevelopmentPage::CBox_UseCombinedSubtractClick(bool Checked) { UseCombinedSubtract = Checked; }

// ---- model tests --------------------------------------------------------------------------

void TDevelopmentPage::Dev_Btn_Calc_fe3_fe2Click() {
    // Checked before the loop, so a missing engine gives one error and no partial list.
    if (OxidationState == nullptr) throw std::logic_error("The oxidation-state engine has not been created");
    TakeRunSettings();
    for (std::size_t i = 0; i < DataFile_Assemblages.size(); ++i) {
        const TAssemblage copy = DataFile_Assemblages[i];
        // The sample and its melt are local copies, so the conversions leave DataFile_Assemblages
        // unchanged. FO2Init, SumFO2Calc and FeRatCalc share the engine and Frac_Param and are
        // called in this order anew for each sample.
        TAnalysis melt = GetPhaseAnalysis(copy, MeltName);
        Conversions().Convert_to_Elements(melt);
        Conversions().wt_atom(melt);
        OxidationState->FO2Init(Frac_Param);
        OxidationState->SumFO2Calc(melt, Frac_Param);
        const double lgfO2 = copy.Parameters.LgfO2;
        // The stored temperature is in degrees Celsius and is passed in kelvin.
        const double r = OxidationState->FeRatCalc(copy.Parameters.temperature + 273.15, lgfO2, Frac_Param);
        Output(QString::number(i) + "  " + G(lgfO2) + "  " + G(r));
    }
}

// Tries to recover a known plagioclase. For each An it computes the melt L that would leave M
// after losing half its mass as that plagioclase, lets the model find the temperature and An1 for
// L, and prints An1 - An. The An where this difference passes through zero is the one consistent
// with the model.
void TDevelopmentPage::Dev_Button3Click() {
    TakeRunSettings();
    TModelPlagioclase_Ariskin1993 model;
    Output(Q(model.name));
    TAnalysis M = GetPhaseAnalysis(Default_Assemblage, MeltName);
    Conversions().wt_atom(M);
    const double F = 0.5;
    Output("Fractionation of " + G(F) + " melt");
    double An = 0.5624;
    for (int step = 0; step < 100; ++step) {
        // Raised before use, so the hundred steps run from 0.562401 to 0.562500. The bounds keep
        // An strictly between 0 and 1 should the start value or step be changed.
        An += 0.000001;
        if (An >= 1 || An <= 0) break;
        try {
            const TAnalysis P = TestPlagioclase(An);
            TAnalysis L = ParentMelt(M, P, F);
            CheckTanalysis_NegVal(L);
            TAssemblage local = MakeEmptyAssemblage();
            SetPhaseAnalysis(local, L, MeltName);
            double T = 0;
            model.Get_Temperature(local, "Frm_MAin_Button3", T);
            double An1 = 0;
            model.Get_Mineral_Composition(local, T, An1);
            Output(Q(Format("%.7f,%.2f,%.3f,%.3f", {An, T, An1, An1 - An})));
        } catch (const FatalError&) {
            // A failing An prints its message and the loop goes on with the next one. ErrorMessage
            // is global and is cleared so that its text does not carry over into later steps.
            Output(Q(Format("%.4f", {An}) + ErrorMessage));
            ErrorMessage.clear();
        }
    }
}

// The same search as Dev_Button3Click, but with all iron counted as FeO and with M, P and L each
// brought back to a total of 100 wt%. It also puts the plagioclase into the assemblage given to
// the model, and prints An in percent and T in degrees Celsius.
void TDevelopmentPage::Dev_Button2Click() {
    TakeRunSettings();
    TModelPlagioclase_Ariskin1993 model;
    if (DeveloperMode) w_.AddLineToDebugOutput(Q(model.name));
    TAnalysis M = GetPhaseAnalysis(Default_Assemblage, MeltName);
    Normalise(M);
    Conversions().wt_atom(M);
    // The iron is added up after wt_atom because atoms can simply be summed, whereas equal weights
    // of FeO and Fe2O3 hold different amounts of iron. The weight total changes with this, which
    // Renormalise corrects in the loop.
    M.Val[oFeO] += M.Val[oFe2O3];
    M.Val[oFe2O3] = 0;
    const double F = 0.5;
    for (int i = 0; i <= 100; ++i) {
        // Computed from i and not by repeated adding, so rounding does not build up. It covers 101
        // values, from 0.562400 to 0.562500 inclusive.
        const double An = 0.5624 + i * 0.000001;
        try {
            Renormalise(M);
            TAssemblage local = MakeEmptyAssemblage();
            TAnalysis P = TestPlagioclase(An);
            P.Val[oFeO] += P.Val[oFe2O3];
            P.Val[oFe2O3] = 0;
            Renormalise(P);
            SetPhaseAnalysis(local, P, Phase_Names[phPlagioclase]);
            TAnalysis L = ParentMelt(M, P, F);
            CheckTanalysis_NegVal(L);
            Renormalise(L);
            SetPhaseAnalysis(local, L, MeltName);
            double T = 0;
            model.Get_Temperature(local, "Frm_Main_Button2", T);
            double An1 = 0;
            model.Get_Mineral_Composition(local, T, An1);
            Output(G(An * 100) + "," + G(An1 * 100) + "," + G(T - 273.15) + "," + G((An - An1) * 100));
        } catch (const FatalError&) {
            Output(Q(ErrorMessage));
            ErrorMessage.clear();
        }
    }
}

// ---- saturation tests ---------------------------------------------------------------------

void TDevelopmentPage::Dev_Btn_Moore_PressClick() {
    // Read before anything is changed, so a mistyped temperature leaves the sample as it was.
    const double T = Number("Dev_Edit_T_Moore98") + 273.15;
    TakeRunSettings();
    {
        // Holds the pressure multiplied by 1000 while the model runs, so 2 kbar is passed as 2000
        // bar. As a scoped object it divides again even if the model throws.
        struct TPressureInBar {
            TPressureInBar() { Default_Assemblage.Parameters.pressure.value *= 1000; }
            ~TPressureInBar() { Default_Assemblage.Parameters.pressure.value /= 1000; }
        } bar;
        auto before = [](TAnalysis& m) {
            Conversions().ppm_wt(m);
            Normalise(m);
            Conversions().wt_atom(m);
        };
        auto after = [](TAnalysis& m) {
            Conversions().atom_wt(m);
            Conversions().wt_ppm(m);
        };
        // Declared after bar and so destroyed first: the melt is converted back, then the
        // pressure. Both are done when the block closes, before UpdateComponents shows the sample.
        TOnScreenMelt<decltype(before), decltype(after)> melt(before, after);
        TModelSaturation_Newman2002 model;
        double per_melt = 1.0, per_fluid = 0;
        model.get_Melt_Volatiles_at_Sat(Default_Assemblage, T, per_melt, per_fluid, 1);
    }
    w_.UpdateComponents(false);
}

void TDevelopmentPage::VolatileCalcClick(int Routine) {
    // Passed on as typed, without the 273.15 that Dev_Btn_Moore_PressClick adds.
    const double T = Number("Dev_Edit_Tvalue");
    TakeRunSettings();
    TModelSaturation_Newman2002 model;
    // The degassing calculations take their steps, excess fluid and system from the page.
    model.DegassingStepCount = Integer("Dev_Edit_steps");
    model.ExcessFluid = Number("Dev_Edit_Excess");
    // If the box is missing, the model keeps the OpenSystem value it was constructed with.
    if (const auto* open = w_.Control<QCheckBox>("Dev_CBox_Open")) model.OpenSystem = open->isChecked();
    double routine = Routine;
    model.getMeltH2O(Default_Assemblage, T, routine);
}

void TDevelopmentPage::Dev_Btn_ERFClick() {
    double x = 0;  // a text that is not a number stands for 0
    // Setting x again makes the result independent of what a failed parse leaves in it.
    if (!TryStrToFloat(Text("Edit_ERF").trimmed().toStdString(), x)) x = 0;
    Output(G(Erf(x)));
}

void TDevelopmentPage::Dev_Btn_HB94_fCO2Click() {
    const double P = Number("Dev_Edit_HB94_Pbar");
    const double T = Number("Dev_Edit_HB94_ToC");
    double f1 = 0;
    // The two implementations take their arguments differently: this one has the temperature first
    // and in degrees Celsius, while fCO2_HB94 has the pressure first and the temperature in
    // kelvin. The first result is printed before the engine is checked, so it appears even without
    // one.
    fCO2_HB94_Allison(T, P, f1);
    Output("Allison implementation; fco2 = " + G(f1) + "; Pbar = " + G(P) + "; ToC =" + G(T));
    if (Fugacities == nullptr) throw std::logic_error("The fugacity engine has not been created");
    const double f2 = Fugacities->fCO2_HB94(P, T + 273.15);
    Output("My implementation; fco2 = " + G(f2));
}

void TDevelopmentPage::Dev_Btn_Iacono_PClick() {
    TakeRunSettings();
    // Declared outside the block so that the edit is filled after the melt has been converted
    // back. If the model throws, the edit keeps its old text.
    double P = 0;
    {
        auto before = [](TAnalysis& m) {
            Conversions().ppm_wt(m);
            Conversions().wt_atom(m);
        };
        auto after = [](TAnalysis& m) {
            Conversions().atom_wt(m);
            Conversions().wt_ppm(m);
        };
        TOnScreenMelt<decltype(before), decltype(after)> melt(before, after);
        TModelSaturation_Iacono2012 model;
        model.Get_Sat_Pressure(Default_Assemblage, IaconoTestTK, P, 0);
    }
    if (auto* e = w_.Control<QLineEdit>("Dev_Edit_Iacono_P")) e->setText(G(P));
}

void TDevelopmentPage::Dev_Btn_Iacono_Get_VolatilesClick() {
    const double H2O = Number("Dev_Edit_Iacono_H2O");
    const double CO2 = Number("Dev_Edit_Iacono_CO2");
    const double Pbar = Number("Dev_Edit_Iacono_Pbar");
    const int option = Integer("Dev_Edit_Iacono_Option");
    TakeRunSettings();
    // All changes go to this copy, so the sample on screen needs no converting back.
    TAssemblage copy = Default_Assemblage;
    TAnalysis melt = GetPhaseAnalysis(copy, MeltName);
    // The typed volatiles go in before ppm_wt, Normalise and wt_atom, so they pass through the
    // same conversions as the rest of the melt. Setting them later would mix units.
    melt.Volatiles[vH].value = H2O;
    melt.Volatiles[vCplus].value = CO2;
    copy.Parameters.pressure.value = Pbar;
    Conversions().ppm_wt(melt);
    Normalise(melt);
    Conversions().wt_atom(melt);
    SetPhaseAnalysis(copy, melt, MeltName);
    TModelSaturation_Iacono2012 model;
    double per_melt = 1.0, per_fluid = 0;
    model.get_Melt_Volatiles_at_Sat(copy, IaconoTestTK, per_melt, per_fluid, option);
}

}  // namespace klv
