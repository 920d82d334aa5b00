/*
 * Implements the scene tree: world poses, parenting, waking and sleeping of objects, messages and
 * component hooks. World values are not stored but worked out on demand by walking up the parents,
 * and each pose change stamps the transform so that caches can compare version(). A change of
 * parent or of the active flag goes through UpdateActiveState, which marks whole trees active
 * before Awake and OnEnable run, or switches them off from the top down. Ownership lies in the
 * child lists and the scene's roots, so a move takes the unique_ptr out of one list and puts it
 * into another.
 */
#include "engine/core/object.h"

#include <algorithm>
#include <atomic>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"

namespace wt {

// ---- Transform ---------------------------------------------------------------------------

namespace {
// One clock for every transform: each change takes a stamp no transform has had, so the
// newest stamp on an object's chain changes whenever the object or an ancestor changes or
// the chain itself does (a sum of per-object counters could come out the same).
std::atomic<uint64_t> g_transformClock{0};
}  // namespace

// fetch_add returns the old count, so the first stamp handed out is 1 and 0 stays with transforms
// that were never changed. Relaxed order is enough because only the stamps themselves matter, not
// the order of other writes.
void Transform::Touch() { version_ = g_transformClock.fetch_add(1, std::memory_order_relaxed) + 1; }

// Takes the largest stamp on the path to the root. With 3 here, 9 on the parent and 5 on the root
// it returns 9; touching this object next gives it at least 10.
uint64_t Transform::version() const {
    uint64_t v = version_;
    for (GameObject* p = owner_->parent_; p; p = p->parent_) v = std::max(v, p->transform_.version_);
    return v;
}

void Transform::SetLocalPosition(Vec3 p) {
    localPosition_ = p;
    Touch();
}
void Transform::SetLocalRotation(Quat r) {
    // Keeps the stored rotation at unit length, so products built up over many Rotate calls do not
    // drift.
    localRotation_ = r.Normalized();
    Touch();
}
void Transform::SetLocalScale(Vec3 s) {
    localScale_ = s;
    Touch();
}

Transform* Transform::parent() const {
    return owner_->parent_ ? &owner_->parent_->transform_ : nullptr;
}

Vec3 Transform::position() const {
    Transform* p = parent();
    return p ? p->TransformPoint(localPosition_) : localPosition_;
}

Quat Transform::rotation() const {
    Transform* p = parent();
    return p ? p->rotation() * localRotation_ : localRotation_;
}

// Multiplies the scales axis by axis and leaves rotations out, so under a rotated, unevenly scaled
// parent it only approximates the true world scale.
Vec3 Transform::lossyScale() const {
    Transform* p = parent();
    return p ? Scale(p->lossyScale(), localScale_) : localScale_;
}

void Transform::SetPosition(Vec3 pos) {
    Transform* p = parent();
    SetLocalPosition(p ? p->InverseTransformPoint(pos) : pos);
}

void Transform::SetRotation(Quat r) {
    Transform* p = parent();
    SetLocalRotation(p ? p->rotation().Inverse() * r : r);
}

void Transform::SetPositionAndRotation(Vec3 p, Quat r) {
    SetPosition(p);
    SetRotation(r);
}

Mat4 Transform::localToWorldMatrix() const {
    Mat4 local = Mat4::TRS(localPosition_, localRotation_, localScale_);
    Transform* p = parent();
    return p ? p->localToWorldMatrix() * local : local;
}

// Points go through every level's own scale, rotation and offset, so mirrored (negatively
// scaled) parents place their descendants exactly.
Vec3 Transform::TransformPoint(Vec3 p) const {
    // Scale, then rotation, then offset: the point (1,0,0) with scale 2, no rotation and offset
    // (10,0,0) becomes (12,0,0) before the parent takes its turn.
    Vec3 q = localPosition_ + localRotation_ * Scale(localScale_, p);
    Transform* par = parent();
    return par ? par->TransformPoint(q) : q;
}

// Undoes TransformPoint in reverse order: the ancestors first, from the root down, then this
// level's offset, rotation and scale.
Vec3 Transform::InverseTransformPoint(Vec3 p) const {
    Transform* par = parent();
    Vec3 q = par ? par->InverseTransformPoint(p) : p;
    Vec3 l = localRotation_.Inverse() * (q - localPosition_);
    Vec3 s = localScale_;
    // With offset 10, scale 2 and no rotation, 14 gives (14 - 10) / 2 = 2. A scale of zero cannot
    // be undone, so that axis becomes 0 instead of infinity or NaN.
    return {s.x != 0 ? l.x / s.x : 0, s.y != 0 ? l.y / s.y : 0, s.z != 0 ? l.z / s.z : 0};
}

// A local step is turned by the world rotation but not scaled, so a step of 1 is 1 in the world
// even on a scaled object.
void Transform::Translate(Vec3 d, bool world) {
    SetPosition(position() + (world ? d : rotation() * d));
}

void Transform::Rotate(Vec3 euler, bool world) {
    Quat q = Quat::Euler(euler);
    // Multiplying on the left turns about the world's axes, on the right about the object's own.
    if (world) SetRotation(q * rotation());
    else SetLocalRotation(localRotation_ * q);
}

void Transform::RotateAround(Vec3 point, Vec3 axis, float degrees) {
    Quat q = Quat::AngleAxis(degrees, axis);
    // Turns the offset from the pivot: half a turn about the y axis through the origin takes
    // (2,0,0) to (-2,0,0). The same turn is then applied to the rotation, so the object keeps the
    // same side towards the pivot.
    SetPosition(point + q * (position() - point));
    SetRotation(q * rotation());
}

void Transform::LookAt(Vec3 target, Vec3 up) {
    Vec3 d = target - position();
    // A target practically at this position gives no direction to look in, so the rotation is left
    // alone.
    if (d.SqrLength() < kEpsilon) return;
    SetRotation(Quat::LookRotation(d, up));
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent()) t = t->parent();
    return const_cast<Transform*>(t);
}

