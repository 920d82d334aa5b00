// Render components without a window: cameras, visibility, particles, assets
// and the frame the renderer would receive.
#include <gtest/gtest.h>

#include <limits>

#include <filesystem>
#include <fstream>

#include "engine/core/engine.h"
#include "engine/core/errors.h"
#include "engine/data/loader.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_service.h"

namespace wt {
namespace {

namespace fs = std::filesystem;

// Fixture that gives a test its own asset directory, named after the test, and an Engine reading
// from it. Tests add their files with Write() before loading a scene and build objects with the
// Make helpers. Those return raw pointers borrowed from the engine, so none of them may be used
// once `engine` has been reset.
class RenderComponents : public testing::Test {
protected:
    // The order matters: the directory tree and scene index are on disk before the Engine that
    // points at them is built. Leftovers from an aborted run are removed first.
    // BadAssetReferencesRejectTheScene also calls this by hand, so it must work repeatedly within
    // one test.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("wt_render_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        for (const char* sub : {"scenes", "templates", "materials", "meshes", "textures"})
            fs::create_directories(dir / sub);
        // The index names a scene "Main" whose file does not exist yet. Only tests that call
        // LoadScene write scenes/Main.json.
        Write("scenes/index.json", R"({"scenes": ["Main"]})");
        EngineOptions o;
        o.assetsDir = dir.string();
        engine = std::make_unique<Engine>(o);
        // The caches are cleared through a free function rather than through the engine, so
        // resetting the engine is not relied on to empty them. Without this, data read from an
        // earlier directory could answer for the same name here.
        data::ClearCaches();
        service = engine->GetService<RenderService>();
        // A fatal failure in SetUp makes gtest skip the test body, so tests use `service` without
        // checking it.
        ASSERT_NE(service, nullptr);
    }
    // The engine goes before the directory it was reading from.
    void TearDown() override {
        engine.reset();
        fs::remove_all(dir);
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so the text can be read at once. The parent folder must already exist; SetUp makes the
    // usual five.
    void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }

    // With the default rotation the camera looks along +Z, so tests put things at positive z to
    // have them seen.
    Camera* MakeCamera(Vec3 pos, Quat rot = {}, const char* name = "Cam") {
        GameObject* g = engine->CreateObject(name);
        g->transform()->SetPositionAndRotation(pos, rot);
        return g->AddComponent<Camera>();
    }
    // Returns the renderer, not the filter; tests that change the mesh reach the filter through
    // GetComponent. No materials are set, so the box starts with the default one.
    MeshRenderer* MakeBox(Vec3 pos, const char* name = "Box") {
        GameObject* g = engine->CreateObject(name);
        g->transform()->SetPosition(pos);
        g->AddComponent<MeshFilter>()->mesh = {"mesh", "box"};
        return g->AddComponent<MeshRenderer>();
    }
    // The emitter is already playing on return because it plays on awake. Fields set by a test
    // therefore reach a started system, but before its first step. Passing a parent builds the
    // trees that Play and Stop walk.
    ParticleSystem* MakeEmitter(const char* name = "Fx", Transform* parent = nullptr) {
        GameObject* g = engine->CreateObject(name, parent);
        auto* p = g->AddComponent<ParticleSystem>();
        return p;
    }

    fs::path dir;
    std::unique_ptr<Engine> engine;
    // Borrowed from the engine, and fetched again whenever SetUp builds a new one.
    RenderService* service = nullptr;
};

// ---- cameras ---------------------------------------------------------------------------------

TEST_F(RenderComponents, CameraProjectsThroughItsTransformAtTheScreenSize) {
    service->SetHeadlessScreenSize(800, 600);
    // Ten units above the origin and pitched 90 degrees down, so the origin lies on the view axis:
    // viewport (0.5, 0.5), with z holding the distance 10.
    Camera* cam = MakeCamera({0, 10, 0}, Quat::Euler(90, 0, 0));
    Vec3 v = cam->WorldToViewportPoint({0, 0, 0});
    EXPECT_NEAR(v.x, 0.5f, 1e-4f);
    EXPECT_NEAR(v.y, 0.5f, 1e-4f);
    EXPECT_NEAR(v.z, 10, 1e-4f);
    EXPECT_EQ(cam->pixelWidth(), 800);
    // The left half of an 800 pixel screen is 400 pixels wide. The view centre therefore lands at
    // x = 200, while y stays at 600 / 2 = 300.
    cam->rect = {0, 0, 0.5f, 1};
    EXPECT_EQ(cam->pixelWidth(), 400);
    Vec3 s = cam->WorldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(s.x, 200, 1e-3f);
    EXPECT_NEAR(s.y, 300, 1e-3f);
    // Moving the object moves the view.
    cam->transform()->SetPosition({5, 10, 0});
    // The camera went 5 units towards +X, so the origin now falls left of the view's centre.
    EXPECT_LT(cam->WorldToViewportPoint({0, 0, 0}).x, 0.5f);
    // Pixel (200, 300) is the centre of the half-width view, so its ray runs along the camera's
    // axis, straight down.
    Ray r = cam->ScreenPointToRay({200, 300, 0});
    EXPECT_NEAR(r.direction.y, -1, 1e-4f);
}

// Walks the choice through its cases: no camera gives null, two untagged ones give the first
// created, a tag overrides that order, and a disabled or inactive camera drops out even if it is
// tagged.
TEST_F(RenderComponents, MainCameraIsTheTaggedOneElseTheFirstEnabled) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* a = MakeCamera({}, {}, "A");
    Camera* b = MakeCamera({}, {}, "B");
    EXPECT_EQ(Camera::main(), a);
    b->gameObject()->SetTag("MainCamera");
    EXPECT_EQ(Camera::main(), b);
    b->SetEnabled(false);
    EXPECT_EQ(Camera::main(), a);
    // Deactivating the object takes its camera out just as disabling the component does. With B
    // already disabled, no candidate is left.
    a->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_TRUE(Camera::allCameras().empty());
}

