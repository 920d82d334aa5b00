// The city block set: geometry, colliders and lamps of the builder, and the CityBlock component
// standing in a world with physics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "game/world/city_block.h"
#include "game/world/city_builder.h"

namespace {

using namespace wt;
namespace world = game::world;
using game::CityBlock;

using world::BlockParams;
using world::ShapeKind;

// Returns int and not the iterator's difference type, so that the checks can compare it with plain
// literals.
int CountKind(const world::Block& b, ShapeKind k) {
    return static_cast<int>(std::count_if(b.colliders.begin(), b.colliders.end(),
                                          [k](const world::CollisionBox& c) { return c.kind == k; }));
}

// Points on a face count as inside. slack widens the box on each side to absorb rounding; pass 0
// to test the box as it is.
bool Inside(const Bounds& outer, Vec3 p, float slack = 1e-3f) {
    Vec3 mn = outer.min(), mx = outer.max();
    return p.x >= mn.x - slack && p.y >= mn.y - slack && p.z >= mn.z - slack && p.x <= mx.x + slack &&
           p.y <= mx.y + slack && p.z <= mx.z + slack;
}

TEST(CityBuilder, ABlockIsThreeValidMeshesWithinItsCell) {
    BlockParams p;
    world::Block b = world::BuildBlock(p);
    for (const Mesh* m : {&b.ground, &b.solids, &b.glow}) {
        EXPECT_EQ(m->Validate(), "") << m->name;
        EXPECT_GT(m->IndexCount(), 0u) << m->name;
        EXPECT_EQ(m->subMeshes.size(), 1u) << m->name;
        // Colours and normals run parallel to positions, one entry per vertex, so a shorter array
        // would leave vertices without data.
        EXPECT_EQ(m->colors.size(), m->positions.size()) << m->name;
        EXPECT_EQ(m->normals.size(), m->positions.size()) << m->name;
    }
    // An inner block stays in its cell; nothing hangs below the road.
    const float half = p.size * 0.5f;
    // The cell is centred on the origin and spans -half to half. Requiring equality shows that the
    // block also fills its cell, so neighbours placed one size apart meet without a gap.
    EXPECT_NEAR(b.bounds.min().x, -half, 1e-3f);
    EXPECT_NEAR(b.bounds.max().z, half, 1e-3f);
    EXPECT_GE(b.bounds.min().y, -1e-3f);
    EXPECT_GE(b.bounds.max().y, 4.0f);  // at least one storey stands
    // Allows 4 for the first storey, 3.2 for each further one and 10 on top: with maxFloors at 5
    // that is 4 + 12.8 + 10 = 26.8.
    EXPECT_LE(b.bounds.max().y, 4 + 3.2f * (p.maxFloors - 1) + 10);
}

TEST(CityBuilder, SameSeedSameBlockOtherSeedOtherBlock) {
    BlockParams p;
    p.seed = 42;
    world::Block a = world::BuildBlock(p), b = world::BuildBlock(p);
    // Whole arrays are compared exactly, so building must depend on the parameters alone and not
    // on anything carried over from an earlier call.
    EXPECT_EQ(a.solids.positions, b.solids.positions);
    EXPECT_EQ(a.glow.colors, b.glow.colors);
    ASSERT_EQ(a.colliders.size(), b.colliders.size());
    p.seed = 43;
    world::Block c = world::BuildBlock(p);
    EXPECT_NE(a.solids.positions, c.solids.positions);
}

TEST(CityBuilder, CollidersCoverTheRoadPavementAndBuildings) {
    BlockParams p;
    world::Block b = world::BuildBlock(p);
    ASSERT_EQ(CountKind(b, ShapeKind::Ground), 1);
    ASSERT_EQ(CountKind(b, ShapeKind::Pavement), 1);
    EXPECT_GE(CountKind(b, ShapeKind::Building), 1);
    EXPECT_EQ(CountKind(b, ShapeKind::Wall), 0);  // walls only on the rim
    // Both are half widths measured from the block's centre: the pavement box is 2 * kerb wide,
    // and building faces must stay within lot.
    const float kerb = world::KerbHalf(p), lot = world::LotHalf(p);
    for (const world::CollisionBox& c : b.colliders) {
        // Middle of the top face: the box centre raised by half its height.
        Vec3 top = c.center + Vec3{0, c.size.y * 0.5f, 0};
        EXPECT_GT(c.size.x, 0);
        EXPECT_GT(c.size.y, 0);
        EXPECT_GT(c.size.z, 0);
        switch (c.kind) {
            case ShapeKind::Ground:  // the road surface is the top of the ground box
                EXPECT_NEAR(top.y, 0, 1e-5f);
                EXPECT_NEAR(c.size.x, p.size, 1e-3f);
                EXPECT_NEAR(c.size.z, p.size, 1e-3f);
                break;
            case ShapeKind::Pavement:
                EXPECT_NEAR(top.y, p.kerbHeight, 1e-5f);
                EXPECT_NEAR(c.size.x, 2 * kerb, 1e-3f);
                break;
            case ShapeKind::Building:  // on the lot, standing on the pavement level
                // Offset of the centre plus half the width gives the face farthest from the
                // middle: a centre at -10 with width 6 reaches 13. Taking the absolute value
                // covers both sides in one check.
                EXPECT_LE(std::fabs(c.center.x) + c.size.x * 0.5f, lot + 1e-3f);
                EXPECT_LE(std::fabs(c.center.z) + c.size.z * 0.5f, lot + 1e-3f);
                EXPECT_NEAR(c.center.y - c.size.y * 0.5f, p.kerbHeight, 1e-4f);
                break;
            // Other kinds get just the positive size checks above.
            default:
                break;
        }
    }
}

TEST(CityBuilder, LampsStandOverTheRoadsAndTheLaneSpotsAreClear) {
    BlockParams p;
    p.lampsPerSide = 3;
    world::Block b = world::BuildBlock(p);
    // Three lamps on each of four sides.
    EXPECT_EQ(b.lamps.size(), 12u);
    const float kerb = world::KerbHalf(p);
    for (const world::Lamp& l : b.lamps) {
        EXPECT_GT(l.position.y, 4.0f);
        // Over the road: outside the kerb on at least one axis.
        EXPECT_GT(std::max(std::fabs(l.position.x), std::fabs(l.position.z)), kerb);
    }
    ASSERT_EQ(b.laneSpots.size(), 8u);
    for (Vec3 s : b.laneSpots) {
        EXPECT_FLOAT_EQ(s.y, 0);
        for (const world::CollisionBox& c : b.colliders) {
            // The spots lie on the ground box by design, so it cannot count as an obstacle.
            if (c.kind == ShapeKind::Ground) continue;
            // Growing the full size by 2 moves each side face out by 1; the height stays as it is.
            Bounds box(c.center, c.size + Vec3{2, 0, 2});  // a car's half width of room
            EXPECT_FALSE(Inside(box, s + Vec3{0, 0.5f, 0}, 0)) << "lane spot blocked at " << s.x << "," << s.z;
        }
    }
}

TEST(CityBuilder, RimEdgesGetTheFarRoadAWallAndASkyline) {
    BlockParams inner;
    world::Block a = world::BuildBlock(inner);
    BlockParams rim = inner;
    rim.outerNorth = rim.outerEast = true;
    world::Block b = world::BuildBlock(rim);
    // One wall for each of the two outer edges.
    EXPECT_EQ(CountKind(b, ShapeKind::Wall), 2);
    // The block's own pavement plus one across the road on each outer edge.
    EXPECT_EQ(CountKind(b, ShapeKind::Pavement), 3);
    // Depth added beyond the cell on a rim edge: the far half of the road, the far pavement and a
    // further strip of 0.6.
    const float rimDepth = rim.roadWidth * 0.5f + rim.pavementWidth + 0.6f;
    const float half = rim.size * 0.5f;
    // The ground runs on under the far half of the road and round the corner between them.
    for (const world::CollisionBox& c : b.colliders)
        if (c.kind == ShapeKind::Ground) {
            EXPECT_NEAR(c.center.x + c.size.x * 0.5f, half + rimDepth, 1e-3f);
            EXPECT_NEAR(c.center.z + c.size.z * 0.5f, half + rimDepth, 1e-3f);
            // West is not an outer edge, so the ground still ends at the cell there. The box is
            // therefore off centre and grows towards the rim alone.
            EXPECT_NEAR(c.center.x - c.size.x * 0.5f, -half, 1e-3f);
        }
    // Walls stand beyond the far pavement.
    for (const world::CollisionBox& c : b.colliders) {
        if (c.kind != ShapeKind::Wall) continue;
        // The north wall is shifted along z and the east wall along x, so the larger coordinate is
        // the one that must clear the pavement.
        EXPECT_GT(std::max(c.center.x, c.center.z), half + rim.roadWidth * 0.5f + rim.pavementWidth);
    }
    // The bounds grow by more than the ground does, so something must stand beyond the ground's
    // edge.
    EXPECT_GT(b.bounds.max().z, a.bounds.max().z + rimDepth);
    EXPECT_GT(b.lamps.size(), a.lamps.size());
}

TEST(CityBuilder, ParksHaveNoBuildings) {
    BlockParams p;
    p.park = true;
    world::Block b = world::BuildBlock(p);
    EXPECT_EQ(CountKind(b, ShapeKind::Building), 0);
    EXPECT_GT(CountKind(b, ShapeKind::Prop), 8);  // trees, hedges, the fountain
    EXPECT_GT(b.glow.IndexCount(), 0u);
}

TEST(CityBuilder, BadParametersAreNamedAndStillBuildSomething) {
    // edit spoils the parameters and mentions is a word that the resulting message must contain.
    struct Case {
        void (*edit)(BlockParams&);
        const char* mentions;
    } cases[] = {
        {[](BlockParams& p) { p.size = 20; }, "size"},
        {[](BlockParams& p) { p.size = std::nanf(""); }, "finite"},
        {[](BlockParams& p) { p.roadWidth = 2; }, "roadWidth"},
        {[](BlockParams& p) { p.minFloors = 5, p.maxFloors = 3; }, "floors"},
        {[](BlockParams& p) { p.maxFloors = 500; }, "floors"},
        {[](BlockParams& p) { p.litWindows = 3; }, "litWindows"},
        {[](BlockParams& p) { p.lampsPerSide = -1; }, "lampsPerSide"},
        {[](BlockParams& p) { p.kerbHeight = -1; }, "kerbHeight"},
    };
    // The defaults pass, so each complaint below stems from the edit alone.
    EXPECT_EQ(world::Validate(BlockParams{}), "");
    for (const Case& c : cases) {
        BlockParams p;
        c.edit(p);
        std::string why = world::Validate(p);
        EXPECT_NE(why.find(c.mentions), std::string::npos) << why;
        // The rejected parameters go straight into the builder, which must still return a usable
        // block and not rely on callers validating first.
        world::Block b = world::BuildBlock(p);
        EXPECT_EQ(b.solids.Validate(), "");
        // A NaN in the parameters would spread through the arithmetic into the vertices and show
        // up here.
        EXPECT_TRUE(std::isfinite(b.bounds.size().x));
        EXPECT_GE(CountKind(b, ShapeKind::Ground), 1);
    }
}

// ---- the component in a world ------------------------------------------------------------------

class CityBlockWorld : public testing::Test {
protected:
    // gtest makes a new fixture for each test, so each gets a world of its own.
    void SetUp() override { engine = std::make_unique<Engine>(); }
    // The position is set before the component is added, because adding it already builds the
    // block: the first test below finds the generated tree without taking a step.
    CityBlock* MakeBlock(Vec3 at) {
        GameObject* obj = engine->CreateObject("Block");
        obj->transform()->SetPosition(at);
        return obj->AddComponent<CityBlock>();
    }
    std::unique_ptr<Engine> engine;
};

TEST_F(CityBlockWorld, BuildsRenderersLampsAndStaticColliders) {
    CityBlock* block = MakeBlock({0, 0, 0});
    Transform* gen = block->transform()->Find("Generated");
    ASSERT_NE(gen, nullptr);
    // One renderer for each of the builder's three meshes: ground, solids and glow.
    EXPECT_EQ(gen->gameObject()->GetComponentsInChildren<MeshRenderer>().size(), 3u);
    auto glow = gen->Find("Glow")->gameObject()->GetComponent<MeshRenderer>();
    ASSERT_EQ(glow->materials.size(), 1u);
    EXPECT_EQ(glow->materials[0].name, "unlit");
    auto lights = gen->gameObject()->GetComponentsInChildren<Light>();
    EXPECT_EQ(static_cast<int>(lights.size()), block->lampCount());
    EXPECT_EQ(block->lampCount(), 8);
    for (Light* l : lights) EXPECT_EQ(l->type, LightType::Point);
    auto boxes = gen->gameObject()->GetComponentsInChildren<BoxCollider>();
    EXPECT_EQ(static_cast<int>(boxes.size()), block->colliderCount());
    EXPECT_GT(block->colliderCount(), 10);
    // Without a Rigidbody above them the colliders are static, so a car can push against them
    // without moving the block.
    EXPECT_EQ(gen->gameObject()->GetComponentInChildren<Rigidbody>(), nullptr);
}

TEST_F(CityBlockWorld, CarsRestOnTheRoadAndStopAtBuildings) {
    // Placed away from the origin, so that colliders left in local coordinates would be missed by
    // the rays.
    CityBlock* block = MakeBlock({128, 0, 0});
    engine->Step();
    // The road is solid where it is drawn, the pavement a kerb higher, buildings stand on the lot.
    const float half = block->size * 0.5f, kerb = world::KerbHalf(block->Params()), lot = world::LotHalf(block->Params());
    // The western edge of the cell in world coordinates; the road lies between here and the kerb.
    const float x0 = 128 - half;
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({x0 + 2, 20, 0}, Vec3::Down(), hit, 40));
    EXPECT_NEAR(hit.point.y, 0, 1e-3f);
    ASSERT_TRUE(Physics::Raycast({128 - kerb + 0.1f, 20, 0}, Vec3::Down(), hit, 40));
    EXPECT_NEAR(hit.point.y, block->kerbHeight, 1e-3f);
    // A level ray at height 2 passes over the kerb and must meet a building face within 5 of the
    // lot's edge. The normal then points back along -X.
    ASSERT_TRUE(Physics::Raycast({x0 + 4, 2, 12}, Vec3::Right(), hit, 40));
    EXPECT_GE(hit.point.x, 128 - lot);
    EXPECT_LE(hit.point.x, 128 - lot + 5);
    EXPECT_NEAR(hit.normal.x, -1, 1e-3f);

