// Clinopyroxene-melt models. Expected numbers were worked by hand (python) from
// the published equations, on a basalt and an andesite built as a worker builds
// its starting melt; the liquidus roots to 1e-11 K by bisection on [100, 2500] K.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/number_utils.h"
#include "core/window_link_recorder.h"
#include "models/minerals/clinopyroxene.h"
#include "models/minerals/orthopyroxene.h"
#include "pyroxene_fixture.h"

using namespace klv;
using namespace klv::test;

namespace {

// Seven members find their liquidus as the root of a residual, and the tests that ask for a
// residual loop over them. "Danyushevsky 2001" is left out because it adds up the temperatures of
// its partner models and has no residual of its own.
const std::vector<std::string> kSolverMembers = {"Ariskin et al. 1993",    "Langmuir et al. 1992",
                                                 "Weaver & Langmuir 1990", "Nielsen 1988",
                                                 "Ariskin et al. 1986",    "Nielsen 1985",
                                                 "Nielsen & Drake 1979"};

// The members that convert the melt into network formers and modifiers.
const std::vector<std::string> kFormerModifierMembers = {"Danyushevsky 2001",   "Ariskin et al. 1993",
                                                         "Nielsen 1988",        "Ariskin et al. 1986",
                                                         "Nielsen 1985",        "Nielsen & Drake 1979"};

// Picks the site balance that a composition must satisfy. "Danyushevsky 2001" belongs here
// although it has no lattice equation to solve: its cations close in the same way.
bool IsTwoLattice(const std::string& name) {
    return name == "Ariskin et al. 1993" || name == "Ariskin et al. 1986" || name == "Nielsen & Drake 1979" ||
           name == "Danyushevsky 2001";
}

// Gives the flags by oxide number, 1 to 12, with entry 0 unused, as in Val and Und. "Danyushevsky
// 2001" is kept out of the first branch because it adds minor oxides to the two-lattice ones; with
// "Nielsen 1988" it falls through to the last list of nine.
std::vector<bool> Determined(const std::string& name) {
    std::vector<int> oxides;
    if (IsTwoLattice(name) && name != "Danyushevsky 2001")
        oxides = {oSiO2, oAl2O3, oFeO, oMgO, oCaO};
    else if (name == "Weaver & Langmuir 1990" || name == "Langmuir et al. 1992")
        oxides = {oSiO2, oTiO2, oAl2O3, oFeO, oMgO, oCaO, oNa2O};
    else if (name == "Nielsen 1985")
        oxides = {oSiO2, oTiO2, oAl2O3, oFeO, oMgO, oCaO, oCr2O3};
    else
        oxides = {oSiO2, oTiO2, oAl2O3, oFeO, oMnO, oMgO, oCaO, oNa2O, oCr2O3};
    std::vector<bool> d(13, false);
    for (int i : oxides) d[static_cast<std::size_t>(i)] = true;
    return d;
}

// Adds a shorthand to the pyroxene fixture. Cpx returns a reference to the registered member, so
// flags and messages left on it by one call are still there at the next.
class ClinopyroxeneTest : public PyroxeneTest {
protected:
    static TModel& Cpx(const std::string& name) { return Member(phClinopyroxene, name); }
};

}  // namespace

// ---- the set ------------------------------------------------------------------------------

