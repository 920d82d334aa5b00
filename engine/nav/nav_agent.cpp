/*
 * Holds an agent's settings and path state, and passes its requests to NavService, which runs the
 * crowd. Enabling joins the service and disabling or destroying leaves it. The path queries only
 * read flags and values kept in the agent.
 */
#include "engine/nav/nav_agent.h"

#include <cmath>

#include "engine/nav/nav_service.h"

namespace wt {

WT_REGISTER(NavMeshAgent, Behaviour) {
    t.Field("speed", &NavMeshAgent::speed);
    t.Field("acceleration", &NavMeshAgent::acceleration);
    t.Field("angularSpeed", &NavMeshAgent::angularSpeed);
    t.Field("stoppingDistance", &NavMeshAgent::stoppingDistance);
    t.Field("radius", &NavMeshAgent::radius);
    t.Field("height", &NavMeshAgent::height);
    t.Field("updatePosition", &NavMeshAgent::updatePosition);
    t.Field("updateRotation", &NavMeshAgent::updateRotation);
    t.Field("isStopped", &NavMeshAgent::isStopped);
    t.Op("ResetPath", &NavMeshAgent::ResetPath);
    t.Validate(&NavMeshAgent::Check);
}

std::string NavMeshAgent::Check() const {
    // NaN and infinity are rejected too. An empty result from Check means the settings are valid.
    auto bad = [](float v) { return !std::isfinite(v) || v < 0; };
    if (bad(speed)) return "speed must be 0 or more";
    if (bad(acceleration)) return "acceleration must be 0 or more";
    if (bad(angularSpeed)) return "angularSpeed must be 0 or more";
    if (bad(stoppingDistance)) return "stoppingDistance must be 0 or more";
    if (bad(radius) || radius <= 0) return "radius must be more than 0";
    if (bad(height) || height <= 0) return "height must be more than 0";
    return "";
}

// Looks the service up on first use and keeps the pointer; a null result is not kept, so the next
// call tries again.
NavService* NavMeshAgent::Service() {
    if (!service_) service_ = NavService::Current();
    return service_;
}

NavMeshAgent::~NavMeshAgent() {
    // Uses the stored pointer, so destruction never looks up a service.
    if (service_ && registered_) service_->Disable(this);
}

void NavMeshAgent::OnEnable() {
    if (NavService* s = Service()) s->Enable(this);
}

void NavMeshAgent::OnDisable() {
    if (service_) service_->Disable(this);
}

void NavMeshAgent::OnDestroy() {
    if (service_) service_->Disable(this);
}

bool NavMeshAgent::SetDestination(Vec3 target) {
    NavService* s = Service();
    // A disabled or inactive agent is refused, and the request is not remembered for later.
    if (!s || !isActiveAndEnabled()) return false;
    return s->SetDestination(this, target);
}

void NavMeshAgent::ResetPath() {
    if (NavService* s = Service()) s->ResetPath(this);
}

bool NavMeshAgent::Warp(Vec3 pos) {
    NavService* s = Service();
    if (!s) return false;
    if (!isActiveAndEnabled()) {
        // Out of the crowd: the object moves; the agent joins there when enabled.
        transform()->SetPosition(pos);
        return true;
    }
    return s->Warp(this, pos);
}

// Zero also means no destination, so it does not prove arrival by itself.
float NavMeshAgent::remainingDistance() const { return hasDestination_ ? remaining_ : 0.0f; }
// Needs a destination, a move request sent to the crowd and a crowd slot; a destination alone is
// not yet a path.
bool NavMeshAgent::hasPath() const { return hasDestination_ && targetSent_ && crowdIndex_ >= 0; }
bool NavMeshAgent::pathPending() const { return hasDestination_ && pending_; }

NavMeshPathStatus NavMeshAgent::pathStatus() const {
    // Until the request reaches the crowd the status is invalid, even with a destination set.
    if (!hasDestination_ || !targetSent_) return NavMeshPathStatus::PathInvalid;
    return partial_ ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
}

}  // namespace wt
