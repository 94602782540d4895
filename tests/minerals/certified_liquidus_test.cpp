// The liquidus of the members whose residual rises with temperature is the
// same, bit for bit, whether the solver takes signs from its certificates or
// evaluates every midpoint; and a member claims that shape only where it holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shortcuts.h"
#include "core/solvers.h"
#include "models/minerals/clinopyroxene.h"
#include "models/minerals/mineral_common.h"
#include "minerals/pyroxene_fixture.h"
#include "support/same_solves.h"

namespace klv::test {
namespace {

class CertifiedLiquidusTest : public PyroxeneTest {
protected:
    void TearDown() override {
        PyroxeneTest::TearDown();
    }

    struct TMember {
        int phase;
        std::string name;
    };

    // Every member that vouches for its shape, over a sequence of melts and
    // pressures solved one after another (each solve starts from the root of
    // the one before, whatever melt that was).
    std::vector<TMember> Members() const {
        std::vector<TMember> list = {{phOlivine, "Ford et al. 1983"},
                                     {phPlagioclase, "Ariskin et al. 1993"},
                                     {phPlagioclase, "Pletchov & Gerya 1998"},
                                     {phPlagioclase, "Langmuir et al. 1992"},
                                     {phPlagioclase, "Ariskin Barmina 1990"},
                                     {phPlagioclase, "Weaver & Langmuir 1990"}};
        for (int phase : {phClinopyroxene, phOrthopyroxene, phPigeonite})
            for (const auto& m : PhaseModels(phase).models())
                if (dynamic_cast<const TTwoLatticePyroxeneModel*>(m.get())) list.push_back({phase, m->name});
        return list;
    }

    std::vector<TSolveResult> Solve(TModel& m) {
        std::vector<TSolveResult> out;
        const TOxides shifted = {50.01, 1, 15, 0, 9.02, 0.1, 9.99, 12, 2.5, 0.2, 0.1, 0.1};
        const TOxides noMg = {55, 1, 18, 1, 9, 0.1, 0, 10, 4, 1, 0.1, 0.1};
        for (const double P : {1.0, 5000.0, 1.0, 20000.0})
            for (const TOxides* oxides : {&Basalt, &shifted, &Basalt, &Andesite, &Ultramafic, &noMg, &Basalt}) {
                const TAssemblage s = Assemblage(Melt(*oxides), P);
                m.Error_Message.clear();
                const long notices = SolverNoticeCount();
                double T = 0;
                m.Get_Temperature(s, "Fr", T);
                out.push_back({T, m.NoRootFound, m.Error_Message, SolverNoticeCount() - notices});
            }
        return out;
    }
};

TEST_F(CertifiedLiquidusTest, EveryMemberGivesThePlainLiquidusBitForBit) {
    const std::vector<TMember> members = Members();
    ASSERT_GE(members.size(), 6u);
    for (const TMember& member : members) {
        SCOPED_TRACE(member.name);
        TModel& m = Member(member.phase, member.name);
        SetShortcutsOn(false);
        const std::vector<TSolveResult> plain = Solve(m);
        SetShortcutsOn(true);
        ExpectSameSolves(plain, Solve(m));
    }
}

// A member reads its melt in SetUp; the claim is asked after it, for the same
// assemblage. A melt with a negative fraction, or a pressure that turns an
// enthalpy term negative, has no rising residual of that shape.
TEST_F(CertifiedLiquidusTest, TheShapeIsClaimedOnlyWhereItHolds) {
    // Opens SetUp and the solve's assemblage of any member to the test
    // (pointers to the members, formed in a derived class).
    struct TProbe : TLiquidusSolverModel {
        static bool Claims(TLiquidusSolverModel& m, const TAssemblage& s) {
            constexpr auto setUp = &TProbe::SetUp;
            constexpr auto solving = &TProbe::Solving;
            (m.*setUp)(s);
            m.*solving = &s;
            const bool claim = m.ResidualRisesWithT(s, m.Tlow);
            m.*solving = nullptr;
            return claim;
        }
    };
    TOxides negativeMg = Basalt;
    negativeMg[6] = -1;  // MgO
    struct TCase {
        int phase;
        std::string name;
        const TOxides* oxides;
        double P;
        bool claims;
    };
    const TCase cases[] = {
        {phOlivine, "Ford et al. 1983", &Basalt, 1, true},
        {phOlivine, "Ford et al. 1983", &negativeMg, 1, false},
        {phOlivine, "Ford et al. 1983", &Basalt, -1e9, false},  // a_Mg below 0
        {phPlagioclase, "Ariskin et al. 1993", &Andesite, 5000, true},
        {phPlagioclase, "Ariskin et al. 1993", &Basalt, -1e9, false},
        {phPlagioclase, "Weaver & Langmuir 1990", &Basalt, 1, true},
        {phPlagioclase, "Langmuir et al. 1992", &Basalt, -1e9, false},
        {phPlagioclase, "Ariskin Barmina 1990", &negativeMg, 1, true},  // MgO does not enter
        {phClinopyroxene, "Ariskin et al. 1993", &Basalt, 1, true},
        {phClinopyroxene, "Ariskin et al. 1993", &negativeMg, 1, false},
        {phOlivine, "Putirka et al. 2007", &Basalt, 1, false},  // does not vouch
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name + " at " + std::to_string(c.P));
        auto* m = dynamic_cast<TLiquidusSolverModel*>(&Member(c.phase, c.name));
        ASSERT_NE(m, nullptr);
        TAnalysis melt = Melt(*c.oxides);
        const TAssemblage s = Assemblage(melt, c.P);
        EXPECT_EQ(TProbe::Claims(*m, s), c.claims);
    }
}

}  // namespace
}  // namespace klv::test
