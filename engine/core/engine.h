// The engine: scenes, the frame, time, scheduling and the services of the other modules.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/routine.h"

namespace wt {

class PrefsStore;
class Rng;

class Scene {
public:
    std::string name;
    std::string path;
    int buildIndex = -1;
    bool isLoaded = false;
    std::vector<std::unique_ptr<GameObject>> roots;
    std::vector<GameObject*> RootObjects() const;
};

enum class LoadMode { Single, Additive };

// Progress of an asynchronous scene load.
struct AsyncLoad {
    std::string scene;
    float progress = 0;
    bool isDone = false;
    std::string error;  // set when the load failed
};

// A module's hook into the frame. Services are owned by the engine.
class Service {
public:
    virtual ~Service() = default;
    virtual void BeginFrame() {}               // 1: input sampling
    virtual void PhysicsStep(float dt) {}      // 2: after FixedUpdate
    virtual void AfterPhysicsStep() {}         // 2: callbacks
    virtual void FrameEnd(float dt) {}         // 6: tweens, animators, particles, audio
    virtual void Render() {}                   // 6: last, not in headless mode
    virtual void OnSceneUnloading(Scene& s) {}
    // Lower runs first within a phase. Each service has its own value (the table is in
    // docs/ARCHITECTURE.md, "The frame"); two services with one value are reported as an error.
    virtual int Order() const { return 0; }
};

struct TimeState {
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float fixedUnscaledDeltaTime = 0.02f;
    double time = 0;
    double unscaledTime = 0;
    double fixedTime = 0;
    double realtimeSinceStartup = 0;
    float timeScale = 1;
    // The platform's hold on the whole app (a full-screen ad in front of the game): multiplies
    // the scaled time like timeScale, without touching the game's own time scale.
    float suspension = 1;
    float maximumDeltaTime = 0.1f;
    unsigned long long frameCount = 0;
    bool inFixedStep = false;
};

struct EngineOptions {
    bool headless = true;
    float headlessFrameTime = 1.0f / 60.0f;
    uint64_t seed = 1;
    std::string prefsPath = ":memory:";  // ":memory:" keeps the store in memory
    std::string assetsDir;               // default: the assets folder found at start
    std::string logPath;                 // empty: standard error only
};

class Engine {
public:
    explicit Engine(EngineOptions opts = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Current() { return current_; }
    static Engine& Get();  // aborts with a message when there is none

    const EngineOptions& options() const { return opts_; }
    bool headless() const { return opts_.headless; }

    // ---- the frame ----
    // Advances one frame of `dt` unscaled seconds (headless: the fixed frame time).
    void Step(float dt);
    void Step() { Step(opts_.headlessFrameTime); }
    void StepFrames(int n) { for (int i = 0; i < n; ++i) Step(); }
    void StepSeconds(float s);
    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }
    void Quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // ---- objects ----
    // Creates an empty active object at the root of the active scene (or under parent).
    GameObject* CreateObject(std::string name, Transform* parent = nullptr);
    // Adds a detached tree (built inactive-awake-less) to the world and runs Awake/OnEnable.
    GameObject* Adopt(std::unique_ptr<GameObject> obj, Transform* parent, Scene* scene = nullptr);
    void Destroy(GameObject* obj, float delay = 0);
    void Destroy(Component* c, float delay = 0);
    void DontDestroyOnLoad(GameObject* obj);
    // Clones a live object; internal references are remapped to the clones.
    GameObject* Instantiate(GameObject* original, std::optional<Vec3> pos = {},
                            std::optional<Quat> rot = {}, Transform* parent = nullptr);
    // Builds a template by name (assets/templates/NAME.json). Null and a log line if it is bad.
    GameObject* Instantiate(const TemplateRef& t, std::optional<Vec3> pos = {},
                            std::optional<Quat> rot = {}, Transform* parent = nullptr);

