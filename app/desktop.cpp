/*
 * Runs the game in a real window: each Frame call pumps the events, works out how much time
 * passed, steps the engine once and, without vertical sync, sleeps to hold the frame cap. Open
 * must succeed first, since it finds the render service, opens the window and attaches the input
 * and the debug overlay. A quit event sets a closed flag, which ends that Frame call and makes
 * later ones ask the engine to quit. Close shuts the overlay down before the window, and the
 * engine must still be alive then.
 */
#include "app/desktop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "app/debug_overlay.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/input/input.h"
#include "engine/platform/desktop_input.h"
#include "engine/platform/platform.h"
#include "engine/render/render_service.h"
#include "engine/render/window.h"
#include "engine/ui/canvas.h"
#include "engine/ui/widgets.h"
#include "game/core/controls.h"

namespace app {

namespace {
// A frame longer than this (a stall, a debugger stop) counts as this long.
constexpr double kMaxFrame = 0.1;
// The control scheme that steers by tilting the device (the "cControls" setting).
constexpr int kTiltScheme = 2;
}  // namespace

struct Desktop::Impl {
    wt::Engine* engine = nullptr;
    wt::RenderService* render = nullptr;
    wt::DesktopInput* input = nullptr;
    DebugOverlay overlay;
    DisplayOptions display;
    double lastTime = 0;
    bool firstFrame = true;
    // open says that Open succeeded and Close has not run; closed says that the window got a quit
    // event. Frame goes on only with the first set and the second clear.
    bool open = false;
    bool closed = false;
    // The frame-rate readout: a label of its own kept across scene loads.
    bool showFps = false;
    wt::Ref<wt::GameObject> fpsObject;
    wt::Ref<wt::UILabel> fpsLabel;
    std::string fpsText;
    double fpsSince = 0;
    int fpsFrames = 0;

    // Counts frames and renews the text about twice a second: 30 frames over 0.5 s read "60 fps
    // 16.7 ms". The counting also runs while the readout is hidden, so that fpsText() stays
    // current and the label has a fresh value when it is switched on. The label itself is made the
    // first time it is shown.
    void UpdateFps(double now) {
        ++fpsFrames;
        // Zero means that no measuring span has begun yet.
        if (fpsSince == 0) fpsSince = now;
        const double span = now - fpsSince;
        if (span >= 0.5) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "%.0f fps  %.1f ms", fpsFrames / span, 1000.0 * span / fpsFrames);
            fpsText = buf;
            fpsFrames = 0;
            fpsSince = now;
        }
        if (!showFps) {
            if (fpsObject) fpsObject->SetActive(false);
            return;
        }
        if (!fpsObject) MakeFpsLabel();
        if (fpsObject) fpsObject->SetActive(true);
        // Until the first half second is over there is no figure to show, hence the placeholder.
        if (wt::UILabel* l = fpsLabel.get()) l->text = fpsText.empty() ? "-- fps" : fpsText;
    }
    void MakeFpsLabel() {
        wt::GameObject* root = engine->CreateObject("FrameRateReadout");
        auto* canvas = root->AddComponent<wt::UICanvas>();
        canvas->sortOrder = 3000;  // over everything, the loading cover included
        engine->DontDestroyOnLoad(root);
        wt::GameObject* g = engine->CreateObject("FrameRateText", root->transform());
        auto* label = g->AddComponent<wt::UILabel>();
        label->anchorMin = label->anchorMax = label->pivot = {0.5f, 1};
        label->size = {260, 28};
        g->transform()->SetLocalPosition({0, -4, 0});
        label->fontSize = 20;
        label->alignment = wt::TextAlignment::Center;
        label->effect = wt::TextEffect::Outline;
        label->color = wt::Color{0.9f, 1.0f, 0.6f, 1};
        label->raycastTarget = false;
        fpsObject = wt::Ref<wt::GameObject>(root);
        fpsLabel = wt::Ref<wt::UILabel>(label);
    }
};

Desktop::Desktop() : impl_(std::make_unique<Impl>()) {}
Desktop::~Desktop() { Close(); }

