/*
 * Keeps the engine's Detour mesh, query and crowd in step with the static geometry, and moves the
 * agents. Changes just set dirty_; the next query, join or frame end calls EnsureBaked, which
 * gathers and hashes the triangles and then reads a cached blob or bakes a new one. A new mesh
 * discards the crowd, so agents lose their crowdIndex_ and join again in UpdateCrowd. That method
 * works in a fixed order: follow teleports, join, sync parameters, step the crowd, read the
 * positions back.
 */
#include "engine/nav/nav_service.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "engine/core/log.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_bake.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace fs = std::filesystem;

namespace wt {

namespace {

// Runs during static initialization; the variable exists just so that the lambda is called and the
// service factory is registered.
[[maybe_unused]] const bool kRegistered = [] {
    Engine::RegisterServiceFactory([](Engine& e) { e.AddService<NavService>(e); }, 150);
    return true;
}();

// Caps the polygons of a path and also its corners. A path cut off by it does not end on the
// target's polygon and is reported as partial.
constexpr int kMaxPathPolys = 2048;
constexpr int kQueryNodes = 8192;
// Starting capacity; JoinCrowd doubles it when the crowd is full.
constexpr int kInitialCrowd = 64;
// How far from the mesh a point may be and still find it (half extents).
const float kNearExtents[3] = {2.0f, 4.0f, 2.0f};
// Used for destinations alone. Start points and agents have to be within the near box, so an agent
// is not pulled onto a distant surface.
const float kFarExtents[3] = {25.0f, 50.0f, 25.0f};

// Baked meshes of this process, when no cache folder is used.
std::mutex& MemoryMutex() {
    static std::mutex m;
    return m;
}
// Hold MemoryMutex while using the returned map.
std::map<uint64_t, std::vector<uint8_t>>& MemoryCache() {
    static std::map<uint64_t, std::vector<uint8_t>> c;
    return c;
}

// Sixteen digits padded with zeros, so 255 becomes 00000000000000ff.navmesh.
std::string HexName(uint64_t h) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx.navmesh", static_cast<unsigned long long>(h));
    return buf;
}

// Generated worlds can give every load new geometry: only the newest meshes stay.
void PruneCache(const std::string& dir, const std::string& keep) {
    constexpr size_t kKeep = 16;
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".navmesh") continue;
        // Has its own error code, so that one file whose time cannot be read is skipped without
        // ending the listing.
        std::error_code tec;
        auto t = fs::last_write_time(it->path(), tec);
        if (!tec) files.emplace_back(t, it->path());
    }
    if (files.size() <= kKeep) return;
    // Newest first; equal times fall back to the path, which keeps the order strict and
    // repeatable.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // Deletes from the 17th file on. The file just written is spared even if coarse or odd
    // timestamps sort it late.
    for (size_t i = kKeep; i < files.size(); ++i)
        if (files[i].second != fs::path(keep)) fs::remove(files[i].second, ec);
}

std::string Fmt(Vec3 v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
    return buf;
}

void ToDt(Vec3 v, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
Vec3 FromDt(const float* p) { return {p[0], p[1], p[2]}; }

// Static ground and obstacles: no body, and not a walker itself (an enemy
// that waits for its body until it wakes must not cut a hole where it stands).
bool IsStatic(const Collider* c) {
    // Checks the whole chain of parents, because a collider on a child moves with a body or agent
    // above it.
    for (const GameObject* g = c->gameObject(); g; g = g->parentObject())
        if (g->GetComponent<Rigidbody>() || g->GetComponent<NavMeshAgent>()) return false;
    return true;
}

// The crowd's parameters for an agent as its fields and its path stand now.
dtCrowdAgentParams MakeParams(const NavMeshAgent* a, bool approaching, float remaining) {
    dtCrowdAgentParams p;
    std::memset(&p, 0, sizeof p);
    p.radius = std::max(a->radius, 0.01f);
    p.height = std::max(a->height, 0.01f);
    p.maxAcceleration = std::max(a->acceleration, 0.0f);
    // A stopped agent stays in the crowd with a top speed of 0, so it keeps its target and others
    // still avoid it.
    p.maxSpeed = a->isStopped ? 0.0f : std::max(a->speed, 0.0f);
    // Both ranges scale with the radius: 0.5 gives 6 for neighbours and 15 for path shortcuts.
    p.collisionQueryRange = p.radius * 12.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    if (approaching) {
        // Brake in time to stand still at the stopping distance.
        const float left = std::max(0.0f, remaining - std::max(a->stoppingDistance, 0.0f));
        // From v * v = 2 * a * d: with an acceleration of 8 and 1 left to go the cap is sqrt(16) =
        // 4, and with 0.25 left it is 2. It falls to 0 at the stopping distance.
        p.maxSpeed = std::min(p.maxSpeed, std::sqrt(2.0f * p.maxAcceleration * left));
        // Avoidance keeps a radius off the mesh's edges, which the bake already
        // kept off the walls: near the goal it would stop the agent short of it.
        if (remaining < a->stoppingDistance + p.radius * 2.0f) p.updateFlags &= ~DT_CROWD_OBSTACLE_AVOIDANCE;
    }
    p.separationWeight = 2.0f;
    // Selects slot 0, the one RebuildCrowd tunes.
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    p.userData = const_cast<NavMeshAgent*>(a);
    return p;
}

}  // namespace

