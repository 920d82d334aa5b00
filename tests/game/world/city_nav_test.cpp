// The city blocks hand the navigation bake their walkable tops and obstacles in place of their
// colliders; the mesh is there when the scene starts.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/engine.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_service.h"
#include "engine/physics/collider.h"
#include "game/world/city_block.h"

namespace {

using namespace wt;
using game::CityBlock;

struct CityNav : ::testing::Test {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();

    CityBlock* Block(Vec3 at, int seed) {
        GameObject* g = engine->CreateObject("Block");
        g->transform()->SetPosition(at);
        g->SetActive(false);
        auto* b = g->AddComponent<CityBlock>();
        b->seed = seed;
        b->lampLights = false;
        g->SetActive(true);
        return b;
    }
};

TEST_F(CityNav, ABlockIsASourceThatCoversItsOwnCollidersOnly) {
    CityBlock* b = Block({0, 0, 0}, 7);
    ASSERT_GT(b->colliderCount(), 0);
    auto* mine = b->gameObject()->GetComponentInChildren<BoxCollider>();
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(b->CoversCollider(*mine));
    GameObject* other = engine->CreateObject("Crate");
    EXPECT_FALSE(b->CoversCollider(*other->AddComponent<BoxCollider>()));

    NavGeometry geo;
    b->AppendNavGeometry(geo);
    // Walkable tops take two triangles, obstacles twelve: fewer than every collider as a box.
    EXPECT_GT(geo.triangleCount(), 0u);
    EXPECT_LT(geo.triangleCount(), static_cast<size_t>(b->colliderCount()) * 12);
}

TEST_F(CityNav, TheStreetsAreWalkedAroundTheBuildings) {
    const float s = 64;
    for (int x = 0; x < 2; ++x)
        for (int z = 0; z < 2; ++z) Block({x * s, 0, z * s}, 3 + x * 2 + z);
    engine->Step();
    ASSERT_TRUE(NavMesh::HasSurface());
    const NavBakeStats& st = NavService::Current()->lastBake();
    EXPECT_GT(st.polygons, 0);
    EXPECT_LT(st.seconds, 0.5);

    // From the road south of the first block to the road north of it (the roads run on the
    // cells' edges, 32 m from the centre): round it.
    NavMeshHit a, b;
    ASSERT_TRUE(NavMesh::SamplePosition({0, 0, -s * 0.5f}, a, 2));
    ASSERT_TRUE(NavMesh::SamplePosition({0, 0, s * 0.5f}, b, 2));
    EXPECT_LT(a.position.y, 0.3f) << "on the road, not a roof";
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath(a.position, b.position, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    const float straight = Distance(a.position, b.position);
    EXPECT_GT(path.length(), straight + 30) << "the block stands in the way";
    NavMeshHit edge;
    EXPECT_TRUE(NavMesh::Raycast(a.position, b.position, edge)) << "no straight walk through the buildings";
}

TEST_F(CityNav, ASwitchedOffBlockLeavesTheBake) {
    CityBlock* b = Block({0, 0, 0}, 9);
    engine->Step();
    ASSERT_TRUE(NavMesh::HasSurface());
    b->gameObject()->SetActive(false);
    engine->Step();
    EXPECT_FALSE(NavMesh::HasSurface());
}

}  // namespace
