// The compositions of the saturation phases: sulfide, sulfate, zircon and
// apatite. Expected numbers are hand calculations (python) from the atomic
// weights of the element tables and the published partition laws.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/exceptions.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/program_state.h"
#include "models/minerals/apatite.h"
#include "models/minerals/sulfate.h"
#include "models/minerals/sulfide.h"
#include "models/minerals/zircon.h"

using namespace klv;

namespace {

// Positions in Trace_elements, Trace_AtWt and Traces_Set. The expected values below depend on
// them, so a shifted trace table breaks these tests even when the models are unchanged.
constexpr int tV = 5, tCo = 6, tNi = 7, tCu = 8, tZn = 9, tZr = 14, tPb = 41;

// Does not build the model registry. The test of the sets creates and frees it itself, while the
// others construct their models as local objects and call Get_Mineral_Composition directly.
class SaturationPhasesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillTemplates();
        Calc_Param = TParameters{};
        // Convergence tolerance for the iterating sulfide model. Two tests overwrite this global,
        // and the reset of Calc_Param here keeps their values from reaching the next test.
        Calc_Param.MinCompParam_Accuracy = 1e-7;
        ErrorMessage.clear();
    }

    // A melt in atom form with FeO and S in wt% and traces in ppm; only these
    // are read by the sulfide laws.
    static TAnalysis Melt(double FeO_wt, double S_ppm, std::initializer_list<std::pair<int, double>> ppm) {
        TAnalysis m = NewAnalysis(Phase_Names[phMelt], "S1");
        // Oxide wt% over formula weight gives mol per 100 g: 9 wt% FeO / 71.85 = 0.1253. SiO2 and
        // MgO are fixed at 50 and 8 wt%, and the sum is not normalized to 100.
        m.Val[oFeO] = FeO_wt / (55.85 + 16.0);
        m.Val[oSiO2] = 50.0 / 60.09;
        m.Val[oMgO] = 8.0 / 40.31;
        // Dividing ppm by 1e4 gives wt%, then the atomic weight gives mol per 100 g: 1000 ppm S is
        // 0.1 wt%, or 0.00312 mol. The traces in the next line follow the same path with the table
        // weights.
        m.Volatiles[vSminus].value = S_ppm / 1e4 / 32.06;
        for (auto [t, v] : ppm) m.Trace_elements[t].value = v / 1e4 / Trace_AtWt[t];
        return m;
    }
    static TAnalysis BasaltMelt() {
        return Melt(9.0, 1000, {{tNi, 150}, {tCu, 100}, {tCo, 50}, {tZn, 80}, {tPb, 2}, {tV, 250}});
    }
    // The default name matters: the naming checks expect "S1" itself or "S1_" followed by the
    // phase name.
    static TAssemblage Assemblage(const TAnalysis& melt, const std::string& name = "S1") {
        TAssemblage s;
        s.Name = name;
        s.Data.push_back(melt);
        return s;
    }
    // Throws when the phase is absent, so a missing entry fails the test instead of indexing with
    // -1. The result refers into s.Data, so fetch it again after a call that may append an entry.
    static const TAnalysis& Entry(const TAssemblage& s, int phase) {
        const int k = GetPhaseIndex(s, Phase_Names[phase]);
        if (k < 0) throw std::logic_error("no entry");
        return s.Data[static_cast<std::size_t>(k)];
    }
    // Grams of the stored phase: every value times its atomic weight.
    static double Mass(const TAnalysis& a) {
        // All three tables count from 1. For FeS, 1.13753 mol each of Fe and S gives 1.13753 *
        // (55.85 + 32.06) = 100 g.
        double m = 0;
        for (int i = 1; i <= ElementsNo; ++i) m += a.Val[i] * Cation_AtWt[i];
        for (int v = 1; v <= VolatilesNo; ++v) m += a.Volatiles[v].value * Volatile_AtWt[v];
        for (int t = 1; t <= TracesNo; ++t) m += a.Trace_elements[t].value * Trace_AtWt[t];
        return m;
    }
    // Collects the oxide positions whose Und flag is clear, in ascending order. The comparison of
    // vectors is ordered, so expected lists must ascend too.
    static std::vector<int> DeterminedOxides(const TAnalysis& a) {
        std::vector<int> d;
        for (int i = 1; i <= ElementsNo; ++i)
            if (!a.Und[i]) d.push_back(i);
        return d;
    }
};