TEST_F(ClinopyroxeneTest, SetHoldsItsMembersInOrderWithTheirNamesAndFlags) {
    TSetOfModels& set = PhaseModels(phClinopyroxene);
    EXPECT_NE(dynamic_cast<TModelClinopyroxene*>(&set), nullptr);
    EXPECT_EQ(set.name, "Clinopyroxene");
    EXPECT_EQ(set.nameShort, "Cpx");

    // The short names are padded to eight characters, and the trailing blanks are part of the
    // expected value.
    struct Row {
        std::string name, shortName;
        bool def, p, h2o;
    };
    // The closed-form and redox-dependent members follow these eight.
    const std::vector<Row> rows = {{"Danyushevsky 2001", "Danyus01", false, true, true},
                                   {"Ariskin et al. 1993", "Arisk93 ", true, true, false},
                                   {"Langmuir et al. 1992", "Langm92 ", false, true, false},
                                   {"Weaver & Langmuir 1990", "Weaver90", false, false, false},
                                   {"Nielsen 1988", "Niels88 ", false, false, false},
                                   {"Ariskin et al. 1986", "Arisk86 ", false, false, false},
                                   {"Nielsen 1985", "Niels85 ", false, false, false},
                                   {"Nielsen & Drake 1979", "Niels79 ", false, false, false}};
    // A lower bound, since further members follow. The position is checked too, so a new member
    // must be added after these eight to keep this test passing.
    ASSERT_GE(set.count(), static_cast<int>(rows.size()));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row& r = rows[k];
        SCOPED_TRACE(r.name);
        // The set hands out a base type. The cast gives null for anything that is not a TModel,
        // and the assertion stops before it is used.
        auto* m = dynamic_cast<TModel*>(set.item(static_cast<int>(k)));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->name, r.name);
        EXPECT_EQ(m->nameShort, r.shortName);
        EXPECT_EQ(m->inUseDefault, r.def);
        EXPECT_EQ(m->pressure_allow, r.p);
        EXPECT_EQ(m->h2o_allow, r.h2o);
        EXPECT_FALSE(m->inCalculations_MLA);
        EXPECT_FALSE(m->trace_allow);
        EXPECT_DOUBLE_EQ(m->Taccur, 0.001);
        EXPECT_EQ(m->type_id, TModel_type::Mineral_Melt);
        for (int p = 0; p <= MineralsNo; ++p) EXPECT_EQ(m->Phases[p], p == phClinopyroxene);
        for (int e = 1; e <= FullElementsNo; ++e)
            EXPECT_EQ(m->Majors_Set[e], e == 1 || e == 5 || e == 7 || e == 8 || e == 61) << e;
        for (int e = 1; e <= ModelElementsNo; ++e) EXPECT_FALSE(m->Traces_Set[e]);
    }
    // A fresh composite is what the forced cotectic puts in the run's clinopyroxene slot.
    TModelClinoPyroxene_Danyushevsky2001 fresh;
    EXPECT_EQ(fresh.name, "Danyushevsky 2001");
}

// ---- every member on two melts, dry and hydrous ------------------------------------------