int Transform::childCount() const { return static_cast<int>(owner_->children_.size()); }

Transform* Transform::GetChild(int i) const {
    if (i < 0 || i >= childCount()) return nullptr;
    return owner_->children_[static_cast<size_t>(i)]->transform();
}

// Goes down one level per name; an empty path returns this transform. The first child with a
// matching name is taken and there is no going back: if two children are called "a" and only the
// second holds "b", "a/b" gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (auto& c : cur->owner_->children_)
            if (c->name() == part) {
                next = c->transform();
                break;
            }
        cur = next;
        // After the last name there is no slash left, so the path becomes empty and the loop ends
        // with cur as the result.
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

int Transform::GetSiblingIndex() const {
    GameObject* p = owner_->parent_;
    if (!p) {
        if (Scene* s = owner_->scene_)
            for (size_t i = 0; i < s->roots.size(); ++i)
                if (s->roots[i].get() == owner_) return static_cast<int>(i);
        return 0;
    }
    for (size_t i = 0; i < p->children_.size(); ++i)
        if (p->children_[i].get() == owner_) return static_cast<int>(i);
    return 0;
}

// A transform counts as its own child here; SetParent relies on that to refuse making an object
// its own parent.
bool Transform::IsChildOf(const Transform* t) const {
    for (const Transform* c = this; c; c = c->parent())
        if (c == t) return true;
    return false;
}

// Takes the object out of its current owner's list, appends it to the new one, restores the world
// pose if asked, and updates the active state last. A null newParent makes it a root.
void Transform::SetParent(Transform* newParent, bool keepWorld) {
    GameObject* me = owner_;
    if (newParent == parent()) return;
    if (newParent && newParent->IsChildOf(this)) {
        Log::Warn("SetParent: " + me->name() + " cannot become a child of its own descendant");
        return;
    }
    // These getters walk the current parents, so they must be read before the links change.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();

    std::unique_ptr<GameObject> owned;
    if (GameObject* p = me->parent_) {
        auto& v = p->children_;
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it->get() == me) {
                // Ownership moves out before the slot is erased; erasing a filled slot would
                // destroy the object being moved.
                owned = std::move(*it);
                v.erase(it);
                break;
            }
    } else if (Scene* s = me->scene_) {
        auto& v = s->roots;
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it->get() == me) {
                owned = std::move(*it);
                v.erase(it);
                break;
            }
    }
    // An object found in no list has no owner to take it from; up to here nothing has been
    // changed.
    if (!owned) {
        Log::Warn("SetParent: " + me->name() + " is not in the world");
        return;
    }
    if (newParent) {
        GameObject* np = newParent->owner_;
        me->parent_ = np;
        np->children_.push_back(std::move(owned));
        if (np->scene_ != me->scene_) me->SetSceneRecursive(np->scene_);
    } else {
        me->parent_ = nullptr;
        Scene* s = me->scene_ ? me->scene_ : (Engine::Current() ? Engine::Current()->activeScene() : nullptr);
        if (!s) return;
        s->roots.push_back(std::move(owned));
        me->SetSceneRecursive(s);
    }
    if (keepWorld) {
        SetRotation(wr);
        SetPosition(wp);
        // Divides the old world scale by the new parent's: 6 under a parent of 2 gives a local 3.
        // Where the parent's scale is 0 the world value is kept as it is.
        Vec3 ps = newParent ? newParent->lossyScale() : Vec3::One();
        localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                       ps.z != 0 ? ws.z / ps.z : ws.z};
    }
    // Writing localScale_ directly, or a move with keepWorld false, leaves no stamp of its own, so
    // version() needs this one.
    Touch();
    // Comes last, so the hooks it may run see the final parent, scene and pose.
    me->UpdateActiveState();
}

