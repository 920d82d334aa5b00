/*
 * Checks the order in which an Engine drives component callbacks, when activation and destruction
 * take effect, and how Transform keeps poses and versions through re-parenting. Probe components
 * append "name.Callback" strings to one shared log, and the lifecycle tests compare that log with
 * the exact sequence they expect. The log is emptied before each of those tests, and often again
 * after the setup phase, so that only the step under test is compared. The transform tests use an
 * Engine just to create objects and compare results within small tolerances.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

using namespace wt;

namespace {
// One log for all probes, so the order of calls across different objects can be checked as well as
// the order within one.
std::vector<std::string> g_log;

// The first Update and the first FixedUpdate are logged, later ones only counted, so expected logs
// do not depend on how many frames ran. The other callbacks are logged at each call, so an
// unwanted second Awake or Start shows up as an extra entry.
class Probe : public Behaviour {
    WT_COMPONENT(Probe)
public:
    // Read at the moment a callback runs: a callback that comes before the name is assigned logs
    // the default "p".
    std::string tagName = "p";
    int updates = 0;
    int fixedUpdates = 0;
    void Awake() override { g_log.push_back(tagName + ".Awake"); }
    void OnEnable() override { g_log.push_back(tagName + ".OnEnable"); }
    void Start() override { g_log.push_back(tagName + ".Start"); }
    void FixedUpdate() override {
        // Compares the old count with 0 and raises it on every call, so the counter goes on after
        // the logging has stopped.
        if (fixedUpdates++ == 0) g_log.push_back(tagName + ".FixedUpdate");
    }
    void Update() override {
        if (updates++ == 0) g_log.push_back(tagName + ".Update");
    }
    void OnDisable() override { g_log.push_back(tagName + ".OnDisable"); }
    void OnDestroy() override { g_log.push_back(tagName + ".OnDestroy"); }
};
WT_REGISTER(Probe, Behaviour) { t.Field("tagName", &Probe::tagName); }

// The name is set after AddComponent returns, too late for a callback that runs inside that call.
// Tests that compare the first callbacks therefore add the probe to an object that is not yet in
// the world.
Probe* AddProbe(GameObject* g, const std::string& n) {
    auto* p = g->AddComponent<Probe>();
    p->tagName = n;
    return p;
}

struct LifecycleTest : ::testing::Test {
    Engine engine;
    // googletest builds a new fixture, and so a new engine, for each test, but g_log is global.
    // Clearing it here also drops what an earlier engine's teardown may have logged.
    void SetUp() override { g_log.clear(); }
};
}  // namespace

TEST_F(LifecycleTest, AwakeAndEnableBeforeStartStartBeforeFirstUpdate) {
    // Build a detached tree so both objects wake together, as a loaded scene does.
    auto root = std::make_unique<GameObject>("root");
    auto* a = root->AddComponent<Probe>();
    a->tagName = "a";
    auto child = std::make_unique<GameObject>("child");
    auto* b = child->AddComponent<Probe>();
    b->tagName = "b";
    root->AdoptChild(std::move(child));
    EXPECT_TRUE(g_log.empty()) << "nothing runs before the tree is in the world";
    engine.Adopt(std::move(root), nullptr);
    // Waking goes object by object, parent first: a gets both Awake and OnEnable before b gets
    // either. Code in a parent's OnEnable therefore cannot count on the child's Awake having run.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
    g_log.clear();
    engine.Step(0.02f);  // one fixed step exactly
    // After waking, the order goes by phase: both Starts, then both FixedUpdates, then both
    // Updates. A FixedUpdate may thus rely on every Start of objects woken together with it.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.Start", "b.Start", "a.FixedUpdate", "b.FixedUpdate",
                                               "a.Update", "b.Update"}));
}

TEST_F(LifecycleTest, DeactivationCallsDisableAndReactivationOnlyEnable) {
    GameObject* g = engine.CreateObject("g");
    AddProbe(g, "p");
    // Three headless frames of 1/60 s make 0.05 s, more than one fixed step of 0.02 s. Start and
    // the first Update and FixedUpdate are then logged before the clear and cannot appear in the
    // list compared below.
    engine.StepFrames(3);  // past the first fixed step too
    g_log.clear();
    g->SetActive(false);
    g->SetActive(true);
    // Without this frame a wrongly repeated Start would have no chance to show in the log.
    engine.Step();
    EXPECT_EQ(g_log, (std::vector<std::string>{"p.OnDisable", "p.OnEnable"}));
}

TEST_F(LifecycleTest, InactiveObjectAwakesOnFirstActivation) {
    auto detached = std::make_unique<GameObject>("sleeper");
    // Must happen before Adopt, since adopting an active tree wakes it at once.
    detached->SetActive(false);
    AddProbe(detached.get(), "s");
    GameObject* g = engine.Adopt(std::move(detached), nullptr);
    engine.Step();
    EXPECT_TRUE(g_log.empty());
    g->SetActive(true);
    // Compared without a Step in between, so both callbacks have to run inside SetActive(true)
    // itself. Start is not in the list, as it waits for a frame.
    EXPECT_EQ(g_log, (std::vector<std::string>{"s.Awake", "s.OnEnable"}));
}

TEST_F(LifecycleTest, ParentDeactivationReachesChildrenAndLookupsSkipInactive) {
    GameObject* parent = engine.CreateObject("parent");
    GameObject* child = engine.CreateObject("kid", parent->transform());
    child->SetTag("Enemy");
    AddProbe(child, "k");
    EXPECT_EQ(engine.Find("kid"), child);
    // A lookup takes a bare name or a slash-separated path from the parent down.
    EXPECT_EQ(engine.Find("parent/kid"), child);
    parent->SetActive(false);
    // The child's own flag is untouched by the parent's change; only the combined state along the
    // chain turns false. Reactivating the parent can therefore restore each child to its own
    // setting.
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_EQ(engine.Find("kid"), nullptr);
    EXPECT_EQ(engine.FindWithTag("Enemy"), nullptr);
    EXPECT_EQ(engine.FindObjectOfType<Probe>(), nullptr);
    // Passing true makes the type lookup include inactive objects, which the default call above
    // leaves out.
    EXPECT_EQ(engine.FindObjectOfType<Probe>(true), child->GetComponent<Probe>());
    EXPECT_EQ(parent->transform()->Find("kid"), child->transform()) << "child walks include inactive";
    // Looks at the last entry alone, because the entries from adding the probe are still in the
    // log.
    EXPECT_EQ(g_log.back(), "k.OnDisable");
}

TEST_F(LifecycleTest, DestroyIsDeferredToFrameEndAndRefsGoNull) {
    GameObject* g = engine.CreateObject("doomed");
    Probe* p = AddProbe(g, "d");
    Ref<GameObject> rg(g);
    Ref<Probe> rp(p);
    engine.StepFrames(3);
    g_log.clear();
    engine.Destroy(g);
    // Destroy only marks the object, so code later in the same frame can still use it. The Step
    // below completes the frame and with it the removal.
    EXPECT_TRUE(rg) << "still there until the frame ends";
    engine.Step();
    EXPECT_FALSE(rg);
    // The reference to the component goes null together with its object, though only the object
    // was passed to Destroy.
    EXPECT_FALSE(rp);
    // OnDisable comes before OnDestroy. The list cannot tell whether d had an Update in its last
    // frame, since Probe logs just the first one.
    EXPECT_EQ(g_log, (std::vector<std::string>{"d.OnDisable", "d.OnDestroy"}));
}

TEST_F(LifecycleTest, DelayedDestroyWaitsScaledTime) {
    GameObject* g = engine.CreateObject("later");
    Ref<GameObject> r(g);
    engine.Destroy(g, 0.5f);
    // 0.45 s is three frames short of the 0.5 s delay, and the next 0.1 s ends three frames past
    // it at 0.55 s, so rounding of the frame length cannot tip either check.
    engine.StepSeconds(0.45f);
    EXPECT_TRUE(r);
    engine.StepSeconds(0.1f);
    EXPECT_FALSE(r);
}

TEST_F(LifecycleTest, DisabledComponentGetsNoUpdateButObjectStillAwake) {
    GameObject* g = engine.CreateObject("g");
    Probe* p = AddProbe(g, "p");
    // Disabled before the first frame, so no Update can have slipped in before the count is read.
    p->SetEnabled(false);
    engine.StepFrames(3);
    EXPECT_EQ(p->updates, 0);
    p->SetEnabled(true);
    engine.Step();
    // Exactly one: the first Update comes in the very frame after enabling, with no catching up
    // for the three frames missed.
    EXPECT_EQ(p->updates, 1);
}

TEST(TransformTest, ReparentKeepsWorldPoseOrLocalPose) {
    Engine engine;
    GameObject* a = engine.CreateObject("a");
    a->transform()->SetPosition({10, 0, 0});
    a->transform()->SetRotation(Quat::Euler(0, 90, 0));
    GameObject* b = engine.CreateObject("b");
    b->transform()->SetPosition({10, 0, 5});
    // With true the world pose stays and the local pose is recomputed. The offset from a is
    // (0,0,5); turning it back by a's 90 degrees gives (-5,0,0).
    b->transform()->SetParent(a->transform(), true);
    Vec3 wp = b->transform()->position();
    EXPECT_NEAR(wp.x, 10, 1e-4);
    EXPECT_NEAR(wp.z, 5, 1e-4);
    // Turned 90 degrees about Y, the parent's forward is +X: b sits 5 m to its left.
    EXPECT_NEAR(b->transform()->localPosition().x, -5, 1e-4);

    GameObject* c = engine.CreateObject("c");
    c->transform()->SetLocalPosition({0, 0, 1});
    // With false the local numbers stay and the world pose follows: a turns (0,0,1) into (1,0,0),
    // and adding its position (10,0,0) gives x = 11.
    c->transform()->SetParent(a->transform(), false);
    Vec3 cp = c->transform()->position();
    EXPECT_NEAR(cp.x, 11, 1e-4) << "local (0,0,1) under a yawed parent points along +X";
    EXPECT_NEAR(cp.z, 0, 1e-4);
}

TEST(TransformTest, VersionChangesWithEveryMoveOfTheObjectItsAncestorsOrItsParent) {
    Engine engine;
    // p has had one more change than q: counting changes along the chain would see no
    // difference when b moves from under p to under q.
    GameObject* p = engine.CreateObject("p");
    p->transform()->SetLocalPosition({1, 0, 0});
    p->transform()->SetLocalPosition({0, 0, 0});
    GameObject* q = engine.CreateObject("q");
    q->transform()->SetLocalPosition({100, 0, 0});
    GameObject* b = engine.CreateObject("b", p->transform());
    GameObject* c = engine.CreateObject("c", b->transform());
    Transform* t = c->transform();

    // Keeps every version read so far. Comparing with all of them, not just the latest, also
    // catches a number that returns to an earlier value, which would fool a cache that had skipped
    // some changes.
    std::vector<uint64_t> seen{t->version()};
    auto changed = [&](const char* what) {
        const uint64_t v = t->version();
        for (uint64_t old : seen) EXPECT_NE(v, old) << what;
        seen.push_back(v);
    };
    b->transform()->SetParent(q->transform(), false);
    changed("re-parented grandparent, local pose kept");
    // b and c both have a zero local position, so c lands exactly on q at x = 100.
    EXPECT_NEAR(t->position().x, 100, 1e-4);
    t->SetLocalPosition({0, 1, 0});
    changed("own move");
    q->transform()->SetLocalRotation(Quat::Euler(0, 45, 0));
    changed("root turned");
    b->transform()->SetLocalScale({2, 2, 2});
    changed("parent scaled");
    // The version must differ even though the world pose is kept, so a new version does not prove
    // that the object moved. Only an equal version says something: nothing along the chain has
    // changed.
    b->transform()->SetParent(p->transform(), true);
    changed("re-parented back, world pose kept");
    b->transform()->SetParent(nullptr, false);
    changed("made a root");
    // Nothing changed, nothing to notice.
    EXPECT_EQ(t->version(), seen.back());
}

TEST(TransformTest, MirroredParentPlacesRotatedDescendantsExactly) {
    Engine engine;
    GameObject* p = engine.CreateObject("mirror");
    p->transform()->SetLocalScale({1, -1, 1});
    GameObject* c = engine.CreateObject("turned", p->transform());
    c->transform()->SetLocalEulerAngles({90, 0, 0});
    GameObject* g = engine.CreateObject("tip", c->transform());
    g->transform()->SetLocalPosition({0, 0, 1});
    // The position is worked out in two ways, through the full matrix and through position(), and
    // both must agree under a negative scale, where treating the chain as plain rotations would
    // give the wrong sign.
    Vec3 viaMatrices = g->transform()->localToWorldMatrix().MultiplyPoint({0, 0, 0});
    Vec3 w = g->transform()->position();
    EXPECT_NEAR(w.y, 1, 1e-5) << "turned 90 about x, local +z points down; the mirror flips it up";
    EXPECT_NEAR(viaMatrices.y, w.y, 1e-5);
    // Traced backwards: the mirror turns (0,2,0) into (0,-2,0), and undoing the 90 degrees about x
    // turns that into (0,0,2), hence the local z of 2.
    g->transform()->SetPosition({0, 2, 0});
    EXPECT_NEAR(g->transform()->localPosition().z, 2, 1e-5) << "SetPosition inverts the same chain";
}

TEST(TransformTest, EulerOrderAndHandedness) {
    // Fixes the handedness: a positive yaw of 90 degrees turns forward, +Z, to +X and not to -X.
    Vec3 f = Quat::Euler(0, 90, 0) * Vec3::Forward();
    EXPECT_NEAR(f.x, 1, 1e-5);
    EXPECT_NEAR(f.z, 0, 1e-5);
    // Three different angles, so that swapped axes or another order of rotation would not come
    // back as the same triple.
    Vec3 e = Quat::Euler(30, 45, 60).EulerAngles();
    EXPECT_NEAR(e.x, 30, 1e-3);
    EXPECT_NEAR(e.y, 45, 1e-3);
    EXPECT_NEAR(e.z, 60, 1e-3);
    // The direction has length √2, so the call must cope with input that is not normalized. Equal
    // x and z give a yaw of 45 degrees.
    Quat l = Quat::LookRotation({1, 0, 1});
    EXPECT_NEAR(l.EulerAngles().y, 45, 1e-3);
}