TEST_F(ClinopyroxeneTest, EveryMemberGivesItsLiquidusAndStoresItsClinopyroxene) {
    // The numbers are five pairs of T and Mg number, in the order of the cases below: case k reads
    // v[2k] and v[2k + 1]. For the members that do not allow for water, the hydrous pair repeats
    // the dry one; those without a pressure term repeat it at 10 kbar as well.
    struct Row {
        std::string name;
        // basalt dry T, mgn; basalt 2 wt% H2O; andesite dry; andesite 2 wt% H2O; basalt dry at 10 kbar.
        std::vector<double> v;
    };
    const std::vector<Row> rows = {
        {"Danyushevsky 2001",
         {1481.218473, 0.8791244846, 1386.915421, 0.8791244846, 1372.116584, 0.8041861947, 1277.495813,
          0.8041861947, 1586.223016, 0.8791244846}},
        {"Ariskin et al. 1993",
         {1470.744008, 0.8791263311, 1470.744008, 0.8791263311, 1372.888832, 0.8041890198, 1372.888832,
          0.8041890198, 1548.129923, 0.8960974093}},
        {"Langmuir et al. 1992",
         {1480.288187, 0.8921931602, 1480.288187, 0.8921931602, 1267.166617, 0.8141807607, 1267.166617,
          0.8141807607, 1578.413418, 0.8921931602}},
        {"Weaver & Langmuir 1990",
         {1480.336665, 0.8919154844, 1480.336665, 0.8919154844, 1267.231885, 0.8137440975, 1267.231885,
          0.8137440975, 1480.336665, 0.8919154844}},
        {"Nielsen 1988",
         {1486.658319, 0.8779572593, 1486.658319, 0.8779572593, 1381.793029, 0.845524677, 1381.793029,
          0.845524677, 1486.658319, 0.8779572593}},
        {"Ariskin et al. 1986",
         {1470.736512, 0.8791244846, 1470.736512, 0.8791244846, 1372.882088, 0.8041861947, 1372.882088,
          0.8041861947, 1470.736512, 0.8791244846}},
        {"Nielsen 1985",
         {1482.847229, 0.8778945072, 1482.847229, 0.8778945072, 1376.323943, 0.8457221085, 1376.323943,
          0.8457221085, 1482.847229, 0.8778945072}},
        {"Nielsen & Drake 1979",
         {1468.271879, 0.8930033397, 1468.271879, 0.8930033397, 1363.399463, 0.8675859916, 1363.399463,
          0.8675859916, 1468.271879, 0.8930033397}}};
    struct Case {
        const char* label;
        const TOxides* melt;
        double H2O, P;
    };
    // Must stay in the order of the pairs in v, which are matched by position alone.
    const Case cases[] = {{"basalt dry", &Basalt, 0, 1},
                          {"basalt 2% H2O", &Basalt, 2, 1},
                          {"andesite dry", &Andesite, 0, 1},
                          {"andesite 2% H2O", &Andesite, 2, 1},
                          {"basalt 10 kbar", &Basalt, 0, 10000}};
    for (const Row& r : rows) {
        TModel& m = Cpx(r.name);
        // The composite sums the roots of its partners, each with its own solver error of up to
        // 0.001 K, so it gets a wider margin than a single solve.
        const double tolT = r.name == "Danyushevsky 2001" ? 0.002 : m.Taccur;
        for (std::size_t k = 0; k < 5; ++k) {
            const Case& c = cases[k];
            SCOPED_TRACE(r.name + ", " + c.label);
            TAssemblage s = Assemblage(Melt(*c.melt, c.H2O), c.P);
            const TAssemblage before = s;
            // The member is shared by the five cases, so text left from one would be taken for an
            // error of the next.
            m.Error_Message.clear();
            const double T = Liquidus(m, s);
            EXPECT_NEAR(T, r.v[2 * k], tolT);
            EXPECT_FALSE(m.Flag_FindSolution);
            EXPECT_EQ(s, before);  // slot 1 only reads

            double mgn = 0;
            // The composition is asked at the temperature just found. The two-lattice site balance
            // below holds only there.
            m.Get_Mineral_Composition(s, T, mgn);
            EXPECT_NEAR(mgn, r.v[2 * k + 1], 5e-6);
            EXPECT_EQ(m.Error_Message, "");
            ASSERT_EQ(s.Data.size(), 2u);
            EXPECT_EQ(s.Data[0], before.Data[0]);  // the melt is never changed
            // A reference into the assemblage's vector. It is not used after the second
            // composition call at the end of the loop, which replaces the entry.
            const TAnalysis& cpx = s.Data[1];
            EXPECT_EQ(cpx.Phase, "Clinopyroxene");
            EXPECT_EQ(cpx.Name, "S1_Clinopyroxene");
            EXPECT_NEAR(GramsOf(cpx), 100.0, 1e-10);
            const std::vector<bool> det = Determined(r.name);
            for (int i = 1; i <= ElementsNo; ++i) {
                EXPECT_GE(cpx.Val[i], 0) << i;
                EXPECT_EQ(cpx.Und[i], !det[static_cast<std::size_t>(i)]) << i;
                if (!det[static_cast<std::size_t>(i)]) {
                    EXPECT_EQ(cpx.Val[i], 0) << i;
                }
            }
            EXPECT_NEAR(cpx.Volatiles[vO].value, OxygenOf(cpx), 1e-12);
            EXPECT_NEAR(cpx.Val[oMgO] / (cpx.Val[oMgO] + cpx.Val[oFeO]), mgn, 1e-12);

            // The sites close: the tetrahedral Si + Al/2 matches the octahedral
            // Mg + Fe + Ca + Al/2 at the liquidus (two-lattice form); the Nielsen
            // cations fill one site unit per half unit of Si + Al/2; the Weaver &
            // Langmuir Si pairs with the Mg, Fe, Ca and Na components.
            const auto& v = cpx.Val;
            const double tetra = v[oSiO2] + v[oAl2O3] / 2;
            if (IsTwoLattice(r.name)) {
                // This balance is the liquidus condition itself, so it is only as good as the
                // root, which is known to about 0.001 K. The other two balances follow from how
                // the formula is built and hold to rounding at whatever temperature is given.
                EXPECT_NEAR((v[oMgO] + v[oFeO] + v[oCaO] + v[oAl2O3] / 2) / tetra, 1.0, 2e-5);
            } else if (r.name == "Nielsen 1985" || r.name == "Nielsen 1988") {
                double all = 0;
                for (int i = 1; i <= ElementsNo; ++i) all += v[i];
                // With the "Nielsen 1985" atoms of the composition table below, the cations sum to
                // 1.840175 and Si + Al/2 is 0.920087, just half of it.
                EXPECT_NEAR(all / (2 * tetra), 1.0, 1e-12);
            } else {
                // With the "Weaver & Langmuir 1990" atoms of that table: 0.530044 + 0.121321 +
                // 0.153522 + 2 x 0.032213 = 0.869313, which is the Si. Na counts twice because
                // NaAlSi2O6 holds two Si per Na.
                EXPECT_NEAR(v[oSiO2], v[oMgO] + v[oFeO] + v[oCaO] + 2 * v[oNa2O], 1e-12);
            }

            // A second call replaces the clinopyroxene.
            m.Get_Mineral_Composition(s, T - 50, mgn);
            // Still the melt and one clinopyroxene. A model run many times over one assemblage
            // must not pile up copies of its mineral.
            EXPECT_EQ(s.Data.size(), 2u);
        }
    }
}

