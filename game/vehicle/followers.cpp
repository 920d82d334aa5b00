/*
 * Three independent per-frame transform helpers: one copies a rotation, one tracks the player's
 * car and one spins its object.
 */
#include "game/vehicle/followers.h"

#include "game/vehicle/player_health.h"

namespace game {

WT_REGISTER(RotationFollower, wt::Behaviour) { t.Field("wTransform", &RotationFollower::wTransform); }

WT_REGISTER(PlayerYawFollower, wt::Behaviour) {}

WT_REGISTER(Spinner, wt::Behaviour) { t.Field("rSpeed", &Spinner::rSpeed); }

void RotationFollower::Update() {
    if (wt::Transform* w = wTransform.get()) transform()->SetRotation(w->rotation());
}

// Leaves target_ untouched when there is no player health instance, so calling it repeatedly is
// harmless.
void PlayerYawFollower::FindPlayer() {
    if (PlayerHealth* p = PlayerHealth::instance()) target_ = p->transform();
}

void PlayerYawFollower::Start() { FindPlayer(); }

void PlayerYawFollower::Update() {
    // A car that arrives after the scene started (or replaces a destroyed one) is picked up too.
    if (!target_) FindPlayer();
    wt::Transform* car = target_.get();
    // Without a car the object keeps its last position and yaw.
    if (!car) return;
    transform()->SetPositionAndRotation(car->position(),
                                        wt::Quat::Euler(0.0f, car->eulerAngles().y, 0.0f));
}

void Spinner::Update() {
    // Scaled by frame time: 100 degrees per second over 0.02 s turns 2 degrees.
    transform()->Rotate({0.0f, static_cast<float>(rSpeed) * wt::Time::deltaTime(), 0.0f});
}

}  // namespace game