// ---- visibility ------------------------------------------------------------------------------

TEST_F(RenderComponents, RenderersAreVisibleWhileAnEnabledCameraSeesThem) {
    // Visibility is worked out during Step(), so each change below needs a step before isVisible()
    // reflects it.
    Camera* cam = MakeCamera({0, 0, 0});
    MeshRenderer* box = MakeBox({0, 0, 10});
    EXPECT_FALSE(box->isVisible()) << "nothing is known before a frame";
    engine->Step();
    EXPECT_TRUE(box->isVisible());

    box->transform()->SetPosition({0, 0, -10});  // behind
    engine->Step();
    EXPECT_FALSE(box->isVisible());

    // Turning the camera round brings it back; a second camera elsewhere does not matter.
    cam->transform()->SetRotation(Quat::Euler(0, 180, 0));
    // Stands at x = 100 facing +Z, so it cannot see the box at z = -10. Being seen by one camera
    // is enough.
    MakeCamera({100, 0, 0}, {}, "Other");
    engine->Step();
    EXPECT_TRUE(box->isVisible());

    // A camera that does not draw the renderer's layer does not see it.
    box->gameObject()->SetLayer(9);
    // Clears bit 9 and leaves the other bits set. Both cameras get the mask, since one that still
    // drew layer 9 could see the box.
    for (Camera* c : Camera::allCameras()) c->cullingMask = ~(1 << 9);
    engine->Step();
    EXPECT_FALSE(box->isVisible());
    // Back on a layer both masks accept, so the last check depends on the cameras being off and
    // not on the layer.
    box->gameObject()->SetLayer(0);

    // Without an enabled camera nothing is visible.
    for (Camera* c : Camera::allCameras()) c->SetEnabled(false);
    engine->Step();
    EXPECT_FALSE(box->isVisible());
}

TEST_F(RenderComponents, VisibilityUsesTheScaledRotatedMeshBounds) {
    MakeCamera({0, 0, 0});
    // Just outside the view to the right; a long box reaching into view is seen.
    MeshRenderer* box = MakeBox({30, 0, 20});
    engine->Step();
    EXPECT_FALSE(box->isVisible());
    // Stretches the box 40 times along x while its centre stays at x = 30, so its near end reaches
    // into view. A test on the centre alone, or on unscaled bounds, would still report it hidden.
    box->transform()->SetLocalScale({40, 1, 1});
    engine->Step();
    EXPECT_TRUE(box->isVisible());
    // A renderer switched off is not visible, wherever it is.
    box->SetEnabled(false);
    engine->Step();
    EXPECT_FALSE(box->isVisible());
}

// With no mesh there are no bounds, so the object's position decides visibility. Being visible
// does not create a draw item, because there is no geometry to draw.
TEST_F(RenderComponents, ARendererWithoutAMeshIsSeenAtItsPosition) {
    MakeCamera({0, 0, 0});
    GameObject* g = engine->CreateObject("Empty");
    g->transform()->SetPosition({0, 0, 5});
    auto* r = g->AddComponent<MeshRenderer>();
    engine->Step();
    EXPECT_TRUE(r->isVisible());
    FrameDesc f;
    service->BuildFrame(f);
    EXPECT_TRUE(f.items.empty());
}