TEST_F(ClinopyroxeneTest, SolverMembersReturnARootOfTheirResidual) {
    for (const TOxides* melt : {&Basalt, &Andesite}) {
        for (const std::string& name : kSolverMembers) {
            SCOPED_TRACE(name);
            TModel& m = Cpx(name);
            const TAssemblage s = Assemblage(Melt(*melt, 2.0), 5000);
            const double T = Liquidus(m, s);
            // Two points one solver tolerance either side of the root. A true root makes the
            // residual change sign between them, whichever way the residual runs.
            double below = T - m.Taccur, above = T + m.Taccur;
            // With this flag set, the last argument works both ways: the temperature goes in and
            // the residual comes out in its place. It is cleared again below, or later calls on
            // this shared member would return residuals as temperatures.
            m.Flag_FindSolution = true;
            m.Get_Temperature(s, "Fr", below);
            m.Get_Temperature(s, "Fr", above);
            m.Flag_FindSolution = false;
            EXPECT_LT(below * above, 0) << below << " " << above;
        }
    }
}

// A member keeps the melt terms of a solve for that solve's residuals only: a
// residual asked for another melt afterwards is that melt's own.
TEST_F(ClinopyroxeneTest, TermsKeptForASolveServeOnlyThatSolve) {
    for (const std::string& name : kSolverMembers) {
        SCOPED_TRACE(name);
        TModel& m = Cpx(name);
        const TAssemblage basalt = Assemblage(Melt(Basalt, 2.0), 5000);
        const TAssemblage andesite = Assemblage(Melt(Andesite, 2.0), 5000);
        // x enters as 1400 K and comes back as the residual at that temperature.
        const auto residual = [&m](const TAssemblage& s) {
            double x = 1400;
            m.Flag_FindSolution = true;
            m.Get_Temperature(s, "Fr", x);
            m.Flag_FindSolution = false;
            return x;
        };
        const double before = residual(andesite);
        Liquidus(m, basalt);
        // The solve for the basalt has come between. Had its melt terms been kept beyond the
        // solve, the andesite would now be given the basalt's residual.
        EXPECT_EQ(residual(andesite), before);
        // Shows that the two melts do differ at 1400 K, without which the equality above would
        // prove nothing.
        EXPECT_NE(residual(basalt), before);
    }
}

// The whole clinopyroxene at 1400 K of the andesite with 2 wt% H2O at 5 kbar
// (Danyushevsky 2001 at its own temperature): mgn, the 12 oxide positions in
// atoms per 100 g, and its O.
TEST_F(ClinopyroxeneTest, CompositionsOfEveryMemberMatchTheirEquations) {
    struct Row {
        std::string name;
        double mgn;
        std::vector<double> atoms;
        double O;
    };
    const std::vector<Row> rows = {
        {"Danyushevsky 2001", 0.8041861947,
         {0.8364971117, 0.00780103797, 0.132025472, 0, 0.1027699639, 0.002783257642, 0.4220651659, 0.3116619819,
          0.007174771111, 0, 0, 0.001129209777},
         2.731196077},
        {"Ariskin et al. 1993", 0.8150869248,
         {0.8076522805, 0, 0.1961272275, 0, 0.09246029619, 0, 0.40756003, 0.3280597596, 0, 0, 0, 0}, 2.737575488},
        {"Langmuir et al. 1992", 0.8141807607,
         {0.8493082734, 0.007898098912, 0.2036135415, 0, 0.1119051907, 0, 0.4903208818, 0.1557271396,
          0.0456775307, 0, 0, 0},
         2.800625034},
        {"Weaver & Langmuir 1990", 0.8137440975,
         {0.8693126477, 0.006564429748, 0.1480555466, 0, 0.1213205654, 0, 0.5300443782, 0.1535220746,
          0.03221281479, 0, 0, 0},
         2.7948309},
        {"Nielsen 1988", 0.8680743471,
         {0.8662322607, 0.01140210428, 0.104429126, 0, 0.06775086131, 0.002945984646, 0.4458024911, 0.3204180193,
          0.01475438244, 0, 0, 0.003158417637},
         2.760944593},
        {"Ariskin et al. 1986", 0.8150869248,
         {0.8798142636, 0, 0.1388622767, 0, 0.08930130723, 0, 0.3936353759, 0.3168513036, 0, 0, 0, 0},
         2.767709929},
        {"Nielsen 1985", 0.8738238956,
         {0.8677796445, 0.005711236149, 0.1046156717, 0, 0.06787188727, 0, 0.4700420672, 0.3209903943, 0, 0, 0,
          0.003164059639},
         2.767555707},
        {"Nielsen & Drake 1979", 0.8639065944,
         {0.9165078162, 0, 0.1104901243, 0, 0.06518077663, 0, 0.4137606998, 0.3197633056, 0, 0, 0, 0},
         2.797455601}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TAssemblage s = Assemblage(Melt(Andesite, 2.0), 5000);
        double mgn = 0;
        Cpx(r.name).Get_Mineral_Composition(s, 1400, mgn);
        // Used as an absolute tolerance on values of order 1, and tripled for the oxygen, which is
        // near 2.8. The composite's is looser because its Mg number rests on a partner's solved
        // temperature.
        const double rel = r.name == "Danyushevsky 2001" ? 1e-6 : 1e-8;
        EXPECT_NEAR(mgn, r.mgn, rel);
        const TAnalysis cpx = GetPhaseAnalysis(s, "Clinopyroxene");
        for (int i = 1; i <= ElementsNo; ++i)
            EXPECT_NEAR(cpx.Val[i], r.atoms[static_cast<std::size_t>(i - 1)], rel * 1.0) << i;
        EXPECT_NEAR(cpx.Volatiles[vO].value, r.O, rel * 3);
    }
}