// ---- GameObject --------------------------------------------------------------------------

GameObject::GameObject(std::string name) : name_(std::move(name)) { transform_.owner_ = this; }

// Children are destroyed first, while this object's own components still exist.
GameObject::~GameObject() {
    children_.clear();
    components_.clear();
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    UpdateActiveState();
}

void GameObject::SetSceneRecursive(Scene* s) {
    scene_ = s;
    for (auto& c : children_) c->SetSceneRecursive(s);
}

// A root counts as having an active parent once it is in a scene. Nothing runs when the result is
// unchanged, which also ends the walk down at branches that were already off.
void GameObject::UpdateActiveState() {
    bool parentActive = parent_ ? parent_->activeInHierarchy_ : scene_ != nullptr;
    bool now = activeSelf_ && parentActive && !destroyed_;
    if (now == activeInHierarchy_) return;
    if (now) {
        GameObject* self = this;
        ActivateTrees(&self, 1);
        return;
    }
    // Cleared before the hooks, so OnDisable and the children that recompute below already see
    // this object as inactive.
    activeInHierarchy_ = false;
    Engine* e = Engine::Current();
    if (e) e->StopRoutines(this);
    // Indexing instead of iterators keeps the loop valid when a hook adds a component and the
    // vector reallocates.
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->RunDisableIfNeeded();
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->UpdateActiveState();
}

// Stops at an object that is switched off, so its whole branch stays asleep. Parents enter `woken`
// before their children, which makes the wake order top down.
void GameObject::MarkActive(std::vector<GameObject*>& woken) {
    bool parentActive = parent_ ? parent_->activeInHierarchy_ : scene_ != nullptr;
    if (activeInHierarchy_ || !activeSelf_ || !parentActive || destroyed_) return;
    activeInHierarchy_ = true;
    woken.push_back(this);
    for (auto& c : children_) c->MarkActive(woken);
}

// Every tree is marked active before any hook runs, so what an early Awake or OnEnable looks up
// (by name, tag or type) already sees the objects that wake after it.
void GameObject::ActivateTrees(GameObject* const* roots, size_t count) {
    std::vector<GameObject*> woken;
    for (size_t i = 0; i < count; ++i) roots[i]->MarkActive(woken);
    for (GameObject* g : woken) {
        // The active flag is tested again each time because a hook may switch its own object off.
        // The remaining components are then left for a later activation.
        for (size_t i = 0; i < g->components_.size() && g->activeInHierarchy_; ++i) {
            Component* c = g->components_[i].get();
            if (c->destroying()) continue;
            c->RunAwake();
            if (g->activeInHierarchy_) c->RunEnableIfNeeded();
        }
    }
}

// Sets flags only; UpdateActiveState reads them to turn the object off, and MarkActive to keep it
// from waking.
void GameObject::MarkDestroyed() {
    destroyed_ = true;
    for (auto& c : children_) c->MarkDestroyed();
}

// The parent link and scene are set before UpdateActiveState, so hooks that wake under an active
// parent can use them. The returned pointer does not own the child.
GameObject* GameObject::AdoptChild(std::unique_ptr<GameObject> child) {
    GameObject* raw = child.get();
    raw->parent_ = this;
    children_.push_back(std::move(child));
    raw->SetSceneRecursive(scene_);
    raw->UpdateActiveState();
    return raw;
}

// Attached and stored before any hook runs, so Awake can use gameObject() and find its own
// component there. Awake may deactivate the object, hence the second test before enabling.
Component* GameObject::AddComponentPtr(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->AttachTo(this);
    components_.push_back(std::move(c));
    if (activeInHierarchy_) {
        raw->RunAwake();
        if (activeInHierarchy_) raw->RunEnableIfNeeded();
    }
    return raw;
}

