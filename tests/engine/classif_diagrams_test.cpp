// The classification diagrams: the field tables (every point of a diagram's
// plane in exactly one field), the field search with its passes and messages,
// the Middlemost ratios and the sub-names of the TAS and K2O-SiO2 diagrams.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "core/geometry.h"
#include "engine/classif_diagrams.h"
#include "engine/norm_test_support.h"

namespace klv::test {
namespace {

// A null lookup result and a model of another type both end at the throw, so callers can use the
// reference without a check.
TClassif_DiagramModel& Diagram(std::string_view name) {
    auto* d = dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->getByName(name));
    if (d == nullptr) throw std::logic_error("no diagram");
    return *d;
}

// Number of fields holding the point, and the first of them.
int FieldsHolding(const TClassif_DiagramModel& d, TXYPoint p, std::string& first) {
    // The loop does not stop at the first hit: overlapping fields must give a count of 2 or more,
    // which the plane test then reports.
    int n = 0;
    // Callers reuse one string for many points, so a point outside every field must not keep the
    // name found for the point before.
    first.clear();
    for (const TDiagram_field& f : d.Diagram)
        if (PointInPolygon(p, f.Coordinates)) {
            if (n++ == 0) first = f.name;
        }
    return n;
}

using ClassifDiagramTest = NormStateTest;

TEST_F(ClassifDiagramTest, TheSetHoldsTheFourDiagramsInOrder) {
    ASSERT_EQ(ClassifDiagramModels->count(), 4);
    const char* names[] = {"TAS Middlemost 1989", "TAS Le Maitre et al. 2002", "K2O-SiO2 Le Maitre et al. 2002",
                           "K2O-SiO2 Rickwood 1989"};
    // The short names end in a space, and the comparison includes it.
    const char* shorts[] = {"TAS_M89 ", "TAS_L02 ", "KSi_L02 ", "KSi_R89 "};
    const std::size_t fields[] = {19, 15, 5, 7};
    for (int i = 0; i < 4; ++i) {
        auto* d = dynamic_cast<TClassif_DiagramModel*>(ClassifDiagramModels->item(i));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->name, names[i]);
        EXPECT_EQ(d->nameShort, shorts[i]);
        // Only the second diagram, TAS Le Maitre, is switched on by default.
        EXPECT_EQ(d->inUseDefault, i == 1);
        EXPECT_EQ(d->Diagram.size(), fields[i]);
        EXPECT_EQ(d->type_id, TModel_type::Classif_Diagram);
    }
}

TEST_F(ClassifDiagramTest, EveryPointOfThePlaneLiesInExactlyOneField) {
    struct TPlane {
        std::string_view diagram;
        double xmin, xmax, ymax;
    };
    // Within these planes every point is in one field; beyond them in none.
    const TPlane planes[] = {{DiagramName_TAS_Middlemost, 37, 100, 100},
                             {DiagramName_TAS_LeMaitre, 35, 100, 100},
                             {DiagramName_K2O_Rickwood, 45, 75, 5.5}};
    // The fixed seed makes a failing point come up again on the next run; the three planes draw
    // from one sequence, so changing their order changes the points.
    std::mt19937_64 random(20261214);
    for (const TPlane& plane : planes) {
        SCOPED_TRACE(plane.diagram);
        const TClassif_DiagramModel& d = Diagram(plane.diagram);
        // Sampling goes 5 beyond the plane in x and 1 in y, so that points outside are tried too.
        // For Rickwood x runs from 40 to 80 and y from -1 to 6.5, which puts about 55 % of the
        // points inside.
        std::uniform_real_distribution<double> x(plane.xmin - 5, plane.xmax + 5), y(-1, plane.ymax + 1);
        std::string first;
        for (int i = 0; i < 100000; ++i) {
            const TXYPoint p{x(random), y(random)};
            // The strict comparisons leave open who owns a border; random points practically never
            // hit one, and the worked points below settle those cases.
            const bool inside = p.x > plane.xmin && p.x < plane.xmax && p.y > 0 && p.y < plane.ymax;
            ASSERT_EQ(FieldsHolding(d, p, first), inside ? 1 : 0) << p.x << " " << p.y;
        }
    }
    // The K2O-SiO2 Le Maitre fields are the subalkaline TAS fields: one or none.
    const TClassif_DiagramModel& k = Diagram(DiagramName_K2O_LeMaitre);
    const TClassif_DiagramModel& tas = Diagram(DiagramName_TAS_LeMaitre);
    std::uniform_real_distribution<double> x(30, 105), y(-1, 101);
    std::string first, tasField;
    for (int i = 0; i < 100000; ++i) {
        const TXYPoint p{x(random), y(random)};
        const int n = FieldsHolding(k, p, first);
        ASSERT_LE(n, 1);
        FieldsHolding(tas, p, tasField);
        // Only this direction is checked. A point with n == 0 may still have a TAS field: (58, 10)
        // is a trachyandesite there but lies outside the K2O-SiO2 fields.
        if (n == 1) {
            ASSERT_EQ(first, tasField);
        }
    }
}