// ---- edge cases of the forms ----------------------------------------------------------------

TEST_F(ClinopyroxeneTest, Ariskin1993DiffersFromAriskin1986ByItsPressureTermsAndAlumina) {
    // A cast to a reference throws on a wrong type, so no null check is needed.
    auto& a93 = dynamic_cast<TTwoLatticePyroxeneModel&>(Cpx("Ariskin et al. 1993"));
    auto& a86 = dynamic_cast<TTwoLatticePyroxeneModel&>(Cpx("Ariskin et al. 1986"));
    const TAnalysis melt = Melt(Basalt);
    const double T = 1450;
    // At 1 bar each A gains 2.8 x 0.0239 / 1.986 = 0.0336958711.
    const TTwoLatticeTerms t93 = a93.Terms(Assemblage(melt, 1), T), t86 = a86.Terms(Assemblage(melt, 1), T);
    // The two constants differ by a factor exp(gain / T). The logarithm of their ratio times T
    // therefore leaves the gain alone, and whatever the two models share cancels.
    EXPECT_NEAR(std::log(t93.KMg / t86.KMg) * T, 0.0336958711, 1e-8);
    EXPECT_NEAR(std::log(t93.KFe / t86.KFe) * T, 0.0336958711, 1e-8);
    EXPECT_NEAR(std::log(t93.KCa / t86.KCa) * T, 0.0336958711, 1e-8);
    EXPECT_EQ(t93.KAl, 0.2);
    EXPECT_EQ(t86.KAl, 0.2);
}

TEST_F(ClinopyroxeneTest, AluminaStepAddsSevenTenthsPercentAl2O3PerKbarAndKeeps100g) {
    auto& a93 = dynamic_cast<TTwoLatticePyroxeneModel&>(Cpx("Ariskin et al. 1993"));
    for (double P : {1.0, 10000.0}) {
        SCOPED_TRACE(P);
        TAssemblage s = Assemblage(Melt(Basalt), P);
        double mgn = 0;
        a93.Get_Mineral_Composition(s, 1450, mgn);
        const TAnalysis cpx = GetPhaseAnalysis(s, "Clinopyroxene");
        const TPyroxeneCations c = a93.Cations(s, 1450);
        const TAnalysis plain = ScaleMineral(c.n, OxideSet({oSiO2, oAl2O3, oFeO, oMgO, oCaO}));
        // The amount of Al2O3 added, in wt%: 0.0007 at 1 bar and 7 at 10 kbar.
        const double u = 0.7 * P / 1000;
        double total = 0;
        for (int i = 1; i <= ElementsNo; ++i) {
            total += OxideWt(cpx, i);
            // The whole mineral shrinks to make room for the added alumina. At 10 kbar each oxide
            // is multiplied by 0.93, so 5 wt% Al2O3 would become 4.65 + 7 = 11.65, and the total
            // stays 93 + 7 = 100. Mg and Fe shrink alike, which is why the Mg number does not
            // move.
            const double expected = OxideWt(plain, i) * (100 - u) / 100 + (i == oAl2O3 ? u : 0);
            EXPECT_NEAR(OxideWt(cpx, i), expected, 1e-10) << i;
        }
        EXPECT_NEAR(total, 100, 1e-10);
        EXPECT_NEAR(GramsOf(cpx), 100, 1e-10);
        EXPECT_NEAR(cpx.Volatiles[vO].value, OxygenOf(cpx), 1e-12);
        EXPECT_EQ(mgn, c.mgn);  // the step leaves the Mg number
    }
}

TEST_F(ClinopyroxeneTest, WeaverLangmuir1990MgNumberDoesNotDependOnT) {
    TModel& m = Cpx("Weaver & Langmuir 1990");
    for (double T : {1200.0, 1480.0, 1700.0}) {
        TAssemblage s = Assemblage(Melt(Basalt), 1);
        double mgn = 0;
        m.Get_Mineral_Composition(s, T, mgn);
        // The temperature cancels out of the ratio. The number equals 1 / (1 + 0.24 X_Fe / X_Mg),
        // so 0.8919 goes with an X_Fe / X_Mg of about 0.505 in this basalt.
        EXPECT_NEAR(mgn, 0.8919154844, 1e-10) << T;  // X_Mg / (X_Mg + 0.24 X_Fe)
    }
}