TEST_F(SaturationPhasesTest, SetsHoldTheirMembersInOrderWithTheirFlags) {
    struct Member {
        int phase;
        const char* name;
        const char* shortName;
        bool isDefault;
        bool traces;
        TModel_type type;
    };
    // Rows of one phase must stand in the order of its set, because the loop derives the expected
    // position from the rows already seen.
    const Member members[] = {
        {phSulfide, "O'Neill 2021", "ONeill21", true, true, TModel_type::Sufide_Composition},
        {phSulfide, "Kiseeva & Wood 2015", "KiWd2015", false, true, TModel_type::Sufide_Composition},
        {phSulfide, "Fe Sulfide", "FeS     ", false, false, TModel_type::Sufide_Composition},
        {phSulfate, "Ca sulphate", "CaSO4   ", false, false, TModel_type::Sulfate_Composition},
        {phZircon, "Pure Zircon", "PureZrn ", true, false, TModel_type::Zircon_Composition},
        {phApatite, "Pure Apatite", "PureApt ", true, false, TModel_type::Apatite_Composition},
    };
    // The sets are looked up through PhaseModels, so the registry has to exist first. The model
    // pointers and references taken below are used only before FreeModelRegistry.
    CreateModelRegistry();
    std::vector<std::string> names[MineralsNo + 1];
    for (const Member& m : members) {
        TSetOfModels& set = PhaseModels(m.phase);
        EXPECT_EQ(set.name, Phase_Names[m.phase]);
        EXPECT_EQ(set.nameShort, Phase_ShortNames[m.phase]);
        TModel* model = set.getModelByName(m.name);
        ASSERT_NE(model, nullptr) << m.name;
        // The number of names already stored for this phase is the expected zero-based position:
        // "Fe Sulfide" comes after two other sulfides, so it must be item 2. The name is therefore
        // pushed after this check.
        EXPECT_EQ(set.item(static_cast<int>(names[m.phase].size())), model) << m.name << " out of order";
        names[m.phase].push_back(m.name);
        EXPECT_EQ(model->nameShort, m.shortName);
        EXPECT_EQ(model->inUseDefault, m.isDefault) << m.name;
        EXPECT_EQ(model->trace_allow, m.traces) << m.name;
        EXPECT_EQ(model->type_id, m.type) << m.name;
        EXPECT_FALSE(model->inCalculations_MLA) << m.name;
        // The sulfate member flags no phase.
        EXPECT_EQ(model->Phases[m.phase], m.phase != phSulfate) << m.name;
    }
    // Catches members missing from the table: the sulfide set must hold exactly three models and
    // the other sets one each.
    for (int p : {phSulfide, phSulfate, phZircon, phApatite})
        EXPECT_EQ(PhaseModels(p).count(), static_cast<int>(names[p].size()));

    const TModel& kiseeva = *PhaseModels(phSulfide).getModelByName("Kiseeva & Wood 2015");
    for (int t : {tV, tCo, tNi, tCu, tZn, tPb}) EXPECT_TRUE(kiseeva.Traces_Set[t]) << t;
    // Oxygen is stored among the volatiles, so its index in Traces_Set comes from
    // ModelElementOfVolatile rather than from a trace position.
    EXPECT_TRUE(kiseeva.Traces_Set[ModelElementOfVolatile(vO)]);
    EXPECT_TRUE(kiseeva.Majors_Set[5] && kiseeva.Majors_Set[58]);
    const TModel& zircon = *PhaseModels(phZircon).getModelByName("Pure Zircon");
    EXPECT_TRUE(zircon.Majors_Set[1] && zircon.Majors_Set[26] && zircon.Majors_Set[61]);
    EXPECT_EQ(zircon.Taccur, 0.0);
    FreeModelRegistry();
}