TEST_F(ClassifDiagramTest, FieldsOfWorkedPoints) {
    struct TCase {
        std::string_view diagram;
        TXYPoint p;
        const char* field;  // empty: outside
    };
    const TCase cases[] = {
        {DiagramName_TAS_Middlemost, {50, 3}, "Basalt"},
        {DiagramName_TAS_Middlemost, {36, 3}, ""},
        {DiagramName_TAS_Middlemost, {51.96, 2}, "Basaltic Andesite"},  // a vertical border goes to the right
        {DiagramName_TAS_Middlemost, {40, 8}, "Foidite-0.3"},
        {DiagramName_TAS_Middlemost, {55, 15}, "Phonolite"},
        {DiagramName_TAS_Middlemost, {50, 15}, "Foidite-0.4"},
        {DiagramName_TAS_Middlemost, {48, 14.5}, "Foidite-0.4"},
        {DiagramName_TAS_Middlemost, {52, 13}, "Tephriphonolite"},
        {DiagramName_K2O_Rickwood, {56, 3.0}, "Shoshonite / High-K Series"},
        {DiagramName_K2O_Rickwood, {50, 1.0}, "Calc-alkaline Series"},
        {DiagramName_K2O_Rickwood, {60, 0.5}, "Low-K Series"},
        {DiagramName_K2O_Rickwood, {60, 6}, ""},
        {DiagramName_K2O_Rickwood, {44, 1}, ""},
        {DiagramName_TAS_LeMaitre, {38, 1}, "Foidite"},
        {DiagramName_TAS_LeMaitre, {45, 4}, "Basalt"},  // the border at 45 goes to the right
        {DiagramName_K2O_LeMaitre, {58, 10}, ""},        // a trachyandesite
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.diagram) + " " + std::to_string(c.p.x) + " " + std::to_string(c.p.y));
        std::string first;
        FieldsHolding(Diagram(c.diagram), c.p, first);
        // An empty expected name works because FieldsHolding clears the string when no field holds
        // the point.
        EXPECT_EQ(first, c.field);
    }
}

// Compositions whose oxides sum to 100, so that their point is where the
// oxides put it.
TOxides Rock(double SiO2, double TiO2, double Al2O3, double FeO, double MgO, double CaO, double Na2O, double K2O,
             double Fe2O3 = 0) {
    // Fe2O3 comes last in the parameters so that it can default to 0, but fourth in TOxides, ahead
    // of FeO. All values are plain doubles, so a swapped pair would compile without a word.
    return {SiO2, TiO2, Al2O3, Fe2O3, FeO, 0, MgO, CaO, Na2O, K2O, 0, 0};
}

