/*
 * Checks the model base class, the per-phase sets, the hash of models and the program-wide
 * registry. Models are handed over as unique pointers, so the tests keep raw pointers or tags to
 * tell which object a lookup returns. The registry is shared state: it has to be created before a
 * phase set is asked for, and the test frees it again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/model_base.h"
#include "core/model_registry.h"
#include "program/model_registry.h"

using namespace klv;

namespace {

// The tag tells apart models that share a name, since a lookup returns only a TModel pointer.
struct NamedModel : TModel {
    NamedModel(std::string n, std::string s, int tag_) : tag(tag_) {
        name = std::move(n);
        nameShort = std::move(s);
    }
    int tag;
};

// Overrides slot 2 only.
struct CompositionOnly : TModel {
    void Get_Mineral_Composition(TAssemblage&, double, double& minal) override { minal = 0.9; }
};

}  // namespace

TEST(ModelBase, ConstructorDefaults) {
    TModel m;
    EXPECT_DOUBLE_EQ(m.Taccur, 0.01);
    EXPECT_EQ(m.type_id, TModel_type::Mineral_Melt);
    EXPECT_FALSE(m.Flag_FindSolution);
    EXPECT_FALSE(m.inUseDefault);
    EXPECT_DOUBLE_EQ(m.Pressure_Calc_Precision, 0.0);
    // Phases has an entry 0, while the two element lists start at 1.
    for (int p = 0; p <= MineralsNo; ++p) EXPECT_FALSE(m.Phases[p]);
    for (int e = 1; e <= FullElementsNo; ++e) EXPECT_FALSE(m.Majors_Set[e]);
    for (int e = 1; e <= ModelElementsNo; ++e) EXPECT_FALSE(m.Traces_Set[e]);
    // The full numbering ends at 63, so 64 is the first index past it.
    EXPECT_THROW(m.Majors_Set[64], ERangeError);
}

TEST(ModelBase, UnoverriddenSlotsLeaveArgumentsAlone) {
    CompositionOnly m;
    TAssemblage s = EmptyAssemblage;
    double T = 1234.5;
    m.Get_Temperature(s, "Fr", T);
    EXPECT_DOUBLE_EQ(T, 1234.5);
    double pm = 1, pf = 0;
    // False tells the caller that the model supplies no saturation values.
    EXPECT_FALSE(m.get_Melt_Volatiles_at_Sat(s, T, pm, pf, 0));
    double minal = 0;
    m.Get_Mineral_Composition(s, T, minal);
    EXPECT_DOUBLE_EQ(minal, 0.9);
    TOxidationModel ox;
    // 7 is a marker: the base class must return false and leave it in place.
    double r = 7;
    EXPECT_FALSE(ox.GetFeRatio(Empty_Analysis, 1473.15, 1, -8, r));
    EXPECT_DOUBLE_EQ(r, 7);
}

TEST(SetOfModels, ExactLookups) {
    TSetOfModels set("Olivine", "Olv");
    // An unknown name gives a null pointer, not an exception, so callers have to test the result.
    EXPECT_EQ(set.getByName("Ford et al. 1983"), nullptr);  // empty set
    set.add(std::make_unique<NamedModel>("Ford et al. 1983", "Ford83  ", 1));
    set.add(std::make_unique<NamedModel>("Ford et al. 1983", "Ford83b ", 2));
    set.add(std::make_unique<NamedModel>("Beattie 1993", "Beatt93 ", 3));
    auto* first = dynamic_cast<NamedModel*>(set.getByName("Ford et al. 1983"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->tag, 1);  // the one added first
    EXPECT_EQ(set.getByName("ford et al. 1983"), nullptr);
    EXPECT_EQ(set.getByName("Ford et al. 1983 "), nullptr);
    EXPECT_EQ(set.getByNameShort("Ford83"), nullptr);  // lacks its trailing blanks
    EXPECT_EQ(dynamic_cast<NamedModel*>(set.getByNameShort("Beatt93 "))->tag, 3);
    EXPECT_NE(set.getModelByName("Beattie 1993"), nullptr);
    // Items count from 0, so with three models index 3 is out of range.
    EXPECT_EQ(set.count(), 3);
    EXPECT_THROW(set.item(3), ERangeError);
}

TEST(Hash, CaseInsensitiveKeysAndRangeChecks) {
    THash h;
    auto nno = std::make_unique<TBufferModel>();
    // The name at the time of adding becomes the key.
    nno->name = "Ni-NiO";
    nno->aBuf = -57403.44637;
    nno->bBuf = 21.55219647;
    nno->cbuf = 0.105918914;
    // The pointer is taken before the move, which leaves nno empty.
    TBufferModel* raw = nno.get();
    h.addModel(std::move(nno));
    EXPECT_EQ(h.getItem("ni-nio"), raw);
    EXPECT_EQ(h.getItem("QFM"), nullptr);
    EXPECT_EQ(h.count(), 1);
    EXPECT_EQ(h.getItemByIndex(0), raw);
    EXPECT_THROW(h.getItemByIndex(1), ERangeError);
    EXPECT_THROW(h.getItemByIndex(-1), ERangeError);
    // simple buffer form at 1473.15 K and 1 bar (hand calculation)
    double expected = (-57403.44637 / 1473.15 + 21.55219647) / std::log(10.0);
    // -57403.44637 / 1473.15 + 21.55219647 = -17.4143, and dividing by ln 10 gives -7.5629. The
    // cbuf term drops out at 1 bar.
    EXPECT_NEAR(raw->getLgfO2FromBuffer(0, 1473.15, 1), expected, 1e-12);
    EXPECT_NEAR(raw->getLgfO2FromBuffer(0, 1473.15, 1), -7.5629, 5e-5);
    auto other = std::make_unique<TBufferModel>();
    other->name = "replacement";
    TBufferModel* other_raw = other.get();
    // Replaces the model but keeps the key: the new one is found as "Ni-NiO" although its own name
    // differs.
    h.setItem("NI-NIO", std::move(other));
    EXPECT_EQ(h.getItem("Ni-NiO"), other_raw);
    // Setting an absent key adds nothing, so the count stays 1.
    h.setItem("absent", std::make_unique<TBufferModel>());
    EXPECT_EQ(h.count(), 1);
}

TEST(Registry, PhaseSetsInPhaseOrder) {
    CreateModelRegistry();
    for (int p = 1; p <= MineralsNo; ++p) {
        EXPECT_EQ(PhaseModels(p).name, Phase_Names[p]);
        EXPECT_EQ(PhaseModels(p).nameShort, Phase_ShortNames[p]);
    }
    // The phase tables have an entry 0, but no model set belongs to it. The sets run from 1 to 17.
    EXPECT_THROW(PhaseModels(0), ERangeError);
    EXPECT_THROW(PhaseModels(18), ERangeError);
    ASSERT_NE(BufferModels, nullptr);
    FreeModelRegistry();
    // After the registry is freed, even a valid phase raises an error instead of returning a
    // dangling reference.
    EXPECT_THROW(PhaseModels(1), std::logic_error);
}
