// Orthopyroxene- and pigeonite-melt models. Expected numbers were worked by
// hand (python) from the published equations, on a basalt and an andesite
// built as a worker builds its starting melt; the liquidus roots to 1e-11 K by
// bisection on [100, 2500] K.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "models/minerals/clinopyroxene.h"
#include "models/minerals/orthopyroxene.h"
#include "pyroxene_fixture.h"

using namespace klv;
using namespace klv::test;

namespace {

// The phase is part of the key because names repeat between the sets: "Bolikhovskaya et al. 1996"
// and "Ariskin et al. 1993" exist for both orthopyroxene and pigeonite, so a name alone does not
// pick out a model.
struct Id {
    int phase;
    std::string name;
};

std::string Label(const Id& id) { return std::string(Phase_ShortNames[id.phase]) + " " + id.name; }

// Decides by exclusion: a name that is not one of these two counts as two-lattice. A new model
// with other site rules must be added here, or the site check in the liquidus test applies the
// wrong balance to it.
bool IsTwoLattice(const Id& id) { return id.name != "Beattie 1993" && id.name != "Nielsen 1988"; }

// Gives the oxides a model computes, as flags indexed by oxide position. The tests expect Und to
// be the exact opposite of this. A computed zero therefore still counts as determined: Beattie
// lists Na2O even where its sodium comes out as 0.
std::vector<bool> Determined(const Id& id) {
    std::vector<int> oxides;
    if (id.name == "Beattie 1993")
        oxides = {oSiO2, oTiO2, oAl2O3, oFe2O3, oFeO, oMnO, oMgO, oCaO, oNa2O, oCr2O3};
    else if (id.name == "Nielsen 1988")
        oxides = {oSiO2, oTiO2, oAl2O3, oFeO, oMnO, oMgO, oCaO, oCr2O3};
    else
        oxides = {oSiO2, oAl2O3, oFeO, oMgO, oCaO};
    // Thirteen slots let the 1-based oxide positions 1 to 12 index the vector directly; slot 0
    // stays false and is not read.
    std::vector<bool> d(13, false);
    for (int i : oxides) d[static_cast<std::size_t>(i)] = true;
    return d;
}

using OrthopyroxeneTest = PyroxeneTest;

}  // namespace

// ---- the sets --------------------------------------------------------------------------------

TEST_F(OrthopyroxeneTest, SetsHoldTheirMembersInOrderWithTheirNamesAndFlags) {
    TSetOfModels& opx = PhaseModels(phOrthopyroxene);
    TSetOfModels& pig = PhaseModels(phPigeonite);
    EXPECT_NE(dynamic_cast<TModelOrthopyroxene*>(&opx), nullptr);
    EXPECT_NE(dynamic_cast<TModelPigeonite*>(&pig), nullptr);
    EXPECT_EQ(opx.name, "Orthopyroxene");
    EXPECT_EQ(opx.nameShort, "Opx");
    EXPECT_EQ(pig.name, "Pigeonite");
    EXPECT_EQ(pig.nameShort, "Pig");

    // One expected member of a set. The position is checked as well as the name, so reordering a
    // set fails here. Short names are padded with a blank to eight characters, as in "Arisk93 ",
    // and the comparison includes that blank.
    struct Row {
        int phase;
        int position;
        std::string name, shortName;
        bool def, p;
        double Taccur;
    };
    // The redox-dependent and closed-form members follow these.
    const std::vector<Row> rows = {
        {phOrthopyroxene, 0, "Bolikhovskaya et al. 1996", "Bolikh96", true, true, 0.001},
        {phOrthopyroxene, 1, "Ariskin et al. 1993", "Arisk93 ", false, true, 0.0001},
        {phOrthopyroxene, 2, "Beattie 1993", "Beatt93 ", false, true, 0.001},
        {phOrthopyroxene, 3, "Nielsen & Drake 1979", "Niels79 ", false, false, 0.001},
        {phPigeonite, 0, "Bolikhovskaya et al. 1996", "Bolikh96", true, true, 0.01},
        {phPigeonite, 1, "Ariskin et al. 1993", "Arisk93 ", false, true, 0.01},
        {phPigeonite, 2, "Nielsen 1988", "Niels88 ", false, false, 0.001},
        {phPigeonite, 3, "Ariskin et al. 1986", "Arisk86 ", false, false, 0.001}};
    for (const Row& r : rows) {
        SCOPED_TRACE(Label({r.phase, r.name}));
        auto* m = dynamic_cast<TModel*>(PhaseModels(r.phase).item(r.position));
        // ASSERT rather than EXPECT, since the lines below dereference m. A wrong type or an empty
        // slot ends the whole test instead of crashing it.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->name, r.name);
        EXPECT_EQ(m->nameShort, r.shortName);
        EXPECT_EQ(m->inUseDefault, r.def);
        EXPECT_EQ(m->pressure_allow, r.p);
        EXPECT_FALSE(m->h2o_allow);
        EXPECT_FALSE(m->inCalculations_MLA);
        EXPECT_FALSE(m->trace_allow);
        EXPECT_DOUBLE_EQ(m->Taccur, r.Taccur);
        EXPECT_EQ(m->type_id, TModel_type::Mineral_Melt);
        // A member may claim its own phase and no other. The bound is inclusive, so the entry at
        // MineralsNo is tested too.
        for (int p = 0; p <= MineralsNo; ++p) EXPECT_EQ(m->Phases[p], p == r.phase);
        // Pigeonite needs position 8 on top of the four positions that both phases share; every
        // other entry up to FullElementsNo must be false.
        const bool ca = r.phase == phPigeonite;
        for (int e = 1; e <= FullElementsNo; ++e)
            EXPECT_EQ(m->Majors_Set[e], e == 1 || e == 5 || e == 7 || e == 61 || (ca && e == 8)) << e;
    }
}