// What one Get_Name call returns and writes. Res is the analysis it fills, from which the
// Middlemost test reads the iron split that was used.
struct TNaming {
    std::string Class, Message;
    bool Result = false;
    TAnalysis Res;
};

TNaming Name(std::string_view diagram, const TOxides& rock) {
    TNaming n;
    n.Res = NewAnalysis("", "");
    n.Result = Diagram(diagram).Get_Name(Atoms(rock), n.Class, n.Message, n.Res);
    return n;
}

TEST_F(ClassifDiagramTest, MiddlemostNamesAndGivesTheFieldRatio) {
    // The oxides sum to 100, so the point is SiO2 50 and Na2O + K2O = 3, the same Basalt point as
    // in the worked list.
    const TOxides basalt = Rock(50, 0, 15, 10, 10, 12, 2, 1);
    TNaming n = Name(DiagramName_TAS_Middlemost, basalt);
    EXPECT_TRUE(n.Result);
    EXPECT_EQ(n.Class, "Basalt");
    EXPECT_EQ(n.Message, "");

    double ratio = 0;
    std::string cls, message;
    const TAnalysis atoms = Atoms(basalt);
    // This copy is compared after the call to show that asking for the ratio leaves the analysis
    // unchanged.
    TAnalysis before = atoms;
    ASSERT_TRUE(Diagram(DiagramName_TAS_Middlemost).Get_DoubleParameter(atoms, ratio, cls, message));
    EXPECT_EQ(ratio, 0.2);
    EXPECT_EQ(cls, "Basalt");
    EXPECT_EQ(atoms, before);

    // With the Middlemost option its own split gives Fe2O3/FeO = 0.2 by weight.
    Calc_Param.ClassifDiagram.ClDg_fe3_separate = false;
    Calc_Param.ClassifDiagram.ClDg_fe3_Middlemost89 = true;
    n = Name(DiagramName_TAS_Middlemost, basalt);
    EXPECT_EQ(n.Class, "Basalt");
    // Val counts iron atoms. One Fe weighs 79.85 as Fe2O3 (half a formula unit) and 71.85 as FeO,
    // so the factors turn the atom ratio into a weight ratio; 0.2 by weight is about 0.18 by
    // atoms.
    EXPECT_NEAR(n.Res.Val[oFe2O3] * 79.85 / (n.Res.Val[oFeO] * 71.85), 0.2, 1e-12);

    // SiO2 36 lies left of the diagram's edge at 37.
    const TOxides low = Rock(36, 0, 15, 14, 14, 15, 4, 2);
    n = Name(DiagramName_TAS_Middlemost, low);
    EXPECT_FALSE(n.Result);
    EXPECT_EQ(n.Class, "");
    EXPECT_EQ(n.Message, "The composition is outside the diagram TAS Middlemost 1989");
    EXPECT_FALSE(Diagram(DiagramName_TAS_Middlemost).Get_DoubleParameter(Atoms(low), ratio, cls, message));
    // ratio still held 0.2 from the basalt, so the failing call itself must have written infinity.
    EXPECT_EQ(ratio, std::numeric_limits<double>::infinity());
    EXPECT_EQ(message, "The composition is outside the diagram TAS Middlemost 1989");
}

TEST_F(ClassifDiagramTest, EveryNamingLeavesTheWorkerListsAtOxygenAlone) {
    // Both lists start with entries, so the checks below can tell a reset from lists that were
    // never touched.
    TNormActiveElements lists{{3, 4}, {1, 2, 6}};
    ClassifActiveElements = &lists;
    // SiO2 30 is left of the edge at 35, so this takes the failing path, which must reset the
    // lists as well.
    Name(DiagramName_TAS_LeMaitre, Rock(30, 0, 15, 20, 20, 10, 4, 1));  // outside
    // The pointer refers to a local variable and must be cleared before that goes out of scope.
    ClassifActiveElements = nullptr;
    EXPECT_TRUE(lists.Traces.empty());
    EXPECT_EQ(lists.Volatiles, std::vector<int>{vO});
}

