/*
 * Builds one square city cell as three batched meshes (ground, solids, glowing parts) plus
 * colliders, loose props, lamp positions and lane spots. BuildBlock clamps the parameters, then a
 * single-use builder lays roads, pavements, the lot and the street furniture in that order. All
 * these steps draw from one seeded random stream, so equal parameters give an equal block and an
 * added or dropped draw changes what is built after it. Sizes run outwards from the cell centre:
 * lot half, kerb half, cell half. The cell owns the near half of its surrounding roads, and the
 * far half too where an edge lies on the city's rim.
 */
#include "game/world/city_builder.h"

#include <algorithm>
#include <cmath>

#include "game/world/hillside_lot.h"

namespace game::world {

using namespace wt;

namespace {

// Small, fast and the same everywhere: the block's look must not depend on the game's seed.
struct Rng {
    uint64_t s;
    // Multiplying by an odd constant spreads neighbouring seeds far apart, and the added constant
    // keeps seed 0 from starting at state 0.
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    // A SplitMix64 step: the state moves on by a fixed odd constant and the shifts and
    // multiplications scramble a copy of it. The state itself is never scrambled, so the stream
    // cannot get stuck on a value.
    uint64_t Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 24 bits, which a float holds exactly, and divides by 2^24. The result lies in
    // [0, 1): 1 is never returned, so Chance(1) always succeeds and Chance(0) never does.
    float F() { return static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24); }
    // Plain interpolation, so a > b also works and yields values between the two.
    float R(float a, float b) { return a + (b - a) * F(); }
    // Both ends are included: I(0, 3) gives 0, 1, 2 or 3. When b <= a it returns a without
    // drawing, so the stream does not advance in that case.
    int I(int a, int b) { return b <= a ? a : a + static_cast<int>(Next() % static_cast<uint64_t>(b - a + 1)); }
    bool Chance(float p) { return F() < p; }
    template <class T, size_t N>
    const T& Pick(const T (&arr)[N]) { return arr[Next() % N]; }
};

// Turns an axis direction into a positive size mask. Box sizes are built as Abs(direction) *
// length, which only gives the right box for directions along the world axes.
Vec3 Abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// ---- palette ---------------------------------------------------------------------------------

constexpr Color kAsphalt{0.16f, 0.16f, 0.18f};
constexpr Color kYellowLine{0.85f, 0.68f, 0.2f};
constexpr Color kWhiteLine{0.8f, 0.8f, 0.78f};
constexpr Color kPavement{0.36f, 0.35f, 0.36f};
constexpr Color kPavementSeam{0.27f, 0.27f, 0.28f};
constexpr Color kKerb{0.55f, 0.54f, 0.52f};
constexpr Color kLotGround{0.2f, 0.19f, 0.2f};
constexpr Color kGrass{0.1f, 0.2f, 0.09f};
constexpr Color kPath{0.4f, 0.36f, 0.3f};
constexpr Color kMetal{0.16f, 0.17f, 0.19f};
constexpr Color kConcrete{0.42f, 0.42f, 0.43f};
constexpr Color kTrunk{0.22f, 0.15f, 0.1f};
// Some palette arrays are also indexed directly: the skips use kLeaves[2], the clock tower
// kFacades[2] and kRoofTiles[2], the compound wall kIndustrialFacades[3]. Reordering or shortening
// an array therefore changes fixed objects as well as the random picks.
constexpr Color kLeaves[] = {{0.1f, 0.26f, 0.11f}, {0.13f, 0.3f, 0.1f}, {0.08f, 0.22f, 0.13f}};
constexpr Color kFacades[] = {
    {0.45f, 0.24f, 0.18f},  // brick
    {0.5f, 0.5f, 0.52f},    // concrete
    {0.58f, 0.5f, 0.4f},    // sandstone
    {0.32f, 0.38f, 0.48f},  // blue-grey panels
    {0.25f, 0.4f, 0.4f},    // teal
    {0.3f, 0.28f, 0.32f},   // dark stone
    {0.55f, 0.42f, 0.3f},   // ochre
};
constexpr Color kLitWindows[] = {
    {1.0f, 0.82f, 0.48f}, {1.0f, 0.72f, 0.36f}, {0.95f, 0.9f, 0.7f},  {1.0f, 0.62f, 0.3f},
    {0.98f, 0.86f, 0.62f}, {1.0f, 0.78f, 0.55f}, {0.72f, 0.85f, 1.0f}, {0.55f, 0.66f, 1.0f},
};
constexpr Color kShopLight[] = {{1.0f, 0.86f, 0.6f}, {0.95f, 0.95f, 0.85f}, {1.0f, 0.7f, 0.45f}, {0.8f, 0.9f, 1.0f}};
constexpr Color kDarkWindow{0.05f, 0.06f, 0.09f};
constexpr Color kNeon[] = {{1.0f, 0.2f, 0.55f}, {0.2f, 0.9f, 1.0f}, {0.4f, 1.0f, 0.35f},
                           {1.0f, 0.55f, 0.1f}, {0.75f, 0.35f, 1.0f}, {1.0f, 0.9f, 0.25f}};
constexpr Color kCarPaint[] = {{0.5f, 0.08f, 0.07f}, {0.1f, 0.18f, 0.4f}, {0.55f, 0.55f, 0.57f},
                               {0.08f, 0.08f, 0.09f}, {0.6f, 0.5f, 0.15f}, {0.12f, 0.3f, 0.18f}};
constexpr Color kLampGlow{1.0f, 0.86f, 0.58f};
// District looks.
constexpr Color kHarbourFacades[] = {
    {0.3f, 0.38f, 0.42f}, {0.42f, 0.44f, 0.44f}, {0.24f, 0.32f, 0.36f}, {0.48f, 0.36f, 0.3f}, {0.36f, 0.42f, 0.36f}};
constexpr Color kOldTownFacades[] = {
    {0.7f, 0.56f, 0.38f}, {0.66f, 0.44f, 0.38f}, {0.74f, 0.68f, 0.56f}, {0.58f, 0.5f, 0.62f}, {0.52f, 0.6f, 0.5f}};
constexpr Color kIndustrialFacades[] = {
    {0.34f, 0.18f, 0.13f}, {0.26f, 0.24f, 0.22f}, {0.4f, 0.26f, 0.18f}, {0.3f, 0.3f, 0.32f}, {0.22f, 0.17f, 0.14f}};
constexpr Color kRoofTiles[] = {{0.42f, 0.16f, 0.1f}, {0.34f, 0.14f, 0.1f}, {0.25f, 0.22f, 0.24f}};
constexpr Color kContainers[] = {{0.62f, 0.16f, 0.1f}, {0.12f, 0.3f, 0.52f}, {0.16f, 0.42f, 0.22f},
                                 {0.7f, 0.5f, 0.12f}, {0.45f, 0.45f, 0.47f}, {0.55f, 0.28f, 0.1f}};
constexpr Color kCraneYellow{0.78f, 0.56f, 0.1f};
constexpr Color kQuay{0.33f, 0.32f, 0.3f};
constexpr Color kWater{0.04f, 0.11f, 0.14f};
constexpr Color kWaterGlint{0.1f, 0.22f, 0.28f};
constexpr Color kQuayWall{0.22f, 0.2f, 0.19f};
constexpr Color kCobble{0.3f, 0.27f, 0.25f};
constexpr Color kGravel{0.24f, 0.22f, 0.2f};
constexpr Color kRail{0.5f, 0.48f, 0.46f};
constexpr Color kSleeper{0.18f, 0.13f, 0.1f};
constexpr Color kFurnace{1.0f, 0.45f, 0.08f};
constexpr Color kWarnRed{1.0f, 0.1f, 0.08f};
constexpr Color kAwnings[] = {{0.7f, 0.15f, 0.12f}, {0.15f, 0.4f, 0.6f}, {0.75f, 0.6f, 0.15f}, {0.2f, 0.5f, 0.25f}};

// Scales the colour and leaves alpha alone. Factors above 1 brighten, and nothing is clamped here.
Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// ---- mesh batching ---------------------------------------------------------------------------

// Appends faces straight into one mesh (one sub-mesh), bounds computed once at the end.
struct Batch {
    Mesh& m;
    explicit Batch(Mesh& mesh) : m(mesh) {
        // Sub-mesh 0 must exist before the first face is added: Quad4 and the prop bookkeeping
        // index it without checking.
        if (m.subMeshes.empty()) m.subMeshes.emplace_back();
    }
    // Adds a fresh vertex and returns its index. Vertices are not shared between faces, because
    // each face needs its own flat normal and colour.
    uint32_t V(Vec3 p, Vec3 n, Color c) {
        m.positions.push_back(p);
        m.normals.push_back(n);
        m.colors.push_back(c);
        return static_cast<uint32_t>(m.positions.size() - 1);
    }
    // Four corners in order around the quad; the front faces n.
    void Quad4(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, Color col) {
        // Only a, b and c decide the winding, so these three must not lie on one line. d may
        // coincide with c, which leaves the second triangle empty; the roof gables use that to
        // draw a triangle.
        uint32_t i0 = V(a, n, col), i1 = V(b, n, col), i2 = V(c, n, col), i3 = V(d, n, col);
        auto& t = m.subMeshes[0];
        // Front faces are clockwise seen from outside: Cross(b - a, c - a) points along n.
        if (Dot(Cross(b - a, c - a), n) >= 0) t.insert(t.end(), {i0, i1, i2, i0, i2, i3});
        else t.insert(t.end(), {i0, i2, i1, i0, i3, i2});
    }
    // A rectangle facing n with v as its up direction.
    void Quad(Vec3 center, Vec3 n, Vec3 v, float halfU, float halfV, Color col) {
        // n and v must be unit vectors at right angles, otherwise u is not a unit vector and the
        // width comes out wrong. The sign of u does not matter, since Quad4 corrects the winding
        // from n.
        Vec3 u = Cross(n, v);
        Quad4(center - u * halfU - v * halfV, center - u * halfU + v * halfV, center + u * halfU + v * halfV,
              center + u * halfU - v * halfV, n, col);
    }
    // A horizontal rectangle facing up.
    void Flat(float x0, float z0, float x1, float z1, float y, Color col) {
        // Sorting the corners lets callers pass any two opposite ones. Strip depends on this,
        // because an edge's own axes may point along negative x or z.
        if (x1 < x0) std::swap(x0, x1);
        if (z1 < z0) std::swap(z0, z1);
        Quad4({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, Vec3::Up(), col);
    }
    // An axis-aligned box without its bottom face (nothing looks at it).
    void Box(Vec3 c, Vec3 size, Color top, Color sides) {
        // Box only draws. Whatever should stop a car or a walker needs its own Collide call beside
        // it.
        Vec3 h = size * 0.5f;
        Quad({c.x, c.y + h.y, c.z}, Vec3::Up(), Vec3::Forward(), h.x, h.z, top);
        Quad({c.x, c.y, c.z - h.z}, Vec3::Back(), Vec3::Up(), h.x, h.y, sides);
        Quad({c.x, c.y, c.z + h.z}, Vec3::Forward(), Vec3::Up(), h.x, h.y, sides);
        Quad({c.x + h.x, c.y, c.z}, Vec3::Right(), Vec3::Up(), h.z, h.y, sides);
        Quad({c.x - h.x, c.y, c.z}, Vec3::Left(), Vec3::Up(), h.z, h.y, sides);
    }
    void Box(Vec3 c, Vec3 size, Color col) { Box(c, size, col, col); }
    // With the bottom face too: lights seen from below.
    void FullBox(Vec3 c, Vec3 size, Color col) {
        Box(c, size, col, col);
        Vec3 h = size * 0.5f;
        Quad({c.x, c.y - h.y, c.z}, Vec3::Down(), Vec3::Back(), h.x, h.z, col);
    }
    // A box turned about Y (tree crowns), all faces.
    void YawBox(Vec3 c, Vec3 size, float yaw, Color col) {
        // Rotating the right and forward axes gives the four side normals, and the sides are then
        // placed half a size out along them. The underside is darkened to 0.7 because the crowns
        // are seen from below.
        Quat q = Quat::AngleAxis(yaw, Vec3::Up());
        Vec3 h = size * 0.5f;
        Vec3 ax = q * Vec3::Right(), az = q * Vec3::Forward();
        Quad(c + Vec3::Up() * h.y, Vec3::Up(), az, h.x, h.z, col);
        Quad(c - Vec3::Up() * h.y, Vec3::Down(), -az, h.x, h.z, Shade(col, 0.7f));
        Quad(c - az * h.z, -az, Vec3::Up(), h.x, h.y, col);
        Quad(c + az * h.z, az, Vec3::Up(), h.x, h.y, col);
        Quad(c + ax * h.x, ax, Vec3::Up(), h.z, h.y, col);
        Quad(c - ax * h.x, -ax, Vec3::Up(), h.z, h.y, col);
    }
};

// ---- the cell's edges ------------------------------------------------------------------------

// A road edge of the cell: points are `along` t from its middle and `in` d towards the centre
// (d < 0 is beyond the edge, the far half of the road).
struct Edge {
    Vec3 c, along, in;
    bool outer = false;
    float extNeg = 0, extPos = 0;  // how far the rim strips run past the cell's corners
    // In a 64 m cell with a 14 m road, d = 0 is the road's centre line, d = 7 the near kerb and d
    // = -7 the far one.
    Vec3 At(float t, float d, float y = 0) const { return c + along * t + in * d + Vec3{0, y, 0}; }
    // Converts a size given along and across the edge into a world-axis size, so the same
    // furniture code serves edges running along x and along z.
    Vec3 Size(float sAlong, float sIn, float h) const { return Abs(along) * sAlong + Abs(in) * sIn + Vec3{0, h, 0}; }
};

constexpr float kCompoundGateHalf = 5.5f;  // half the gap in the compound's south wall

// Whether street furniture or a parked car at `at` would stand in a way into the lot: the hill's
// or the compound's gateway (the gap and a little either side, over the pavement and the near lane).
bool KeepsClear(const BlockParams& p, Vec3 at) {
    // The gateway is in the south wall, so the zone reaches from just inside the lot to 1 m past
    // the cell's edge. With a 64 m cell and a lot half of 21 that is |x| < 8 and z between -33 and
    // -20.5.
    if (p.lot == LotKind::Compound)
        return std::fabs(at.x) < kCompoundGateHalf + 2.5f && at.z < -LotHalf(p) + 0.5f && at.z > -(p.size * 0.5f) - 1;
    return HillsideKeepsClear(p, at);
}

// Holds the state of one build. Build moves the result out at the end, so a builder serves for one
// block only.
struct Builder {
    BlockParams p;
    Rng rng;
    Block out;
    // The batches keep references into `out`, which is why `out` is declared before them: members
    // are initialised in declaration order. A copied builder would go on writing into the meshes
    // of the one it was copied from.
    Batch ground, solids, glow;
    float H, K, L;  // cell half, kerb half, lot half
    Edge edges[4];

