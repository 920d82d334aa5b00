#include "engine/core/engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/core/errors.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"

namespace wt {

Engine* Engine::current_ = nullptr;

namespace {
struct Loaders {
    Engine::SceneBuilder scene;
    Engine::TemplateBuilder tmpl;
    Engine::SceneResolver resolve;
};
Loaders& GetLoaders() {
    static Loaders l;
    return l;
}
std::vector<std::pair<int, Engine::ServiceFactory>>& Factories() {
    static std::vector<std::pair<int, Engine::ServiceFactory>> f;
    return f;
}
std::vector<std::function<void()>>& Resets() {
    static std::vector<std::function<void()>> r;
    return r;
}

std::string FindAssetsDir() {
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("WT_ASSETS"); env && *env) return env;
    // Next to the executable (a checkout's build/ or an installed tree), then the source tree
    // the build came from, then the working directory.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::is_directory(p / "assets" / "scenes")) return (p / "assets").string();
#ifdef WT_SOURCE_ASSETS_DIR
    if (fs::is_directory(WT_SOURCE_ASSETS_DIR)) return WT_SOURCE_ASSETS_DIR;
#endif
    for (fs::path p = fs::current_path(ec); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::is_directory(p / "assets" / "scenes")) return (p / "assets").string();
    return "assets";
}
}  // namespace

void StaticResets::Add(std::function<void()> fn) { Resets().push_back(std::move(fn)); }
void StaticResets::RunAll() {
    for (auto& r : Resets()) r();
}

void Engine::InstallLoaders(SceneBuilder sb, TemplateBuilder tb, SceneResolver sr) {
    GetLoaders() = {std::move(sb), std::move(tb), std::move(sr)};
}

void Engine::RegisterServiceFactory(ServiceFactory f, int order) {
    Factories().emplace_back(order, std::move(f));
}

std::vector<GameObject*> Scene::RootObjects() const {
    std::vector<GameObject*> out;
    for (auto& r : roots)
        if (!r->destroyed()) out.push_back(r.get());
    return out;
}

