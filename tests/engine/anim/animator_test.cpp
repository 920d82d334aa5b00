#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/anim/anim_service.h"
#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/errors.h"
#include "engine/core/log.h"
#include "engine/data/loader.h"

namespace wt {

// Answers the clip events: an operation and an int receiver.
class EventProbe : public Behaviour {
    WT_COMPONENT(EventProbe)
public:
    std::vector<double> attacks;  // game time of each call
    std::vector<int> marks;
    void AAttack() { attacks.push_back(Engine::Get().time().time); }
    void Mark(int v) { marks.push_back(v); }
};
WT_REGISTER(EventProbe, Behaviour) {
    t.Op("AAttack", &EventProbe::AAttack);
    t.Message("Mark", &EventProbe::Mark);
}

// Switches its object's animator off at the shot.
class Stopper : public Behaviour {
    WT_COMPONENT(Stopper)
public:
    int calls = 0;
    void AAttack();
};
WT_REGISTER(Stopper, Behaviour) { t.Op("AAttack", &Stopper::AAttack); }

void Stopper::AAttack() {
    ++calls;
    GetComponent<Animator>()->SetEnabled(false);
}

namespace {

namespace fs = std::filesystem;

// Idle loops; "a" picks Run (2) and Attack (3); trigger "d" plays the 0.5 s Hit from any state,
// which goes back to Idle at its end.
const char* kController = R"({
 "parameters": [{"name": "a", "type": "int"}, {"name": "d", "type": "trigger"}],
 "defaultState": "Idle",
 "anyState": [{"to": "Hit", "conditions": [{"trigger": "d"}]}],
 "states": [
  {"name": "Idle", "clip": "Idle", "transitions": [
    {"to": "Run", "conditions": [{"parameter": "a", "equals": 2}]},
    {"to": "Attack", "conditions": [{"parameter": "a", "greater": 2}, {"parameter": "a", "less": 4}]}]},
  {"name": "Run", "clip": "Run", "transitions": [
    {"to": "Idle", "conditions": [{"parameter": "a", "notEquals": 2}]}]},
  {"name": "Attack", "clip": "Attack", "transitions": [
    {"to": "Idle", "conditions": [{"parameter": "a", "equals": 1}], "duration": 0.2}]},
  {"name": "Hit", "clip": "Hit", "transitions": [{"to": "Idle", "exitTime": 1}]}
 ]})";

const char* kIdle = R"({"length": 1, "loop": true,
 "joints": {"Hips/Arm": {"rotation": [[0, [0, 0, 0]], [0.5, [0, 0, 10]]]}}})";
// The arm turns 0 -> 90 about Y over one second; the hips rise from 1 to 2.
const char* kRun = R"({"length": 1, "loop": false,
 "joints": {"Hips": {"position": [[0, [0, 1, 0]], [1, [0, 2, 0]]]},
            "Hips/Arm": {"rotation": [[0, [0, 0, 0]], [1, [0, 90, 0]]]}}})";
const char* kAttack = R"({"length": 0.5, "loop": true,
 "joints": {"Hips/Arm": {"rotation": [[0, [-90, 0, 0]]]}},
 "events": [{"time": 0.3, "function": "AAttack"}, {"time": 0, "function": "Mark", "arg": 7}]})";
const char* kHit = R"({"length": 0.5, "loop": false,
 "joints": {"Hips": {"rotation": [[0, [0, 0, 0]], [0.1, [-20, 0, 0]], [0.5, [0, 0, 0]]]}},
 "events": [{"time": 0.5, "function": "Mark", "arg": 4}]})";

struct AnimatorTest : ::testing::Test {
    fs::path dir;
    std::unique_ptr<Engine> engine;
    GameObject* model = nullptr;
    Transform* hips = nullptr;
    Transform* arm = nullptr;
    EventProbe* probe = nullptr;

