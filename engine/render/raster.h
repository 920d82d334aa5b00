// A small software rasteriser that draws into a Texture on the CPU: anti-aliased polygons,
// ellipses, thick lines, gradients and halftone dot screens. Art that the game makes in code
// (comic pages, bubbles, icons) is drawn with it; it needs no GL context, so it works headless
// and gives the same pixels on every machine.
//
// Coordinates are drawing units, origin top left, y down; `scale` maps them to pixels, so one
// drawing can be rendered at any resolution.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/geometry.h"
#include "engine/render/texture.h"

namespace wt::raster {

using Polygon = std::vector<Vec2>;

// Coverage (0..1) of shapes over a pixel rectangle of the target.
struct Mask {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<float> a;
    bool empty() const { return w <= 0 || h <= 0; }
    float At(int x, int y) const { return a[static_cast<size_t>((y - y0) * w + (x - x0))]; }
};

class Canvas {
public:
    // The target must be RGBA8. scale: pixels per drawing unit.
    explicit Canvas(Texture& target, float scale = 1);

    float scale() const { return scale_; }
    // Drawing units covered by the target.
    float width() const;
    float height() const;

    // Everything drawn afterwards is clipped to r (drawing units), intersected with the target.
    void SetClip(Rect r);
    void ClearClip();
    Rect clip() const { return clip_; }

    void Fill(Color c);
    void FillRect(Rect r, Color c);
    // Several polygons are filled as their union (each counts whatever its winding).
    void FillPolygon(const Polygon& p, Color c);
    void FillPolygons(const std::vector<Polygon>& ps, Color c);
    void FillEllipse(Vec2 centre, float rx, float ry, Color c);
    // A thick segment with round ends; a polyline of them, optionally closed.
    void Line(Vec2 a, Vec2 b, float width, Color c);
    void Polyline(const Polygon& pts, float width, Color c, bool closed = false);
    void StrokeRect(Rect r, float width, Color c);
    // A vertical gradient from `top` to `bottom` over r.
    void VerticalGradient(Rect r, Color top, Color bottom);
    // Dots of `ink` on a grid of `cell` drawing units turned by `angle` degrees; density (0..1)
    // is asked at each dot's point and sets its area. Only inside the given shapes.
    void Halftone(const std::vector<Polygon>& where, Color ink, float cell, float angle,
                  const std::function<float(Vec2)>& density);
    void HalftoneRect(Rect r, Color ink, float cell, float angle,
                      const std::function<float(Vec2)>& density);

    // Coverage of shapes (drawing units) in pixels, clipped; and painting through one.
    Mask Rasterize(const std::vector<Polygon>& ps) const;
    void Paint(const Mask& m, Color c);
    void Paint(const Mask& m, const std::function<Color(Vec2)>& colourAt);

private:
    void Blend(int x, int y, Color c, float cover);

    Texture& t_;
    float scale_;
    Rect clip_;  // pixels
};

// Shapes.
Polygon RectPolygon(Rect r);
Polygon EllipsePolygon(Vec2 centre, float rx, float ry, int segments = 0);
// A segment as a quad (no caps).
Polygon SegmentPolygon(Vec2 a, Vec2 b, float width);
// A star burst: `points` spikes between the inner and outer radius, jittered by `seed`.
Polygon StarPolygon(Vec2 centre, float inner, float outer, int points, uint32_t seed);
// A closed curve through the control points (Catmull-Rom), `steps` points per span.
Polygon SmoothClosed(const Polygon& ctrl, int steps = 8);
Polygon Translate(Polygon p, Vec2 d);
// Scales about `origin`; a negative x mirrors the shape.
Polygon ScaleAbout(Polygon p, Vec2 origin, Vec2 s);

// Colours from 0..255 components.
constexpr Color Rgb(int r, int g, int b, int a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}
Color Mix(Color a, Color b, float t);

}  // namespace wt::raster