    // A heavy box dropped on the road comes to rest on it.
    GameObject* crate = engine->CreateObject("Crate");
    crate->transform()->SetPosition({x0 + 3, 3, 5});
    auto* rb = crate->AddComponent<Rigidbody>();
    rb->mass = 800;
    crate->AddComponent<BoxCollider>()->size = {1.8f, 1.2f, 4};
    engine->StepSeconds(3);
    // The crate is 1.2 high, so at rest on a road at height 0 its centre sits at 0.6.
    EXPECT_NEAR(crate->transform()->position().y, 0.6f, 0.05f);

    // Thrown at the lot over the kerb, it stops at the building's wall.
    rb->SetPosition({x0 + 4, 0.9f, 12});
    // A quarter turn lays the 4 long side along the direction of flight.
    rb->SetRotation(Quat::Euler(0, 90, 0));
    rb->SetVelocity({25, 0, 0});
    // Clears any spin left from the drop, so that the throw starts from a known state.
    rb->SetAngularVelocity({});
    engine->StepSeconds(3);
    // Unhindered, 25 m/s for 3 s would carry it 75 m, far past the wall. The speed check also
    // catches a crate that bounced off and is still flying.
    EXPECT_LT(crate->transform()->position().x, hit.point.x);
    EXPECT_LT(rb->velocity().Length(), 6.0f);
}