// ---- every member on two melts, dry and hydrous --------------------------------------------

// GCC 12 at -O3 warns that the strings of a row of the table below may be
// destroyed uninitialised on the unwinding path of its initialiser list; they
// cannot be, and the warning is known to be false for such tables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
TEST_F(OrthopyroxeneTest, EveryMemberGivesItsLiquidusAndStoresItsPyroxene) {
    // The ten values are five pairs: for case k the liquidus is v[2k] and mgn is v[2k + 1]. Case
    // 4, basalt at 10 kbar, thus reads v[8] and v[9].
    struct Row {
        Id id;
        // basalt dry T, mgn; basalt 2 wt% H2O; andesite dry; andesite 2 wt% H2O; basalt dry at 10 kbar.
        std::vector<double> v;
    };
    // The dry and hydrous pairs are equal, so the table also pins that water has no effect.
    // Members whose pressure_allow is false repeat their 1 bar values at 10 kbar, as Nielsen &
    // Drake does with 1472.710845 K. For Beattie pressure raises T from 1482.96 to 1559.51 K but
    // leaves mgn as it was, since its composition does not depend on T.
    const std::vector<Row> rows = {
        {{phOrthopyroxene, "Bolikhovskaya et al. 1996"},
         {1498.952691, 0.8712134759, 1498.952691, 0.8712134759, 1370.235351, 0.8368181356, 1370.235351,
          0.8368181356, 1580.716527, 0.8748198552}},
        {{phOrthopyroxene, "Ariskin et al. 1993"},
         {1491.001596, 0.863039811, 1491.001596, 0.863039811, 1378.657995, 0.8436480237, 1378.657995, 0.8436480237,
          1570.859214, 0.849747065}},
        {{phOrthopyroxene, "Beattie 1993"},
         {1482.957201, 0.866137942, 1482.957201, 0.866137942, 1424.193723, 0.834667961, 1424.193723, 0.834667961,
          1559.512069, 0.866137942}},
        {{phOrthopyroxene, "Nielsen & Drake 1979"},
         {1472.710845, 0.8697030485, 1472.710845, 0.8697030485, 1372.885013, 0.8337499765, 1372.885013,
          0.8337499765, 1472.710845, 0.8697030485}},
        {{phPigeonite, "Bolikhovskaya et al. 1996"},
         {1472.887594, 0.8546489171, 1472.887594, 0.8546489171, 1363.063833, 0.8305498316, 1363.063833,
          0.8305498316, 1542.576612, 0.8441449682}},
        {{phPigeonite, "Ariskin et al. 1993"},
         {1478.018509, 0.8541448769, 1478.018509, 0.8541448769, 1366.038401, 0.8299449404, 1366.038401,
          0.8299449404, 1532.903558, 0.8460051556}},
        {{phPigeonite, "Nielsen 1988"},
         {1479.061651, 0.8405232125, 1479.061651, 0.8405232125, 1374.830376, 0.7868178654, 1374.830376,
          0.7868178654, 1479.061651, 0.8405232125}},
        {{phPigeonite, "Ariskin et al. 1986"},
         {1478.013036, 0.8541456999, 1478.013036, 0.8541456999, 1366.033281, 0.8299459616, 1366.033281,
          0.8299459616, 1478.013036, 0.8541456999}}};
    // Water is in wt% and pressure in bar, so 10000 is the 10 kbar case.
    struct Case {
        const char* label;
        const TOxides* melt;
        double H2O, P;
    };
    // The order must stay that of the pairs in Row::v, because the loop index k addresses both.
    const Case cases[] = {{"basalt dry", &Basalt, 0, 1},
                          {"basalt 2% H2O", &Basalt, 2, 1},
                          {"andesite dry", &Andesite, 0, 1},
                          {"andesite 2% H2O", &Andesite, 2, 1},
                          {"basalt 10 kbar", &Basalt, 0, 10000}};
    for (const Row& r : rows) {
        TModel& m = Member(r.id.phase, r.id.name);
        const std::string phase(Phase_Names[r.id.phase]);
        const bool beattie = r.id.name == "Beattie 1993";
        // The solver members are only good to their own Taccur, for instance 0.01 K for pigeonite
        // of Bolikhovskaya. Beattie solves nothing and can be held to the rounding of the table.
        const double tolT = beattie ? 1e-6 : m.Taccur;
        for (std::size_t k = 0; k < 5; ++k) {
            const Case& c = cases[k];
            SCOPED_TRACE(Label(r.id) + ", " + c.label);
            TAssemblage s = Assemblage(Melt(*c.melt, c.H2O), c.P);
            // Kept for two checks: finding the temperature must leave the assemblage as it was,
            // and storing the mineral must leave the melt in Data[0] untouched.
            const TAssemblage before = s;
            // m serves all five cases, so an old notice would otherwise show up in the emptiness
            // check below. That check then covers both the liquidus and the composition call.
            m.Error_Message.clear();
            const double T = Liquidus(m, s);
            EXPECT_NEAR(T, r.v[2 * k], tolT);
            // While this flag is up, Get_Temperature of a solver member returns a residual instead
            // of a temperature, so a search has to lower it again before it ends.
            EXPECT_FALSE(m.Flag_FindSolution);
            EXPECT_EQ(s, before);

            double mgn = 0;
            // Uses the temperature just found, not the tabulated one. The solver's error therefore
            // carries over into mgn, which is why the tolerance is 5e-6 for the solver members and
            // 1e-9 for Beattie.
            m.Get_Mineral_Composition(s, T, mgn);
            EXPECT_NEAR(mgn, r.v[2 * k + 1], beattie ? 1e-9 : 5e-6);
            EXPECT_EQ(m.Error_Message, "");
            // The melt was the only entry, so the pyroxene has to be the second. ASSERT guards the
            // access to Data[1] below.
            ASSERT_EQ(s.Data.size(), 2u);
            EXPECT_EQ(s.Data[0], before.Data[0]);
            const TAnalysis& px = s.Data[1];
            EXPECT_EQ(px.Phase, phase);
            EXPECT_EQ(px.Name, "S1_" + phase);
            EXPECT_NEAR(GramsOf(px), 100.0, 1e-10);
            EXPECT_NEAR(px.Volatiles[vO].value, OxygenOf(px), 1e-12);
            const std::vector<bool> det = Determined(r.id);
            for (int i = 1; i <= ElementsNo; ++i) {
                EXPECT_GE(px.Val[i], 0) << i;
                EXPECT_EQ(px.Und[i], !det[static_cast<std::size_t>(i)]) << i;
                // Not computed means exactly 0, not merely small, so these oxides add nothing to
                // the sums over all positions.
                if (!det[static_cast<std::size_t>(i)]) {
                    EXPECT_EQ(px.Val[i], 0) << i;
                }
            }
            // mgn is Mg / (Mg + Fe2) in atoms; ferric iron, which Beattie does compute, stays out
            // of it.
            EXPECT_NEAR(px.Val[oMgO] / (px.Val[oMgO] + px.Val[oFeO]), mgn, 1e-12);

            // The sites close: two-lattice tetrahedral Si + Al/2 against octahedral
            // Mg + Fe + Ca + Al/2 at the liquidus; Beattie's tetrahedral Si + Ti + h
            // against the M site h + Fe2 + Mn + Mg + Ca, h = (Cr + Al + Fe3 - Na)/2;
            // the Nielsen cations one site unit per half unit of Si + Al/2.
            const auto& v = px.Val;
            if (IsTwoLattice(r.id)) {
                const double tetra = v[oSiO2] + v[oAl2O3] / 2;
                // This balance is the liquidus condition itself, so it closes only as well as T
                // was solved, hence 2e-5 against 1e-12 below. Away from the liquidus it fails: the
                // first row of the 1400 K table gives 0.9621 / 0.9339 = 1.03. Alumina added under
                // pressure puts Al/2 on both sides, so a ratio of 1 survives it.
                EXPECT_NEAR((v[oMgO] + v[oFeO] + v[oCaO] + v[oAl2O3] / 2) / tetra, 1.0, 2e-5);
            } else if (beattie) {
                const double h = (v[oCr2O3] + v[oAl2O3] + v[oFe2O3] - v[oNa2O]) / 2;
                // Holds at any temperature, because the composition is normalised to its sites. In
                // the 1400 K table h = (0.001907 + 0.130665 + 0.007361) / 2 = 0.069967, and both
                // sites come to 0.93879.
                EXPECT_NEAR((h + v[oFeO] + v[oMnO] + v[oMgO] + v[oCaO]) / (v[oSiO2] + v[oTiO2] + h), 1.0, 1e-12);
            } else {
                double all = 0;
                for (int i = 1; i <= ElementsNo; ++i) all += v[i];
                // Also independent of the temperature. For Nielsen 1988 in the 1400 K table the
                // cations add up to 1.86481, and 2 * (0.897228 + 0.070358 / 2) gives the same.
                EXPECT_NEAR(all / (2 * (v[oSiO2] + v[oAl2O3] / 2)), 1.0, 1e-12);
            }
        }
    }
}
#pragma GCC diagnostic pop