    explicit Builder(const BlockParams& params)
        : p(params), rng(params.seed), ground(out.ground), solids(out.solids), glow(out.glow) {
        H = p.size * 0.5f;
        K = KerbHalf(p);
        L = LotHalf(p);
        bool outer[4] = {p.outerNorth, p.outerSouth, p.outerEast, p.outerWest};
        // The order north, south, east, west is relied on elsewhere: Drowned and WaterEdges take
        // index 2 as east and 3 as west. The directions run clockwise seen from above (+z is
        // north), so the positive end of one edge is the negative end of the next.
        const Vec3 along[4] = {Vec3::Right(), Vec3::Left(), Vec3::Back(), Vec3::Forward()};
        const Vec3 in[4] = {Vec3::Back(), Vec3::Forward(), Vec3::Left(), Vec3::Right()};
        for (int i = 0; i < 4; ++i) {
            edges[i].in = in[i];
            edges[i].along = along[i];
            // `in` points at the centre, so the edge's middle lies H the opposite way: north has
            // in = Back and sits at +z.
            edges[i].c = -in[i] * H;
            edges[i].outer = outer[i];
        }
        // Along each edge the rim strips run on over a corner whose other edge is on the rim too.
        float ext = RimDepth();
        // Finds the edge whose outward side faces dir and reports whether it is on the rim. For
        // the north edge, along is Right, which matches the outward side of the east edge, so
        // extPos follows p.outerEast.
        auto outerAt = [&](Vec3 dir) {
            for (int i = 0; i < 4; ++i)
                if (Dot(-edges[i].in, dir) > 0.5f) return edges[i].outer;
            return false;
        };
        for (Edge& e : edges) {
            e.extPos = outerAt(e.along) ? ext : 0;
            e.extNeg = outerAt(-e.along) ? ext : 0;
        }
        WaterRect w = WaterArea(p);
        water = {w.x0, w.z0, w.x1, w.z1};
    }

    // Distance from the cell's edge to the outside of the rim wall: half the road, the far
    // pavement and the 0.6 m wall. A 14 m road with 4 m pavements gives 7 + 4 + 0.6 = 11.6 m. The
    // wall thickness in Pavements has to agree with the 0.6.
    float RimDepth() const { return p.roadWidth * 0.5f + p.pavementWidth + 0.6f; }

    // ---- water ----
    struct Rect {
        float x0, z0, x1, z1;
    };
    // The initial value has no width, which HasWater reads as a lot without water.
    Rect water{0, 0, 0, 0};
    bool HasWater() const { return water.x0 < water.x1; }
    // An edge whose road the river takes (east or west of a water lot without a bridge there).
    bool Drowned(int ei) const { return HasWater() && ((ei == 2 && !p.bridgeEast) || (ei == 3 && !p.bridgeWest)); }
    // A rectangle less another: up to four pieces, none empty.
    static std::vector<Rect> Minus(Rect a, Rect b) {
        // Rectangles that merely touch do not count as overlapping, and an empty b takes nothing
        // away; in both cases a comes back whole.
        if (b.x0 >= b.x1 || b.x1 <= a.x0 || b.x0 >= a.x1 || b.z1 <= a.z0 || b.z0 >= a.z1) return {a};
        // Clips b to a first, so the pieces cannot reach outside a.
        b = {std::max(a.x0, b.x0), std::max(a.z0, b.z0), std::min(a.x1, b.x1), std::min(a.z1, b.z1)};
        std::vector<Rect> out;
        // The north and south pieces take the full width and the west and east ones only fill the
        // band between them, so the pieces do not overlap. For a 64 m water cell without bridges,
        // -32..32 less a basin of x -32..32, z -21..21 leaves two strips, z 21..32 and -32..-21.
        if (b.z1 < a.z1) out.push_back({a.x0, b.z1, a.x1, a.z1});
        if (b.z0 > a.z0) out.push_back({a.x0, a.z0, a.x1, b.z0});
        if (b.x0 > a.x0) out.push_back({a.x0, b.z0, b.x0, b.z1});
        if (b.x1 < a.x1) out.push_back({b.x1, b.z0, a.x1, b.z1});
        return out;
    }
    Color LotColor() const {
        switch (p.lot) {
            case LotKind::Park: return kGrass;
            case LotKind::Square: return kCobble;
            case LotKind::Docks:
            case LotKind::Lighthouse:
            case LotKind::Compound: return kQuay;
            case LotKind::RailYard:
            case LotKind::Foundry: return kGravel;
            default: return kLotGround;
        }
    }
    // The basin: a bed below the street, the water surface, quay walls down to it.
    void Basin() {
        const Rect& w = water;
        // The collider's top face lies at kWaterBed while the surface is drawn at kWaterLevel, so
        // something that falls in sinks through the drawn water down to the bed.
        Collide({(w.x0 + w.x1) * 0.5f, kWaterBed - 0.5f, (w.z0 + w.z1) * 0.5f}, {w.x1 - w.x0, 1, w.z1 - w.z0},
                ShapeKind::Water);
        ground.Flat(w.x0, w.z0, w.x1, w.z1, kWaterLevel, kWater);
        // Faint ripples catch the lamps' light.
        for (float z = w.z0 + 3; z < w.z1 - 2; z += 5.5f) {
            float x = w.x0 + rng.R(1, 6);
            // Stopping 4 m before the end leaves more than 3 m for the last ripple once the 1 m
            // margin is taken off, so the shortened length stays positive.
            while (x < w.x1 - 4) {
                float len = std::min(rng.R(2, 6), w.x1 - 1 - x);
                ground.Flat(x, z, x + len, z + 0.25f, kWaterLevel + 0.01f, kWaterGlint);
                x += len + rng.R(4, 10);
            }
        }
        // The quay walls run from the kerb top down to the water surface; `my` is the middle of
        // that height, since Quad takes a centre and half sizes.
        const float top = p.kerbHeight, depth = top - kWaterLevel;
        const float my = (top + kWaterLevel) * 0.5f;
        // Only the walls that stand at a kerb; where the river runs on into the next lot, none.
        if (w.z1 <= H - 0.01f) ground.Quad({(w.x0 + w.x1) * 0.5f, my, w.z1}, Vec3::Back(), Vec3::Up(), (w.x1 - w.x0) * 0.5f, depth * 0.5f, kQuayWall);
        if (w.z0 >= -H + 0.01f) ground.Quad({(w.x0 + w.x1) * 0.5f, my, w.z0}, Vec3::Forward(), Vec3::Up(), (w.x1 - w.x0) * 0.5f, depth * 0.5f, kQuayWall);
        if (w.x1 <= H - 0.01f) ground.Quad({w.x1, my, (w.z0 + w.z1) * 0.5f}, Vec3::Left(), Vec3::Up(), (w.z1 - w.z0) * 0.5f, depth * 0.5f, kQuayWall);
        if (w.x0 >= -H + 0.01f) ground.Quad({w.x0, my, (w.z0 + w.z1) * 0.5f}, Vec3::Right(), Vec3::Up(), (w.z1 - w.z0) * 0.5f, depth * 0.5f, kQuayWall);
    }

    void Collide(Vec3 center, Vec3 size, ShapeKind kind) {
        // While a prop is being built its box goes into the prop instead of the block's list.
        // There is room for one box, so a second call would replace the first, and the shape kind
        // is not kept. The centre stays in cell coordinates until PropEnd.
        if (prop_) {  // the box of the prop being built
            prop_->colliderCenter = center;
            prop_->colliderSize = size;
            return;
        }
        out.colliders.push_back({center, size, kind});
    }

    // Everything drawn between PropBegin and PropEnd belongs to one prop: it stays in the
    // batches and is copied into the prop's own mesh, relative to its base.
    struct PropMark {
        // Sizes of the batches when the prop began: solid vertices, solid indices, then the same
        // two for glow. Whatever lies past them at PropEnd belongs to the prop.
        size_t sv, si, gv, gi;
    };
    // Set only between PropBegin and PropEnd. There is one slot, so props cannot be nested.
    Prop* prop_ = nullptr;
    Prop building_;
    PropMark PropBegin() {
        // Starts from a fresh Prop because the last one was moved away in PropEnd. Code must not
        // return between PropBegin and PropEnd, or later colliders would land in the unfinished
        // prop; the KeepsClear tests therefore come before PropBegin.
        building_ = Prop{};
        prop_ = &building_;
        return {out.solids.positions.size(), out.solids.subMeshes[0].size(), out.glow.positions.size(),
                out.glow.subMeshes[0].size()};
    }
    void PropEnd(const PropMark& m, PropKind kind, Vec3 base) {
        prop_ = nullptr;
        Prop& pr = building_;
        pr.kind = kind;
        pr.base = base;
        // The collider becomes relative to the base, like the mesh vertices copied below.
        pr.colliderCenter = pr.colliderCenter - base;
        // First and count are index ranges in the shared batches, not vertex ranges. They record
        // which triangles of the block's meshes draw this prop.
        pr.solidsFirst = static_cast<uint32_t>(m.si);
        pr.solidsCount = static_cast<uint32_t>(out.solids.subMeshes[0].size() - m.si);
        pr.glowFirst = static_cast<uint32_t>(m.gi);
        pr.glowCount = static_cast<uint32_t>(out.glow.subMeshes[0].size() - m.gi);
        Mesh& mesh = pr.mesh;
        mesh.name = PropName(kind);
        // Sub-mesh 0 holds the solid part and 1 the glowing part. Both exist even for a prop
        // without lights, such as a bench, whose second one stays empty.
        mesh.subMeshes.resize(2);
        auto copy = [&](const Mesh& from, size_t v0, size_t i0, std::vector<uint32_t>& into) {
            // Indices must be rebased to the prop's own vertex list. If the glow vertices began at
            // 400 in the batch and 48 solid vertices have already been copied, batch index 402
            // becomes 402 - 400 + 48 = 50.
            const auto offset = static_cast<uint32_t>(mesh.positions.size());
            for (size_t v = v0; v < from.positions.size(); ++v) {
                mesh.positions.push_back(from.positions[v] - base);
                mesh.normals.push_back(from.normals[v]);
                mesh.colors.push_back(from.colors[v]);
            }
            for (size_t i = i0; i < from.subMeshes[0].size(); ++i)
                into.push_back(from.subMeshes[0][i] - static_cast<uint32_t>(v0) + offset);
        };
        copy(out.solids, m.sv, m.si, mesh.subMeshes[0]);
        copy(out.glow, m.gv, m.gi, mesh.subMeshes[1]);
        mesh.RecalculateBounds();
        mesh.MarkChanged();
        out.props.push_back(std::move(pr));
    }