Engine::Engine(EngineOptions opts) : opts_(std::move(opts)) {
    if (current_) Log::Warn("a second engine was created; it replaces the first as current");
    current_ = this;
    StaticResets::RunAll();
    assetsDir_ = opts_.assetsDir.empty() ? FindAssetsDir() : opts_.assetsDir;
    rng_ = std::make_unique<Rng>(opts_.seed);
    prefs_ = std::make_unique<PrefsStore>(opts_.prefsPath);
    ddolScene_ = std::make_unique<Scene>();
    ddolScene_->name = "DontDestroyOnLoad";
    ddolScene_->isLoaded = true;
    activeScene_ = CreateScene("Untitled");
    auto factories = Factories();
    std::stable_sort(factories.begin(), factories.end(),
                     [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [order, f] : factories) f(*this);
}

Engine::~Engine() {
    // Tear the world down with the usual hooks so components release what they hold.
    for (auto& s : scenes_)
        for (auto& r : s->roots) r->MarkDestroyed();
    for (auto& r : ddolScene_->roots) r->MarkDestroyed();
    auto teardown = [this](Scene& s) {
        for (auto& svc : serviceOrder_) svc->OnSceneUnloading(s);
        for (auto& r : s.roots) {
            r->UpdateActiveState();
            r->ForEachInTree([](GameObject* g) {
                for (auto& c : g->components()) c->OnDestroy();
            });
        }
    };
    for (auto& s : scenes_) teardown(*s);
    teardown(*ddolScene_);
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    scenes_.clear();
    ddolScene_.reset();
    services_.clear();
    serviceOrder_.clear();
    if (current_ == this) current_ = nullptr;
}

Engine& Engine::Get() {
    if (!current_) {
        std::fprintf(stderr, "wrecktown: no engine is running\n");
        std::abort();
    }
    return *current_;
}

void Engine::RebuildServiceOrder() {
    serviceOrder_.clear();
    for (auto& [k, v] : services_) serviceOrder_.push_back(v.get());
    std::stable_sort(serviceOrder_.begin(), serviceOrder_.end(),
                     [](Service* a, Service* b) { return a->Order() < b->Order(); });
}

// ---- the frame ---------------------------------------------------------------------------

void Engine::StepSeconds(float s) {
    int frames = static_cast<int>(std::ceil(s / opts_.headlessFrameTime - 1e-4f));
    StepFrames(std::max(frames, 0));
}

void Engine::Step(float dt) {
    Engine* prev = current_;
    current_ = this;
    inFrame_ = true;
    TimeState& t = time_;
    ++t.frameCount;
    t.unscaledDeltaTime = dt;
    t.deltaTime = std::min(dt, t.maximumDeltaTime) * t.timeScale * t.suspension;
    t.unscaledTime += dt;
    t.realtimeSinceStartup += dt;
    t.time += t.deltaTime;

    // 1. input
    for (Service* s : serviceOrder_) s->BeginFrame();
    UpdateAsyncLoads();

    // 2. fixed steps
    RunFixed(dt);

    // 3. Update
    RunPhase(&Component::Update);

    // 4. delayed calls and routines
    RunScheduler();

    // 5. LateUpdate
    RunPhase(&Component::LateUpdate);

    // 6. services: tweens, animators, particles, audio, rendering
    for (Service* s : serviceOrder_) s->FrameEnd(t.deltaTime);
    if (!opts_.headless)
        for (Service* s : serviceOrder_) s->Render();

    // 7. destruction
    ProcessDestroys(true);
    inFrame_ = false;
    current_ = prev ? prev : this;
}

void Engine::RunFixed(float) {
    TimeState& t = time_;
    fixedAccumulator_ += t.deltaTime;
    int steps = 0;
    const float saved = t.deltaTime;
    const double savedTime = t.time;
    while (fixedAccumulator_ + 1e-9 >= t.fixedDeltaTime && steps < 8) {
        fixedAccumulator_ -= t.fixedDeltaTime;
        ++steps;
        t.fixedTime += t.fixedDeltaTime;
        t.inFixedStep = true;
        t.deltaTime = t.fixedDeltaTime;
        t.time = t.fixedTime;
        RunPhase(&Component::FixedUpdate);
        for (Service* s : serviceOrder_) s->PhysicsStep(t.fixedDeltaTime);
        for (Service* s : serviceOrder_) s->AfterPhysicsStep();
        t.inFixedStep = false;
    }
    // Past 8 steps the game falls behind instead of spiralling.
    if (steps == 8 && fixedAccumulator_ > t.fixedDeltaTime) fixedAccumulator_ = t.fixedDeltaTime;
    t.deltaTime = saved;
    t.time = savedTime;
}

void Engine::RunPhase(void (Component::*hook)()) {
    // Pending Starts first, in enable order.
    snapshot_ = enabled_;
    for (Component* c : snapshot_)
        if (c->enableCalled() && !c->started() && !c->destroying()) c->RunStartIfNeeded();
    snapshot_ = enabled_;
    for (Component* c : snapshot_)
        if (c->enableCalled() && c->started() && !c->destroying()) (c->*hook)();
}

void Engine::RegisterEnabled(Component* c) {
    c->updateSlot = static_cast<uint32_t>(enabled_.size());
    enabled_.push_back(c);
}

void Engine::UnregisterEnabled(Component* c) {
    uint32_t i = c->updateSlot;
    if (i >= enabled_.size() || enabled_[i] != c) return;
    // Keep the order: shifting is cheap next to a hook call and keeps runs stable.
    enabled_.erase(enabled_.begin() + i);
    for (size_t k = i; k < enabled_.size(); ++k) enabled_[k]->updateSlot = static_cast<uint32_t>(k);
    c->updateSlot = UINT32_MAX;
}

void Engine::NoteActivation(GameObject*, bool) {}

// ---- scheduling --------------------------------------------------------------------------

void Engine::Invoke(Component* c, std::string_view op, float delay, float rate) {
    if (!c) return;
    if (!c->Type().FindOp(op)) {
        Log::Warn("Invoke: " + c->Type().name + " has no operation " + std::string(op));
        return;
    }
    invocations_.push_back({Ref<Component>(c), std::string(op), time_.time + std::max(delay, 0.0f),
                            rate, ++nextInvocationId_});
}

void Engine::CancelInvoke(Component* c, std::string_view op) {
    std::erase_if(invocations_, [&](const Invocation& i) {
        return i.owner.get() == c && (op.empty() || i.op == op);
    });
}

bool Engine::IsInvoking(const Component* c, std::string_view op) const {
    for (auto& i : invocations_)
        if (i.owner.get() == c && (op.empty() || i.op == op)) return true;
    return false;
}

void Engine::After(float delay, bool unscaled, std::function<void()> fn, const Object* owner) {
    Timer t;
    t.due = (unscaled ? time_.unscaledTime : time_.time) + delay;
    t.unscaled = unscaled;
    t.fn = std::move(fn);
    t.hasOwner = owner != nullptr;
    if (owner) t.owner = owner->anchor();
    timers_.push_back(std::move(t));
}

void Engine::StartRoutine(Component* owner, Routine r) {
    if (!owner || !r.valid()) return;
    if (!owner->gameObject()->activeInHierarchy()) {
        Log::Warn("StartRoutine on inactive object " + owner->name() + " ignored");
        return;
    }
    RoutineEntry e;
    e.owner = Ref<Component>(owner);
    e.object = owner->gameObject();
    e.objectAnchor = owner->gameObject()->anchor();
    e.handle = r.Release();
    e.handle.promise().wait = WaitState{};
    routines_.push_back(std::move(e));
    ResumeRoutine(routines_.size() - 1);  // the first step runs at once
}

void Engine::ResumeRoutine(size_t index) {
    Routine::Handle h = routines_[index].handle;
    h.promise().wait.frame = time_.frameCount;
    h.resume();
    // The routine may have started or stopped others; find it again.
    if (h.promise().error) {
        try {
            std::rethrow_exception(h.promise().error);
        } catch (const std::exception& ex) {
            Log::Error(std::string("routine failed: ") + ex.what());
        } catch (...) {
            Log::Error("routine failed");
        }
        h.promise().error = nullptr;
    }
    for (auto& r : routines_)
        if (r.handle == h) {
            if (h.done() || h.promise().error) {
                h.destroy();
                r.handle = {};
            }
            break;
        }
}

void Engine::StopRoutines(GameObject* obj) {
    for (auto& r : routines_)
        if (r.handle && r.object == obj) {
            r.handle.destroy();
            r.handle = {};
        }
}

void Engine::StopRoutines(Component* c) {
    for (auto& r : routines_)
        if (r.handle && r.owner.get() == c) {
            r.handle.destroy();
            r.handle = {};
        }
}

void Engine::RunScheduler() {
    // Delayed calls by name, in scaled time, earliest first.
    for (int guard = 0; guard < 100000; ++guard) {
        auto best = invocations_.end();
        for (auto it = invocations_.begin(); it != invocations_.end(); ++it)
            if (it->due <= time_.time + 1e-9 &&
                (best == invocations_.end() || it->due < best->due ||
                 (it->due == best->due && it->id < best->id)))
                best = it;
        if (best == invocations_.end()) break;
        Component* c = best->owner.get();
        if (!c || c->destroying()) {
            invocations_.erase(best);
            continue;
        }
        std::string op = best->op;
        unsigned long long id = best->id;
        if (best->rate > 0) {
            best->due += best->rate;
            if (best->due <= time_.time) best->due = time_.time + best->rate;  // no catch-up bursts
        } else {
            invocations_.erase(best);
        }
        if (const OpInfo* o = c->Type().FindOp(op)) o->call(c);
        (void)id;
    }
    std::erase_if(invocations_, [](const Invocation& i) { return !i.owner; });

    RunTimers();

    // Routines that are due, in start order; ones started now wait for the next frame.
    size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        RoutineEntry& r = routines_[i];
        if (!r.handle) continue;
        auto objAlive = r.objectAnchor.lock();
        if (!r.owner || !objAlive || !objAlive->ptr) {
            r.handle.destroy();
            r.handle = {};
            continue;
        }
        const WaitState& w = r.handle.promise().wait;
        if (w.frame >= time_.frameCount) continue;  // never twice in the frame it suspended
        bool due = false;
        switch (w.kind) {
            case WaitKind::None:
            case WaitKind::NextFrame: due = true; break;
            case WaitKind::Scaled: due = time_.time + 1e-9 >= w.until; break;
            case WaitKind::Realtime: due = time_.unscaledTime + 1e-9 >= w.until; break;
            case WaitKind::Until: due = !w.predicate || w.predicate(); break;
        }
        if (due) ResumeRoutine(i);
    }
    std::erase_if(routines_, [](const RoutineEntry& r) { return !r.handle; });
}