// The frame's culling (one frustum test per renderer and camera) is handed to the drawing, but only
// while it still holds: a renderer or camera moved since makes the renderer test for itself.
TEST_F(RenderComponents, TheFrameCarriesThisFramesCullingWhileItHolds) {
    Camera* cam = MakeCamera({0, 0, 0});
    MeshRenderer* ahead = MakeBox({0, 0, 5}, "Ahead");
    MakeBox({0, 0, -5}, "Behind");
    // This step does the culling that the BuildFrame calls below reuse. They run without another
    // step, so anything changed in between is newer than the stored result.
    engine->Step();
    FrameDesc f;
    service->BuildFrame(f);
    // The box behind the camera is still in the list. Culling marks an item through seenBy and
    // does not remove it.
    ASSERT_EQ(f.items.size(), 2u);
    for (const DrawItem& it : f.items) EXPECT_TRUE(it.preculled);
    EXPECT_EQ(f.items[0].seenBy, 1u) << "camera 0 sees the box ahead";
    EXPECT_EQ(f.items[1].seenBy, 0u) << "nothing sees the box behind";

    // Only this renderer's stored result goes stale; the other box has not moved and keeps its
    // own.
    ahead->transform()->SetPosition({0, 0, -6});
    service->BuildFrame(f);
    EXPECT_FALSE(f.items[0].preculled) << "moved since the culling";
    EXPECT_TRUE(f.items[1].preculled);

    // A turned camera changes the answer for both boxes, so neither item may carry the old result.
    cam->transform()->SetRotation(Quat::AngleAxis(180, Vec3::Up()));
    service->BuildFrame(f);
    for (const DrawItem& it : f.items) EXPECT_FALSE(it.preculled) << "the camera turned";

    // A new step culls again with the current poses. The boxes are now at z = -6 and z = -5, both
    // ahead of a camera facing -Z.
    engine->Step();
    service->BuildFrame(f);
    // Still two after several builds into the same FrameDesc: BuildFrame refills the list and does
    // not append to it.
    ASSERT_EQ(f.items.size(), 2u);
    EXPECT_TRUE(f.items[0].preculled);
    EXPECT_EQ(f.items[0].seenBy, 1u) << "both boxes are ahead of the turned camera";
    EXPECT_EQ(f.items[1].seenBy, 1u);

    // Nothing moved here, but another mesh means other bounds, so the stored culling cannot be
    // reused.
    ahead->GetComponent<MeshFilter>()->SetMesh(service->FindMesh("sphere"));
    service->BuildFrame(f);
    ASSERT_FALSE(f.items.empty());
    EXPECT_FALSE(f.items[0].preculled) << "another mesh since the culling";
}

// ---- materials and the frame -----------------------------------------------------------------

