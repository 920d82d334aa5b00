// District looks and landmark lots of the block set: what each lot puts where, the water basins
// (no street over them, a bed below, rivers running on under the roads), the compound's gate gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/world/city_builder.h"

namespace {

using namespace wt;
namespace world = game::world;
using world::BlockParams;
using world::LotKind;
using world::ShapeKind;

// The boxes of a kind that contain a point (x, z) in plan at the height y.
int BoxesAt(const world::Block& b, ShapeKind k, float x, float y, float z) {
    int n = 0;
    for (const world::CollisionBox& c : b.colliders) {
        if (c.kind != k) continue;
        Vec3 mn = c.center - c.size * 0.5f, mx = c.center + c.size * 0.5f;
        if (x >= mn.x && x <= mx.x && z >= mn.z && z <= mx.z && y >= mn.y && y <= mx.y) ++n;
    }
    return n;
}

float Tallest(const world::Block& b) {
    float top = 0;
    for (const world::CollisionBox& c : b.colliders) top = std::max(top, c.center.y + c.size.y * 0.5f);
    return top;
}

struct LotCase {
    LotKind lot;
    float minTop;  // its landmark rises at least this high (m)
    bool streetOverLot;
};

TEST(CityDistricts, EveryLotKindBuildsItsLandmarkOnAWholeStreetGrid) {
    const LotCase cases[] = {
        {LotKind::Buildings, 4, true}, {LotKind::Park, 0.5f, true},  {LotKind::Square, 10, true},
        {LotKind::Water, 0.5f, false}, {LotKind::Docks, 20, true},   {LotKind::Lighthouse, 30, true},
        {LotKind::Foundry, 33, true},  {LotKind::RailYard, 3.5f, true}, {LotKind::Compound, 3.5f, true},
    };
    for (const LotCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.lot));
        BlockParams p;
        p.seed = 77;
        p.lot = c.lot;
        p.district = c.lot == LotKind::Compound ? world::District::Industrial : world::District::Harbour;
        ASSERT_TRUE(world::Validate(p).empty());
        world::Block b = world::BuildBlock(p);
        EXPECT_FALSE(b.solids.positions.empty());
        EXPECT_GE(Tallest(b), c.minTop);
        // The four roads are whole: ground under each edge's middle.
        const float h = p.size * 0.5f - 1;
        for (Vec3 at : {Vec3{0, -0.1f, h}, Vec3{0, -0.1f, -h}, Vec3{h, -0.1f, 0}, Vec3{-h, -0.1f, 0}})
            EXPECT_EQ(BoxesAt(b, ShapeKind::Ground, at.x, at.y, at.z), 1) << at.x << ", " << at.z;
        // The lot's middle has a street or pavement surface, unless it is water.
        const bool surface = BoxesAt(b, ShapeKind::Ground, 0, -0.1f, 0) + BoxesAt(b, ShapeKind::Pavement, 0, 0.1f, 0) > 0;
        EXPECT_EQ(surface, c.streetOverLot);
        EXPECT_EQ(world::WaterArea(p).x0 < world::WaterArea(p).x1, c.lot == LotKind::Water);
    }
}

TEST(CityDistricts, AWaterLotIsABasinBelowTheStreetAndARiverRunsOnUnderItsRoads) {
    BlockParams p;
    p.lot = LotKind::Water;
    const float L = world::LotHalf(p), H = p.size * 0.5f;
    world::Block canal = world::BuildBlock(p);
    EXPECT_EQ(BoxesAt(canal, ShapeKind::Water, 0, world::kWaterBed - 0.1f, 0), 1) << "a bed to land on";
    EXPECT_EQ(BoxesAt(canal, ShapeKind::Water, 0, world::kWaterBed + 0.1f, 0), 0) << "nothing above it";
    // A canal: bridges east and west (railings along them), the roads beside the basin intact.
    EXPECT_EQ(BoxesAt(canal, ShapeKind::Ground, H - 1, -0.1f, 0), 1);
    EXPECT_GE(BoxesAt(canal, ShapeKind::Wall, L + 0.25f, 0.6f, 0), 1) << "a railing on the bridge";
    EXPECT_EQ(world::WaterArea(p).x1, L);

    // A river: no bridge east, so the water runs to the cell's edge and the road there is gone.
    p.bridgeEast = false;
    world::Block river = world::BuildBlock(p);
    EXPECT_EQ(world::WaterArea(p).x1, H);
    EXPECT_EQ(BoxesAt(river, ShapeKind::Ground, H - 1, -0.1f, 0), 0);
    EXPECT_EQ(BoxesAt(river, ShapeKind::Water, H - 1, world::kWaterBed - 0.1f, 0), 1);
    EXPECT_EQ(BoxesAt(river, ShapeKind::Ground, -(H - 1), -0.1f, 0), 1) << "the west bridge still stands";
    // No lamps stand in the water.
    for (const world::Lamp& l : river.lamps) EXPECT_FALSE(l.position.x > L && std::fabs(l.position.z) < L);
    EXPECT_LT(river.lamps.size(), canal.lamps.size());
}

