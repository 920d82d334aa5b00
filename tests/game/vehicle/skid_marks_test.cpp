// A hard turn at speed leaves skid marks and tyre smoke where the skid sound starts; the marks
// fade away; cruising straight leaves none.
#include <gtest/gtest.h>

#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "game/vehicle/skid_audio.h"
#include "game/vehicle/skid_marks.h"
#include "tests/game/vehicle/track_fixture.h"

namespace {

using game::SkidMarks;

int Marks() {
    SkidMarks* m = SkidMarks::instance.get().get();
    return m ? m->segmentCount() : 0;
}

TEST(SkidMarksTest, AHardTurnAtSpeedLeavesMarksAndSmokeThatFade) {
    track_test::Track t(0);
    ASSERT_NE(t.car, nullptr);
    t.Axes(1, 0);
    t.Seconds(8);
    ASSERT_GT(t.planarSpeed(), 14.0f);
    // Full throttle from rest spins the wheels (marks at the start); at speed the run is clean.
    const int launch = Marks();
    t.Seconds(1);
    EXPECT_EQ(Marks(), launch) << "a straight run at speed left marks";

    t.Axes(1, 1);  // full lock at speed
    bool sound = false;
    int smoke = 0;
    for (int f = 0; f < 90; ++f) {
        t.engine->Step();
        auto* audio = t.engine->FindObjectsOfType<game::SkidAudio>()[0];
        sound = sound || audio->playingAudio;
        if (SkidMarks* m = SkidMarks::instance.get().get(); m && m->smoke())
            smoke = std::max(smoke, m->smoke()->particleCount());
    }
    EXPECT_TRUE(sound);
    const int laid = Marks() - launch;
    EXPECT_GT(laid, 10) << "no marks from a skid";
    EXPECT_GT(smoke, 3) << "no tyre smoke";
    SkidMarks* m = SkidMarks::instance.get().get();
    ASSERT_NE(m, nullptr);
    // Marks lie on the ground, just above it, and the mesh draws them.
    const wt::Mesh* mesh = m->mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->Validate(), "");
    EXPECT_GT(mesh->IndexCount(), 0u);
    EXPECT_LT(mesh->bounds().max().y, t.position().y + 0.3f);
    {
        auto b = mesh->bounds();
        printf("DBG bounds %.2f %.2f %.2f .. %.2f %.2f %.2f car %.2f %.2f %.2f verts %zu\n", b.min().x, b.min().y, b.min().z, b.max().x, b.max().y, b.max().z, t.position().x, t.position().y, t.position().z, mesh->positions.size());
        auto* r = m->GetComponent<wt::MeshRenderer>();
        printf("DBG visible %d\n", r ? (int)r->isVisible() : -1);
    }

    t.Axes(0, 0);
    t.Seconds(m->fadeTime * 0.5f);
    // Half way through their life they are still there but paler.
    EXPECT_GT(Marks(), 0);
    float maxAlpha = 0;
    for (const wt::Color& c : m->mesh()->colors) maxAlpha = std::max(maxAlpha, c.a);
    EXPECT_LT(maxAlpha, 0.45f);
    t.Seconds(m->fadeTime * 0.5f + 1);
    EXPECT_EQ(Marks(), 0);
    EXPECT_EQ(m->mesh()->IndexCount(), 0u);
}

TEST(SkidMarksTest, TheOldestGiveWayWhenTheRingIsFull) {
    wt::Engine engine;
    SkidMarks* m = SkidMarks::Scene();
    m->maxSegments = 5;
    int track = m->NewTrack();
    for (int i = 0; i < 40; ++i) m->Leave(track, {0, 0, 0.5f * static_cast<float>(i)}, {1, 0, 0}, 1);
    EXPECT_EQ(m->segmentCount(), 5);
    // A lifted wheel starts a new strip: no strip bridges the gap.
    m->Lift(track);
    m->Leave(track, {10, 0, 0}, {1, 0, 0}, 1);
    engine.Step();
    for (wt::Vec3 p : m->mesh()->positions) EXPECT_LT(p.x, 1.0f);
}

}  // namespace