TEST_F(RenderComponents, MaterialInstancesStayWithTheirRenderer) {
    MeshRenderer* a = MakeBox({0, 0, 5}, "A");
    MeshRenderer* b = MakeBox({1, 0, 5}, "B");
    a->materials = {{"material", "unlit"}};
    b->materials = {{"material", "unlit"}};
    // Two renderers naming the same asset share one Material object; the comparison is on
    // identity.
    EXPECT_EQ(a->sharedMaterial(), b->sharedMaterial());
    // material() gives this renderer a private instance, so the red stays with A. From then on A's
    // sharedMaterial() returns that instance, which still has the shader it was made from.
    a->material()->color = Color{1, 0, 0, 1};
    EXPECT_EQ(b->sharedMaterial()->color, Color::White());
    EXPECT_EQ(a->sharedMaterial()->color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(a->sharedMaterial()->shader(), "unlit");
    // Taking another asset drops the instance.
    a->SetMaterial(AssetRef{"material", "diffuse_glow"});
    EXPECT_EQ(a->sharedMaterial()->shader(), "diffuse_glow");
    EXPECT_EQ(a->sharedMaterial()->color, Color::White());
    // No list: the default diffuse material.
    MeshRenderer* c = MakeBox({2, 0, 5}, "C");
    EXPECT_EQ(c->sharedMaterial()->shader(), "diffuse");
}

// Builds one component of each kind, with values that differ from one another, and checks where
// each ends up in the FrameDesc. No Step() is needed: BuildFrame reads the components as they are
// when it is called.
TEST_F(RenderComponents, FrameHoldsWhatTheComponentsShow) {
    service->SetHeadlessScreenSize(640, 360);
    Camera* cam = MakeCamera({0, 0, -10});
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->depth = 2;

    GameObject* sun = engine->CreateObject("Sun");
    sun->transform()->SetRotation(Quat::Euler(50, 30, 0));
    auto* light = sun->AddComponent<Light>();
    light->type = LightType::Directional;
    light->intensity = 0.7f;
    // The lamp's type is left at its default, and it comes out in pointLights. The directional
    // light goes to f.sun instead.
    GameObject* lamp = engine->CreateObject("Lamp");
    lamp->transform()->SetPosition({1, 2, 3});
    lamp->AddComponent<Light>()->range = 4;

    GameObject* look = engine->CreateObject("Look");
    // The settings are split up in the frame: fog goes to the camera's entry, and the ambient
    // colour is stored with the sun.
    auto* rs = look->AddComponent<RenderSettings>();
    rs->fog = true;
    rs->fogMode = FogMode::Exponential;
    rs->ambientLight = Color{0.1f, 0.2f, 0.3f, 1};

    // Two sub-meshes with two materials.
    auto twoPart = std::make_shared<Mesh>(meshes::Box());
    // The second box is added as a sub-mesh of its own. Sub-mesh 0 is then drawn with the first
    // material in the list and sub-mesh 1 with the second, giving two items for one renderer.
    twoPart->Append(meshes::Box(), Mat4::TRS({2, 0, 0}, {}, Vec3::One()), false);
    MeshRenderer* mr = MakeBox({0, 0, 0}, "Two");
    mr->GetComponent<MeshFilter>()->SetMesh(twoPart);
    mr->materials = {{"material", "diffuse"}, {"material", "unlit"}};

    GameObject* barObj = engine->CreateObject("Bar");
    barObj->transform()->SetPosition({0, 3, 0});
    auto* bar = barObj->AddComponent<Billboard>();
    // A full bar 2 wide, centred at x = 0, spans -1 to 1. Filled to a quarter it spans -1 to -0.5,
    // so its width is 2 * 0.25 = 0.5 and its centre is -0.75.
    bar->size = {2, 0.25f};
    bar->fillAmount = 0.25f;

    GameObject* car = engine->CreateObject("Car");
    car->transform()->SetEulerAngles({0, 90, 0});
    auto* shadow = car->AddComponent<BlobShadow>();
    shadow->size = {2, 4};

    FrameDesc f;
    service->BuildFrame(f);
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 360);
    ASSERT_EQ(f.cameras.size(), 1u);
    EXPECT_EQ(f.cameras[0].clear, CameraClear::SolidColor);
    EXPECT_EQ(f.cameras[0].depth, 2);
    EXPECT_TRUE(f.cameras[0].fog.enabled);
    EXPECT_EQ(f.cameras[0].fog.mode, FogSettings::Mode::Exponential);
    Vec3 fwd = sun->transform()->forward();
    // A dot product of 1 between unit vectors means the same direction; the sun shines along its
    // object's forward axis.
    EXPECT_NEAR(Dot(f.sun.direction, fwd), 1, 1e-4f);
    EXPECT_FLOAT_EQ(f.sun.intensity, 0.7f);
    EXPECT_EQ(f.sun.ambient, (Color{0.1f, 0.2f, 0.3f, 1}));
    ASSERT_EQ(f.pointLights.size(), 1u);
    EXPECT_EQ(f.pointLights[0].position, (Vec3{1, 2, 3}));

    ASSERT_EQ(f.items.size(), 2u);
    EXPECT_EQ(f.items[0].mesh, twoPart.get());
    EXPECT_EQ(f.items[0].subMesh, 0);
    EXPECT_EQ(f.items[0].material->shader(), "diffuse");
    EXPECT_EQ(f.items[1].subMesh, 1);
    EXPECT_EQ(f.items[1].material->shader(), "unlit");

    ASSERT_EQ(f.quads.size(), 1u);
    EXPECT_FLOAT_EQ(f.quads[0].size.x, 0.5f);
    // A quarter bar keeps its left end: its centre moves left by 0.75 m.
    EXPECT_NEAR(f.quads[0].position.x, -0.75f, 1e-4f);
    // The texture window shrinks with the fill, so a partly filled bar shows part of its image and
    // not a squeezed whole.
    EXPECT_FLOAT_EQ(f.quads[0].uv.width, 0.25f);
    EXPECT_EQ(f.quads[0].material, nullptr);

    ASSERT_EQ(f.shadows.size(), 1u);
    // The shadow takes the object's heading as one yaw angle in degrees and keeps its size
    // unrotated.
    EXPECT_NEAR(f.shadows[0].yaw, 90, 1e-3f);
    EXPECT_EQ(f.shadows[0].size, (Vec2{2, 4}));

    int hooked = 0;
    // The hook runs once per BuildFrame and adds to that frame's overlay. It captures `hooked` by
    // reference, so it has to be removed while that local is still alive.
    int id = service->AddOverlayHook([&](FrameDesc& fd) {
        ++hooked;
        fd.overlay.push_back(OverlayItem::MakeQuad({0, 0, 10, 10}, Color::White()));
    });
    service->BuildFrame(f);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(f.overlay.size(), 1u);
    service->RemoveOverlayHook(id);
    service->BuildFrame(f);
    EXPECT_EQ(hooked, 1);
    // With the hook gone the overlay is empty again, so items from the previous build are not
    // carried over.
    EXPECT_TRUE(f.overlay.empty());
}

// The engine here has no window. Both calls must return false and put a readable reason in `err`.
TEST_F(RenderComponents, HeadlessEngineHasNoWindowOrScreenshot) {
    std::string err;
    EXPECT_FALSE(service->OpenWindow({}, &err));
    EXPECT_NE(err.find("headless"), std::string::npos);
    EXPECT_FALSE(service->SaveScreenshot((dir / "x.png").string(), &err));
    EXPECT_NE(err.find("no window"), std::string::npos) << err;
}

// ---- particles -------------------------------------------------------------------------------

