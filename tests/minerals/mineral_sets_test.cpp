// The mineral model sets as start-up creates them: every set in phase order,
// each with all its members in their listed order, by name and by short name.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/model_registry.h"
#include "program/model_registry.h"
#include "core/program_state.h"
#include "files/parameter_file.h"

using namespace klv;

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;  // name, short name

// One expected set. The phase number does double duty: it picks the set through PhaseModels and
// indexes the Phases flags of each member. The members are a vector and not a map, because their
// order is part of what is tested.
struct SetRow {
    int phase;
    std::string name, nameShort;
    Members members;
};

// Both strings of a pair are compared character for character. Short names are filled with
// trailing blanks to eight characters, so "Ford83  " is six characters and two blanks, and
// dropping the blanks fails the test. The full names are also what other tests pass to
// getModelByName, including "Natan & VanKirk 1978" in the Orthopyroxene row. Moving a row within
// its list fails the test as well.
const std::vector<SetRow> kSets = {
    {phOlivine, "Olivine", "Olv",
     {{"Ford et al. 1983", "Ford83  "},
      {"Putirka et al. 2007", "Putir07 "},
      {"Herzberg & O'Hara 2002", "Herzb02 "},
      {"Danyushevsky 2001", "Danyus01"},
      {"Ariskin et al. 1993", "Arisk93 "},
      {"Beattie 1993", "Beatt93 "},
      {"Langmuir et al. 1992", "Langm92 "},
      {"Weaver & Langmuir 1990", "Weaver90"},
      {"Putirka 2008", "Putir08 "},
      {"Putirka 2005 (C-D)", "Put05cd "},
      {"Putirka 2005 (A-B)", "Put05ab "},
      {"Gaetani & Watson 2002", "Gaetan02"},
      {"Nielsen 1988", "Niels88 "},
      {"Ariskin et al. 1986", "Arisk86 "},
      {"Nielsen 1985", "Niels85 "},
      {"Sobolev & Slutsky 1984", "Sobol84 "},
      {"Nathan & VanKirk 1978", "Nathan78"},
      {"Roeder & Emslie 1970", "RoEms70 "},
      {"Bychkov et al. 2023", "Bychk23 "}}},
    {phPlagioclase, "Plagioclase", "Plg",
     {{"Danyushevsky 2001", "Danyus01"},
      {"Pletchov & Gerya 1998", "Plech98 "},
      {"Ariskin et al. 1993", "Arisk93 "},
      {"Langmuir et al. 1992", "Langm92 "},
      {"Ariskin Barmina 1990", "Arisk90 "},
      {"Weaver & Langmuir 1990", "Weaver90"},
      {"Nielsen 1985", "Niels85 "},
      {"Nielsen & Dungan 1983", "Niels83 "},
      {"Drake 1976", "Drake76 "},
      {"Nathan & VanKirk 1978", "Nathan78"},
      {"Bychkov et al. 2023", "Bychk23 "}}},
    {phClinopyroxene, "Clinopyroxene", "Cpx",
     {{"Danyushevsky 2001", "Danyus01"},
      {"Ariskin et al. 1993", "Arisk93 "},
      {"Langmuir et al. 1992", "Langm92 "},
      {"Weaver & Langmuir 1990", "Weaver90"},
      {"Nielsen 1988", "Niels88 "},
      {"Ariskin et al. 1986", "Arisk86 "},
      {"Nielsen 1985", "Niels85 "},
      {"Nielsen & Drake 1979", "Niels79 "},
      {"Bychkov et al. 2023", "Bychk23 "},
      {"Nathan & VanKirk 1978", "Nathan78"}}},
    {phOrthopyroxene, "Orthopyroxene", "Opx",
     {{"Bolikhovskaya et al. 1996", "Bolikh96"},
      {"Ariskin et al. 1993", "Arisk93 "},
      {"Beattie 1993", "Beatt93 "},
      {"Nielsen & Drake 1979", "Niels79 "},
      {"Bychkov et al. 2023", "Bychk23 "},
      {"Natan & VanKirk 1978", "Nathan78"}}},
    {phPigeonite, "Pigeonite", "Pig",
     {{"Bolikhovskaya et al. 1996", "Bolikh96"},
      {"Ariskin et al. 1993", "Arisk93 "},
      {"Nielsen 1988", "Niels88 "},
      {"Ariskin et al. 1986", "Arisk86 "},
      {"Bychkov et al. 2023", "Bychk23 "}}},
    {phSpinel, "Spinel", "Spl", {{"Ariskin & Nikolaev 1996", "Arisk96 "}, {"Nielsen 1985", "Niels85 "}}},
    {phIlmenite, "Ilmenite", "Ilm", {{"Ariskin & Barmina 1999", "Arisk99 "}, {"Nielsen 1985", "Niels85 "}}},
    {phMagnetite, "Magnetite", "Mgt", {{"Ariskin & Barmina 1999", "Arisk99 "}, {"Nathan & VanKirk 1978", "Nathan78"}}},
    {phQuartz, "Quartz", "Qtz", {{"Plechov et al 2023", "Plech23 "}, {"Nathan & VanKirk 1978", "Nathan78"}}},
    {phOrthoclase, "Orthoclase", "Ort", {{"Nathan & VanKirk 1978", "Nathan78"}}},
    {phNepheline, "Nepheline", "Nph", {{"Nathan & VanKirk 1978", "Nathan78"}}},
    {phLeucite, "Leucite", "Lct", {{"Nathan & VanKirk 1978", "Nathan78"}}},
};