TEST_F(ClassifDiagramTest, FivePassesWhenTheIronSplitNeverSettles) {
    Calc_Param.ClassifDiagram.ClDg_fe3_separate = false;
    Calc_Param.ClassifDiagram.ClDg_fe3_LeMaitre76_v = true;
    Calc_Param.Fe3accuracy = 0;  // never met
    const TNaming n = Name(DiagramName_TAS_LeMaitre, Rock(50, 0, 15, 10, 10, 12, 2, 1));
    // An unsettled split is not a failure: the result stays true, Class holds the field chosen
    // last, and only Message tells the user of the doubt.
    EXPECT_TRUE(n.Result);
    EXPECT_EQ(n.Class, "Basalt");
    EXPECT_EQ(n.Message, "Could not determine the rock field in the diagram TAS Le Maitre et al. 2002. "
                         "The chosen field is Basalt");
}

TEST_F(ClassifDiagramTest, TheMiddlemostOptionFailsOutsideThatDiagram) {
    Calc_Param.ClassifDiagram.ClDg_fe3_separate = false;
    Calc_Param.ClassifDiagram.ClDg_fe3_Middlemost89 = true;
    // SiO2 36: a foidite of Le Maitre et al., below the Middlemost diagram.
    const TNaming n = Name(DiagramName_TAS_LeMaitre, Rock(36, 0, 15, 14, 14, 15, 4, 2));
    EXPECT_FALSE(n.Result);
    // The message names the Middlemost diagram although Le Maitre was asked: the split needs the
    // field ratio of the former, which has no field at SiO2 36, and its failure ends the whole
    // naming.
    EXPECT_EQ(n.Message, "The composition is outside the diagram TAS Middlemost 1989");
}