    void SetUp() override {
        dir = fs::temp_directory_path() / ("wt_anim_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "anim" / "clips");
        fs::create_directories(dir / "scenes");
        Write("scenes/index.json", R"({"scenes": []})");
        Write("anim/Test.json", kController);
        Write("anim/clips/Idle.json", kIdle);
        Write("anim/clips/Run.json", kRun);
        Write("anim/clips/Attack.json", kAttack);
        Write("anim/clips/Hit.json", kHit);
        EngineOptions o;
        o.assetsDir = dir.string();
        engine = std::make_unique<Engine>(o);
        data::ClearCaches();
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(dir);
    }
    void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }

    // A model with the joints "Hips" and "Hips/Arm", animated by `controller`.
    Animator* Make(const char* controller = "Test") {
        model = engine->CreateObject("Model");
        GameObject* h = engine->CreateObject("Hips", model->transform());
        h->transform()->SetLocalPosition({0, 1, 0});
        GameObject* a = engine->CreateObject("Arm", h->transform());
        hips = h->transform();
        arm = a->transform();
        probe = model->AddComponent<EventProbe>();
        auto anim = std::make_unique<Animator>();
        anim->controller = {"anim", controller};
        return static_cast<Animator*>(model->AddComponentPtr(std::move(anim)));
    }
};

TEST_F(AnimatorTest, IntParameterSwitchesStatesAtTheNextFrame) {
    Animator* an = Make();
    engine->Step();
    EXPECT_EQ(an->state, "Idle");
    struct Case {
        int a;
        const char* state;
    } cases[] = {{2, "Run"}, {0, "Idle"}, {3, "Attack"}, {1, "Idle"}, {4, "Idle"}};
    for (const Case& c : cases) {
        an->SetInteger("a", c.a);
        EXPECT_EQ(an->GetInteger("a"), c.a);
        engine->Step();
        EXPECT_EQ(an->state, c.state) << "a = " << c.a;
        EXPECT_TRUE(an->IsInState(c.state));
    }
}

TEST_F(AnimatorTest, TriggerFiresOneTransitionAndIsConsumed) {
    Animator* an = Make();
    engine->Step();
    an->SetTrigger("d");
    EXPECT_TRUE(an->GetTrigger("d"));
    engine->Step();
    EXPECT_EQ(an->state, "Hit");
    EXPECT_FALSE(an->GetTrigger("d")) << "consumed by the transition";
    // Back to Idle at the end of the 0.5 s reaction, and no second reaction after it.
    engine->StepSeconds(0.6f);
    EXPECT_EQ(an->state, "Idle");
    engine->StepSeconds(1.0f);
    EXPECT_EQ(an->state, "Idle");
    EXPECT_EQ(probe->marks, std::vector<int>{4}) << "the reaction's end event, once";

    // A trigger reset before the frame does nothing.
    an->SetTrigger("d");
    an->ResetTrigger("d");
    engine->Step();
    EXPECT_EQ(an->state, "Idle");
}

TEST_F(AnimatorTest, ExitTimeLeavesANonLoopingClipAtItsEnd) {
    Animator* an = Make();
    engine->Step();
    an->SetTrigger("d");
    engine->Step();
    ASSERT_EQ(an->state, "Hit");
    // Entered this frame and advanced 1/60 s; 0.5 s is reached on frame 30 of the state.
    engine->StepFrames(28);
    EXPECT_EQ(an->state, "Hit");
    EXPECT_LT(an->normalizedTime, 1.0f);
    EXPECT_TRUE(probe->marks.empty());
    engine->StepFrames(1);
    EXPECT_EQ(an->state, "Hit");
    EXPECT_NEAR(an->normalizedTime, 1.0f, 1e-4f);
    EXPECT_EQ(probe->marks, std::vector<int>{4}) << "an event at the very end fires when the end is reached";
    engine->Step();
    EXPECT_EQ(an->state, "Idle");
    // The held last pose of the reaction is its last key.
    EXPECT_EQ(probe->marks.size(), 1u);
}