TEST_F(RenderComponents, ParticlesEmitAtTheirRateAndLiveTheirLifetime) {
    ParticleSystem* p = MakeEmitter();
    // Steps are 1/60 s, so 15 frames emit 30 * 0.25 = 7.5 particles, hence 7 give or take one.
    // Once particles start dying the count settles at rate times lifetime, 30 * 0.5 = 15.
    p->rate = 30;
    p->startLifetime = 0.5f;
    EXPECT_TRUE(p->isPlaying()) << "plays on awake";
    engine->StepFrames(15);  // 0.25 s
    EXPECT_NEAR(p->particleCount(), 7, 1);
    engine->StepFrames(45);  // 1 s in all: a steady half second of particles
    EXPECT_NEAR(p->particleCount(), 15, 1);
    // Stop ends emission but leaves the live particles to age. isPlaying() is false at once, while
    // IsAlive() stays true until the last one dies.
    p->Stop();
    EXPECT_FALSE(p->isPlaying());
    EXPECT_TRUE(p->IsAlive());
    // One frame more than the 30 that make up the half second lifetime, so even a particle born
    // just before Stop is gone.
    engine->StepFrames(31);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_FALSE(p->IsAlive());
}

TEST_F(RenderComponents, HugeBurstsAndRatesFillTheSystemAndNoMore) {
    ParticleSystem* burst = MakeEmitter("Burst");
    burst->rate = 0;
    burst->duration = 0.1f;
    // Two such bursts add up to 4,000,000,000, beyond a 32-bit int's 2,147,483,647. Thirty frames
    // cover about five 0.1 s cycles, so the count has to be limited before bursts are added up.
    burst->burstCount = 2000000000;
    burst->maxParticles = 500;
    ParticleSystem* flood = MakeEmitter("Flood");
    flood->rate = std::numeric_limits<float>::max();
    flood->maxParticles = 300;
    engine->StepFrames(30);  // several burst cycles; a frame's worth of rate is beyond any int
    EXPECT_EQ(burst->particleCount(), 500);
    EXPECT_EQ(flood->particleCount(), 300);
    // The system is already full. Adding this count to the 500 live particles would overflow an
    // int, so the cap must hold without forming that sum.
    burst->Emit(std::numeric_limits<int>::max());
    EXPECT_EQ(burst->particleCount(), 500);
}

TEST_F(RenderComponents, ParticlesMoveAtStartSpeedTimesScaleFactor) {
    ParticleSystem* p = MakeEmitter();
    // No rate, spread or radius: the one particle from Emit(1) leaves the emitter's origin
    // straight ahead, which makes its path exact.
    p->rate = 0;
    p->shapeAngle = 0;
    p->shapeRadius = 0;
    p->startSpeed = 4;
    p->startSize = 2;
    // Scales speed and size alike: 4 * 0.5 = 2 units per second, so 2 units after 60 frames, and a
    // size of 2 * 0.5 = 1.
    p->scaleFactor = 0.5f;
    p->transform()->SetEulerAngles({0, 90, 0});  // emits along +X
    p->Emit(1);
    engine->StepFrames(60);
    ASSERT_EQ(p->particleCount(), 1);
    const auto& live = p->particles()[0];
    EXPECT_NEAR(live.position.z, 2.0f, 0.05f) << "local space: along its own +Z";
    EXPECT_NEAR(live.size, 1.0f, 1e-5f);
    // particles() holds the simulation's own coordinates, here local to the emitter.
    // RenderParticles() gives world positions, and the 90 degree yaw turns local +Z into world +X.
    const auto& drawn = p->RenderParticles();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].position.x, 2.0f, 0.05f) << "drawn in the world along +X";
    EXPECT_NEAR(drawn[0].position.z, 0.0f, 1e-3f);
}

TEST_F(RenderComponents, WorldSpaceParticlesStayWhereTheyWereEmitted) {
    ParticleSystem* local = MakeEmitter("Local");
    ParticleSystem* world = MakeEmitter("World");
    world->simulationSpace = ParticleSpace::World;
    for (ParticleSystem* p : {local, world}) {
        p->rate = 0;
        // With no speed and no radius, a particle can only change place in the world if its
        // emitter carries it along.
        p->startSpeed = 0;
        p->shapeRadius = 0;
        p->Emit(1);
    }
    engine->Step();
    local->transform()->SetPosition({10, 0, 0});
    world->transform()->SetPosition({10, 0, 0});
    engine->Step();
    // The local particle is drawn through the emitter's present transform and so jumps to x = 10.
    // The world one was fixed at x = 0 when it was emitted.
    EXPECT_NEAR(local->RenderParticles()[0].position.x, 10, 1e-4f);
    EXPECT_NEAR(world->RenderParticles()[0].position.x, 0, 1e-4f);
}

