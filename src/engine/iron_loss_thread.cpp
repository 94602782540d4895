/*
 * Corrects one melt inclusion on a worker thread and turns the exceptions it handles into messages
 * for the user. Execute installs the settings, calls Run inside a chain of handlers and hands a
 * completed melt on. Run changes Current_Assemblage in place: the melt goes to atom units, is
 * equilibrated, fitted to the host Fo and then driven to the final FeO*. The Fo loops serve both
 * last stages, since a new Fo fit follows each FeO* step. OlPerc and MelPerc carry the olivine
 * balance throughout.
 */
#include "engine/iron_loss_thread.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/window_link.h"
#include "models/melt/oxidation_state.h"

namespace klv {

TIronLossThread* IronLossThread = nullptr;

namespace {

constexpr double MgOWeight = 40.31;    // Cation_AtWt[7] + Oxygen_per_Cation[7] × 16.0
constexpr double Al2O3Weight = 50.98;  // Cation_AtWt[3] + Oxygen_per_Cation[3] × 16.0

TMoleConversions& Conv() {
    if (MoleConversions == nullptr) RaiseFatalError("The analysis converter has not been created");
    return *MoleConversions;
}

// Fractions of a second are dropped: 3725 s gives h = 1, leaves 125 s and prints 01:02:05.
std::string Elapsed(std::chrono::steady_clock::duration d) {
    long s = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
    const long h = s / 3600;
    s %= 3600;
    return Format("%.2d:%.2d:%.2d", {h, s / 60, s % 60});
}

}  // namespace

TIronLossThread::TIronLossThread() { HostOlivine = NewAnalysis("Olivine", "Host_olivine"); }

void TIronLossThread::Line(const std::string& Text) {
    NewLine = Text;
    WindowLink().AddLineToOutput(NewLine);
}

void TIronLossThread::Debug(const std::string& Text) {
    NewLine = Text;
    WindowLink().AddLineToDebugOutput(NewLine);
}

void TIronLossThread::Box(const std::string& Text) {
    NewLine = Text;
    WindowLink().ShowLineMessage(NewLine);
}

TAnalysis& TIronLossThread::Melt() {
    const int n = static_cast<int>(Current_Assemblage.Data.size());
    if (Melt_Index < 0 || Melt_Index >= n) ThrowRangeError(Melt_Index, 0, n - 1);
    return Current_Assemblage.Data[static_cast<std::size_t>(Melt_Index)];
}

// Data goes both ways: Fo and temperature come from Ol, the melt share goes back to it. The Fo
// loops test Ol directly, so call this before the copies are shown or written.
void TIronLossThread::Sync() {
    fo = Ol.Fo;
    Temperature = Ol.Temperature;
    Ol.MeltFraction = MelPerc;
}

void TIronLossThread::Unreachable(long Cycles, const char* Where) {
    RaiseFatalError(std::string("The iron-loss correction of ") + sampleName_ + " did not reach its target in " +
                    std::to_string(Cycles) + " cycles (" + Where +
                    "). Check the host Fo and the final FeO of the inclusion. Calculation aborted.");
}

// The count goes up before the test, so exactly MaxLoopCycles passes are let through and the next
// one raises.
void TIronLossThread::CheckCycles(long& Count, const char* Where) {
    if (++Count > MaxLoopCycles) Unreachable(MaxLoopCycles, Where);
}

// Olivine added to or taken out of the inclusion beyond the whole of its melt
// (Ol% outside -100..100; the melt is 100 % - Ol%) is no correction of it.
void TIronLossThread::CheckOlivineShare(long Cycles, const char* Where) {
    // OlPerc is a fraction, so 1 stands for 100 %. The negated test also catches a value that is
    // not a number.
    if (!(std::fabs(OlPerc) <= 1)) Unreachable(Cycles, Where);
}

std::string TIronLossThread::ProgressRow() {
    Sync();
    const TAnalysis& m = Melt();
    return Format("%6.1f %6.1f %5.2f %5.2f %5.2f %5.2f %5.2f %6.2f %7.2f %3d    %s",
                  {T_run, Temperature - 273.15, m.Val[oMgO] * MgOWeight, fo_h * 100, fo * 100, FeO_fin, FeOStar(m),
                   OlPerc * 100, MelPerc * 100, sampleNumber_, sampleName_});
}

// The column order must stay that of CompositionLine, or values end up under the wrong heading.
std::string TIronLossThread::LabelLine() const {
    const bool comp = Calc_Options.UseComponentsOnScreen;
    std::string s = "         ";
    for (int i = 1; i <= ElementsNo; ++i) s.append(" ").append(comp ? Oxide_Labels[i] : Cation_Names[i]);
    if (comp && IsVolatileSelected(Volatile_Symbols[vSminus])) s.append(" ").append(Oxide_Labels[13]);
    for (int v : Selected_Volatiles) s += "  " + std::string(comp ? MeltVolatile_Labels[v] : Volatile_Labels[v]);
    for (int t : Selected_Traces) s += "   " + std::string(Trace_Labels[t]);
    return s;
}

// AtomUnits tells which units the melt is in at the moment: false before Run has called wt_atom,
// true afterwards. Conversions are done on the copy c, so printing leaves the melt of the run
// untouched.
std::string TIronLossThread::CompositionLine(const std::string& Head, bool AtomUnits) {
    TMoleConversions& conv = Conv();
    TAnalysis c = Melt();
    std::string s = Head;
    auto majors = [&]() {
        for (int i = 1; i <= ElementsNo; ++i) s += c.Und[i] ? "  n.d." : Format("%6.2f", {c.Val[i]});
    };
    if (Calc_Options.UseComponentsOnScreen) {
        if (!AtomUnits) conv.wt_atom(c);
        const std::string report = conv.Convert_to_Components(c, "Melt");
        if (!report.empty() && DeveloperMode) Box(report);
        majors();
        if (IsVolatileSelected(Volatile_Symbols[vSminus]))
            s += c.Volatiles[vSminus].value == 0 ? "         " : Format("%9.1f", {c.Volatiles[vSminus].value});
        for (int v : Selected_Volatiles) {
            if (v == vSminus)
                s += "         ";
            else
                s += Format(v == vH || v == vO ? "%9.3f" : "%9.1f", {c.Volatiles[v].value});
        }
    } else {
        if (AtomUnits) conv.atom_wt(c);
        conv.wt_ppm(c);
        majors();
        for (int v : Selected_Volatiles) s += Format(v == vO ? "%9.3f" : "%9.1f", {c.Volatiles[v].value});
    }
    for (int t : Selected_Traces) s += Format("%9.1f", {c.Trace_elements[t].value});
    return s;
}

void TIronLossThread::Row(int Kind) {
    Sync();
    // No row of numbers that are not numbers.
    const TAnalysis& m = Melt();
    bool finite = std::isfinite(Temperature) && std::isfinite(fo);
    for (int i = 1; i <= ElementsNo; ++i) finite = finite && std::isfinite(m.Val[i]);
    if (!finite)
        RaiseFatalError("The composition of the melt of " + sampleName_ +
                        " is no longer a number: the correction cannot go on. Calculation aborted");
    if (ResultWriter) ResultWriter->PrintFileForExport_IL(*this, Kind, StartAl2O3, sampleName_);
    if (DeveloperMode && !NewLine_Print.empty()) Box(NewLine_Print);
}

// The olivine makes up the share a of the new melt, so the melt grows by 1 / (1 - a). OlPerc is
// lowered with the MelPerc already enlarged, which keeps their sum at 1: from 0 and 1 with a =
// 0.006, MelPerc becomes 1.00604 and OlPerc -0.00604.
void TIronLossThread::AddOlivine(const TAnalysis& Olivine, double a) {
    MelPerc = MelPerc / (1 - a);
    OlPerc = OlPerc - a * MelPerc;
    AddToMelt(Melt(), Olivine, a);
    Ol.MeltFraction = MelPerc;
}

// Here a is a share of the melt before removal, so OlPerc must be raised before MelPerc shrinks.
// From 0 and 1 with a = 0.006 they become 0.006 and 0.994.
void TIronLossThread::RemoveOlivine(double a) {
    Ol.GetMeltAndOlivTdown(Current_Assemblage, a);
    OlPerc = OlPerc + a * MelPerc;
    MelPerc = MelPerc * (1 - a);
    Ol.MeltFraction = MelPerc;
}

// Lowers Fo to fo_h by exchanging MgO for FeO in small steps, each followed by additions of
// equilibrium olivine until the liquidus is at T_run or above. AddOlivine works on the melt of
// Current_Assemblage, so A has to be that assemblage. Mode 1 adds a coarse stage and the olivine
// check; FinalFeO calls with mode 2 and makes that check itself.
void TIronLossThread::FoDownLoop(TAssemblage& A, double step, int mode) {
    auto pass = [&](double d, double a, int every, double target) {
        int counter = 0;
        long outer = 0;
        do {
            CheckCycles(outer, "FoDownLoop");
            TAnalysis& m = A.Data[static_cast<std::size_t>(Melt_Index)];
            m.Val[oFeO] += d;
            m.Val[oMgO] -= d;
            Ol.getFe2Fe3(A);
            Ol.GetOlivMinorAndTraces(A);
            ++counter;
            long inner = 0;
            // At least one portion is added. A temperature that is not a number never meets the
            // test, so the cycle limit or a stop ends the loop.
            do {
                CheckCycles(inner, "FoDownLoop");
                AddOlivine(A.Data[static_cast<std::size_t>(TOlivineMelt::OlivineIndex(A))], a);
                Ol.getFe2Fe3(A);
                Ol.GetOlivMinorAndTraces(A);
            } while (!(Ol.Temperature - 273.15 >= T_run || Terminated()));
            if (mode == 1) CheckOlivineShare(outer, "FoDownLoop");
            if (counter == every) {
                Line(ProgressRow());
                counter = 0;
            }
        } while (!(Ol.Fo <= target || Terminated()));
    };
    // The coarse stage has 20 times the step and aims 0.002 short of the host, so the fine one
    // sets the accuracy. With step 0.0003 the fine stage moves 2.34e-6 of FeO per cycle and adds
    // olivine in portions of 5.86e-7. For fo_h = 0.88 the coarse stage runs only from Fo 0.882
    // upwards.
    if (mode == 1 && Ol.Fo >= fo_h + 0.002) pass(step * 20 / 128, step * 20 / 512, 40, fo_h + 0.002);
    pass(step / 128, step / 512, 25, fo_h);
}

void TIronLossThread::FoUpLoop(TAssemblage& A, double step, int mode) {
    auto pass = [&](double d, double a, int every, double target) {
        int counter = 0;
        long outer = 0;
        do {
            CheckCycles(outer, "FoUpLoop");
            TAnalysis& m = A.Data[static_cast<std::size_t>(Melt_Index)];
            m.Val[oFeO] -= d;
            m.Val[oMgO] += d;
            long inner = 0;
            do {
                CheckCycles(inner, "FoUpLoop");
                // Nothing else in this loop refreshes Ol, so the temperature and Fo tested below
                // come from this call. OlPerc is changed first because it needs the melt share
                // before removal.
                Ol.GetMeltAndOlivTdown(A, a);
                OlPerc = OlPerc + a * MelPerc;
                MelPerc = MelPerc * (1 - a);
                Ol.MeltFraction = MelPerc;
            } while (!(T_run >= Ol.Temperature - 273.15 || Terminated()));
            if (mode == 1) CheckOlivineShare(outer, "FoUpLoop");
            if (++counter == every) {
                Line(ProgressRow());
                counter = 0;
            }
        } while (!(Ol.Fo >= target || Terminated()));
    };
    if (mode == 1 && Ol.Fo <= fo_h - 0.002) pass(step * 20 / 128, step * 20 / 512, 40, fo_h - 0.002);
    pass(step / 128, step / 512, 25, fo_h);
}

// Picks the direction once; an FeO* equal to the target leaves the melt as it is. Each cycle adds
// or removes a portion of olivine, takes T_run from the new temperature and lets a Fo loop bring
// Fo back to fo_h.
void TIronLossThread::FinalFeO() {
    const double coarse = 1 - 0.994, fine = 0.0003;
    const double start = FeOStar(Melt());
    // After each cycle: FeO* must not have moved away from the target, and
    // the olivine must stay within the inclusion's melt.
    auto check = [&](long n, double before, bool rising) {
        // A stop can end the Fo loop of a cycle halfway, so the FeO* of that cycle is not judged.
        if (Terminated()) return;
        const double now = FeOStar(Melt());
        if (rising ? now < before : now > before) Unreachable(n, "final FeO*");
        CheckOlivineShare(n, "final FeO*");
    };
    if (start < FeO_fin) {
        auto adding = [&](double f) {
            AddOlivine(HostOlivine, f);
            Ol.getFe2Fe3(Current_Assemblage);
            Sync();
            T_run = Temperature - 273;
            FoDownLoop(Current_Assemblage, f, 2);
        };
        long n = 0;
        // Portions are 0.6 % far from the target and 0.03 % near it. With FeO_fin = 9.0 and a
        // start of 8.2, coarse cycles run until FeO* reaches 8.8 and fine ones finish at 9.0 or
        // just above.
        if (FeO_fin - 0.2 >= start) {
            do {
                CheckCycles(n, "final FeO*");
                const double before = FeOStar(Melt());
                adding(coarse);
                check(n, before, true);
            } while (!(FeOStar(Melt()) >= FeO_fin - 0.2 || Terminated()));
        }
        n = 0;
        do {
            CheckCycles(n, "final FeO*");
            const double before = FeOStar(Melt());
            adding(fine);
            check(n, before, true);
        } while (!(FeOStar(Melt()) >= FeO_fin || Terminated()));
    } else if (start > FeO_fin) {
        auto removing = [&](double f) {
            RemoveOlivine(f);
            Sync();
            T_run = Temperature - 273;
            FoUpLoop(Current_Assemblage, f, 2);
        };
        long n = 0;
        if (start >= FeO_fin + 0.3) {
            do {
                CheckCycles(n, "final FeO*");
                const double before = FeOStar(Melt());
                removing(coarse);
                check(n, before, false);
            } while (!(FeO_fin + 0.3 >= FeOStar(Melt()) || Terminated()));
        }
        n = 0;
        do {
            CheckCycles(n, "final FeO*");
            const double before = FeOStar(Melt());
            removing(fine);
            check(n, before, false);
        } while (!(FeO_fin >= FeOStar(Melt()) || Terminated()));
    }
}

// The melt is in weight units up to the call of wt_atom and in atom units from then on; both
// CompositionLine calls and ProgressRow depend on this.
void TIronLossThread::Run() {
    TMoleConversions& conv = Conv();
    const auto started = std::chrono::steady_clock::now();
    GetT_Counter = 0;
    Mineral_Options = Calc_SetofMineralOptions;
    Param = Calc_Param;
    Current_Assemblage.Parameters.pressure.value = 1;
    Melt_Index = TOlivineMelt::MeltIndex(Current_Assemblage);
    conv.Convert_to_Elements(Melt());
    conv.sum100(Melt(), "N/A", 0, "none");

    Line("Inclusion No. " + std::to_string(sampleNumber_));
    Line(LabelLine());
    Line(CompositionLine("Start    ", false));
    Line(" T_run T_calc   MgO  Fo_h  Fo_c FeO*f FeO*m    Ol%   Melt%  No    Analysis ");

    fo_h = Current_Assemblage.MI_param.Host_comp / 100;
    if (OxidationState == nullptr) RaiseFatalError("The melt redox engine has not been created");
    OxidationState->SetBufShift(Param.fugacity.NBuf, Param.fugacity.BufShift);
    // Param was copied afresh from Calc_Param above, so the factor is applied once per run. Ol
    // gets its copy after this step.
    Param.fugacity.A_fe3Fo *= 100;
    OxidationState->FO2Init(Param);
    FeO_fin = Current_Assemblage.MI_param.Final_Fe;
    Ol.Param = Param;
    Ol.Mineral_Options = Mineral_Options;
    Ol.AssemblagePressure = 1;
    Ol.dT_H2O = Ol.Temperature = Ol.RawModelT = Ol.dT_P = 0;
    Ol.Output = [this](const std::string& t) { Line(t); };
    Ol.Debug = [this](const std::string& t) { Debug(t); };
    HostOlivine = NewAnalysis("Olivine", "Host_olivine");
    conv.wt_atom(Melt());

    // First equilibration.
    OlPerc = 0;
    MelPerc = 1;
    Ol.MeltFraction = 1;
    Ol.SkipSFeExchange = true;
    Ol.getFe2Fe3(Current_Assemblage);
    Ol.SkipSFeExchange = false;
    Ol.GetOlivMinorAndTraces(Current_Assemblage);
    Sync();
    // The liquidus of the inclusion as analysed is the temperature the whole Fo fit holds.
    // StartAl2O3 is taken now because olivine added or removed later changes the melt.
    T_run = Temperature - 273.15;
    StartAl2O3 = Melt().Val[oAl2O3] * Al2O3Weight;
    Row(1);

    // Fo fit.
    if (Ol.Fo > fo_h)
        FoDownLoop(Current_Assemblage, 0.0003, 1);
    else if (Ol.Fo < fo_h)
        FoUpLoop(Current_Assemblage, 0.0003, 1);
    // FoUpLoop does not call this itself, so the olivine is brought up to date before it is
    // written and copied as the host.
    Ol.GetOlivMinorAndTraces(Current_Assemblage);
    Row(2);

    // A copy, not a reference: FinalFeO recalculates the olivine of the assemblage, while the
    // portions it adds must keep the host composition.
    HostOlivine = Current_Assemblage.Data[static_cast<std::size_t>(TOlivineMelt::OlivineIndex(Current_Assemblage))];
    FinalFeO();

    Row(3);
    Line(LabelLine());
    Line(CompositionLine("Result   ", true));
    Line(" ");
    completed_ = true;
    Debug(Elapsed(std::chrono::steady_clock::now() - started) + " sec");
}

void TIronLossThread::Execute() {
    InstallRunSettings(RunSettings);
    BeginAnalysis();
    sampleName_ = Current_Assemblage.Name;
    sampleNumber_ = Current_Assemblage.current_analysis;
    const std::string& name = sampleName_;
    try {
        Run();
    } catch (const FatalError&) {
        // Cleared once shown, or the check at the end of Execute would show it again.
        if (!ErrorMessage.empty()) {
            Box(ErrorMessage + ". Analysis " + name);
            ErrorMessage.clear();
        }
    } catch (const EResultsNotReplaced&) {
        // The controller tells it once the run has ended: the file, the
        // reason, and that the result files of the run before stay.
    } catch (const EInOutError& e) {
        // The writer's text, or the worker's own; either way the file and the reason.
        const std::string text =
            !NewLine_Print.empty() ? NewLine_Print : "A Input/Output error with " + name + ". Calculation aborted.";
        Box(WithWriteFailure(text, e));
    } catch (const ES6_failed&) {
        Box("Calculation of S oxidation state failed with " + name + ". Calculation aborted.");
    } catch (const ETTerminate&) {
    } catch (const std::out_of_range&) {
        Box("An integer math calculation error with " + name + ". Calculation aborted.");
    } catch (const std::bad_alloc&) {
        Box("A dynamic memory allocation or invalid pointer operation error with " + name + ". Calculation aborted.");
    } catch (const std::exception& e) {
        // domain_error derives from logic_error and the other three from runtime_error, so they
        // share no closer base than std::exception.
        const bool math = dynamic_cast<const std::range_error*>(&e) || dynamic_cast<const std::overflow_error*>(&e) ||
                          dynamic_cast<const std::underflow_error*>(&e) || dynamic_cast<const std::domain_error*>(&e);
        if (math) {
            Box("A floating point math error with " + name + ". Calculation aborted.");
            if (!ErrorMessage.empty()) {
                Box(ErrorMessage);
                ErrorMessage.clear();
            }
        } else {
            Box("The correction of " + name + " failed: " + e.what() + ". Calculation aborted.");
        }
    }
    // Only a corrected inclusion (also one the user interrupted, whose rows
    // were written) becomes the starting melt of the profile runs.
    if (completed_ && HandOver) {
        try {
            TAnalysis melt = Melt();
            const std::string report = Conv().Convert_to_Components(melt, "Melt");
            if (!report.empty() && DeveloperMode) Box(report);
            double& Sm = melt.Volatiles[vSminus].value;
            double& Sp = melt.Volatiles[vSplus].value;
            // Turns vSminus from the weight of Fe plus S into S alone. With Fe 55.85 and S 32.06
            // the factor is 0.3647, so 1000 ppm becomes about 365.
            Sm = Sm * Volatile_AtWt[vSminus] / (Cation_AtWt[oFeO] + Volatile_AtWt[vSminus]);
            // Gives the Fe tied to this sulfur back to FeO, one Fe per S: 365 ppm is 0.0365 wt% or
            // 0.00114 mol, which adds about 0.082 wt% FeO. This must precede the next line, since
            // sulfate sulfur brings no Fe.
            melt.Val[oFeO] = (melt.Val[oFeO] / 71.85 + Sm / Volatile_AtWt[vSminus] / 10000) * 71.85;
            Sm = Sm + Sp * Volatile_AtWt[vSplus] / (Volatile_AtWt[vSplus] + Volatile_Oxygen[vSplus] * 16.0);
            Sp = 0;
            // An exception here is swallowed because the rows of the sample are already written. A
            // text left in ErrorMessage is still shown below.
            HandOver(melt, name);
        } catch (...) {
        }
    }
    if (!ErrorMessage.empty()) {
        Box(ErrorMessage + ". Analysis " + name);
        ErrorMessage.clear();
    }
}

}  // namespace klv
