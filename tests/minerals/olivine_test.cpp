// Olivine-melt models. Expected numbers come from the published equations
// worked by hand (python) on the program's default melt, or from the worked
// values of the model descriptions.

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/assemblage.h"
#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/mole_conversions.h"
#include "core/number_utils.h"
#include "core/program_state.h"
#include "core/window_link_recorder.h"
#include "models/minerals/olivine.h"
#include "models/minerals/olivine_additional.h"

using namespace klv;

namespace {

// The full list gives the order only. The set test walks it with a cursor, so a member that is
// absent from the set is skipped, while one in the wrong place runs the cursor off the end and
// fails.
const std::vector<std::string> kMemberOrder = {
    "Ford et al. 1983",      "Putirka et al. 2007",   "Herzberg & O'Hara 2002", "Danyushevsky 2001",
    "Ariskin et al. 1993",   "Beattie 1993",          "Langmuir et al. 1992",   "Weaver & Langmuir 1990",
    "Putirka 2008",          "Putirka 2005 (C-D)",    "Putirka 2005 (A-B)",     "Gaetani & Watson 2002",
    "Nielsen 1988",          "Ariskin et al. 1986",   "Nielsen 1985",           "Sobolev & Slutsky 1984",
    "Nathan & VanKirk 1978", "Roeder & Emslie 1970",  "Bychkov et al. 2023"};

// The members built here (the other two come with their own families).
const std::vector<std::string> kOwnMembers = {
    "Ford et al. 1983",     "Putirka et al. 2007",    "Herzberg & O'Hara 2002", "Danyushevsky 2001",
    "Ariskin et al. 1993",  "Beattie 1993",           "Langmuir et al. 1992",   "Weaver & Langmuir 1990",
    "Putirka 2008",         "Putirka 2005 (C-D)",     "Putirka 2005 (A-B)",     "Gaetani & Watson 2002",
    "Nielsen 1988",         "Ariskin et al. 1986",    "Nielsen 1985",           "Sobolev & Slutsky 1984",
    "Roeder & Emslie 1970"};

// Members that solve their liquidus by bisection, with their lower bound.
struct SolverMember {
    // Must match the registered name exactly, since the tests look the member up by this text.
    std::string name;
    // In kelvin, and also what the solver returns to callers such as "Fr" when no root exists. The
    // no-root test tells the two bisection ranges apart by this value: 373.15 pairs with 2773.15,
    // and 100 with 2500.
    double Tlow;
};
const std::vector<SolverMember> kSolverMembers = {
    {"Ford et al. 1983", 100},       {"Putirka et al. 2007", 600},     {"Ariskin et al. 1993", 100},
    {"Langmuir et al. 1992", 100},   {"Weaver & Langmuir 1990", 100},  {"Putirka 2005 (C-D)", 373.15},
    {"Putirka 2005 (A-B)", 373.15},  {"Gaetani & Watson 2002", 100},   {"Nielsen 1988", 100},
    {"Ariskin et al. 1986", 100},    {"Nielsen 1985", 100},            {"Sobolev & Slutsky 1984", 100},
    {"Roeder & Emslie 1970", 100}};

// The result of from_chars is not examined, so text that does not start with a number leaves v at
// 0, and characters after a valid number are ignored. Parsing does not depend on the locale.
double ReadNumber(std::string_view text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

class OlivineTest : public ::testing::Test {
protected:
    // Both global objects the models use are reset for each test: the conversion object is swapped
    // for the fixture's own, and Calc_Param goes back to its defaults because the Kd tests write
    // options and results into it.
    void SetUp() override {
        FillTemplates();
        previous_ = MoleConversions;
        MoleConversions = &conversions_;
        Calc_Param = TParameters{};
        ErrorMessage.clear();
    }
    // The global must stop pointing at conversions_ before the fixture is destroyed, otherwise it
    // would dangle into the next test.
    void TearDown() override { MoleConversions = previous_; }

    // The default melt of the program defaults (input form), with H2O wt% added,
    // through the chain a worker uses: element form, sum to 100, atoms.
    TAnalysis DefaultMelt(double H2O_wt = 0.0) {
        TAnalysis a = NewAnalysis(Phase_Names[phMelt], "S1");
        for (int i = 1; i <= ElementsNo; ++i) a.Val[i] = ReadNumber(Default_Composition_Texts[i]);
        // Water goes in as wt% before the conversions, so it takes part in the whole chain. Tests
        // that need identical cations with and without water set this slot after the chain
        // instead, as an amount such as 2.0 / 9.008.
        a.Volatiles[vH].value = H2O_wt;
        conversions_.Convert_to_Elements(a);
        conversions_.sum100(a, "N/A", 0, "none");
        // Has to come last: from here on Val holds atoms instead of weights, which is what the
        // tests edit and what the models are given.
        conversions_.wt_atom(a);
        return a;
    }

    // Pressure is in bar. The melt takes index 0, so an olivine added later by
    // Get_Mineral_Composition lands at index 1.
    TAssemblage Assemblage(const TAnalysis& melt, double Pbar = 1.0) {
        TAssemblage s;
        s.Name = "S1";
        s.Parameters.pressure.value = Pbar;
        s.Data.push_back(melt);
        return s;
    }

    // Throws instead of returning null, so a misspelt name fails the test with that name in the
    // message. The reference is to the set's own object, so flags, messages and Taccur changed
    // through it stay changed for the rest of the test.
    TModel& Member(const std::string& name) {
        TModel* m = set_.getModelByName(name);
        if (m == nullptr) throw std::logic_error("no member " + name);
        return *m;
    }

    // The caller text matters only when no root is found: it then decides whether the lower or the
    // upper temperature bound comes back. With the default "Fr" that is the lower one.
    double Liquidus(TModel& m, const TAssemblage& s, std::string_view caller = "Fr") {
        double T = 0;
        m.Get_Temperature(s, caller, T);
        return T;
    }

    // Installed as the global converter by SetUp, so it has to live as long as the test body runs.
    TMoleConversions conversions_;
    TMoleConversions* previous_ = nullptr;
    // Built afresh with each fixture, so a tolerance or flag altered in one test cannot reach
    // another.
    TModelOlivine set_;
};

// The olivine's two sites from its stored atoms: the tetrahedral and the
// octahedral cations, each member counting Al, Cr, Na and K as its scheme does.
struct Sites {
    double tetra, octa;
};
// The sums must follow the member's own cation scheme, because the caller expects octahedral to
// equal twice tetrahedral within 1e-12. A new member with a different scheme needs its own branch
// here.
Sites OlivineSites(const std::string& member, const TAnalysis& o, int Ni) {
    const auto& v = o.Val;
    const double ni = o.Trace_elements[Ni].value;
    if (member == "Beattie 1993") {
        // Al and Cr are split evenly between the two sites, so half of their sum is added to each.
        const double half = (v[oAl2O3] + v[oCr2O3]) / 2;
        return {v[oSiO2] + v[oTiO2] + half, half + v[oFeO] + v[oMnO] + v[oMgO] + v[oCaO] + ni};
    }
    if (member == "Herzberg & O'Hara 2002") {
        // Only the Al left after Cr, Na and K is shared between the sites. With Al 0.004, Cr
        // 0.001, Na 0.001 and no K, h is 0.001. It turns negative when the other three outweigh
        // Al, and then lowers both sums.
        const double h = (v[oAl2O3] - v[oCr2O3] - v[oNa2O] - v[oK2O]) / 2;
        return {v[oSiO2] + v[oTiO2] + h, h + v[oCr2O3] + v[oFe2O3] + v[oFeO] + v[oMnO] + v[oMgO] + v[oCaO] + ni +
                                             2 * (v[oNa2O] + v[oK2O])};
    }
    // For the remaining members silicon alone fills the tetrahedral site and every other major
    // cation counts as octahedral, hence the start at 2. Nickel is not part of this sum.
    double octa = 0;
    for (int i = 2; i <= ElementsNo; ++i) octa += v[i];
    return {v[oSiO2], octa};
}

// Uses the oxygen stored with the olivine instead of recomputing it, so a wrong stored oxygen
// shows up as a total away from 100 g.
double GramsOf(const TAnalysis& o, int Ni) {
    double g = o.Trace_elements[Ni].value * Trace_AtWt[Ni] + o.Volatiles[vO].value * Volatile_AtWt[vO];
    for (int i = 1; i <= ElementsNo; ++i) g += o.Val[i] * Cation_AtWt[i];
    return g;
}

// Rebuilds the oxygen from the cations and nickel alone, independently of the stored value, so
// that the two can be compared.
double OxygenOf(const TAnalysis& o, int Ni) {
    double ox = o.Trace_elements[Ni].value * Trace_Oxygen[Ni];
    for (int i = 1; i <= ElementsNo; ++i) ox += o.Val[i] * Oxygen_per_Cation[i];
    return ox;
}

}  // namespace

// ---- the set ------------------------------------------------------------------------------

TEST_F(OlivineTest, SetHoldsItsMembersInOrderWithTheirNamesAndFlags) {
    EXPECT_EQ(set_.name, "Olivine");
    EXPECT_EQ(set_.nameShort, "Olv");
    // Every member present keeps its place in the full list.
    std::size_t next = 0;
    // The cursor only moves forward. If the set goes from Ford straight to Beattie, it passes the
    // names in between and stops at Beattie; a later Putirka 2007 would then not be found and the
    // cursor would reach the end.
    for (const auto& m : set_.models()) {
        while (next < kMemberOrder.size() && kMemberOrder[next] != m->name) ++next;
        // An ASSERT, because carrying on after reaching the end would only report each later
        // member as misplaced too.
        ASSERT_LT(next, kMemberOrder.size()) << m->name << " out of order";
        ++next;
    }
    // The walk above would also pass on an empty set, so presence is checked separately.
    for (const auto& name : kOwnMembers) EXPECT_NE(set_.getByName(name), nullptr) << name;
    EXPECT_EQ(set_.item(0)->name, "Ford et al. 1983");

    struct Row {
        std::string name, shortName;
        bool def, mla, p, h2o, trace;
        double Taccur;
    };
    const std::vector<Row> rows = {
        {"Ford et al. 1983", "Ford83  ", true, true, true, false, false, 0.0001},
        {"Putirka et al. 2007", "Putir07 ", false, false, true, true, false, 0.001},
        {"Herzberg & O'Hara 2002", "Herzb02 ", false, false, true, false, true, 0.001},
        {"Danyushevsky 2001", "Danyus01", false, false, true, true, false, 0.001},
        {"Ariskin et al. 1993", "Arisk93 ", false, false, true, false, false, 0.001},
        {"Beattie 1993", "Beatt93 ", false, false, true, false, true, 0},
        {"Langmuir et al. 1992", "Langm92 ", false, false, true, false, false, 0.001},
        {"Weaver & Langmuir 1990", "Weaver90", false, false, false, false, false, 0.001},
        {"Putirka 2008", "Putir08 ", false, false, true, true, false, 0.001},
        {"Putirka 2005 (C-D)", "Put05cd ", false, false, false, true, false, 0.01},
        {"Putirka 2005 (A-B)", "Put05ab ", false, false, false, false, false, 0.001},
        {"Gaetani & Watson 2002", "Gaetan02", false, false, true, false, false, 0.001},
        {"Nielsen 1988", "Niels88 ", false, false, false, false, false, 0.001},
        {"Ariskin et al. 1986", "Arisk86 ", false, false, false, false, false, 0.001},
        {"Nielsen 1985", "Niels85 ", false, false, false, false, false, 0.001},
        {"Sobolev & Slutsky 1984", "Sobol84 ", false, false, true, false, false, 0.001},
        {"Roeder & Emslie 1970", "RoEms70 ", false, false, false, false, false, 0.001}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TModel& m = Member(r.name);
        EXPECT_EQ(m.nameShort, r.shortName);
        // Short names are padded with spaces to eight characters, so the trailing blanks in the
        // table are significant.
        EXPECT_EQ(m.nameShort.size(), 8u);
        EXPECT_EQ(m.inUseDefault, r.def);
        EXPECT_EQ(m.inCalculations_MLA, r.mla);
        EXPECT_EQ(m.pressure_allow, r.p);
        EXPECT_EQ(m.h2o_allow, r.h2o);
        EXPECT_EQ(m.trace_allow, r.trace);
        EXPECT_DOUBLE_EQ(m.Taccur, r.Taccur);
        EXPECT_EQ(m.type_id, TModel_type::Mineral_Melt);
        // Index 0 is included in the loop, so it must be false as well; the olivine slot is the
        // only one set.
        for (int p = 0; p <= MineralsNo; ++p) EXPECT_EQ(m.Phases[p], p == phOlivine);
        for (int e = 1; e <= FullElementsNo; ++e) EXPECT_EQ(m.Majors_Set[e], e == 1 || e == 5 || e == 7 || e == 61);
        // This is not the same as trace_allow: Putirka 2008 has its trace slot 7 set although its
        // trace_allow is false, so the two are checked separately.
        const bool ni = r.name == "Putirka 2008" || r.name == "Beattie 1993" || r.name == "Herzberg & O'Hara 2002";
        for (int e = 1; e <= ModelElementsNo; ++e) EXPECT_EQ(m.Traces_Set[e], ni && e == 7);
    }
}

TEST_F(OlivineTest, RegistryCreatesTheOlivineSetForPhaseOne) {
    CreateModelRegistry();
    TSetOfModels& olivine = PhaseModels(phOlivine);
    EXPECT_NE(dynamic_cast<TModelOlivine*>(&olivine), nullptr);
    EXPECT_EQ(olivine.item(0)->name, "Ford et al. 1983");
    EXPECT_NE(olivine.getByName("Danyushevsky 2001"), nullptr);
    // A near miss in spelling must give null: lookup is by exact name, with no fuzzy match.
    EXPECT_EQ(olivine.getByName("Roedder & Emslie 1970"), nullptr);
    // Ends the life of the registry created above, so the olivine reference must not be used after
    // this.
    FreeModelRegistry();
}

TEST_F(OlivineTest, KdModelIsUnlisted) {
    TModelOlivine_Kd kd;
    EXPECT_EQ(kd.name, "for internal use");
    EXPECT_EQ(kd.nameShort, "don't use it");
    EXPECT_TRUE(kd.h2o_allow);
    EXPECT_FALSE(kd.pressure_allow);
    EXPECT_DOUBLE_EQ(kd.Taccur, 0.0001);
    EXPECT_EQ(set_.getByName(kd.name), nullptr);
    double T = 1234.5;  // its slot 1 is the empty one
    // The call must leave T as passed in. A caller that asks this model for a liquidus therefore
    // gets its own starting value back, not a result.
    kd.Get_Temperature(Assemblage(DefaultMelt()), "Fr", T);
    EXPECT_EQ(T, 1234.5);
}

// ---- Ford et al. 1983 -------------------------------------------------------------------

TEST_F(OlivineTest, FordLiquidusAndFoOfTheDefaultMelt) {
    auto& ford = dynamic_cast<TModelOlivine_Ford1983&>(Member("Ford et al. 1983"));
    struct Case {
        double P, T, Fo, aMg, aFe;
    };
    // The pressure terms count from 1 bar: at 1 bar they vanish, and at 10000 bar the Mg
    // coefficient is 4896.7 + 0.013804 * 9999, about 5034.73. The coefficients are compared
    // exactly, so the model must evaluate them in the same way as written here.
    for (const Case& c : {Case{1, 1525.8220792, 0.8685136510, 4896.7, 6515.1},
                          Case{10000, 1575.8870482, 0.8561234967, 4896.7 + 0.013804 * 9999,
                               6515.1 + 0.035572 * 9999}}) {
        SCOPED_TRACE(c.P);
        TAssemblage s = Assemblage(DefaultMelt(), c.P);
        const double T = Liquidus(ford, s);
        // Twice the model's Taccur of 0.0001, the precision its bisection aims for.
        EXPECT_NEAR(T, c.T, 0.0002);
        EXPECT_EQ(ford.aMgOl, c.aMg);
        EXPECT_EQ(ford.aFeOl, c.aFe);
        // The flag switches Get_Temperature from solving to returning a residual, so it must be
        // down again before anyone asks for a liquidus.
        EXPECT_FALSE(ford.Flag_FindSolution);
        double fo = 0;
        ford.Get_Mineral_Composition(s, T, fo);
        EXPECT_NEAR(fo, c.Fo, 1e-7);
    }
}

TEST_F(OlivineTest, FordWithoutAMeltRaisesARangeError) {
    TAssemblage s;
    s.Name = "S1";
    s.Parameters.pressure.value = 1;
    // The assemblage is not empty but holds an olivine only, so the models have to look for a melt
    // by phase and cannot just take the first entry.
    TAnalysis ol = NewAnalysis(Phase_Names[phOlivine], "");
    s.Data.push_back(ol);
    for (const char* name : {"Ford et al. 1983", "Danyushevsky 2001"}) {
        SCOPED_TRACE(name);
        TModel& m = Member(name);
        double T = 0, fo = 0;
        EXPECT_THROW(m.Get_Temperature(s, "Fr", T), ERangeError);
        // The flag must be cleared on the exception path too. If it stayed up, the next ordinary
        // call would give a residual in place of a temperature.
        EXPECT_FALSE(m.Flag_FindSolution);
        EXPECT_THROW(m.Get_Mineral_Composition(s, 1400, fo), ERangeError);
    }
}

TEST_F(OlivineTest, TwoMeltEntriesFordReadsTheLastTheOthersTheFirst) {
    const TAnalysis first = DefaultMelt();
    TAnalysis second = first;
    // Makes the two melts differ, so that the result shows which of them was read.
    second.Val[oMgO] *= 0.5;
    TAssemblage both = Assemblage(first);
    both.Data.push_back(second);
    for (const std::string name : {"Ford et al. 1983", "Nielsen 1985", "Beattie 1993", "Putirka 2008"}) {
        SCOPED_TRACE(name);
        TModel& m = Member(name);
        // The expected value comes from the same model on a single-melt assemblage, so exact
        // equality holds if the other melt is ignored completely.
        const double expected = Liquidus(m, Assemblage(name == "Ford et al. 1983" ? second : first));
        EXPECT_EQ(Liquidus(m, both), expected);
    }
}

// ---- every member, dry and hydrous --------------------------------------------------------

TEST_F(OlivineTest, EveryMemberGivesALiquidusAndAnOlivineWhoseSitesClose) {
    const int Ni = NiTraceNumber();
    for (double H2O : {0.0, 3.0}) {
        for (const std::string& name : kOwnMembers) {
            SCOPED_TRACE(name + (H2O > 0 ? " hydrous" : " dry"));
            TModel& m = Member(name);
            TAssemblage s = Assemblage(DefaultMelt(H2O));
            // Set after the conversion chain, so it is an atomic amount and does not disturb the
            // major elements.
            s.Data[0].Trace_elements[Ni].value = 0.002;  // some Ni for the members that take it
            // A full copy, used to show that the liquidus call changes nothing and that the
            // composition call only adds an entry.
            const TAssemblage before = s;
            m.Error_Message.clear();
            const double T = Liquidus(m, s);
            EXPECT_TRUE(std::isfinite(T));
            EXPECT_GT(T, 1200);
            EXPECT_LT(T, 1700);
            EXPECT_FALSE(m.Flag_FindSolution);
            EXPECT_EQ(s, before);  // slot 1 only reads

            double fo = 0;
            m.Get_Mineral_Composition(s, T, fo);
            EXPECT_GT(fo, 0.8);
            EXPECT_LT(fo, 1.0);
            EXPECT_EQ(m.Error_Message, "");
            ASSERT_EQ(s.Data.size(), 2u);
            EXPECT_EQ(s.Data[0], before.Data[0]);  // the melt is never changed
            // A reference into the vector. The second composition call below replaces the olivine,
            // so nothing may be read through it after that.
            const TAnalysis& ol = s.Data[1];
            EXPECT_EQ(ol.Phase, "Olivine");
            EXPECT_EQ(ol.Name, "S1_Olivine");
            const Sites sites = OlivineSites(name, ol, Ni);
            // The ideal olivine formula has two octahedral cations for each tetrahedral one. It
            // holds for each member only when its cations are counted by its own scheme.
            EXPECT_NEAR(sites.octa, 2 * sites.tetra, 1e-12);
            EXPECT_NEAR(GramsOf(ol, Ni), 100.0, 1e-10);
            // Together with the 100 g check this ties down the stored oxygen: it has to balance
            // the cations as well as complete the weight.
            EXPECT_NEAR(ol.Volatiles[vO].value, OxygenOf(ol, Ni), 1e-12);
            for (int i = 1; i <= ElementsNo; ++i) EXPECT_GE(ol.Val[i], 0) << i;
            // Fo is the Mg share of the olivine's Mg and Fe2+.
            if (name != "Putirka 2008") {
                // Putirka 2008 is left out because its Fo can exceed one, as its closed-form test
                // shows at 1300 K, and a share of two non-negative amounts cannot.
                EXPECT_NEAR(ol.Val[oMgO] / (ol.Val[oMgO] + ol.Val[oFeO]), fo, 1e-12);
            }

            // A second call replaces the olivine.
            m.Get_Mineral_Composition(s, T - 50, fo);
            EXPECT_EQ(s.Data.size(), 2u);
        }
    }
}

TEST_F(OlivineTest, SolverMembersMatchTheirEquationsWorkedByHand) {
    struct Row {
        std::string name;
        double dry, wet, dry10k;  // K: 1 bar dry, 1 bar with 3 wt% H2O, 10 kbar dry
    };
    // Equal numbers in a row mean that the term is absent: Ford has the same dry and wet value,
    // and Weaver & Langmuir the same in all three columns. Pressure need not raise the liquidus:
    // for Gaetani & Watson it falls from 1587.6 to 1492.9 K.
    const std::vector<Row> rows = {
        {"Ford et al. 1983", 1525.8221, 1525.8221, 1575.8870},
        {"Putirka et al. 2007", 1507.9589, 1455.5826, 1568.3567},
        {"Ariskin et al. 1993", 1527.5283, 1527.5283, 1566.4571},
        {"Langmuir et al. 1992", 1525.1353, 1525.1353, 1563.5205},
        {"Weaver & Langmuir 1990", 1516.5431, 1516.5431, 1516.5431},
        {"Putirka 2005 (C-D)", 1302.2867, 1268.3938, 1302.2867},
        {"Putirka 2005 (A-B)", 1570.9290, 1570.9290, 1570.9290},
        {"Gaetani & Watson 2002", 1587.5989, 1587.5989, 1492.8664},
        {"Nielsen 1988", 1514.4019, 1514.4019, 1514.4019},
        {"Ariskin et al. 1986", 1521.1591, 1521.1591, 1521.1591},
        {"Nielsen 1985", 1520.1234, 1520.1234, 1520.1234},
        {"Sobolev & Slutsky 1984", 1499.0314, 1499.0314, 1539.1286},
        {"Roeder & Emslie 1970", 1527.7417, 1527.7417, 1527.7417}};
    const TAnalysis dry = DefaultMelt(), wet = DefaultMelt(3.0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TModel& m = Member(r.name);
        // Allows for the bisection tolerance plus the rounding of the table to four decimals. For
        // Ford this gives 0.0003 K, for Putirka 2005 (C-D) 0.0201 K.
        const double tol = 2 * m.Taccur + 1e-4;
        EXPECT_NEAR(Liquidus(m, Assemblage(dry, 1)), r.dry, tol);
        EXPECT_NEAR(Liquidus(m, Assemblage(wet, 1)), r.wet, tol);
        EXPECT_NEAR(Liquidus(m, Assemblage(dry, 10000)), r.dry10k, tol);
    }
}

TEST_F(OlivineTest, SolverMembersReturnARootOfTheirResidual) {
    for (double P : {1.0, 10000.0}) {
        for (const SolverMember& member : kSolverMembers) {
            SCOPED_TRACE(member.name + " P=" + std::to_string(P));
            TModel& m = Member(member.name);
            const TAssemblage s = Assemblage(DefaultMelt(2.0), P);
            const double T = Liquidus(m, s);
            // The residual changes sign within the tolerance round the liquidus.
            double below = T - m.Taccur, above = T + m.Taccur;
            // With the flag up, the last argument is a trial temperature going in and the residual
            // coming out. After the two calls below and above hold residuals, no longer
            // temperatures.
            m.Flag_FindSolution = true;
            m.Get_Temperature(s, "Fr", below);
            m.Get_Temperature(s, "Fr", above);
            // Raised by hand, so it must be lowered by hand before the member is used to solve
            // again.
            m.Flag_FindSolution = false;
            // Opposite signs give a negative product, which brackets a root between the two trial
            // temperatures. A residual of exactly zero would fail this strict test.
            EXPECT_LT(below * above, 0) << below << " " << above;
        }
    }
}

TEST_F(OlivineTest, StoredOlivineFlagsTheOxidesOutsideTheDeterminedSet) {
    // Slot 0 stays unused so that the indices match the 1-based oxide numbers, which makes
    // thirteen slots for twelve oxides.
    auto set = [](std::initializer_list<int> l) {
        std::vector<bool> v(13, false);
        for (int i : l) v[static_cast<std::size_t>(i)] = true;
        return v;
    };
    const std::vector<std::pair<std::string, std::vector<bool>>> rows = {
        {"Ford et al. 1983", set({1, 5, 7})},
        {"Roeder & Emslie 1970", set({1, 5, 7})},
        {"Nielsen 1985", set({1, 5, 6, 7})},
        {"Nielsen 1988", set({1, 2, 5, 6, 7, 8, 12})},
        {"Danyushevsky 2001", set({1, 5, 6, 7, 8, 12})},
        {"Beattie 1993", set({1, 2, 3, 5, 6, 7, 8, 12})},
        {"Herzberg & O'Hara 2002", set({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12})},
        {"Putirka 2008", set({1, 5, 7})}};
    for (const auto& [name, determined] : rows) {
        SCOPED_TRACE(name);
        TAssemblage s = Assemblage(DefaultMelt());
        double fo = 0;
        // No liquidus is requested first: the composition call has to work from the temperature it
        // is given, without state left by Get_Temperature.
        Member(name).Get_Mineral_Composition(s, 1450, fo);
        const TAnalysis ol = GetPhaseAnalysis(s, "Olivine");
        // Und is the inverse of the set: for Ford the flags at 1, 5 and 7 must be false and the
        // others true, whatever amounts are stored.
        for (int i = 1; i <= ElementsNo; ++i) EXPECT_EQ(ol.Und[i], !determined[static_cast<std::size_t>(i)]) << i;
    }
}

TEST_F(OlivineTest, PressureAndWaterReachOnlyTheMembersWithSuchTerms) {
    const TAnalysis dry = DefaultMelt();
    TAnalysis wet = dry;  // the same cations with 2 wt% H2O
    // Written after the conversions, so the cations are bit for bit those of the dry melt. That is
    // what allows the exact comparison for the members without a water term.
    wet.Volatiles[vH].value = 2.0 / 9.008;
    for (const std::string& name : kOwnMembers) {
        SCOPED_TRACE(name);
        TModel& m = Member(name);
        const double T1 = Liquidus(m, Assemblage(dry, 1));
        const double T10 = Liquidus(m, Assemblage(dry, 10000));
        const double Twet = Liquidus(m, Assemblage(wet, 1));
        // Listed by exclusion, so a newly added member is expected to respond to pressure unless
        // it is named here.
        const bool hasP = name != "Weaver & Langmuir 1990" && name != "Putirka 2005 (C-D)" &&
                          name != "Putirka 2005 (A-B)" && name != "Nielsen 1988" && name != "Ariskin et al. 1986" &&
                          name != "Nielsen 1985" && name != "Roeder & Emslie 1970";
        const bool hasH2O = name == "Putirka et al. 2007" || name == "Putirka 2005 (C-D)" ||
                            name == "Putirka 2008" || name == "Danyushevsky 2001";
        // A member with the term must move by more than 1 K, well beyond solver noise. One without
        // it must repeat the same bits, since even a tiny pressure contribution would alter the
        // bisection.
        if (hasP)
            EXPECT_GT(std::fabs(T10 - T1), 1.0);
        else
            EXPECT_EQ(T10, T1);
        if (hasH2O)
            EXPECT_LT(Twet, T1 - 1.0);
        else
            EXPECT_EQ(Twet, T1);
    }
}

TEST_F(OlivineTest, WithoutARootTheBoundOfTheCallerIsReturned) {
    TAnalysis melt = DefaultMelt();
    melt.Val[oMgO] = melt.Val[oFeO] = melt.Val[oFe2O3] = 0;  // nothing to build an olivine from
    melt.Val[oMnO] = melt.Val[oCr2O3] = 0;
    const TAssemblage s = Assemblage(melt);
    // Catches the notices the solvers send when no root is found, and keeps them for counting.
    TWindowLinkRecorder recorder;
    TScopedWindowLink link(recorder);
    for (const SolverMember& member : kSolverMembers) {
        SCOPED_TRACE(member.name);
        TModel& m = Member(member.name);
        const double Thigh = member.Tlow == 373.15 ? 2773.15 : 2500.0;
        // The two callers here get the low end and the six in the loop below the high end. A
        // change to the caller texts inside a solver would switch the bound without any other
        // sign.
        EXPECT_EQ(Liquidus(m, s, "Fr"), member.Tlow);
        EXPECT_EQ(Liquidus(m, s, "MLA"), member.Tlow);
        for (const char* caller : {"Rev", "IronLoss", "Profile_IC", "Profile_CR", "getMeltH2O", "not required"})
            EXPECT_EQ(Liquidus(m, s, caller), Thigh) << caller;
        EXPECT_FALSE(m.Flag_FindSolution);
    }
    // A loose floor: each member is solved eight times above, but only three notices per member
    // are required.
    EXPECT_GE(recorder.Calls().size(), 3 * kSolverMembers.size());
}

TEST_F(OlivineTest, MissingMeltNeverPassesSilently) {
    TAssemblage s;
    s.Name = "S1";
    s.Parameters.pressure.value = 1;
    TWindowLinkRecorder recorder;
    TScopedWindowLink link(recorder);
    for (const std::string& name : kOwnMembers) {
        if (name == "Ford et al. 1983" || name == "Danyushevsky 2001") continue;  // range error, tested above
        SCOPED_TRACE(name);
        TModel& m = Member(name);
        m.Error_Message.clear();
        // The recorder is shared by all the members, so its count is noted before each solve to
        // tell a new notice from older ones.
        const std::size_t logged = recorder.Calls().size();
        // The returned value is shown on failure but not judged: what counts is that some notice
        // accompanies it.
        const double T = Liquidus(m, s);
        EXPECT_FALSE(m.Flag_FindSolution);
        // Either the solver's no-root notice or the model's own.
        EXPECT_TRUE(recorder.Calls().size() > logged || !m.Error_Message.empty()) << T;
    }
}

TEST_F(OlivineTest, AriskinSchemesStopOnANegativeAluminium) {
    TAnalysis melt = DefaultMelt();
    // Puts sodium 0.01 above aluminium, enough to drive the aluminium share of these schemes below
    // zero.
    melt.Val[oNa2O] = melt.Val[oAl2O3] + 0.01;
    for (const std::string name : {"Ariskin et al. 1986", "Ariskin et al. 1993", "Nielsen 1985", "Nielsen 1988"}) {
        SCOPED_TRACE(name);
        TModel& m = Member(name);
        // Cleared for each member, so a message left by the previous one cannot satisfy the check.
        ErrorMessage.clear();
        TAssemblage s = Assemblage(melt);
        // The calculation is abandoned by an exception, and the bound for a missing root is not
        // returned. The flag still has to be cleared on the way out.
        EXPECT_THROW(Liquidus(m, s), FatalError);
        EXPECT_FALSE(m.Flag_FindSolution);
        EXPECT_EQ(ErrorMessage, "Negative X(Aluminium) in the melt.\rThe chosen model " + name +
                                    " is not applicable for the current melt composition\rCalculation aborted");
        double fo = 0;
        EXPECT_THROW(m.Get_Mineral_Composition(s, 1400, fo), FatalError);
    }
}

// ---- worked values of single members -----------------------------------------------------------

TEST_F(OlivineTest, Nielsen1988DividesTheChromiumTermByTheFerricShare) {
    TModel& m = Member("Nielsen 1988");
    const double T = 1450;
    // Gives the inverse of the divisor applied to chromium. Taking Cr over Mn cancels the scaling
    // of the olivine to 100 g, and dividing by the melt ratio and both temperature terms leaves
    // only that factor.
    auto CrOverMn = [&](double ferrousShare) {
        TAnalysis melt = DefaultMelt();
        // Total iron is kept and only its split changes, so the result depends on the ferrous
        // share alone.
        const double Fe = melt.Val[oFeO] + melt.Val[oFe2O3];
        melt.Val[oFeO] = Fe * ferrousShare;
        melt.Val[oFe2O3] = Fe - melt.Val[oFeO];
        TAssemblage s = Assemblage(melt);
        double fo = 0;
        m.Get_Mineral_Composition(s, T, fo);
        const TAnalysis ol = GetPhaseAnalysis(s, "Olivine");
        const double melt_ratio = melt.Val[oCr2O3] / melt.Val[oMnO];
        return ol.Val[oCr2O3] / ol.Val[oMnO] / (melt_ratio * std::exp(9242 / T - 5.47 - 8655 / T + 6.5));
    };
    EXPECT_NEAR(CrOverMn(1.0), 1.0, 1e-12);       // all ferrous: divided by 1
    EXPECT_NEAR(CrOverMn(0.92), 0.2, 1e-12);      // 0.92 or less: divided by 5
    EXPECT_NEAR(CrOverMn(0.5), 0.2, 1e-12);
    // Between 0.92 and 1 the divisor is 51 - 50 * share: 1 at a share of 1, 5 at 0.92, and 51 - 48
    // = 3 here, so the two fixed branches join without a jump.
    EXPECT_NEAR(CrOverMn(0.96), 1.0 / 3.0, 1e-9);  // 51 - 48
}

TEST_F(OlivineTest, BeattieClosedForm) {
    TModel& m = Member("Beattie 1993");
    TAssemblage s = Assemblage(DefaultMelt());
    EXPECT_NEAR(Liquidus(m, s), 1510.2925800, 1e-6);
    double fo1 = 0, fo2 = 0;
    m.Get_Mineral_Composition(s, 1200, fo1);
    const TAnalysis ol1 = GetPhaseAnalysis(s, "Olivine");
    m.Get_Mineral_Composition(s, 1600, fo2);
    // Exact equality at two temperatures 400 K apart, as the composition follows from the melt
    // alone.
    EXPECT_NEAR(fo1, 0.8664022159, 1e-9);
    EXPECT_EQ(fo1, fo2);  // T is not used
    EXPECT_EQ(ol1, GetPhaseAnalysis(s, "Olivine"));
    EXPECT_EQ(m.Error_Message, "");
}

TEST_F(OlivineTest, BeattieStoresANegativeShareAsZero) {
    // An Al-rich melt gives a negative D(Mg): Mn and Fe2+ would be negative.
    TAnalysis melt = NewAnalysis("Melt", "A");
    melt.Val[oSiO2] = 0.1;
    melt.Val[oAl2O3] = 0.9;
    melt.Val[oFeO] = 0.01;
    melt.Val[oMnO] = 0.01;
    melt.Val[oMgO] = 0.001;
    TAssemblage s = Assemblage(melt);
    const TBeattieMelt bm = BeattieMelt(s, NiTraceNumber());
    // Guards the premise of the test: without so low a D(Mg) the zeros expected below would say
    // nothing about the cut-off.
    ASSERT_LT(bm.DMg, 0.189);
    double fo = 0;
    Member("Beattie 1993").Get_Mineral_Composition(s, 1400, fo);
    const TAnalysis ol = GetPhaseAnalysis(s, "Olivine");
    // Exactly zero, because a negative share is replaced and not merely made small.
    EXPECT_EQ(ol.Val[oMnO], 0.0);
    EXPECT_EQ(ol.Val[oFeO], 0.0);
    EXPECT_GT(ol.Val[oAl2O3], 0.0);
}

TEST_F(OlivineTest, Putirka2008ClosedForm) {
    TModel& m = Member("Putirka 2008");
    TAssemblage s = Assemblage(DefaultMelt());
    EXPECT_NEAR(Liquidus(m, s), 1508.0413519, 1e-6);
    double fo = 0;
    m.Get_Mineral_Composition(s, 1473.15, fo);
    EXPECT_NEAR(fo, 0.9839040527, 1e-9);
    // Below its liquidus the olivine's Mg alone can exceed the octahedral site: Fo is not bounded.
    m.Get_Mineral_Composition(s, 1300, fo);
    // Callers that need a share between 0 and 1 cannot rely on this member for it when T is well
    // below the liquidus.
    EXPECT_GT(fo, 1.0);
}

TEST_F(OlivineTest, ClosedFormsNoteALiquidusThatIsNoTemperature) {
    TAnalysis melt = NewAnalysis("Melt", "A");  // Al-rich: D(Mg) < 0, ln D(Mg) is not a number
    melt.Val[oSiO2] = 0.1;
    melt.Val[oAl2O3] = 0.9;
    melt.Val[oFeO] = 0.01;
    melt.Val[oMgO] = 0.001;
    TAssemblage s = Assemblage(melt);
    for (const char* name : {"Beattie 1993", "Putirka 2008"}) {
        SCOPED_TRACE(name);
        TModel& m = Member(name);
        m.Error_Message.clear();
        const double T = Liquidus(m, s);
        // Accepts NaN, an infinity or a value of zero or less. The model passes the bad number
        // back together with its message, so a caller has to look at one of them.
        EXPECT_FALSE(std::isfinite(T) && T > 0);
        EXPECT_EQ(m.Error_Message, "No valid liquidus temperature from " + std::string(name) + ": T = " +
                                       FloatToStr(T) + " K.");
    }
}

TEST_F(OlivineTest, HerzbergIteration) {
    auto& m = dynamic_cast<TModelOlivine_Herzberg_OHara2002&>(Member("Herzberg & O'Hara 2002"));
    const TAnalysis melt = DefaultMelt();
    // Zero pressure removes the pressure correction and leaves the base temperature for the
    // differences below.
    const double T0 = Liquidus(m, Assemblage(melt, 0));
    EXPECT_NEAR(T0, 1513.8597476, 1e-6);
    EXPECT_NEAR(Liquidus(m, Assemblage(melt, 1)) - T0, 0.0054 - 0.00000002, 1e-9);
    // The correction is 0.0054 * P - 0.00000002 * P * P with P in bar: 54 - 2 = 52 K at 10000 bar,
    // and almost exactly 0.0054 K at 1 bar.
    EXPECT_NEAR(Liquidus(m, Assemblage(melt, 10000)) - T0, 52.0, 1e-9);
    EXPECT_EQ(m.Error_Message, "");

    TAssemblage s = Assemblage(melt);
    double fo1 = 0, fo2 = 0;
    m.Get_Mineral_Composition(s, 1200, fo1);
    const TAnalysis ol = GetPhaseAnalysis(s, "Olivine");
    m.Get_Mineral_Composition(s, 1600, fo2);
    EXPECT_NEAR(fo1, 0.8633732211, 1e-9);
    EXPECT_EQ(fo1, fo2);
    EXPECT_EQ(ol, GetPhaseAnalysis(s, "Olivine"));
    // Pins the speed of convergence as well as the result: a changed start value or stopping rule
    // shows here even if the temperature stays the same.
    EXPECT_EQ(m.Iterate(s).passes, 5);
}

TEST_F(OlivineTest, HerzbergReportsAnUnsettledIteration) {
    auto& m = dynamic_cast<TModelOlivine_Herzberg_OHara2002&>(Member("Herzberg & O'Hara 2002"));
    TAssemblage s = Assemblage(DefaultMelt());
    m.Taccur = -1;  // never settles: runs until the change grows or the pass limit
    // Run with the same tolerance as the calls below, so its last change is the one their message
    // has to quote.
    const auto it = m.Iterate(s);
    EXPECT_LE(it.passes, 51);
    m.Error_Message.clear();
    Liquidus(m, s);
    EXPECT_EQ(m.Error_Message,
              "Exit from TModelOlivine_Herzberg_Ohara2002.Get_Temperature by the number of cycles. Temperature is "
              "approximated during this step. Error = " +
                  FormatFixed(it.d, 6, 3) + " oC");
    double fo = 0;
    m.Get_Mineral_Composition(s, 1400, fo);
    // The message is not cleared after the liquidus call, so this also shows that the new text
    // replaces the old one and is not appended.
    EXPECT_EQ(m.Error_Message,
              "Exit from TModelOlivine_Herzberg_Ohara2002.Get_Mineral_Composition by the number of cycles. "
              "Composition is approximated during this step.");
    m.Taccur = 0.001;
}

TEST_F(OlivineTest, DanyushevskyLowersTheFordLiquidusByItsWaterTerm) {
    TModel& dan = Member("Danyushevsky 2001");
    TModel& ford = Member("Ford et al. 1983");
    const TAnalysis dry = DefaultMelt();
    TAnalysis wet = dry;
    // Only the water slot changes, so the difference from the dry melt is the water term alone.
    wet.Volatiles[vH].value = 1.0 / 9.008;  // 1 wt% H2O
    for (double P : {1.0, 5000.0}) {
        const double Tford = Liquidus(ford, Assemblage(dry, P));
        EXPECT_EQ(Liquidus(dan, Assemblage(dry, P)), Tford);
        // The lowering for 1 wt% is the same 74.403 K at both pressures. The caller text has no
        // influence because a root exists.
        EXPECT_NEAR(Liquidus(dan, Assemblage(wet, P), "getMeltH2O"), Tford - 74.403, 1e-9);
    }
    EXPECT_FALSE(dan.Flag_FindSolution);
}

TEST_F(OlivineTest, DanyushevskyTakesFordsNoRootFlag) {
    TModel& dan = Member("Danyushevsky 2001");
    TAnalysis melt = DefaultMelt();
    TWindowLinkRecorder recorder;
    TScopedWindowLink link(recorder);
    // A stale flag must be cleared by a successful call, or a good liquidus would be taken for a
    // failed one.
    dan.NoRootFound = true;  // left from an earlier call
    Liquidus(dan, Assemblage(melt));
    EXPECT_FALSE(dan.NoRootFound);
    // Without Mg and Fe Ford finds no olivine liquidus, and neither does this model.
    melt.Val[oMgO] = melt.Val[oFeO] = melt.Val[oFe2O3] = melt.Val[oMnO] = melt.Val[oCr2O3] = 0;
    // Ford's lower bound comes through unchanged, and since it looks like a plain temperature, the
    // flag checked next is what marks it as no solution.
    EXPECT_EQ(Liquidus(dan, Assemblage(melt), "Fr"), 100);
    EXPECT_TRUE(dan.NoRootFound);
}

TEST_F(OlivineTest, DanyushevskyOlivineAndItsMinorCations) {
    TModel& dan = Member("Danyushevsky 2001");
    TModel& ford = Member("Ford et al. 1983");
    // The stored atoms are scaled to 100 g. Silicon is one third of the formula on a three-cation
    // basis, so multiplying by (1/3) / Si undoes the scaling.
    auto minors = [](const TAnalysis& ol) {  // per three cations, from the stored atoms
        const double k = (1.0 / 3.0) / ol.Val[oSiO2];
        return std::array<double, 3>{ol.Val[oMnO] * k, ol.Val[oCaO] * k, ol.Val[oCr2O3] * k};
    };

    // Dry: Ford's Fo at the T given, and the formula branch above Fo 0.77.
    TAssemblage s = Assemblage(DefaultMelt());
    double fo = 0, foFord = 0;
    dan.Get_Mineral_Composition(s, 1450, fo);
    TAssemblage s2 = Assemblage(DefaultMelt());
    ford.Get_Mineral_Composition(s2, 1450, foFord);
    EXPECT_EQ(fo, foFord);
    auto m = minors(GetPhaseAnalysis(s, "Olivine"));
    // Worked at Fo 0.87: (0.0406831 - 0.0365710) / 3 gives about 0.00137 Mn per three cations, so
    // Mn falls as Fo rises.
    EXPECT_NEAR(m[0], (-0.0420356 * fo + 0.0406831) / 3, 1e-14);
    EXPECT_NEAR(m[1], (-0.835775 * fo * fo + 1.43271 * fo - 0.604499) / 3, 1e-14);
    EXPECT_NEAR(m[2], (0.00894163 * fo - 0.006568) / 3, 1e-14);

    // Hydrous: the Fo of the dry liquidus, whatever T is given.
    TAnalysis wet = DefaultMelt(2.0);
    double foA = 0, foB = 0;
    TAssemblage w = Assemblage(wet);
    dan.Get_Mineral_Composition(w, 1000, foA);
    dan.Get_Mineral_Composition(w, 1400, foB);
    EXPECT_EQ(foA, foB);
    // Ford has no water term, so its liquidus of the wet melt serves as the dry temperature.
    const double Tdry = Liquidus(ford, Assemblage(wet));
    TAssemblage w2 = Assemblage(wet);
    ford.Get_Mineral_Composition(w2, Tdry, foFord);
    EXPECT_EQ(foA, foFord);

    // An iron-rich melt below Fo 0.77 takes the constants; no Cr2O3 gives no Cr.
    TAnalysis ferro = DefaultMelt();
    // Cutting Mg to a fifth lowers the Fo enough to reach the other branch; the ASSERT below
    // confirms it before the constants are checked.
    ferro.Val[oMgO] *= 0.2;
    ferro.Val[oCr2O3] = 0;
    TAssemblage f = Assemblage(ferro);
    dan.Get_Mineral_Composition(f, 1350, fo);
    ASSERT_LT(fo, 0.77);
    const TAnalysis ol = GetPhaseAnalysis(f, "Olivine");
    m = minors(ol);
    EXPECT_NEAR(m[1], 0.00105223, 1e-15);
    EXPECT_EQ(m[2], 0.0);
    // A zero that follows from a melt without chromium still counts as determined, so the flag
    // depends on the member's set and not on the amount.
    EXPECT_FALSE(ol.Und[oCr2O3]);
}

// ---- the olivine from an exchange coefficient -----------------------------------------------------

TEST_F(OlivineTest, KdOptions) {
    const TAnalysis melt = DefaultMelt();
    const double Mg = melt.Val[oMgO], Fe = melt.Val[oFeO];
    // The expected Fo is computed after the call from the Kd in Calc_Param, because the model
    // writes the coefficient it used back there. Only ferrous iron enters the exchange, so oFe2O3
    // takes no part.
    auto run = [&](double T, double P) {
        TModelOlivine_Kd kd;
        TAssemblage s = Assemblage(melt, P);
        double fo = 0;
        kd.Get_Mineral_Composition(s, T, fo);
        EXPECT_NEAR(fo, Mg / (Mg + Calc_Param.OlivModels.Kd * Fe), 1e-15);
        EXPECT_EQ(s.Data.size(), 2u);
        return fo;
    };
    // A reference to the global options, so the assignments below reset them in place for the next
    // case.
    TAdditionalOlivineModel& o = Calc_Param.OlivModels;

    o = TAdditionalOlivineModel{};
    o.KdConst = true;
    o.Kd = 0.3;
    run(1473.15, 1);
    EXPECT_EQ(o.Kd, 0.3);  // the constant is used unchanged

    // KdConst is still set with Kd at 0.3. The later option overrides it and its own result
    // replaces the stored constant.
    o.KdSD94 = true;
    run(1473.15, 1);
    EXPECT_NEAR(o.Kd, 0.29136, 1e-12);

    o = TAdditionalOlivineModel{};
    o.KdFunct = true;
    o.AForKd = 1000;
    o.BForKd = 50;
    o.CForKd = -1.9;
    run(1500, 5000);
    // Pressure enters in kbar, so 5000 bar becomes 5.0. The exponent is 0.6667 + 0.1667 - 1.9 =
    // -1.0667, which gives a Kd of about 0.344.
    EXPECT_NEAR(o.Kd, std::exp(1000 / 1500.0 + 50 * 5.0 / 1500.0 - 1.9), 1e-15);

    o = TAdditionalOlivineModel{};
    o.KdSD94 = true;
    o.KdToplis = true;  // the last option set wins and is stored
    run(1473.15, 1);
    EXPECT_NEAR(o.Kd, 0.3154971130, 1e-9);
}

TEST_F(OlivineTest, ToplisBisection) {
    TModelOlivine_Kd kd;
    Calc_Param.OlivModels.KdToplis = true;
    TAssemblage wet = Assemblage(DefaultMelt(3.0));
    double fo = 0;
    kd.Get_Mineral_Composition(wet, 1473.15, fo);
    EXPECT_NEAR(Calc_Param.OlivModels.Kd, 0.3175108704, 1e-9);
    // Fourteen halvings cut the starting range to 1/16384 of its width. Changing the range or the
    // stopping tolerance would change this count.
    EXPECT_EQ(kd.ToplisHalvings, 14);
    EXPECT_EQ(kd.Error_Message, "");

    // A residual that keeps its sign over the range: the bisection closes in on 0.9999.
    TAnalysis rootless = NewAnalysis("Melt", "R");
    rootless.Val[oSiO2] = 0.01851866916329123;  // 0.036 PSi - 0.22 = 6.8e-6
    // Mg and Fe share the remainder equally, so the atoms sum to one.
    rootless.Val[oMgO] = rootless.Val[oFeO] = (1 - rootless.Val[oSiO2]) / 2;
    TAssemblage r = Assemblage(rootless);
    kd.Get_Mineral_Composition(r, 1473.15, fo);
    EXPECT_GT(Calc_Param.OlivModels.Kd, TModelOlivine_Kd::ToplisKdHigh - 0.0001);
    // Strictly below the bound, because a midpoint approaches the end of the range without
    // reaching it. The model gives no notice here, so an unbracketed root is recognisable only by
    // a Kd next to the limit.
    EXPECT_LT(Calc_Param.OlivModels.Kd, TModelOlivine_Kd::ToplisKdHigh);
    EXPECT_EQ(kd.Error_Message, "");

    // A silica term that makes the equation meaningless: no root, no sign, a notice.
    TAnalysis bad = NewAnalysis("Melt", "B");
    bad.Val[oMgO] = 0.5;
    bad.Val[oFeO] = 0.5;
    TAssemblage b = Assemblage(bad);
    kd.Get_Mineral_Composition(b, 1473.15, fo);
    // Read back from the options because the notice quotes the stored value.
    const double K = Calc_Param.OlivModels.Kd;
    EXPECT_GE(K, TModelOlivine_Kd::ToplisKdLow);
    EXPECT_LE(K, TModelOlivine_Kd::ToplisKdHigh);
    // The halving is capped, so an equation that never yields a usable sign still ends, with a Kd
    // inside the range.
    EXPECT_LE(kd.ToplisHalvings, 101);
    EXPECT_EQ(kd.Error_Message, "The Toplis 2005 Kd equation is not a number for the current melt composition. Kd = " +
                                    FloatToStr(K) + " is approximated during this step.");
}

// ---- the shared olivine builder ----------------------------------------------------------------------

TEST_F(OlivineTest, SetOlivineCompositionBuildsOneHundredGrams) {
    TAssemblage s;
    // This name makes the olivine's own name empty, where an assemblage called "S1" gives
    // "S1_Olivine".
    s.Name = "EmptyAssemblage";
    TAnalysisNumbers minor{};
    minor.fill(0);
    // Minor cations are given per three cations of the formula, before the builder scales the
    // olivine to 100 g.
    minor[oMnO] = 0.003;
    minor[oCr2O3] = 0.001;
    // Cr is left out of the set on purpose although its amount is not zero, to separate being
    // stored from being determined.
    SetOlivineComposition(s, 0.9, minor, OxideSet({oSiO2, oFeO, oMnO, oMgO}));
    ASSERT_EQ(s.Data.size(), 1u);
    const TAnalysis& ol = s.Data[0];
    EXPECT_EQ(ol.Phase, "Olivine");
    EXPECT_EQ(ol.Name, "");
    const double k = (1.0 / 3.0) / ol.Val[oSiO2];
    // Minor cations take their room on the octahedral site first: 2/3 - 0.003 - 0.001 = 0.66267.
    // Fo then splits the rest into 0.5964 Mg and 0.06627 Fe, while silicon keeps its full third.
    EXPECT_NEAR(ol.Val[oMgO] * k, 0.9 * (2.0 / 3.0 - 0.004), 1e-15);
    EXPECT_NEAR(ol.Val[oFeO] * k, 0.1 * (2.0 / 3.0 - 0.004), 1e-15);
    EXPECT_NEAR(ol.Val[oCr2O3] * k, 0.001, 1e-15);
    EXPECT_NEAR(GramsOf(ol, NiTraceNumber()), 100, 1e-12);
    EXPECT_TRUE(ol.Und[oCr2O3]);  // present but not in the determined set
    EXPECT_FALSE(ol.Und[oMnO]);
}