// Owns the Detour objects. After a bake, mesh and query are both set or both null; the crowd may
// be null even with a mesh, so its users check it.
struct NavService::Impl {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtCrowd* crowd = nullptr;
    int crowdCapacity = 0;
    float crowdRadius = 0;
    dtQueryFilter filter;
    uint64_t hash = 0;
    bool baked = false;  // a bake (maybe empty) matches `hash`

    ~Impl() { Free(); }
    void FreeCrowd() {
        dtFreeCrowd(crowd);
        crowd = nullptr;
        crowdCapacity = 0;
    }
    // Crowd and query point into the mesh, so they go first. hash and baked are left alone; Bake
    // sets them.
    void Free() {
        FreeCrowd();
        dtFreeNavMeshQuery(query);
        query = nullptr;
        dtFreeNavMesh(mesh);
        mesh = nullptr;
    }
    // Builds the Detour mesh from tile blobs; false leaves no mesh.
    bool Load(const navbake::Baked& b) {
        Free();
        if (b.tiles.empty()) return true;  // nothing walkable: no mesh, and that is fine
        dtNavMeshParams p;
        std::memset(&p, 0, sizeof p);
        dtVcopy(p.orig, b.origin);
        p.tileWidth = b.tileWidth;
        p.tileHeight = b.tileHeight;
        p.maxTiles = b.maxTiles;
        p.maxPolys = b.maxPolys;
        mesh = dtAllocNavMesh();
        if (!mesh || dtStatusFailed(mesh->init(&p))) {
            Free();
            return false;
        }
        for (const navbake::Tile& t : b.tiles) {
            // Allocated with dtAlloc because DT_TILE_FREE_DATA makes the mesh free the block
            // itself. The copy also lets the Baked be written to the cache afterwards.
            auto* data = static_cast<unsigned char*>(dtAlloc(int(t.data.size()), DT_ALLOC_PERM));
            if (!data) {
                Free();
                return false;
            }
            std::memcpy(data, t.data.data(), t.data.size());
            if (dtStatusFailed(mesh->addTile(data, int(t.data.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
                // The mesh did not take a tile it refused, so this block is still ours to free.
                dtFree(data);
                Free();
                return false;
            }
        }
        query = dtAllocNavMeshQuery();
        if (!query || dtStatusFailed(query->init(mesh, kQueryNodes))) {
            Free();
            return false;
        }
        return true;
    }
    // Returns 0 when there is no mesh or no polygon in the box; `out` is then not to be used.
    dtPolyRef Nearest(Vec3 p, const float* ext, float* out) const {
        if (!query) return 0;
        float pos[3];
        ToDt(p, pos);
        dtPolyRef ref = 0;
        if (dtStatusFailed(query->findNearestPoly(pos, ext, &filter, &ref, out))) return 0;
        return ref;
    }
    // Nearest within the near box, else the far one.
    dtPolyRef NearestWide(Vec3 p, float* out) const {
        // Tries the small box first, so the wide search is paid for just when nothing is close.
        if (dtPolyRef r = Nearest(p, kNearExtents, out)) return r;
        return Nearest(p, kFarExtents, out);
    }
};

// Picks where baked meshes are cached: in memory when there is no preferences file, else in the
// user's cache folder if the environment names one, else in a folder beside the preferences.
NavService::NavService(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // thread.
    threads_ = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    const std::string& prefs = engine.options().prefsPath;
    if (prefs.empty() || prefs == ":memory:") {
        cacheDir_.clear();
    } else if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) {
        cacheDir_ = std::string(x) + "/wrecktown/nav";
    } else {
        // A bare file name has no parent path, so the current folder stands in.
        fs::path dir = fs::path(prefs).parent_path();
        cacheDir_ = ((dir.empty() ? fs::path(".") : dir) / "nav-cache").string();
    }
    // The listener captures `this`, so the destructor has to remove it.
    loadListener_ = engine.sceneLoaded().Add([this](Scene*, int) { dirty_ = true; });
}

// Agents may outlive the service, so their pointer back to it and their crowd state are cleared
// here.
NavService::~NavService() {
    engine_.sceneLoaded().Remove(loadListener_);
    for (NavMeshAgent* a : agents_) {
        a->service_ = nullptr;
        a->registered_ = false;
        a->crowdIndex_ = -1;
    }
}

NavService* NavService::Current() {
    Engine* e = Engine::Current();
    return e ? e->GetService<NavService>() : nullptr;
}

// An empty path switches to the in-memory cache. The mesh in use is untouched; the new place
// counts from the next bake.
void NavService::SetCacheDir(std::string dir) { cacheDir_ = std::move(dir); }

void NavService::ClearMemoryCache() {
    std::lock_guard<std::mutex> lock(MemoryMutex());
    MemoryCache().clear();
}

void NavService::OnSceneUnloading(Scene&) { dirty_ = true; }

// Null and repeated sources are ignored. A duplicate would put its triangles into the bake twice.
void NavService::AddSource(NavGeometrySource* s) {
    if (!s || std::find(sources_.begin(), sources_.end(), s) != sources_.end()) return;
    sources_.push_back(s);
    dirty_ = true;
}

// Does nothing for an unknown source, so the second removal from ~NavGeometrySource after a normal
// one neither fails nor causes a bake.
void NavService::RemoveSource(NavGeometrySource* s) {
    auto it = std::find(sources_.begin(), sources_.end(), s);
    if (it == sources_.end()) return;
    sources_.erase(it);
    dirty_ = true;
}

// ---- the bake ------------------------------------------------------------------------------

void NavService::GatherGeometry(NavGeometry& geo, NavBuildSettings* settings) const {
    // Pass null to collect the triangles alone. Without a settings component the defaults apply.
    if (settings) {
        auto* s = engine_.FindObjectOfType<NavMeshSettings>();
        *settings = s ? NavBuildSettings::From(*s) : NavBuildSettings{};
    }
    std::vector<Vec3> verts;
    std::vector<uint32_t> idx;
    for (Collider* c : engine_.FindObjectsOfType<Collider>()) {
        if (!c->enabled() || c->isTrigger || !IsStatic(c)) continue;
        // One source claiming a collider is enough to leave it out; otherwise its faces would be
        // baked on top of the source's own.
        if (std::any_of(sources_.begin(), sources_.end(),
                        [c](const NavGeometrySource* s) { return s->CoversCollider(*c); }))
            continue;
        const Transform* t = c->transform();
        const Mat4 m = t->localToWorldMatrix();
        if (auto* box = dynamic_cast<BoxCollider*>(c)) {
            verts.clear();
            const Vec3 h = box->size * 0.5f;
            // The box in the object's space, placed by its (maybe scaled) matrix.
            NavGeometry local;
            // A negative size spans the same box, so the signs are dropped.
            local.AddBox(box->center, {std::fabs(h.x), std::fabs(h.y), std::fabs(h.z)});
            geo.AddMesh(local.vertices, local.indices, m);
        } else if (auto* mc = dynamic_cast<MeshCollider*>(c)) {
            std::string why;
            if (!mc->GetTriangles(&verts, &idx, &why)) {
                Log::Warn("navigation: mesh collider on '" + c->name() + "' left out of the bake: " + why);
                continue;
            }
            geo.AddMesh(verts, idx, m);
        } else if (auto* sc = dynamic_cast<SphereCollider*>(c)) {
            // A sphere goes in as its bounding cube: radius 1 becomes a box 2 wide.
            NavGeometry local;
            const float r = std::fabs(sc->radius);
            local.AddBox(sc->center, {r, r, r});
            geo.AddMesh(local.vertices, local.indices, m);
        } else if (auto* cc = dynamic_cast<CapsuleCollider*>(c)) {
            NavGeometry local;
            const float r = std::fabs(cc->radius);
            // Half the length, but never under the radius: height 2 with radius 0.5 gives 1, and
            // height 0.5 with the same radius gives 0.5. The capsule is baked as a box that long
            // on its axis.
            const float half = std::max(r, std::fabs(cc->height) * 0.5f);
            Vec3 h{r, r, r};
            if (cc->direction == 0) h.x = half;
            else if (cc->direction == 2) h.z = half;
            else h.y = half;
            local.AddBox(cc->center, h);
            geo.AddMesh(local.vertices, local.indices, m);
        }
    }
    // Sources come after the colliders, in the order they were added. That order reaches the hash,
    // so registering them differently misses the cache.
    for (const NavGeometrySource* s : sources_) s->AppendNavGeometry(geo);
}

// The baking_ test stops a query made during a bake, for example from a source's
// AppendNavGeometry, from starting another one inside it.
void NavService::EnsureBaked() {
    if (dirty_ && !baking_) Bake();
}

bool NavService::hasSurface() {
    EnsureBaked();
    return impl_->mesh != nullptr;
}

// Replaces mesh, statistics and crowd, unless the gathered input hashes the same as last time. It
// runs on the calling thread and returns when the mesh is in place.
void NavService::Bake() {
    baking_ = true;
    // Cleared before gathering, so a change flagged while the bake runs is kept and leads to
    // another one at the next need.
    dirty_ = false;
    const auto t0 = std::chrono::steady_clock::now();
    NavGeometry geo;
    NavBuildSettings settings;
    GatherGeometry(geo, &settings);
    const uint64_t hash = navbake::Hash(geo, settings);
    // Leaves mesh and crowd alone, so agents keep walking without a hitch when dirty_ was set but
    // the input stayed the same.
    if (impl_->baked && hash == impl_->hash) {
        baking_ = false;
        return;  // nothing changed
    }

    NavBakeStats st;
    st.hash = hash;
    st.triangles = geo.triangleCount();
    navbake::Baked baked;
    bool have = false;

    // The cache first.
    std::vector<uint8_t> bytes;
    std::string file;
    // A scene without walkable geometry bakes to nothing in no time: it is never cached.
    if (st.triangles == 0) {
    } else if (cacheDir_.empty()) {
        std::lock_guard<std::mutex> lock(MemoryMutex());
        auto it = MemoryCache().find(hash);
        if (it != MemoryCache().end()) bytes = it->second;
    } else {
        file = (fs::path(cacheDir_) / HexName(hash)).string();
        std::ifstream in(file, std::ios::binary);
        if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!bytes.empty()) {
        std::string why;
        // Read judges the bytes and Load whether Detour accepts the tiles. If Load refuses them,
        // `why` is still empty, and the branch below supplies a reason.
        if (navbake::Read(bytes, hash, &baked, &why) && impl_->Load(baked)) {
            have = true;
            st.fromCache = true;
        } else {
            if (why.empty()) why = "its tiles do not fit together";
            Log::Warn("navigation: ignoring cached mesh " + (file.empty() ? std::string("in memory") : file) + ": " +
                      why + "; baking again");
        }
    }
    if (!have) {
        baked = navbake::Bake(geo, settings, threads_);
        ++bakes_;
        // A mesh that will not load is emptied, so it is not written to the cache either and the
        // statistics show no tiles.
        if (!impl_->Load(baked)) {
            Log::Error("navigation: the baked mesh could not be loaded; no navigation in this scene");
            impl_->Free();
            baked = {};
        }
        bytes = baked.tiles.empty() ? std::vector<uint8_t>{} : navbake::Write(baked, hash);
        if (bytes.empty()) {
        } else if (cacheDir_.empty()) {
            std::lock_guard<std::mutex> lock(MemoryMutex());
            MemoryCache()[hash] = bytes;
        } else {
            // Written aside and renamed, so a reader never sees half a file.
            std::error_code ec;
            fs::create_directories(cacheDir_, ec);
            const std::string tmp = file + ".tmp";
            {
                // The inner block closes the file before the rename.
                std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
                if (out) out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
                if (!out) ec = std::make_error_code(std::errc::io_error);
            }
            if (!ec) fs::rename(tmp, file, ec);
            if (ec) {
                fs::remove(tmp, ec);
                Log::Warn("navigation: cannot write the mesh cache in " + cacheDir_ + "; the next load bakes again");
            } else {
                // Pruned just after a successful write, the one moment the folder can have grown.
                PruneCache(cacheDir_, file);
            }
        }
    }
    // Recorded for an empty or failed result too; otherwise the same hopeless input would be baked
    // again whenever dirty_ is set.
    impl_->hash = hash;
    impl_->baked = true;
    st.hasSurface = impl_->mesh != nullptr;
    st.tiles = int(baked.tiles.size());
    st.polygons = baked.polygons;
    st.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stats_ = st;
    if (st.triangles > 0) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "navigation: %s %d tiles, %d polygons from %zu triangles in %.0f ms",
                      st.fromCache ? "read" : "baked", st.tiles, st.polygons, st.triangles, st.seconds * 1000.0);
        Log::Info(msg);
    }
    ++meshVersion_;
    loggedNoSurface_ = false;