// Whatever the district and lot, the street furniture is breakable props, never fixed boxes, and
// every lamp belongs to a lamp post; a river's drowned edge has none of it.
TEST(CityDistricts, StreetFurnitureIsBreakableInEveryDistrictAndLot) {
    const LotKind lots[] = {LotKind::Buildings, LotKind::Park,     LotKind::Square,   LotKind::Water,   LotKind::Docks,
                            LotKind::Lighthouse, LotKind::Foundry, LotKind::RailYard, LotKind::Compound};
    for (int d = 0; d < 4; ++d)
        for (LotKind lot : lots) {
            SCOPED_TRACE(testing::Message() << "district " << d << " lot " << static_cast<int>(lot));
            BlockParams p;
            p.seed = 11 + d;
            p.district = static_cast<world::District>(d);
            p.lot = lot;
            p.bridgeEast = false;  // a water lot is a river here
            world::Block b = world::BuildBlock(p);
            int signals = 0;
            std::vector<int> lampOwners(b.lamps.size(), 0);
            for (const world::Prop& pr : b.props) {
                EXPECT_GT(pr.colliderSize.x * pr.colliderSize.y * pr.colliderSize.z, 0) << world::PropName(pr.kind);
                EXPECT_GT(pr.solidsCount, 0u) << world::PropName(pr.kind);
                if (pr.kind == world::PropKind::Signal) ++signals;
                if (pr.kind == world::PropKind::LampPost) {
                    ASSERT_GE(pr.lamp, 0);
                    ASSERT_LT(pr.lamp, static_cast<int>(b.lamps.size()));
                    ++lampOwners[static_cast<size_t>(pr.lamp)];
                }
                if (lot == LotKind::Water) {
                    const world::WaterRect w = world::WaterArea(p);
                    EXPECT_FALSE(pr.base.x > w.x0 && pr.base.x < w.x1 && pr.base.z > w.z0 && pr.base.z < w.z1)
                        << world::PropName(pr.kind) << " in the water at " << pr.base.x << ", " << pr.base.z;
                }
            }
            EXPECT_EQ(signals, 4);
            for (int owners : lampOwners) EXPECT_EQ(owners, 1);
            // Nothing as slim as a post or as low as a bench is left among the fixed prop boxes at
            // a lamp post's foot.
            for (const world::Prop& pr : b.props) {
                if (pr.kind == world::PropKind::LampPost) {
                    EXPECT_EQ(BoxesAt(b, ShapeKind::Prop, pr.base.x, pr.base.y + 3, pr.base.z), 0);
                }
            }
        }
}

TEST(CityDistricts, TheCompoundIsWalledWithAGateGapInTheSouth) {
    BlockParams p;
    p.lot = LotKind::Compound;
    const float e = world::LotHalf(p) - 0.5f;
    world::Block b = world::BuildBlock(p);
    EXPECT_EQ(BoxesAt(b, ShapeKind::Wall, 0, 1.5f, -e), 0) << "the gate's gap";
    EXPECT_EQ(BoxesAt(b, ShapeKind::Wall, 0, 1.5f, e), 1);
    EXPECT_EQ(BoxesAt(b, ShapeKind::Wall, e, 1.5f, 0), 1);
    EXPECT_EQ(BoxesAt(b, ShapeKind::Wall, -e, 1.5f, 0), 1);
    EXPECT_EQ(BoxesAt(b, ShapeKind::Wall, e * 0.6f, 1.5f, -e), 1) << "walls either side of the gap";
    EXPECT_EQ(BoxesAt(b, ShapeKind::Wall, -e * 0.6f, 1.5f, -e), 1);
}

// Nothing solid stands in the gateway: no tree, bin or parked car between the gap and the road.
TEST(CityDistricts, TheWayIntoTheCompoundIsKeptClear) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        BlockParams p;
        p.seed = seed;
        p.lot = LotKind::Compound;
        p.district = world::District::Industrial;
        world::Block b = world::BuildBlock(p);
        const float e = world::LotHalf(p);
        auto inFront = [&](Vec3 at) { return std::fabs(at.x) < 6 && at.z < -e + 0.5f && at.z > -p.size * 0.5f; };
        for (const world::Prop& pr : b.props)
            EXPECT_FALSE(inFront(pr.base)) << "seed " << seed << ": " << world::PropName(pr.kind);
        for (const world::CollisionBox& c : b.colliders) {
            if (c.kind == ShapeKind::Prop) {
                EXPECT_FALSE(inFront(c.center)) << "seed " << seed;
            }
        }
    }
}

// The old town has more, narrower houses than the same seed's downtown, each under a roof.
TEST(CityDistricts, TheOldTownIsNarrowPlotsUnderPitchedRoofs) {
    BlockParams p;
    p.seed = 5;
    p.minFloors = 2;
    p.maxFloors = 4;
    world::Block down = world::BuildBlock(p);
    p.district = world::District::OldTown;
    world::Block old = world::BuildBlock(p);
    const int nDown = static_cast<int>(std::count_if(down.colliders.begin(), down.colliders.end(),
                                                     [](auto& c) { return c.kind == ShapeKind::Building; }));
    const int nOld = static_cast<int>(std::count_if(old.colliders.begin(), old.colliders.end(),
                                                    [](auto& c) { return c.kind == ShapeKind::Building; }));
    EXPECT_GE(nOld, 8);
    EXPECT_GT(nOld, nDown);
    // Sloped faces: normals neither flat nor upright.
    int sloped = 0;
    for (Vec3 n : old.solids.normals) sloped += std::fabs(n.y) > 0.2f && std::fabs(n.y) < 0.98f;
    EXPECT_GT(sloped, 4 * nOld);
}

}  // namespace