TEST_F(SaturationPhasesTest, FixedStoichiometriesWeigh100GramsAndAreNamedByTheirPhase) {
    struct Case {
        TModel* model;
        int phase;
        double expectedParam;
        std::vector<int> determined;
    };
    TModelSulfide_FeS feS;
    TModelSulfate_CaSO4 caSO4;
    TModelZircon_PureZircon zircon;
    TModelZircon_PureApatite apatite;
    const Case cases[] = {{&feS, phSulfide, 1.0, {oFeO}},
                          {&caSO4, phSulfate, 1.0, {oCaO}},
                          {&zircon, phZircon, 0.0, {oSiO2}},
                          {&apatite, phApatite, 1.0, {oCaO, oP2O5}}};
    for (const Case& c : cases) {
        TAssemblage s = Assemblage(BasaltMelt());
        // Starts at a value no case expects, so a model that leaves the output parameter untouched
        // fails the check.
        double param = -1;
        c.model->Get_Mineral_Composition(s, 1473.15, param);
        const TAnalysis& a = Entry(s, c.phase);
        EXPECT_EQ(param, c.expectedParam) << c.model->name;
        EXPECT_NEAR(Mass(a), 100.0, 1e-12) << c.model->name;
        EXPECT_EQ(DeterminedOxides(a), c.determined) << c.model->name;
        EXPECT_EQ(a.Phase, Phase_Names[c.phase]);
        // Sulfide and sulfate are named after the assemblage and the phase, zircon and apatite by the assemblage.
        const bool ownName = c.phase == phZircon || c.phase == phApatite;
        EXPECT_EQ(a.Name, ownName ? std::string("S1") : "S1_" + std::string(Phase_Names[c.phase])) << c.model->name;
    }

    // One assemblage takes all four phases in turn. Entry is called afresh for every check because
    // each new phase can move the stored entries.
    TAssemblage s = Assemblage(BasaltMelt());
    double p = 0;
    feS.Get_Mineral_Composition(s, 1473.15, p);
    // Mol per 100 g of formula: 100 / 87.91 = 1.13753 for both Fe and S.
    EXPECT_NEAR(Entry(s, phSulfide).Val[oFeO], 1.1375270162666364, 1e-12);
    EXPECT_NEAR(Entry(s, phSulfide).Volatiles[vSminus].value, 1.1375270162666364, 1e-12);
    caSO4.Get_Mineral_Composition(s, 1473.15, p);
    // 100 / 136.14 = 0.73454 for Ca and S, and four times that for O.
    EXPECT_NEAR(Entry(s, phSulfate).Val[oCaO], 0.7345379756133393, 1e-12);
    EXPECT_NEAR(Entry(s, phSulfate).Volatiles[vSplus].value, 0.7345379756133393, 1e-12);
    EXPECT_NEAR(Entry(s, phSulfate).Volatiles[vO].value, 2.9381519024533573, 1e-12);
    zircon.Get_Mineral_Composition(s, 1473.15, p);
    // One Si and one Zr to four O: 100 / 183.31 = 0.54552, and 2.18210 for O. Zr is held as a
    // trace, not as an oxide.
    EXPECT_NEAR(Entry(s, phZircon).Val[oSiO2], 0.5455239757787355, 1e-12);
    EXPECT_NEAR(Entry(s, phZircon).Trace_elements[tZr].value, 0.5455239757787355, 1e-12);
    EXPECT_NEAR(Entry(s, phZircon).Volatiles[vO].value, 2.182095903114942, 1e-12);
    apatite.Get_Mineral_Composition(s, 1473.15, p);
    // The ratio is 5 Ca : 3 P : 12.5 O, the oxygen of 5 CaO and 1.5 P2O5. The unit weighs 493.31
    // g, so Ca is 5 * 100 / 493.31 = 1.01356.
    EXPECT_NEAR(Entry(s, phApatite).Val[oCaO], 1.0135614522308487, 1e-12);
    EXPECT_NEAR(Entry(s, phApatite).Val[oP2O5], 0.6081368713385092, 1e-12);
    EXPECT_NEAR(Entry(s, phApatite).Volatiles[vO].value, 2.5339036305771216, 1e-12);
}

