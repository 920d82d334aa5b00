// The developer tools headless: the cheats as operations, the keys, the layout lines counted,
// the level-design check, and the sub-mesh splitter.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/debug_draw.h"
#include "engine/core/debug_gui.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "game/combat/car_weapon.h"
#include "game/core/game_data.h"
#include "game/enemies/ai_spawner.h"
#include "game/missions/debug_tools.h"
#include "game/missions/sub_mesh_splitter.h"
#include "game/vehicle/player_health.h"
#include "tests/game/service_fakes.h"

using game::DebugTools;
using game::GameData;

namespace {

// A mission-like component with a group that must start inactive (the rule table takes any).
class GroupProbeMission : public wt::Behaviour {
    WT_COMPONENT(GroupProbeMission)
public:
    wt::Ref<wt::GameObject> ais;
};
// The field is registered under the string "ais" because DebugTools::FindActiveGroups is given a
// type name and a field name as text. Renaming either here means renaming it in the rule table of
// the group test too.
WT_REGISTER(GroupProbeMission, wt::Behaviour) { t.Field("ais", &GroupProbeMission::ais); }

// Counts the debug event's messages.
class DebugEventSink : public wt::Behaviour {
    WT_COMPONENT(DebugEventSink)
public:
    int got = 0;
    void Poke() { ++got; }
};
// Registering Poke by name lets a debugEventCalls entry reach it with an object and the string
// "Poke", with no function pointer.
WT_REGISTER(DebugEventSink, wt::Behaviour) { t.Message("Poke", &DebugEventSink::Poke); }

// Each test gets its own engine. The HUD fake writes into hudHealth and hudBullets, which start at
// -100 so that a HUD call that never came cannot pass for a refresh to 1.
struct DebugToolsTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    DebugTools* tools = nullptr;
    std::string log;
    int hudHealth = -100, hudBullets = -100;

    void SetUp() override {
        // The capture goes in before the engine is built, so that lines logged during its
        // construction land in log as well.
        wt::Log::SetCapture(&log);
        wt::EngineOptions o;
        o.prefsPath = ":memory:";
        o.assetsDir = WT_ASSETS_DIR;
        engine = std::make_unique<wt::Engine>(o);
        auto& hud = fakes::Install<fakes::FakeHud>();
        hud.health = [this](int h) { hudHealth = h; };
        hud.bullets = [this](int b) { hudBullets = b; };
    }
    void TearDown() override {
        // The engine goes first, while the capture and the log string still exist, so lines
        // written during shutdown have somewhere to go. The capture holds a pointer to a member of
        // this fixture and has to be cleared before the fixture dies.
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }
    // Adds the tools and runs one frame, so that their start-up work is done on return. Tests that
    // check what start-up finds build their scene objects before calling this.
    void MakeTools() {
        tools = engine->CreateObject("DebugTools")->AddComponent<DebugTools>();
        engine->Step();
    }
    // One press takes two frames: one with the key down, one with it up. The release frame is what
    // lets a second Press of the same key count as a new press, as with the two "U" presses in the
    // overlay test.
    void Press(const char* key) {
        auto* in = engine->GetService<wt::InputState>();
        in->SetKey(key, true);
        engine->Step();
        in->SetKey(key, false);
        engine->Step();
    }
    wt::GameObject* Tagged(const char* name, const char* tag, wt::Vec3 at, wt::Transform* parent = nullptr) {
        wt::GameObject* g = engine->CreateObject(name, parent);
        g->SetTag(tag);
        g->transform()->SetPosition(at);
        return g;
    }
};

}  // namespace