    // Agents walk the new mesh from where they stand.
    for (NavMeshAgent* a : agents_) {
        // No removeAgent is needed here, because the crowd these indices belong to is thrown away.
        a->crowdIndex_ = -1;
        a->targetSent_ = false;
    }
    impl_->FreeCrowd();
    // Room for twice the agents: 10 of them get the minimum of 64, 50 get 100. The agents
    // themselves join in UpdateCrowd or on a new destination.
    if (impl_->mesh) RebuildCrowd(std::max(kInitialCrowd, int(agents_.size()) * 2));
    baking_ = false;
}

// ---- queries -------------------------------------------------------------------------------

bool NavService::SamplePosition(Vec3 source, NavMeshHit& hit, float maxDistance) {
    hit = {};
    EnsureBaked();
    // Written as !(x >= 0) so that NaN is refused along with negative distances.
    if (!impl_->query || !(maxDistance >= 0)) return false;
    // Limits the search box, so an infinite maxDistance is usable.
    const float d = std::min(maxDistance, 1000.0f);
    const float ext[3] = {d, d, d};
    float pt[3];
    if (!impl_->Nearest(source, ext, pt)) return false;
    Vec3 p = FromDt(pt);
    float dist = Distance(p, source);
    // The search box reaches further at its corners than the distance asked for: with 2, a corner
    // is about 3.46 away. This test makes the limit a sphere.
    if (dist > maxDistance) return false;
    hit.position = p;
    hit.normal = Vec3::Up();
    hit.distance = dist;
    hit.hit = true;
    return true;
}

