// Objects, transforms, components and weak references.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/routine.h"

namespace wt {

class Engine;
class GameObject;
class Transform;
class Component;
class Scene;
struct TypeInfo;
struct Collision;
class Collider;

// Shared cell that outlives its object; handles read null once the object dies.
struct Anchor {
    // Serves as a life flag: Ref tests it for null but returns its own typed pointer.
    void* ptr = nullptr;
};

// Base of everything a weak handle can point at.
class Object {
public:
    // Each object makes one anchor that its handles share; the cell is freed when the object and
    // the last handle are both gone.
    Object() : anchor_(std::make_shared<Anchor>(Anchor{this})) {}
    // A copy would share the anchor, and the first of the two to die would turn the handles of the
    // other null.
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    // Runs after the destructors of derived classes, so handles still read the object as live
    // while those run.
    virtual ~Object() { anchor_->ptr = nullptr; }
    const std::shared_ptr<Anchor>& anchor() const { return anchor_; }

private:
    std::shared_ptr<Anchor> anchor_;
};

// Weak handle to a GameObject, Transform or Component.
template <class T>
class Ref {
public:
    using element_type = T;
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : anchor_(p ? AnchorOf(p) : nullptr), raw_(p) {}
    // Lets a handle to a derived type become one to its base, such as Ref<Behaviour> to
    // Ref<Component>, on the same anchor. A dead source passes on a null pointer through o.get().
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : anchor_(o.anchor_), raw_(o.get()) {}

    // Life is checked at each access. raw_ keeps the exact T*, as the anchor's void pointer has
    // lost the type.
    T* get() const { return anchor_ && anchor_->ptr ? raw_ : nullptr; }
    T* operator->() const { return get(); }
    // Needs a live handle: get() is null once the object has died, so test the handle first.
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    // Compares what the handles read now, so two handles to different dead objects are equal, and
    // both equal nullptr.
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    void reset() { anchor_.reset(); raw_ = nullptr; }

private:
    // The converting constructor reads anchor_ of a Ref to another type, which is private without
    // this.
    template <class U>
    friend class Ref;
    // The cast needs the full definition of T, derived from Object; a forward declaration is not
    // enough where a handle is made from a pointer.
    static std::shared_ptr<Anchor> AnchorOf(T* p) { return static_cast<const Object*>(p)->anchor(); }
    std::shared_ptr<Anchor> anchor_;
    T* raw_ = nullptr;
};

// Holds the local pose of one GameObject and moves it within the tree. It lives inside that
// GameObject, which also keeps the parent and child links, so it cannot be used on its own or
// outlive its owner.
class Transform : public Object {
public:
    GameObject* gameObject() const { return owner_; }

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalPosition(Vec3 p);
    void SetLocalRotation(Quat r);
    void SetLocalScale(Vec3 s);
    void SetLocalEulerAngles(Vec3 e) { SetLocalRotation(Quat::Euler(e)); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 eulerAngles() const { return rotation().EulerAngles(); }
    Vec3 lossyScale() const;
    void SetPosition(Vec3 p);
    void SetRotation(Quat r);
    void SetEulerAngles(Vec3 e) { SetRotation(Quat::Euler(e)); }
    void SetPositionAndRotation(Vec3 p, Quat r);

    Vec3 forward() const { return rotation() * Vec3::Forward(); }
    Vec3 right() const { return rotation() * Vec3::Right(); }
    Vec3 up() const { return rotation() * Vec3::Up(); }

    Mat4 localToWorldMatrix() const;
    // Nothing is cached: each call rebuilds the matrices of the whole chain and inverts the
    // product, so take it once when converting many points.
    Mat4 worldToLocalMatrix() const { return localToWorldMatrix().Inverse(); }
    Vec3 TransformPoint(Vec3 p) const;
    Vec3 InverseTransformPoint(Vec3 p) const;
    // Directions are only turned, so position and scale have no effect on them and their length is
    // kept.
    Vec3 TransformDirection(Vec3 d) const { return rotation() * d; }
    Vec3 InverseTransformDirection(Vec3 d) const { return rotation().Inverse() * d; }
    void Translate(Vec3 d, bool world = false);
    void Rotate(Vec3 euler, bool world = false);
    void RotateAround(Vec3 point, Vec3 axis, float degrees);
    void LookAt(Vec3 target, Vec3 up = Vec3::Up());

    Transform* parent() const;
    // keepWorld: the object stays where it is in the world; otherwise its local pose is kept.
    void SetParent(Transform* parent, bool keepWorld = true);
    Transform* root() const;
    int childCount() const;
    Transform* GetChild(int i) const;
    // Path of child names separated by '/', inactive children included.
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    bool IsChildOf(const Transform* t) const;

    // Changes (to a value it never had) with every change of this transform's local pose or
    // parent, or of an ancestor's; lets caches notice moves.
    uint64_t version() const;
    // The stamp of this transform's own last change (its local pose or parent), ancestors aside.
    uint64_t ownVersion() const { return version_; }

private:
    friend class GameObject;
    friend class Engine;
    void Touch();
    // Set by the GameObject constructor to the object that holds this transform; walks through the
    // tree go by way of it.
    GameObject* owner_ = nullptr;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
    // 0 until the first Touch. It covers this level only; version() adds the ancestors.
    uint64_t version_ = 0;
};

// Owns its components and children through unique_ptr, so destroying an object destroys its whole
// tree, while parent_ and scene_ point back without owning. Components wake only when the object
// is in a scene and neither it nor an ancestor is switched off.
class GameObject : public Object {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void SetLayer(int l) { layer_ = l; }