TEST_F(DebugToolsTest, AddMoneyGrowsTheStoredMoneyOnceAndSaturates) {
    MakeTools();
    GameData::SetPlayerMoney(1234);
    tools->Add50000();
    EXPECT_EQ(GameData::PlayerMoney(), 51234);
    EXPECT_TRUE(tools->add5);
    // A plain sum of INT_MAX - 10 and 50000 would overflow int, so the cheat has to stop at
    // INT_MAX. The first call covers the ordinary case: 1234 + 50000 = 51234.
    GameData::SetPlayerMoney(INT_MAX - 10);
    tools->Add50000();
    EXPECT_EQ(GameData::PlayerMoney(), INT_MAX) << "no wrap into a debt";
}

TEST_F(DebugToolsTest, ShowAllMissionsStoresMissionElevenAndShowsEveryMission) {
    wt::GameObject* root = engine->CreateObject("Missions");
    std::vector<wt::GameObject*> missions;
    for (const char* n : {"Mission_1", "Mission_2", "MissionAdditive_3"}) {
        missions.push_back(engine->CreateObject(n, root->transform()));
        // Each mission starts hidden, so finding it active later proves the cheat switched it on.
        // The list mixes main and additive names because both kinds must be shown.
        missions.back()->SetActive(false);
    }
    MakeTools();
    GameData::SetCMission(3);
    tools->ShowAllMissions();
    EXPECT_EQ(GameData::CMission(), 11);
    EXPECT_TRUE(tools->showAllMissions);
    for (wt::GameObject* m : missions) EXPECT_TRUE(m->activeSelf()) << m->name();
}

TEST_F(DebugToolsTest, UnlimitedHealthAndAmmoLeaveOnePointThatDamageOnlyRaises) {
    wt::GameObject* car = engine->CreateObject("Car");
    car->SetTag("Player");
    auto* health = car->AddComponent<game::PlayerHealth>();
    auto* weapon = car->AddComponent<game::CarWeapon>();
    // The three starting values differ from each other and from 1, so each drop to 1 below must
    // come from the cheat.
    health->health = 250;
    health->currentHealth = 180;
    weapon->bullets = 77;
    MakeTools();
    tools->UnlimHealthAndAmmo();
    EXPECT_EQ(health->health, 1);
    EXPECT_EQ(health->currentHealth, 1);
    EXPECT_TRUE(health->unlimHealth);
    EXPECT_EQ(hudHealth, 1) << "the HUD is refreshed";
    EXPECT_EQ(weapon->bullets, 1);
    EXPECT_TRUE(weapon->unlimW);
    EXPECT_EQ(hudBullets, 1);
    // With unlimHealth set, the damage is added instead of taken away: 1 + 30 = 31. Health
    // therefore cannot fall below the single point the cheat left.
    health->ApplyDamage(30);
    EXPECT_EQ(health->currentHealth, 31) << "damage heals the car now";
    // The other two cheats raise their flags (add5, showAllMissions), but this one leaves unlimH
    // false.
    EXPECT_FALSE(tools->unlimH) << "the button stays on screen";
}

// With no tagged car and no "Missions" object, both cheats must pass over what they cannot find.
// The mission number is still stored, since that needs no scene object.
TEST_F(DebugToolsTest, CheatsWithoutACarOrMissionsDoNothingHarmful) {
    MakeTools();
    tools->UnlimHealthAndAmmo();
    tools->ShowAllMissions();
    EXPECT_EQ(GameData::CMission(), 11);
}

