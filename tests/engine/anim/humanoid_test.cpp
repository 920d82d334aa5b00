// The shipped humanoid body and the foot enemies' controllers, played as the enemies use them:
// "a" = 1 idle, 2 run, 3 attack, 5 death; trigger "d" = hit reaction.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/anim/anim_service.h"
#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/data/loader.h"

namespace wt {

// Stands in for the enemies' animation-event relay.
class RigProbe : public Behaviour {
    // A probe sits on the same object as the Animator and counts the calls that reach it by name
    // while the clips play.
    WT_COMPONENT(RigProbe)
public:
    int attacks = 0;
    int damages = 0;
    void AAttack() { ++attacks; }
    void ADamage() { ++damages; }
};
WT_REGISTER(RigProbe, Behaviour) {
    // The registered names must match the event names in the clips, because the counters move only
    // through these two ops.
    t.Op("AAttack", &RigProbe::AAttack);
    t.Op("ADamage", &RigProbe::ADamage);
}

namespace {

// Paths are relative to the rig's root. They are used both for Transform::Find and for an exact
// string comparison with the controllers' joint paths, so a renamed joint has to change here too.
const char* const kJoints[] = {"Hips", "Hips/Spine", "Hips/Spine/Head", "Hips/Spine/ArmL",
                               "Hips/Spine/ArmL/ForearmL", "Hips/Spine/ArmL/ForearmL/HandL", "Hips/Spine/ArmR",
                               "Hips/Spine/ArmR/ForearmR", "Hips/Spine/ArmR/ForearmR/HandR", "Hips/LegL",
                               "Hips/LegL/ShinL", "Hips/LegL/ShinL/FootL", "Hips/LegR", "Hips/LegR/ShinR",
                               "Hips/LegR/ShinR/FootR"};

struct HumanoidTest : ::testing::Test {
    // The lambda fills the options in place because the engine is a member and is constructed
    // before SetUp runs.
    Engine engine{[] {
        EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        return o;
    }()};
    void SetUp() override { data::ClearCaches(); }

    // Returns null when the rig can't be instantiated. The check is an EXPECT because gtest's
    // ASSERT macros return void and can't be used in a function with a result. The caller gets the
    // probe through the out parameter.
    Animator* MakeModel(const char* controller, RigProbe** probe) {
        GameObject* g = engine.Instantiate(TemplateRef{"HumanoidRig"}, Vec3{0, 0, 0});
        EXPECT_NE(g, nullptr);
        if (!g) return nullptr;
        *probe = g->AddComponent<RigProbe>();
        auto a = std::make_unique<Animator>();
        // The controller is set before the component is attached, so the animator already has it
        // when it joins the object.
        a->controller = {"anim", controller};
        return static_cast<Animator*>(g->AddComponentPtr(std::move(a)));
    }
};

TEST_F(HumanoidTest, TheRigHasEveryJointTheClipsDriveAndNothingElseIsNeeded) {
    auto rig = data::BuildTemplate("HumanoidRig");
    for (const char* j : kJoints) {
        SCOPED_TRACE(j);
        Transform* t = rig->transform()->Find(j);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->localScale(), (Vec3{1, 1, 1})) << "joints are not scaled; their meshes are";
    }
    for (const char* name : {"Gunman", "Brawler"}) {
        SCOPED_TRACE(name);
        anim::ControllerPtr c = engine.GetService<AnimService>()->FindController(name);
        ASSERT_TRUE(c);
        // The lookups give an index, so zero or more means the name was found.
        for (const char* s : {"Idle", "Run", "Attack", "Hit", "Death"}) EXPECT_GE(c->FindState(s), 0) << s;
        EXPECT_GE(c->FindParam("a"), 0);
        EXPECT_GE(c->FindParam("d"), 0);
        // This is the reverse check: a joint path used by a controller but absent from kJoints
        // would have no transform to drive.
        for (const auto& jd : c->joints)
            EXPECT_TRUE(std::find(std::begin(kJoints), std::end(kJoints), jd.path) != std::end(kJoints)) << jd.path;
    }
}

// The placement an enemy template uses: the body with the animator added on the placed entry.
TEST_F(HumanoidTest, AnEnemyTemplatePlacesTheBodyAndAddsItsAnimator) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time from writing to one file.
    fs::path file = fs::temp_directory_path() / ("wt_anim_rig_" + std::to_string(::getpid()) + ".json");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before LoadScene reads it.
    std::ofstream(file) << R"({"objects": [{"name": "Gunman", "children": [
        {"template": "template:HumanoidRig", "name": "Model", "transform": {"position": [0, 0, 0]},
         "components": [{"type": "Animator", "controller": "asset:anim/Brawler"}]}]}]})";
    engine.LoadScene(file.string());
    fs::remove(file);
    // The lookup uses "Model", the name given in the placed entry, not the template's own name.
    GameObject* model = engine.Find("Gunman/Model");
    ASSERT_NE(model, nullptr);
    auto* an = model->GetComponent<Animator>();
    ASSERT_NE(an, nullptr);
    an->SetInteger("a", 3);
    engine.StepFrames(3);
    EXPECT_EQ(an->state, "Attack");
    ASSERT_TRUE(an->controllerData());
    // The object is called Gunman but refers to Brawler, so this shows that the controller comes
    // from the reference and not from the object's name.
    EXPECT_EQ(an->controllerData()->name, "Brawler");
}