    // A strip on the road surface in an edge's frame.
    void Strip(const Edge& e, float t0, float t1, float d0, float d1, float y, Color c) {
        // Two opposite corners are enough because edges are parallel to the world axes; Flat puts
        // them in order.
        Vec3 a = e.At(t0, d0), b = e.At(t1, d1);
        ground.Flat(a.x, a.z, b.x, b.z, y, c);
    }

    // ---- roads ----
    void Roads() {
        // On the rim the surface reaches out under the far pavement to the outside of the wall. On
        // the other sides it stops at the cell's edge, where the neighbour's half begins.
        float xMin = -H - (p.outerWest ? RimDepth() : 0), xMax = H + (p.outerEast ? RimDepth() : 0);
        float zMin = -H - (p.outerSouth ? RimDepth() : 0), zMax = H + (p.outerNorth ? RimDepth() : 0);
        // The road surface is the cell less the water basin, if there is one.
        for (const Rect& r : Minus({xMin, zMin, xMax, zMax}, water)) {
            ground.Flat(r.x0, r.z0, r.x1, r.z1, 0, kAsphalt);
            // One metre thick with the centre at -0.5, so the top of the collider is exactly at
            // street level, y = 0.
            Collide({(r.x0 + r.x1) * 0.5f, -0.5f, (r.z0 + r.z1) * 0.5f}, {r.x1 - r.x0, 1, r.z1 - r.z0}, ShapeKind::Ground);
        }
        if (HasWater()) Basin();

        // With a 14 m road R2 is 7 and `lane` 3.5: each direction has two lanes of 3.5 m, and
        // `lane` is the line between them.
        const float R2 = p.roadWidth * 0.5f, lane = p.roadWidth * 0.25f;
        // Paint lies a little above the asphalt, since two faces at the same height would flicker.
        const float y = 0.012f;
        // Going outwards with K = 25: the lengthwise lines end at 20.5, the stop line covers 20.8
        // to 21.2 and the crossing 21.5 to 24.4. These offsets belong together, so moving one may
        // make the markings run into each other.
        const float mark = K - 4.5f;  // markings stop before the crossings
        for (int ei = 0; ei < 4; ++ei) {
            const Edge& e = edges[ei];
            // Only the east and west roads can be taken by the river, so the north and south ones
            // keep their markings in any cell.
            if (Drowned(ei)) continue;
            for (int side = 0; side < (e.outer ? 2 : 1); ++side) {
                float s = side == 0 ? 1.0f : -1.0f;  // the near half, then the far half on the rim
                // Double yellow centre line: each cell paints its own half.
                Strip(e, -mark, mark, s * 0.08f, s * 0.2f, y, kYellowLine);
                // Dashed line between the two lanes of a direction.
                for (float t = -mark; t + 3 <= mark; t += 7) Strip(e, t, t + 3, s * (lane - 0.07f), s * (lane + 0.07f), y, kWhiteLine);
                // Solid edge line by the kerb.
                Strip(e, -mark, mark, s * (R2 - 0.45f), s * (R2 - 0.33f), y, kWhiteLine);
                // Zebra crossings at both ends, before the intersections.
                for (float end : {-1.0f, 1.0f}) {
                    float t0 = end * (K - 3.5f), t1 = end * (K - 0.6f);
                    // Half-metre stripes every metre, ending 0.2 m short of the kerb. For a half
                    // road of 7 m they start at 0.5, 1.5 and so on to 5.5, six in all; one at 6.5
                    // would end at 7.0, past the limit of 6.8.
                    for (float d = 0.5f; d + 0.5f <= R2 - 0.2f; d += 1.0f) Strip(e, t0, t1, s * d, s * (d + 0.5f), y, kWhiteLine);
                    // Stop line across the lanes that approach this crossing.
                    float ts = end * (K - 4.0f);
                    Strip(e, ts - 0.2f, ts + 0.2f, s * 0.3f, s * (R2 - 0.3f), y, kWhiteLine);
                }
            }
        }
    }

    // ---- pavements ----
    void Pavements() {
        const float kh = p.kerbHeight;
        // The slab covers the lot as well as the pavement, so buildings and lot surfaces stand at
        // kerb height. In a water cell the basin is cut out of it, leaving the strips beside the
        // quays.
        for (const Rect& r : Minus({-K, -K, K, K}, water)) {
            Vec3 c{(r.x0 + r.x1) * 0.5f, kh * 0.5f, (r.z0 + r.z1) * 0.5f}, sz{r.x1 - r.x0, kh, r.z1 - r.z0};
            ground.Box(c, sz, kPavement, kKerb);
            Collide(c, sz, ShapeKind::Pavement);
        }
        // Flat layers are stacked by small steps to keep them from flickering: kerb stones and
        // seams at +0.004, the lot surface at +0.005, then lot patterns such as cobble joints at
        // +0.008 and park paths or sleepers at +0.01.
        const float y = kh + 0.004f;
        for (int ei = 0; ei < 4; ++ei) {
            const Edge& e = edges[ei];
            if (Drowned(ei)) continue;
            // Kerb stones along the top edge.
            Strip(e, -K, K, p.roadWidth * 0.5f, p.roadWidth * 0.5f + 0.3f, y, kKerb);
            // Paving seams every two metres.
            for (float t = -K + 2; t < K - 1; t += 2)
                Strip(e, t - 0.04f, t + 0.04f, p.roadWidth * 0.5f + 0.3f, p.roadWidth * 0.5f + p.pavementWidth, y, kPavementSeam);
        }
        // The basin spans at least the whole lot, so a water cell has no lot surface to draw.
        if (!HasWater()) ground.Flat(-L, -L, L, L, y + 0.001f, LotColor());

        // The rim: the far pavement and a wall, then the skyline.
        for (const Edge& e : edges) {
            if (!e.outer) continue;
            // The strips run on past a corner only where the neighbouring edge is on the rim too,
            // which closes the outer corner.
            const float t0 = -H - e.extNeg, t1 = H + e.extPos;
            // For a 14 m road and 4 m pavements the far pavement covers d = -7 to -11. The wall is
            // centred on -11.3 and ends at -11.6, which is -RimDepth().
            const float d0 = -(p.roadWidth * 0.5f), d1 = d0 - p.pavementWidth;
            Vec3 mid = e.At((t0 + t1) * 0.5f, (d0 + d1) * 0.5f, kh * 0.5f);
            Vec3 size = e.Size(t1 - t0, p.pavementWidth, kh);
            ground.Box(mid, size, kPavement, kKerb);
            Collide(mid, size, ShapeKind::Pavement);
            Strip(e, t0, t1, d0 - 0.3f, d0, y, kKerb);
            Vec3 wall = e.At((t0 + t1) * 0.5f, d1 - 0.3f, 0.75f);
            Vec3 wsize = e.Size(t1 - t0, 0.6f, 1.5f);
            solids.Box(wall, wsize, Shade(kConcrete, 1.1f), kConcrete);
            Collide(wall, wsize, ShapeKind::Wall);
            Skyline(e, d1 - 3.5f);
        }
    }

    // Tall buildings beyond the rim wall: seen from the city, never reached.
    void Skyline(const Edge& e, float dFront) {
        // At a rim corner the skyline runs on over the corner at the edge's positive end and
        // starts early enough at its negative end to meet that corner's building, so each corner
        // is closed once and nothing overlaps.
        const float end = H + (e.extPos > 0 ? RimDepth() + 3.5f + 16 : 0);
        // With a 64 m cell and both neighbours on the rim, t runs from -47.1 to 63.1: 15.1 m past
        // one corner and 31.1 m past the other. The next edge clockwise starts where this one's
        // long end has already filled the corner.
        float t = -H - (e.extNeg > 0 ? RimDepth() + 3.5f : 0);  // up to that corner's building
        while (t < end - 4) {
            // The last building is cut to the space that is left, and the loop stops when less
            // than about 4 m remains, so no slivers appear. No colliders are added, since the rim
            // wall stands in front.
            float w = std::min(rng.R(14, 24), end - t);
            float depth = rng.R(12, 18);
            int floors = rng.I(6, 18);
            // The ground floor is 4 m high and the others 3.2 m, so 6 floors give 20 m. Facade and
            // Building use the same two numbers; if one place changes, the windows no longer match
            // the walls.
            float h = 4 + (floors - 1) * 3.2f;
            Vec3 c = e.At(t + w * 0.5f, dFront - depth * 0.5f, h * 0.5f);
            Color col = Shade(rng.Pick(kFacades), 0.8f);
            solids.Box(c, e.Size(w - 1, depth, h), Shade(col, 0.8f), col);
            // Windows on the faces that can be seen from the city.
            Facade(e.At(t + w * 0.5f, dFront, 0), e.in, w - 1, floors, false);
            // The box is 1 m narrower than its slot, so its end faces sit half a metre inside t
            // and t + w.
            Facade(e.At(t + w - 0.5f, dFront - depth * 0.5f, 0), e.along, depth, floors, false);
            Facade(e.At(t + 0.5f, dFront - depth * 0.5f, 0), -e.along, depth, floors, false);
            t += w;
        }
    }

    // ---- buildings ----
    // Window rows on one face: the base point is the middle of the face at the ground.
    void Facade(Vec3 base, Vec3 n, float width, int floors, bool shops) {
        // n must point out of the wall. u runs sideways along the face, and `off` lifts the panes
        // 4 cm off the wall so that they are not hidden in it.
        const Vec3 up = Vec3::Up();
        const Vec3 u = Cross(n, up);
        const Vec3 off = n * 0.04f;
        // A face 18.6 m wide gets (18.6 - 1) / 3 = 5 columns with a pitch of 3.72 m. Narrow faces
        // keep at least one, which also prevents a division by zero in the next line.
        int cols = std::max(1, static_cast<int>((width - 1.0f) / 3.0f));
        float pitch = width / static_cast<float>(cols);
        float ww = std::min(pitch - 0.8f, rng.R(1.1f, 1.8f));
        // A window starts 0.9 m above its floor and is at most 1.9 m high, so it ends at 2.8 m and
        // stays within the 3.2 m storey.
        float wh = rng.R(1.4f, 1.9f);
        float share = std::clamp(p.litWindows * rng.R(0.6f, 1.4f), 0.0f, 1.0f);
        Color lit = rng.Pick(kLitWindows);
        // Starts at 1 because the ground floor is handled below. A face that is not on the street,
        // or is 6 m wide or less, gets no openings at ground level.
        for (int f = 1; f < floors; ++f) {
            float y = 4.0f + (static_cast<float>(f) - 1) * 3.2f + 0.9f + wh * 0.5f;
            // Whole floors tend to be lit or dark together, as offices and flats are.
            float floorShare = std::clamp(share + rng.R(-0.25f, 0.25f), 0.0f, 1.0f);
            for (int c = 0; c < cols; ++c) {
                float x = -width * 0.5f + pitch * (static_cast<float>(c) + 0.5f);
                Color col = kDarkWindow;
                if (rng.Chance(floorShare)) {
                    // Most lit windows share the face's main colour and about one in five picks
                    // again from the palette, so a front looks varied without turning patchy.
                    col = rng.Chance(0.8f) ? lit : rng.Pick(kLitWindows);
                    col = Shade(col, rng.R(0.65f, 1.0f));
                    col.a = 1;
                }
                glow.Quad(base + u * x + up * y + off, n, up, ww * 0.5f, wh * 0.5f, col);
            }
        }
        // Ground floor: shop windows and a sign on street sides, small windows elsewhere.
        if (shops && width > 6) {
            // A closed shop keeps its panes but shows them dark, and draws no light colour from
            // the stream.
            bool open = rng.Chance(0.7f);
            Color shop = open ? Shade(rng.Pick(kShopLight), rng.R(0.55f, 0.8f)) : kDarkWindow;
            shop.a = 1;
            // A width of 18.6 m gives 16.6 / 4.5 = 3 panes. One metre stays free at either end of
            // the front.
            int panes = std::max(1, static_cast<int>((width - 2) / 4.5f));
            float pw = (width - 2) / static_cast<float>(panes);
            for (int i = 0; i < panes; ++i) {
                float x = -width * 0.5f + 1 + pw * (static_cast<float>(i) + 0.5f);
                // The lower part of a shop window shows the dimmer shelves behind it.
                glow.Quad(base + u * x + up * 1.85f + off, n, up, pw * 0.5f - 0.3f, 0.85f, shop);
                // The two parts meet at 1 m: the shelves cover 0.5 to 1.0 m and the bright part
                // 1.0 to 2.7 m. The mullion spans the same 0.5 to 2.7 m in the middle of the pane.
                glow.Quad(base + u * x + up * 0.75f + off, n, up, pw * 0.5f - 0.3f, 0.25f, Shade(shop, 0.55f));
                // Mullions split the glass.
                solids.Box(base + u * x + up * 1.6f + n * 0.06f, Abs(u) * 0.08f + Abs(n) * 0.06f + up * 2.2f, kMetal);
            }
            if (rng.Chance(0.65f)) {
                Color neon = rng.Pick(kNeon);
                float sw = std::min(width - 3, rng.R(4, 9));
                // The sign is at least 3 m shorter than the face, so after the 1 m margins half a
                // metre of play remains to either side and the range cannot turn round.
                float sx = rng.R(-(width - sw) * 0.5f + 1, (width - sw) * 0.5f - 1);
                // The backing plate's front lies 0.11 m from the wall and the sign at 0.12 m, just
                // clear of it.
                glow.Quad(base + u * sx + up * 3.35f + n * 0.12f, n, up, sw * 0.5f, 0.3f, neon);
                solids.Box(base + u * sx + up * 3.35f + n * 0.06f, Abs(u) * (sw + 0.3f) + Abs(n) * 0.1f + up * 0.8f,
                           kMetal, kMetal);
            }
        }
    }