bool Desktop::Open(wt::Engine& engine, int width, int height, bool fullscreen, std::string* why,
                   const DisplayOptions& display) {
    if (engine.headless()) {
        if (why) *why = "the engine runs headless";
        return false;
    }
    auto* render = engine.GetService<wt::RenderService>();
    if (!render) {
        if (why) *why = "this build has no renderer";
        return false;
    }
    wt::WindowConfig cfg;
    cfg.title = "Wrecktown";
    cfg.width = width;
    cfg.height = height;
    cfg.fullscreen = fullscreen;
    cfg.vsync = display.vsync;
    cfg.samples = display.samples;
    // A sample count given on the command line is kept everywhere; the default of 4 is asked for
    // only on hardware rendering.
    cfg.samplesOnlyOnHardware = !display.samplesGiven;
    if (!render->OpenWindow(cfg, why)) return false;
    impl_->display = display;
    impl_->showFps = display.showFps;
    if (wt::Window* w = render->window()) {
        wt::Log::Info(std::string("display: ") + (w->samples() > 0 ? std::to_string(w->samples()) + "x multisampling"
                                                                  : "no multisampling") +
                      ", " + (w->vsync() ? "vertical sync" : "frame cap " + std::to_string(display.maxFps) + " fps"));
    }

    auto* state = engine.GetService<wt::InputState>();
    // An input state that is already registered is reused, so that the desktop input feeds the
    // same one the rest of the engine reads.
    if (!state) state = engine.AddService<wt::InputState>();
    impl_->input = engine.AddService<wt::DesktopInput>(*state);
    impl_->engine = &engine;
    impl_->render = render;
    impl_->open = true;
    impl_->closed = false;
    impl_->firstFrame = true;
    std::string overlayWhy;
    // The game can run without the overlay, so a failure here is logged and Open still succeeds.
    if (!impl_->overlay.Open(*render, &overlayWhy)) wt::Log::Warn("debug overlay unavailable: " + overlayWhy);
    return true;
}

bool Desktop::Frame(wt::Engine& engine) {
    if (!impl_->open || impl_->closed) {
        engine.Quit();
        return false;
    }
    wt::Window* window = impl_->render->window();
    if (!window) return false;
    wt::DesktopInput& in = *impl_->input;
    // Set before the events are pumped, so Handle works with this frame's window and drawable
    // sizes, which can differ on a high-density display.
    in.SetWindowGeometry(window->width(), window->height(), window->drawableWidth(), window->drawableHeight());
    bool toggleFullscreen = false;
    // The handler only sets flags for quitting and fullscreen; both are acted on after the whole
    // queue has been read, not in the middle of it.
    window->PollEvents([&](const wt::WindowEvent& e) {
        if (e.type == wt::WindowEvent::Type::Quit) impl_->closed = true;
        if (e.type == wt::WindowEvent::Type::KeyDown && !e.repeat && e.name == game::keys::kFrameRate)
            impl_->showFps = !impl_->showFps;
        if (in.Handle(e)) toggleFullscreen = true;  // F11
    });
    if (impl_->closed) {
        engine.Quit();  // a closed window ends the run, scripts included
        return false;
    }
    if (toggleFullscreen) window->ToggleFullscreen();
    impl_->overlay.NewFrame();
    // Read anew each frame, so a change of control scheme in the settings takes effect at once.
    in.tiltFromKeys = engine.prefs().GetInt("cControls", 0) == kTiltScheme;

    // A stall of 3 s reaches the game as 0.1 s, and a clock that steps back as 0.
    double now = wt::platform::RealSeconds();
    // The first frame follows the scene load, which is no time the game should see pass.
    double dt = impl_->firstFrame ? 1.0 / 60.0 : std::clamp(now - impl_->lastTime, 0.0, kMaxFrame);
    impl_->firstFrame = false;
    impl_->lastTime = now;
    impl_->UpdateFps(now);
    if (beforeStep) beforeStep(static_cast<float>(dt));
    engine.Step(static_cast<float>(dt));  // renders and swaps
    // Without vertical sync the cap keeps the game from spinning the GPU (and the fans) flat out.
    const int cap = impl_->display.maxFps;
    // The target counts from the time taken before the step, so the step's own work is part of it:
    // at 120 fps a frame has 8.3 ms, and after a 3 ms step about 5.3 ms are slept. A step that
    // took longer gets no sleep.
    if (cap > 0 && !window->vsync()) {
        const double until = now + 1.0 / cap;
        const double left = until - wt::platform::RealSeconds();
        if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }
    return true;
}

void Desktop::SetShowFps(bool on) { impl_->showFps = on; }
bool Desktop::showFps() const { return impl_->showFps; }
std::string Desktop::fpsText() const { return impl_->fpsText; }

bool Desktop::Screenshot(const std::string& file, std::string* why) {
    if (!impl_->render || !impl_->render->window()) {
        if (why) *why = "no window (headless mode)";
        return false;
    }
    return impl_->render->SaveScreenshot(file, why);
}

void Desktop::Close() {
    if (!impl_ || !impl_->open) return;
    // Cleared first, so that a second Close, such as the one from the destructor, returns at once.
    impl_->open = false;
    impl_->overlay.Close();  // before the GL context goes
    if (impl_->render) impl_->render->CloseWindow();
    impl_->render = nullptr;
    impl_->input = nullptr;
}

bool Desktop::open() const { return impl_ && impl_->open; }

}  // namespace app