struct HumanoidLife : HumanoidTest, ::testing::WithParamInterface<const char*> {};

TEST_P(HumanoidLife, AFootEnemysAnimatorPlaysItsWholeLife) {
    std::string log;
    Log::SetCapture(&log);
    RigProbe* probe = nullptr;
    Animator* an = MakeModel(GetParam(), &probe);
    ASSERT_NE(an, nullptr);
    Transform* hips = an->transform()->Find("Hips");
    Transform* legL = an->transform()->Find("Hips/LegL");
    engine.Step();
    EXPECT_EQ(an->state, "Idle");

    an->SetInteger("a", 2);
    engine.StepSeconds(0.35f);
    EXPECT_EQ(an->state, "Run");
    // The rotation is copied so that two moments of the stride can be compared. Playing the clip
    // without moving the leg would pass the state check but fail the angle check.
    Quat stride = legL->localRotation();
    engine.StepSeconds(0.35f);
    EXPECT_GT(QuatAngle(stride, legL->localRotation()), 30.0f) << "the legs swing";

    // Attacking: one shot or blow per second, each at the event.
    an->SetInteger("a", 3);
    engine.StepSeconds(3.0f);
    EXPECT_EQ(an->state, "Attack");
    EXPECT_EQ(probe->attacks, 3);

    // A hit reaction ends with ADamage, then the animator goes back to what "a" says.
    an->SetTrigger("d");
    engine.Step();
    EXPECT_EQ(an->state, "Hit");
    // The count is taken after the reaction has begun, so an attack event fired during the
    // following 0.7 s would show up as a difference.
    int attacksBefore = probe->attacks;
    engine.StepSeconds(0.7f);
    EXPECT_EQ(probe->damages, 1);
    // "a" is still 3 from the attack step, which is why the reaction leads back to Attack and not
    // to Idle.
    EXPECT_EQ(an->state, "Attack");
    EXPECT_EQ(probe->attacks, attacksBefore) << "no shot during the reaction";

    // Death from any state; it holds the body on the ground and ignores later hits.
    an->SetInteger("a", 5);
    engine.StepSeconds(2.0f);
    EXPECT_EQ(an->state, "Death");
    // The hips' world height is used, so the test sees the pose that was reached and not just the
    // state's name.
    EXPECT_LT(hips->position().y, 0.3f) << "lying down";
    an->SetTrigger("d");
    engine.StepSeconds(1.0f);
    EXPECT_EQ(an->state, "Death");
    // The count is still the 1 from the earlier reaction, so the second trigger neither changed
    // the state nor fired ADamage.
    EXPECT_EQ(probe->damages, 1);
    Log::SetCapture(nullptr);
    EXPECT_EQ(log.find("anim:"), std::string::npos) << log;
}

// The life test runs once per name, and both controllers must meet the same timings.
INSTANTIATE_TEST_SUITE_P(Controllers, HumanoidLife, ::testing::Values("Gunman", "Brawler"));

}  // namespace
}  // namespace wt
