/*
 * Turns world triangles into Detour navigation tiles with Recast, and packs the result into a
 * checksummed byte blob. Bake clamps the settings, drops unusable triangles, lays a grid over the
 * bounds, sorts the triangles into tiles and lets several threads run BuildTile, then gathers the
 * results in grid order. Hash digests the raw input; that digest travels inside the blob, so Read
 * can refuse one made from other input. Write and Read must agree field by field, because the blob
 * carries no field names or offsets.
 */
#include "engine/nav/nav_bake.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "engine/core/log.h"

namespace wt::navbake {

namespace {

// Goes into both Hash and the blob header, so raising it retires older cached blobs. Raise it when
// the blob layout changes, or when Bake gives another result for the same input.
constexpr uint32_t kFormatVersion = 1;
constexpr char kMagic[8] = {'W', 'T', 'N', 'A', 'V', 'M', 'S', 'H'};
// 4096 tiles need at most 12 bits, which leaves at least 22 - 12 = 10 bits, or 1024 polygons, for
// each tile.
constexpr int kMaxTiles = 1 << 12;
constexpr unsigned short kWalkFlag = 1;

// Running 64-bit digest: xor in a byte, then multiply, so the order of the bytes counts. It serves
// as cache key and as blob checksum; changing either constant invalidates existing blobs.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    // Feeds the raw bytes of a value, so its width is part of the digest: changing a field from 32
    // to 64 bits changes the hash.
    template <class T>
    void Value(const T& v) {
        Bytes(&v, sizeof v);
    }
};

// One tile's Recast state; freed whatever way the build ends.
struct TileBuild {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    // BuildTile returns early in many places, so members may still be null here; the Recast free
    // functions accept that.
    ~TileBuild() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

// Layout the worker threads share and do not modify. bmin and bmax bound the whole world without
// borders; border is in cells, tileWorld in world units.
struct Grid {
    float bmin[3], bmax[3];
    int tileCells;  // cells along a tile's side
    float tileWorld;
    int tw, th;
    int border;
    rcConfig cfg;
};

// Runs the Recast pipeline for one tile over the triangles listed in `mine`. True with out->data
// left empty means nothing is walkable, which is no failure; false means a step failed. Results go
// out through `out` and `polys` alone, so different tiles can be built at the same time.
bool BuildTile(const Grid& g, const std::vector<float>& verts, const std::vector<int>& tris,
               const std::vector<unsigned char>& walkable, const std::vector<int>& mine, int tx, int ty, Tile* out, int* polys) {
    rcContext ctx(false);
    rcConfig cfg = g.cfg;
    // The box grows by the border so that erosion and regions at the edge see the neighbouring
    // geometry. With 32 m tiles, 5 border cells of 0.25 m and a world starting at 0, tile 1 covers
    // 32 to 64 but voxelizes 30.75 to 65.25.
    cfg.bmin[0] = g.bmin[0] + tx * g.tileWorld - g.border * cfg.cs;
    cfg.bmin[1] = g.bmin[1];
    cfg.bmin[2] = g.bmin[2] + ty * g.tileWorld - g.border * cfg.cs;
    cfg.bmax[0] = g.bmin[0] + (tx + 1) * g.tileWorld + g.border * cfg.cs;
    cfg.bmax[1] = g.bmax[1];
    cfg.bmax[2] = g.bmin[2] + (ty + 1) * g.tileWorld + g.border * cfg.cs;

    TileBuild b;
    b.solid = rcAllocHeightfield();
    if (!b.solid || !rcCreateHeightfield(&ctx, *b.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return false;
    std::vector<int> local;
    local.reserve(mine.size() * 3);
    // Vertices stay shared under their global indices; just the triangle list is cut down to this
    // tile.
    for (int t : mine) local.insert(local.end(), &tris[t * 3], &tris[t * 3] + 3);
    std::vector<unsigned char> areas;
    areas.reserve(mine.size());
    for (int t : mine) areas.push_back(walkable[t]);
    const int nv = static_cast<int>(verts.size() / 3);
    const int nt = static_cast<int>(mine.size());
    if (!rcRasterizeTriangles(&ctx, verts.data(), nv, local.data(), areas.data(), nt, *b.solid, cfg.walkableClimb))
        return false;
    // This filter can make spans walkable again, so it has to run before the ledge filter, whose
    // rejections it would otherwise undo.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *b.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *b.solid);

    b.chf = rcAllocCompactHeightfield();
    if (!b.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid, *b.chf))
        return false;
    // Freed early to lower peak memory. The pointer must be cleared, or the destructor would free
    // the field a second time.
    rcFreeHeightField(b.solid);
    b.solid = nullptr;
    // Pulls the walkable area back by the agent's radius, so that a path made for a point keeps
    // the agent's body off the walls.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *b.chf)) return false;
    // Layer regions: no distance field, and no long thin polygons along tile edges.
    if (!rcBuildLayerRegions(&ctx, *b.chf, cfg.borderSize, cfg.minRegionArea)) return false;

    b.cset = rcAllocContourSet();
    if (!b.cset || !rcBuildContours(&ctx, *b.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *b.cset)) return false;
    if (b.cset->nconts == 0) return true;  // nothing walkable here
    b.pmesh = rcAllocPolyMesh();
    if (!b.pmesh || !rcBuildPolyMesh(&ctx, *b.cset, cfg.maxVertsPerPoly, *b.pmesh)) return false;
    b.dmesh = rcAllocPolyMeshDetail();
    if (!b.dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *b.pmesh, *b.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *b.dmesh))
        return false;
    // Has to return before dtCreateNavMeshData, which refuses a tile without polygons and would
    // turn an empty tile into a failure.
    if (b.pmesh->npolys == 0) return true;
    if (b.pmesh->nverts >= 0xffff) return false;  // Detour indexes vertices with 16 bits

    for (int i = 0; i < b.pmesh->npolys; ++i) {
        // A default dtQueryFilter passes polygons that have at least one flag set, so flags of 0
        // close a polygon to queries.
        if (b.pmesh->areas[i] == RC_WALKABLE_AREA) b.pmesh->flags[i] = kWalkFlag;
        else b.pmesh->flags[i] = 0;
    }
    dtNavMeshCreateParams p;
    std::memset(&p, 0, sizeof p);
    p.verts = b.pmesh->verts;
    p.vertCount = b.pmesh->nverts;
    p.polys = b.pmesh->polys;
    p.polyAreas = b.pmesh->areas;
    p.polyFlags = b.pmesh->flags;
    p.polyCount = b.pmesh->npolys;
    p.nvp = b.pmesh->nvp;
    p.detailMeshes = b.dmesh->meshes;
    p.detailVerts = b.dmesh->verts;
    p.detailVertsCount = b.dmesh->nverts;
    p.detailTris = b.dmesh->tris;
    p.detailTriCount = b.dmesh->ntris;
    // Back from voxels to world units, with the rounding kept: a radius of 0.4 at 0.25 m cells
    // became 2 cells and is stored as 0.5.
    p.walkableHeight = cfg.walkableHeight * cfg.ch;
    p.walkableRadius = cfg.walkableRadius * cfg.cs;
    p.walkableClimb = cfg.walkableClimb * cfg.ch;
    p.tileX = tx;
    p.tileY = ty;
    p.tileLayer = 0;
    // Recast has already taken the border off these bounds, so the tile sits exactly on the grid,
    // as linking to its neighbours needs.
    rcVcopy(p.bmin, b.pmesh->bmin);
    rcVcopy(p.bmax, b.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) return false;
    out->x = tx;
    out->y = ty;
    // Detour allocated the blob, so it is copied out and then released with dtFree.
    out->data.assign(data, data + size);
    dtFree(data);
    *polys = b.pmesh->npolys;
    return true;
}

// Smallest number of bits that can tell v things apart: 1 gives 0, 5 gives 3 and 4096 gives 12.
int Log2Ceil(unsigned v) {
    int bits = 0;
    while ((1u << bits) < v) ++bits;
    return bits;
}

// NaN would slip through comparisons such as cellSize <= 0, so Bake asks this first.
bool Finite(const NavBuildSettings& s) {
    return std::isfinite(s.agentRadius) && std::isfinite(s.agentHeight) && std::isfinite(s.maxSlope) &&
           std::isfinite(s.stepHeight) && std::isfinite(s.cellSize) && std::isfinite(s.cellHeight) &&
           std::isfinite(s.minRegionArea);
}

}  // namespace

// Digests the settings as given, before Bake clamps them, so two settings that clamp to the same
// values still hash differently. Order counts too: the same triangles appended in another order
// make another hash.
uint64_t Hash(const NavGeometry& geo, const NavBuildSettings& s) {
    Fnv f;
    f.Value(kFormatVersion);
    f.Value(DT_NAVMESH_VERSION);
    f.Value(s.agentRadius);
    f.Value(s.agentHeight);
    f.Value(s.maxSlope);
    f.Value(s.stepHeight);
    f.Value(s.cellSize);
    f.Value(s.cellHeight);
    f.Value(s.tileSize);
    f.Value(s.minRegionArea);
    // The counts go in ahead of the data, so the boundary between vertices and indices is part of
    // the digest.
    const uint64_t nv = geo.vertices.size(), ni = geo.indices.size();
    f.Value(nv);
    f.Value(ni);
    if (nv) f.Bytes(geo.vertices.data(), nv * sizeof(Vec3));
    if (ni) f.Bytes(geo.indices.data(), ni * sizeof(uint32_t));
    return f.h;
}

// Returns a result without tiles on bad settings, when no usable triangle is left, or when the
// world is too wide. A tile that fails is left out and the others stand.
Baked Bake(const NavGeometry& geo, const NavBuildSettings& sIn, int threads) {
    Baked out;
    NavBuildSettings s = sIn;
    if (!Finite(s) || s.cellSize <= 0 || s.cellHeight <= 0) {
        Log::Warn("navigation: bad bake settings (cell sizes must be positive numbers); nothing baked");
        return out;
    }
    s.agentRadius = std::max(s.agentRadius, 0.0f);
    s.agentHeight = std::max(s.agentHeight, s.cellHeight * 3);
    s.stepHeight = std::max(s.stepHeight, 0.0f);
    // Stays under 90 because the cosine there is about zero, and the slope test below could then
    // let vertical walls through.
    s.maxSlope = std::clamp(s.maxSlope, 0.0f, 89.0f);
    s.tileSize = std::clamp(s.tileSize, 16, 1024);

    // Only finite triangles whose corners exist.
    std::vector<float> verts;
    verts.reserve(geo.vertices.size() * 3);
    // Vertices are copied one for one, bad ones included, so that indices keep their meaning; the
    // next loop drops the triangles that touch a bad one.
    for (Vec3 v : geo.vertices) {
        verts.push_back(v.x);
        verts.push_back(v.y);
        verts.push_back(v.z);
    }
    std::vector<int> tris;
    tris.reserve(geo.indices.size());
    const size_t nv = geo.vertices.size();
    for (size_t t = 0; t + 2 < geo.indices.size(); t += 3) {
        uint32_t a = geo.indices[t], b = geo.indices[t + 1], c = geo.indices[t + 2];
        if (a >= nv || b >= nv || c >= nv) continue;
        auto ok = [&](uint32_t i) {
            return std::isfinite(geo.vertices[i].x) && std::isfinite(geo.vertices[i].y) &&
                   std::isfinite(geo.vertices[i].z);
        };
        if (!ok(a) || !ok(b) || !ok(c)) continue;
        tris.push_back(int(a));
        tris.push_back(int(b));
        tris.push_back(int(c));
    }
    const int nt = static_cast<int>(tris.size() / 3);
    if (nt == 0) return out;

    Grid g;
    float bmin[3] = {1e30f, 1e30f, 1e30f}, bmax[3] = {-1e30f, -1e30f, -1e30f};
    // Bounds come from the corners in use, so a stray vertex that no triangle names cannot stretch
    // the grid.
    for (int i = 0; i < nt * 3; ++i) {
        const float* v = &verts[tris[i] * 3];
        for (int k = 0; k < 3; ++k) {
            bmin[k] = std::min(bmin[k], v[k]);
            bmax[k] = std::max(bmax[k], v[k]);
        }
    }
    rcVcopy(g.bmin, bmin);
    rcVcopy(g.bmax, bmax);
    g.bmax[1] += s.agentHeight;  // room above the highest floor

    rcConfig& cfg = g.cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.maxSlope;
    // Clearance and radius round up and the climb rounds down, so voxels never promise more room
    // than the agent has. The defaults give ceil(1.8 / 0.1) = 18, floor(0.4 / 0.1) = 4 and
    // ceil(0.4 / 0.25) = 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.stepHeight / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // From square metres to cells: 4 / (0.25 * 0.25) = 64.
    cfg.minRegionArea = static_cast<int>(std::max(0.0f, s.minRegionArea) / (cfg.cs * cfg.cs));
    cfg.mergeRegionArea = static_cast<int>(20.0f / (cfg.cs * cfg.cs));
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;
    cfg.borderSize = cfg.walkableRadius + 3;

    // Big worlds get bigger tiles, so tile and polygon ids fit Detour's 32-bit references.
    int gw = 0, gh = 0;
    // Doubles the tile side until the grid fits kMaxTiles. A 4096 m square at 0.25 m cells is
    // 16384 cells wide: 128-cell tiles make 128 x 128 = 16384, too many, while 256-cell tiles make
    // 64 x 64 = 4096, which fits.
    for (int ts = s.tileSize;; ts *= 2) {
        const double cellsX = std::ceil((double(g.bmax[0]) - g.bmin[0]) / cfg.cs);
        const double cellsZ = std::ceil((double(g.bmax[2]) - g.bmin[2]) / cfg.cs);
        const double tilesX = std::max(1.0, std::ceil(cellsX / ts)), tilesZ = std::max(1.0, std::ceil(cellsZ / ts));
        if (tilesX * tilesZ <= kMaxTiles) {
            gw = static_cast<int>(cellsX);
            gh = static_cast<int>(cellsZ);
            g.tileCells = ts;
            g.tw = static_cast<int>(tilesX);
            g.th = static_cast<int>(tilesZ);
            break;
        }
        if (ts >= 1024) {
            Log::Warn("navigation: the static geometry spans too far to bake (" +
                      std::to_string(int(g.bmax[0] - g.bmin[0])) + " x " + std::to_string(int(g.bmax[2] - g.bmin[2])) +
                      " m); nothing baked");
            return out;
        }
    }
    (void)gw;
    (void)gh;
    g.tileWorld = g.tileCells * cfg.cs;
    g.border = cfg.borderSize;
    cfg.tileSize = g.tileCells;
    // The voxel field includes the border on both sides: 128 + 2 * 5 = 138 cells.
    cfg.width = g.tileCells + g.border * 2;
    cfg.height = g.tileCells + g.border * 2;

    const int tileCount = g.tw * g.th;
    const int tileBits = Log2Ceil(static_cast<unsigned>(tileCount));
    // Tile and polygon share 22 bits of a 32-bit reference, leaving Detour the 10 salt bits it
    // insists on. One tile gives min(22, 16) = 16 polygon bits.
    const int polyBits = std::min(22 - tileBits, 16);
    out.maxTiles = 1 << tileBits;
    out.maxPolys = 1 << polyBits;
    rcVcopy(out.origin, g.bmin);
    out.tileWidth = g.tileWorld;
    out.tileHeight = g.tileWorld;

    // Walkable by slope whichever way a triangle winds: generated and imported
    // meshes do not agree on a winding, and a floor seen from below is never
    // stood on anyway (the solid above it covers it).
    std::vector<unsigned char> walkable(nt, RC_NULL_AREA);
    // The limit as a cosine: at 45 degrees it is about 0.707, so a 30 degree ramp (0.866) passes
    // and a 60 degree one (0.5) does not.
    const float cosSlope = std::cos(s.maxSlope / 180.0f * 3.14159265f);
    for (int t = 0; t < nt; ++t) {
        const float* a = &verts[tris[t * 3] * 3];
        const float* b = &verts[tris[t * 3 + 1] * 3];
        const float* c = &verts[tris[t * 3 + 2] * 3];
        float e0[3], e1[3], n[3];
        rcVsub(e0, b, a);
        rcVsub(e1, c, a);
        rcVcross(n, e0, e1);
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A triangle without area would divide by zero, so it stays unwalkable.
        if (len > 0 && std::fabs(n[1]) / len > cosSlope) walkable[t] = RC_WALKABLE_AREA;
    }

    // Triangles by tile (the tile's box grown by its border).
    std::vector<std::vector<int>> byTile(tileCount);
    const float pad = g.border * cfg.cs;
    for (int t = 0; t < nt; ++t) {
        float mn[2] = {1e30f, 1e30f}, mx[2] = {-1e30f, -1e30f};
        for (int k = 0; k < 3; ++k) {
            const float* v = &verts[tris[t * 3 + k] * 3];
            mn[0] = std::min(mn[0], v[0]);
            mx[0] = std::max(mx[0], v[0]);
            mn[1] = std::min(mn[1], v[2]);
            mx[1] = std::max(mx[1], v[2]);
        }
        // The clamp puts triangles on the world's far edge into the last tile. With 32 m tiles and
        // a pad of 1.25, a triangle from x = 33 to 40 goes to tiles 0 and 1, since 33 - 1.25 lies
        // inside tile 0.
        const int x0 = std::clamp(int(std::floor((mn[0] - pad - g.bmin[0]) / g.tileWorld)), 0, g.tw - 1);
        const int x1 = std::clamp(int(std::floor((mx[0] + pad - g.bmin[0]) / g.tileWorld)), 0, g.tw - 1);
        const int z0 = std::clamp(int(std::floor((mn[1] - pad - g.bmin[2]) / g.tileWorld)), 0, g.th - 1);
        const int z1 = std::clamp(int(std::floor((mx[1] + pad - g.bmin[2]) / g.tileWorld)), 0, g.th - 1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) byTile[z * g.tw + x].push_back(t);
    }

    std::vector<Tile> built(tileCount);
    std::vector<int> polys(tileCount, 0);
    std::vector<char> failed(tileCount, 0);
    std::atomic<int> next{0};
    auto work = [&] {
        // The counter hands out each index once, and a thread writes just the slots of its index,
        // so no lock is needed. Results do not depend on which thread built which tile.
        for (int i = next++; i < tileCount; i = next++) {
            if (byTile[i].empty()) continue;
            if (!BuildTile(g, verts, tris, walkable, byTile[i], i % g.tw, i / g.tw, &built[i], &polys[i])) {
                failed[i] = 1;
                built[i].data.clear();
            }
        }
    };
    threads = std::clamp(threads, 1, 64);
    threads = std::min(threads, tileCount);
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too.
    for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();

    int failures = 0;
    for (int i = 0; i < tileCount; ++i) {
        if (failed[i]) ++failures;
        if (built[i].data.empty()) continue;
        // A polygon index beyond maxPolys does not fit a reference, so such a tile is dropped and
        // counted as a failure.
        if (polys[i] > out.maxPolys) {
            ++failures;
            continue;
        }
        out.polygons += polys[i];
        out.tiles.push_back(std::move(built[i]));
    }
    if (failures)
        Log::Warn("navigation: " + std::to_string(failures) + " tile(s) could not be baked and are left out");
    return out;
}

// ---- cache blob --------------------------------------------------------------------------

namespace {

// Appends raw bytes in the machine's own byte order, so Reader has to run on a machine with the
// same one.
struct Writer {
    std::vector<uint8_t>& b;
    template <class T>
    void Put(const T& v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        b.insert(b.end(), p, p + sizeof v);
    }
};

// Bounded cursor over the blob. `at` never passes `end`, which keeps the unsigned subtraction in
// Get from wrapping.
struct Reader {
    const std::vector<uint8_t>& b;
    size_t at = 0;
    size_t end;
    template <class T>
    bool Get(T* v) {
        if (end - at < sizeof(T)) return false;
        std::memcpy(v, b.data() + at, sizeof(T));
        at += sizeof(T);
        return true;
    }
};

// The size Detour expects of a tile with this header.
bool TileSizeMatches(const dtMeshHeader& h, size_t size) {
    if (h.polyCount < 0 || h.vertCount < 0 || h.maxLinkCount < 0 || h.detailMeshCount < 0 ||
        h.detailVertCount < 0 || h.detailTriCount < 0 || h.bvNodeCount < 0 || h.offMeshConCount < 0)
        return false;
    // Detour pads each section to 4 bytes: 5 becomes 8 and 4 stays 4. The sum is done in 64 bits
    // so that large counts in a damaged header cannot wrap it.
    auto a4 = [](uint64_t x) { return (x + 3) & ~uint64_t(3); };
    uint64_t need = a4(sizeof(dtMeshHeader)) + a4(uint64_t(sizeof(float)) * 3 * h.vertCount) +
                    a4(uint64_t(sizeof(dtPoly)) * h.polyCount) + a4(uint64_t(sizeof(dtLink)) * h.maxLinkCount) +
                    a4(uint64_t(sizeof(dtPolyDetail)) * h.detailMeshCount) +
                    a4(uint64_t(sizeof(float)) * 3 * h.detailVertCount) + a4(uint64_t(4) * h.detailTriCount) +
                    a4(uint64_t(sizeof(dtBVNode)) * h.bvNodeCount) +
                    a4(uint64_t(sizeof(dtOffMeshConnection)) * h.offMeshConCount);
    return need == size;
}

}  // namespace

// Layout: magic, versions, input hash, grid values, tile count, then x, y, size and data for each
// tile, and last the checksum of everything before it.
std::vector<uint8_t> Write(const Baked& bk, uint64_t hash) {
    // Just a reserve. Header and checksum take 68 bytes, and 12 are the x, y and size ahead of a
    // tile's data.
    size_t total = 128;
    for (const Tile& t : bk.tiles) total += t.data.size() + 12;
    std::vector<uint8_t> bytes(kMagic, kMagic + 8);
    bytes.reserve(total);
    Writer w{bytes};
    w.Put(kFormatVersion);
    w.Put(uint32_t(DT_NAVMESH_VERSION));
    w.Put(hash);
    for (float f : bk.origin) w.Put(f);
    w.Put(bk.tileWidth);
    w.Put(bk.tileHeight);
    w.Put(int32_t(bk.maxTiles));
    w.Put(int32_t(bk.maxPolys));
    w.Put(int32_t(bk.polygons));
    w.Put(uint32_t(bk.tiles.size()));
    for (const Tile& t : bk.tiles) {
        w.Put(int32_t(t.x));
        w.Put(int32_t(t.y));
        w.Put(uint32_t(t.data.size()));
        bytes.insert(bytes.end(), t.data.begin(), t.data.end());
    }
    Fnv f;
    f.Bytes(bytes.data(), bytes.size());
    w.Put(f.h);
    return bytes;
}

// Fills *out as the last step, so a failed read leaves the caller's value as it was. `why` may be
// null.
bool Read(const std::vector<uint8_t>& bytes, uint64_t hash, Baked* out, std::string* why) {
    auto fail = [&](const char* msg) {
        if (why) *why = msg;
        return false;
    };
    if (bytes.size() < 8 + sizeof(uint64_t) || std::memcmp(bytes.data(), kMagic, 8) != 0)
        return fail("not a navigation mesh file");
    Fnv f;
    // Covers everything but the last 8 bytes, which hold the sum itself.
    f.Bytes(bytes.data(), bytes.size() - sizeof(uint64_t));
    uint64_t sum = 0;
    std::memcpy(&sum, bytes.data() + bytes.size() - sizeof sum, sizeof sum);
    if (sum != f.h) return fail("checksum mismatch (damaged file)");
    Reader r{bytes, 8, bytes.size() - sizeof(uint64_t)};
    uint32_t version = 0, dtVersion = 0, count = 0;
    uint64_t stored = 0;
    Baked b;
    int32_t maxTiles = 0, maxPolys = 0, polygons = 0;
    if (!r.Get(&version) || !r.Get(&dtVersion) || !r.Get(&stored)) return fail("truncated header");
    if (version != kFormatVersion || dtVersion != uint32_t(DT_NAVMESH_VERSION)) return fail("other format version");
    if (stored != hash) return fail("made from other geometry");
    for (float& o : b.origin)
        if (!r.Get(&o)) return fail("truncated header");
    if (!r.Get(&b.tileWidth) || !r.Get(&b.tileHeight) || !r.Get(&maxTiles) || !r.Get(&maxPolys) ||
        !r.Get(&polygons) || !r.Get(&count))
        return fail("truncated header");
    // Written as !(x > 0) so that NaN is refused as well.
    if (!(b.tileWidth > 0) || !(b.tileHeight > 0) || maxTiles <= 0 || maxTiles > kMaxTiles || maxPolys <= 0 ||
        maxPolys > (1 << 16) || count > uint32_t(maxTiles))
        return fail("bad header values");
    b.maxTiles = maxTiles;
    b.maxPolys = maxPolys;
    b.polygons = polygons;
    for (uint32_t i = 0; i < count; ++i) {
        Tile t;
        int32_t x = 0, y = 0;
        uint32_t size = 0;
        if (!r.Get(&x) || !r.Get(&y) || !r.Get(&size)) return fail("truncated tile");
        if (size < sizeof(dtMeshHeader) || r.end - r.at < size) return fail("truncated tile");
        t.x = x;
        t.y = y;
        t.data.assign(bytes.begin() + r.at, bytes.begin() + r.at + size);
        r.at += size;
        dtMeshHeader h;
        // Copied into a local header because the blob's bytes have no alignment guarantee for the
        // struct.
        std::memcpy(&h, t.data.data(), sizeof h);
        if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION || h.x != x || h.y != y ||
            h.polyCount > maxPolys || !TileSizeMatches(h, size))
            return fail("bad tile");
        b.tiles.push_back(std::move(t));
    }
    if (r.at != r.end) return fail("trailing bytes");
    *out = std::move(b);
    return true;
}

}  // namespace wt::navbake