Component* GameObject::GetComponentByType(const TypeInfo& type) const {
    for (auto& c : components_)
        if (!c->destroying() && c->Type().IsA(type)) return c.get();
    return nullptr;
}

namespace {
// Gathers the receivers as weak handles before calling them. A handler may add components, which
// would upset a loop over the list, or destroy a receiver, whose handle then reads null and is
// skipped.
void Deliver(GameObject* go, std::string_view message, const MsgArg& arg) {
    if (!go || !go->activeInHierarchy()) return;
    std::vector<Ref<Component>> targets;
    for (auto& c : go->components())
        if (!c->destroying() && c->Type().FindMessage(message)) targets.emplace_back(c.get());
    for (auto& r : targets)
        if (Component* c = r.get())
            if (const MessageInfo* m = c->Type().FindMessage(message)) m->call(c, arg);
}
}  // namespace

void GameObject::SendMessage(std::string_view message) { Deliver(this, message, {}); }
void GameObject::SendMessage(std::string_view message, int arg) { Deliver(this, message, arg); }
void GameObject::SendMessage(std::string_view message, float arg) { Deliver(this, message, arg); }
void GameObject::SendMessage(std::string_view message, bool arg) { Deliver(this, message, arg); }

void SendMessage(GameObject* obj, std::string_view message, MsgArg arg) { Deliver(obj, message, arg); }

// ---- Component ---------------------------------------------------------------------------

Component::~Component() = default;

// On an inactive object only the flag changes; ActivateTrees acts on it when the object wakes.
void Component::SetEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    if (!gameObject_ || !gameObject_->activeInHierarchy()) return;
    if (e) {
        RunAwake();
        RunEnableIfNeeded();
    } else {
        RunDisableIfNeeded();
    }
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroying_ && gameObject_ && gameObject_->activeInHierarchy();
}

// The flag is set before the call, so an Awake that toggles its own component cannot start a
// second one.
void Component::RunAwake() {
    if (awoken_) return;
    awoken_ = true;
    Awake();
}

// enableCalled_ pairs the hooks, so OnEnable cannot run twice without an OnDisable between.
// Registration comes before OnEnable so that a component disabling itself there is unregistered
// again by RunDisableIfNeeded.
void Component::RunEnableIfNeeded() {
    if (!enabled_ || enableCalled_ || destroying_ || !gameObject_->activeInHierarchy()) return;
    enableCalled_ = true;
    if (Engine* e = Engine::Current()) e->RegisterEnabled(this);
    OnEnable();
}

void Component::RunDisableIfNeeded() {
    if (!enableCalled_) return;
    enableCalled_ = false;
    if (Engine* e = Engine::Current()) e->UnregisterEnabled(this);
    OnDisable();
}

void Component::RunStartIfNeeded() {
    if (started_) return;
    started_ = true;
    Start();
}

void Component::Invoke(std::string_view op, float delay) { Engine::Get().Invoke(this, op, delay, 0); }
void Component::InvokeRepeating(std::string_view op, float delay, float rate) {
    // A zero or negative rate becomes 0.0001, which keeps it apart from the 0 that a single Invoke
    // passes.
    Engine::Get().Invoke(this, op, delay, rate > 0 ? rate : 0.0001f);
}
void Component::CancelInvoke() { Engine::Get().CancelInvoke(this, {}); }
void Component::CancelInvoke(std::string_view op) { Engine::Get().CancelInvoke(this, op); }
bool Component::IsInvoking(std::string_view op) const { return Engine::Get().IsInvoking(this, op); }
bool Component::IsInvoking() const { return Engine::Get().IsInvoking(this, {}); }

void Component::StartRoutine(Routine r) { Engine::Get().StartRoutine(this, std::move(r)); }

// Finds the routine among those declared for the component's run-time type, builds it for this
// instance and hands it to the overload above.
bool Component::StartRoutine(std::string_view name) {
    const RoutineInfo* ri = Type().FindRoutine(name);
    if (!ri) {
        Log::Warn("StartRoutine: " + Type().name + " has no routine " + std::string(name));
        return false;
    }
    StartRoutine(ri->start(this));
    return true;
}

void Component::StopAllRoutines() { Engine::Get().StopRoutines(this); }

}  // namespace wt