TEST_F(RenderComponents, PlayAndStopReachTheWholeTreeOfEmitters) {
    ParticleSystem* root = MakeEmitter("Smoke");
    ParticleSystem* fire = MakeEmitter("Fire", root->transform());
    ParticleSystem* sparks = MakeEmitter("Sparks", fire->transform());
    for (ParticleSystem* p : {root, fire, sparks}) EXPECT_TRUE(p->isPlaying());
    // Without arguments, Play and Stop also act on the emitters below in the hierarchy. They never
    // go upwards: playing Fire starts Sparks but leaves Smoke stopped.
    root->Stop();
    for (ParticleSystem* p : {root, fire, sparks}) EXPECT_TRUE(p->isStopped());
    fire->Play();
    EXPECT_TRUE(root->isStopped());
    EXPECT_TRUE(fire->isPlaying());
    EXPECT_TRUE(sparks->isPlaying());
    // Passing false restricts the call to this one emitter. In Stop(true, true) the first flag
    // includes the children and the second clears the live particles.
    root->Play(false);
    root->Stop(true, true);
    for (ParticleSystem* p : {root, fire, sparks}) {
        EXPECT_TRUE(p->isStopped());
        EXPECT_EQ(p->particleCount(), 0);
    }
    // Operations by name (automation, scene wiring) act on the tree too.
    const OpInfo* play = ParticleSystem::StaticType().FindOp("Play");
    ASSERT_NE(play, nullptr);
    // The operation found by name takes only the object, so it has to behave like Play() with its
    // default of including the children.
    play->call(root);
    for (ParticleSystem* p : {root, fire, sparks}) EXPECT_TRUE(p->isPlaying());
}

TEST_F(RenderComponents, ShowingAnEffectObjectRestartsItAndHidingClearsIt) {
    ParticleSystem* p = MakeEmitter();
    p->rate = 100;
    engine->StepFrames(10);
    EXPECT_GT(p->particleCount(), 0);
    // Hiding clears the particles and stops the system at once; no step runs between this and the
    // checks.
    p->gameObject()->SetActive(false);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_TRUE(p->isStopped());
    p->gameObject()->SetActive(true);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_FLOAT_EQ(p->time(), 0);
    // Showing the object restarts the effect only while playOnAwake is set. With it off, the
    // object comes back stopped.
    p->playOnAwake = false;
    p->gameObject()->SetActive(false);
    p->gameObject()->SetActive(true);
    EXPECT_TRUE(p->isStopped());
}

TEST_F(RenderComponents, OneShotEffectsEndAfterTheirDurationAndParticles) {
    ParticleSystem* p = MakeEmitter();
    p->loop = false;
    p->duration = 0.5f;
    p->rate = 20;
    p->burstCount = 5;
    p->startLifetime = 0.25f;
    // The emitter has been playing since it was created, before these fields were set. Stopping
    // with a clear resets it, so Play starts a fresh run that includes the burst.
    p->Stop(false, true);
    p->Play(false);
    EXPECT_EQ(p->particleCount(), 5) << "the burst comes at once";
    // Emission ends with the duration, yet the system counts as playing while particles live. The
    // last ones need 0.25 s, or 15 frames, and the 16 below allow one spare before it stops by
    // itself.
    engine->StepFrames(30);  // 0.5 s: emission over
    EXPECT_FALSE(p->isEmitting());
    EXPECT_TRUE(p->isPlaying());
    engine->StepFrames(16);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_TRUE(p->isStopped());
}