TEST_F(OrthopyroxeneTest, SolverMembersReturnARootOfTheirResidual) {
    // Beattie is left out: it has no residual mode, so there is no sign change to look for.
    const std::vector<Id> members = {{phOrthopyroxene, "Bolikhovskaya et al. 1996"},
                                     {phOrthopyroxene, "Ariskin et al. 1993"},
                                     {phOrthopyroxene, "Nielsen & Drake 1979"},
                                     {phPigeonite, "Bolikhovskaya et al. 1996"},
                                     {phPigeonite, "Ariskin et al. 1993"},
                                     {phPigeonite, "Nielsen 1988"},
                                     {phPigeonite, "Ariskin et al. 1986"}};
    for (const TOxides* melt : {&Basalt, &Andesite}) {
        for (const Id& id : members) {
            SCOPED_TRACE(Label(id));
            TModel& m = Member(id.phase, id.name);
            const TAssemblage s = Assemblage(Melt(*melt, 2.0), 5000);
            const double T = Liquidus(m, s);
            // Both variables go in as temperatures and come back as residuals, since
            // Get_Temperature overwrites its last argument.
            double below = T - m.Taccur, above = T + m.Taccur;
            // Raised by hand to get the residual at a chosen temperature, the mode the search
            // itself relies on. It must be lowered again afterwards, or later calls on this member
            // would return residuals as temperatures.
            m.Flag_FindSolution = true;
            m.Get_Temperature(s, "Fr", below);
            m.Get_Temperature(s, "Fr", above);
            m.Flag_FindSolution = false;
            // Opposite signs one Taccur to either side of T prove a root in between, without
            // assuming whether the residual rises or falls with temperature.
            EXPECT_LT(below * above, 0) << below << " " << above;
        }
    }
}