TEST_F(AnimatorTest, EventFiresOnceEvenWhenAFrameJumpsOverIt) {
    Animator* an = Make();
    an->SetInteger("a", 3);
    engine->Step();  // enters Attack and plays 1/60 s: the event at 0 is passed
    ASSERT_EQ(an->state, "Attack");
    EXPECT_EQ(probe->marks, std::vector<int>{7});
    EXPECT_TRUE(probe->attacks.empty());
    // One frame of 0.25 s of clip time jumps from 0.017 to 0.267, the next one over 0.3.
    an->speed = 15;
    engine->Step();
    EXPECT_TRUE(probe->attacks.empty());
    engine->Step();
    ASSERT_EQ(probe->attacks.size(), 1u);
    EXPECT_NEAR(an->normalizedTime * 0.5f, 0.5167f, 1e-3f);
    // 0.3 of the next loop is at 0.8: not yet.
    an->speed = 1;
    engine->StepFrames(10);
    EXPECT_EQ(probe->attacks.size(), 1u);
}

TEST_F(AnimatorTest, LoopingClipFiresItsEventsEveryLoop) {
    Animator* an = Make();
    an->SetInteger("a", 3);
    engine->StepFrames(119);  // just short of four loops of 0.5 s
    EXPECT_EQ(an->state, "Attack");
    EXPECT_EQ(probe->attacks.size(), 4u);
    EXPECT_EQ(probe->marks.size(), 4u) << "the event at 0 starts each loop";
    for (size_t i = 0; i < probe->attacks.size(); ++i)
        EXPECT_NEAR(probe->attacks[i], 0.3 + 0.5 * static_cast<double>(i), 1.0 / 60 + 1e-6);
    // A frame that spans several loops calls the event once per loop it passed.
    size_t before = probe->attacks.size();
    an->speed = 90;  // 1.5 s of clip time in one frame: three loops
    engine->Step();
    EXPECT_EQ(probe->attacks.size(), before + 3);
}

TEST_F(AnimatorTest, NoEventOnceTheStateIsLeftBeforeItsTime) {
    Animator* an = Make();
    an->SetInteger("a", 3);
    engine->StepFrames(12);  // 0.2 s into Attack; its event is at 0.3
    ASSERT_EQ(an->state, "Attack");
    an->SetInteger("a", 1);  // leaves with a 0.2 s crossfade
    engine->Step();
    EXPECT_EQ(an->state, "Idle");
    EXPECT_TRUE(an->inTransition);
    engine->StepSeconds(1.0f);
    EXPECT_TRUE(probe->attacks.empty()) << "the state that was left calls nothing, also while fading out";
    EXPECT_FALSE(an->inTransition);
    // Another hit reaction that is cut short by a new trigger: its end event is skipped.
    an->SetTrigger("d");
    engine->StepFrames(6);
    ASSERT_EQ(an->state, "Hit");
    an->Play("Idle");
    engine->StepSeconds(1.0f);
    EXPECT_EQ(std::count(probe->marks.begin(), probe->marks.end(), 4), 0);
}

TEST_F(AnimatorTest, JointPoseIsInterpolatedBetweenKeys) {
    Animator* an = Make();
    an->SetInteger("a", 2);
    engine->StepFrames(30);  // Run entered on the first frame: 0.5 s in
    ASSERT_EQ(an->state, "Run");
    EXPECT_NEAR(an->normalizedTime, 0.5f, 1e-4f);
    Vec3 p = hips->localPosition();
    EXPECT_NEAR(p.y, 1.5f, 1e-3f);
    EXPECT_NEAR(QuatAngle(arm->localRotation(), Quat::Euler(0, 45, 0)), 0.0f, 0.05f);
    // Past the end a non-looping clip holds its last key.
    engine->StepSeconds(1.0f);
    EXPECT_NEAR(hips->localPosition().y, 2.0f, 1e-4f);
    EXPECT_NEAR(QuatAngle(arm->localRotation(), Quat::Euler(0, 90, 0)), 0.0f, 0.05f);
    // Back in Idle: the hips are not in Idle's clip and return to their rest pose; the idle arm
    // blends from its last key (0.5 s, 10 degrees) back to the first over the wrap.
    an->SetInteger("a", 0);
    engine->Step();
    ASSERT_EQ(an->state, "Idle");
    EXPECT_NEAR(hips->localPosition().y, 1.0f, 1e-4f);
    an->Play("Idle", 0.75f);
    EXPECT_NEAR(QuatAngle(arm->localRotation(), Quat::Euler(0, 0, 5)), 0.0f, 0.05f);
}