TEST_F(ClinopyroxeneTest, NielsenRedoxFactorRunsFromOneToItsCapOfFive) {
    TAnalysis melt = NewAnalysis("Melt", "");
    struct Case {
        double Fe2, Fe3, c;
    };
    // The points fit 1 + 50 times the ferric share of the iron: 0.02 gives 2, and 0.08 gives 5,
    // just at the cap. Without the cap the last case would give 16.
    for (const Case& k : {Case{0.1, 0, 1}, Case{0.98, 0.02, 2}, Case{0.92, 0.08, 5}, Case{0.7, 0.3, 5}}) {
        melt.Val[oFeO] = k.Fe2;
        melt.Val[oFe2O3] = k.Fe3;
        EXPECT_NEAR(NielsenRedoxFactor(melt), k.c, 1e-12) << k.Fe3;
    }
    // The factor multiplies the chromium term.
    auto& n85 = dynamic_cast<TNielsenClinopyroxeneModel&>(Cpx("Nielsen 1985"));
    const TAnalysis andesite = Melt(Andesite);  // a quarter of its iron ferric
    TAnalysis ferrous = andesite;
    // The ferric iron is moved, not removed, so the melt keeps its iron and only the redox factor
    // falls from the cap to 1.
    ferrous.Val[oFeO] += ferrous.Val[oFe2O3];
    ferrous.Val[oFe2O3] = 0;
    // The conversion changes its argument in place, so it works on a copy; the model must be given
    // the unconverted melt.
    TAnalysis x = andesite;
    conversions_.at_fr_aris(x, "test");
    const double tCr5 = n85.Terms(Assemblage(andesite), 1400).tCr;
    // At 1400 K the exponential is exp(25.714 - 24.7), about 2.757. It multiplies the converted
    // chromium fraction and then the capped factor of 5.
    EXPECT_NEAR(tCr5, std::exp(36000.0 / 1400 - 24.7) * x.Val[oCr2O3] * 5, 1e-15);
    // Converted again instead of reusing x, because the fractions are those of a different melt
    // once the iron has been moved.
    TAnalysis y = ferrous;
    conversions_.at_fr_aris(y, "test");
    EXPECT_NEAR(n85.Terms(Assemblage(ferrous), 1400).tCr, std::exp(36000.0 / 1400 - 24.7) * y.Val[oCr2O3], 1e-15);
}

// ---- Danyushevsky 2001 ---------------------------------------------------------------------------

TEST_F(ClinopyroxeneTest, DanyushevskyCompositionIgnoresTheTemperatureGiven) {
    TModel& m = Cpx("Danyushevsky 2001");
    // Two copies of one assemblage, so that the whole results, melt and mineral, can be compared
    // and not just the Mg numbers.
    TAssemblage a = Assemblage(Melt(Basalt, 2.0), 3000), b = a;
    double mgnA = 0, mgnB = 0;
    m.Get_Mineral_Composition(a, 1000, mgnA);
    m.Get_Mineral_Composition(b, 1600, mgnB);
    EXPECT_EQ(mgnA, mgnB);
    EXPECT_EQ(a, b);
    // Minor cations of the basalt (q > 0.05: the exponential chromium) as fractions
    // of the clinopyroxene's cations.
    const TAnalysis cpx = GetPhaseAnalysis(a, "Clinopyroxene");
    // Dividing by the sum of the cations removes the scaling to 100 g and gives fractions that can
    // be set against the equations directly.
    double all = 0;
    for (int i = 1; i <= ElementsNo; ++i) all += cpx.Val[i];
    // (The Mg number comes from the partner's liquidus, found to 0.001 K.)
    EXPECT_NEAR(cpx.Val[oTiO2] / all, 0.001665313899, 2e-9);
    EXPECT_NEAR(cpx.Val[oMnO] / all, 0.001159649957, 2e-9);
    EXPECT_NEAR(cpx.Val[oNa2O] / all, 0.003421494585, 2e-9);
    EXPECT_NEAR(cpx.Val[oCr2O3] / all, 0.006215721343, 6e-9);
    EXPECT_NEAR(cpx.Val[oSiO2] / all, 0.4683526693, 2e-7);
}