    // Puts one building on a rectangle in cell coordinates. The four flags say which faces look
    // onto a street and so get shops; north is +z. Plots under 4 m in either direction are left
    // empty, before any random number is drawn.
    void Building(float x0, float z0, float x1, float z1, bool streetN, bool streetS, bool streetE, bool streetW) {
        float w = x1 - x0, d = z1 - z0;
        if (w < 4 || d < 4) return;
        int floors = rng.I(p.minFloors, p.maxFloors);
        // Tall towers are rarer than mid-rise blocks.
        if (floors > (p.minFloors + p.maxFloors) / 2 && rng.Chance(0.4f)) floors = rng.I(p.minFloors, floors);
        Color col = FacadeColor();
        Vec3 c{(x0 + x1) * 0.5f, 0, (z0 + z1) * 0.5f};

        // Some taller buildings step back above a podium.
        int podium = floors;
        // At least 6 floors means floors / 2 is 3 or more, so a stepped building has a podium of
        // at least 2 floors and some tower left above it. Without a step, podium stays equal to
        // floors, which is what the later tests compare.
        if (floors >= 6 && w > 12 && d > 12 && rng.Chance(0.45f)) podium = rng.I(2, std::max(2, floors / 2));
        float ph = 4 + static_cast<float>(podium - 1) * 3.2f;
        const float base = p.kerbHeight;
        solids.Box(c + Vec3{0, base + ph * 0.5f, 0}, {w, ph, d}, Shade(col, 0.55f), col);
        // The collider covers the main body up to the podium's roof; the tower above it is only
        // drawn.
        Collide(c + Vec3{0, base + ph * 0.5f, 0}, {w, ph, d}, ShapeKind::Building);
        Vec3 b0 = c + Vec3{0, base, 0};
        Facade(b0 + Vec3{0, 0, d * 0.5f}, Vec3::Forward(), w, podium, streetN);
        Facade(b0 + Vec3{0, 0, -d * 0.5f}, Vec3::Back(), w, podium, streetS);
        Facade(b0 + Vec3{w * 0.5f, 0, 0}, Vec3::Right(), d, podium, streetE);
        Facade(b0 + Vec3{-w * 0.5f, 0, 0}, Vec3::Left(), d, podium, streetW);
        // `top` is the running roof height. For 8 floors on a 3-floor podium and a 0.15 m kerb it
        // is 0.15 + 10.4 = 10.55, and after the tower's 5 * 3.2 = 16 m it is 26.55.
        float top = base + ph;
        float tw = w, td = d;
        if (podium < floors) {
            tw = w * rng.R(0.5f, 0.75f);
            td = d * rng.R(0.5f, 0.75f);
            float th = static_cast<float>(floors - podium) * 3.2f;
            Color tc = rng.Chance(0.5f) ? col : rng.Pick(kFacades);
            // The podium's roof edge must be drawn before `top` moves up to the tower's roof. The
            // call further down then adds the edge of the highest roof.
            Parapet(c + Vec3{0, top, 0}, w, d, col);
            solids.Box(c + Vec3{0, top + th * 0.5f, 0}, {tw, th, td}, Shade(tc, 0.55f), tc);
            TowerWindows(c, top, th, tw, td, floors - podium);
            top += th;
        }
        if (p.district == District::OldTown && podium == floors) {
            PitchedRoof(c + Vec3{0, top, 0}, w, d);
            // Leaves early so that a tiled roof gets neither a flat roof edge nor the boxes and
            // masts below.
            return;
        }
        Parapet(c + Vec3{0, top, 0}, tw, td, col);
        if (p.district == District::Industrial && tw > 8 && td > 8) {
            // Saw-tooth north lights over the workshops.
            for (float z = -td * 0.5f + 2; z < td * 0.5f - 1; z += 3)
                solids.Box(c + Vec3{0, top + 0.7f, z}, {tw - 1, 1.4f, 0.5f}, Shade(kMetal, 1.6f));
        }
        // Roof furniture: a stair house, air conditioners, an aircraft light on tall ones.
        if (tw > 6 && td > 6) {
            // Offsets are a fifth of the roof size at most, so on the smallest roof that
            // qualifies, just over 6 m, the 3 m house reaches 1.2 + 1.5 = 2.7 m from the middle
            // and stays on it. The air conditioners fit in the same way with 0.3.
            solids.Box(c + Vec3{rng.R(-tw, tw) * 0.2f, top + 1.3f, rng.R(-td, td) * 0.2f}, {3, 2.6f, 3},
                       Shade(col, 0.6f), Shade(col, 0.8f));
            int units = rng.I(0, 3);
            for (int i = 0; i < units; ++i)
                solids.Box(c + Vec3{rng.R(-tw, tw) * 0.3f, top + 0.5f, rng.R(-td, td) * 0.3f}, {1.4f, 1.0f, 1.0f}, kMetal,
                           Shade(kConcrete, 0.8f));
        }
        if (floors >= 10) {
            solids.Box(c + Vec3{0, top + 3, 0}, {0.15f, 6, 0.15f}, kMetal);
            glow.FullBox(c + Vec3{0, top + 6.1f, 0}, {0.35f, 0.35f, 0.35f}, {1, 0.1f, 0.08f});
        }
    }

    // Works like the upper rows of Facade, but c must lie at y = 0 because y0 is the height of the
    // tower's foot in cell coordinates. One light colour serves the whole tower, where Facade
    // picks one for each face.
    void TowerWindows(Vec3 c, float y0, float height, float w, float d, int floors) {
        const Vec3 up = Vec3::Up();
        struct Face {
            Vec3 n;
            float width, offset;
        } faces[4] = {{Vec3::Forward(), w, d * 0.5f}, {Vec3::Back(), w, d * 0.5f}, {Vec3::Right(), d, w * 0.5f},
                      {Vec3::Left(), d, w * 0.5f}};
        Color lit = rng.Pick(kLitWindows);
        float share = std::clamp(p.litWindows * rng.R(0.6f, 1.4f), 0.0f, 1.0f);
        for (const Face& f : faces) {
            Vec3 u = Cross(f.n, up);
            int cols = std::max(1, static_cast<int>((f.width - 1.0f) / 2.6f));
            float pitch = f.width / static_cast<float>(cols);
            for (int fl = 0; fl < floors; ++fl) {
                float y = y0 + static_cast<float>(fl) * 3.2f + 1.7f;
                // Building passes a height of 3.2 m per floor, for which the top row fits. The
                // test only cuts rows off if the height is smaller than the floors need.
                if (y + 1 > y0 + height) break;
                float floorShare = std::clamp(share + rng.R(-0.3f, 0.3f), 0.0f, 1.0f);
                for (int k = 0; k < cols; ++k) {
                    float x = -f.width * 0.5f + pitch * (static_cast<float>(k) + 0.5f);
                    Color col = rng.Chance(floorShare) ? Shade(lit, rng.R(0.6f, 1.0f)) : kDarkWindow;
                    col.a = 1;
                    glow.Quad(c + f.n * (f.offset + 0.04f) + u * x + up * y, f.n, up, (pitch - 0.7f) * 0.5f, 0.8f, col);
                }
            }
        }
    }

    void Parapet(Vec3 topCenter, float w, float d, Color col) {
        // The two side pieces are shortened by twice the wall thickness so the corners are not
        // drawn twice. The roof sheet lies 2 cm above the box's top and hides it.
        Color pc = Shade(col, 0.75f);
        const float t = 0.35f, h = 0.7f;
        solids.Box(topCenter + Vec3{0, h * 0.5f, d * 0.5f - t * 0.5f}, {w, h, t}, pc);
        solids.Box(topCenter + Vec3{0, h * 0.5f, -d * 0.5f + t * 0.5f}, {w, h, t}, pc);
        solids.Box(topCenter + Vec3{w * 0.5f - t * 0.5f, h * 0.5f, 0}, {t, h, d - 2 * t}, pc);
        solids.Box(topCenter + Vec3{-w * 0.5f + t * 0.5f, h * 0.5f, 0}, {t, h, d - 2 * t}, pc);
        solids.Flat(topCenter.x - w * 0.5f, topCenter.z - d * 0.5f, topCenter.x + w * 0.5f, topCenter.z + d * 0.5f,
                    topCenter.y + 0.02f, Shade(col, 0.4f));
    }

    Color FacadeColor() {
        switch (p.district) {
            case District::Harbour: return rng.Pick(kHarbourFacades);
            case District::OldTown: return rng.Pick(kOldTownFacades);
            case District::Industrial: return rng.Pick(kIndustrialFacades);
            default: return rng.Pick(kFacades);
        }
    }