TEST_F(RenderComponents, ParticleCountIsCappedAndPauseFreezes) {
    ParticleSystem* p = MakeEmitter();
    // At 10000 per second a single frame is due about 167 particles, so the cap of 50 is reached
    // on the first step.
    p->rate = 10000;
    p->maxParticles = 50;
    engine->StepFrames(5);
    EXPECT_EQ(p->particleCount(), 50);
    p->Pause();
    float t = p->time();
    // Positions are copied out because particles() shows the live list, and comparing that with
    // itself would prove nothing.
    std::vector<Vec3> before;
    for (const auto& l : p->particles()) before.push_back(l.position);
    engine->StepFrames(5);
    EXPECT_FLOAT_EQ(p->time(), t);
    ASSERT_EQ(p->particles().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(p->particles()[i].position, before[i]);
}

TEST_F(RenderComponents, ParticleRunsRepeatExactly) {
    // Each run has its own engine with the same object, settings and number of steps, and sets no
    // seed. Whatever randomness the emitter uses must therefore start the same way in a fresh
    // engine.
    auto run = [&] {
        EngineOptions o;
        o.assetsDir = dir.string();
        Engine e(o);
        GameObject* g = e.CreateObject("Fx");
        auto* p = g->AddComponent<ParticleSystem>();
        p->rate = 40;
        p->gravityModifier = 1;
        e.StepFrames(30);
        std::vector<Vec3> out;
        for (const auto& l : p->particles()) out.push_back(l.position);
        return out;
    };
    // The fixture's engine is released first, so only one engine exists at a time while the runs
    // take place.
    engine.reset();
    std::vector<Vec3> a = run(), b = run();
    // Two empty results would compare equal, so the run must have produced particles. The
    // comparison after it is exact, without a tolerance.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST_F(RenderComponents, ColourAndSizeChangeOverLifetime) {
    ParticleSystem* p = MakeEmitter();
    p->rate = 0;
    p->startLifetime = 1;
    p->startColor = Color{1, 1, 1, 1};
    p->endColor = Color{1, 0, 0, 0};
    p->endSize = 3;
    p->Emit(1);
    // At half the one second life, green and alpha are halfway from 1 to 0. The size is halfway
    // from 1 to 3, which is 2.
    engine->StepFrames(30);  // half its life
    const Particle& r = p->RenderParticles().at(0);
    EXPECT_NEAR(r.color.g, 0.5f, 0.02f);
    EXPECT_NEAR(r.color.a, 0.5f, 0.02f);
    EXPECT_NEAR(r.size, 2.0f, 0.05f);
}

// ---- assets and scene files ------------------------------------------------------------------

TEST_F(RenderComponents, ScenesReferenceBuiltInAndFileAssets) {
    // Uses both colour notations, a hex string and an array of numbers. The hex green 80 is 128,
    // read back below as 128 / 255.
    Write("materials/paint.json", R"({"shader": "diffuse_glow", "color": "#ff8000", "emission": [0.2, 0.1, 0]})");
    Write("meshes/ramp.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // References have the form asset:kind/name. "paint" and "ramp" resolve to the files written
    // above, while "box_flat" and "particle_additive" have no file here and come built in.
    Write("scenes/Main.json", R"({"objects": [
      {"name": "Cam", "tag": "MainCamera",
       "components": [{"type": "Camera", "fieldOfView": 45, "clearFlags": "SolidColor", "rect": [0, 0, 0.5, 1]}]},
      {"name": "Car", "transform": {"position": [0, 0, 10]},
       "components": [{"type": "MeshFilter", "mesh": "asset:mesh/box_flat"},
                      {"type": "MeshRenderer", "materials": ["asset:material/paint"]}]},
      {"name": "Ramp", "components": [{"type": "MeshFilter", "mesh": "asset:mesh/ramp"}, {"type": "MeshRenderer"}]},
      {"name": "Smoke", "components": [{"type": "ParticleSystem", "rate": 3, "simulationSpace": "World",
                                        "material": "asset:material/particle_additive"}]}]})");
    engine->LoadScene("Main");
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 45);
    EXPECT_EQ(cam->clearFlags, CameraClearFlags::SolidColor);
    auto* car = engine->Find("Car")->GetComponent<MeshRenderer>();
    auto mat = car->sharedMaterial();
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->shader(), "diffuse_glow");
    EXPECT_NEAR(mat->color.g, 128 / 255.0f, 1e-4f);
    EXPECT_NEAR(mat->emission.r, 0.2f, 1e-5f);
    auto mesh = car->filter()->sharedMesh();
    ASSERT_NE(mesh, nullptr);
    // A box has 12 triangles, and with no corner shared that makes 12 * 3 = 36 vertices.
    EXPECT_EQ(mesh->VertexCount(), 36u) << "flat variant unshares every corner";
    auto ramp = engine->Find("Ramp")->GetComponent<MeshFilter>()->sharedMesh();
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->IndexCount(), 3u);
    engine->Step();
    EXPECT_TRUE(car->isVisible());
    auto* smoke = engine->Find("Smoke")->GetComponent<ParticleSystem>();
    EXPECT_EQ(smoke->simulationSpace, ParticleSpace::World);
}

