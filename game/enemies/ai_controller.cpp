#include "game/enemies/ai_controller.h"

namespace game {

// The animation events reach the controller only through AIAnimationEvents, so a model that
// carries both never gets a shot twice.
WT_REGISTER(AIController, wt::Behaviour) {}

WT_REGISTER(AIAnimationEvents, wt::Behaviour) {
    t.Field("aiController", &AIAnimationEvents::aiController);
    t.Op("AAttack", &AIAnimationEvents::AAttack);
    t.Op("ADamage", &AIAnimationEvents::ADamage);
}

void AIController::SetTarget(wt::GameObject*) {}
void AIController::AAttack() {}
void AIController::ADamage() {}

void AIAnimationEvents::Start() { Controller(); }

// Found once; an event that comes before Start (the animator is switched on in the enemy's own
// Start) looks it up then.
AIController* AIAnimationEvents::Controller() {
    if (!aiController) aiController = gameObject()->GetComponentInParent<AIController>();
    return aiController.get();
}

void AIAnimationEvents::AAttack() {
    if (AIController* c = Controller()) c->AAttack();
}

void AIAnimationEvents::ADamage() {
    if (AIController* c = Controller()) c->ADamage();
}

}  // namespace game