// The name "EmptyAssemblage" is a special case for the sulfide, which gets an empty name, but not
// for zircon, which takes it over as it stands.
TEST_F(SaturationPhasesTest, EmptyAssemblageLeavesSulfideUnnamedAndTwoEntriesAreBothReplaced) {
    TModelSulfide_FeS feS;
    TModelZircon_PureZircon zircon;
    TAssemblage s = Assemblage(BasaltMelt(), "EmptyAssemblage");
    TAnalysis old = NewAnalysis(Phase_Names[phSulfide], "old");
    s.Data.push_back(old);
    s.Data.push_back(old);
    double p = 0;
    feS.Get_Mineral_Composition(s, 1473.15, p);
    zircon.Get_Mineral_Composition(s, 1473.15, p);
    // Melt, two sulfides and zircon. The sulfides are overwritten in place at 1 and 2, and zircon,
    // having no entry yet, is appended at 3. The assertion also guards the indexing below.
    ASSERT_EQ(s.Data.size(), 4u);
    for (int k : {1, 2}) {
        EXPECT_EQ(s.Data[k].Name, "");
        EXPECT_NEAR(s.Data[k].Val[oFeO], 1.1375270162666364, 1e-12);
    }
    EXPECT_EQ(s.Data[3].Name, "EmptyAssemblage");
}

TEST_F(SaturationPhasesTest, ONeill2021) {
    TModelSulfide_ONeill2021 model;
    TAssemblage s = Assemblage(BasaltMelt());
    double FeN = 0;
    model.Get_Mineral_Composition(s, 1473.15, FeN);
    const TAnalysis& a = Entry(s, phSulfide);
    // Fe / (Fe + Ni) of the stored values is 0.77114 / (0.77114 + 0.16708) = 0.82192, the same
    // ratio that is returned in FeN.
    EXPECT_NEAR(a.Val[oFeO], 0.77114049537208607, 1e-12);
    // Sulfur balances the metals as FeS, NiS and CuS0.5: 0.77114 + 0.16708 + 0.21421 / 2 =
    // 1.04532.
    EXPECT_NEAR(a.Volatiles[vSminus].value, 1.0453237826154944, 1e-12);
    EXPECT_NEAR(a.Trace_elements[tNi].value, 0.167080440663952, 1e-12);
    EXPECT_NEAR(a.Trace_elements[tCu].value, 0.2142056931589128, 1e-12);
    // The melt holds 50 ppm Co, yet this model puts none into the sulfide.
    EXPECT_EQ(a.Trace_elements[tCo].value, 0.0);
    EXPECT_NEAR(Mass(a), 100.0, 1e-12);
    EXPECT_EQ(DeterminedOxides(a), std::vector<int>{oFeO});
    EXPECT_EQ(a.Name, "S1_Sulfide");
    // Fe/(Fe + Ni) = 1 / (1 + 0.013 Ni/FeO), whatever the Cu.
    EXPECT_NEAR(FeN, 1.0 / (1.0 + 0.013 * 150.0 / 9.0), 1e-12);
    // Same Ni and FeO but no Cu: FeN must stay at 1 / 1.21667 = 0.82192, although the sulfide
    // itself changes.
    TAssemblage noCu = Assemblage(Melt(9.0, 1000, {{tNi, 150}}));
    double FeN2 = 0;
    model.Get_Mineral_Composition(noCu, 1473.15, FeN2);
    EXPECT_NEAR(FeN2, FeN, 1e-14);

    // Without Ni and Cu: pure FeS.
    TAssemblage bare = Assemblage(Melt(9.0, 1000, {}));
    model.Get_Mineral_Composition(bare, 1473.15, FeN);
    EXPECT_EQ(FeN, 1.0);
    EXPECT_NEAR(Entry(bare, phSulfide).Val[oFeO], 1.1375270162666364, 1e-12);
    EXPECT_NEAR(Entry(bare, phSulfide).Volatiles[vSminus].value, 1.1375270162666364, 1e-12);
}

