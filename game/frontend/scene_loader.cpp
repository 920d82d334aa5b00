#include "game/frontend/scene_loader.h"

#include "engine/core/log.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/button.h"
#include "engine/ui/tween.h"
#include "engine/ui/widgets.h"
#include "game/core/services.h"

namespace game {

WT_REGISTER(SceneLoader, wt::Behaviour) {
    t.Field("loadingPanel", &SceneLoader::loadingPanel);
    t.Field("loadingBar", &SceneLoader::loadingBar);
    t.Field("s", &SceneLoader::s);
    t.Routine("LoadRoutine", &SceneLoader::LoadRoutine);
    t.Routine("LoadAdditiveRoutine", &SceneLoader::LoadAdditiveRoutine);
}

namespace {
// A single load asked for through the loader that has not come in yet.
wt::StaticField<bool> g_singleLoadPending{false};
// The engine whose scene-loaded event carries the guard below (one per engine).
wt::StaticField<wt::Engine*> g_guardedEngine{nullptr};

// A scene brought in by the loader must hold a loader of its own, which restores the time
// scale. One that does not would leave the game frozen at 0.001: restore it here instead.
void GuardSceneLoads() {
    wt::Engine& engine = wt::Engine::Get();
    if (g_guardedEngine.get() == &engine) return;
    g_guardedEngine = &engine;
    engine.sceneLoaded().Add([](wt::Scene* scene, int) {
        if (!g_singleLoadPending.get()) return;
        g_singleLoadPending = false;
        SceneLoader* l = SceneLoader::levelLoader.get().get();
        if (l && l->gameObject()->scene() == scene && l->isActiveAndEnabled()) return;
        wt::Log::Warn("scene " + (scene ? scene->name : std::string("?")) +
                      " has no SceneLoader; the time scale goes back to 1");
        wt::Time::SetTimeScale(1);
    });
}
// Scene changes and the loading cover for the parts below the front end. In place from the start
// of every engine: a scene without a loader still loads (without the panel and the wait).
class SceneFlowService : public ISceneFlow {
public:
    void LoadLevel(const std::string& scene) override { SceneLoader::LoadLevel(scene); }
    void LoadComicLevel(int comic) override { SceneLoader::LoadComixLevel(comic); }
    void SetComicExit(bool toGarage) override { SceneLoader::comixLevelGarage = toGarage; }
    // The play session covers the car's first second with this scene's panel.
    void ShowCover(bool shown) override { SceneLoader::ShowCover(shown); }
    bool Loading() const override { return SceneLoader::LoadRequested(); }
};

[[maybe_unused]] const bool kRegistered = [] {
    wt::Engine::RegisterServiceFactory(
        [](wt::Engine&) { Services::Set<ISceneFlow>(std::make_shared<SceneFlowService>()); });
    return true;
}();
}  // namespace

void SceneLoader::OnEnable() {
    GuardSceneLoads();
    requestRunning_ = false;
    levelLoader = wt::Ref<SceneLoader>(this);
    wt::Time::SetTimeScale(1);
}

bool SceneLoader::LoadRequested() {
    if (g_singleLoadPending.get()) return true;
    SceneLoader* l = levelLoader.get().get();
    return l && l->isActiveAndEnabled() && l->requestRunning_;
}

void SceneLoader::ShowCover(bool shown) {
    if (SceneLoader* l = levelLoader.get().get()) l->ShowPanel(shown);
}

void SceneLoader::LoadLevel(const std::string& levelName) { Request(levelName, false); }

void SceneLoader::LoadLevelAdditive(const std::string& levelName) { Request(levelName, true); }

void SceneLoader::LoadComixLevel(int c) {
    comixLevel = c;
    Request(kComicScene, false);
}

namespace {
// Without a loader nobody follows the load: a failure must still give the scene back its time
// scale. Checked every frame (real time) until the load is done.
void WatchUnfollowedLoad(std::shared_ptr<wt::AsyncLoad> op, float timeScaleBefore) {
    if (op->isDone) {
        if (!op->error.empty()) {
            if (!op->error.starts_with("superseded")) g_singleLoadPending = false;
            wt::Log::Error("SceneLoader: " + op->scene + " did not load: " + op->error +
                           "; staying in the current scene");
            wt::Time::SetTimeScale(timeScaleBefore);
        }
        return;
    }
    wt::Engine::Get().After(0, true, [op, timeScaleBefore] { WatchUnfollowedLoad(op, timeScaleBefore); });
}
}  // namespace

void SceneLoader::Request(const std::string& name, bool additive) {
    GuardSceneLoads();
    const float before = wt::Time::timeScale();
    wt::Time::SetTimeScale(kLoadTimeScale);
    SceneLoader* l = levelLoader.get().get();
    if (!l || !l->isActiveAndEnabled()) {
        // Every scene that offers a way out should hold a loader. Without one the load still
        // happens, only without the panel and the wait.
        wt::Log::Error("SceneLoader: no loader in the current scene; loading " + name +
                       " without the loading panel");
        std::shared_ptr<wt::AsyncLoad> op;
        if (additive) {
            op = wt::Engine::Get().LoadSceneAsync(name, wt::LoadMode::Additive);
        } else {
            g_singleLoadPending = true;
            op = wt::Engine::Get().LoadSceneAsync(name, wt::LoadMode::Single);
        }
        WatchUnfollowedLoad(op, before);
        return;
    }
    // A second request while one runs keeps the time scale of the first: that is the state
    // the player was in.
    if (!l->requestRunning_) l->timeScaleBefore_ = before;
    l->requestRunning_ = true;
    l->s = name;
    l->StartRoutine(additive ? l->LoadAdditiveRoutine() : l->LoadRoutine());
}

void SceneLoader::ShowPanel(bool shown) {
    if (wt::GameObject* p = loadingPanel.get()) p->SetActive(shown);
}

void SceneLoader::SetBar(float progress) {
    if (wt::UIProgressBar* bar = loadingBar.get()) bar->SetValue(progress);
}

std::shared_ptr<wt::AsyncLoad> SceneLoader::StartSingleLoad() {
    // Two requests in the same quarter second both read the later name; the second then
    // follows the load the first started instead of loading the same scene twice.
    if (load_ && !load_->isDone && load_->scene == s) return load_;
    g_singleLoadPending = true;
    load_ = wt::Engine::Get().LoadSceneAsync(s, wt::LoadMode::Single);
    return load_;
}

void SceneLoader::LoadFailed(const wt::AsyncLoad& op) {
    // The old scene stays, as it was before the request: the cover goes and the time scale
    // comes back (a paused game stays paused behind its panel, a running one runs on).
    wt::Log::Error("SceneLoader: " + op.scene + " did not load: " + op.error +
                   "; staying in the current scene");
    g_singleLoadPending = false;
    requestRunning_ = false;
    ShowPanel(false);
    wt::Time::SetTimeScale(timeScaleBefore_);
}

wt::Routine SceneLoader::LoadRoutine() {
    ShowPanel(true);
    // A quarter second of real time (the old scene runs at 0.001 meanwhile). The name is read
    // after the wait, so the latest request made during it wins.
    co_await wt::WaitRealtime(kLoadDelay);
    std::shared_ptr<wt::AsyncLoad> op = StartSingleLoad();
    for (;;) {
        if (op->isDone) {
            if (!op->error.empty() && op == load_) LoadFailed(*op);
            co_return;
        }
        SetBar(op->progress / kLoadProgressReady);
        co_await wt::NextFrame();
    }
}

wt::Routine SceneLoader::LoadAdditiveRoutine() {
    ShowPanel(true);
    std::shared_ptr<wt::AsyncLoad> op = wt::Engine::Get().LoadSceneAsync(s, wt::LoadMode::Additive);
    for (;;) {
        if (op->isDone) {
            requestRunning_ = false;
            if (!op->error.empty()) {
                wt::Log::Error("SceneLoader: " + op->scene + " did not load: " + op->error +
                               "; staying in the current scene");
                wt::Time::SetTimeScale(timeScaleBefore_);
            }
            ShowPanel(false);
            co_return;
        }
        SetBar(op->progress / kLoadProgressReady);
        co_await wt::NextFrame();
    }
}

// ---- boot ----------------------------------------------------------------------------------

WT_REGISTER(BootLoader, wt::Behaviour) {}

namespace {
// Where the boot goes.
constexpr const char* kBootNextScene = "S1";  // the main menu

std::function<void()>& AdServiceInit() {
    static std::function<void()> init;
    return init;
}
}  // namespace

const char* BootLoader::FirstScene() { return kBootNextScene; }

void BootLoader::SetAdServiceInit(std::function<void()> init) { AdServiceInit() = std::move(init); }

void BootLoader::Start() {
    if (auto& init = AdServiceInit()) init();
    SceneLoader::LoadLevel(kBootNextScene);
}

// ---- small scene components ----------------------------------------------------------------

WT_REGISTER(HideOnStart, wt::Behaviour) {}
void HideOnStart::Start() { gameObject()->SetActive(false); }

WT_REGISTER(HideWhenEnabled, wt::Behaviour) {}
void HideWhenEnabled::OnEnable() { gameObject()->SetActive(false); }

WT_REGISTER(PulseScale, wt::Behaviour) {}
void PulseScale::Start() {
    wt::Transform* child = transform()->GetChild(0);
    if (!child) return;
    child->gameObject()->SetActive(true);
    wt::tween::Scale(child, {10, 4, 10}, 1)
        .SetEase(wt::Ease::InOutSine)
        .SetLoops(-1, wt::LoopType::Restart);
}

WT_REGISTER(MassCentreSetter, wt::Behaviour) { t.Field("com", &MassCentreSetter::com); }
void MassCentreSetter::Start() {
    if (auto* body = GetComponent<wt::Rigidbody>()) body->SetCenterOfMass(com);
}

WT_REGISTER(GarageContinueButtons, wt::Behaviour) {
    t.Field("garageButton", &GarageContinueButtons::garageButton);
    t.Field("continueButton", &GarageContinueButtons::continueButton);
}
void GarageContinueButtons::Start() {
    if (wt::UIButton* b = garageButton.get())
        b->AddClick("BtnGarage", [] { SceneLoader::LoadLevel("S2"); }, this);
    if (wt::UIButton* b = continueButton.get())
        b->AddClick("BtnContinue", [] { SceneLoader::LoadLevel("S7"); }, this);
}

}  // namespace game