    void Lot() {
        switch (p.lot) {
            case LotKind::Park: Park(); return;
            case LotKind::Square: Square(); return;
            case LotKind::Water: WaterEdges(); return;
            case LotKind::Docks: Docks(); return;
            case LotKind::Lighthouse: Lighthouse(); return;
            case LotKind::Foundry: Foundry(); return;
            case LotKind::RailYard: RailYard(); return;
            case LotKind::Compound: Compound(); return;
            // The hillside code gets the parameters and the block but not this builder's random
            // stream, so it does not shift the draws that Street makes afterwards.
            case LotKind::Hillside: BuildHillside(p, out); return;
            case LotKind::Buildings: break;
        }
        if (p.district == District::OldTown) {
            OldTown();
            return;
        }
        const float m = 1.2f;  // half the alley between neighbours
        struct Parcel {
            float x0, z0, x1, z1;
        };
        std::vector<Parcel> parcels;
        int pattern = rng.I(0, 3);
        if (pattern == 0) {  // four corners
            // Parcels are cut without their alleys, and `m` is taken off every side later. With L
            // = 21 the first corner parcel, -21..0, becomes a building from -19.8 to -1.2, 18.6 m
            // wide, with 2.4 m to its neighbour.
            parcels = {{-L, -L, 0, 0}, {0, -L, L, 0}, {-L, 0, 0, L}, {0, 0, L, L}};
        } else if (pattern == 1) {  // a long block on one side, two on the other
            if (rng.Chance(0.5f)) parcels = {{-L, 0, L, L}, {-L, -L, 0, 0}, {0, -L, L, 0}};
            else parcels = {{-L, -L, L, 0}, {-L, 0, 0, L}, {0, 0, L, L}};
        } else if (pattern == 2) {  // three strips
            // Thirds of the lot: with L = 21 the cuts are at -7 and 7.
            float a = -L + 2 * L / 3, b = -L + 4 * L / 3;
            if (rng.Chance(0.5f)) parcels = {{-L, -L, a, L}, {a, -L, b, L}, {b, -L, L, L}};
            else parcels = {{-L, -L, L, a}, {-L, a, L, b}, {-L, b, L, L}};
        } else {  // one big building with a forecourt
            parcels = {{-L + 3, -L + 3, L - 3, L - 3}};
        }
        for (const Parcel& pc : parcels) {
            // Street faces are judged from the uncut parcel `pc`, because after the margin no side
            // touches the lot's edge any more. Pattern 3 stands back from all four edges, so it
            // gets its shops by the explicit test.
            float x0 = pc.x0 + m, z0 = pc.z0 + m, x1 = pc.x1 - m, z1 = pc.z1 - m;
            // Street sides line up with the pavement, except for an occasional forecourt.
            Building(x0, z0, x1, z1, pc.z1 >= L - 0.01f || pattern == 3, pc.z0 <= -L + 0.01f || pattern == 3,
                     pc.x1 >= L - 0.01f || pattern == 3, pc.x0 <= -L + 0.01f || pattern == 3);
        }
        // A skip or two in the alleys.
        int skips = rng.I(0, 2);
        for (int i = 0; i < skips; ++i) {
            Vec3 c{rng.R(-L + 3, L - 3), p.kerbHeight + 0.65f, rng.Chance(0.5f) ? -L + 1.0f : L - 1.0f};
            if (pattern == 3) c.z = c.z > 0 ? L - 1.5f : -L + 1.5f;
            solids.Box(c, {2.2f, 1.3f, 1.4f}, Shade(kLeaves[2], 0.8f), {0.15f, 0.3f, 0.2f});
            Collide(c, {2.2f, 1.3f, 1.4f}, ShapeKind::Prop);
        }
    }

    // A tiled roof with its ridge along the longer side, gables at the ends.
    void PitchedRoof(Vec3 c, float w, float d) {
        Color tile = rng.Pick(kRoofTiles);
        // The roof is as steep for any size, since its height is 0.35 of the shorter side. The 9
        // by 7 m keeper's house gets 2.45 m, with overhangs of 0.2 m at the gable ends and 0.3 m
        // at the eaves.
        const float h = std::min(w, d) * 0.35f;
        bool alongX = w >= d;
        float hw = (alongX ? w : d) * 0.5f + 0.2f, hd = (alongX ? d : w) * 0.5f + 0.3f;
        // Maps ridge coordinates (a along the ridge, b across it) to the cell, so the rest is
        // written once for both directions. A square plan takes its ridge along x.
        auto P = [&](float a, float b, float y) { return alongX ? c + Vec3{a, y, b} : c + Vec3{b, y, a}; };
        Vec3 ridge0 = P(-hw, 0, h), ridge1 = P(hw, 0, h);
        Vec3 n1 = alongX ? Vec3{0, hd, h}.Normalized() : Vec3{h, hd, 0}.Normalized();
        Vec3 n2 = alongX ? Vec3{0, hd, -h}.Normalized() : Vec3{-h, hd, 0}.Normalized();
        solids.Quad4(P(-hw, hd, 0), ridge0, ridge1, P(hw, hd, 0), n1, tile);
        solids.Quad4(P(-hw, -hd, 0), P(hw, -hd, 0), ridge1, ridge0, n2, Shade(tile, 0.85f));
        Color gable = Shade(tile, 0.6f);
        for (float e : {-1.0f, 1.0f}) {
            // Taking the overhangs off again puts the gable flush with the wall below.
            float a = e * (hw - 0.2f);
            Vec3 n = alongX ? Vec3{e, 0, 0} : Vec3{0, 0, e};
            // The last two corners are the same point at the ridge, which turns the quad into a
            // triangle.
            solids.Quad4(P(a, -hd + 0.3f, 0), P(a, hd - 0.3f, 0), P(a, 0, h), P(a, 0, h), n, gable);
        }
        // A chimney pot on most.
        if (rng.Chance(0.7f)) solids.Box(P(rng.R(-hw, hw) * 0.6f, hd * 0.4f, h * 0.7f), {0.7f, 1.6f, 0.7f}, Shade(tile, 0.7f));
    }

    // Narrow plots of two to four floors, shoulder to shoulder along the street.
    void OldTown() {
        const float m = 0.6f;
        for (int side = 0; side < 2; ++side) {
            // Two rows, front to back: the south half faces south, the north half north.
            float z0 = side == 0 ? -L : 0.8f, z1 = side == 0 ? -0.8f : L;
            float x = -L;
            while (x < L - 3) {
                float w = std::min(rng.R(5.5f, 9.0f), L - x);
                // A remainder under 4 m would be too narrow for Building, so the last house takes
                // it over. A plot can thus grow to just under 13 m.
                if (L - (x + w) < 4) w = L - x;
                // A row has shops on its own street, and the first and last houses also on their
                // free ends. The backs of the two rows stand 2.8 m apart: 0.8 m plus the margin of
                // 0.6 m on both sides.
                Building(x + m, z0 + m, x + w - m, z1 - m, side == 1, side == 0, x + w >= L - 0.01f, x <= -L + 0.01f);
                x += w;
            }
        }
    }

    // ---- landmark lots ----
    void Square() {
        const float y = p.kerbHeight;
        // Paving pattern, stalls in rows, a clock tower in the middle.
        for (float t = -L + 4; t < L; t += 4) {
            ground.Flat(-L, t - 0.05f, L, t + 0.05f, y + 0.008f, Shade(kCobble, 0.75f));
            ground.Flat(t - 0.05f, -L, t + 0.05f, L, y + 0.008f, Shade(kCobble, 0.75f));
        }
        for (int row = -1; row <= 1; row += 2)
            for (float x = -L + 4; x < L - 3; x += 5) {
                // Keeps the middle free for the clock tower. With L = 21 the stalls stand at x =
                // -17, -12, -7, 8 and 13, while -2 and 3 are left out.
                if (std::fabs(x) < 7) continue;
                float z = static_cast<float>(row) * (L * 0.55f);
                Color aw = rng.Pick(kAwnings);
                solids.Box({x, y + 0.5f, z}, {3.2f, 1.0f, 2.2f}, Shade(kTrunk, 1.4f));
                for (float sx : {-1.5f, 1.5f})
                    for (float sz : {-1.0f, 1.0f}) solids.Box({x + sx, y + 1.25f, z + sz}, {0.1f, 2.5f, 0.1f}, kMetal);
                solids.Box({x, y + 2.55f, z}, {3.6f, 0.12f, 2.6f}, aw);
                glow.FullBox({x, y + 2.35f, z + static_cast<float>(row) * 1.35f}, {3.0f, 0.1f, 0.1f}, rng.Pick(kShopLight));
                Collide({x, y + 1.3f, z}, {3.4f, 2.6f, 2.4f}, ShapeKind::Prop);
            }
        ClockTower({0, y, 0});
    }

    void ClockTower(Vec3 at) {
        Color stone = Shade(kFacades[2], 0.9f);
        solids.Box(at + Vec3{0, 1, 0}, {6, 2, 6}, Shade(stone, 0.8f));
        solids.Box(at + Vec3{0, 11, 0}, {4, 18, 4}, Shade(stone, 0.6f), stone);
        // The collider takes the width of the 6 m foot and goes up to 10 m only; the narrower
        // shaft above that is drawn without one.
        Collide(at + Vec3{0, 5, 0}, {6, 10, 6}, ShapeKind::Building);
        for (Vec3 n : {Vec3::Forward(), Vec3::Back(), Vec3::Right(), Vec3::Left()}) {
            glow.Quad(at + Vec3{0, 17, 0} + n * 2.05f, n, Vec3::Up(), 1.3f, 1.3f, {0.98f, 0.92f, 0.7f});
            // The hand lies 2 cm in front of the dial, which itself stands 5 cm off the shaft.
            glow.Quad(at + Vec3{0, 17.4f, 0} + n * 2.07f, n, Vec3::Up(), 0.08f, 0.5f, {0.1f, 0.08f, 0.06f});
        }
        solids.Box(at + Vec3{0, 20.5f, 0}, {4.6f, 1, 4.6f}, Shade(stone, 0.7f));
        solids.Box(at + Vec3{0, 23, 0}, {2.6f, 4, 2.6f}, kRoofTiles[2]);
        solids.Box(at + Vec3{0, 26, 0}, {0.2f, 2, 0.2f}, kMetal);
        glow.FullBox(at + Vec3{0, 27.1f, 0}, {0.4f, 0.4f, 0.4f}, kWarnRed);
    }

    // Railings where the basin meets a bridge, bollards along the quays (a car fits between).
    void WaterEdges() {
        const float y = p.kerbHeight;
        const Rect& w = water;
        for (int ei = 2; ei < 4; ++ei) {
            if (Drowned(ei)) continue;
            // The basin ends at the lot's edge on a bridged side, so the rail stands a quarter
            // metre beyond it, on the pavement. These sides get a solid wall; the quays along x
            // have only the bollards.
            float x = ei == 2 ? w.x1 + 0.25f : w.x0 - 0.25f;
            Vec3 c{x, y + 0.55f, (w.z0 + w.z1) * 0.5f}, sz{0.3f, 1.1f, w.z1 - w.z0 + 0.5f};
            solids.Box(c, sz, Shade(kConcrete, 0.9f));
            Collide(c, sz, ShapeKind::Wall);
        }
        for (float z : {w.z0 - 0.5f, w.z1 + 0.5f})
            for (float x = std::max(w.x0, -L) + 2; x < std::min(w.x1, L) - 1; x += 5) {
                solids.Box({x, y + 0.4f, z}, {0.45f, 0.8f, 0.45f}, kMetal);
                Collide({x, y + 0.4f, z}, {0.45f, 0.8f, 0.45f}, ShapeKind::Prop);
            }
    }

    void Container(Vec3 base, bool alongX, Color col) {
        Vec3 sz = alongX ? Vec3{6.0f, 2.6f, 2.4f} : Vec3{2.4f, 2.6f, 6.0f};
        Vec3 c = base + Vec3{0, 1.3f, 0};
        solids.Box(c, sz, Shade(col, 0.8f), col);
        // Ribs down the long sides.
        for (float t = -2.4f; t <= 2.41f; t += 1.2f) {
            Vec3 o = alongX ? Vec3{t, 0, 0} : Vec3{0, 0, t};
            solids.Box(c + o, alongX ? Vec3{0.1f, 2.5f, 2.5f} : Vec3{2.5f, 2.5f, 0.1f}, Shade(col, 0.65f));
        }
    }

    void Docks() {
        const float y = p.kerbHeight;
        // Stacks in two fields, a lane through the middle both ways.
        for (int qx = -1; qx <= 1; qx += 2)
            for (int qz = -1; qz <= 1; qz += 2)
                for (int r = 0; r < 3; ++r) {
                    // Rows stand at z = 5.5, 10.1 and 14.7 and columns at x = 6.5 and 13.1,
                    // mirrored into four quarters. That leaves a lane 8.6 m wide along x and one 7
                    // m wide along z. Places too near the lot's edge are skipped, so small lots
                    // hold fewer stacks.
                    float z = static_cast<float>(qz) * (5.5f + static_cast<float>(r) * 4.6f);
                    if (std::fabs(z) > L - 2) continue;
                    for (int k = 0; k < 2; ++k) {
                        float x = static_cast<float>(qx) * (6.5f + static_cast<float>(k) * 6.6f);
                        if (std::fabs(x) > L - 3.5f) continue;
                        int high = rng.I(1, 3);
                        for (int h = 0; h < high; ++h) Container({x, y + static_cast<float>(h) * 2.6f, z}, true, rng.Pick(kContainers));
                        // One collider serves the whole stack, as Container adds none: three high
                        // gives a box 7.8 m tall centred 3.9 m up.
                        Collide({x, y + 1.3f * static_cast<float>(high), z}, {6.0f, 2.6f * static_cast<float>(high), 2.4f},
                                ShapeKind::Building);
                    }
                }
        GantryCrane({0, y, L - 3});
    }