TEST_F(DebugToolsTest, TheToggleKeyShowsTheOverlayAndOnlyThenTheOtherKeysWork) {
    wt::GameObject* sinkObj = engine->CreateObject("Sink");
    auto* sink = sinkObj->AddComponent<DebugEventSink>();
    wt::GameObject* g = engine->CreateObject("DebugTools");
    // The object is kept inactive while the component is added and its debugEventCalls filled, so
    // the wiring is complete before the tools wake with SetActive(true).
    g->SetActive(false);
    tools = g->AddComponent<DebugTools>();
    tools->debugEventCalls.push_back({wt::Ref<wt::GameObject>(sinkObj), "Poke"});
    g->SetActive(true);
    engine->Step();
    ASSERT_EQ(DebugTools::debugScript(), tools);
    int fired = 0;
    // A listener added from code sits beside the one wired through debugEventCalls. A single "B"
    // press must reach both, which is why fired and sink->got are checked separately.
    DebugTools::debugEvent()->Add([&] { ++fired; });

    EXPECT_FALSE(wt::DebugGui::visible());
    Press("I");
    Press("B");
    EXPECT_FLOAT_EQ(wt::Time::timeScale(), 1.0f) << "hidden: the time keys do nothing";
    EXPECT_EQ(fired, 0);

    Press("F2");
    EXPECT_TRUE(wt::DebugGui::visible());
    Press("I");
    EXPECT_FLOAT_EQ(wt::Time::timeScale(), 2.0f);
    // The scale moves by a factor of two: "I" took it from 1 to 2, and two "U" presses take it
    // through 1 down to 0.5.
    Press("U");
    Press("U");
    EXPECT_FLOAT_EQ(wt::Time::timeScale(), 0.5f);
    Press("B");
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(sink->got, 1) << "the scene's wiring of the event";
    // Far more steps than the range needs, so the scale must stop exactly at its limit in each
    // direction instead of growing without end or sinking towards zero.
    for (int i = 0; i < 20; ++i) tools->FasterTime();
    EXPECT_FLOAT_EQ(wt::Time::timeScale(), DebugTools::kMaxTimeScale);
    for (int i = 0; i < 40; ++i) tools->SlowerTime();
    EXPECT_FLOAT_EQ(wt::Time::timeScale(), DebugTools::kMinTimeScale);

    Press("F2");
    EXPECT_FALSE(wt::DebugGui::visible());
}

TEST_F(DebugToolsTest, TheLayoutIsDrawnAsLinesWhileTheOverlayIsShown) {
    using wt::Debug::kBoxLines;
    using wt::Debug::kSphereLines;
    wt::GameObject* spawn = Tagged("SpawnObject", "SpawnObject", {0, 0, 0});
    Tagged("a", "Untagged", {1, 0, 0}, spawn->transform());
    Tagged("b", "Untagged", {2, 0, 0}, spawn->transform());
    engine->CreateObject("Zone")->AddComponent<game::SpawnZone>();
    Tagged("Mission_1", "Mission", {5, 0, 5});
    // This point and the finish carry no tag of their own, so they are recognised by name. The
    // same goes for the "WayPoint" route below, while the patrol is found by its "Waypoint" tag.
    Tagged("startPoint", "Untagged", {0, 0, -5});
    Tagged("FinishObject", "Untagged", {0, 0, 50});
    wt::GameObject* route = engine->CreateObject("WayPoint");
    for (int i = 0; i < 4; ++i) Tagged("wp", "Untagged", {float(i) * 10, 0, 0}, route->transform());
    wt::GameObject* patrol = Tagged("Patrol", "Waypoint", {});
    for (int i = 0; i < 3; ++i) Tagged("p", "Untagged", {0, 0, float(i) * 10}, patrol->transform());
    MakeTools();

    // Adds up to 10 boxes, 4 spheres and 7 single lines. A closed route has as many links as
    // points, because the last point joins back to the first: 4 points give 4 links, and an open
    // path would give 3.
    const size_t expected = (kBoxLines + 2 * kSphereLines)  // spawn object and its two points
                            + kBoxLines                       // the spawn zone
                            + kSphereLines                    // the mission
                            + kSphereLines                    // the start point
                            + kBoxLines                       // the finish
                            + (4 * kBoxLines + 4)             // the route, closed
                            + (3 * kBoxLines + 3);            // the tagged patrol
    engine->Step();
    EXPECT_EQ(wt::Debug::LineCount(), 0u) << "nothing drawn in normal play";
    // Visibility is switched before the step because the lines are produced during a frame;
    // switching it alone draws nothing.
    wt::DebugGui::SetVisible(true);
    engine->Step();
    EXPECT_EQ(wt::Debug::LineCount(), expected);
    // A second frame must give the same count. If old lines were kept, the count would double
    // here.
    engine->Step();
    EXPECT_EQ(wt::Debug::LineCount(), expected) << "one frame's lines at a time";
    bool sawFinish = false;
    // The search runs over the whole line list, so no link between points may be 25 long. The
    // route's links measure 10, 10, 10 and 30, the patrol's 10, 10 and 20.
    for (const wt::DebugLine& l : wt::Debug::Lines())
        if (std::fabs(wt::Distance(l.a, l.b) - 25) < 1e-3f) sawFinish = true;
    EXPECT_TRUE(sawFinish) << "the finish box is 25 m wide";
    // The overlay is still visible here, so drawLayout alone must be enough to stop the lines.
    tools->drawLayout = false;
    engine->Step();
    EXPECT_EQ(wt::Debug::LineCount(), 0u);
}