    GameObject* Find(std::string_view nameOrPath) const;  // active objects only
    std::vector<GameObject*> FindAllByName(std::string_view name, bool includeInactive = false) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    Component* FindObjectOfType(const TypeInfo& t, bool includeInactive = false) const;
    std::vector<Component*> FindObjectsOfType(const TypeInfo& t, bool includeInactive = false) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        return static_cast<T*>(FindObjectOfType(T::StaticType(), includeInactive));
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Component* c : FindObjectsOfType(T::StaticType(), includeInactive))
            out.push_back(static_cast<T*>(c));
        return out;
    }
    void ForEachObject(const std::function<void(GameObject*)>& fn) const;

    // ---- scenes ----
    Scene* activeScene() const { return activeScene_; }
    const std::vector<std::unique_ptr<Scene>>& scenes() const { return scenes_; }
    Scene* dontDestroyScene() const { return ddolScene_.get(); }
    Scene* CreateScene(std::string name, int buildIndex = -1);
    // Synchronous load by index name or by path; throws DataError on bad data.
    Scene* LoadScene(std::string_view nameOrPath, LoadMode mode = LoadMode::Single);
    // Loads over several frames; progress reaches 1 when the scene is in.
    std::shared_ptr<AsyncLoad> LoadSceneAsync(std::string_view nameOrPath,
                                              LoadMode mode = LoadMode::Single);
    void UnloadScene(Scene* s);
    Event<Scene*, int>& sceneLoaded() { return sceneLoaded_; }  // scene, build index
    std::string assetsDir() const { return assetsDir_; }

    // Scene loader hook (engine/data installs it): builds a scene's objects detached.
    struct SceneBuild {
        std::vector<std::unique_ptr<GameObject>> roots;
    };
    using SceneBuilder = std::function<SceneBuild(const std::string& path)>;
    using TemplateBuilder = std::function<std::unique_ptr<GameObject>(const std::string& name)>;
    using SceneResolver = std::function<std::optional<std::pair<std::string, int>>(std::string_view)>;
    static void InstallLoaders(SceneBuilder sb, TemplateBuilder tb, SceneResolver sr);

    // ---- scheduling ----
    void Invoke(Component* c, std::string_view op, float delay, float rate);
    void CancelInvoke(Component* c, std::string_view op);  // empty op: all
    bool IsInvoking(const Component* c, std::string_view op) const;
    void StartRoutine(Component* owner, Routine r);
    void StopRoutines(GameObject* obj);  // routines of components of this object
    void StopRoutines(Component* c);
    // A delayed call of a free function (used by engine modules and tweens); scaled or not.
    void After(float delay, bool unscaled, std::function<void()> fn, const Object* owner = nullptr);

    // ---- services ----
    template <class S>
    S* GetService() const {
        auto it = services_.find(std::type_index(typeid(S)));
        return it == services_.end() ? nullptr : static_cast<S*>(it->second.get());
    }
    template <class S, class... A>
    S* AddService(A&&... args) {
        auto s = std::make_unique<S>(std::forward<A>(args)...);
        S* raw = s.get();
        services_[std::type_index(typeid(S))] = std::move(s);
        RebuildServiceOrder();
        return raw;
    }
    // The services in the order every phase runs them.
    const std::vector<Service*>& servicesInOrder() const { return serviceOrder_; }
    PrefsStore& prefs() { return *prefs_; }
    Rng& rng() { return *rng_; }

    // Factories that engine modules register so every new engine gets their services.
    using ServiceFactory = std::function<void(Engine&)>;
    static void RegisterServiceFactory(ServiceFactory f, int order = 0);

    // ---- internals used by objects and components ----
    void RegisterEnabled(Component* c);
    void UnregisterEnabled(Component* c);
    bool inFrame() const { return inFrame_; }