// The whole mineral at 1400 K of the andesite with 2 wt% H2O at 5 kbar: mgn,
// the 12 oxide positions in atoms per 100 g, and its O.
// GCC 12 at -O3 warns that the strings of a row of the table below may be
// destroyed uninitialised on the unwinding path of its initialiser list; they
// cannot be, and the warning is known to be false for such tables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
TEST_F(OrthopyroxeneTest, CompositionsOfEveryMemberMatchTheirEquations) {
    struct Row {
        Id id;
        double mgn;
        std::vector<double> atoms;
        double O;
    };
    // The two Ariskin pigeonites share mgn but not the atoms: Mg, Fe and Ca of the 1993 row are
    // each 1.0636 times those of the 1986 row, and such a common factor cancels in mgn.
    const std::vector<Row> rows = {
        {{phOrthopyroxene, "Bolikhovskaya et al. 1996"},
         0.8397492936,
         {0.8666328812, 0, 0.1344491743, 0, 0.1363116138, 0, 0.7143031314, 0.04426288484, 0, 0, 0, 0},
         2.829817154},
        {{phOrthopyroxene, "Ariskin et al. 1993"},
         0.8389656097,
         {0.8524972114, 0, 0.1333759937, 0, 0.136817069, 0, 0.7127969098, 0.06081998146, 0, 0, 0, 0},
         2.815492374},
        {{phOrthopyroxene, "Beattie 1993"},
         0.834667961,
         {0.8582973199, 0.01052572804, 0.1306654328, 0.007360849865, 0.1346011558, 0.00403604569, 0.6795251117,
          0.05066073473, 0, 0, 0, 0.001906709032},
         2.816368631},
        {{phOrthopyroxene, "Nielsen & Drake 1979"},
         0.8320555668,
         {0.9539648185, 0, 0.07821693787, 0, 0.117097905, 0, 0.5801440501, 0.1228541982, 0, 0, 0, 0},
         2.845351197},
        {{phPigeonite, "Bolikhovskaya et al. 1996"},
         0.8231293419,
         {0.9083988488, 0, 0.06896567382, 0, 0.1414713515, 0, 0.6583863128, 0.09262079618, 0, 0, 0, 0},
         2.812724669},
        {{phPigeonite, "Ariskin et al. 1993"},
         0.8232333089,
         {0.914693484, 0, 0.06944356275, 0, 0.140720303, 0, 0.6553589927, 0.08857990292, 0, 0, 0, 0},
         2.818211511},
        {{phPigeonite, "Nielsen 1988"},
         0.833067766,
         {0.8972280923, 0.006678432719, 0.07035782686, 0, 0.1283270917, 0.004532360132, 0.640410549,
          0.1157018946, 0, 0, 0, 0.001577764059},
         2.804688332},
        {{phPigeonite, "Ariskin et al. 1986"},
         0.8232333089,
         {0.9534707703, 0, 0.07238753575, 0, 0.1323094342, 0, 0.6161881102, 0.08328547192, 0, 0, 0, 0},
         2.847305861}};
    for (const Row& r : rows) {
        SCOPED_TRACE(Label(r.id));
        // Built anew for every row, because the composition call adds its mineral to the
        // assemblage.
        TAssemblage s = Assemblage(Melt(Andesite, 2.0), 5000);
        double mgn = 0;
        Member(r.id.phase, r.id.name).Get_Mineral_Composition(s, 1400, mgn);
        EXPECT_NEAR(mgn, r.mgn, 1e-9);
        const TAnalysis px = GetPhaseAnalysis(s, Phase_Names[r.id.phase]);
        for (int i = 1; i <= ElementsNo; ++i) EXPECT_NEAR(px.Val[i], r.atoms[static_cast<std::size_t>(i - 1)], 1e-9) << i;
        // Oxygen follows from the cations. In the first row 2 * 0.866633 + 1.5 * 0.134449 +
        // 0.136312 + 0.714303 + 0.044263 = 2.829817. A deviation in Si counts twice, so the
        // tolerance is wider than for the atoms.
        EXPECT_NEAR(px.Volatiles[vO].value, r.O, 3e-9);
    }
}
#pragma GCC diagnostic pop