void Engine::RunTimers() {
    std::vector<std::function<void()>> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        double now = it->unscaled ? time_.unscaledTime : time_.time;
        bool ownerGone = false;
        if (it->hasOwner) {
            auto a = it->owner.lock();
            ownerGone = !a || !a->ptr;
        }
        if (ownerGone) {
            it = timers_.erase(it);
        } else if (now + 1e-9 >= it->due) {
            due.push_back(std::move(it->fn));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& f : due) f();
}

WaitAwaiter Wait(float seconds) {
    WaitState s;
    s.kind = WaitKind::Scaled;
    s.until = Engine::Get().time().time + seconds;
    return {std::move(s)};
}
WaitAwaiter WaitRealtime(float seconds) {
    WaitState s;
    s.kind = WaitKind::Realtime;
    s.until = Engine::Get().time().unscaledTime + seconds;
    return {std::move(s)};
}
WaitAwaiter NextFrame() {
    WaitState s;
    s.kind = WaitKind::NextFrame;
    return {std::move(s)};
}
WaitAwaiter WaitUntil(std::function<bool()> pred) {
    WaitState s;
    s.kind = WaitKind::Until;
    s.predicate = std::move(pred);
    return {std::move(s)};
}

// ---- objects -----------------------------------------------------------------------------

