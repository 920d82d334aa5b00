#include "game/autopilot/play_kite.h"

#include <cmath>

#include "engine/nav/nav_mesh.h"

namespace game::autopilot {

namespace {
wt::Vec3 Flat(wt::Vec3 v) { return {v.x, 0, v.z}; }
float FlatDistance(wt::Vec3 a, wt::Vec3 b) { return wt::Distance(Flat(a), Flat(b)); }
}  // namespace

bool KiteAway(wt::Vec3 car, wt::Vec3 forward, wt::Vec3 threat, const std::vector<wt::Vec3>& others, float reach,
              unsigned salt, wt::Vec3& out) {
    if (!wt::NavMesh::HasSurface()) return false;
    wt::NavMeshHit start;
    if (!wt::NavMesh::SamplePosition(car, start, 3)) return false;
    constexpr int kDirections = 16;
    const float offset = static_cast<float>(salt % 7) * 0.02f;  // the seed's small turn of the fan
    float best = -1e9f;
    bool found = false;
    for (int i = 0; i < kDirections; ++i) {
        const float a = (static_cast<float>(i) / kDirections + offset) * 6.2831853f;
        const wt::Vec3 dir{std::sin(a), 0, std::cos(a)};
        wt::NavMeshHit h;
        wt::Vec3 end = start.position + dir * reach;
        // Stopped by the mesh's edge (a kerb, a wall): as far as the open line goes, off the edge.
        if (wt::NavMesh::Raycast(start.position, end, h)) end = h.position - dir * 3.0f;
        const float run = FlatDistance(end, start.position);
        if (run < reach / 3) continue;
        // Not past it on the way.
        const wt::Vec3 seg = Flat(end - start.position);
        const float t = std::fmax(0.0f, std::fmin(1.0f, wt::Dot(Flat(threat - start.position), seg) / std::fmax(1e-4f, seg.SqrLength())));
        if (FlatDistance(start.position + seg * t, threat) < 9) continue;
        float score = FlatDistance(end, threat) + 0.3f * run;
        if (wt::Dot(dir, forward) > 0.3f) score += 6;  // no reversing off to it
        for (const wt::Vec3& o : others)
            if (FlatDistance(end, o) < 12) score -= 15;
        if (score > best) best = score, out = end, found = true;
    }
    return found;
}

}  // namespace game::autopilot