TEST_F(AnimatorTest, CrossfadeBlendsFromTheShownPose) {
    Animator* an = Make();
    an->SetInteger("a", 3);  // the attack holds the arm at -90 about X
    engine->StepFrames(3);
    EXPECT_NEAR(QuatAngle(arm->localRotation(), Quat::Euler(-90, 0, 0)), 0.0f, 0.05f);
    an->SetInteger("a", 1);  // 0.2 s fade to Idle (arm near 0)
    engine->StepFrames(6);  // 0.1 s: half way
    ASSERT_TRUE(an->inTransition);
    float angle = QuatAngle(arm->localRotation(), Quat::Euler(-90, 0, 0));
    EXPECT_GT(angle, 35.0f);
    EXPECT_LT(angle, 55.0f);
    engine->StepFrames(7);
    EXPECT_FALSE(an->inTransition);
    EXPECT_LT(QuatAngle(arm->localRotation(), Quat::Identity()), 5.0f);
}

TEST_F(AnimatorTest, RunsOnTheGameClockAndHoldsWhilePaused) {
    Animator* an = Make();
    an->SetInteger("a", 2);
    engine->StepFrames(6);
    float before = an->normalizedTime;
    Time::SetTimeScale(0.001f);
    engine->StepSeconds(2.0f);
    EXPECT_NEAR(an->normalizedTime, before, 0.003f) << "a paused game holds its poses";
    Time::SetTimeScale(1.0f);
    // A switched-off animator does not advance; switched on again it starts its default state
    // and the parameters bring it back where they say.
    an->SetEnabled(false);
    engine->StepFrames(10);
    EXPECT_NEAR(an->normalizedTime, before, 0.003f);
    an->SetEnabled(true);
    EXPECT_EQ(an->state, "Idle");
    engine->Step();
    EXPECT_EQ(an->state, "Run");
}

TEST_F(AnimatorTest, UnknownParametersAreWarnedAboutOnceAndIgnored) {
    Animator* an = Make();
    std::string log;
    Log::SetCapture(&log);
    an->SetInteger("speed", 3);
    an->SetInteger("speed", 4);
    an->SetTrigger("a");  // an int, not a trigger
    EXPECT_EQ(an->GetInteger("speed"), 0);
    Log::SetCapture(nullptr);
    EXPECT_NE(log.find("no parameter \"speed\""), std::string::npos) << log;
    EXPECT_NE(log.find("not a trigger: \"a\""), std::string::npos) << log;
    size_t first = log.find("SetInteger: no parameter \"speed\"");
    EXPECT_EQ(first, log.rfind("SetInteger: no parameter \"speed\"")) << "warned once";
    engine->Step();
    EXPECT_EQ(an->state, "Idle");
    EXPECT_FALSE(an->Play("Nowhere"));
}

TEST_F(AnimatorTest, AReceiverThatSwitchesTheAnimatorOffEndsTheFramesEvents) {
    Animator* an = Make();
    auto* stopper = model->AddComponent<Stopper>();
    an->SetInteger("a", 3);
    engine->Step();
    an->speed = 120;  // 2 s of clip in one frame: four passes of the shot
    engine->Step();
    EXPECT_EQ(stopper->calls, 1);
    EXPECT_EQ(probe->attacks.size(), 1u) << "receivers of the same event still hear it";
    engine->StepFrames(10);
    EXPECT_EQ(stopper->calls, 1);
}

