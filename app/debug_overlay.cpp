/*
 * Draws the engine's debug interface with Dear ImGui inside the game's own window. Open hooks into
 * three places: the window's raw events, the renderer's after-overlay callback and the debug-UI
 * facade's backend slot. From then on NewFrame starts an ImGui frame, widget calls come in through
 * the backend, and the callback draws the result. The shared inFrame flag ties these steps
 * together by telling whether an ImGui frame is running. Close takes the hooks out before it
 * destroys the ImGui context.
 */
#include "app/debug_overlay.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <string>

#include "engine/core/debug_gui.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/render_service.h"

namespace app {

namespace {
ImVec2 V(wt::Vec2 v) { return {v.x, v.y}; }

class ImGuiBackend : public wt::DebugGuiBackend {
public:
    // Points at Impl::inFrame once Open has succeeded; while it is null the backend reports itself
    // as not ready.
    const bool* inFrame = nullptr;
    bool ready() const override { return inFrame && *inFrame; }
    bool Begin(std::string_view title, wt::Vec2 pos, wt::Vec2 size) override {
        // FirstUseEver applies the place and size only when the window first appears, so dragging
        // or resizing it afterwards sticks.
        ImGui::SetNextWindowPos(V(pos), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(V(size), ImGuiCond_FirstUseEver);
        // The copy supplies the null-terminated string ImGui needs, which a string_view does not
        // promise. ImGui wants End called even when this returns false for a collapsed window.
        return ImGui::Begin(std::string(title).c_str());
    }
    void End() override { ImGui::End(); }
    void Text(std::string_view text) override { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }
    bool ButtonAt(std::string_view label, wt::Vec2 pos, wt::Vec2 size) override {
        // A frameless window of the button's own size holds it at that place on the screen.
        std::string l(label);
        ImGui::SetNextWindowPos(V(pos), ImGuiCond_Always);
        ImGui::SetNextWindowSize(V(size), ImGuiCond_Always);
        // Without padding and border the button fills its window exactly. The two pushes are
        // matched by PopStyleVar(2) below.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus;
        bool clicked = false;
        // ImGui counts the text after ## towards the window's identity, so the label "Win" gets
        // the window "##at Win". Two buttons with the same label in one frame would share that
        // window.
        if (ImGui::Begin(("##at " + l).c_str(), nullptr, flags)) clicked = ImGui::Button(l.c_str(), V(size));
        ImGui::End();
        ImGui::PopStyleVar(2);
        return clicked;
    }
    bool Button(std::string_view label) override { return ImGui::Button(std::string(label).c_str()); }
    bool Checkbox(std::string_view label, bool* value) override {
        return ImGui::Checkbox(std::string(label).c_str(), value);
    }
};
}  // namespace

struct DebugOverlay::Impl {
    wt::RenderService* render = nullptr;
    ImGuiBackend backend;
    bool open = false;
    bool inFrame = false;  // NewFrame ran and the renderer has not drawn it yet
};

DebugOverlay::DebugOverlay() : impl_(std::make_unique<Impl>()) {}
DebugOverlay::~DebugOverlay() { Close(); }

bool DebugOverlay::Open(wt::RenderService& render, std::string* why) {
    wt::Window* window = render.window();
    if (!window || !render.glRenderer()) {
        if (why) *why = "no window";
        return false;
    }
    // The GL backend is started below with a desktop shader version, which a GLES context does not
    // take.
    if (window->gles()) {
        if (why) *why = "the overlay needs desktop OpenGL";
        return false;
    }
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no layout file dropped beside the game
    ImGui::StyleColorsDark();
    auto* sdlWindow = static_cast<SDL_Window*>(window->nativeWindow());
    if (!ImGui_ImplSDL2_InitForOpenGL(sdlWindow, window->nativeGlContext()) ||
        !ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ImGui::DestroyContext();
        if (why) *why = "Dear ImGui could not start on this window";
        return false;
    }
    impl_->render = &render;
    impl_->open = true;
    impl_->backend.inFrame = &impl_->inFrame;
    // ImGui gets each event first, even while the overlay is hidden, so its view of mouse and keys
    // stays current. Returning true keeps the event from the game.
    window->SetRawEventFilter([](const void* raw) {
        const auto* e = static_cast<const SDL_Event*>(raw);
        ImGui_ImplSDL2_ProcessEvent(e);
        if (!wt::DebugGui::visible()) return false;
        // What the overlay takes does not reach the game as well (a click on a cheat button
        // is no tap on the HUD).
        const ImGuiIO& io = ImGui::GetIO();
        switch (e->type) {
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEWHEEL: return io.WantCaptureMouse;
            case SDL_TEXTINPUT: return io.WantTextInput;
            case SDL_KEYDOWN:
            case SDL_KEYUP: return io.WantTextInput;
            default: return false;
        }
    });
    Impl* impl = impl_.get();
    // The lambda holds a raw pointer into impl_, so Close must remove it before the Impl is
    // destroyed. Clearing inFrame first makes a second call in the same frame do nothing.
    render.glRenderer()->SetAfterOverlay([impl] {
        if (!impl->inFrame) return;
        impl->inFrame = false;
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    });
    wt::DebugGui::SetBackend(&impl_->backend);
    return true;
}

void DebugOverlay::NewFrame() {
    if (!impl_->open) return;
    if (impl_->inFrame) {
        // The last frame was never drawn (no render this step): close it before the next.
        ImGui::EndFrame();
        impl_->inFrame = false;
    }
    if (!wt::DebugGui::visible()) return;
    // Both backends refresh their GL objects, window size and input before ImGui::NewFrame reads
    // them.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    impl_->inFrame = true;
}

void DebugOverlay::Close() {
    if (!impl_ || !impl_->open) return;
    // Another backend may have been set since Open, and that one is left in place.
    if (wt::DebugGui::backend() == &impl_->backend) wt::DebugGui::SetBackend(nullptr);
    if (impl_->render) {
        if (wt::Window* w = impl_->render->window()) w->SetRawEventFilter(nullptr);
        if (impl_->render->glRenderer()) impl_->render->glRenderer()->SetAfterOverlay(nullptr);
    }
    if (impl_->inFrame) ImGui::EndFrame();
    impl_->inFrame = false;
    // The backends keep their data in the ImGui context, so they shut down while it still exists.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    impl_->open = false;
    impl_->render = nullptr;
}

}  // namespace app
