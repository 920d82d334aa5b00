#include "app/desktop.h"

#include <algorithm>

#include "engine/core/prefs.h"
#include "engine/input/input.h"
#include "engine/platform/desktop_input.h"
#include "engine/platform/platform.h"
#include "engine/render/render_service.h"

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
    double lastTime = 0;
    bool firstFrame = true;
    bool open = false;
    bool closed = false;
};

Desktop::Desktop() : impl_(std::make_unique<Impl>()) {}
Desktop::~Desktop() { Close(); }

bool Desktop::Open(wt::Engine& engine, int width, int height, bool fullscreen, std::string* why) {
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
    if (!render->OpenWindow(cfg, why)) return false;

    auto* state = engine.GetService<wt::InputState>();
    if (!state) state = engine.AddService<wt::InputState>();
    impl_->input = engine.AddService<wt::DesktopInput>(*state);
    impl_->engine = &engine;
    impl_->render = render;
    impl_->open = true;
    impl_->closed = false;
    impl_->firstFrame = true;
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
    in.SetWindowGeometry(window->width(), window->height(), window->drawableWidth(), window->drawableHeight());
    bool toggleFullscreen = false;
    window->PollEvents([&](const wt::WindowEvent& e) {
        if (e.type == wt::WindowEvent::Type::Quit) impl_->closed = true;
        if (in.Handle(e)) toggleFullscreen = true;  // F11
    });
    if (impl_->closed) {
        engine.Quit();  // a closed window ends the run, scripts included
        return false;
    }
    if (toggleFullscreen) window->ToggleFullscreen();
    in.tiltFromKeys = engine.prefs().GetInt("cControls", 0) == kTiltScheme;

    double now = wt::platform::RealSeconds();
    // The first frame follows the scene load, which is no time the game should see pass.
    double dt = impl_->firstFrame ? 1.0 / 60.0 : std::clamp(now - impl_->lastTime, 0.0, kMaxFrame);
    impl_->firstFrame = false;
    impl_->lastTime = now;
    if (beforeStep) beforeStep(static_cast<float>(dt));
    engine.Step(static_cast<float>(dt));  // renders and swaps
    return true;
}

bool Desktop::Screenshot(const std::string& file, std::string* why) {
    if (!impl_->render || !impl_->render->window()) {
        if (why) *why = "no window (headless mode)";
        return false;
    }
    return impl_->render->SaveScreenshot(file, why);
}

void Desktop::Close() {
    if (!impl_ || !impl_->open) return;
    impl_->open = false;
    if (impl_->render) impl_->render->CloseWindow();
    impl_->render = nullptr;
    impl_->input = nullptr;
}

bool Desktop::open() const { return impl_ && impl_->open; }

}  // namespace app