// ---- alumina and tolerances --------------------------------------------------------------------

TEST_F(OrthopyroxeneTest, OnlyTheOrthopyroxeneMembersAddAluminaWithPressure) {
    // The phase alone does not decide this: Nielsen & Drake is an orthopyroxene member without the
    // step, and two of the pigeonites depend on pressure yet do not have it either.
    const std::vector<std::pair<Id, bool>> members = {{{phOrthopyroxene, "Bolikhovskaya et al. 1996"}, true},
                                                      {{phOrthopyroxene, "Ariskin et al. 1993"}, true},
                                                      {{phOrthopyroxene, "Nielsen & Drake 1979"}, false},
                                                      {{phPigeonite, "Bolikhovskaya et al. 1996"}, false},
                                                      {{phPigeonite, "Ariskin et al. 1993"}, false},
                                                      {{phPigeonite, "Ariskin et al. 1986"}, false}};
    for (const auto& [id, adds] : members) {
        SCOPED_TRACE(Label(id));
        // The cast throws for a member that is not two-lattice, so Beattie 1993 and Nielsen 1988
        // cannot be listed here.
        auto& m = dynamic_cast<TTwoLatticePyroxeneModel&>(Member(id.phase, id.name));
        EXPECT_EQ(m.AluminaStep, adds);
        TAssemblage s = Assemblage(Melt(Basalt), 10000);
        double mgn = 0;
        m.Get_Mineral_Composition(s, 1450, mgn);
        const TAnalysis px = GetPhaseAnalysis(s, Phase_Names[id.phase]);
        // The same cations scaled to a mineral without the alumina step, as the baseline for the
        // comparison.
        const TAnalysis plain = ScaleMineral(m.Cations(s, 1450).n, m.Determined);
        // The added alumina dilutes the rest so that the total stays 100. With u = 7, an oxide at
        // 50 wt% drops to 46.5, and Al2O3 at 3 wt% becomes 3 * 0.93 + 7 = 9.79.
        const double u = adds ? 7.0 : 0.0;  // wt% Al2O3 at 10 kbar
        for (int i = 1; i <= ElementsNo; ++i)
            EXPECT_NEAR(OxideWt(px, i), OxideWt(plain, i) * (100 - u) / 100 + (i == oAl2O3 ? u : 0), 1e-10) << i;
        EXPECT_NEAR(GramsOf(px), 100, 1e-10);
    }
}