// Works in two stages: findPath gives a corridor of polygons, then findStraightPath pulls a line
// tight through it to get the corners. False leaves the path without corners and invalid.
bool NavService::CalculatePath(Vec3 source, Vec3 target, NavMeshPath& path) {
    path.Clear();
    EnsureBaked();
    if (!impl_->query) return false;
    float sp[3], tp[3];
    // The start must be close to the mesh, while the target may be far off it and is moved to the
    // nearest point found.
    dtPolyRef sref = impl_->Nearest(source, kNearExtents, sp);
    dtPolyRef tref = impl_->NearestWide(target, tp);
    if (!sref || !tref) return false;
    std::vector<dtPolyRef> polys(kMaxPathPolys);
    int n = 0;
    dtStatus st = impl_->query->findPath(sref, tref, sp, tp, &impl_->filter, polys.data(), &n, kMaxPathPolys);
    if (dtStatusFailed(st) || n == 0) return false;
    // Partial if the corridor stops on another polygon than the target's, or if Detour says so
    // itself.
    bool partial = polys[n - 1] != tref || dtStatusDetail(st, DT_PARTIAL_RESULT);
    float end[3];
    dtVcopy(end, tp);
    if (polys[n - 1] != tref) {
        // Only part of the way: end at the reachable point nearest the target.
        if (dtStatusFailed(impl_->query->closestPointOnPoly(polys[n - 1], tp, end, nullptr))) return false;
    }
    // Three floats for each corner.
    std::vector<float> straight(kMaxPathPolys * 3);
    int ns = 0;
    if (dtStatusFailed(impl_->query->findStraightPath(sp, end, polys.data(), n, straight.data(), nullptr, nullptr,
                                                      &ns, kMaxPathPolys)))
        return false;
    for (int i = 0; i < ns; ++i) path.corners.push_back(FromDt(&straight[i * 3]));
    path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    return !path.corners.empty();
}

