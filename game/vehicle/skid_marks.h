// Skid marks and tyre smoke: where a wheel's slip passes its skid limit (the test that starts the
// skid sound), the wheel lays a dark strip on the road and puffs smoke. The strips fade out over
// `fadeTime` and the oldest give way when `maxSegments` are down. One per scene, made on first use.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

namespace wt {
class Mesh;
class ParticleSystem;
}  // namespace wt

namespace game {

class SkidMarks : public wt::Behaviour {
    WT_COMPONENT(SkidMarks)
public:
    static inline wt::StaticField<wt::Ref<SkidMarks>> instance;

    int maxSegments = 800;
    float fadeTime = 20;          // s from laid to gone
    float width = 0.24f;          // of a tyre's strip
    float segmentLength = 0.3f;   // m between the points of a strip
    float smokeInterval = 0.07f;  // s between one wheel's puffs

    // The scene's skid marks, made on first use.
    static SkidMarks* Scene();

    // A new wheel track (one per wheel).
    int NewTrack();
    // The wheel of `track` skids at `point` (its ground contact), `side` its axle's direction,
    // `strength` 0..1 how dark the strip is.
    void Leave(int track, wt::Vec3 point, wt::Vec3 side, float strength);
    // The wheel of `track` rolls again or left the ground: its strip ends.
    void Lift(int track);

    int segmentCount() const;  // strips not yet faded
    wt::ParticleSystem* smoke() const { return smoke_.get(); }
    const wt::Mesh* mesh() const { return mesh_.get(); }

    void Awake() override;
    void LateUpdate() override;

private:
    struct Segment {
        wt::Vec3 a0, a1, b0, b1;
        float born = 0;
        float strength = 1;
    };
    struct Track {
        bool down = false;
        wt::Vec3 last, lastSide;
        float lastPuff = -1e9f;
    };
    void Rebuild();

    std::vector<Segment> segments_;
    size_t next_ = 0;
    std::vector<Track> tracks_;
    std::shared_ptr<wt::Mesh> mesh_;
    wt::Ref<wt::ParticleSystem> smoke_;
    bool dirty_ = false;
    float layer_ = 0;  // each strip a hair above the last, so crossing strips do not flicker
};

}  // namespace game