// ---- Beattie 1993 -------------------------------------------------------------------------------

TEST_F(OrthopyroxeneTest, BeattieIsAClosedFormWithoutSolver) {
    TModel& m = Member(phOrthopyroxene, "Beattie 1993");
    const TAssemblage s = Assemblage(Melt(Basalt), 1);
    // At 1 bar the pressure term vanishes: T = (125900 / R) / denominator.
    double T = -5;
    // The incoming -5 is no usable starting temperature; the closed form overwrites it without
    // needing it.
    m.Get_Temperature(s, "Rev", T);
    EXPECT_NEAR(T, 1482.957201092, 1e-8);
    m.Flag_FindSolution = true;  // no residual mode
    double T2 = 1000;
    // Another starting value, another second argument and a raised flag must still give the
    // identical T, hence the exact comparison.
    m.Get_Temperature(s, "Fr", T2);
    m.Flag_FindSolution = false;
    EXPECT_EQ(T2, T);

    // Two copies, since each call adds a mineral to its own assemblage. Temperatures 1000 K apart
    // must yield equal assemblages, which shows that the composition does not use T at all.
    TAssemblage a = s, b = s;
    double mgnA = 0, mgnB = 0;
    m.Get_Mineral_Composition(a, 900, mgnA);
    m.Get_Mineral_Composition(b, 1900, mgnB);
    EXPECT_EQ(mgnA, mgnB);
    EXPECT_EQ(a, b);
    // D(Mg) = 3.07 is above 0.587 / 0.288: no Na2O.
    EXPECT_EQ(GetPhaseAnalysis(a, "Orthopyroxene").Val[oNa2O], 0);
}

TEST_F(OrthopyroxeneTest, BeattieTitaniumIsNotNormalisedToTheSites) {
    TModel& m = Member(phOrthopyroxene, "Beattie 1993");
    TAssemblage s = Assemblage(Melt(Andesite), 1);
    double mgn = 0;
    m.Get_Mineral_Composition(s, 1400, mgn);
    const auto& v = GetPhaseAnalysis(s, "Orthopyroxene").Val;
    // Charge-balanced trivalent cations: h is counted once in the tetrahedral site and once in the
    // M site, and Na lowers it.
    const double h = (v[oCr2O3] + v[oAl2O3] + v[oFe2O3] - v[oNa2O]) / 2;
    // The tetrahedral site holds 0.5 before scaling: Ti per half unit of it is
    // (0.148 D(Mg) - 0.152) X_Ti with D(Mg) = 6.990475, X_Ti = 0.0063518.
    EXPECT_NEAR(0.5 * v[oTiO2] / (v[oSiO2] + v[oTiO2] + h), 0.005606010477, 1e-12);
}