// Follows the mesh's surface rather than the scene's colliders, so what stops it is an edge of the
// walkable area.
bool NavService::Raycast(Vec3 source, Vec3 target, NavMeshHit& hit) {
    hit = {};
    EnsureBaked();
    if (!impl_->query) return false;
    float sp[3], tp[3];
    dtPolyRef sref = impl_->Nearest(source, kNearExtents, sp);
    if (!sref) {
        // Starting off the mesh: stopped at once.
        hit.position = source;
        hit.hit = true;
        return true;
    }
    // The target is not moved onto the mesh; just its direction and distance from the snapped
    // start matter.
    ToDt(target, tp);
    float t = 0, normal[3] = {0, 0, 0};
    std::vector<dtPolyRef> polys(256);
    int n = 0;
    if (dtStatusFailed(impl_->query->raycast(sref, sp, tp, &impl_->filter, &t, normal, polys.data(), &n, 256)))
        return false;
    const Vec3 s = FromDt(sp);
    // Detour reports a huge t when the ray meets no edge; from 0 to 1 it is the fraction of the
    // way to the wall.
    if (t > 1.0f) {
        // Reached: the target, at the mesh's height there.
        Vec3 p = target;
        float h = 0;
        if (n > 0 && dtStatusSucceed(impl_->query->getPolyHeight(polys[n - 1], tp, &h))) p.y = h;
        hit.position = p;
        hit.distance = Distance(s, p);
        hit.normal = {};
        hit.hit = false;
        return false;
    }
    // With the start at x = 0, the target at x = 10 and t = 0.4 the hit is at x = 4. The height on
    // this line may be off the surface, so it is then taken from the last polygon crossed.
    Vec3 p = s + (target - s) * t;
    float pp[3];
    ToDt(p, pp);
    float h = 0;
    if (n > 0 && dtStatusSucceed(impl_->query->getPolyHeight(polys[n - 1], pp, &h))) p.y = h;
    hit.position = p;
    hit.normal = FromDt(normal);
    hit.distance = Distance(s, p);
    hit.hit = true;
    return true;
}

// ---- the crowd -----------------------------------------------------------------------------