TEST_F(DebugToolsTest, ActiveGroupsThatMustStartInactiveAreFoundAndReported) {
    wt::GameObject* a = engine->CreateObject("MissionA");
    wt::GameObject* awake = engine->CreateObject("Gunmen", a->transform());
    a->AddComponent<GroupProbeMission>()->ais = wt::Ref<wt::GameObject>(awake);
    wt::GameObject* b = engine->CreateObject("MissionB");
    wt::GameObject* asleep = engine->CreateObject("Gunmen", b->transform());
    asleep->SetActive(false);
    b->AddComponent<GroupProbeMission>()->ais = wt::Ref<wt::GameObject>(asleep);
    // A mission object hidden until offered is still checked.
    wt::GameObject* c = engine->CreateObject("MissionC");
    // This group's own flag is active although its parent is about to be switched off. The check
    // must therefore read the group's own state; going by its state in the hierarchy would miss
    // it.
    wt::GameObject* awake2 = engine->CreateObject("Gunmen", c->transform());
    c->AddComponent<GroupProbeMission>()->ais = wt::Ref<wt::GameObject>(awake2);
    c->SetActive(false);
    engine->CreateObject("MissionD")->AddComponent<GroupProbeMission>();  // no group at all

    // Two groups are expected: those of MissionA and MissionC. MissionB's group is asleep,
    // MissionD's reference is null, and the rule naming an unknown type adds nothing.
    auto found = DebugTools::FindActiveGroups({{"GroupProbeMission", "ais"}, {"NoSuchType", "ais"}});
    ASSERT_EQ(found.size(), 2u);
    // The order of the results is not part of the contract, so each group is accepted in either
    // place.
    EXPECT_EQ(found[0].group == awake || found[1].group == awake, true);
    EXPECT_EQ(found[0].group == awake2 || found[1].group == awake2, true);
    EXPECT_TRUE(DebugTools::FindActiveGroups({{"GroupProbeMission", "nope"}}).empty());
    EXPECT_NE(log.find("GroupProbeMission has no object field \"nope\""), std::string::npos) << log;
}

TEST_F(DebugToolsTest, TheTankMissionsActiveGunmenLogDisableThisAtSceneStart) {
    // The type is looked up by name at run time, so this test needs no header of the mission and
    // is skipped in a build that does not register it.
    const wt::TypeInfo* tank = wt::types::Find("TankDestroyMission");
    if (!tank || !tank->create) GTEST_SKIP() << "the tank mission is not in this build";
    const wt::FieldInfo* ais = tank->FindField("ais");
    ASSERT_NE(ais, nullptr);
    wt::GameObject* m = engine->CreateObject("Mission_9");
    m->SetActive(false);  // as a scene holds it until offered
    wt::GameObject* group = engine->CreateObject("Ais", m->transform());
    wt::Component* c = m->AddComponentPtr(tank->create());
    // The reference is stored through the type information: Get yields the field's place inside
    // the component, and ref.set writes the group there and reports whether it was accepted.
    ASSERT_TRUE(ais->type->ref.set(ais->Get(static_cast<void*>(c)), group));
    // Cleared so that the message found below must come from the tools' own start-up.
    log.clear();
    MakeTools();
    EXPECT_NE(log.find("Disable This"), std::string::npos) << log;
    group->SetActive(false);
    EXPECT_EQ(tools->CheckLevelDesign(), 0);
}