    // A ship-to-shore crane: four legs straddling the quay lane, the boom out over the sea (+z).
    void GantryCrane(Vec3 at) {
        // Only the four legs get colliders. The crossbeams, boom and hanging gear are drawn high
        // above the lane; the lowest part, the spreader, hangs more than 12 m up.
        const float legH = 22, span = 9;
        for (float sx : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f}) {
                Vec3 leg = at + Vec3{sx * span, legH * 0.5f, sz * 3.0f};
                solids.Box(leg, {0.9f, legH, 0.9f}, kCraneYellow);
                Collide(leg, {1.0f, legH, 1.0f}, ShapeKind::Prop);
            }
        for (float sz : {-1.0f, 1.0f}) solids.Box(at + Vec3{0, legH, sz * 3.0f}, {2 * span + 1, 1.2f, 0.9f}, kCraneYellow);
        for (float sx : {-1.0f, 1.0f}) solids.Box(at + Vec3{sx * span, 7, 0}, {0.5f, 0.5f, 6}, kCraneYellow);
        // The boom runs back over the yard and out over the water.
        solids.Box(at + Vec3{0, legH + 3.2f, 12}, {2.2f, 1.6f, 52}, Shade(kCraneYellow, 0.9f));
        solids.Box(at + Vec3{0, legH + 5, -6}, {5, 4, 6}, Shade(kCraneYellow, 0.7f));  // machinery house
        solids.Box(at + Vec3{0, legH + 9, 0}, {0.6f, 8, 0.6f}, kCraneYellow);            // apex
        glow.FullBox(at + Vec3{0, legH + 13.2f, 0}, {0.5f, 0.5f, 0.5f}, kWarnRed);
        glow.FullBox(at + Vec3{0, legH + 4.2f, 37.5f}, {0.5f, 0.5f, 0.5f}, kWarnRed);
        glow.Quad(at + Vec3{0, legH + 5, -2.95f}, Vec3::Forward(), Vec3::Up(), 1.6f, 0.6f, kShopLight[1]);
        // Cable and spreader hanging over the lane.
        solids.Box(at + Vec3{0, legH - 4, 4}, {0.08f, 10, 0.08f}, kMetal);
        solids.Box(at + Vec3{0, legH - 9.2f, 4}, {2.6f, 0.5f, 6.4f}, Shade(kCraneYellow, 0.8f));
    }

    void Lighthouse() {
        const float y = p.kerbHeight;
        Vec3 at{0, y, L * 0.35f};
        // Rocks round the foot, a keeper's house beside it.
        for (int i = 0; i < 9; ++i) {
            // Nine steps of 40 degrees close the circle. One low box then serves as the collider
            // for the whole ring of rocks.
            float a = static_cast<float>(i) * 40 * kDeg2Rad;
            Vec3 r = at + Vec3{std::sin(a) * 6.5f, 0.6f, std::cos(a) * 6.5f};
            solids.YawBox(r, {rng.R(2, 3.5f), rng.R(1, 2), rng.R(2, 3.5f)}, rng.R(0, 90), Shade(kConcrete, 0.55f));
        }
        Collide(at + Vec3{0, 1, 0}, {15, 2, 15}, ShapeKind::Building);
        const Color white{0.86f, 0.84f, 0.8f}, red{0.62f, 0.1f, 0.08f};
        float h = 0;
        for (int band = 0; band < 8; ++band) {
            // Eight bands of 4 m add up to 32 m and narrow from 5.0 to 2.9 m. `h` holds the
            // finished height after the loop and carries the gallery, lamp and cap.
            float wdt = 5.0f - static_cast<float>(band) * 0.3f;
            solids.Box(at + Vec3{0, h + 2, 0}, {wdt, 4, wdt}, band % 2 ? red : white);
            h += 4;
        }
        Collide(at + Vec3{0, h * 0.5f, 0}, {5, h, 5}, ShapeKind::Building);
        solids.Box(at + Vec3{0, h + 0.2f, 0}, {4.4f, 0.4f, 4.4f}, kMetal);  // gallery
        glow.FullBox(at + Vec3{0, h + 1.6f, 0}, {2.2f, 2.4f, 2.2f}, {1.0f, 0.95f, 0.7f});
        solids.Box(at + Vec3{0, h + 3.2f, 0}, {2.8f, 0.8f, 2.8f}, red);
        Vec3 house = {-L * 0.45f, y, -L * 0.4f};
        solids.Box(house + Vec3{0, 2, 0}, {9, 4, 7}, white);
        glow.Quad(house + Vec3{0, 2, -3.55f}, Vec3::Back(), Vec3::Up(), 1.0f, 0.8f, kLitWindows[0]);
        Collide(house + Vec3{0, 2, 0}, {9, 4, 7}, ShapeKind::Building);
        PitchedRoof(house + Vec3{0, 4, 0}, 9, 7);
    }

    void Chimney(Vec3 at, float h) {
        Color brick = Shade(kIndustrialFacades[0], 0.9f);
        // The lower box takes 60 % of the height and the slimmer upper one the other 40 %: a 42 m
        // chimney is 25.2 m plus 16.8 m. Each centre is therefore at 0.3 and 0.8 of the height.
        solids.Box(at + Vec3{0, h * 0.3f, 0}, {3.6f, h * 0.6f, 3.6f}, brick);
        solids.Box(at + Vec3{0, h * 0.8f, 0}, {2.8f, h * 0.4f, 2.8f}, Shade(brick, 1.1f));
        for (float b : {0.55f, 0.9f}) solids.Box(at + Vec3{0, h * b, 0}, {3.1f, 0.6f, 3.1f}, {0.55f, 0.52f, 0.48f});
        glow.Flat(at.x - 1.1f, at.z - 1.1f, at.x + 1.1f, at.z + 1.1f, at.y + h + 0.02f, kFurnace);  // the hot mouth
        for (float sx : {-1.0f, 1.0f}) glow.FullBox(at + Vec3{sx * 1.5f, h - 0.4f, 0}, {0.35f, 0.35f, 0.35f}, kWarnRed);
        Collide(at + Vec3{0, h * 0.5f, 0}, {3.6f, h, 3.6f}, ShapeKind::Building);
    }

    void Foundry() {
        const float y = p.kerbHeight;
        Color shed = rng.Pick(kIndustrialFacades);
        // Two casting sheds with furnace doors onto the yard between them.
        for (float sz : {-1.0f, 1.0f}) {
            // With L = 21 a shed is 15.75 m deep around z = 11.55, so its inner wall stands at
            // about 3.7 and the yard between the two is some 7.3 m wide. The chimneys and the pipe
            // trestles have to fit in that strip.
            Vec3 c{0, y + 5, sz * (L * 0.55f)};
            Vec3 size{2 * L - 6, 10, L * 0.75f};
            solids.Box(c, size, Shade(shed, 0.6f), shed);
            Collide(c, size, ShapeKind::Building);
            // Points from each shed towards the yard, so the furnace doors of the two sheds face
            // each other.
            Vec3 n{0, 0, -sz};
            for (float x = -L + 7; x < L - 5; x += 8) {
                glow.Quad(c + Vec3{x, -2.2f, 0} + n * (size.z * 0.5f + 0.04f), n, Vec3::Up(), 1.6f, 2.6f, kFurnace);
                glow.Quad(c + Vec3{x, 3.2f, 0} + n * (size.z * 0.5f + 0.04f), n, Vec3::Up(), 1.2f, 0.5f, Shade(kFurnace, 0.6f));
            }
            // A monitor roof along the ridge.
            solids.Box(c + Vec3{0, 6, 0}, {size.x - 4, 2, 4}, Shade(kMetal, 1.4f));
        }
        Chimney({-L + 5, y, 0}, 42);
        Chimney({L * 0.2f, y, 0.5f}, 34);
        // Pipework across the yard on trestles, high enough for a car.
        solids.Box({0, y + 6.5f, -2.5f}, {2 * L - 12, 0.9f, 0.9f}, Shade(kMetal, 1.8f));
        for (float x = -L + 12; x < L - 6; x += 10) {
            solids.Box({x, y + 3.2f, -2.5f}, {0.4f, 6.4f, 0.4f}, kMetal);
            Collide({x, y + 3.2f, -2.5f}, {0.5f, 6.4f, 0.5f}, ShapeKind::Prop);
        }
    }

    void RailYard() {
        const float y = p.kerbHeight;
        const float tracks[] = {-L * 0.6f, -L * 0.2f, L * 0.2f, L * 0.6f};
        for (float z : tracks) {
            for (float x = -L + 0.5f; x < L; x += 1.2f) ground.Flat(x, z - 1.3f, x + 0.4f, z + 1.3f, y + 0.01f, kSleeper);
            for (float g : {-0.72f, 0.72f}) {
                solids.Box({0, y + 0.08f, z + g}, {2 * L, 0.16f, 0.12f}, kRail);
            }
        }
        // Wagons on the outer tracks; the inner ones stay free to drive along.
        for (float z : {tracks[0], tracks[3]}) {
            float x = -L + 2;
            // Wagons follow one another with random gaps. A wagon starts only if more than 12 m of
            // the lot remain.
            while (x < L - 12) {
                float len = rng.R(9, 13);
                bool tank = rng.Chance(0.35f);
                // A tank wagon has a fixed colour and takes no draw from the palette.
                Color col = tank ? Color{0.12f, 0.12f, 0.13f} : rng.Pick(kContainers);
                Vec3 c{x + len * 0.5f, y + 2.3f, z};
                solids.Box(c - Vec3{0, 1.3f, 0}, {len, 0.6f, 2.6f}, kMetal);
                solids.Box(c + Vec3{0, tank ? -0.1f : 0.2f, 0}, {len - 0.6f, tank ? 2.4f : 3.0f, tank ? 2.4f : 2.9f},
                           Shade(col, 0.8f), col);
                Collide(c, {len, 3.6f, 2.9f}, ShapeKind::Building);
                x += len + rng.R(1.5f, 6);
            }
        }
        // A signal gantry over the tracks.
        for (float sz : {-1.0f, 1.0f}) solids.Box({L * 0.5f, y + 3.5f, sz * (L - 1)}, {0.5f, 7, 0.5f}, kMetal);
        solids.Box({L * 0.5f, y + 7, 0}, {0.6f, 0.6f, 2 * L - 2}, kMetal);
        for (float z : tracks) glow.FullBox({L * 0.5f - 0.35f, y + 6.3f, z}, {0.2f, 0.4f, 0.4f}, rng.Chance(0.5f) ? kWarnRed : Color{0.15f, 1, 0.45f});
        for (float sz : {-1.0f, 1.0f}) Collide({L * 0.5f, y + 3.5f, sz * (L - 1)}, {0.6f, 7, 0.6f}, ShapeKind::Prop);
    }

