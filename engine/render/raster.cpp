/*
 * Paints antialiased 2D shapes into an RGBA8 texture on the CPU. Shapes arrive as polygons in
 * canvas units; Rasterize scales them to pixels, clips them and returns a mask holding the
 * coverage of each pixel, and the painting methods then blend a flat colour, a gradient, a
 * callback's colour or halftone dots through that mask. The clip rectangle is kept in pixels and
 * applied while the mask is built, so the painting loops do not test it again. The free functions
 * at the end only build or reshape polygons and need no canvas.
 */
#include "engine/render/raster.h"

#include <algorithm>
#include <cmath>

namespace wt::raster {

namespace {

// Horizontal coverage is computed from fractional span ends, but vertical coverage comes in
// quarters: a rectangle whose top lies at y = 0.5 catches two of the four lines and covers that
// row by 0.5.
constexpr int kSubLines = 4;  // vertical samples per pixel row

uint8_t ToByte(float v) { return static_cast<uint8_t>(mathf::Clamp01(v) * 255.0f + 0.5f); }

// The shoelace sum. Rasterize uses only its sign, to learn which way the polygon turns.
float SignedArea(const Polygon& p) {
    float a = 0;
    for (size_t i = 0, n = p.size(); i < n; ++i) {
        const Vec2& u = p[i];
        const Vec2& v = p[(i + 1) % n];
        a += u.x * v.y - v.x * u.y;
    }
    return a * 0.5f;
}

// Adds coverage `w` to the pixels of a row between xa and xb (pixels, fractional ends).
void AddSpan(float* row, int x0, int w, float xa, float xb, float weight) {
    xa = std::max(xa, static_cast<float>(x0));
    xb = std::min(xb, static_cast<float>(x0 + w));
    // Written as a negated test so that NaN ends are rejected along with empty spans, before they
    // reach the integer casts.
    if (!(xb > xa)) return;
    int ia = static_cast<int>(std::floor(xa));
    int ib = static_cast<int>(std::floor(xb));
    if (ia == ib) {
        row[ia - x0] += (xb - xa) * weight;
        return;
    }
    // A span from 2.25 to 4.5 adds 0.75 to pixel 2, 1 to pixel 3 and 0.5 to pixel 4, each times
    // the weight.
    row[ia - x0] += (static_cast<float>(ia + 1) - xa) * weight;
    for (int i = ia + 1; i < ib; ++i) row[i - x0] += weight;
    // An end exactly on the right border has its floor one past the row, with nothing left to add,
    // so the write is skipped.
    if (ib < x0 + w) row[ib - x0] += (xb - static_cast<float>(ib)) * weight;
}

// "Over" onto a straight-alpha pixel; the common case, an opaque pixel, stays a plain mix.
inline void BlendPixel(uint8_t* p, const Color& c, float a) {
    if (a <= 0) return;
    if (p[3] == 255) {
        float k = 1 - a;
        p[0] = static_cast<uint8_t>(c.r * 255.0f * a + p[0] * k + 0.5f);
        p[1] = static_cast<uint8_t>(c.g * 255.0f * a + p[1] * k + 0.5f);
        p[2] = static_cast<uint8_t>(c.b * 255.0f * a + p[2] * k + 0.5f);
        return;
    }
    float da = p[3] / 255.0f;
    // Straight alpha means that each colour counts by its own share and the sum is divided by the
    // new alpha. With 0.5 over 0.5, oa is 0.75 and k is 0.25, so the result is two thirds new
    // colour and one third old.
    float oa = a + da * (1 - a);
    if (oa <= 0) return;
    float k = da * (1 - a);
    p[0] = ToByte((c.r * a + p[0] / 255.0f * k) / oa);
    p[1] = ToByte((c.g * a + p[1] / 255.0f * k) / oa);
    p[2] = ToByte((c.b * a + p[2] / 255.0f * k) / oa);
    p[3] = ToByte(oa);
}

// Nearest integer for the small values of grid coordinates, without a library call.
inline float RoundSmall(float v) { return static_cast<float>(static_cast<int>(v + 65536.5f) - 65536); }

}  // namespace

Color Mix(Color a, Color b, float t) {
    t = mathf::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// A scale that is not positive becomes 1, because width(), height() and the painting methods
// divide by it. The clip is set last, from the texture's final size.
Canvas::Canvas(Texture& target, float scale) : t_(target), scale_(scale > 0 ? scale : 1) {
    if (t_.format() != Texture::Format::RGBA8) t_.Resize(t_.width(), t_.height(), Texture::Format::RGBA8);
    ClearClip();
}

float Canvas::width() const { return static_cast<float>(t_.width()) / scale_; }
float Canvas::height() const { return static_cast<float>(t_.height()) / scale_; }

void Canvas::ClearClip() { clip_ = {0, 0, static_cast<float>(t_.width()), static_cast<float>(t_.height())}; }

// Replaces the previous clip rather than intersecting with it. A rectangle wholly outside the
// texture ends up with zero width or height, for which Rasterize returns an empty mask.
void Canvas::SetClip(Rect r) {
    float x0 = std::max(0.0f, r.x * scale_), y0 = std::max(0.0f, r.y * scale_);
    float x1 = std::min(static_cast<float>(t_.width()), r.xMax() * scale_);
    float y1 = std::min(static_cast<float>(t_.height()), r.yMax() * scale_);
    clip_ = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

void Canvas::Blend(int x, int y, Color c, float cover) {
    BlendPixel(&t_.pixels()[static_cast<size_t>((y * t_.width() + x) * 4)], c, mathf::Clamp01(c.a * cover));
}

void Canvas::Fill(Color c) {
    Rect saved = clip_;
    // Fill covers the whole texture whatever the clip, then puts the clip back. It still blends,
    // so a translucent colour tints what is there instead of replacing it.
    ClearClip();
    FillRect({0, 0, width(), height()}, c);
    clip_ = saved;
}

void Canvas::FillRect(Rect r, Color c) { FillPolygon(RectPolygon(r), c); }

void Canvas::FillPolygon(const Polygon& p, Color c) { FillPolygons({p}, c); }

// All polygons of one call share one mask, so where they overlap a translucent colour is blended
// only once. Separate calls would darken the overlap.
void Canvas::FillPolygons(const std::vector<Polygon>& ps, Color c) { Paint(Rasterize(ps), c); }

void Canvas::FillEllipse(Vec2 centre, float rx, float ry, Color c) {
    // The segment count follows the radius in pixels: 50 pixels gives 40 segments, and the clamp
    // keeps small ellipses round and large ones affordable.
    FillPolygon(EllipsePolygon(centre, rx, ry, std::clamp(static_cast<int>(std::max(rx, ry) * scale_ * 0.8f), 16, 160)), c);
}

void Canvas::Line(Vec2 a, Vec2 b, float width, Color c) {
    float r = width * 0.5f;
    int seg = std::clamp(static_cast<int>(r * scale_ * 2), 8, 48);
    // The discs at both ends give round caps. When a and b coincide the segment polygon is empty
    // and the discs alone leave a dot.
    FillPolygons({SegmentPolygon(a, b, width), EllipsePolygon(a, r, r, seg), EllipsePolygon(b, r, r, seg)}, c);
}

void Canvas::Polyline(const Polygon& pts, float width, Color c, bool closed) {
    if (pts.empty()) return;
    std::vector<Polygon> shapes;
    float r = width * 0.5f;
    int seg = std::clamp(static_cast<int>(r * scale_ * 2), 8, 48);
    size_t n = pts.size();
    // A closed line gets one more segment, from the last point back to the first through the
    // modulo below. The early return for an empty list keeps n - 1 from wrapping around.
    size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) shapes.push_back(SegmentPolygon(pts[i], pts[(i + 1) % n], width));
    for (const Vec2& p : pts) shapes.push_back(EllipsePolygon(p, r, r, seg));
    FillPolygons(shapes, c);
}

void Canvas::StrokeRect(Rect r, float width, Color c) {
    // The stroke is centred on the rectangle's edge, half inside and half outside. Each bar runs
    // on by h at both ends so that the corners are filled.
    float h = width * 0.5f;
    FillPolygons({RectPolygon({r.x - h, r.y - h, r.width + width, width}),
                  RectPolygon({r.x - h, r.yMax() - h, r.width + width, width}),
                  RectPolygon({r.x - h, r.y - h, width, r.height + width}),
                  RectPolygon({r.xMax() - h, r.y - h, width, r.height + width})},
                 c);
}

void Canvas::VerticalGradient(Rect r, Color top, Color bottom) {
    Mask m = Rasterize({RectPolygon(r)});
    if (m.empty()) return;
    const float span = std::max(r.height, 1e-3f);
    const int tw = t_.width();
    for (int y = m.y0; y < m.y0 + m.h; ++y) {
        // The colour is taken at the centre of the pixel row: for a rectangle at y = 10 with
        // height 20 and scale 1, row 10 mixes at 0.5 / 20 = 0.025.
        Color c = Mix(top, bottom, ((static_cast<float>(y) + 0.5f) / scale_ - r.y) / span);
        const float* row = &m.a[static_cast<size_t>((y - m.y0) * m.w)];
        uint8_t* out = t_.pixels().data() + static_cast<size_t>((y * tw + m.x0) * 4);
        for (int i = 0; i < m.w; ++i, out += 4)
            if (row[i] > 0) BlendPixel(out, c, c.a * row[i]);
    }
}

Mask Canvas::Rasterize(const std::vector<Polygon>& input) const {
    Mask m;
    // Pixels, every shape turned the same way so that overlaps add up instead of cancelling.
    std::vector<Polygon> ps;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (const Polygon& p : input) {
        if (p.size() < 3) continue;
        Polygon q;
        q.reserve(p.size());
        for (const Vec2& v : p) {
            Vec2 s{v.x * scale_, v.y * scale_};
            q.push_back(s);
            minX = std::min(minX, s.x);
            minY = std::min(minY, s.y);
            maxX = std::max(maxX, s.x);
            maxY = std::max(maxY, s.y);
        }
        if (SignedArea(q) < 0) std::reverse(q.begin(), q.end());
        ps.push_back(std::move(q));
    }
    if (ps.empty()) return m;
    // Floor and ceil round the box outwards so that pixels which are only partly covered are kept.
    int x0 = std::max(static_cast<int>(std::floor(std::max(minX, clip_.x))), 0);
    int y0 = std::max(static_cast<int>(std::floor(std::max(minY, clip_.y))), 0);
    int x1 = std::min(static_cast<int>(std::ceil(std::min(maxX, clip_.xMax()))), t_.width());
    int y1 = std::min(static_cast<int>(std::ceil(std::min(maxY, clip_.yMax()))), t_.height());
    if (x1 <= x0 || y1 <= y0) return m;
    m.x0 = x0;
    m.y0 = y0;
    m.w = x1 - x0;
    m.h = y1 - y0;
    m.a.assign(static_cast<size_t>(m.w) * static_cast<size_t>(m.h), 0.0f);

    struct Edge {
        float x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    for (const Polygon& q : ps)
        for (size_t i = 0, n = q.size(); i < n; ++i) {
            Vec2 a = q[i], b = q[(i + 1) % n];
            // Horizontal edges add no crossing, and would make the interpolation below divide by
            // zero.
            if (a.y == b.y) continue;
            if (a.y < b.y) edges.push_back({a.x, a.y, b.x, b.y, 1});
            else edges.push_back({b.x, b.y, a.x, a.y, -1});
        }
    // Sorted by their upper end, edges can be activated by moving next forward once over the whole
    // scan.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });

    float clipX0 = std::max(clip_.x, static_cast<float>(x0)), clipX1 = std::min(clip_.xMax(), static_cast<float>(x1));
    float clipY0 = clip_.y, clipY1 = clip_.yMax();
    std::vector<std::pair<float, int>> xs;
    std::vector<const Edge*> active;
    size_t next = 0;
    const float w = 1.0f / kSubLines;
    for (int y = y0; y < y1; ++y) {
        float* row = &m.a[static_cast<size_t>(y - y0) * static_cast<size_t>(m.w)];
        for (int s = 0; s < kSubLines; ++s) {
            float sy = static_cast<float>(y) + (static_cast<float>(s) + 0.5f) * w;
            // Active edges: those that have begun and not yet ended at this sample line.
            while (next < edges.size() && edges[next].y0 <= sy) active.push_back(&edges[next++]);
            // An edge counts for y0 <= sy < y1, so a vertex lying on a sample line and shared by
            // two stacked edges is counted once. This runs before the clip test so that the active
            // list stays right on lines that are skipped.
            active.erase(std::remove_if(active.begin(), active.end(), [sy](const Edge* e) { return sy >= e->y1; }),
                         active.end());
            if (sy < clipY0 || sy >= clipY1 || active.size() < 2) continue;
            xs.clear();
            for (const Edge* e : active) {
                float t = (sy - e->y0) / (e->y1 - e->y0);
                xs.push_back({e->x0 + (e->x1 - e->x0) * t, e->dir});
            }
            std::sort(xs.begin(), xs.end());
            int wind = 0;
            for (size_t i = 0; i + 1 < xs.size(); ++i) {
                // Two overlapping shapes give running sums of 1, 2, 1, 0. The spans between
                // neighbouring crossings are filled while the sum is not zero, so the overlap is
                // covered once, not twice.
                wind += xs[i].second;
                if (wind != 0)
                    AddSpan(row, x0, m.w, std::max(xs[i].first, clipX0), std::min(xs[i + 1].first, clipX1), w);
            }
        }
    }
    for (float& v : m.a) v = std::min(v, 1.0f);
    return m;
}

void Canvas::Paint(const Mask& m, Color c) {
    if (m.empty()) return;
    const int tw = t_.width();
    uint8_t* px = t_.pixels().data();
    for (int y = m.y0; y < m.y0 + m.h; ++y) {
        const float* row = &m.a[static_cast<size_t>((y - m.y0) * m.w)];
        uint8_t* out = px + static_cast<size_t>((y * tw + m.x0) * 4);
        for (int i = 0; i < m.w; ++i, out += 4)
            if (row[i] > 0) BlendPixel(out, c, c.a * row[i]);
    }
}

// The callback is asked once for each covered pixel, at the pixel's centre in canvas units, and
// not at all where coverage is zero.
void Canvas::Paint(const Mask& m, const std::function<Color(Vec2)>& colourAt) {
    if (m.empty()) return;
    for (int y = m.y0; y < m.y0 + m.h; ++y)
        for (int x = m.x0; x < m.x0 + m.w; ++x) {
            float cover = m.At(x, y);
            if (cover > 0)
                Blend(x, y, colourAt({(static_cast<float>(x) + 0.5f) / scale_, (static_cast<float>(y) + 0.5f) / scale_}), cover);
        }
}

void Canvas::Halftone(const std::vector<Polygon>& where, Color ink, float cell, float angle,
                      const std::function<float(Vec2)>& density) {
    Mask m = Rasterize(where);
    if (m.empty() || !(cell > 0)) return;
    const float cs = std::cos(angle * kDeg2Rad), sn = std::sin(angle * kDeg2Rad);
    const float cellPx = cell * scale_, inv = 1.0f / cellPx;
    const int tw = t_.width();
    uint8_t* pix = t_.pixels().data();
    // Neighbouring pixels share a dot: its density is asked once per cell and row.
    float lastU = 1e30f, lastV = 1e30f, lastD = 0;
    for (int y = m.y0; y < m.y0 + m.h; ++y) {
        const float* row = &m.a[static_cast<size_t>((y - m.y0) * m.w)];
        for (int x = m.x0; x < m.x0 + m.w; ++x) {
            float cover = row[x - m.x0];
            if (cover <= 0) continue;
            float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            // The point in grid cells, and the centre of its cell back in pixels.
            float u = (px * cs + py * sn) * inv, v = (-px * sn + py * cs) * inv;
            // RoundSmall adds 65536.5 before the cast, so truncation also rounds negatives
            // properly: -1.3 becomes 65535.2, then 65535, then -1. This holds only while
            // coordinates stay above about -65536.
            float cu = RoundSmall(u), cv = RoundSmall(v);
            if (cu != lastU || cv != lastV) {
                float cx = (cu * cs - cv * sn) * cellPx, cy = (cu * sn + cv * cs) * cellPx;
                lastD = mathf::Clamp01(density({cx / scale_, cy / scale_}));
                lastU = cu;
                lastV = cv;
            }
            if (lastD <= 0) continue;
            // Rotation keeps lengths, so the distance to the dot's centre can be measured along
            // the turned grid axes.
            float du = (u - cu) * cellPx, dv = (v - cv) * cellPx;
            // The square root makes the dot's area, not its radius, follow the density. In a 10
            // pixel cell, density 0.25 gives a radius of 2.95 and density 1 gives 5.9, which
            // passes the cell's sides but not its corners, about 7.07 away.
            float radius = cellPx * 0.5f * std::sqrt(lastD) * 1.18f;
            float d2 = du * du + dv * dv;
            // Rejects pixels beyond the soft rim by squared distance, which saves the square root
            // below. Inside it, coverage falls from 1 to 0 over one pixel and is 0.5 exactly on
            // the radius.
            if (d2 > (radius + 0.5f) * (radius + 0.5f)) continue;
            float a = mathf::Clamp01(radius - std::sqrt(d2) + 0.5f);
            BlendPixel(pix + static_cast<size_t>((y * tw + x) * 4), ink, ink.a * a * cover);
        }
    }
}

void Canvas::HalftoneRect(Rect r, Color ink, float cell, float angle, const std::function<float(Vec2)>& density) {
    Halftone({RectPolygon(r)}, ink, cell, angle, density);
}

// ---- shapes --------------------------------------------------------------------------------

Polygon RectPolygon(Rect r) { return {{r.x, r.y}, {r.xMax(), r.y}, {r.xMax(), r.yMax()}, {r.x, r.yMax()}}; }

Polygon EllipsePolygon(Vec2 c, float rx, float ry, int segments) {
    // No scale is known here, so the automatic count uses the radii in whatever units the caller
    // passes; Canvas passes its own count, based on pixels.
    if (segments <= 0) segments = std::clamp(static_cast<int>(std::max(rx, ry) * 0.8f), 16, 160);
    Polygon p;
    p.reserve(static_cast<size_t>(segments));
    for (int i = 0; i < segments; ++i) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        p.push_back({c.x + std::cos(a) * rx, c.y + std::sin(a) * ry});
    }
    return p;
}

Polygon SegmentPolygon(Vec2 a, Vec2 b, float width) {
    Vec2 d = b - a;
    float l = d.Length();
    // Too short to have a direction, so dividing by l is avoided. Rasterize skips the empty
    // result, as it does any polygon with fewer than three points.
    if (l < 1e-5f) return {};
    Vec2 n{-d.y / l * width * 0.5f, d.x / l * width * 0.5f};
    return {a + n, b + n, b - n, a - n};
}

Polygon StarPolygon(Vec2 c, float inner, float outer, int points, uint32_t seed) {
    Polygon p;
    // The generator is local and starts from the seed alone, so equal arguments give the same
    // star. Each vertex draws its angle first and its radius second; changing that order changes
    // the shapes.
    uint32_t s = seed * 2654435761u + 12345u;
    auto rnd = [&] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s & 0xFFFF) / 65535.0f;
    };
    for (int i = 0; i < points * 2; ++i) {
        float a = kPi * static_cast<float>(i) / static_cast<float>(points) + (rnd() - 0.5f) * 0.25f;
        // Even vertices are tips at 0.75 to 1 times outer, odd ones are notches at 0.85 to 1.15
        // times inner. Five points make ten vertices about 36 degrees apart.
        float r = (i % 2 == 0) ? outer * (0.75f + 0.25f * rnd()) : inner * (0.85f + 0.3f * rnd());
        p.push_back({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
    }
    return p;
}

// Runs a Catmull-Rom curve through the control points, with indices wrapping so that the loop
// closes. At k = 0 the formula gives p1 itself, so control points are kept, and t = 1 is left to
// the next segment to avoid duplicates. The result has n * steps points.
Polygon SmoothClosed(const Polygon& ctrl, int steps) {
    Polygon out;
    size_t n = ctrl.size();
    if (n < 3) return ctrl;
    for (size_t i = 0; i < n; ++i) {
        Vec2 p0 = ctrl[(i + n - 1) % n], p1 = ctrl[i], p2 = ctrl[(i + 1) % n], p3 = ctrl[(i + 2) % n];
        for (int k = 0; k < steps; ++k) {
            float t = static_cast<float>(k) / static_cast<float>(steps), t2 = t * t, t3 = t2 * t;
            auto f = [&](float a, float b, float c, float d) {
                return 0.5f * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
            };
            out.push_back({f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y)});
        }
    }
    return out;
}

Polygon Translate(Polygon p, Vec2 d) {
    for (Vec2& v : p) v += d;
    return p;
}

Polygon ScaleAbout(Polygon p, Vec2 o, Vec2 s) {
    // The point o stays fixed: with o at 10 and a scale of 2, 13 moves to 16. A negative scale on
    // one axis mirrors the shape and reverses its turn, which Rasterize evens out.
    for (Vec2& v : p) v = {o.x + (v.x - o.x) * s.x, o.y + (v.y - o.y) * s.y};
    return p;
}

}  // namespace wt::raster