TEST_F(DebugToolsTest, NoWarningInTheShippedPlayScenes) {
    // One engine loads the scenes in turn, with the log cleared before each so that a warning is
    // blamed on the right scene. The check for debugScript matters: without the tools in the
    // scene, the absence of a warning would prove nothing.
    for (const char* scene : {"City", "TestPlay", "S5", "S7"}) {
        log.clear();
        engine->LoadScene(scene);
        engine->StepFrames(2);
        ASSERT_NE(DebugTools::debugScript(), nullptr) << scene << " has its DebugTools";
        EXPECT_EQ(log.find("Disable This"), std::string::npos) << scene << "\n" << log;
    }
}

// ---- SubMeshSplitter ----------------------------------------------------------------------

namespace {
// Six vertices in two parts. The first part uses 0, 1, 2 and the second 5, 3, 4, 1, so vertex 1 is
// shared and must be copied into both. No normals are given, and the third UV set holds one entry
// for six vertices.
wt::Mesh TwoPartMesh() {
    wt::Mesh m;
    m.name = "Crate";
    for (int i = 0; i < 6; ++i) {
        m.positions.push_back({float(i), float(i % 2), 0});
        m.colors.push_back({float(i) / 10, 0, 0, 1});
        m.uv[0].push_back({float(i), 0});
    }
    m.uv[2].push_back({9, 9});  // a partial set: left out
    m.subMeshes = {{0, 1, 2}, {5, 3, 4, 4, 3, 1}};
    return m;
}
}  // namespace