    // A walled yard; the gap in the south wall is for a gate (the scene places it).
    void Compound() {
        const float y = p.kerbHeight, wh = 3.6f, t = 0.6f, gap = kCompoundGateHalf;
        // Middle line of the walls, half a metre inside the lot, so the 0.6 m thickness stays
        // within it.
        const float e = L - 0.5f;
        Color wall = p.district == District::Industrial ? Shade(kIndustrialFacades[3], 1.1f) : Shade(kConcrete, 0.8f);
        auto W = [&](Vec3 c, Vec3 sz) {
            solids.Box(c, sz, Shade(wall, 0.8f), wall);
            Collide(c, sz, ShapeKind::Wall);
        };
        W({0, y + wh * 0.5f, e}, {2 * e + t, wh, t});
        W({e, y + wh * 0.5f, 0}, {t, wh, 2 * e});
        W({-e, y + wh * 0.5f, 0}, {t, wh, 2 * e});
        // Length of the south wall on either side of the gate. With L = 21, e is 20.5 and sl is
        // 15. The smallest lot half that Clamped allows is 8, which still leaves 2 m, so the
        // length stays positive.
        float sl = (e - gap);
        W({-(gap + sl * 0.5f), y + wh * 0.5f, -e}, {sl + t, wh, t});
        W({(gap + sl * 0.5f), y + wh * 0.5f, -e}, {sl + t, wh, t});
        // Razor wire glints along the top.
        for (float s : {-1.0f, 1.0f}) {
            solids.Box({0, y + wh + 0.2f, s * e}, {2 * e, 0.3f, 0.3f}, Shade(kRail, 0.8f));
            solids.Box({s * e, y + wh + 0.2f, 0}, {0.3f, 0.3f, 2 * e}, Shade(kRail, 0.8f));
        }
        // Watchtowers in the corners with searchlights.
        for (float sx : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f}) {
                // The four legs share one collider as wide as their outline, so nothing can pass
                // between them. The light sits on the corner facing the yard.
                Vec3 c{sx * (e - 2.5f), y, sz * (e - 2.5f)};
                for (float lx : {-1.0f, 1.0f})
                    for (float lz : {-1.0f, 1.0f}) solids.Box(c + Vec3{lx, 4, lz}, {0.25f, 8, 0.25f}, kMetal);
                solids.Box(c + Vec3{0, 9, 0}, {3.2f, 2, 3.2f}, Shade(wall, 0.6f));
                solids.Box(c + Vec3{0, 10.3f, 0}, {3.8f, 0.4f, 3.8f}, kMetal);
                glow.FullBox(c + Vec3{-sx * 1.7f, 9.2f, -sz * 1.7f}, {0.5f, 0.5f, 0.5f}, {1.0f, 0.96f, 0.8f});
                Collide(c + Vec3{0, 4, 0}, {2.4f, 8, 2.4f}, ShapeKind::Prop);
            }
        // Inside: sheds (the depot) or barracks.
        Color shed = p.district == District::Industrial ? rng.Pick(kIndustrialFacades) : rng.Pick(kHarbourFacades);
        for (float sx : {-1.0f, 1.0f}) {
            // The sheds stand in the north half, away from the gate. Their inner sides lie at 0.1
            // of e, which leaves a lane of about 4 m between them in a 64 m cell.
            Vec3 c{sx * (e * 0.45f), y + 3, e * 0.35f};
            Vec3 size{e * 0.7f, 6, e * 0.6f};
            solids.Box(c, size, Shade(shed, 0.6f), shed);
            Collide(c, size, ShapeKind::Building);
            glow.Quad(c + Vec3{0, -1, -size.z * 0.5f - 0.04f}, Vec3::Back(), Vec3::Up(), size.x * 0.3f, 1.8f,
                      Shade(kShopLight[2], 0.7f));
        }
        // Fuel drums by the wall.
        for (float x = -e + 3; x < -e + 12; x += 1.3f) {
            solids.Box({x, y + 0.6f, -e + 1.5f}, {0.9f, 1.2f, 0.9f}, {0.5f, 0.16f, 0.1f});
        }
        // One box covers the whole row of drums instead of one for each.
        Collide({-e + 7.5f, y + 0.6f, -e + 1.5f}, {10, 1.2f, 1.0f}, ShapeKind::Prop);
    }

    void Tree(Vec3 at) {
        if (KeepsClear(p, at)) return;  // the way into the lot stays open
        float h = rng.R(2.2f, 3.0f);
        // The trunk is solid and the crown is not. Trees are fixed: they are not wrapped in
        // PropBegin and PropEnd, so their collider goes into the block's own list.
        solids.Box(at + Vec3{0, h * 0.5f, 0}, {0.3f, h, 0.3f}, kTrunk);
        Collide(at + Vec3{0, h * 0.5f, 0}, {0.45f, h, 0.45f}, ShapeKind::Prop);
        Color leaf = rng.Pick(kLeaves);
        float s = rng.R(2.0f, 2.8f);
        // The two crown boxes overlap so that no gap shows. With h = 2.5 and s = 2 the lower one
        // spans 2.4 to 4.0 m and the upper one 3.7 to 4.9 m.
        solids.YawBox(at + Vec3{0, h + s * 0.35f, 0}, {s, s * 0.8f, s}, rng.R(0, 90), leaf);
        solids.YawBox(at + Vec3{0, h + s * 0.9f, 0}, {s * 0.6f, s * 0.6f, s * 0.6f}, rng.R(0, 90), Shade(leaf, 1.2f));
    }

    void Park() {
        const float y = p.kerbHeight;
        // Paths crossing the park, and a fountain where they meet.
        ground.Flat(-L, -1.5f, L, 1.5f, y + 0.01f, kPath);
        ground.Flat(-1.5f, -L, 1.5f, L, y + 0.01f, kPath);
        solids.Box({0, y + 0.35f, 0}, {6, 0.7f, 6}, kConcrete);
        Collide({0, y + 0.35f, 0}, {6, 0.7f, 6}, ShapeKind::Prop);
        // The water lies 2 cm above the top of the basin block, so it is drawn as a sheet on it.
        glow.Flat(-2.6f, -2.6f, 2.6f, 2.6f, y + 0.72f, {0.2f, 0.55f, 0.8f});
        solids.Box({0, y + 1.6f, 0}, {0.8f, 2.0f, 0.8f}, Shade(kConcrete, 1.2f));
        for (int i = 0; i < 4; ++i) {
            float a = static_cast<float>(i) * 90 + 45;
            Vec3 at{std::sin(a * kDeg2Rad) * 4.2f, y + 1.6f, std::cos(a * kDeg2Rad) * 4.2f};
            solids.Box(at - Vec3{0, 0.8f, 0}, {0.15f, 1.6f, 0.15f}, kMetal);
            glow.FullBox(at + Vec3{0, 0.15f, 0}, {0.4f, 0.4f, 0.4f}, kLampGlow);
        }
        // Trees in the four quarters.
        for (int qx = -1; qx <= 1; qx += 2)
            for (int qz = -1; qz <= 1; qz += 2)
                for (int i = 0; i < 3; ++i) {
                    // At least 5 m from both axes keeps the trees off the paths and the fountain.
                    // On the smallest lot, L = 8, both limits are 5 and the trees of a quarter
                    // share one spot.
                    Vec3 at{static_cast<float>(qx) * rng.R(5, L - 3), y, static_cast<float>(qz) * rng.R(5, L - 3)};
                    Tree(at);
                }
        // A low hedge round the lot with gaps for the paths.
        Color hedge = Shade(kLeaves[0], 0.8f);
        for (int s = -1; s <= 1; s += 2) {
            float e = static_cast<float>(s) * (L - 0.4f);
            // Two pieces per side, from -L to -2 and from 2 to L, leave 4 m gaps for the 3 m
            // paths.
            for (float a0 : {-L, 2.0f}) {
                float a1 = a0 < 0 ? -2.0f : L;
                Vec3 cz{(a0 + a1) * 0.5f, y + 0.45f, e}, cx{e, y + 0.45f, (a0 + a1) * 0.5f};
                solids.Box(cz, {a1 - a0, 0.9f, 0.8f}, hedge);
                solids.Box(cx, {0.8f, 0.9f, a1 - a0}, hedge);
                Collide(cz, {a1 - a0, 0.9f, 0.8f}, ShapeKind::Prop);
                Collide(cx, {0.8f, 0.9f, a1 - a0}, ShapeKind::Prop);
            }
        }
    }

    // ---- street furniture ----
    void LampPost(const Edge& e, float t, float d, float dir) {
        // dir: +1 leans over the road beyond this pavement (towards -in), -1 the other way.
        const float hgt = 6.5f, y = p.kerbHeight;
        Vec3 base = e.At(t, d, y);
        PropMark mark = PropBegin();
        // Index of the lamp that is pushed further down. It is read before that push, so no other
        // lamp may be added in between, or the post would point at the wrong light.
        building_.lamp = static_cast<int>(out.lamps.size());
        solids.Box(base + Vec3{0, hgt * 0.5f, 0}, {0.2f, hgt, 0.2f}, kMetal);
        solids.Box(base + Vec3{0, 0.4f, 0}, {0.4f, 0.8f, 0.4f}, kMetal);
        Collide(base + Vec3{0, hgt * 0.5f, 0}, {0.35f, hgt, 0.35f}, ShapeKind::Prop);
        Vec3 arm = base - e.in * (dir * 0.8f) + Vec3{0, hgt - 0.1f, 0};
        solids.Box(arm, e.Size(0.12f, 1.7f, 0.12f), kMetal);
        // The head hangs 1.5 m out from the post. The light's position is 0.3 m below it, outside
        // the lamp's own boxes.
        Vec3 head = base - e.in * (dir * 1.5f) + Vec3{0, hgt - 0.25f, 0};
        solids.Box(head + Vec3{0, 0.08f, 0}, e.Size(0.45f, 0.8f, 0.12f), kMetal);
        glow.FullBox(head - Vec3{0, 0.04f, 0}, e.Size(0.38f, 0.7f, 0.06f), kLampGlow);
        out.lamps.push_back({head - Vec3{0, 0.3f, 0}});
        PropEnd(mark, PropKind::LampPost, base);
    }

    // `at` is expected at y = 0, as the kerb height is added here; LampPost works out its own base
    // instead. The two facings must differ, because faceA is recognised by comparison.
    void Signal(Vec3 at, Vec3 faceA, Vec3 faceB) {
        const float y = p.kerbHeight;
        PropMark mark = PropBegin();
        solids.Box(at + Vec3{0, y + 1.75f, 0}, {0.16f, 3.5f, 0.16f}, kMetal);
        Collide(at + Vec3{0, y + 1.75f, 0}, {0.3f, 3.5f, 0.3f}, ShapeKind::Prop);
        Vec3 head = at + Vec3{0, y + 3.1f, 0};
        solids.Box(head, {0.42f, 1.15f, 0.42f}, {0.08f, 0.08f, 0.09f});
        int phase = rng.I(0, 2);
        const Color on[3] = {{1, 0.12f, 0.08f}, {1, 0.7f, 0.1f}, {0.15f, 1, 0.45f}};
        for (Vec3 n : {faceA, faceB}) {
            // Phase 0 is red, 1 amber and 2 green, counted from the top. The other face shows 2 -
            // phase, so red meets green and amber meets amber. The colours are baked into the
            // mesh.
            int ph = n == faceA ? phase : 2 - phase;  // the crossing road sees the other colour
            for (int i = 0; i < 3; ++i) {
                Color c = i == ph ? on[i] : Shade(on[i], 0.15f);
                c.a = 1;
                glow.Quad(head + n * 0.22f + Vec3{0, 0.35f - 0.35f * static_cast<float>(i), 0}, n, Vec3::Up(), 0.11f,
                          0.11f, c);
            }
        }
        PropEnd(mark, PropKind::Signal, at + Vec3{0, y, 0});
    }

    void ParkedCar(const Edge& e, float t, float d) {
        // Tests points 2.5 m either way, a little beyond the ends of the 4.3 m body, so a car
        // whose middle is clear cannot still reach into the gateway.
        if (KeepsClear(p, e.At(t - 2.5f, d)) || KeepsClear(p, e.At(t + 2.5f, d))) return;
        Color paint = rng.Pick(kCarPaint);
        // The base is at street level, not kerb height, since the car stands on the road.
        Vec3 c = e.At(t, d, 0);
        PropMark mark = PropBegin();
        Vec3 body = e.Size(4.3f, 1.8f, 0.75f);
        solids.Box(c + Vec3{0, 0.7f, 0}, body, Shade(paint, 1.1f), paint);
        solids.Box(c + Vec3{0, 1.3f, 0} + e.along * 0.2f, e.Size(2.3f, 1.6f, 0.55f), Shade(paint, 0.8f),
                   {0.06f, 0.07f, 0.09f});
        for (float a : {-1.4f, 1.4f})
            for (float b : {-0.8f, 0.8f}) solids.Box(c + e.along * a + e.in * b + Vec3{0, 0.33f, 0}, e.Size(0.66f, 0.3f, 0.66f), {0.04f, 0.04f, 0.04f});
        // Tail lights glow faintly; the car is parked.
        for (float b : {-0.65f, 0.65f}) glow.FullBox(c - e.along * 2.16f + e.in * b + Vec3{0, 0.85f, 0}, e.Size(0.04f, 0.3f, 0.14f), {0.5f, 0.04f, 0.03f});
        Collide(c + Vec3{0, 0.8f, 0}, e.Size(4.3f, 1.8f, 1.6f), ShapeKind::Prop);
        PropEnd(mark, PropKind::ParkedCar, c);
    }