// The phases that form on saturation: their sets give the phase's composition only
// (the fluid's set: how H2O and CO2 are shared between melt and fluid).
const std::vector<SetRow> kSaturationSets = {
    {phSulfide, "Sulfide", "Slf",
     {{"O'Neill 2021", "ONeill21"}, {"Kiseeva & Wood 2015", "KiWd2015"}, {"Fe Sulfide", "FeS     "}}},
    {phFluid, "Fluid", "Fld",
     {{"Iacono-Marziano et al. 2012", "Iacono12"}, {"Pure H2O", "PureH2O "}, {"Pure CO2", "PureCO2 "},
      {"Hughes et al. 2024", "Hughes24"}, {"Dixon 1997", "Dixon97 "}, {"VolatileCalc 2002", "VltlCalc"},
      {"Dixon et al. 1995", "Dixon95 "}, {"Holloway & Blank 1994", "HolBla94"}, {"Allison et al. 2019", "Allis19 "}}},
    {phSulfate, "Sulfate", "Sft", {{"Ca sulphate", "CaSO4   "}}},
    {phZircon, "Zircon", "Zrn", {{"Pure Zircon", "PureZrn "}}},
    {phApatite, "Apatite", "Apt", {{"Pure Apatite", "PureApt "}}},
};

}  // namespace

// Rows of both tables are checked for names and member order through one lambda. The rows of kSets
// then get a second pass over the members for their type, their phase flag and the length of their
// short name.
TEST(MineralSets, EverySetHoldsAllItsMembersInTheirOrder) {
    CreateModelRegistry();
    // The set of the row's phase: its names and its members in order.
    auto expectSet = [](const SetRow& row) -> const TSetOfModels& {
        // Bound by reference, so the caller goes on with the registry's own set and not with a
        // copy.
        const TSetOfModels& set = PhaseModels(row.phase);
        EXPECT_EQ(set.name, row.name);
        EXPECT_EQ(set.nameShort, row.nameShort);
        // Gathering the pairs first lets a single comparison catch a missing, extra, renamed or
        // swapped member, and a failure prints both lists in full.
        Members held;
        for (const auto& m : set.models()) held.emplace_back(m->name, m->nameShort);
        EXPECT_EQ(held, row.members);
        return set;
    };
    for (const SetRow& row : kSets) {
        // The checks below run once per row, so the trace adds the set's name to a failure message
        // that would otherwise show only the line.
        SCOPED_TRACE(row.name);
        const TSetOfModels& set = expectSet(row);
        for (const auto& m : set.models()) {
            // The cast gives null if the element is not a TModel. The check after it is an ASSERT
            // because the following lines dereference the pointer.
            const TModel* model = dynamic_cast<const TModel*>(m.get());
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(model->type_id, TModel_type::Mineral_Melt);
            // Only the flag of the set's own phase is looked at here; flags for other phases would
            // go unnoticed.
            EXPECT_TRUE(model->Phases[row.phase]) << model->name;
            EXPECT_EQ(model->nameShort.size(), 8u) << model->name;
        }
    }
    // The returned set is dropped on purpose: for these phases only the names and the order are
    // compared, not the type or the phase flags.
    for (const SetRow& row : kSaturationSets) {
        SCOPED_TRACE(row.name);
        expectSet(row);
    }
    FreeModelRegistry();
}

// A parameter file the program writes carries each set's count, and the
// newest version of the file format expects these counts.
TEST(MineralSets, CountsAreThoseOfTheNewestParameterFileVersion) {
    CreateModelRegistry();
    const TParamFileVersionRow& newest = ParamFileVersionTable[ParamFileVersionNo];
    // Confirms that the chosen row belongs to the current version before its counts are used;
    // otherwise the loop would compare against another version's numbers.
    ASSERT_EQ(newest[pvVersion_int], ParamFileVersion_Int);
    // The count columns follow the phase numbers, which start at 1: phase 1 reads pvMineralModels1
    // itself and phase 3 reads two columns further. The expected count comes from the version
    // table and not from the member lists above, so adding a model means changing both. Sets in
    // kSaturationSets are not counted here.
    for (const SetRow& row : kSets)
        EXPECT_EQ(PhaseModels(row.phase).count(), newest[pvMineralModels1 + row.phase - 1]) << row.name;
    FreeModelRegistry();
}