void NavService::RebuildCrowd(int capacity) {
    // Makes an empty crowd and resets every agent's index; it does not add the agents again. That
    // is left to JoinCrowd.
    impl_->FreeCrowd();
    if (!impl_->mesh) return;
    // Detour fixes the largest agent radius when the crowd is made. Starting at 2 means ordinary
    // agents never force a rebuild for their size.
    float maxRadius = 2.0f;
    for (NavMeshAgent* a : agents_) maxRadius = std::max(maxRadius, a->radius);
    impl_->crowd = dtAllocCrowd();
    if (!impl_->crowd || !impl_->crowd->init(capacity, maxRadius, impl_->mesh)) {
        Log::Error("navigation: cannot make the crowd of agents");
        impl_->FreeCrowd();
        return;
    }
    impl_->crowdCapacity = capacity;
    impl_->crowdRadius = maxRadius;
    dtObstacleAvoidanceParams p;
    // Starts from Detour's own defaults and changes four fields of slot 0, the slot MakeParams
    // selects.
    std::memcpy(&p, impl_->crowd->getObstacleAvoidanceParams(0), sizeof p);
    p.velBias = 0.5f;
    p.adaptiveDivs = 5;
    p.adaptiveRings = 2;
    p.adaptiveDepth = 1;
    impl_->crowd->setObstacleAvoidanceParams(0, &p);
    for (NavMeshAgent* a : agents_) {
        a->crowdIndex_ = -1;
        a->targetSent_ = false;
    }
}

int NavService::crowdSize() const {
    int n = 0;
    for (const NavMeshAgent* a : agents_)
        if (a->crowdIndex_ >= 0) ++n;
    return n;
}

// Registers the agent without placing it: the crowd is joined at the next UpdateCrowd or
// SetDestination, when its position in the scene is settled.
void NavService::Enable(NavMeshAgent* a) {
    if (a->registered_) return;
    a->registered_ = true;
    a->crowdIndex_ = -1;
    a->hasWritten_ = false;
    a->loggedOffMesh_ = false;
    agents_.push_back(a);
}

// Leaves the crowd before the rest is reset, while the index is still valid, and drops the
// destination, so enabling again starts with none.
void NavService::Disable(NavMeshAgent* a) {
    if (!a->registered_) return;
    LeaveCrowd(a);
    a->registered_ = false;
    a->hasDestination_ = false;
    a->targetSent_ = false;
    a->arrived_ = false;
    a->pending_ = false;
    a->remaining_ = 0;
    a->velocity_ = {};
    std::erase(agents_, a);
}

// Works for an agent that is not in the crowd, and keeps the destination, so joining again resumes
// the walk.
void NavService::LeaveCrowd(NavMeshAgent* a) {
    if (a->crowdIndex_ >= 0 && impl_->crowd) impl_->crowd->removeAgent(a->crowdIndex_);
    a->crowdIndex_ = -1;
    a->targetSent_ = false;
}

// Puts the agent on the mesh near where it stands and sends its destination, if it has one. When
// that is not possible the agent keeps index -1 and UpdateCrowd tries again each frame;
// loggedOffMesh_ keeps the warning from repeating.
void NavService::JoinCrowd(NavMeshAgent* a) {
    if (a->crowdIndex_ >= 0) return;
    EnsureBaked();
    if (!impl_->mesh) {
        if (!a->loggedOffMesh_) {
            a->loggedOffMesh_ = true;
            Log::Warn("navigation: agent '" + a->name() + "' has no walkable surface in the scene; it waits");
        }
        return;
    }
    if (!impl_->crowd) RebuildCrowd(kInitialCrowd);
    if (!impl_->crowd) return;
    if (a->radius > impl_->crowdRadius) RebuildCrowd(impl_->crowdCapacity);
    const Vec3 at = a->transform()->position();
    float pt[3];
    if (!impl_->Nearest(at, kNearExtents, pt)) {
        if (!a->loggedOffMesh_) {
            a->loggedOffMesh_ = true;
            Log::Warn("navigation: agent '" + a->name() + "' at " + Fmt(at) +
                      " is not near the navigation mesh; it waits");
        }
        return;
    }
    const dtCrowdAgentParams p = MakeParams(a, false, 0.0f);
    int idx = impl_->crowd->addAgent(pt, &p);
    if (idx < 0) {
        // Full: a bigger crowd, everyone joins again.
        RebuildCrowd(impl_->crowdCapacity * 2);
        // The others lost their indices in the rebuild, so they join first, into a crowd that went
        // from 64 to 128, say. This agent is left out of the loop because it is added just below.
        for (NavMeshAgent* o : agents_)
            if (o != a && o->isActiveAndEnabled()) JoinCrowd(o);
        idx = impl_->crowd ? impl_->crowd->addAgent(pt, &p) : -1;
        if (idx < 0) return;
    }
    a->crowdIndex_ = idx;
    a->loggedOffMesh_ = false;
    a->meshVersion_ = meshVersion_;
    a->position_ = FromDt(pt);
    a->velocity_ = {};
    // Last, because RequestTarget needs the index and the position set above.
    if (a->hasDestination_) RequestTarget(a);
}

