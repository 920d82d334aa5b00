// The engine's animation: clips and controllers by name, and the frame step (FrameEnd, after the
// tweens) that advances every enabled Animator on the game's scaled clock, headless too.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/anim_data.h"
#include "engine/core/engine.h"

namespace wt {

class Animator;

class AnimService : public Service {
public:
    explicit AnimService(Engine& engine) : engine_(engine) {}

    void FrameEnd(float dt) override;
    int Order() const override { return 200; }

    // A clip by name: one added with AddClip, else assets/anim/clips/NAME.json. Null when there
    // is none; throws DataError when the file is bad.
    anim::ClipPtr FindClip(std::string_view name);
    // A controller by name ("asset:anim/NAME"): one added with AddController, else
    // assets/anim/NAME.json. Null when there is none; throws DataError when it (or one of its
    // clips) is bad.
    anim::ControllerPtr FindController(std::string_view name);
    bool HasController(std::string_view name) const;
    void AddClip(std::string name, anim::ClipPtr clip);
    void AddController(std::string name, anim::ControllerPtr c);

    int animatorCount() const;

    // --- used by the component ---
    void Add(Animator* a);
    void Remove(Animator* a);

private:
    std::string ClipPath(std::string_view name) const;
    std::string ControllerPath(std::string_view name) const;

    Engine& engine_;
    std::map<std::string, anim::ClipPtr, std::less<>> clips_;
    std::map<std::string, anim::ControllerPtr, std::less<>> controllers_;
    std::vector<Ref<Animator>> animators_;
    bool compact_ = false;
};

namespace Anim {
// The current engine's animation service, or null when there is no engine.
AnimService* Service();
}  // namespace Anim

}  // namespace wt