GameObject* Engine::CreateObject(std::string name, Transform* parent) {
    return Adopt(std::make_unique<GameObject>(std::move(name)), parent);
}

GameObject* Engine::Adopt(std::unique_ptr<GameObject> obj, Transform* parent, Scene* scene) {
    GameObject* raw = obj.get();
    if (parent) {
        GameObject* p = parent->gameObject();
        raw->parent_ = p;
        p->children_.push_back(std::move(obj));
        raw->SetSceneRecursive(p->scene_);
    } else {
        Scene* s = scene ? scene : activeScene_;
        raw->parent_ = nullptr;
        s->roots.push_back(std::move(obj));
        raw->SetSceneRecursive(s);
    }
    raw->UpdateActiveState();
    return raw;
}

void Engine::Destroy(GameObject* obj, float delay) {
    if (!obj || obj->destroyed()) return;
    destroys_.push_back({Ref<GameObject>(obj), {}, time_.time + std::max(delay, 0.0f)});
}

void Engine::Destroy(Component* c, float delay) {
    if (!c || c->destroying()) return;
    destroys_.push_back({{}, Ref<Component>(c), time_.time + std::max(delay, 0.0f)});
}

void Engine::ProcessDestroys(bool) {
    // Destroy handlers may destroy more; loop until nothing due is left.
    for (int round = 0; round < 16; ++round) {
        std::vector<PendingDestroy> due;
        for (auto it = destroys_.begin(); it != destroys_.end();) {
            if (it->due <= time_.time + 1e-9) {
                due.push_back(std::move(*it));
                it = destroys_.erase(it);
            } else {
                ++it;
            }
        }
        if (due.empty()) break;
        for (auto& d : due) {
            if (GameObject* g = d.obj.get()) DestroyNow(g);
            else if (Component* c = d.comp.get()) DestroyNow(c);
        }
    }
    std::erase_if(destroys_, [](const PendingDestroy& d) { return !d.obj && !d.comp; });
    std::erase_if(scenes_, [this](const std::unique_ptr<Scene>& s) {
        return !s->isLoaded && s->roots.empty() && s.get() != activeScene_;
    });
}