private:
    struct Invocation {
        Ref<Component> owner;
        std::string op;
        double due;
        float rate;  // <= 0: once
        unsigned long long id;
    };
    struct RoutineEntry {
        Ref<Component> owner;
        GameObject* object;
        std::weak_ptr<Anchor> objectAnchor;
        Routine::Handle handle;
    };
    struct Timer {
        double due;
        bool unscaled;
        std::function<void()> fn;
        std::weak_ptr<Anchor> owner;
        bool hasOwner;
    };
    struct PendingDestroy {
        Ref<GameObject> obj;
        Ref<Component> comp;
        double due;  // unscaled... no: scaled time
    };

    void RunFixed(float unscaledDt);
    void RunPhase(void (Component::*hook)());
    void RunScheduler();
    void RunTimers();
    void ResumeRoutine(size_t index);
    void ProcessDestroys(bool endOfFrame);
    void DestroyNow(GameObject* obj);
    void DestroyNow(Component* c);
    void RemoveFromParent(GameObject* obj, std::unique_ptr<GameObject>* out);
    void RebuildServiceOrder();
    void UpdateAsyncLoads();
    void FinishLoad(const std::string& path, int buildIndex, const std::string& name,
                    SceneBuild build, LoadMode mode);
    void ClearScenesForSingleLoad();
    void PlaceDetached(GameObject* raw, Transform* parent, std::optional<Vec3> pos,
                       std::optional<Quat> rot);

    static Engine* current_;
    EngineOptions opts_;
    TimeState time_;
    double fixedAccumulator_ = 0;
    bool quitRequested_ = false;
    bool inFrame_ = false;

    std::vector<std::unique_ptr<Scene>> scenes_;
    std::unique_ptr<Scene> ddolScene_;
    Scene* activeScene_ = nullptr;
    Event<Scene*, int> sceneLoaded_;
    std::string assetsDir_;

    std::vector<Component*> enabled_;  // components enabled in the hierarchy, in enable order
    std::vector<Component*> snapshot_;
    std::vector<Invocation> invocations_;
    unsigned long long nextInvocationId_ = 0;
    std::vector<RoutineEntry> routines_;
    std::vector<Timer> timers_;
    std::vector<PendingDestroy> destroys_;

    struct AsyncState {
        std::shared_ptr<AsyncLoad> op;
        std::string path;
        std::string name;
        int buildIndex;
        LoadMode mode;
        int stage = 0;
        SceneBuild build;
    };
    std::vector<AsyncState> asyncLoads_;

    std::unordered_map<std::type_index, std::unique_ptr<Service>> services_;
    std::vector<Service*> serviceOrder_;
    std::unique_ptr<PrefsStore> prefs_;
    std::unique_ptr<Rng> rng_;
};

// Static facades over the current engine.
namespace Time {
inline float deltaTime() { return Engine::Get().time().deltaTime; }
inline float unscaledDeltaTime() { return Engine::Get().time().unscaledDeltaTime; }
inline float fixedDeltaTime() { return Engine::Get().time().fixedDeltaTime; }
inline float time() { return static_cast<float>(Engine::Get().time().time); }
inline float unscaledTime() { return static_cast<float>(Engine::Get().time().unscaledTime); }
inline float realtimeSinceStartup() {
    return static_cast<float>(Engine::Get().time().realtimeSinceStartup);
}
inline float timeScale() { return Engine::Get().time().timeScale; }
inline void SetTimeScale(float s) { Engine::Get().time().timeScale = s < 0 ? 0 : s; }
inline unsigned long long frameCount() { return Engine::Get().time().frameCount; }
}  // namespace Time

GameObject* Instantiate(const TemplateRef& t, std::optional<Vec3> pos = {},
                        std::optional<Quat> rot = {}, Transform* parent = nullptr);
GameObject* Instantiate(GameObject* original, std::optional<Vec3> pos = {},
                        std::optional<Quat> rot = {}, Transform* parent = nullptr);
inline void Destroy(GameObject* o, float delay = 0) {
    if (o) Engine::Get().Destroy(o, delay);
}
inline void Destroy(Component* c, float delay = 0) {
    if (c) Engine::Get().Destroy(c, delay);
}
void SendMessage(GameObject* obj, std::string_view message, MsgArg arg = {});

// Game statics register a reset here; creating an engine runs them all.
class StaticResets {
public:
    static void Add(std::function<void()> fn);
    static void RunAll();
};

// A static field that returns to its initial value whenever a new engine is created.
template <class T>
class StaticField {
public:
    StaticField() : StaticField(T{}) {}
    explicit StaticField(T initial) : value_(initial), initial_(initial) {
        StaticResets::Add([this] { value_ = initial_; });
    }
    StaticField& operator=(const T& v) {
        value_ = v;
        return *this;
    }
    operator T&() { return value_; }
    operator const T&() const { return value_; }
    T& get() { return value_; }
    const T& get() const { return value_; }
    auto operator->() {
        if constexpr (std::is_pointer_v<T>) return value_;
        else if constexpr (IsRef<T>::value) return value_.get();
        else return &value_;
    }

private:
    T value_;
    T initial_;
};

}  // namespace wt