TEST_F(ClinopyroxeneTest, DanyushevskyTitaniumNeedsTitaniumInTheMeltAndHasAFloor) {
    TModel& m = Cpx("Danyushevsky 2001");
    TOxides noTi = Basalt;
    noTi[1] = 0;
    TAssemblage s = Assemblage(Melt(noTi), 1);
    double mgn = 0;
    m.Get_Mineral_Composition(s, 1400, mgn);
    TAnalysis cpx = GetPhaseAnalysis(s, "Clinopyroxene");
    // The floor checked below does not apply to a melt without titanium: the result is exactly 0
    // and not the minimum.
    EXPECT_EQ(cpx.Val[oTiO2], 0);
    EXPECT_FALSE(cpx.Und[oTiO2]);  // determined, and none
    EXPECT_GT(cpx.Val[oMnO], 0);

    // A magnesian melt (Mg number 0.9775) reaches the floor of 0.004 per formula unit.
    s = Assemblage(Melt(Ultramafic), 1);
    m.Get_Mineral_Composition(s, 1400, mgn);
    EXPECT_NEAR(mgn, 0.9775450896, 1e-6);
    cpx = GetPhaseAnalysis(s, "Clinopyroxene");
    double all = 0;
    for (int i = 1; i <= ElementsNo; ++i) all += cpx.Val[i];
    // The floor of 0.004 is per formula unit of four cations, so as a fraction of the cations it
    // is 0.004 / 4 = 0.001.
    EXPECT_NEAR(cpx.Val[oTiO2] / all, 0.001, 1e-12);
}

TEST_F(ClinopyroxeneTest, DanyushevskyLiquidusFromItsPartners) {
    auto& m = Cpx("Danyushevsky 2001");
    TModel& ariskin = Cpx("Ariskin et al. 1986");
    TModel& ford = Member(phOlivine, "Ford et al. 1983");
    for (double P : {1.0, 10000.0}) {
        for (double H2O : {0.0, 2.0}) {
            SCOPED_TRACE(std::to_string(P) + " bar, H2O " + std::to_string(H2O));
            const TAnalysis melt = Melt(Basalt, H2O);
            const TAssemblage s = Assemblage(melt, P);
            // The olivine partner is solved twice, at the run's pressure and at 1 bar. The 1 bar
            // root enters the scaled term, and the difference of the two carries olivine's own
            // pressure effect.
            const double TA = Liquidus(ariskin, s), TF = Liquidus(ford, s), TF1 = Liquidus(ford, Assemblage(melt, 1));
            const double w = 9.008 * melt.Volatiles[vH].value;
            // For the dry basalt, the table above gives a rise of 105.0 K from 1 bar to 10 kbar:
            // 9999 / 182 = 54.9 K comes from the linear term and the other 50.1 K from TF - TF1.
            // At 1 bar, 2 wt% H2O lowers the liquidus by 94.3 K, the water term for w near 1.96.
            const double expected = TA + 0.09523 * (TF1 - 273.15) - 108.81 + (P - 1) / 182 + (TF - TF1) -
                                    (H2O > 0 ? 74.403 * std::pow(w, 0.352) : 0);
            EXPECT_NEAR(Liquidus(m, s), expected, 1e-9);
            if (P == 1) {
                // At 1 bar both pressure terms are therefore exactly zero.
                EXPECT_EQ(TF, TF1);
            }
        }
    }
}

// ---- failures -------------------------------------------------------------------------------------

TEST_F(ClinopyroxeneTest, DanyushevskyHasNoLiquidusWhenItsOlivinePartnerHasNone) {
    // Declared before the link that refers to it, so it is destroyed after the link has been taken
    // down.
    TWindowLinkRecorder recorder;
    TScopedWindowLink link(recorder);
    auto& m = Cpx("Danyushevsky 2001");
    // A stale value is planted on purpose: a call that succeeds has to clear the flag, not merely
    // leave it alone.
    m.NoRootFound = true;  // left from an earlier call
    Liquidus(m, Assemblage(Melt(Basalt), 1));
    EXPECT_FALSE(m.NoRootFound);
    // Without Mg and Fe the olivine partner finds no liquidus.
    Liquidus(m, Assemblage(Melt({50, 1, 15, 0, 0, 0, 0, 12, 2.5, 0.2, 0.1, 0}), 1));
    // The composite cannot form its sum without the olivine temperature, so the partner's failure
    // has to show on the composite itself, where the caller looks.
    EXPECT_TRUE(m.NoRootFound);
}