void Engine::DestroyNow(GameObject* obj) {
    if (!obj) return;
    obj->MarkDestroyed();
    obj->UpdateActiveState();  // OnDisable down the tree, routines stopped
    obj->ForEachInTree([](GameObject* g) {
        for (auto& c : g->components_) c->MarkDestroying();
    });
    obj->ForEachInTree([](GameObject* g) {
        for (size_t i = 0; i < g->components_.size(); ++i) g->components_[i]->OnDestroy();
    });
    std::unique_ptr<GameObject> owned;
    RemoveFromParent(obj, &owned);
    owned.reset();
}

void Engine::RemoveFromParent(GameObject* obj, std::unique_ptr<GameObject>* out) {
    auto take = [&](std::vector<std::unique_ptr<GameObject>>& v) {
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it->get() == obj) {
                *out = std::move(*it);
                v.erase(it);
                return true;
            }
        return false;
    };
    if (obj->parent_) {
        take(obj->parent_->children_);
        return;
    }
    for (auto& s : scenes_)
        if (take(s->roots)) return;
    take(ddolScene_->roots);
}

void Engine::DestroyNow(Component* c) {
    GameObject* g = c->gameObject();
    c->RunDisableIfNeeded();
    StopRoutines(c);
    c->MarkDestroying();
    c->OnDestroy();
    auto& v = g->components_;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->get() == c) {
            v.erase(it);
            break;
        }
}

void Engine::DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    if (obj->parent_) {
        Log::Warn("DontDestroyOnLoad works on root objects only: " + obj->name());
        return;
    }
    if (obj->scene_ == ddolScene_.get()) return;
    std::unique_ptr<GameObject> owned;
    RemoveFromParent(obj, &owned);
    if (!owned) return;
    ddolScene_->roots.push_back(std::move(owned));
    obj->SetSceneRecursive(ddolScene_.get());
}

namespace {
void Walk(GameObject* g, bool includeInactive, const std::function<void(GameObject*)>& fn) {
    if (g->destroyed()) return;
    if (!includeInactive && !g->activeInHierarchy()) return;
    fn(g);
    for (size_t i = 0; i < g->children().size(); ++i) Walk(g->children()[i].get(), includeInactive, fn);
}
}  // namespace

void Engine::ForEachObject(const std::function<void(GameObject*)>& fn) const {
    for (auto& s : scenes_)
        for (size_t i = 0; i < s->roots.size(); ++i) Walk(s->roots[i].get(), true, fn);
    for (size_t i = 0; i < ddolScene_->roots.size(); ++i) Walk(ddolScene_->roots[i].get(), true, fn);
}

GameObject* Engine::Find(std::string_view nameOrPath) const {
    std::string_view path = nameOrPath;
    bool rooted = !path.empty() && path.front() == '/';
    if (rooted) path.remove_prefix(1);
    size_t slash = path.find('/');
    if (slash != std::string_view::npos) {
        std::string_view first = path.substr(0, slash);
        GameObject* found = nullptr;
        auto tryScene = [&](Scene& s) {
            for (auto& r : s.roots) {
                if (found) return;
                if (r->destroyed() || !r->activeInHierarchy() || r->name() != first) continue;
                Transform* t = r->transform()->Find(path.substr(slash + 1));
                if (t && t->gameObject()->activeInHierarchy()) found = t->gameObject();
            }
        };
        for (auto& s : scenes_) tryScene(*s);
        if (!found) tryScene(*ddolScene_);
        return found;
    }
    GameObject* found = nullptr;
    ForEachObject([&](GameObject* g) {
        if (!found && g->activeInHierarchy() && g->name() == path) found = g;
    });
    return found;
}

std::vector<GameObject*> Engine::FindAllByName(std::string_view name, bool includeInactive) const {
    std::vector<GameObject*> out;
    ForEachObject([&](GameObject* g) {
        if ((includeInactive || g->activeInHierarchy()) && g->name() == name) out.push_back(g);
    });
    return out;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    GameObject* found = nullptr;
    ForEachObject([&](GameObject* g) {
        if (!found && g->activeInHierarchy() && g->tag() == tag) found = g;
    });
    return found;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    ForEachObject([&](GameObject* g) {
        if (g->activeInHierarchy() && g->tag() == tag) out.push_back(g);
    });
    return out;
}

