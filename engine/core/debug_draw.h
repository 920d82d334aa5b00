// Debug lines: developer drawings in the world (routes, trigger boxes, spawn points). Anything
// may add a line during a frame; the window draws them over the scene, headless runs only keep
// them, so tests can count what a frame drew. A line lives for its duration (unscaled seconds,
// so drawings stay while the game is paused) and at least until the frame after it was added.
#pragma once

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace wt {

struct DebugLine {
    Vec3 a, b;
    Color color = Color::White();
    double expires = 0;              // unscaled time it may go
    unsigned long long frame = 0;    // the frame that added it
};

// One per engine. BeginFrame drops the lines that are due, before anything draws again.
class DebugDraw : public Service {
public:
    explicit DebugDraw(Engine& engine) : engine_(engine) {}
    void BeginFrame() override;
    int Order() const override { return -120; }  // first: this frame's drawings start clean

    void Add(Vec3 a, Vec3 b, Color c, float duration);
    const std::vector<DebugLine>& lines() const { return lines_; }
    void Clear() { lines_.clear(); }
    // Guards the store against a drawing loop that never stops: past this many lines the
    // oldest go first.
    static constexpr size_t kMaxLines = 200000;

private:
    Engine& engine_;
    std::vector<DebugLine> lines_;
};

// Facade over the current engine's store (nothing happens without an engine).
namespace Debug {
void DrawLine(Vec3 a, Vec3 b, Color color = Color::White(), float duration = 0);
// Wire shapes made of lines; `rotation` turns a box about its centre.
void DrawWireBox(Vec3 center, Vec3 size, Color color = Color::White(), float duration = 0, Quat rotation = {});
void DrawWireSphere(Vec3 center, float radius, Color color = Color::White(), float duration = 0);
// Lines through points in order; closed joins the last back to the first.
void DrawPolyline(const std::vector<Vec3>& points, bool closed, Color color = Color::White(), float duration = 0);
const std::vector<DebugLine>& Lines();  // the live lines (empty without an engine)
size_t LineCount();
void ClearLines();
// Segments of a wire sphere (three great circles).
inline constexpr int kSphereSegments = 16;
inline constexpr size_t kSphereLines = 3 * kSphereSegments;
inline constexpr size_t kBoxLines = 12;
}  // namespace Debug

}  // namespace wt