// Two failures are told apart: no melt entry raises ERangeError, while a melt without FeO raises
// FatalError and fills ErrorMessage. In both cases no sulfide entry may be left behind.
TEST_F(SaturationPhasesTest, MeltDependentSulfidesNeedAMeltWithFeO) {
    TModelSulfide_ONeill2021 oneill;
    TModelSulfide_Kiseeva2015 kiseeva;
    // The list type is spelled out because the two addresses have different pointer types, from
    // which no common element type would be deduced.
    for (TModel* m : std::initializer_list<TModel*>{&oneill, &kiseeva}) {
        TAssemblage none;
        none.Name = "S1";
        double FeN = 0;
        EXPECT_THROW(m->Get_Mineral_Composition(none, 1473.15, FeN), ERangeError) << m->name;
        EXPECT_TRUE(none.Data.empty());

        TAssemblage noFe = Assemblage(Melt(0.0, 0, {{tNi, 150}}));
        EXPECT_THROW(m->Get_Mineral_Composition(noFe, 1473.15, FeN), FatalError) << m->name;
        EXPECT_NE(ErrorMessage.find("holds no FeO"), std::string::npos) << ErrorMessage;
        EXPECT_EQ(GetPhaseIndex(noFe, Phase_Names[phSulfide]), -1);
    }
}

TEST_F(SaturationPhasesTest, Kiseeva2015ConvergesToTheHandIteration) {
    TModelSulfide_Kiseeva2015 model;
    TAssemblage s = Assemblage(BasaltMelt());
    double FeN = 0;
    model.Get_Mineral_Composition(s, 1473.15, FeN);
    EXPECT_EQ(model.Error_Message, "");
    const TAnalysis& a = Entry(s, phSulfide);
    // Part of the Fe is bound to O as FeO: 0.69219 - 0.07159 = 0.62060 mol remains as FeS.
    EXPECT_NEAR(a.Val[oFeO], 0.69219353385195725, 1e-12);
    // Sulfur is that FeS plus one S per Co, Ni, Zn and Pb, half an S per Cu and 1.5 per V, which
    // adds up to 1.00944.
    EXPECT_NEAR(a.Volatiles[vSminus].value, 1.0094417632444641, 1e-12);
    EXPECT_NEAR(a.Volatiles[vO].value, 0.071590628282751784, 1e-12);
    struct Trace {
        int t;
        double value;
    };
    const Trace traces[] = {{tV, 5.1384905005841671e-05},  {tCo, 0.0041918164732881362},
                            {tNi, 0.31120383454459466},    {tCu, 0.14638759629082812},
                            {tZn, 0.00014099815606980962}, {tPb, 3.1332998383152766e-05}};
    // The tolerance has an absolute and a relative part, since the values run from about 3e-5 for
    // Pb to 0.3 for Ni.
    for (const Trace& t : traces) EXPECT_NEAR(a.Trace_elements[t.t].value, t.value, 1e-12 + 1e-10 * t.value) << t.t;
    // All Fe counts here, including that bound as FeO: 0.69219 / (0.69219 + 0.31120) = 0.68985.
    EXPECT_NEAR(FeN, 0.68984985974011037, 1e-12);
    EXPECT_EQ(DeterminedOxides(a), std::vector<int>{oFeO});
    EXPECT_EQ(a.Name, "S1_Sulfide");
}

// Reads the number that directly follows key. from_chars skips no leading blanks, so key must
// include the space before the number; text after it, such as a unit, is ignored. A missing key or
// number gives NAN, which fails EXPECT_NEAR.
double NumberAfter(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return NAN;
    double v = NAN;
    std::from_chars(text.data() + at + key.size(), text.data() + text.size(), v);
    return v;
}