// Without the clamp the linear coefficients would turn negative here: Ti gives 0.148 * 0.9413 -
// 0.152 = -0.013, Cr 2.45 * 0.9413 - 2.334 = -0.028 and Ca 0.072 * 0.9413 - 0.089 = -0.021. Sodium
// goes the other way and appears only at low D(Mg), below 0.587 / 0.288 = 2.04.
TEST_F(OrthopyroxeneTest, BeattieClampsNegativeCoefficientsAtLowDMg) {
    TModel& m = Member(phOrthopyroxene, "Beattie 1993");
    // D(Mg) = 0.9413: below 2.334/2.45 (Cr), 0.152/0.148 (Ti) and 0.089/0.072 (Ca).
    TAssemblage s = Assemblage(Melt(Ultramafic), 1);
    EXPECT_NEAR(Liquidus(m, s), 1762.554936286, 1e-7);
    double mgn = 0;
    m.Get_Mineral_Composition(s, 1400, mgn);
    EXPECT_NEAR(mgn, 0.9569382827, 1e-9);
    const TAnalysis opx = GetPhaseAnalysis(s, "Orthopyroxene");
    EXPECT_EQ(opx.Val[oCr2O3], 0);
    EXPECT_EQ(opx.Val[oTiO2], 0);
    EXPECT_EQ(opx.Val[oCaO], 0);
    // A clamped zero is a result of the model, so the oxide must not be marked as undetermined.
    EXPECT_FALSE(opx.Und[oCr2O3]);
    EXPECT_GT(opx.Val[oNa2O], 0);
    // Dividing by the cation sum removes the scaling to 100 g, so the share can be compared with
    // the equations directly.
    double all = 0;
    for (int i = 1; i <= ElementsNo; ++i) all += opx.Val[i];
    EXPECT_NEAR(opx.Val[oNa2O] / all, 0.00256070752655, 1e-12);  // Na share of the cations
}

TEST_F(OrthopyroxeneTest, BeattieWithoutMSiteCationsGivesNoticeAndNoComposition) {
    TModel& m = Member(phOrthopyroxene, "Beattie 1993");
    // Only Si, Al and Na are present, so nothing in this melt can supply Fe, Mn, Mg, Ca or Cr to
    // the M site.
    TAssemblage s = Assemblage(Melt({60, 0, 25, 0, 0, 0, 0, 0, 10, 0, 0, 0}), 1);
    m.Error_Message.clear();
    const double T = Liquidus(m, s);
    // Accepts an infinite, undefined, zero or negative result; only a plausible temperature would
    // be wrong.
    EXPECT_FALSE(std::isfinite(T) && T > 0);
    // Compares the beginning only, since the text after "T = " depends on how the unusable number
    // is printed.
    EXPECT_EQ(m.Error_Message.rfind("No valid liquidus temperature from Beattie 1993: T = ", 0), 0u)
        << m.Error_Message;
    double mgn = 0;
    // Two channels are in play: the liquidus notice goes to the member's own Error_Message and
    // lets the run go on, while the fatal text goes to the global ErrorMessage together with the
    // exception.
    ErrorMessage.clear();
    EXPECT_THROW(m.Get_Mineral_Composition(s, 1400, mgn), FatalError);
    EXPECT_EQ(ErrorMessage,
              "Get_Mineral_Composition: the Orthopyroxene model Beattie 1993 gives no valid composition for the "
              "melt of sample S1 at T = 1400 K.\rCalculation aborted");
    // The failed call must not leave a partly built mineral behind in the assemblage.
    EXPECT_EQ(GetPhaseIndex(s, "Orthopyroxene"), -1);
}

// ---- pigeonite Nielsen 1988 ------------------------------------------------------------------