TEST_F(RenderComponents, BadAssetReferencesRejectTheScene) {
    // One broken reference per case. `what` labels a failure, `material` becomes
    // materials/bad.json when not null, and `component` is the only component of object X.
    // `mustContain` lists what the error has to mention, so that an author can find the file and
    // key at fault.
    struct Case {
        const char* what;
        const char* material;  // file contents, or null
        const char* component;
        std::vector<std::string> mustContain;
    } cases[] = {
        {"unknown mesh", nullptr, R"({"type": "MeshFilter", "mesh": "asset:mesh/teapot"})", {"mesh/teapot"}},
        {"unknown material", nullptr, R"({"type": "MeshRenderer", "materials": ["asset:material/nope"]})",
         {"material/nope"}},
        {"bad shader", R"({"shader": "chrome"})", R"({"type": "MeshRenderer", "materials": ["asset:material/bad"]})",
         {"bad.json", "shader", "'chrome'"}},
        {"bad colour", R"({"color": [1, "x", 0]})",
         R"({"type": "MeshRenderer", "materials": ["asset:material/bad"]})", {"bad.json", "color[1]"}},
        {"unknown key", R"({"shader": "unlit", "shine": 3})",
         R"({"type": "MeshRenderer", "materials": ["asset:material/bad"]})", {"bad.json", "shine", "unknown key"}},
        {"not json", R"({"shader": )", R"({"type": "MeshRenderer", "materials": ["asset:material/bad"]})",
         {"bad.json", "JSON"}},
        {"missing texture", R"({"texture": "nothere"})",
         R"({"type": "MeshRenderer", "materials": ["asset:material/bad"]})", {"bad.json", "texture", "nothere"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds the whole fixture for each case, so neither an earlier bad.json nor a cached
        // asset can affect the next one.
        TearDown();
        SetUp();
        if (c.material) Write("materials/bad.json", c.material);
        Write("scenes/Main.json", std::string(R"({"objects": [{"name": "X", "components": [)") + c.component + "]}]}");
        std::string err;
        // Only DataError is caught. Any other exception type escapes the loop and fails the test.
        try {
            engine->LoadScene("Main");
        } catch (const DataError& e) {
            err = e.what();
        }
        ASSERT_FALSE(err.empty()) << "the scene loaded";
        for (const std::string& s : c.mustContain) EXPECT_NE(err.find(s), std::string::npos) << err;
        // X itself is well formed apart from its reference, yet it must not exist after the failed
        // load.
        EXPECT_EQ(engine->Find("X"), nullptr) << "nothing half-loads";
    }
}

TEST_F(RenderComponents, MissingAssetsAtRunTimeAreNullNotFatal) {
    MeshRenderer* r = MakeBox({0, 0, 5});
    // Set directly on the component, so these names bypass the checks made when a scene loads. A
    // missing mesh then gives null and no draw item, while a missing material falls back to the
    // default.
    r->GetComponent<MeshFilter>()->mesh = {"mesh", "teapot"};
    r->materials = {{"material", "gone"}};
    EXPECT_EQ(r->filter()->sharedMesh(), nullptr);
    ASSERT_NE(r->sharedMaterial(), nullptr) << "falls back to the default material";
    EXPECT_EQ(r->sharedMaterial()->shader(), "diffuse");
    MakeCamera({});
    engine->Step();
    FrameDesc f;
    service->BuildFrame(f);
    EXPECT_TRUE(f.items.empty());
}

TEST(ObjFiles, ConvertToTheLeftHandedFrameAndKeepColoursAndGroups) {
    fs::path file = fs::temp_directory_path() / "wt_render_quad.obj";
    // A quad facing +Z in the file's right-handed frame (towards a viewer at +Z),
    // counter-clockwise, with vertex colours; a second group with a negative index.
    std::ofstream(file) << "# quad\n"
                           "v -1 -1 0 1 0 0\nv 1 -1 0 1 0 0\nv 1 1 0 1 0 0\nv -1 1 0 1 0 0\n"
                           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                           "usemtl a\nf 1/1 2/2 3/3 4/4\n"
                           "usemtl b\nv 0 0 1 0 1 0\nf 1 2 -1\n";
    // The four-cornered face becomes two triangles, so 6 indices, and each usemtl starts a new
    // sub-mesh. Index -1 means the latest vertex, (0, 0, 1), which is mirrored to z = -1 and sets
    // the lower bound checked at the end.
    Mesh m = render::LoadObjFile(file.string());
    // Removed before the checks, so a failing assertion does not leave the file behind.
    fs::remove(file);
    EXPECT_EQ(m.Validate(), "");
    ASSERT_EQ(m.subMeshes.size(), 2u);
    EXPECT_EQ(m.subMeshes[0].size(), 6u);
    EXPECT_EQ(m.subMeshes[1].size(), 3u);
    // In the game's frame the file's +Z is -Z: the quad faces a camera behind it at -Z.
    const auto& t = m.subMeshes[0];
    for (size_t i = 0; i < t.size(); i += 3) {
        // In the file this cross product points to +Z. The quad lies at z = 0, so mirroring z
        // alone would leave it unchanged; the corner order has to be reversed too for the face to
        // point to -Z.
        Vec3 n = Cross(m.positions[t[i + 1]] - m.positions[t[i]], m.positions[t[i + 2]] - m.positions[t[i]]);
        EXPECT_LT(n.z, 0);
        EXPECT_LT(m.normals[t[i]].z, 0) << "computed normals face the same way";
    }
    EXPECT_EQ(m.colors[0], (Color{1, 0, 0, 1}));
    EXPECT_NEAR(m.bounds().min().z, -1, 1e-5f);
}

// The cases cover a vertex index past the end, a coordinate that is not a number, a face with two
// corners, a file without faces, and a normal index when no normals were given.
TEST(ObjFiles, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {"v 0 0 0\nv 1 0 0\nf 1 2 3\n", "line 3"},
        {"v 0 0 zero\n", "line 1"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\n", "three corners"},
        {"# nothing\n", "no faces"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//9 2 3\n", "out of range"},
    };
    fs::path file = fs::temp_directory_path() / "wt_render_bad.obj";
    for (const Case& c : cases) {
        // Opening the stream truncates the file, so each case replaces the text of the one before.
        std::ofstream(file) << c.text;
        std::string err;
        try {
            render::LoadObjFile(file.string());
        } catch (const DataError& e) {
            err = e.what();
        }
        // If loading does not throw, `err` stays empty and both searches fail, so a wrongly
        // accepted file is reported as well.
        EXPECT_NE(err.find(file.string()), std::string::npos) << err;
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
    }
    fs::remove(file);
}

}  // namespace
}  // namespace wt