// Sends destination_ to the crowd. The flags are reset first, so each early return leaves the
// agent without a target but with its destination remembered.
void NavService::RequestTarget(NavMeshAgent* a) {
    a->targetSent_ = false;
    a->arrived_ = false;
    a->partial_ = false;
    a->pending_ = false;
    if (a->crowdIndex_ < 0 || !impl_->crowd) return;
    float pt[3];
    dtPolyRef ref = impl_->NearestWide(a->destination_, pt);
    if (!ref) {
        if (!a->loggedNoTarget_) {
            a->loggedNoTarget_ = true;
            Log::Warn("navigation: agent '" + a->name() + "' destination " + Fmt(a->destination_) +
                      " is far from the navigation mesh; it waits");
        }
        // Drops the previous target, or the agent would go on walking to the old place.
        impl_->crowd->resetMoveTarget(a->crowdIndex_);
        return;
    }
    a->loggedNoTarget_ = false;
    a->target_ = FromDt(pt);
    if (impl_->crowd->requestMoveTarget(a->crowdIndex_, ref, pt)) {
        a->targetSent_ = true;
        a->pending_ = true;
        // Straight-line estimate until ReadBack has corners to measure along.
        a->remaining_ = Distance(a->position_, a->target_);
    }
}

// True when the crowd accepted the target, not when a path is known. After false for a finite
// target the destination is still stored, and joining the crowd later sends it.
bool NavService::SetDestination(NavMeshAgent* a, Vec3 target) {
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) return false;
    if (!a->registered_) Enable(a);
    // Less than 1 mm apart (0.001 squared is 1e-6) counts as the same, so calling this every frame
    // with one target does not plan a new path every frame.
    const bool same = a->hasDestination_ && a->targetSent_ && (a->destination_ - target).SqrLength() < 1e-6f;
    a->hasDestination_ = true;
    a->destination_ = target;
    if (a->crowdIndex_ < 0) JoinCrowd(a);  // joining asks for the path
    else if (!same) RequestTarget(a);
    if (a->crowdIndex_ < 0) return false;
    return a->targetSent_;
}

// Forgets the destination but leaves the agent in the crowd, where others still avoid it.
void NavService::ResetPath(NavMeshAgent* a) {
    a->hasDestination_ = false;
    a->targetSent_ = false;
    a->arrived_ = false;
    a->partial_ = false;
    a->pending_ = false;
    a->remaining_ = 0;
    if (a->crowdIndex_ >= 0 && impl_->crowd) impl_->crowd->resetMoveTarget(a->crowdIndex_);
}

// Moves the agent to the mesh point near pos; if there is none, nothing changes. The destination
// survives, and JoinCrowd plans to it from the new place.
bool NavService::Warp(NavMeshAgent* a, Vec3 pos) {
    EnsureBaked();
    if (!impl_->mesh) return false;
    float pt[3];
    if (!impl_->Nearest(pos, kNearExtents, pt)) return false;
    if (!a->registered_) Enable(a);
    // The crowd agent's path starts at its old place, so it is removed and added anew instead of
    // being moved.
    LeaveCrowd(a);
    const Vec3 p = FromDt(pt);
    a->transform()->SetPosition(p);
    // Recorded as our own write, so UpdateCrowd does not take the warp for a move by someone else.
    a->written_ = p;
    a->hasWritten_ = true;
    JoinCrowd(a);
    return a->crowdIndex_ >= 0;
}

// Needs a crowd and a valid index; UpdateCrowd checks both. It pushes field changes made by game
// code and the braking speed, which shrinks as remaining_ does.
void NavService::SyncAgent(NavMeshAgent* a) {
    const dtCrowdAgent* ag = impl_->crowd->getAgent(a->crowdIndex_);
    if (!ag) return;
    // Braking waits for a real path: while it is pending, remaining_ is just an estimate.
    const bool approaching = a->hasDestination_ && a->targetSent_ && !a->pending_ && !a->arrived_;
    const dtCrowdAgentParams p = MakeParams(a, approaching, a->remaining_);
    const dtCrowdAgentParams& q = ag->params;
    if (p.radius != q.radius || p.height != q.height || p.maxAcceleration != q.maxAcceleration ||
        p.maxSpeed != q.maxSpeed || p.updateFlags != q.updateFlags)
        impl_->crowd->updateAgentParameters(a->crowdIndex_, &p);
}