// ---- data checks ----

struct BadController {
    const char* what;
    const char* controller;  // anim/Bad.json
    const char* clip;        // anim/clips/BadClip.json (may be null)
    const char* file;        // file the error names
    const char* path;        // JSON path in it
    const char* reason;
};

TEST_F(AnimatorTest, BadControllerFilesRefuseTheSceneWithFilePathAndReason) {
    const BadController cases[] = {
        {"unknown state", R"({"states": [{"name": "A", "clip": "Idle", "transitions": [{"to": "B", "exitTime": 1}]}]})",
         nullptr, "anim/Bad.json", "states[0].transitions[0].to", "unknown state \"B\""},
        {"unknown default state", R"({"defaultState": "Z", "states": [{"name": "A", "clip": "Idle"}]})", nullptr,
         "anim/Bad.json", "defaultState", "unknown state \"Z\""},
        {"unknown parameter",
         R"({"states": [{"name": "A", "clip": "Idle", "transitions": [{"to": "A", "conditions": [{"parameter": "q", "equals": 1}]}]}]})",
         nullptr, "anim/Bad.json", "states[0].transitions[0].conditions[0].parameter", "unknown parameter \"q\""},
        {"trigger used as an int",
         R"({"parameters": [{"name": "d", "type": "trigger"}], "states": [{"name": "A", "clip": "Idle", "transitions": [{"to": "A", "conditions": [{"parameter": "d", "equals": 1}]}]}]})",
         nullptr, "anim/Bad.json", "states[0].transitions[0].conditions[0].parameter", "is a trigger"},
        {"unknown clip", R"({"states": [{"name": "A", "clip": "Nope"}]})", nullptr, "anim/Bad.json",
         "states[0].clip", "unknown clip \"Nope\""},
        {"transition firing every frame", R"({"states": [{"name": "A", "clip": "Idle", "transitions": [{"to": "A"}]}]})",
         nullptr, "anim/Bad.json", "states[0].transitions[0]", "needs conditions or an exit time"},
        {"bad parameter type", R"({"parameters": [{"name": "f", "type": "float"}], "states": [{"name": "A", "clip": "Idle"}]})",
         nullptr, "anim/Bad.json", "parameters[0].type", "unknown parameter type \"float\""},
        {"unknown key", R"({"states": [{"name": "A", "clip": "Idle", "loop": true}]})", nullptr, "anim/Bad.json",
         "states[0].loop", "unknown key"},
        {"bad clip: keys out of order", R"({"states": [{"name": "A", "clip": "BadClip"}]})",
         R"({"length": 1, "joints": {"Hips": {"rotation": [[0.5, [0, 0, 0]], [0.2, [0, 1, 0]]]}}})",
         "anim/clips/BadClip.json", "joints.Hips.rotation[1][0]", "key times must increase"},
        {"bad clip: event after its end", R"({"states": [{"name": "A", "clip": "BadClip"}]})",
         R"({"length": 1, "events": [{"time": 1.5, "function": "AAttack"}]})", "anim/clips/BadClip.json",
         "events[0].time", "event time outside the clip"},
        {"bad clip: not JSON", R"({"states": [{"name": "A", "clip": "BadClip"}]})", R"({"length": 1,)",
         "anim/clips/BadClip.json", "", "not valid JSON"},
    };
    Write("scenes/Uses.json", R"({"objects": [{"name": "Gunman", "components": [{"type": "Animator", "controller": "asset:anim/Bad"}]}]})");
    for (const BadController& c : cases) {
        SCOPED_TRACE(c.what);
        Write("anim/Bad.json", c.controller);
        if (c.clip) Write("anim/clips/BadClip.json", c.clip);
        // A fresh engine: controllers are read once per engine.
        engine.reset();
        EngineOptions o;
        o.assetsDir = dir.string();
        engine = std::make_unique<Engine>(o);
        try {
            data::BuildScene((dir / "scenes/Uses.json").string());
            ADD_FAILURE() << "accepted";
        } catch (const DataError& e) {
            std::string msg = e.what();
            EXPECT_EQ(e.file(), (dir / "scenes/Uses.json").string());
            EXPECT_EQ(e.jsonPath(), "objects[0].components[0]");
            EXPECT_NE(msg.find((dir / c.file).string()), std::string::npos) << msg;
            if (*c.path) {
                EXPECT_NE(msg.find(std::string("at ") + c.path + ":"), std::string::npos) << msg;
            }
            EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
        }
        // Straight from the service, the error names the controller's (or clip's) own file.
        try {
            engine->GetService<AnimService>()->FindController("Bad");
            ADD_FAILURE() << "accepted";
        } catch (const DataError& e) {
            EXPECT_EQ(e.file(), (dir / c.file).string());
            EXPECT_EQ(e.jsonPath(), c.path);
        }
    }
}