Component* Engine::FindObjectOfType(const TypeInfo& t, bool includeInactive) const {
    Component* found = nullptr;
    ForEachObject([&](GameObject* g) {
        if (found || (!includeInactive && !g->activeInHierarchy())) return;
        for (auto& c : g->components())
            if (!c->destroying() && c->Type().IsA(t) && (includeInactive || c->enabled())) {
                found = c.get();
                return;
            }
    });
    return found;
}

std::vector<Component*> Engine::FindObjectsOfType(const TypeInfo& t, bool includeInactive) const {
    std::vector<Component*> out;
    ForEachObject([&](GameObject* g) {
        if (!includeInactive && !g->activeInHierarchy()) return;
        for (auto& c : g->components())
            if (!c->destroying() && c->Type().IsA(t) && (includeInactive || c->enabled()))
                out.push_back(c.get());
    });
    return out;
}

// ---- cloning -----------------------------------------------------------------------------

namespace {
using RemapMap = std::unordered_map<const Object*, Object*>;

void CopyValue(const TypeDesc* d, void* dst, const void* src, const RemapMap& map) {
    switch (d->kind) {
        case FieldKind::Bool: *static_cast<bool*>(dst) = *static_cast<const bool*>(src); break;
        case FieldKind::Int:
        case FieldKind::Enum: *static_cast<int*>(dst) = *static_cast<const int*>(src); break;
        case FieldKind::Float: *static_cast<float*>(dst) = *static_cast<const float*>(src); break;
        case FieldKind::String:
            *static_cast<std::string*>(dst) = *static_cast<const std::string*>(src);
            break;
        case FieldKind::Vec2: *static_cast<Vec2*>(dst) = *static_cast<const Vec2*>(src); break;
        case FieldKind::Vec3: *static_cast<Vec3*>(dst) = *static_cast<const Vec3*>(src); break;
        case FieldKind::Vec4: *static_cast<Vec4*>(dst) = *static_cast<const Vec4*>(src); break;
        case FieldKind::Color: *static_cast<Color*>(dst) = *static_cast<const Color*>(src); break;
        case FieldKind::Rotation: *static_cast<Quat*>(dst) = *static_cast<const Quat*>(src); break;
        case FieldKind::Template:
            *static_cast<TemplateRef*>(dst) = *static_cast<const TemplateRef*>(src);
            break;
        case FieldKind::Asset:
            *static_cast<AssetRef*>(dst) = *static_cast<const AssetRef*>(src);
            break;
        case FieldKind::List: {
            size_t n = d->list.size(src);
            d->list.resize(dst, n);
            const TypeDesc* e = d->element();
            for (size_t i = 0; i < n; ++i)
                CopyValue(e, d->list.at(dst, i), d->list.at(const_cast<void*>(src), i), map);
            break;
        }
        case FieldKind::Record: {
            for (auto& f : d->record()->fields)
                CopyValue(f.type, f.Get(dst), f.Get(src), map);
            break;
        }
        case FieldKind::ObjectRef:
        case FieldKind::TransformRef:
        case FieldKind::ComponentRef: {
            Object* target = d->ref.get(src);
            if (!target) {
                d->ref.clear(dst);
                break;
            }
            auto it = map.find(target);
            if (!d->ref.set(dst, it != map.end() ? it->second : target)) d->ref.clear(dst);
            break;
        }
    }
}
}  // namespace

// Gives a detached root the world pose it will have under `parent`.
void Engine::PlaceDetached(GameObject* raw, Transform* parent, std::optional<Vec3> pos,
                           std::optional<Quat> rot) {
    raw->parent_ = parent ? parent->gameObject() : nullptr;
    if (pos) raw->transform()->SetPosition(*pos);
    if (rot) raw->transform()->SetRotation(*rot);
    raw->parent_ = nullptr;
}