// Copies the crowd's result into the agent and its transform, and decides on arrival. It has to
// run after the crowd's update, or it would read last frame's state.
void NavService::ReadBack(NavMeshAgent* a, float dt) {
    const dtCrowdAgent* ag = impl_->crowd->getAgent(a->crowdIndex_);
    if (!ag || !ag->active) return;
    a->position_ = FromDt(ag->npos);
    a->velocity_ = FromDt(ag->vel);
    a->steeringTarget_ = ag->ncorners > 0 ? FromDt(&ag->cornerVerts[(0) * 3]) : a->position_;

    if (a->hasDestination_ && a->targetSent_) {
        a->pending_ = ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
                      ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
                      ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
        // A partial path ends at the reachable point nearest the target: that is the goal now.
        if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->corridor.getPathCount() > 0)
            a->target_ = FromDt(ag->corridor.getTarget());
        // Along the corners the agent knows, then straight on to the target.
        float d = 0;
        // Legs of 3 and 4 to the known corners, then 5 straight to the target, give 12. The last
        // leg is left out when the corners already include the end of the path.
        Vec3 from = a->position_;
        bool end = false;
        for (int i = 0; i < ag->ncorners; ++i) {
            Vec3 c = FromDt(&ag->cornerVerts[i * 3]);
            d += Distance(from, c);
            from = c;
            if (ag->cornerFlags[i] & DT_STRAIGHTPATH_END) end = true;
        }
        if (!end) d += Distance(from, a->target_);
        // The path ends on another polygon than the one requested, so the destination cannot be
        // reached.
        if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->corridor.getPathCount() > 0 &&
            ag->corridor.getLastPoly() != ag->targetRef) {
            // The crowd aims at the reachable end of a partial path.
            a->partial_ = true;
            if (!a->loggedUnreachable_) {
                a->loggedUnreachable_ = true;
                Log::Warn("navigation: agent '" + a->name() + "' cannot reach " + Fmt(a->destination_) +
                          "; it goes as near as it can");
            }
        }
        a->remaining_ = d;
        // The floor of 0.05 lets an agent with a stopping distance of 0 arrive, since it would
        // hardly ever reach exactly 0.
        if (!a->pending_ && !a->arrived_ && d <= std::max(a->stoppingDistance, 0.05f)) {
            // Arrived: hold still (the crowd brakes by the acceleration).
            a->arrived_ = true;
            // A velocity request replaces the move target, so the crowd no longer steers towards
            // it.
            const float zero[3] = {0, 0, 0};
            impl_->crowd->requestMoveVelocity(a->crowdIndex_, zero);
        }
        if (a->arrived_) {
            const float hold = Distance(a->position_, a->target_);
            a->remaining_ = hold < 0.05f ? 0.0f : hold;
            // The margin stops small shoves from restarting the walk: with a stopping distance of
            // 0.5 and a radius of 0.4 the agent sets off again beyond 0.5 + 0.5 = 1. RequestTarget
            // clears arrived_.
            if (hold > a->stoppingDistance + std::max(a->radius, 0.5f)) RequestTarget(a);  // pushed away
        }
    }

    Transform* t = a->transform();
    if (a->updatePosition) {
        t->SetPosition(a->position_);
        a->written_ = a->position_;
        a->hasWritten_ = true;
    }
    if (a->updateRotation && dt > 0) {
        // Height is dropped so that slopes do not tilt the agent.
        Vec3 v{a->velocity_.x, 0, a->velocity_.z};
        // Below a speed of 0.1 the direction is mostly noise, so the agent keeps its facing.
        if (v.SqrLength() > 0.01f) {
            Quat want = Quat::LookRotation(v);
            t->SetRotation(RotateTowards(t->rotation(), want, a->angularSpeed * dt));
        }
    }
}

// One step for all agents: everything that changes the crowd happens before its update, and all
// reading comes after.
void NavService::UpdateCrowd(float dt) {
    EnsureBaked();
    if (!impl_->mesh) {
        for (NavMeshAgent* a : agents_) JoinCrowd(a);  // logs once each
        return;
    }
    // Copy: joining can rebuild the crowd and revisit agents.
    for (size_t i = 0; i < agents_.size(); ++i) {
        NavMeshAgent* a = agents_[i];
        if (a->crowdIndex_ >= 0 && a->updatePosition && a->hasWritten_) {
            // Someone else moved the object (a teleport): the agent follows. Height
            // is the agent's own (physics may settle a body a little).
            const Vec3 now = a->transform()->position();
            // Just the horizontal offset counts, and a shift of up to 0.25 is overwritten by the
            // next ReadBack rather than taken for a teleport.
            const float dx = now.x - a->written_.x, dz = now.z - a->written_.z;
            if (dx * dx + dz * dz > 0.25f * 0.25f) {
                LeaveCrowd(a);
                // There is nothing to compare with until ReadBack writes a position again.
                a->hasWritten_ = false;
            }
        }
        if (a->crowdIndex_ < 0) JoinCrowd(a);
        if (a->crowdIndex_ >= 0) SyncAgent(a);
    }
    if (!impl_->crowd) return;
    // A paused frame skips the step, but agents still join and read back.
    if (dt > 0) impl_->crowd->update(dt, nullptr);
    for (NavMeshAgent* a : agents_)
        if (a->crowdIndex_ >= 0) ReadBack(a, dt);
}

// Bakes even when there are no agents, so the cost falls at the end of the frame rather than in a
// later query.
void NavService::FrameEnd(float dt) {
    EnsureBaked();
    if (!agents_.empty()) UpdateCrowd(dt);
}

}  // namespace wt
