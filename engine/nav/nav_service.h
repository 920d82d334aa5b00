// The navigation service of an engine: bakes (or reads from the cache) the
// navigation mesh of the loaded scenes, answers NavMesh queries and runs the
// crowd of NavMeshAgents.
//
//   FrameEnd   a bake that is due happens (the first frame of a scene at the
//              latest); agents join or leave the crowd, take their settings and
//              destinations; the crowd steps by the frame's time and the agents
//              move (and turn) their objects.
//
// Order 150: after the game's Update/LateUpdate and tweens, before audio (300)
// and rendering (400), so the frame shows and sounds where agents are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/nav/nav_mesh.h"

namespace wt {

class NavMeshAgent;

struct NavBakeStats {
    bool fromCache = false;
    bool hasSurface = false;
    double seconds = 0.0;      // gathering, hashing and baking or loading
    size_t triangles = 0;      // input triangles
    int tiles = 0;
    int polygons = 0;
    uint64_t hash = 0;
};

class NavService : public Service {
public:
    explicit NavService(Engine& engine);
    ~NavService() override;

    static NavService* Current();

    int Order() const override { return 150; }
    void FrameEnd(float dt) override;
    void OnSceneUnloading(Scene& s) override;

    // Where baked meshes are kept. Empty: in memory (shared by every engine of
    // the process). By default: $XDG_CACHE_HOME/wrecktown/nav, else a "nav-cache"
    // folder next to the preferences file; in memory when the preferences are.
    void SetCacheDir(std::string dir);
    const std::string& cacheDir() const { return cacheDir_; }
    static void ClearMemoryCache();
    // Bake threads (default: up to 8 of the machine's cores).
    void SetBakeThreads(int n) { threads_ = n < 1 ? 1 : n; }

    // Bakes now when the input changed since the last bake.
    void EnsureBaked();
    void MarkDirty() { dirty_ = true; }
    bool hasSurface();
    const NavBakeStats& lastBake() const { return stats_; }
    int bakeCount() const { return bakes_; }          // real bakes, not cache reads
    uint64_t meshVersion() const { return meshVersion_; }

    void AddSource(NavGeometrySource* s);
    void RemoveSource(NavGeometrySource* s);
    // Gathers the bake input of the loaded scenes (exposed for tools and tests).
    void GatherGeometry(NavGeometry& out, NavBuildSettings* settings) const;

    // Queries (see NavMesh::).
    bool SamplePosition(Vec3 source, NavMeshHit& hit, float maxDistance);
    bool CalculatePath(Vec3 source, Vec3 target, NavMeshPath& path);
    bool Raycast(Vec3 source, Vec3 target, NavMeshHit& hit);

    // Steps the crowd alone (benchmarks); FrameEnd does this each frame.
    void UpdateCrowd(float dt);
    int crowdSize() const;

    // --- agent bookkeeping ---
    void Enable(NavMeshAgent* a);
    void Disable(NavMeshAgent* a);
    bool SetDestination(NavMeshAgent* a, Vec3 target);
    void ResetPath(NavMeshAgent* a);
    bool Warp(NavMeshAgent* a, Vec3 pos);

private:
    struct Impl;
    void Bake();
    void JoinCrowd(NavMeshAgent* a);
    void LeaveCrowd(NavMeshAgent* a);
    void SyncAgent(NavMeshAgent* a);
    void RequestTarget(NavMeshAgent* a);
    void ReadBack(NavMeshAgent* a, float dt);
    void RebuildCrowd(int capacity);

    Engine& engine_;
    std::unique_ptr<Impl> impl_;
    std::vector<NavMeshAgent*> agents_;  // enabled agents, in enable order
    std::vector<NavGeometrySource*> sources_;
    std::string cacheDir_;
    int threads_ = 1;
    bool dirty_ = true;
    bool baking_ = false;
    bool loggedNoSurface_ = false;
    int bakes_ = 0;
    uint64_t meshVersion_ = 0;
    NavBakeStats stats_;
    ListenerId loadListener_ = 0;
};

}  // namespace wt