GameObject* Engine::Instantiate(GameObject* original, std::optional<Vec3> pos,
                                std::optional<Quat> rot, Transform* parent) {
    if (!original || original->destroyed()) return nullptr;
    RemapMap map;
    std::vector<std::pair<Component*, Component*>> comps;
    // Pass 1: the tree and its components, detached.
    std::function<std::unique_ptr<GameObject>(GameObject*)> build = [&](GameObject* s) {
        auto g = std::make_unique<GameObject>(s->name());
        g->tag_ = s->tag_;
        g->layer_ = s->layer_;
        g->activeSelf_ = s->activeSelf_;
        g->transform_.localPosition_ = s->transform_.localPosition_;
        g->transform_.localRotation_ = s->transform_.localRotation_;
        g->transform_.localScale_ = s->transform_.localScale_;
        map[s] = g.get();
        map[s->transform()] = g->transform();
        for (auto& c : s->components_) {
            if (c->destroying() || !c->Type().create) continue;
            auto nc = c->Type().create();
            nc->AttachTo(g.get());
            nc->SetEnabledRaw(c->enabled());
            map[c.get()] = nc.get();
            comps.emplace_back(c.get(), nc.get());
            g->components_.push_back(std::move(nc));
        }
        for (auto& ch : s->children_) {
            if (ch->destroyed()) continue;
            auto nch = build(ch.get());
            nch->parent_ = g.get();
            g->children_.push_back(std::move(nch));
        }
        return g;
    };
    auto root = build(original);
    // Pass 2: fields, with references inside the tree pointing at the clones.
    for (auto& [from, to] : comps)
        for (const FieldInfo* f : from->Type().AllFields())
            CopyValue(f->type, f->Get(static_cast<void*>(to)), f->Get(static_cast<void*>(from)), map);
    root->name_ = original->name() + "(Clone)";
    if (!pos && !parent) pos = original->transform()->position();
    if (!rot && !parent) rot = original->transform()->rotation();
    PlaceDetached(root.get(), parent, pos, rot);
    return Adopt(std::move(root), parent);
}

GameObject* Engine::Instantiate(const TemplateRef& t, std::optional<Vec3> pos,
                                std::optional<Quat> rot, Transform* parent) {
    if (t.empty()) return nullptr;
    auto& L = GetLoaders();
    if (!L.tmpl) {
        Log::Error("no template loader installed");
        return nullptr;
    }
    std::unique_ptr<GameObject> obj;
    try {
        obj = L.tmpl(t.name);
    } catch (const DataError& e) {
        Log::Error(e.what());
        return nullptr;
    }
    if (!obj) return nullptr;
    obj->name_ += "(Clone)";
    PlaceDetached(obj.get(), parent, pos, rot);
    return Adopt(std::move(obj), parent);
}

GameObject* Instantiate(const TemplateRef& t, std::optional<Vec3> pos, std::optional<Quat> rot,
                        Transform* parent) {
    return Engine::Get().Instantiate(t, pos, rot, parent);
}
GameObject* Instantiate(GameObject* original, std::optional<Vec3> pos, std::optional<Quat> rot,
                        Transform* parent) {
    return Engine::Get().Instantiate(original, pos, rot, parent);
}

// ---- scenes ------------------------------------------------------------------------------

Scene* Engine::CreateScene(std::string name, int buildIndex) {
    auto s = std::make_unique<Scene>();
    s->name = std::move(name);
    s->buildIndex = buildIndex;
    s->isLoaded = true;
    scenes_.push_back(std::move(s));
    return scenes_.back().get();
}

void Engine::ClearScenesForSingleLoad() {
    for (auto& s : scenes_) {
        for (Service* svc : serviceOrder_) svc->OnSceneUnloading(*s);
        for (auto& r : s->roots)
            if (!r->destroyed()) {
                if (inFrame_) {
                    // Finish at the end of the frame so running loops keep valid objects.
                    r->MarkDestroyed();
                    r->UpdateActiveState();
                    destroys_.push_back({Ref<GameObject>(r.get()), {}, -1e300});
                }
            }
    }
    if (inFrame_) {
        // Keep the old scenes' storage until the destroys run; they are emptied then.
        for (auto& s : scenes_) s->isLoaded = false;
        return;
    }
    for (auto& s : scenes_) {
        std::vector<GameObject*> roots;
        for (auto& r : s->roots) roots.push_back(r.get());
        for (GameObject* r : roots) DestroyNow(r);
    }
    scenes_.clear();
    activeScene_ = nullptr;
}