TEST_F(SaturationPhasesTest, Kiseeva2015Notices) {
    const std::string head = "Could not solve for sulfide composition for the Kiseeva (2015) model. Cycles = ";
    TModelSulfide_Kiseeva2015 model;
    double FeN = 0;

    // A stop in the first cycle always leaves the notice: the change before it counts as 0.
    Calc_Param.MinCompParam_Accuracy = 1.0;
    TAssemblage s = Assemblage(BasaltMelt());
    model.Get_Mineral_Composition(s, 1473.15, FeN);
    // rfind with position 0 can match only at the start, so a result of 0 means that the message
    // begins with this text.
    EXPECT_EQ(model.Error_Message.rfind(head + "1 . The composition is approximated at this step. dFe content = ", 0),
              0u)
        << model.Error_Message;
    EXPECT_NEAR(NumberAfter(model.Error_Message, "dFe content = "), 15.07311244939006, 1e-10);
    EXPECT_EQ(model.Error_Message.substr(model.Error_Message.size() - 4), " wt%");
    EXPECT_NEAR(Entry(s, phSulfide).Val[oFeO], 0.6611730963915123, 1e-12);  // stored all the same

    // A tolerance never met: 101 cycles.
    Calc_Param.MinCompParam_Accuracy = -1.0;
    // The same assemblage and model are used again, so this call starts with a stored sulfide and
    // an old notice.
    model.Get_Mineral_Composition(s, 1473.15, FeN);
    EXPECT_EQ(model.Error_Message.rfind(head + "101 .", 0), 0u) << model.Error_Message;

    // A call that converges clears the notice of the last one.
    Calc_Param.MinCompParam_Accuracy = 1e-7;
    model.Get_Mineral_Composition(s, 1473.15, FeN);
    EXPECT_EQ(model.Error_Message, "");
}

TEST_F(SaturationPhasesTest, Kiseeva2015KeepsAtLeastFiveGramsOfFeS) {
    // 2 wt% Co in the melt: the trace sulfides and FeO weigh more than 100 g.
    TModelSulfide_Kiseeva2015 model;
    const TAnalysis melt = Melt(9.0, 1000, {{tNi, 100}, {tCu, 50}, {tCo, 20000}});
    // Each O takes one Fe as FeO, and the rest of the Fe is weighed as FeS at 87.91 g per mol.
    auto FeS_grams = [](const TAnalysis& a) {
        return (a.Val[oFeO] - a.Volatiles[vO].value) * (Cation_AtWt[oFeO] + Volatile_AtWt[vSminus]);
    };
    double FeN = 0;

    Calc_Param.MinCompParam_Accuracy = 1.0;  // one cycle: the first cut leaves 50 g
    TAssemblage one = Assemblage(melt);
    model.Get_Mineral_Composition(one, 1473.15, FeN);
    EXPECT_NEAR(FeS_grams(Entry(one, phSulfide)), 50.0, 1e-10);
    EXPECT_NEAR(Entry(one, phSulfide).Trace_elements[tCo].value, 2.236986991410125, 1e-10);

    Calc_Param.MinCompParam_Accuracy = 1e-7;  // later cycles leave 5 g
    TAssemblage full = Assemblage(melt);
    model.Get_Mineral_Composition(full, 1473.15, FeN);
    const TAnalysis& a = Entry(full, phSulfide);
    EXPECT_NEAR(FeS_grams(a), 5.0, 1e-10);
    // The 5 g floor is 5 / 87.91 = 0.05688 mol of FeS; the other 0.02602 mol of Fe is bound to O.
    EXPECT_NEAR(a.Val[oFeO], 0.08290126481310159, 1e-10);
    EXPECT_NEAR(a.Trace_elements[tCo].value, 0.8378440497263818, 1e-9);
    EXPECT_NEAR(a.Trace_elements[tNi].value, 0.14919744982093464, 1e-9);
    // 0.08290 / (0.08290 + 0.14920) = 0.35718, so FeN follows the Fe held at the floor.
    EXPECT_NEAR(FeN, 0.3571810595496701, 1e-9);
    // Resting on the floor still counts as convergence, so no notice is left.
    EXPECT_EQ(model.Error_Message, "");
}

}  // namespace
