// The desktop window with its OpenGL context (SDL2 underneath). Never created
// in headless mode. Events come out raw; the input layer translates them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wt {

struct WindowConfig {
    std::string title = "Wrecktown";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool hidden = false;     // tests and off-screen captures
    bool resizable = true;
    bool vsync = false;
    bool gles = false;       // an OpenGL ES 3.0 context instead of 3.3 core
    int samples = 0;         // multisampling: tried first, dropped when the driver offers none
    // Drop the multisampling again on a software rasteriser, where it costs most of the frame
    // rate (for a default setting; an explicit one is kept).
    bool samplesOnlyOnHardware = false;
};

struct WindowEvent {
    enum class Type {
        Quit,  // window closed or the process asked to stop
        Resized,
        FocusGained,
        FocusLost,
        KeyDown,
        KeyUp,
        TextInput,
        MouseMove,
        MouseDown,
        MouseUp,
        MouseWheel,
        TouchDown,
        TouchMove,
        TouchUp,
        ControllerAdded,
        ControllerRemoved,
        ControllerAxis,
        ControllerButtonDown,
        ControllerButtonUp,
    };
    Type type = Type::Quit;
    // Keys: "A".."Z", "0".."9", "Escape", "Return", "Space", "Tab", "Backspace",
    // "Left", "Right", "Up", "Down", "F1".."F12", "LeftShift", "RightShift",
    // "LeftControl", "RightControl", "LeftAlt", "RightAlt", "Delete", "Insert",
    // "Home", "End", "PageUp", "PageDown", "Keypad0".."Keypad9", otherwise the
    // key's own label ("-", ","). TextInput: the UTF-8 text. Controller axes:
    // "LeftX", "LeftY", "RightX", "RightY", "TriggerLeft", "TriggerRight";
    // controller buttons: "A", "B", "X", "Y", "Back", "Start", "LeftShoulder",
    // "RightShoulder", "DpadUp", "DpadDown", "DpadLeft", "DpadRight", ...
    std::string name;
    bool repeat = false;  // key auto-repeat
    int button = 0;       // mouse: 0 left, 1 right, 2 middle, 3+ others
    // Mouse and touch: window pixels from the top left. Wheel: scroll steps (y up).
    float x = 0, y = 0;
    float dx = 0, dy = 0;  // motion since the last event
    int64_t id = 0;        // finger or controller instance
    float value = 0;       // controller axis -1..1 (triggers 0..1); touch pressure
    int width = 0, height = 0;  // Resized: new drawable size
};

class Window {
public:
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Null with the reason in error when there is no display or no suitable GL.
    static std::unique_ptr<Window> Create(const WindowConfig& config, std::string* error);

    int width() const;   // window size in screen units
    int height() const;
    int drawableWidth() const;   // framebuffer pixels (differs on high-DPI screens)
    int drawableHeight() const;
    void SetSize(int width, int height);
    bool fullscreen() const;
    void SetFullscreen(bool on);
    void ToggleFullscreen() { SetFullscreen(!fullscreen()); }
    void SetTitle(const std::string& title);
    // Asks for vertical sync; false when the driver will not sync.
    bool SetVsync(bool on);
    bool vsync() const;  // the swap waits for the display
    int samples() const; // multisampling the context got (0: none)
    bool gles() const;
    // Desktop resolution of the display the window is on.
    void DisplaySize(int& width, int& height) const;

    void MakeCurrent();
    void Swap();

    // For a drawer that speaks to SDL and GL itself (the developer overlay): the SDL_Window*
    // and its SDL_GLContext.
    void* nativeWindow() const;
    void* nativeGlContext() const;
    // Sees each raw SDL_Event (as const void*) before it is translated; true swallows it.
    void SetRawEventFilter(std::function<bool(const void*)> filter);

    // Appends what happened since the last call.
    void PollEvents(std::vector<WindowEvent>& out);
    void PollEvents(const std::function<void(const WindowEvent&)>& handler);
    bool closeRequested() const;

private:
    struct Impl;
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace wt
