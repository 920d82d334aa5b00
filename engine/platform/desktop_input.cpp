#include "engine/platform/desktop_input.h"

#include <algorithm>
#include <cmath>

namespace wt {

namespace {

PadBindings& DefaultBindings() {
    static PadBindings b;
    return b;
}

float Trigger(float v) {
    if (v <= DesktopInput::kTriggerDeadZone) return 0;
    return std::min(1.0f, (v - DesktopInput::kTriggerDeadZone) / (1 - DesktopInput::kTriggerDeadZone));
}

float MaxMagnitude(float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; }

}  // namespace

void DesktopInput::SetDefaultPadBindings(PadBindings bindings) { DefaultBindings() = std::move(bindings); }
const PadBindings& DesktopInput::DefaultPadBindings() { return DefaultBindings(); }

void DesktopInput::SetWindowGeometry(int windowW, int windowH, int drawableW, int drawableH) {
    windowW = std::max(1, windowW);
    windowH = std::max(1, windowH);
    scaleX_ = static_cast<float>(std::max(1, drawableW)) / static_cast<float>(windowW);
    scaleY_ = static_cast<float>(std::max(1, drawableH)) / static_cast<float>(windowH);
    drawableH_ = std::max(1, drawableH);
}

Vec2 DesktopInput::ToPixels(float x, float y) const {
    return {x * scaleX_, static_cast<float>(drawableH_) - y * scaleY_};
}

Vec2 DesktopInput::ApplyDeadZone(Vec2 stick, float deadZone) {
    float m = stick.Length();
    if (m <= deadZone || m <= 0) return {};
    float scaled = std::min(1.0f, (m - deadZone) / (1 - deadZone));
    return stick * (scaled / m);
}

void DesktopInput::Press(uint8_t source, const std::string& key, bool down) {
    uint8_t& mask = held_[key];
    uint8_t before = mask;
    if (down) mask |= source;
    else mask &= static_cast<uint8_t>(~source);
    // The key changes only when the first source presses it or the last one lets go.
    if ((before != 0) != (mask != 0)) input_.SetKey(key, mask != 0);
    if (mask == 0) held_.erase(key);
}

void DesktopInput::ReleaseAll(uint8_t source) {
    std::vector<std::string> keys;
    for (const auto& [k, mask] : held_)
        if (mask & source) keys.push_back(k);
    for (const std::string& k : keys) Press(source, k, false);
}

void DesktopInput::UpdatePadAxes() {
    float h = 0, v = 0;
    for (const auto& [id, pad] : pads_) {
        Vec2 s = ApplyDeadZone(pad.left, kStickDeadZone);
        // Pads report +y as the stick pulled towards the player; forward is up.
        float pedals = Trigger(pad.triggerRight) - Trigger(pad.triggerLeft);
        h = MaxMagnitude(h, s.x);
        v = MaxMagnitude(v, MaxMagnitude(-s.y, pedals));
    }
    input_.SetAxisSource("Horizontal", "gamepad", h);
    input_.SetAxisSource("Vertical", "gamepad", v);
}

bool DesktopInput::Handle(const WindowEvent& e) {
    using T = WindowEvent::Type;
    switch (e.type) {
        case T::KeyDown:
            if (e.repeat) return false;
            Press(kKeyboard, e.name, true);
            return e.name == "F11";
        case T::KeyUp:
            Press(kKeyboard, e.name, false);
            return false;
        case T::FocusLost:
            // Keys released while another window had the focus never arrive: let go of them now.
            ReleaseAll(kKeyboard);
            for (int b = 0; b < 3; ++b) input_.SetMouseButton(b, false);
            return false;
        case T::MouseMove:
            input_.SetMousePosition(ToPixels(e.x, e.y));
            return false;
        case T::MouseDown:
        case T::MouseUp:
            input_.SetMousePosition(ToPixels(e.x, e.y));
            input_.SetMouseButton(e.button, e.type == T::MouseDown);
            return false;
        case T::MouseWheel:
            input_.AddScroll(e.y);
            return false;
        case T::TouchDown:
        case T::TouchMove:
        case T::TouchUp: {
            TouchEvent t;
            t.kind = e.type == T::TouchDown ? TouchEvent::Kind::Down
                     : e.type == T::TouchUp ? TouchEvent::Kind::Up
                                            : TouchEvent::Kind::Move;
            t.id = e.id;
            t.pos = ToPixels(e.x, e.y);
            // A finger that keeps moving while its earlier phases wait needs only its last place.
            if (t.kind == TouchEvent::Kind::Move && !touchQueue_.empty() &&
                touchQueue_.back().kind == TouchEvent::Kind::Move && touchQueue_.back().id == t.id) {
                touchQueue_.back().pos = t.pos;
                return false;
            }
            touchQueue_.push_back(t);
            return false;
        }
        case T::ControllerAdded:
            pads_[e.id];
            return false;
        case T::ControllerRemoved: {
            auto it = pads_.find(e.id);
            if (it != pads_.end()) {
                for (const std::string& k : it->second.held) Press(kGamepad, k, false);
                pads_.erase(it);
                // Buttons of another pad may still hold keys.
                for (const auto& [id, pad] : pads_)
                    for (const std::string& k : pad.held) Press(kGamepad, k, true);
            }
            UpdatePadAxes();
            return false;
        }
        case T::ControllerAxis: {
            Pad& pad = pads_[e.id];
            if (e.name == "LeftX") pad.left.x = e.value;
            else if (e.name == "LeftY") pad.left.y = e.value;
            else if (e.name == "TriggerLeft") pad.triggerLeft = e.value;
            else if (e.name == "TriggerRight") pad.triggerRight = e.value;
            else return false;
            UpdatePadAxes();
            return false;
        }
        case T::ControllerButtonDown:
        case T::ControllerButtonUp: {
            Pad& pad = pads_[e.id];
            bool down = e.type == T::ControllerButtonDown;
            // A release lets go of the key the press took, even if the table changed since.
            std::string key;
            if (auto h = pad.buttons.find(e.name); h != pad.buttons.end()) {
                key = h->second;
                if (!down) pad.buttons.erase(h);
            } else if (down) {
                auto b = padBindings.find(e.name);
                if (b == padBindings.end() || b->second.empty()) return false;
                key = b->second;
                pad.buttons[e.name] = key;
            } else {
                return false;
            }
            auto it = std::find(pad.held.begin(), pad.held.end(), key);
            if (down && it == pad.held.end()) pad.held.push_back(key);
            if (!down && it != pad.held.end()) pad.held.erase(it);
            bool stillHeld = false;  // by another pad
            for (const auto& [id, p] : pads_)
                if (std::find(p.held.begin(), p.held.end(), key) != p.held.end()) stillHeld = true;
            Press(kGamepad, key, stillHeld);
            return false;
        }
        default:
            return false;
    }
}

int DesktopInput::FreeFingerId() const {
    for (int id = 0;; ++id) {
        bool used = false;
        for (const auto& [dev, fid] : fingers_) used = used || fid == id;
        for (const Touch& t : input_.touches()) used = used || t.fingerId == id;
        if (!used) return id;
    }
}

void DesktopInput::ApplyTouches() {
    std::vector<Touch>& touches = input_.touches();
    auto find = [&](int fingerId) -> Touch* {
        for (Touch& t : touches)
            if (t.fingerId == fingerId) return &t;
        return nullptr;
    };
    // Last frame's news is old now.
    for (const auto& [dev, fid] : fingers_)
        if (Touch* t = find(fid); t && (t->phase == Touch::Phase::Began || t->phase == Touch::Phase::Moved))
            t->phase = Touch::Phase::Stationary;

    std::vector<int64_t> changed;  // fingers that began or ended this frame
    std::deque<TouchEvent> later;
    auto has = [](const std::vector<int64_t>& v, int64_t id) {
        return std::find(v.begin(), v.end(), id) != v.end();
    };
    auto deferred = [&](int64_t id) {
        for (const TouchEvent& l : later)
            if (l.id == id) return true;  // a finger's events keep their order
        return false;
    };
    for (const TouchEvent& ev : touchQueue_) {
        if (deferred(ev.id)) {
            later.push_back(ev);
            continue;
        }
        auto f = fingers_.find(ev.id);
        Touch* t = f == fingers_.end() ? nullptr : find(f->second);
        switch (ev.kind) {
            case TouchEvent::Kind::Down:
                if (has(changed, ev.id)) {
                    later.push_back(ev);  // the finger's last touch is still being seen to its end
                    break;
                }
                if (t) {  // down twice without an up in between: the touch goes on
                    t->position = ev.pos;
                    t->phase = Touch::Phase::Moved;
                    break;
                }
                touches.push_back({FreeFingerId(), ev.pos, Touch::Phase::Began});
                fingers_[ev.id] = touches.back().fingerId;
                changed.push_back(ev.id);
                break;
            case TouchEvent::Kind::Move:
                if (!t) break;  // a finger that is not down
                t->position = ev.pos;
                // A touch keeps Began for its first frame wherever it has moved since.
                if (t->phase != Touch::Phase::Began) t->phase = Touch::Phase::Moved;
                break;
            case TouchEvent::Kind::Up:
                if (!t) break;
                if (has(changed, ev.id)) {
                    later.push_back(ev);  // it began this frame: end it in the next one
                    break;
                }
                t->position = ev.pos;
                t->phase = Touch::Phase::Ended;  // InputState drops it at the next frame
                fingers_.erase(f);
                changed.push_back(ev.id);
                break;
        }
    }
    touchQueue_ = std::move(later);
    // A touch that another source removed no longer belongs to a finger.
    std::erase_if(fingers_, [&](const auto& kv) { return find(kv.second) == nullptr; });
}

void DesktopInput::BeginFrame() {
    ApplyTouches();
    if (!tiltFromKeys) {
        if (tilting_) {
            tilting_ = false;
            tilt_ = 0;
            input_.SetAcceleration({0, 0, -1});
        }
        return;
    }
    tilting_ = true;
    float want = 0;
    if (input_.GetKey("D") || input_.GetKey("Right")) want += kTiltFull;
    if (input_.GetKey("A") || input_.GetKey("Left")) want -= kTiltFull;
    Engine* e = Engine::Current();
    float dt = e ? e->time().unscaledDeltaTime : 1.0f / 60.0f;
    tilt_ = mathf::MoveTowards(tilt_, want, kTiltRate * std::max(0.0f, dt));
    // The device lies face up; leaning it sideways moves gravity onto x.
    input_.SetAcceleration({tilt_, 0, -std::sqrt(std::max(0.0f, 1 - tilt_ * tilt_))});
}

}  // namespace wt
