/*
 * Keeps timed line segments and breaks boxes, spheres and polylines down into them. The free
 * functions look the store up again on each call, so a drawing lands in whichever engine is
 * current at that moment. Shapes go through Add line by line and are pruned at the start of a
 * frame.
 */
#include "engine/core/debug_draw.h"

#include <algorithm>
#include <cmath>

namespace wt {

void DebugDraw::BeginFrame() {
    const double now = engine_.time().unscaledTime;
    const unsigned long long frame = engine_.time().frameCount;
    // Both tests must hold. A line added with duration 0 in frame 10 has expired at once, but
    // stays until BeginFrame of frame 11.
    std::erase_if(lines_, [&](const DebugLine& l) { return l.frame < frame && l.expires <= now; });
}

void DebugDraw::Add(Vec3 a, Vec3 b, Color c, float duration) {
    // Dropping 50000 lines in one go means the remaining ones are shifted once per 50000 adds, not
    // on each add.
    if (lines_.size() >= kMaxLines) lines_.erase(lines_.begin(), lines_.begin() + static_cast<ptrdiff_t>(kMaxLines / 4));
    const double now = engine_.time().unscaledTime;
    lines_.push_back({a, b, c, now + std::max(0.0f, duration), engine_.time().frameCount});
}

namespace {
[[maybe_unused]] const bool registered = [] {
    Engine::RegisterServiceFactory([](Engine& e) { e.AddService<DebugDraw>(e); }, -120);
    return true;
}();

DebugDraw* Store() {
    Engine* e = Engine::Current();
    return e ? e->GetService<DebugDraw>() : nullptr;
}
}  // namespace

namespace Debug {

void DrawLine(Vec3 a, Vec3 b, Color color, float duration) {
    if (DebugDraw* d = Store()) d->Add(a, b, color, duration);
}

void DrawWireBox(Vec3 center, Vec3 size, Color color, float duration, Quat rotation) {
    DebugDraw* d = Store();
    if (!d) return;
    Vec3 h = size * 0.5f;
    Vec3 corner[8];
    // Bits 0, 1 and 2 of i choose the sign on x, y and z: corner 5 (binary 101) is +x, -y, +z
    // before rotation.
    for (int i = 0; i < 8; ++i) {
        Vec3 local{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
        corner[i] = center + rotation * local;
    }
    // Edges join corners that differ in one axis bit.
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if (!(i & bit)) d->Add(corner[i], corner[i | bit], color, duration);
}

void DrawWireSphere(Vec3 center, float radius, Color color, float duration) {
    DebugDraw* d = Store();
    if (!d) return;
    auto at = [&](int axis, int k) {
        // Each step is 22.5 degrees; k = 16 comes back to the start, which closes the circle.
        float a = 2.0f * 3.14159265f * static_cast<float>(k) / kSphereSegments;
        float c = std::cos(a) * radius, s = std::sin(a) * radius;
        if (axis == 0) return center + Vec3{c, s, 0};
        if (axis == 1) return center + Vec3{c, 0, s};
        return center + Vec3{0, c, s};
    };
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < kSphereSegments; ++k) d->Add(at(axis, k), at(axis, k + 1), color, duration);
}

void DrawPolyline(const std::vector<Vec3>& points, bool closed, Color color, float duration) {
    DebugDraw* d = Store();
    if (!d || points.size() < 2) return;
    for (size_t i = 0; i + 1 < points.size(); ++i) d->Add(points[i], points[i + 1], color, duration);
    // With two points the closing line would only repeat the single segment.
    if (closed && points.size() > 2) d->Add(points.back(), points.front(), color, duration);
}

const std::vector<DebugLine>& Lines() {
    // Gives callers something to refer to when there is no store.
    static const std::vector<DebugLine> kNone;
    DebugDraw* d = Store();
    return d ? d->lines() : kNone;
}

size_t LineCount() { return Lines().size(); }

void ClearLines() {
    if (DebugDraw* d = Store()) d->Clear();
}

}  // namespace Debug
}  // namespace wt