TEST_F(ClassifDiagramTest, TasLeMaitreSubNames) {
    struct TCase {
        TOxides rock;
        const char* name;
    };
    // The first two rows lie on either side of Na2O - 2 = K2O: with Na2O 6, K2O 3.99 gives
    // Benmoreite and 4.02 gives Latite. From the Komatiite row, raising TiO2 from 0.5 to 1.5 gives
    // Meimechite, while alkalis of 2.5 instead of 1.5, or MgO 15 instead of 20, give Picrite; at
    // MgO 11.9 the name is plain Basalt. Basanite and Tephrite share the point (44, 6), so the
    // point alone cannot separate them.
    const TCase cases[] = {
        {Rock(58, 0, 17, 6, 3, 6, 6, 3.99), "Trachyandesite - Benmoreite"},
        {Rock(58, 0, 17, 6, 3, 5.98, 6, 4.02), "Trachyandesite - Latite"},
        {Rock(53, 0, 17, 8, 4, 10, 5, 2), "Basaltic Trachyandesite - Mugearite"},
        {Rock(53, 0, 17, 8, 4, 10, 3.5, 3.5), "Basaltic Trachyandesite - Shoshonite"},
        {Rock(49, 1, 16, 10, 7, 11, 4.5, 1.5), "Trachybasalt - Hawaiite"},
        {Rock(49, 1, 16, 10, 7, 11, 3, 3), "Potassic Trachybasalt"},
        {Rock(48, 0.5, 10, 10, 20, 10, 1.2, 0.3), "Komatiite"},
        {Rock(48, 1.5, 9, 10, 20, 10, 1.2, 0.3), "Meimechite"},
        {Rock(48, 0.5, 9, 10, 20, 10, 2.2, 0.3), "Picrite"},
        {Rock(48, 0.5, 15, 10, 15, 10, 1.2, 0.3), "Picrite"},
        {Rock(48, 0.5, 17, 10, 11.9, 10.1, 2.2, 0.3), "Basalt"},
        {Rock(44, 2.5, 13, 11, 11, 12.5, 4, 2), "Basanite"},
        {Rock(44, 2.5, 18, 12.5, 3, 14, 4, 2), "Tephrite"},
        {Rock(68.5, 0.8, 15, 3, 0.8, 1.4, 4.5, 4, 2), "Trachydacite"},
        {Rock(61.5, 0.5, 18.5, 4, 0.5, 2, 7, 5, 1), "Trachyte"},
        {Rock(72, 0.3, 14, 2, 0.5, 1.5, 4, 5.7), "Rhyolite"},
        {Rock(65, 0.5, 16, 5, 2, 5, 4, 2.5), "Dacite"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TNaming n = Name(DiagramName_TAS_LeMaitre, c.rock);
        EXPECT_TRUE(n.Result);
        EXPECT_EQ(n.Class, c.name);
        EXPECT_EQ(n.Message, "");
    }
}

TEST_F(ClassifDiagramTest, TheNormDecidesBasaniteAtTenPercentOlivine) {
    // A point in "Basanite-Tephrite": the class follows the olivine weight of
    // the majors-only Le Maitre norm of the same composition.
    auto& norm = dynamic_cast<TNORMModel&>(*NORMModels->getByName(NormName_LeMaitre));
    // CaO takes up what MgO gives, so the sum, SiO2 and the alkalis stay fixed. The point does not
    // move between the four runs; only the normative olivine does.
    for (double MgO : {4.0, 6.0, 8.0, 10.0}) {
        const TOxides rock = Rock(44, 2.5, 16, 11.5, MgO, 22 - MgO, 4, 2);
        const TNaming n = Name(DiagramName_TAS_LeMaitre, rock);
        TAnalysis copy = Atoms(rock, "ClsfS1");
        std::string message;
        ASSERT_TRUE(norm.Compute_Norm(copy, message));
        // Exactly 10 counts as Basanite. The norm model is shared, so its olivine line is read
        // right after the norm of this same rock was computed.
        EXPECT_EQ(n.Class, norm.Line("Olivine").Wt >= 10 ? "Basanite" : "Tephrite") << MgO;
    }
}

TEST_F(ClassifDiagramTest, K2OQualifiers) {
    struct TCase {
        TOxides rock;
        const char* name;
    };
    // In the basalts TiO2 makes up for the change in K2O. In the rhyolites Na2O does, so the
    // alkalis stay at 8.9 and the point stays put while the qualifier changes. The limits rise
    // with SiO2: K2O 1.5 is high-K at SiO2 48, but 1.4 is low-K at 75.
    const TCase cases[] = {
        {Rock(48, 1.25, 15, 10, 10, 13, 2.5, 0.25), "Basalt - low-K"},
        {Rock(48, 0.7, 15, 10, 10, 13, 2.5, 0.8), "Basalt - medium-K"},
        {Rock(48, 0, 15, 10, 10, 13, 2.5, 1.5), "Basalt - high-K"},
        {Rock(75, 0, 13.1, 1, 0.5, 1.5, 7.5, 1.4), "Rhyolite - low-K"},
        {Rock(75, 0, 13.1, 1, 0.5, 1.5, 6.4, 2.5), "Rhyolite - medium-K"},
        {Rock(75, 0, 13.1, 1, 0.5, 1.5, 5.3, 3.6), "Rhyolite - high-K"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TNaming n = Name(DiagramName_K2O_LeMaitre, c.rock);
        EXPECT_TRUE(n.Result);
        EXPECT_EQ(n.Class, c.name);
    }
    // SiO2 58 with alkalis of 10 is the trachyandesite point of the worked list, for which this
    // diagram has no field.
    const TNaming t = Name(DiagramName_K2O_LeMaitre, Rock(58, 0, 17, 6, 3, 6, 6, 4));
    EXPECT_FALSE(t.Result);
    EXPECT_EQ(t.Message, "The composition is outside the diagram K2O-SiO2 Le Maitre et al. 2002");
}

}  // namespace
}  // namespace klv::test
