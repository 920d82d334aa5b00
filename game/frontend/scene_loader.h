// Scene changes: every one goes through the scene's SceneLoader, by name, through the static
// operations. A load freezes the old scene (time scale 0.001) behind the loading panel, waits a
// quarter of a second of real time, then loads the new scene asynchronously while the progress
// bar fills. The new scene's own loader sets the time scale back to 1 when it is enabled.
//
// The loader also carries the hand-over to the comic scene: which comic to show and whether
// the viewer goes on to the garage afterwards.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/engine.h"

namespace wt {
class UIProgressBar;
class UIButton;
}  // namespace wt

namespace game {

// Time scale of a scene standing still behind the loading panel (the same as pause).
inline constexpr float kLoadTimeScale = 0.001f;
// Real time the old scene stays up behind the panel before the load starts.
inline constexpr float kLoadDelay = 0.25f;
// The engine's load progress holds at this value until the new scene comes in.
inline constexpr float kLoadProgressReady = 0.9f;
inline constexpr const char* kComicScene = "S8";

class SceneLoader : public wt::Behaviour {
    WT_COMPONENT(SceneLoader)
public:
    wt::Ref<wt::GameObject> loadingPanel;   // full-screen cover, shown while a load runs
    wt::Ref<wt::UIProgressBar> loadingBar;  // 0..1
    std::string s;                          // scene of the latest request

    // The loader of the current scene: the last one enabled.
    static inline wt::StaticField<wt::Ref<SceneLoader>> levelLoader;
    // The comic the comic scene shows next, and whether the viewer then goes to the garage.
    static inline wt::StaticField<int> comixLevel{0};
    static inline wt::StaticField<bool> comixLevelGarage{false};

    static void LoadLevel(const std::string& levelName);
    static void LoadLevelAdditive(const std::string& levelName);
    // Loads the comic scene for comic `c`. Leaves comixLevelGarage as the caller set it.
    static void LoadComixLevel(int c);
    // A load has been asked for and has neither come in nor failed.
    static bool LoadRequested();
    // Shows or hides the current loader's loading panel; nothing without a loader.
    static void ShowCover(bool shown);

    // The time scale a failed load goes back to: the one before the request.
    float timeScaleBeforeRequest() const { return timeScaleBefore_; }
    // The load the loader is following (null before one starts).
    const std::shared_ptr<wt::AsyncLoad>& currentLoad() const { return load_; }

    void OnEnable() override;

    wt::Routine LoadRoutine();
    wt::Routine LoadAdditiveRoutine();

private:
    static void Request(const std::string& name, bool additive);
    void ShowPanel(bool shown);
    void SetBar(float progress);
    // Asks the engine for a single load of `s`, or follows the one already asked for it.
    std::shared_ptr<wt::AsyncLoad> StartSingleLoad();
    void LoadFailed(const wt::AsyncLoad& op);

    std::shared_ptr<wt::AsyncLoad> load_;
    // The time scale when the first of the requests now running was made: a load that fails
    // gives it back (a paused game stays paused behind its panel).
    float timeScaleBefore_ = 1;
    bool requestRunning_ = false;
};

// The boot scene's component: once at scene start, initialises the ad service, then loads the
// first scene of the game.
class BootLoader : public wt::Behaviour {
    WT_COMPONENT(BootLoader)
public:
    // The scene the boot goes on to.
    static const char* FirstScene();

    // SEAM(ads): the ad service's Init (which initialises the SDK once) is installed here at
    // start-up by the ad service; until it is built the boot skips it.
    static void SetAdServiceInit(std::function<void()> init);

    void Start() override;
};

// Deactivates its object at scene start.
class HideOnStart : public wt::Behaviour {
    WT_COMPONENT(HideOnStart)
public:
    void Start() override;
};

// Deactivates its object each time it is enabled.
class HideWhenEnabled : public wt::Behaviour {
    WT_COMPONENT(HideWhenEnabled)
public:
    void OnEnable() override;
};

// At scene start shows its object's first child and pulses its scale to (10, 4, 10) and back
// to where it started, once a second, without end.
class PulseScale : public wt::Behaviour {
    WT_COMPONENT(PulseScale)
public:
    void Start() override;
};

// At scene start sets the centre of mass of its object's rigid body.
class MassCentreSetter : public wt::Behaviour {
    WT_COMPONENT(MassCentreSetter)
public:
    wt::Vec3 com{};
    void Start() override;
};

// At scene start wires two buttons: one to the garage ("S2"), one to the second level ("S7").
class GarageContinueButtons : public wt::Behaviour {
    WT_COMPONENT(GarageContinueButtons)
public:
    wt::Ref<wt::UIButton> garageButton;
    wt::Ref<wt::UIButton> continueButton;
    void Start() override;
};

}  // namespace game