TEST_F(ClinopyroxeneTest, AlkalisAboveAluminiumStopTheFormerModifierMembers) {
    TOxides peralkaline = Basalt;
    peralkaline[2] = 3;  // Al2O3 below Na2O + K2O
    for (const std::string& name : kFormerModifierMembers) {
        SCOPED_TRACE(name);
        TModel& m = Cpx(name);
        // The message names the member that was called. For "Danyushevsky 2001" that is the
        // composite, not the partner it relies on.
        const std::string text = "Negative X(Aluminium) in the melt.\rThe chosen model " + name +
                                 " is not applicable for the current melt composition\rCalculation aborted";
        TAssemblage s = Assemblage(Melt(peralkaline), 1);
        double T = 0, mgn = 0;
        ErrorMessage.clear();
        EXPECT_THROW(m.Get_Temperature(s, "Fr", T), FatalError);
        EXPECT_EQ(ErrorMessage, text);
        // The exception leaves in the middle of the work, yet the flag must not stay set on the
        // shared member, or its next call would return a residual.
        EXPECT_FALSE(m.Flag_FindSolution);
        // Cleared between the two calls, so the second comparison cannot pass on the text left by
        // the first.
        ErrorMessage.clear();
        EXPECT_THROW(m.Get_Mineral_Composition(s, 1400, mgn), FatalError);
        EXPECT_EQ(ErrorMessage, text);
        // An index of -1 means the phase is absent: a refused composition leaves no half-filled
        // mineral behind.
        EXPECT_EQ(GetPhaseIndex(s, "Clinopyroxene"), -1);
    }
}

TEST_F(ClinopyroxeneTest, DanyushevskyWithoutItsPartnersStopsWithAMessage) {
    // Empties the registry, so that a composite built directly has no partners to find. The
    // olivine partner is gone as well, but the message names the clinopyroxene one.
    FreeModelRegistry();
    TModelClinoPyroxene_Danyushevsky2001 m;
    TAssemblage s = Assemblage(Melt(Basalt), 1);
    const std::string text =
        "The model Danyushevsky 2001 (Clinopyroxene) needs the Clinopyroxene model Ariskin et al. 1986, which is "
        "not available.\rCalculation aborted";
    double T = 0, mgn = 0;
    EXPECT_THROW(m.Get_Temperature(s, "Fr", T), FatalError);
    EXPECT_EQ(ErrorMessage, text);
    ErrorMessage.clear();
    EXPECT_THROW(m.Get_Mineral_Composition(s, 1400, mgn), FatalError);
    EXPECT_EQ(ErrorMessage, text);
}

TEST_F(ClinopyroxeneTest, AMeltWithoutAValueStopsTheCompositionWithAMessage) {
    struct Case {
        std::string name;
        // A value of 0 stands for the other case, in which both MgO and FeO are taken out.
        int removed;  // oxide taken out of the basalt
    };
    for (const Case& c : {Case{"Nielsen 1985", oCaO}, Case{"Nielsen 1988", oCaO}, Case{"Ariskin et al. 1986", 0},
                          Case{"Langmuir et al. 1992", 0}}) {
        SCOPED_TRACE(c.name);
        TOxides oxides = Basalt;
        if (c.removed > 0) {
            // Oxide numbers count from 1 and the array from 0.
            oxides[static_cast<std::size_t>(c.removed - 1)] = 0;
        } else {
            oxides[oFeO - 1] = 0;  // neither MgO nor FeO: no Mg number
            oxides[oMgO - 1] = 0;
        }
        TAssemblage s = Assemblage(Melt(oxides), 1);
        double mgn = 0;
        ErrorMessage.clear();
        EXPECT_THROW(Cpx(c.name).Get_Mineral_Composition(s, 1400, mgn), FatalError);
        // The message gives the member, the sample and the temperature, which is what is needed to
        // find the failing step in a long run.
        EXPECT_EQ(ErrorMessage, "Get_Mineral_Composition: the Clinopyroxene model " + c.name +
                                    " gives no valid composition for the melt of sample S1 at T = 1400 K.\r"
                                    "Calculation aborted");
        EXPECT_EQ(GetPhaseIndex(s, "Clinopyroxene"), -1);
    }
}

TEST_F(ClinopyroxeneTest, NoLiquidusInTheBracketGivesTheSolversBoundAndNotice) {
    TWindowLinkRecorder recorder;
    TScopedWindowLink link(recorder);
    // Silica and titania only: nothing fills the octahedral site at any T.
    TAssemblage s = Assemblage(Melt({50, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 1);
    TModel& m = Cpx("Nielsen & Drake 1979");
    // With no root in the bracket, the direction decides which bound comes back: "Fr" gives the
    // lower one, 100 K, and "Rev" the upper, 2500 K.
    EXPECT_EQ(Liquidus(m, s, "Fr"), 100);
    EXPECT_EQ(Liquidus(m, s, "Rev"), 2500);
    EXPECT_FALSE(m.Flag_FindSolution);
    const auto lines = recorder.Texts(TWindowLinkRecorder::TCallKind::LogLine);
    // One notice for each of the two solves. The text compared below belongs to the first, so it
    // speaks of the minimum, given in Celsius as 100 - 273.15 = -173.15.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "No solution found for Temperature. Model Nielsen & Drake 1979. T is set to the minimum allowed for "
              "the model: " + FloatToStr(100 - 273.15) + " \u00B0C");
}