    Transform* transform() { return &transform_; }
    const Transform* transform() const { return &transform_; }

    // The object's own switch, which stays as it was when a parent goes off. Under an inactive
    // parent a child can have activeSelf true and activeInHierarchy false.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Scene* scene() const { return scene_; }
    bool destroyed() const { return destroyed_; }

    // On an active object Awake has already run when this returns, and OnEnable as well if the
    // component is enabled, so values set through the returned pointer come too late for them.
    template <class T>
    T* AddComponent() {
        auto c = std::make_unique<T>();
        T* raw = c.get();
        AddComponentPtr(std::move(c));
        return raw;
    }
    Component* AddComponentPtr(std::unique_ptr<Component> c);

    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // For lookups where the type is known only at run time; a component of a derived type matches
    // too.
    Component* GetComponentByType(const TypeInfo& type) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls every component of this object that receives `message`. Missing receivers are fine.
    void SendMessage(std::string_view message);
    void SendMessage(std::string_view message, int arg);
    void SendMessage(std::string_view message, float arg);
    void SendMessage(std::string_view message, bool arg);

    // --- engine internals ---
    // Appends a child that is not yet in the world (loaders build trees this way).
    GameObject* AdoptChild(std::unique_ptr<GameObject> child);
    // Changes made through this list do not update parent_, scene_ or the active state; the caller
    // has to.
    std::vector<std::unique_ptr<GameObject>>& childrenOwned() { return children_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    GameObject* parentObject() const { return parent_; }
    // Sets the scene for the whole tree but runs no hooks; UpdateActiveState has to follow for the
    // change to take effect.
    void SetSceneRecursive(Scene* s);
    void UpdateActiveState();  // recompute activeInHierarchy and run the hooks
    // Activates several trees together (a scene's roots): all are marked active, then woken.
    static void ActivateTrees(GameObject* const* roots, size_t count);
    void MarkDestroyed();
    // Visits an object before its children. fn must not add or remove children of an object whose
    // list is being walked, since that would invalidate the loop.
    void ForEachInTree(const auto& fn) {
        fn(this);
        for (auto& c : children_) c->ForEachInTree(fn);
    }

private:
    friend class Transform;
    friend class Engine;
    void MarkActive(std::vector<GameObject*>& woken);
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    // Cached result of UpdateActiveState and MarkActive; a new parent, scene or flag shows here
    // only after one of them has run.
    bool activeInHierarchy_ = false;
    bool destroyed_ = false;
    Transform transform_;
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    // The order is the sibling order that GetSiblingIndex reports; new children go to the end.
    std::vector<std::unique_ptr<GameObject>> children_;
    // The order of adding is also the order of waking, and it decides which of several matches
    // GetComponent returns.
    std::vector<std::unique_ptr<Component>> components_;
};

// A part of one GameObject, driven through hooks. After AttachTo comes Awake once, then OnEnable
// and OnDisable in turns, with Start once. The Run methods keep to this by means of the flags
// below, so calling a hook directly would bypass them.
class Component : public Object {
public:
    ~Component() override;
    static const TypeInfo& StaticType();
    virtual const TypeInfo& Type() const = 0;