TEST(SubMeshSplitterMesh, KeepsOnlyTheUsedVerticesNumberedInFirstUse) {
    wt::Mesh src = TwoPartMesh();
    auto m = game::SubMeshSplitter::CreateMesh(src, src.subMeshes[1]);
    ASSERT_EQ(m->positions.size(), 4u);
    EXPECT_EQ(m->positions[0], src.positions[5]);
    EXPECT_EQ(m->positions[1], src.positions[3]);
    EXPECT_EQ(m->positions[2], src.positions[4]);
    EXPECT_EQ(m->positions[3], src.positions[1]);
    ASSERT_EQ(m->subMeshes.size(), 1u);
    // Vertices are renumbered as they are first met: 5 becomes 0, 3 becomes 1, 4 becomes 2 and 1
    // becomes 3. The indices 5, 3, 4, 4, 3, 1 thus turn into 0, 1, 2, 2, 1, 3.
    EXPECT_EQ(m->subMeshes[0], (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    ASSERT_EQ(m->colors.size(), 4u);
    EXPECT_EQ(m->colors[3], src.colors[1]);
    ASSERT_EQ(m->uv[0].size(), 4u);
    EXPECT_EQ(m->uv[0][0], src.uv[0][5]);
    EXPECT_TRUE(m->uv[1].empty());
    EXPECT_TRUE(m->uv[2].empty()) << "a set the source holds only in part is not copied";
    // The source has no normals, yet the new mesh must hold one for each of its vertices.
    EXPECT_EQ(m->normals.size(), 4u);
    // Each vertex's x equals its source index, so the largest one used, 5, sets the bound.
    EXPECT_FLOAT_EQ(m->bounds().max().x, 5.0f);
    EXPECT_EQ(m->Validate(), "");
}

TEST(SubMeshSplitterMesh, BrokenTrianglesAreLeftOutWithALogLine) {
    std::string log;
    wt::Log::SetCapture(&log);
    wt::Mesh src = TwoPartMesh();
    // Three groups of indices: 0, 1, 2 is good; 0, 1, 99 points past the six vertices; 3, 4 lacks
    // a third corner. The last two are the broken ones counted in the log, and vertices 3 and 4
    // must not be copied for their sake.
    auto m = game::SubMeshSplitter::CreateMesh(src, {0, 1, 2, 0, 1, 99, 3, 4});
    // The capture points at a local string, so it has to be released before the test returns.
    wt::Log::SetCapture(nullptr);
    EXPECT_EQ(m->subMeshes[0], (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(m->positions.size(), 3u);
    EXPECT_EQ(m->Validate(), "");
    EXPECT_NE(log.find("2 broken triangle(s)"), std::string::npos) << log;
}

TEST_F(DebugToolsTest, SplittingMakesAChildPerSubMeshWithItsMaterial) {
    wt::GameObject* g = engine->CreateObject("Crate");
    // The parent stands away from the origin, so a zero local position on the children shows that
    // they are placed relative to it.
    g->transform()->SetPosition({3, 0, 0});
    g->AddComponent<wt::MeshFilter>()->SetMesh(std::make_shared<wt::Mesh>(TwoPartMesh()));
    g->AddComponent<wt::MeshRenderer>()->materials = {wt::AssetRef{"material", "default"},
                                                       wt::AssetRef{"material", "unlit"}};
    auto* split = g->AddComponent<game::SubMeshSplitter>();
    engine->Step();
    EXPECT_EQ(g->transform()->childCount(), 0) << "nothing without a request";
    // The flag is a one-time request: the next frame carries it out and clears it, so later frames
    // do not split again.
    split->activateRenderMesh = true;
    engine->Step();
    EXPECT_FALSE(split->activateRenderMesh);
    ASSERT_EQ(g->transform()->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        wt::Transform* c = g->transform()->GetChild(i);
        EXPECT_EQ(c->gameObject()->name(), "Crate_SubMesh_" + std::to_string(i));
        EXPECT_EQ(c->localPosition(), (wt::Vec3{0, 0, 0}));
        auto* mf = c->gameObject()->GetComponent<wt::MeshFilter>();
        ASSERT_NE(mf, nullptr);
        // The parts hold 3 and 4 vertices, 7 in total from a source of 6, because the shared
        // vertex 1 is in both.
        EXPECT_EQ(mf->sharedMesh()->positions.size(), i == 0 ? 3u : 4u);
        auto* r = c->gameObject()->GetComponent<wt::MeshRenderer>();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->materials.size(), 1u);
        // Part number i takes material number i of the source renderer, and holds just that one.
        EXPECT_EQ(r->materials[0].name, i == 0 ? "default" : "unlit");
    }
}

TEST_F(DebugToolsTest, SplittingTheCollisionMeshNamesThePartsCollider) {
    wt::GameObject* g = engine->CreateObject("Ramp");
    // Two triangles sharing the edge between vertices 1 and 2. The collision mesh comes out as a
    // single part that keeps its 4 vertices, the shared ones not doubled.
    g->AddComponent<wt::MeshCollider>()->SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 1, 2, 2, 1, 3});
    auto* split = g->AddComponent<game::SubMeshSplitter>();
    split->activateColliderMesh = true;
    // Split is called directly, without a frame in between, and returns the objects it made.
    auto made = split->Split();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->name(), "Ramp_Collider_0");
    EXPECT_EQ(made[0]->GetComponent<wt::MeshFilter>()->sharedMesh()->positions.size(), 4u);
    // A split with nothing to split says so.
    wt::GameObject* bare = engine->CreateObject("Bare");
    auto* none = bare->AddComponent<game::SubMeshSplitter>();
    none->activateRenderMesh = true;
    EXPECT_TRUE(none->Split().empty());
    EXPECT_NE(log.find("no render mesh to split"), std::string::npos) << log;
}