TEST_F(CityBlockWorld, ACloneBuildsItsOwnBlockAndDropsTheCopiedOne) {
    CityBlock* block = MakeBlock({0, 0, 0});
    block->seed = 5;
    // The clone receives a copy of the generated child along with the component, and the component
    // builds a tree of its own besides.
    GameObject* copy = engine->Instantiate(block->gameObject(), Vec3{64, 0, 0});
    ASSERT_NE(copy, nullptr);
    engine->Step();  // the copied generated tree goes at the end of the frame
    int generated = 0;
    for (int i = 0; i < copy->transform()->childCount(); ++i)
        if (copy->transform()->GetChild(i)->gameObject()->name() == "Generated") ++generated;
    EXPECT_EQ(generated, 1);
    auto* cb = copy->GetComponent<CityBlock>();
    // Colliders from a leftover tree would push this above the count the component reports.
    EXPECT_EQ(static_cast<int>(copy->GetComponentsInChildren<BoxCollider>().size()), cb->colliderCount());
    auto filters = copy->GetComponentsInChildren<MeshFilter>();
    ASSERT_EQ(filters.size(), 3u);
    // The clone's filters must hold meshes that outlast the copied tree that was dropped.
    for (MeshFilter* f : filters) EXPECT_NE(f->sharedMesh(), nullptr);
}

}  // namespace