    GameObject* gameObject() const { return gameObject_; }
    // gameObject_ is null until AttachTo, so this and the other shortcuts cannot be used in a
    // component's constructor.
    Transform* transform() const { return gameObject_->transform(); }
    const std::string& name() const { return gameObject_->name(); }
    const std::string& tag() const { return gameObject_->tag(); }
    bool CompareTag(std::string_view t) const { return gameObject_->CompareTag(t); }
    template <class T>
    T* GetComponent() const { return gameObject_->GetComponent<T>(); }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        return gameObject_->GetComponentInChildren<T>(includeInactive);
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        return gameObject_->GetComponentsInChildren<T>(includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const { return gameObject_->GetComponentInParent<T>(); }

    // Behaviours can be switched off; plain components are always enabled.
    virtual bool IsBehaviour() const { return false; }
    bool enabled() const { return enabled_; }
    void SetEnabled(bool e);
    bool isActiveAndEnabled() const;

    // Hooks. Override only what is needed.
    virtual void Awake() {}
    // Can run many times, each time the component becomes enabled on an active object, with an
    // OnDisable in between.
    virtual void OnEnable() {}
    // Runs at most once, through RunStartIfNeeded; enabling the component again does not repeat
    // it.
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider* other) {}
    virtual void OnTriggerExit(Collider* other) {}
    virtual void OnCollisionEnter(const Collision& c) {}
    virtual void OnCollisionExit(const Collision& c) {}

    // Delayed calls of a declared operation, by name, in scaled time.
    void Invoke(std::string_view op, float delay);
    void InvokeRepeating(std::string_view op, float delay, float rate);
    void CancelInvoke();
    void CancelInvoke(std::string_view op);
    bool IsInvoking(std::string_view op) const;
    bool IsInvoking() const;

    // Timed routines; they stop when the object is deactivated or destroyed.
    void StartRoutine(Routine r);
    bool StartRoutine(std::string_view name);  // a declared routine; false if unknown
    void StopAllRoutines();

    // --- engine internals ---
    bool awoken() const { return awoken_; }
    bool started() const { return started_; }
    bool destroying() const { return destroying_; }
    void AttachTo(GameObject* go) { gameObject_ = go; }
    void RunAwake();
    void RunEnableIfNeeded();
    void RunDisableIfNeeded();
    void RunStartIfNeeded();
    // From here on lookups and messages pass the component over and OnEnable no longer runs. An
    // OnDisable that is still due can run, as RunDisableIfNeeded does not test this flag.
    void MarkDestroying() { destroying_ = true; }
    // Runs no hooks, unlike SetEnabled; on a component already awake, enabled_ and enableCalled_
    // would no longer agree.
    void SetEnabledRaw(bool e) { enabled_ = e; }  // before the component is in the world
    bool enableCalled() const { return enableCalled_; }
    uint32_t updateSlot = UINT32_MAX;  // index in the engine's update list

private:
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    // This flag and started_ are set just before their hook is called, which is what makes Awake
    // and Start run once.
    bool awoken_ = false;
    bool started_ = false;
    // True from OnEnable to OnDisable. It is false while enabled_ is true when the object is
    // inactive.
    bool enableCalled_ = false;
    bool destroying_ = false;
};

// A component that can be enabled and disabled.
class Behaviour : public Component {
public:
    static const TypeInfo& StaticType();
    bool IsBehaviour() const override { return true; }
};

// dynamic_cast also matches derived classes and interfaces. The first match in order of adding
// wins, and components being destroyed are passed over.
template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying()) out.push_back(t);
    return out;
}

// Searches depth first, so a match below the first child wins over one on the second child itself.
// The active test is repeated at each level, so an inactive child hides its whole branch.
template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& c : children_)
        if (auto* t = c->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

// Lists matches in the same depth-first order; an inactive starting object gives an empty list
// unless includeInactive is set.
template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_) return out;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (auto& c : children_)
        for (T* t : c->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

// Starts with this object itself and climbs to the root. Active state is not tested, so a
// component on an inactive ancestor is found too.
template <class T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (auto* t = g->GetComponent<T>()) return t;
    return nullptr;
}

}  // namespace wt
