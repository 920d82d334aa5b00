/*
 * Checks the life of pooled objects: Spawn hands out a parked copy of a template or builds one,
 * and Despawn parks it again or destroys an object the pool did not make. Reuse is recognised by
 * comparing pointers and by a probe component that counts its wake-ups. Time moves only when a
 * test steps the engine, so delayed returns, finished effects and destruction are checked after
 * stepping. The pool is reached through free functions and depends on a living engine.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/object_pool.h"
#include "engine/render/particle_system.h"

using wt::GameObject;
using wt::TemplateRef;
using wt::Vec3;
namespace pool = wt::ObjectPool;

namespace {

// Tells a reused copy from a new one: Awake runs once in a copy's life, while the enable and
// disable counts grow with each use and return.
class PoolProbe : public wt::Behaviour {
    WT_COMPONENT(PoolProbe)
public:
    int awakes = 0, enables = 0, disables = 0;
    void Awake() override { ++awakes; }
    void OnEnable() override { ++enables; }
    void OnDisable() override { ++disables; }
};

}  // namespace

WT_REGISTER(PoolProbe, wt::Behaviour) {}

namespace {

const TemplateRef kCrate{"Crate"}, kPuff{"Puff"}, kSmoke{"Smoke"}, kBall{"Ball"};

struct ObjectPoolTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;
    void SetUp() override {
        wt::EngineOptions o;
        o.assetsDir = std::string(WT_TEST_DATA_DIR) + "/object_pool";
        engine = std::make_unique<wt::Engine>(o);
        wt::Log::SetCapture(&log);
    }
    // Capture ends first, so nothing logged while the engine shuts down reaches the string.
    void TearDown() override {
        wt::Log::SetCapture(nullptr);
        engine.reset();
    }
};

TEST_F(ObjectPoolTest, ParkedCopyIsReusedAtTheNewPoseAndWakesAgain) {
    GameObject* a = pool::Spawn(kCrate, {1, 2, 3});
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(pool::IsPooled(a));
    EXPECT_TRUE(a->activeInHierarchy());
    pool::Despawn(a);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(pool::ParkedCount(kCrate), 1);

    GameObject* b = pool::Spawn(kCrate, {4, 5, 6}, wt::Quat::Euler({0, 90, 0}));
    // The same pointer proves that the parked copy was taken rather than a new one built.
    EXPECT_EQ(b, a);
    EXPECT_TRUE(b->activeInHierarchy());
    EXPECT_EQ(pool::ParkedCount(kCrate), 0);
    EXPECT_NEAR(b->transform()->position().x, 4, 1e-5f);
    EXPECT_NEAR(b->transform()->eulerAngles().y, 90, 1e-3f);
    auto* probe = b->GetComponent<PoolProbe>();
    EXPECT_EQ(probe->awakes, 1);
    // Enabled on the first spawn and again on reuse, with one disable in between for the parking.
    EXPECT_EQ(probe->enables, 2);
    EXPECT_EQ(probe->disables, 1);

    // While one copy is out, another spawn builds a second one.
    GameObject* c = pool::Spawn(kCrate, {});
    EXPECT_NE(c, a);
    // Parking twice does not list the copy twice.
    pool::Despawn(c);
    pool::Despawn(c);
    // Only c is parked; the first copy is still out.
    EXPECT_EQ(pool::ParkedCount(kCrate), 1);
}

TEST_F(ObjectPoolTest, TemplatesDoNotShareCopies) {
    GameObject* crate = pool::Spawn(kCrate, {});
    pool::Despawn(crate);
    GameObject* ball = pool::Spawn(kBall, {});
    ASSERT_NE(ball, nullptr);
    EXPECT_NE(ball, crate);
    // The crate stays parked: asking for another template neither takes nor removes it.
    EXPECT_EQ(pool::ParkedCount(kCrate), 1);
}

TEST_F(ObjectPoolTest, ParkedCopyLeavesItsParent) {
    GameObject* holder = engine->CreateObject("Holder");
    GameObject* a = pool::Spawn(kCrate, {});
    a->transform()->SetParent(holder->transform());
    // Parking detaches the copy. Left under the holder, it would be destroyed together with it
    // below.
    pool::Despawn(a);
    EXPECT_EQ(a->transform()->parent(), nullptr);
    wt::Destroy(holder);
    engine->Step();
    EXPECT_EQ(pool::Spawn(kCrate, {}), a);  // survived its former parent
}

TEST_F(ObjectPoolTest, EffectReturnsOnceItHasPlayedOut) {
    GameObject* puff = pool::Spawn(kPuff, {});
    ASSERT_NE(puff, nullptr);
    auto* ps = puff->GetComponent<wt::ParticleSystem>();
    engine->Step();
    EXPECT_TRUE(puff->activeSelf());
    EXPECT_GT(ps->particleCount(), 0);
    // Emission 0.2 s, particles live 0.3 s: out well within 0.6 s, not before 0.3 s.
    engine->StepSeconds(0.25f);
    EXPECT_TRUE(puff->activeSelf());
    // This brings the time to 0.6 s plus one step. The last particle is emitted by 0.2 s and gone
    // by 0.5 s, so the copy must be parked by now.
    engine->StepSeconds(0.35f);
    EXPECT_FALSE(puff->activeSelf());
    EXPECT_EQ(pool::ParkedCount(kPuff), 1);

    // Reused, it plays again.
    EXPECT_EQ(pool::Spawn(kPuff, {}), puff);
    engine->Step();
    // Playback has to restart on reuse, since the system had run out when it was parked.
    EXPECT_TRUE(ps->IsAlive());
}

// A looping effect has no end for the pool to wait for, so it comes back only through Despawn.
TEST_F(ObjectPoolTest, LoopingEffectStaysUntilReturned) {
    GameObject* smoke = pool::Spawn(kSmoke, {});
    ASSERT_NE(smoke, nullptr);
    engine->StepSeconds(3);
    EXPECT_TRUE(smoke->activeSelf());
    pool::Despawn(smoke);
    EXPECT_EQ(pool::ParkedCount(kSmoke), 1);
}

TEST_F(ObjectPoolTest, DelayedReturnDoesNotCatchTheNextUse) {
    GameObject* a = pool::Spawn(kCrate, {});
    // Due at 0.5 s: still out after 0.3 s, parked after 0.6 s.
    pool::Despawn(a, 0.5f);
    engine->StepSeconds(0.3f);
    EXPECT_TRUE(a->activeSelf());
    engine->StepSeconds(0.3f);
    EXPECT_FALSE(a->activeSelf());

    // Returned early and spawned again: the older delayed return must not park the new use.
    GameObject* b = pool::Spawn(kCrate, {});
    pool::Despawn(b, 0.5f);
    // The immediate return ends this use while the delayed one is still pending. That one would
    // come due at 0.5 s, inside the next use, which the 1 s step runs past.
    pool::Despawn(b);
    EXPECT_EQ(pool::Spawn(kCrate, {}), b);
    engine->StepSeconds(1);
    EXPECT_TRUE(b->activeSelf());
}

TEST_F(ObjectPoolTest, ObjectsThePoolDidNotMakeAreDestroyed) {
    GameObject* plain = engine->CreateObject("Plain");
    // A Ref turns false once its object is destroyed, whereas the raw pointer could no longer be
    // tested.
    wt::Ref<GameObject> ref = plain;
    EXPECT_FALSE(pool::IsPooled(plain));
    pool::Despawn(plain);
    engine->Step();
    EXPECT_FALSE(ref);

    GameObject* later = engine->CreateObject("Later");
    wt::Ref<GameObject> lref = later;
    // The delay also holds for objects that end up destroyed: alive at 0.3 s, gone at 0.6 s.
    pool::Despawn(later, 0.5f);
    engine->StepSeconds(0.3f);
    EXPECT_TRUE(lref);
    engine->StepSeconds(0.3f);
    EXPECT_FALSE(lref);
}

TEST_F(ObjectPoolTest, RegisteredNameWithPrewarmedCopies) {
    pool::Register("Boxes", kCrate, 3);
    EXPECT_EQ(pool::ParkedCount(kCrate), 3);
    GameObject* a = pool::Spawn("Boxes", {0, 1, 0});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pool::ParkedCount(kCrate), 2);
    // Prewarming and spawning together wake a copy just once.
    EXPECT_EQ(a->GetComponent<PoolProbe>()->awakes, 1);
    // An unregistered name is a template name.
    GameObject* b = pool::Spawn("Ball", {});
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->GetComponent<wt::Rigidbody>(), nullptr);
}

TEST_F(ObjectPoolTest, MissingTemplateGivesNullAndALogLine) {
    // Three ways to miss: an unknown template, a default reference, and a name that is neither
    // registered nor a template.
    EXPECT_EQ(pool::Spawn(TemplateRef{"NoSuchThing"}, {}), nullptr);
    EXPECT_EQ(pool::Spawn(TemplateRef{}, {}), nullptr);
    EXPECT_EQ(pool::Spawn("AlsoMissing", {}), nullptr);
    EXPECT_NE(log.find("NoSuchThing"), std::string::npos);
    pool::Despawn(nullptr);  // harmless
}

TEST_F(ObjectPoolTest, DestroyedCopyIsForgotten) {
    GameObject* a = pool::Spawn(kCrate, {});
    wt::Destroy(a);
    engine->Step();
    EXPECT_EQ(pool::ParkedCount(kCrate), 0);
    GameObject* b = pool::Spawn(kCrate, {});
    ASSERT_NE(b, nullptr);
    // A fresh count is the proof of a new copy; comparing with the old pointer would prove
    // nothing, as memory can be reused.
    EXPECT_EQ(b->GetComponent<PoolProbe>()->awakes, 1);
}

TEST_F(ObjectPoolTest, ReusedBodyStartsAtRest) {
    GameObject* ball = pool::Spawn(kBall, {0, 5, 0});
    auto* rb = ball->GetComponent<wt::Rigidbody>();
    // At 30 units per second, 0.2 s carries the ball about 6 units, well past the 3 checked below.
    rb->SetVelocity({0, 0, 30});
    engine->StepSeconds(0.2f);
    EXPECT_GT(ball->transform()->position().z, 3);
    pool::Despawn(ball);
    engine->Step();
    EXPECT_EQ(pool::Spawn(kBall, {10, 5, 0}), ball);
    engine->StepSeconds(0.2f);
    EXPECT_NEAR(ball->transform()->position().x, 10, 1e-3f);
    // Leftover velocity would show here as a z of about 6. The height is not checked.
    EXPECT_NEAR(ball->transform()->position().z, 0, 1e-3f);
    EXPECT_NEAR(rb->velocity().z, 0, 1e-3f);
}

// Uses no fixture, so no engine exists here, and the calls must answer null, false and zero
// instead of failing.
TEST(ObjectPoolNoEngine, FacadeWithoutAnEngineDoesNothing) {
    EXPECT_EQ(pool::Spawn(kCrate, {}), nullptr);
    EXPECT_FALSE(pool::IsPooled(nullptr));
    EXPECT_EQ(pool::ParkedCount(kCrate), 0);
}

}  // namespace