TEST_F(AnimatorTest, ControllerReferencesAreCheckedByTheLoader) {
    struct Case {
        const char* ref;
        const char* reason;
    } cases[] = {
        {"asset:anim/Missing", "missing asset \"anim/Missing\""},
        {"asset:anim/../scenes/index", "missing asset"},
        {"asset:mesh/box", "controller must be \"asset:anim/NAME\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        Write("scenes/Uses.json", std::string(R"({"objects": [{"name": "G", "components": [{"type": "Animator", "controller": ")") +
                                      c.ref + R"("}]}]})");
        try {
            data::BuildScene((dir / "scenes/Uses.json").string());
            ADD_FAILURE() << "accepted";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    Write("scenes/Uses.json", R"({"objects": [{"name": "G", "components": [{"type": "Animator", "controller": "asset:anim/Test", "speed": 2}]}]})");
    auto built = data::BuildScene((dir / "scenes/Uses.json").string());
    ASSERT_EQ(built.roots.size(), 1u);
    EXPECT_FLOAT_EQ(built.roots[0]->GetComponent<Animator>()->speed, 2.0f);
}

TEST_F(AnimatorTest, AnAnimatorInASceneIsQueryable) {
    Write("scenes/Uses.json", R"({"objects": [{"name": "Model", "components": [{"type": "Animator", "controller": "asset:anim/Test"}],
      "children": [{"name": "Hips", "children": [{"name": "Arm"}]}]}]})");
    engine->LoadScene((dir / "scenes/Uses.json").string());
    engine->StepFrames(30);
    Animator* an = engine->FindObjectOfType<Animator>();
    ASSERT_NE(an, nullptr);
    EXPECT_EQ(data::ReadField(an, "state"), "\"Idle\"");
    auto nt = data::ReadField(an, "normalizedTime");
    ASSERT_TRUE(nt);
    EXPECT_NEAR(std::stof(*nt), 0.5f, 1e-3f);
}

// Two engines fed the same parameter changes on the same frames give the same poses and events.
TEST_F(AnimatorTest, HeadlessRunsAreDeterministic) {
    auto run = [&](std::vector<float>& poses, std::vector<double>& events) {
        engine.reset();
        EngineOptions o;
        o.assetsDir = dir.string();
        engine = std::make_unique<Engine>(o);
        Animator* an = Make();
        for (int f = 0; f < 400; ++f) {
            if (f % 97 == 0) an->SetInteger("a", 1 + (f / 97) % 3);
            if (f % 131 == 0) an->SetTrigger("d");
            engine->Step();
            Quat r = arm->localRotation();
            poses.insert(poses.end(), {r.x, r.y, r.z, r.w, hips->localPosition().y, an->normalizedTime});
        }
        events = probe->attacks;
    };
    std::vector<float> p1, p2;
    std::vector<double> e1, e2;
    run(p1, e1);
    run(p2, e2);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(e1, e2);
    EXPECT_FALSE(e1.empty());
}

}  // namespace
}  // namespace wt