    void Furniture(const Edge& e, float t, float d) {
        if (KeepsClear(p, e.At(t, d))) return;
        const float y = p.kerbHeight;
        int kind = rng.I(0, 3);
        // From here each branch has to finish with exactly one PropEnd, and a new kind needs its
        // own. The base given there is the point on the pavement, so the bin and the news box take
        // their half height off again.
        PropMark mark = PropBegin();
        if (kind == 0) {  // bench facing the road
            Vec3 c = e.At(t, d + 0.6f, y);
            solids.Box(c + Vec3{0, 0.45f, 0}, e.Size(1.8f, 0.5f, 0.08f), {0.3f, 0.2f, 0.12f});
            solids.Box(c + Vec3{0, 0.75f, 0} + e.in * 0.25f, e.Size(1.8f, 0.08f, 0.5f), {0.3f, 0.2f, 0.12f});
            solids.Box(c + Vec3{0, 0.22f, 0}, e.Size(1.6f, 0.4f, 0.44f), kMetal);
            Collide(c + Vec3{0, 0.4f, 0}, e.Size(1.8f, 0.6f, 0.8f), ShapeKind::Prop);
            PropEnd(mark, PropKind::Bench, c);
        } else if (kind == 1) {  // litter bin
            Vec3 c = e.At(t, d, y + 0.5f);
            solids.Box(c, {0.6f, 1.0f, 0.6f}, {0.1f, 0.25f, 0.14f});
            Collide(c, {0.6f, 1.0f, 0.6f}, ShapeKind::Prop);
            PropEnd(mark, PropKind::Bin, c - Vec3{0, 0.5f, 0});
        } else if (kind == 2) {  // fire hydrant
            // Nearer the kerb than the other pieces: Street passes R2 + 1.2, which puts the
            // hydrant 0.4 m behind the kerb line.
            Vec3 c = e.At(t, d - 0.8f, y);
            solids.Box(c + Vec3{0, 0.35f, 0}, {0.3f, 0.7f, 0.3f}, {0.7f, 0.1f, 0.08f});
            solids.Box(c + Vec3{0, 0.5f, 0}, {0.5f, 0.12f, 0.16f}, {0.7f, 0.1f, 0.08f});
            Collide(c + Vec3{0, 0.4f, 0}, {0.35f, 0.8f, 0.35f}, ShapeKind::Prop);
            PropEnd(mark, PropKind::Hydrant, c);
        } else {  // newspaper box with a lit panel
            Vec3 c = e.At(t, d + 0.3f, y + 0.55f);
            solids.Box(c, e.Size(0.6f, 0.5f, 1.1f), {0.1f, 0.2f, 0.5f});
            glow.Quad(c - e.in * 0.26f + Vec3{0, 0.2f, 0}, -e.in, Vec3::Up(), 0.22f, 0.15f, {0.8f, 0.85f, 0.9f});
            Collide(c, e.Size(0.6f, 0.5f, 1.1f), ShapeKind::Prop);
            PropEnd(mark, PropKind::NewsBox, c - Vec3{0, 0.55f, 0});
        }
    }

    void Street() {
        const float R2 = p.roadWidth * 0.5f;
        const float kerbD = R2 + 0.6f;  // posts stand just inside the kerb
        for (int ei = 0; ei < 4; ++ei) {
            const Edge& e = edges[ei];
            if (Drowned(ei)) continue;
            int n = std::max(0, p.lampsPerSide);
            float span = K - 7;
            std::vector<float> lampT;
            // Lamps sit in the middle of equal shares of the span. With K = 25 the span is 18 and
            // three lamps stand at -12, 0 and 12. With no lamps the loop body does not run, so
            // there is no division by zero.
            for (int i = 0; i < n; ++i) lampT.push_back(-span + (2 * span) * (static_cast<float>(i) + 0.5f) / static_cast<float>(n));
            for (float t : lampT) LampPost(e, t, kerbD, 1);
            if (e.outer)
                for (float t : lampT) LampPost(e, t, -kerbD, -1);
            // Trees and furniture between the lamps (and at the ends).
            std::vector<float> gaps;
            float prev = -span;
            for (float t : lampT) {
                // Midpoints between neighbouring lamps and towards both ends: for lamps at -12, 0
                // and 12 they are -15, -6, 6 and 15. Without lamps the single gap is at 0.
                gaps.push_back((prev + t) * 0.5f);
                prev = t;
            }
            gaps.push_back((prev + span) * 0.5f);
            for (float t : gaps) {
                // Beside a park half of these places stay empty, as the lot has trees of its own.
                // Elsewhere the first test decides alone and no random number is drawn for it.
                if (!(p.park || p.lot == LotKind::Park) || rng.Chance(0.5f)) {
                    if (rng.Chance(0.6f)) Tree(e.At(t, R2 + 1.3f, p.kerbHeight));
                    else Furniture(e, t, R2 + 1.2f);
                }
                if (rng.Chance(0.5f)) Furniture(e, t + rng.R(3, 5), R2 + 1.2f);
            }
            // Parked cars by the kerb, clear of the crossings and of the lane spots.
            int cars = rng.I(0, 2);
            for (int i = 0; i < cars; ++i) {
                // With K = 25 a car's middle lies 9 to 16 m from the middle of the edge, on either
                // side, while the lane spots are at 0.
                float t = (rng.Chance(0.5f) ? 1.0f : -1.0f) * rng.R(9, K - 9);
                ParkedCar(e, t, R2 - 1.25f);
            }
            // Middles of the two near lanes, an eighth and three eighths of the road width from
            // the centre line: 1.75 and 5.25 m for a 14 m road. An edge taken by the river adds
            // none.
            out.laneSpots.push_back(e.At(0, p.roadWidth / 8));
            out.laneSpots.push_back(e.At(0, 3 * p.roadWidth / 8));
        }
        // Signals on the pavement corners face the two roads that meet there.
        for (int sx = -1; sx <= 1; sx += 2)
            for (int sz = -1; sz <= 1; sz += 2) {
                // The basin stops at the lot's edge in z and the corners lie beyond it, so there
                // is pavement under the signals in a water cell too.
                Vec3 at{static_cast<float>(sx) * (K - 0.6f), 0, static_cast<float>(sz) * (K - 0.6f)};
                Signal(at, Vec3{static_cast<float>(sx), 0, 0}, Vec3{0, 0, static_cast<float>(sz)});
            }
    }

    // Runs the steps in a fixed order, since they share the random stream; swapping two of them
    // gives a different block for the same seed.
    Block Build() {
        Roads();
        Pavements();
        Lot();
        Street();
        for (Mesh* m : {&out.ground, &out.solids, &out.glow}) {
            m->RecalculateBounds();
            m->MarkChanged();
        }
        out.ground.name = "CityGround";
        out.solids.name = "CitySolids";
        out.glow.name = "CityGlow";
        out.bounds = out.ground.bounds();
        out.bounds.Encapsulate(out.solids.bounds());
        // An empty mesh has no meaningful bounds to add.
        if (!out.glow.positions.empty()) out.bounds.Encapsulate(out.glow.bounds());
        // The move is written out because `out` is a member, which a return would otherwise copy.
        // Afterwards the builder is empty and must not be used again.
        return std::move(out);
    }
};

// Brings arbitrary parameters into the range the builder can handle, without reporting it.
// Validate has the same limits and gives messages instead, so both must change together.
BlockParams Clamped(BlockParams p) {
    // Must come before the clamp: a NaN fails both comparisons in std::clamp and would pass
    // straight through. An infinite value also becomes the default, not the nearest limit.
    auto finite = [](float v, float def) { return std::isfinite(v) ? v : def; };
    p.roadWidth = std::clamp(finite(p.roadWidth, 14), 6.0f, 30.0f);
    p.pavementWidth = std::clamp(finite(p.pavementWidth, 4), 2.0f, 10.0f);
    p.kerbHeight = std::clamp(finite(p.kerbHeight, 0.15f), 0.0f, 0.4f);
    // Uses the road and pavement widths already clamped above. The 16 m guarantee a lot half of at
    // least 8 m; a 14 m road with 4 m pavements needs 38 m.
    float minSize = p.roadWidth + 2 * p.pavementWidth + 16;
    p.size = std::clamp(finite(p.size, 64), minSize, 400.0f);
    p.minFloors = std::clamp(p.minFloors, 1, 60);
    // The lower limit is the clamped minFloors, so the range cannot be reversed.
    p.maxFloors = std::clamp(p.maxFloors, p.minFloors, 60);
    p.litWindows = std::clamp(finite(p.litWindows, 0.45f), 0.0f, 1.0f);
    p.lampsPerSide = std::clamp(p.lampsPerSide, 0, 8);
    // The park flag only applies while the lot is still Buildings; another lot kind wins over it.
    // Afterwards the flag mirrors the lot, so both say the same.
    if (p.park && p.lot == LotKind::Buildings) p.lot = LotKind::Park;
    p.park = p.lot == LotKind::Park;
    return p;
}

}  // namespace

WaterRect WaterArea(const BlockParams& params) {
    if (params.lot != LotKind::Water) return {};
    // Clamps for itself, so raw parameters give the same rectangle that BuildBlock uses. Clamping
    // again what the builder has already clamped changes nothing.
    BlockParams p = Clamped(params);
    const float H = p.size * 0.5f, L = LotHalf(p);
    // Without a bridge the water reaches the cell's edge and takes the road there. A 64 m cell
    // with only an east bridge gives x -32..21 and z -21..21.
    return {p.bridgeWest ? -L : -H, -L, p.bridgeEast ? L : H, L};
}

// Neither helper clamps. For a 64 m cell with a 14 m road and 4 m pavements they give 25 and 21.
float KerbHalf(const BlockParams& p) { return p.size * 0.5f - p.roadWidth * 0.5f; }
float LotHalf(const BlockParams& p) { return KerbHalf(p) - p.pavementWidth; }

// Returns the message for the first rule that is broken, or an empty string when the numbers are
// fine. BuildBlock does not call it and clamps instead.
std::string Validate(const BlockParams& p) {
    auto bad = [](float v) { return !std::isfinite(v); };
    // Comes first because comparisons with NaN are false, so the range tests below would let one
    // through.
    if (bad(p.size) || bad(p.roadWidth) || bad(p.pavementWidth) || bad(p.kerbHeight) || bad(p.litWindows))
        return "sizes must be finite numbers";
    if (p.roadWidth < 6 || p.roadWidth > 30) return "roadWidth must lie in 6..30 m";
    if (p.pavementWidth < 2 || p.pavementWidth > 10) return "pavementWidth must lie in 2..10 m";
    if (p.kerbHeight < 0 || p.kerbHeight > 0.4f) return "kerbHeight must lie in 0..0.4 m";
    float minSize = p.roadWidth + 2 * p.pavementWidth + 16;
    // The limit in the message is rounded up, so the number shown is itself accepted: a minimum of
    // 38.5 is reported as 39.
    if (p.size < minSize || p.size > 400)
        return "size must lie in " + std::to_string(static_cast<int>(std::ceil(minSize))) +
               "..400 m (roads and pavements leave no lot otherwise)";
    if (p.minFloors < 1 || p.maxFloors < p.minFloors || p.maxFloors > 60)
        return "floors must satisfy 1 <= minFloors <= maxFloors <= 60";
    if (p.litWindows < 0 || p.litWindows > 1) return "litWindows must lie in 0..1";
    if (p.lampsPerSide < 0 || p.lampsPerSide > 8) return "lampsPerSide must lie in 0..8";
    return {};
}

Block BuildBlock(const BlockParams& params) {
    Builder b(Clamped(params));
    return b.Build();
}

// Also names the mesh of each prop in PropEnd. A value outside the listed kinds falls through to
// the general name after the switch.
const char* PropName(PropKind k) {
    switch (k) {
        case PropKind::LampPost: return "LampPost";
        case PropKind::Signal: return "Signal";
        case PropKind::Bench: return "Bench";
        case PropKind::Bin: return "Bin";
        case PropKind::Hydrant: return "Hydrant";
        case PropKind::NewsBox: return "NewsBox";
        case PropKind::ParkedCar: return "ParkedCar";
    }
    return "Prop";
}

// A new prop kind should get its own entry here and in PropName; otherwise it silently takes the
// fallback of 50.
float PropMass(PropKind k) {
    switch (k) {
        case PropKind::LampPost: return 90;
        case PropKind::Signal: return 70;
        case PropKind::Bench: return 60;
        case PropKind::Bin: return 25;
        case PropKind::Hydrant: return 80;
        case PropKind::NewsBox: return 40;
        case PropKind::ParkedCar: return 1250;
    }
    return 50;
}

}  // namespace game::world