void Engine::UnloadScene(Scene* s) {
    if (!s) return;
    for (Service* svc : serviceOrder_) svc->OnSceneUnloading(*s);
    std::vector<GameObject*> roots;
    for (auto& r : s->roots) roots.push_back(r.get());
    for (GameObject* r : roots) {
        if (inFrame_) Destroy(r);
        else DestroyNow(r);
    }
    s->isLoaded = false;
}

Scene* Engine::LoadScene(std::string_view nameOrPath, LoadMode mode) {
    auto& L = GetLoaders();
    if (!L.scene || !L.resolve) throw DataError("", "", "no scene loader installed");
    auto resolved = L.resolve(nameOrPath);
    if (!resolved) throw DataError(std::string(nameOrPath), "", "no such scene in the index or on disk");
    SceneBuild build = L.scene(resolved->first);  // throws on bad data; nothing is touched yet
    if (mode == LoadMode::Single) {
        // A direct load wins over loads still queued.
        for (auto& a : asyncLoads_) {
            a.op->error = "superseded by a load of " + std::string(nameOrPath);
            a.op->isDone = true;
        }
        asyncLoads_.clear();
    }
    std::string name = std::filesystem::path(resolved->first).stem().string();
    FinishLoad(resolved->first, resolved->second, name, std::move(build), mode);
    return activeScene_;
}

void Engine::FinishLoad(const std::string& path, int buildIndex, const std::string& name,
                        SceneBuild build, LoadMode mode) {
    if (mode == LoadMode::Single) ClearScenesForSingleLoad();
    // Drop scenes that are empty and unloaded.
    if (!inFrame_)
        std::erase_if(scenes_, [](const std::unique_ptr<Scene>& s) { return !s->isLoaded; });
    Scene* s = CreateScene(name, buildIndex);
    s->path = path;
    if (mode == LoadMode::Single || !activeScene_ || !activeScene_->isLoaded) activeScene_ = s;
    // Attach every root first, then activate them together in hierarchy order: every object of the
    // scene is active before the first hook runs, and all get Awake/OnEnable before any Start.
    std::vector<GameObject*> roots;
    for (auto& r : build.roots) {
        roots.push_back(r.get());
        r->parent_ = nullptr;
        r->SetSceneRecursive(s);
        s->roots.push_back(std::move(r));
    }
    GameObject::ActivateTrees(roots.data(), roots.size());
    sceneLoaded_.Invoke(s, buildIndex);
}

std::shared_ptr<AsyncLoad> Engine::LoadSceneAsync(std::string_view nameOrPath, LoadMode mode) {
    auto op = std::make_shared<AsyncLoad>();
    op->scene = std::string(nameOrPath);
    auto& L = GetLoaders();
    std::optional<std::pair<std::string, int>> resolved;
    if (L.resolve) resolved = L.resolve(nameOrPath);
    if (!resolved) {
        op->error = std::string(nameOrPath) + ": no such scene in the index or on disk";
        op->isDone = true;
        Log::Error(op->error);
        return op;
    }
    AsyncState st;
    st.op = op;
    st.path = resolved->first;
    st.buildIndex = resolved->second;
    st.name = std::filesystem::path(resolved->first).stem().string();
    st.mode = mode;
    asyncLoads_.push_back(std::move(st));
    return op;
}

void Engine::UpdateAsyncLoads() {
    if (asyncLoads_.empty()) return;
    // One load at a time, in request order.
    AsyncState& st = asyncLoads_.front();
    auto& L = GetLoaders();
    switch (st.stage) {
        case 0:
            st.op->progress = 0.1f;
            st.stage = 1;
            break;
        case 1:
            try {
                st.build = L.scene(st.path);
                st.op->progress = 0.9f;
                st.stage = 2;
            } catch (const DataError& e) {
                st.op->error = e.what();
                st.op->isDone = true;
                Log::Error(e.what());
                asyncLoads_.erase(asyncLoads_.begin());
            }
            break;
        default: {
            AsyncState done = std::move(st);
            asyncLoads_.erase(asyncLoads_.begin());
            FinishLoad(done.path, done.buildIndex, done.name, std::move(done.build), done.mode);
            done.op->progress = 1.0f;
            done.op->isDone = true;
            break;
        }
    }
}

}  // namespace wt
