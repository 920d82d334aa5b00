// The base of every enemy, on foot and in cars: the two events missions, spawners and target
// selectors listen to, and the operations that animation events and target selectors call.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/event.h"

namespace game {

class AIController : public wt::Behaviour {
    WT_COMPONENT(AIController)
public:
    wt::Event<> onDie;  // raised once, when the enemy dies
    wt::Event<> onHit;  // raised after each hit the enemy survives

    // What the enemy attacks (target selectors, dummy targets). The base does nothing.
    virtual void SetTarget(wt::GameObject* a);
    // Animation event at the moment of the shot or blow.
    virtual void AAttack();
    // Animation event at the end of the hit reaction.
    virtual void ADamage();
};

// On the enemy's animated model: the model's clips call AAttack/ADamage here, and they pass
// straight on to the AIController found once in the parents.
class AIAnimationEvents : public wt::Behaviour {
    WT_COMPONENT(AIAnimationEvents)
public:
    wt::Ref<AIController> aiController;
    void Start() override;
    void AAttack();
    void ADamage();

private:
    AIController* Controller();
};

}  // namespace game