TEST_F(OrthopyroxeneTest, PigeoniteNielsenTakesNoSodiumAndNoRedoxFactor) {
    TModel& m = Member(phPigeonite, "Nielsen 1988");
    TAssemblage s = Assemblage(Melt(Andesite), 1);  // 3.5 wt% Na2O, a quarter of the iron ferric
    double mgn = 0;
    m.Get_Mineral_Composition(s, 1400, mgn);
    const TAnalysis pig = GetPhaseAnalysis(s, "Pigeonite");
    EXPECT_EQ(pig.Val[oNa2O], 0);
    EXPECT_TRUE(pig.Und[oNa2O]);
    // Chromium without the redox factor: t_Cr = exp(10530/T - 6.3) X_Cr.
    auto& nielsen = dynamic_cast<TModelPigeonite_Nielsen1988&>(m);
    // Repeats the conversion on a separate copy of the melt to get X_Cr independently of the
    // model. At 1400 K the factor is exp(7.5214 - 6.3) = 3.392, so any extra redox factor would
    // show at once.
    TAnalysis x = Melt(Andesite);
    conversions_.at_fr_aris(x, "test");
    EXPECT_NEAR(nielsen.Terms(s, 1400).tCr, std::exp(10530.0 / 1400 - 6.3) * x.Val[oCr2O3], 1e-15);
}

// ---- failures ----------------------------------------------------------------------------------

TEST_F(OrthopyroxeneTest, AlkalisAboveAluminiumStopEveryMemberButBeattie) {
    TOxides peralkaline = Basalt;
    // TOxides counts from 0, so index 2 is Al2O3. At 3 wt% it no longer balances the alkalis of
    // the basalt, which makes X(Aluminium) negative.
    peralkaline[2] = 3;
    const std::vector<Id> members = {{phOrthopyroxene, "Bolikhovskaya et al. 1996"},
                                     {phOrthopyroxene, "Ariskin et al. 1993"},
                                     {phOrthopyroxene, "Nielsen & Drake 1979"},
                                     {phPigeonite, "Bolikhovskaya et al. 1996"},
                                     {phPigeonite, "Ariskin et al. 1993"},
                                     {phPigeonite, "Nielsen 1988"},
                                     {phPigeonite, "Ariskin et al. 1986"}};
    for (const Id& id : members) {
        SCOPED_TRACE(Label(id));
        TModel& m = Member(id.phase, id.name);
        const std::string text = "Negative X(Aluminium) in the melt.\rThe chosen model " + id.name +
                                 " is not applicable for the current melt composition\rCalculation aborted";
        TAssemblage s = Assemblage(Melt(peralkaline), 1);
        double T = 0, mgn = 0;
        ErrorMessage.clear();
        EXPECT_THROW(m.Get_Temperature(s, "Fr", T), FatalError);
        EXPECT_EQ(ErrorMessage, text);
        // The exception must not leave the flag raised, or the next temperature request to this
        // member would get a residual.
        EXPECT_FALSE(m.Flag_FindSolution);
        // Cleared again so that the text of the first failure cannot satisfy the check on the
        // second.
        ErrorMessage.clear();
        EXPECT_THROW(m.Get_Mineral_Composition(s, 1400, mgn), FatalError);
        EXPECT_EQ(ErrorMessage, text);
    }
    // Beattie takes plain cation fractions.
    TModel& beattie = Member(phOrthopyroxene, "Beattie 1993");
    TAssemblage s = Assemblage(Melt(peralkaline), 1);
    double mgn = 0;
    // Also fails on an undefined value, because NaN is not greater than 0.
    EXPECT_GT(Liquidus(beattie, s), 0);
    EXPECT_NO_THROW(beattie.Get_Mineral_Composition(s, 1400, mgn));
}

TEST_F(OrthopyroxeneTest, PigeoniteNielsenWithoutCalciumStopsTheComposition) {
    TOxides noCa = Basalt;
    // Oxide positions start at 1 but TOxides at 0, hence the shift by one.
    noCa[oCaO - 1] = 0;
    TAssemblage s = Assemblage(Melt(noCa), 1);
    double mgn = 0;
    ErrorMessage.clear();
    EXPECT_THROW(Member(phPigeonite, "Nielsen 1988").Get_Mineral_Composition(s, 1400, mgn), FatalError);
    EXPECT_EQ(ErrorMessage,
              "Get_Mineral_Composition: the Pigeonite model Nielsen 1988 gives no valid composition for the melt of "
              "sample S1 at T = 1400 K.\rCalculation aborted");
}
