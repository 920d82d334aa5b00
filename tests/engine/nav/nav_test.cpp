/*
 * Exercises navigation from geometry to moving agents: baking the mesh, querying it, steering a
 * crowd, and keeping baked meshes in memory and on disk. NavWorld owns an engine and offers
 * helpers that build the scene; a query or a step then works on a mesh baked from what stands
 * there. The NavMesh calls name no engine, so the tests keep one world alive at a time. The
 * fixture empties the memory cache and captures the log, which the tests search for messages and
 * count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/data/loader.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_service.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

using namespace wt;
namespace fs = std::filesystem;

namespace {

// Geometry handed to the bake by a component, as a generator would.
class PlatformSource : public Behaviour, public NavGeometrySource {
    WT_COMPONENT(PlatformSource)
public:
    Vec3 center;
    float half = 5.0f;
    // Registers a pointer to this component, so OnDisable must take it out again before the
    // component goes away.
    void OnEnable() override { NavMesh::AddGeometrySource(this); }
    void OnDisable() override { NavMesh::RemoveGeometrySource(this); }
    // Two triangles that share the diagonal make one flat square at the height of center, 10 m a
    // side with the default half. Both list their corners in the same turning direction.
    void AppendNavGeometry(NavGeometry& out) const override {
        const Vec3 c = center;
        out.AddTriangle(c + Vec3{-half, 0, -half}, c + Vec3{half, 0, -half}, c + Vec3{half, 0, half});
        out.AddTriangle(c + Vec3{-half, 0, -half}, c + Vec3{half, 0, half}, c + Vec3{-half, 0, half});
    }
};
WT_REGISTER(PlatformSource, Behaviour) {}

// Counts the places where what begins in text. The search restarts one character further on, so
// overlapping matches count separately.
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Owns the engine; nav is only borrowed from it and is valid as long as this world lives.
struct NavWorld {
    Engine engine;
    NavService* nav;
    explicit NavWorld(std::string cacheDir = "") : engine(EngineOptions{}) {
        nav = engine.GetService<NavService>();
        // Both settings are made before geometry is added or a frame is run, so they are in force
        // for the first bake.
        nav->SetCacheDir(std::move(cacheDir));
        nav->SetBakeThreads(2);
    }
    // pos is the centre of the box, so a floor 1 m thick at y = -0.5 has its top at 0. No body is
    // added, which makes the box ground to walk on or an obstacle.
    GameObject* Box(const char* name, Vec3 pos, Vec3 size) {
        GameObject* g = engine.CreateObject(name);
        g->transform()->SetPosition(pos);
        g->AddComponent<BoxCollider>()->size = size;
        return g;
    }
    // A 40 x 40 floor with its top at y = 0.
    void Floor() { Box("Floor", {0, -0.5f, 0}, {40, 1, 40}); }
    // A wall across x = 0 from z = -8 to 8.
    void Wall() { Box("Wall", {0, 1.5f, 0}, {1, 3, 16}); }
    NavMeshAgent* Agent(const char* name, Vec3 pos) {
        GameObject* g = engine.CreateObject(name);
        g->transform()->SetPosition(pos);
        return g->AddComponent<NavMeshAgent>();
    }
};

// Distance seen from above. Height is left to separate checks, with wider tolerances.
float Flat(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

class NavTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The memory cache outlives an engine. A mesh left by an earlier test with the same floor
        // would be reused and upset the checks that count bakes.
        NavService::ClearMemoryCache();
        Log::SetCapture(&log);
    }
    // The capture points at a member of this fixture, so it must end before the fixture is
    // destroyed.
    void TearDown() override { Log::SetCapture(nullptr); }
    std::string log;
};

TEST_F(NavTest, AgentWalksRoundAWallAndStopsAtItsStoppingDistance) {
    NavWorld w;
    w.Floor();
    w.Wall();
    const Vec3 start{-6, 0, 0}, goal{6, 0, 0};
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath(start, goal, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // The direct line is 12 m. Rounding the wall's end at z = 8 takes about 2 x sqrt(6^2 + 8^2) =
    // 20 m, so the bound of 18 m separates the two.
    EXPECT_GT(path.length(), 12.0f * 1.5f);  // round the end of the wall, not through it
    EXPECT_GE(path.corners.size(), 3u);

    NavMeshAgent* a = w.Agent("Walker", start);
    a->stoppingDistance = 1.5f;
    ASSERT_TRUE(a->SetDestination(goal));
    float widest = 0;
    bool crossedWall = false;
    // Watches each frame and not only the end, since an agent could cut through the wall and still
    // finish in the right place.
    for (int i = 0; i < 60 * 20; ++i) {
        w.engine.Step();
        Vec3 p = a->transform()->position();
        widest = std::max(widest, std::fabs(p.z));
        if (std::fabs(p.x) < 0.5f && std::fabs(p.z) < 8.0f) crossedWall = true;
    }
    Vec3 p = a->transform()->position();
    EXPECT_FALSE(crossedWall);
    EXPECT_GT(widest, 8.0f);
    EXPECT_GT(p.x, 0.5f);
    // With the goal at x = 6 the agent should stop near x = 4.5; the check above has already made
    // sure that it is on the far side.
    EXPECT_NEAR(Distance(p, goal), 1.5f, 0.35f);
    EXPECT_LE(a->remainingDistance(), a->stoppingDistance + 0.05f);
    EXPECT_LT(a->velocity().Length(), 0.05f);
    EXPECT_NEAR(p.y, 0.0f, 0.2f);
    EXPECT_FALSE(a->pathPending());
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
}

TEST_F(NavTest, RemainingDistanceFollowsThePathNotTheStraightLine) {
    NavWorld w;
    w.Floor();
    w.Wall();
    NavMeshAgent* a = w.Agent("Walker", {-6, 0, 0});
    ASSERT_TRUE(a->SetDestination({6, 0, 0}));
    w.engine.StepFrames(10);
    // The goal is 12 m away in a straight line and about 20 m by the path. After ten frames more
    // than 15 m can remain only if the path is measured.
    EXPECT_GT(a->remainingDistance(), 15.0f);
    EXPECT_TRUE(a->hasPath());
}

TEST_F(NavTest, DestinationsOffTheMeshGoToTheNearestPointOnIt) {
    struct Case {
        const char* what;
        Vec3 destination;
        Vec3 expected;  // where the agent ends
    };
    // The floor reaches z = 20, but the mesh ends short of the edge to leave room for the agent's
    // body, hence 19.5 in the first case.
    const Case cases[] = {
        {"beyond the floor's edge", {6, 0, 30}, {6, 0, 19.5f}},
        {"up in the air", {5, 6, -4}, {5, 0, -4}},
        {"below the floor", {-4, -3, 5}, {-4, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case puts the agent back at the origin with no path from the case
        // before.
        NavWorld w;
        w.Floor();
        NavMeshAgent* a = w.Agent("Walker", {0, 0, 0});
        ASSERT_TRUE(a->SetDestination(c.destination));
        w.engine.StepSeconds(12);
        Vec3 p = a->transform()->position();
        EXPECT_LT(Flat(p, c.expected), 0.4f) << p.x << " " << p.y << " " << p.z;
        EXPECT_NEAR(p.y, 0.0f, 0.2f);
        EXPECT_EQ(a->destination(), c.destination);  // what was asked stays readable
    }
}

TEST_F(NavTest, QueriesOnTheMesh) {
    NavWorld w;
    w.Floor();
    w.Wall();
    NavMeshHit hit;
    // The point hangs 2 m above the floor, so the distance found is almost purely vertical. A
    // search range of 3 reaches the mesh, and the range of 1 below does not.
    ASSERT_TRUE(NavMesh::SamplePosition({3, 2, 3}, hit, 3.0f));
    EXPECT_NEAR(hit.position.x, 3.0f, 0.01f);
    EXPECT_NEAR(hit.position.y, 0.0f, 0.15f);
    EXPECT_NEAR(hit.distance, 2.0f, 0.15f);
    EXPECT_FALSE(NavMesh::SamplePosition({3, 2, 3}, hit, 1.0f));  // too far below
    EXPECT_FALSE(NavMesh::SamplePosition({80, 0, 0}, hit, 5.0f));
    // The wall's top is too small an island to be kept; inside the wall is solid.
    ASSERT_TRUE(NavMesh::SamplePosition({0, 0, 2}, hit, 2.0f));
    EXPECT_GT(std::fabs(hit.position.x), 0.5f + 0.35f);  // kept a radius off the wall

    // Straight line through the wall: stopped on its near side, facing back.
    EXPECT_TRUE(NavMesh::Raycast({-6, 0, 2}, {6, 0, 2}, hit));
    // The wall's face is at x = -0.5 and the mesh ends about 0.4 m before it, so the ray stops
    // near -0.9, which is 5.1 m from its start at -6.
    EXPECT_NEAR(hit.position.x, -0.9f, 0.15f);
    EXPECT_NEAR(hit.position.z, 2.0f, 0.05f);
    EXPECT_LT(hit.normal.x, -0.9f);
    EXPECT_NEAR(hit.distance, 5.1f, 0.2f);
    // Past the end of the wall nothing is in the way.
    EXPECT_FALSE(NavMesh::Raycast({-6, 0, 12}, {6, 0, 12}, hit));
    // A ray that meets nothing returns false but still fills in hit, with the end of the line.
    EXPECT_NEAR(hit.position.x, 6.0f, 0.01f);

    NavMeshPath path;
    // A goal with no mesh near it gives false and no corners. That differs from a goal on a
    // separate piece of mesh, which gives true with a partial path.
    EXPECT_FALSE(NavMesh::CalculatePath({-6, 0, 0}, {200, 0, 200}, path));  // nowhere near the mesh
    EXPECT_TRUE(path.corners.empty());
}

TEST_F(NavTest, SwitchedOffOrInactiveAgentLeavesTheCrowdAndComesBack) {
    NavWorld w;
    w.Floor();
    NavMeshAgent* a = w.Agent("Walker", {-5, 0, 0});
    ASSERT_TRUE(a->SetDestination({5, 0, 0}));
    w.engine.StepFrames(30);
    EXPECT_EQ(w.nav->crowdSize(), 1);
    EXPECT_TRUE(a->isOnNavMesh());

    // Both ways of taking an agent out, disabling the component and deactivating its object, must
    // leave the same state behind.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "switched off" : "object inactive");
        if (way == 0) a->SetEnabled(false);
        else a->gameObject()->SetActive(false);
        // Leaving takes effect at once, with no frame in between, whereas the return below is
        // checked after a Step.
        EXPECT_EQ(w.nav->crowdSize(), 0);
        EXPECT_FALSE(a->isOnNavMesh());
        EXPECT_FALSE(a->hasPath());
        Vec3 held = a->transform()->position();
        w.engine.StepFrames(30);
        EXPECT_EQ(a->transform()->position(), held);  // nothing moves it while out
        EXPECT_FALSE(a->SetDestination({5, 0, 5}));

        if (way == 0) a->SetEnabled(true);
        else a->gameObject()->SetActive(true);
        w.engine.Step();
        EXPECT_EQ(w.nav->crowdSize(), 1);
        EXPECT_TRUE(a->isOnNavMesh());
        EXPECT_FALSE(a->hasPath());  // it came back without its old path
        // The second pass uses the opposite side of the floor, so the agent has a real walk to do
        // and does not pass by already standing there.
        ASSERT_TRUE(a->SetDestination({5, 0, way == 0 ? 5.0f : -5.0f}));
        w.engine.StepSeconds(6);
        EXPECT_LT(Flat(a->transform()->position(), {5, 0, way == 0 ? 5.0f : -5.0f}), 0.3f);
    }
    w.engine.Destroy(a->gameObject());
    w.engine.Step();
    EXPECT_EQ(w.nav->crowdSize(), 0);
}

TEST_F(NavTest, WarpMovesTheAgentAndKeepsItsDestination) {
    NavWorld w;
    w.Floor();
    NavMeshAgent* a = w.Agent("Walker", {-8, 0, -8});
    ASSERT_TRUE(a->SetDestination({8, 0, 8}));
    w.engine.StepFrames(20);
    // The height of 0.5 is above the floor. Warp puts the object down on the mesh in the same
    // call, before another frame runs.
    ASSERT_TRUE(a->Warp({6, 0.5f, 6}));
    Vec3 p = a->transform()->position();
    EXPECT_NEAR(p.x, 6.0f, 0.01f);
    EXPECT_NEAR(p.z, 6.0f, 0.01f);
    EXPECT_NEAR(p.y, 0.0f, 0.15f);  // on the mesh
    // If the crowd still held the old position, it would pull the object back in the next frames.
    w.engine.StepFrames(2);
    EXPECT_LT(Flat(a->transform()->position(), {6, 0, 6}), 0.3f);  // no jump back
    w.engine.StepSeconds(3);
    // No new destination was given, so arriving here proves that the warp kept the old one.
    EXPECT_LT(Flat(a->transform()->position(), {8, 0, 8}), 0.3f);

    // Far from any mesh: refused, nothing moves.
    Vec3 before = a->transform()->position();
    EXPECT_FALSE(a->Warp({300, 0, 300}));
    EXPECT_EQ(a->transform()->position(), before);
    EXPECT_TRUE(a->isOnNavMesh());

    // Moving the object from game code is a warp too.
    a->ResetPath();
    a->transform()->SetPosition({-10, 0, 10});
    w.engine.StepFrames(3);
    EXPECT_LT(Flat(a->transform()->position(), {-10, 0, 10}), 0.1f);
}

TEST_F(NavTest, TheCrowdGrowsForManyAndWideAgents) {
    NavWorld w;
    w.Floor();
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 100; ++i) {
        // Lays out ten rows of ten, 1.5 m apart, from -15 to -1.5 on both axes. The goals lie 12 m
        // further on, at most at 10.5, so they stay on the floor, which ends at 20.
        NavMeshAgent* a = w.Agent("Walker", {-15.0f + float(i % 10) * 1.5f, 0, -15.0f + float(i / 10) * 1.5f});
        if (i == 99) a->radius = 3.0f;  // wider than the crowd was made for
        agents.push_back(a);
    }
    // One frame first, so the starts recorded below are positions taken after the agents have
    // joined the crowd.
    w.engine.Step();
    std::vector<Vec3> starts;
    for (NavMeshAgent* a : agents) {
        starts.push_back(a->transform()->position());
        a->SetDestination(starts.back() + Vec3{12, 0, 12});
    }
    w.engine.StepSeconds(3);
    EXPECT_EQ(w.nav->crowdSize(), 100);
    int moved = 0;
    // Each comparison adds 0 or 1. The demand for more than 90 of 100 leaves room for a few agents
    // held up in the crush.
    for (size_t i = 0; i < agents.size(); ++i) moved += Flat(agents[i]->transform()->position(), starts[i]) > 4.0f;
    EXPECT_GT(moved, 90);
}

TEST_F(NavTest, StoppedAgentHoldsItsPathAndResumes) {
    NavWorld w;
    w.Floor();
    NavMeshAgent* a = w.Agent("Walker", {-8, 0, 0});
    a->SetDestination({8, 0, 0});
    w.engine.StepSeconds(1);
    // Unlike ResetPath, this flag keeps the path, so clearing it is enough to go on without a new
    // SetDestination.
    a->isStopped = true;
    w.engine.StepSeconds(1);  // brakes
    // Taken after a second of braking, so the last bit of coasting does not count as movement.
    Vec3 held = a->transform()->position();
    w.engine.StepSeconds(1);
    EXPECT_LT(Flat(a->transform()->position(), held), 0.01f);
    EXPECT_TRUE(a->hasPath());
    a->isStopped = false;
    w.engine.StepSeconds(6);
    EXPECT_LT(Flat(a->transform()->position(), {8, 0, 0}), 0.3f);
}

TEST_F(NavTest, UpdateRotationTurnsTheObjectOnlyWhenAsked) {
    for (bool turn : {true, false}) {
        SCOPED_TRACE(turn ? "turning" : "not turning");
        NavWorld w;
        w.Floor();
        NavMeshAgent* a = w.Agent("Walker", {0, 0, 0});
        a->updateRotation = turn;
        a->SetDestination({10, 0, 0});  // along +x; the object faces +z
        w.engine.StepSeconds(2);
        // A cosine above 0.95 means within about 18 degrees of +x, and one above 0.999 within
        // about 3 degrees of the original +z.
        Vec3 f = a->transform()->forward();
        if (turn) EXPECT_GT(f.x, 0.95f);
        else EXPECT_GT(f.z, 0.999f);
    }
}

TEST_F(NavTest, AngularSpeedLimitsTheTurn) {
    NavWorld w;
    w.Floor();
    NavMeshAgent* a = w.Agent("Walker", {0, 0, 0});
    // The goal needs a half turn. At 60 degrees a second it takes three seconds, so after one
    // second the agent must still be turning.
    a->angularSpeed = 60;
    a->SetDestination({0, 0, -10});  // straight behind
    w.engine.StepSeconds(1);
    // At most 60 degrees in the first second.
    float angle = std::acos(std::clamp(a->transform()->forward().z, -1.0f, 1.0f)) * 180.0f / 3.14159265f;
    // The 2 degrees allow for tolerance, and the lower bound rules out an agent that does not turn
    // at all. The clamp above keeps a cosine rounded past 1 from making acos return NaN.
    EXPECT_LE(angle, 62.0f);
    EXPECT_GT(angle, 20.0f);
}

TEST_F(NavTest, UnreachableDestinationGoesAsNearAsItCanAndLogsOnce) {
    NavWorld w;
    // This box covers x from -5 to 5 and the other from 15 to 25, so the mesh falls into two
    // pieces with no link.
    w.Box("Near", {0, -0.5f, 0}, {10, 1, 10});
    w.Box("Far", {20, -0.5f, 0}, {10, 1, 10});  // 10 m of nothing between them
    NavMeshAgent* a = w.Agent("Walker", {0, 0, 0});
    // An unreachable goal is still accepted; pathStatus tells the caller that the path is only
    // partial.
    ASSERT_TRUE(a->SetDestination({20, 0, 0}));
    w.engine.StepSeconds(6);
    Vec3 p = a->transform()->position();
    EXPECT_NEAR(p.x, 4.5f, 0.3f);  // at the near edge, a radius in
    EXPECT_NEAR(p.z, 0.0f, 0.3f);
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathPartial);
    // A second goal on the same unreachable piece must not add another message, so the count below
    // covers both calls.
    a->SetDestination({20.5f, 0, 0});
    w.engine.StepSeconds(1);
    EXPECT_EQ(CountOf(log, "cannot reach"), 1);
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({0, 0, 0}, {20, 0, 0}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    EXPECT_NEAR(path.corners.back().x, 4.5f, 0.3f);
}

TEST_F(NavTest, SceneWithoutWalkableSurfaceWaitsWithoutCrashing) {
    NavWorld w;
    // Only moving things: a body's collider is not ground to walk on.
    GameObject* crate = w.Box("Crate", {0, 0, 0}, {4, 1, 4});
    crate->AddComponent<Rigidbody>()->isKinematic = true;
    NavMeshAgent* a = w.Agent("Walker", {0, 0.5f, 0});
    // The refusal comes as a return value, so callers that need the agent to move have to look at
    // it.
    EXPECT_FALSE(a->SetDestination({5, 0, 5}));
    w.engine.StepFrames(60);
    EXPECT_FALSE(NavMesh::HasSurface());
    EXPECT_FALSE(a->isOnNavMesh());
    // With no path the distance is 0, so 0 alone does not mean that the agent has arrived.
    EXPECT_EQ(a->remainingDistance(), 0.0f);
    EXPECT_FALSE(a->Warp({1, 0, 1}));
    NavMeshHit hit;
    NavMeshPath path;
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 10));
    EXPECT_FALSE(NavMesh::CalculatePath({0, 0, 0}, {1, 0, 1}, path));
    EXPECT_FALSE(NavMesh::Raycast({0, 0, 0}, {1, 0, 1}, hit));
    // Sixty frames and several failed queries later the message still stands in the log once, so
    // an empty scene does not flood it.
    EXPECT_EQ(CountOf(log, "no walkable surface"), 1);
    EXPECT_FALSE(w.nav->lastBake().hasSurface);
}

TEST_F(NavTest, AnAgentsOwnColliderIsNoObstacle) {
    NavWorld w;
    w.Floor();
    // A walker's collider without a body yet (it gets one when it wakes).
    NavMeshAgent* a = w.Agent("Gunman", {2, 0, 2});
    a->gameObject()->AddComponent<BoxCollider>()->size = {1, 1.8f, 1};
    w.Box("Crate", {-4, 0.5f, -4}, {1, 1, 1});  // a static one is
    NavMeshHit hit;
    // The small range and the near exact hit show that the agent's collider cut no hole in the
    // mesh under its feet.
    ASSERT_TRUE(NavMesh::SamplePosition({2, 0, 2}, hit, 0.3f));
    EXPECT_LT(Flat(hit.position, {2, 0, 2}), 0.01f);
    ASSERT_TRUE(NavMesh::SamplePosition({-4, 0, -4}, hit, 3.0f));
    // Half the crate's width is 0.5 m and the mesh keeps about 0.4 m away from it, so the nearest
    // point is roughly 0.9 m from its centre.
    EXPECT_GT(Flat(hit.position, {-4, 0, -4}), 0.8f);
    w.engine.Step();
    EXPECT_TRUE(a->isOnNavMesh());
}

TEST_F(NavTest, AnAgentWithABodyStillWalksItsPath) {
    NavWorld w;
    w.Floor();
    w.Wall();
    NavMeshAgent* a = w.Agent("Gunman", {-6, 0, 0});
    auto* capsule = a->gameObject()->AddComponent<CapsuleCollider>();
    // Half of the 1.8 m height, which puts the bottom of the capsule at the object's origin, where
    // the floor is.
    capsule->center = {0, 0.9f, 0};
    capsule->radius = 0.4f;
    capsule->height = 1.8f;
    auto* rb = a->gameObject()->AddComponent<Rigidbody>();
    rb->mass = 75;
    // Keeps the physics from tipping the capsule over while the agent moves it.
    rb->constraints = RigidbodyConstraints::FreezeRotation;
    ASSERT_TRUE(a->SetDestination({6, 0, 0}));
    w.engine.StepSeconds(12);
    Vec3 p = a->transform()->position();
    EXPECT_LT(Flat(p, {6, 0, 0}), 0.3f);
    EXPECT_NEAR(p.y, 0.0f, 0.2f);
}

TEST_F(NavTest, AGeometrySourcesTrianglesAreWalkable) {
    NavWorld w;
    GameObject* g = w.engine.CreateObject("Generated");
    auto* src = g->AddComponent<PlatformSource>();
    // Set after the component was added. The query below still finds the platform at height 3, so
    // the triangles are fetched when the mesh is needed and not when the source registers.
    src->center = {0, 3, 0};
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition({1, 3.5f, 1}, hit, 1.0f));
    EXPECT_NEAR(hit.position.y, 3.0f, 0.15f);
    NavMeshAgent* a = w.Agent("Walker", {-3, 3, -3});
    ASSERT_TRUE(a->SetDestination({3, 3, 3}));
    w.engine.StepSeconds(4);
    EXPECT_LT(Flat(a->transform()->position(), {3, 3, 3}), 0.3f);
    EXPECT_NEAR(a->transform()->position().y, 3.0f, 0.15f);
    // Switched off, its geometry leaves the next bake.
    src->SetEnabled(false);
    // There is no MarkDirty call here: removing a source has to make the old mesh out of date by
    // itself.
    EXPECT_FALSE(NavMesh::HasSurface());
}

TEST_F(NavTest, TheSecondLoadReadsTheCacheAndABadCacheIsBakedAgain) {
    fs::path dir = fs::temp_directory_path() / ("wt_nav_cache_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // Shared by the worlds that must match, because a cached mesh is used again only for the same
    // geometry.
    auto build = [](NavWorld& w) {
        w.Floor();
        w.Wall();
    };
    float firstLength = 0;
    {
        NavWorld w(dir.string());
        build(w);
        w.engine.Step();
        EXPECT_EQ(w.nav->bakeCount(), 1);
        EXPECT_FALSE(w.nav->lastBake().fromCache);
        NavMeshPath path;
        ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, path));
        firstLength = path.length();
    }
    // Only one bake has been written so far, so the first entry in the folder is the cache file,
    // whatever its name.
    const fs::path file = dir / ([&] {
        for (auto& e : fs::directory_iterator(dir)) return e.path().filename().string();
        return std::string();
    }());
    ASSERT_TRUE(fs::exists(file));
    {
        NavWorld w(dir.string());
        build(w);
        w.engine.Step();
        EXPECT_EQ(w.nav->bakeCount(), 0);
        EXPECT_TRUE(w.nav->lastBake().fromCache);
        NavMeshPath path;
        ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, path));
        // Compared exactly: a mesh read back from the cache must give the very same route as the
        // fresh bake.
        EXPECT_EQ(path.length(), firstLength);
    }
    {
        // Other geometry: another file, not the old mesh.
        NavWorld w(dir.string());
        w.Floor();
        w.engine.Step();
        EXPECT_EQ(w.nav->bakeCount(), 1);
    }

    std::vector<uint8_t> good;
    {
        std::ifstream in(file, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(good.size(), 200u);
    struct Damage {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Damage> damages;
    damages.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)});
    auto flipped = good;
    // The length stays right and only one byte differs, so a size check alone would not notice the
    // damage.
    flipped[good.size() / 2] ^= 0x5a;
    damages.push_back({"a byte changed", flipped});
    damages.push_back({"not ours", std::vector<uint8_t>(500, 'x')});
    damages.push_back({"magic only", std::vector<uint8_t>(good.begin(), good.begin() + 8)});
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        {
            // Keeps the original file name, so the loader finds the file for this geometry and has
            // to judge it by its contents. The inner scope closes the stream before an engine
            // reads the file.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(d.bytes.data()), std::streamsize(d.bytes.size()));
        }
        // Emptied for each kind of damage, so the count of one message below belongs to this
        // round.
        log.clear();
        NavWorld w(dir.string());
        build(w);
        NavMeshAgent* a = w.Agent("Walker", {-6, 0, 0});
        a->SetDestination({6, 0, 0});
        w.engine.StepFrames(5);
        // Damage costs one new bake and nothing else: the agent still gets onto the mesh and the
        // path is as long as before.
        EXPECT_EQ(w.nav->bakeCount(), 1);
        EXPECT_EQ(CountOf(log, "ignoring cached mesh"), 1);
        EXPECT_TRUE(a->isOnNavMesh());
        NavMeshPath path;
        ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, path));
        EXPECT_EQ(path.length(), firstLength);
    }
    {
        // The rebake wrote a good file again.
        NavWorld w(dir.string());
        build(w);
        w.engine.Step();
        EXPECT_TRUE(w.nav->lastBake().fromCache);
    }
    fs::remove_all(dir);
}

// A scene with nothing to walk on (a menu, the garage) writes no cache file, so the next load has
// nothing to refuse.
TEST_F(NavTest, ASceneWithoutWalkableGeometryLeavesNoCacheFile) {
    fs::path dir = fs::temp_directory_path() / ("wt_nav_empty_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // The second load would meet whatever the first had written; neither may report a mesh from
    // the cache.
    for (int load = 0; load < 2; ++load) {
        NavWorld w(dir.string());
        w.engine.Step();
        EXPECT_FALSE(NavMesh::HasSurface());
        EXPECT_FALSE(w.nav->lastBake().fromCache);
    }
    EXPECT_TRUE(!fs::exists(dir) || fs::is_empty(dir));
    fs::remove_all(dir);
}

TEST_F(NavTest, TheCacheFolderKeepsOnlyTheNewestMeshes) {
    fs::path dir = fs::temp_directory_path() / ("wt_nav_prune_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    for (int i = 0; i < 20; ++i) {
        NavWorld w(dir.string());
        // Widths run from 10 to 29 m, so each of the twenty rounds has a geometry of its own and
        // cannot use an earlier file.
        w.Box("Floor", {0, -0.5f, 0}, {10.0f + i, 1, 10});  // new geometry each time
        w.engine.Step();
        ASSERT_EQ(w.nav->bakeCount(), 1);
    }
    size_t files = 0;
    for (auto& e : fs::directory_iterator(dir)) files += e.path().extension() == ".navmesh";
    // Twenty meshes were baked, so the four oldest files must have been removed.
    EXPECT_EQ(files, 16u);
    {
        // The last one is among them.
        NavWorld w(dir.string());
        // The width of 29 repeats the last round, 10 + 19.
        w.Box("Floor", {0, -0.5f, 0}, {29, 1, 10});
        w.engine.Step();
        EXPECT_TRUE(w.nav->lastBake().fromCache);
    }
    fs::remove_all(dir);
}

TEST_F(NavTest, MemoryCacheServesTheNextEngine) {
    // The first engine is destroyed before the second starts, so the mesh has to be kept outside
    // both.
    for (int round = 0; round < 2; ++round) {
        NavWorld w;
        w.Floor();
        w.engine.Step();
        EXPECT_EQ(w.nav->bakeCount(), round == 0 ? 1 : 0);
        EXPECT_EQ(w.nav->lastBake().fromCache, round == 1);
    }
}

TEST_F(NavTest, SameInputsGiveTheSamePositions) {
    auto run = [](int threads) {
        NavWorld w;
        w.nav->SetBakeThreads(threads);
        // Without this the second run would take the mesh baked by the first, and the two thread
        // counts would never be compared.
        NavService::ClearMemoryCache();
        w.Floor();
        w.Wall();
        std::vector<NavMeshAgent*> agents;
        for (int i = 0; i < 6; ++i) {
            NavMeshAgent* a = w.Agent("Walker", {-6.0f - (i % 2), 0, -5.0f + 2.0f * i});
            a->speed = 3.0f + 0.2f * i;
            // The goals mirror the starts, from z = -5 to 5 and from 5 to -5, so the agents cross
            // and have to avoid each other, which would magnify a small difference between the
            // runs.
            a->SetDestination({6, 0, 5.0f - 2.0f * i});
            agents.push_back(a);
        }
        w.engine.StepSeconds(5);
        std::vector<Vec3> out;
        for (auto* a : agents) out.push_back(a->transform()->position());
        return out;
    };
    auto a = run(1), b = run(4);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // Compared exactly and axis by axis, since a tolerance would hide results that depend on
        // thread timing.
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
        EXPECT_EQ(a[i].z, b[i].z);
    }
}

TEST_F(NavTest, SettingsShapeTheMesh) {
    NavWorld w;
    w.Floor();
    w.Wall();
    auto* s = w.engine.CreateObject("Nav")->AddComponent<NavMeshSettings>();
    // Set before the first query, so the first mesh is already baked for the wider agent.
    s->agentRadius = 1.0f;
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition({-0.6f, 0, 2}, hit, 3.0f));
    // The wall's face is at -0.5. With a radius of 1 the mesh should end near -1.5, and the limit
    // of -1.4 allows for the size of the bake's cells.
    EXPECT_LT(hit.position.x, -0.5f - 0.9f);  // the wider agent keeps further off
    // A step too high for the default climb becomes no step at all.
    s->agentRadius = 0.4f;
    // The centre at 0.35 and the height of 0.7 put the top of the box at 0.7 m, the height of the
    // goal below.
    w.Box("Kerb", {10, 0.35f, 10}, {4, 0.7f, 4});
    NavMesh::MarkDirty();
    NavMeshPath path;
    EXPECT_TRUE(NavMesh::CalculatePath({4, 0, 10}, {10, 0.7f, 10}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    s->stepHeight = 0.8f;
    // Asks for a new bake with the changed settings. A step height of 0.8 now clears the 0.7 m
    // kerb, so the same query turns from partial to complete.
    NavMesh::MarkDirty();
    EXPECT_TRUE(NavMesh::CalculatePath({4, 0, 10}, {10, 0.7f, 10}, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
}

TEST_F(NavTest, AgentAndSettingsLoadFromDataAndBadValuesAreRefused) {
    fs::path dir = fs::temp_directory_path() / ("wt_nav_data_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    fs::create_directories(dir / "templates");
    // No scene is needed, since the test creates its objects straight from templates.
    std::ofstream(dir / "scenes/index.json") << R"({"scenes": []})";
    std::ofstream(dir / "templates/Gunman.json") << R"({"name": "Gunman",
        "components": [{"type": "NavMeshAgent", "speed": 2.5, "stoppingDistance": 4,
                        "updateRotation": false}]})";
    std::ofstream(dir / "templates/Broken.json") << R"({"name": "Broken",
        "components": [{"type": "NavMeshAgent", "speed": -1}]})";
    std::ofstream(dir / "templates/BadSettings.json") << R"({"name": "BadSettings",
        "components": [{"type": "NavMeshSettings", "cellSize": 0}]})";
    EngineOptions o;
    o.assetsDir = dir.string();
    {
        Engine engine(o);
        data::ClearCaches();
        GameObject* g = Instantiate(TemplateRef{"Gunman"});
        ASSERT_NE(g, nullptr);
        auto* a = g->GetComponent<NavMeshAgent>();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->speed, 2.5f);
        EXPECT_EQ(a->stoppingDistance, 4.0f);
        EXPECT_FALSE(a->updateRotation);
        // Keys that the template leaves out keep the component's defaults.
        EXPECT_EQ(a->acceleration, 8.0f);
        EXPECT_EQ(a->angularSpeed, 120.0f);
        // A speed of -1 is a proper number, so it is refused for its range and not its type. Where
        // LoadScene throws, Instantiate returns null and puts the reason in the log.
        EXPECT_EQ(Instantiate(TemplateRef{"Broken"}), nullptr);
        EXPECT_NE(log.find("speed"), std::string::npos);
        EXPECT_NE(log.find("Broken"), std::string::npos);
        EXPECT_EQ(Instantiate(TemplateRef{"BadSettings"}), nullptr);
        EXPECT_NE(log.find("cellSize"), std::string::npos);
    }
    // The templates read here belong to a folder about to be deleted, so they must not stay cached
    // for later tests.
    data::ClearCaches();
    fs::remove_all(dir);
}
