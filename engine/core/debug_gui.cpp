/*
 * Forwards overlay calls to the backend plugged in for the current engine. Each call asks Live()
 * afresh, so hiding the overlay takes effect at the next call.
 */
#include "engine/core/debug_gui.h"

#include "engine/core/engine.h"

namespace wt::DebugGui {

namespace {
// Per engine: a new engine starts hidden and without a backend.
StaticField<DebugGuiBackend*> g_backend{nullptr};
StaticField<bool> g_visible{false};

// Null when hidden, without a backend, or while the backend is not ready. Visibility should not
// change between Begin and End, as each checks it separately.
DebugGuiBackend* Live() {
    DebugGuiBackend* b = g_visible.get() ? g_backend.get() : nullptr;
    return b && b->ready() ? b : nullptr;
}
}  // namespace

// Only the pointer is stored; the backend stays the caller's to keep alive.
void SetBackend(DebugGuiBackend* b) { g_backend = b; }
DebugGuiBackend* backend() { return g_backend.get(); }
bool visible() { return g_visible.get(); }
void SetVisible(bool on) { g_visible = on; }

bool Begin(std::string_view title, Vec2 pos, Vec2 size) {
    DebugGuiBackend* b = Live();
    return b && b->Begin(title, pos, size);
}
void End() {
    if (DebugGuiBackend* b = Live()) b->End();
}
void Text(std::string_view text) {
    if (DebugGuiBackend* b = Live()) b->Text(text);
}
bool ButtonAt(std::string_view label, Vec2 pos, Vec2 size) {
    DebugGuiBackend* b = Live();
    return b && b->ButtonAt(label, pos, size);
}
bool Button(std::string_view label) {
    DebugGuiBackend* b = Live();
    return b && b->Button(label);
}
// Without a live backend this returns false and leaves *value untouched.
bool Checkbox(std::string_view label, bool* value) {
    DebugGuiBackend* b = Live();
    return b && b->Checkbox(label, value);
}

}  // namespace wt::DebugGui
