// Cloning live objects and building templates into the world.
#include <functional>
#include <unordered_map>

#include "engine/core/engine.h"
#include "engine/core/engine_internal.h"
#include "engine/core/errors.h"
#include "engine/core/log.h"

namespace wt {

using detail::GetLoaders;

namespace {
using RemapMap = std::unordered_map<const Object*, Object*>;

// Copies a live object tree, or takes a tree from the installed template builder, poses it while
// it is detached and hands it to Adopt, which puts it in the world. Cloning takes two passes: the
// first builds objects and components and maps originals to clones, the second copies the
// reflected fields through CopyValue, which recurses into lists and records. The map must be
// complete before a field is copied, because a reference may point at a part of the tree that is
// built later.
void CopyValue(const TypeDesc* d, void* dst, const void* src, const RemapMap& map) {
    switch (d->kind) {
        case FieldKind::Bool: *static_cast<bool*>(dst) = *static_cast<const bool*>(src); break;
        case FieldKind::Int:
        case FieldKind::Enum: *static_cast<int*>(dst) = *static_cast<const int*>(src); break;
        case FieldKind::Float: *static_cast<float*>(dst) = *static_cast<const float*>(src); break;
        case FieldKind::String:
            *static_cast<std::string*>(dst) = *static_cast<const std::string*>(src);
            break;
        case FieldKind::Vec2: *static_cast<Vec2*>(dst) = *static_cast<const Vec2*>(src); break;
        case FieldKind::Vec3: *static_cast<Vec3*>(dst) = *static_cast<const Vec3*>(src); break;
        case FieldKind::Vec4: *static_cast<Vec4*>(dst) = *static_cast<const Vec4*>(src); break;
        case FieldKind::Color: *static_cast<Color*>(dst) = *static_cast<const Color*>(src); break;
        case FieldKind::Rotation: *static_cast<Quat*>(dst) = *static_cast<const Quat*>(src); break;
        case FieldKind::Template:
            *static_cast<TemplateRef*>(dst) = *static_cast<const TemplateRef*>(src);
            break;
        case FieldKind::Asset:
            *static_cast<AssetRef*>(dst) = *static_cast<const AssetRef*>(src);
            break;
        // The destination takes the source's size first, so that each index has a slot to copy
        // into. An empty source leaves an empty list, whatever the new component's constructor put
        // there.
        case FieldKind::List: {
            size_t n = d->list.size(src);
            d->list.resize(dst, n);
            const TypeDesc* e = d->element();
            for (size_t i = 0; i < n; ++i)
                CopyValue(e, d->list.at(dst, i), d->list.at(const_cast<void*>(src), i), map);
            break;
        }
        case FieldKind::Record: {
            for (auto& f : d->record()->fields)
                CopyValue(f.type, f.Get(dst), f.Get(src), map);
            break;
        }
        case FieldKind::ObjectRef:
        case FieldKind::TransformRef:
        case FieldKind::ComponentRef: {
            Object* target = d->ref.get(src);
            if (!target) {
                d->ref.clear(dst);
                break;
            }
            auto it = map.find(target);
            // If A has a child B and both are cloned, a field of A that refers to B gets B's
            // clone, while one that refers to an object outside the tree keeps that object. When
            // set refuses the target, the reference is cleared instead of keeping its old value.
            if (!d->ref.set(dst, it != map.end() ? it->second : target)) d->ref.clear(dst);
            break;
        }
    }
}
}  // namespace

// Gives a detached root the world pose it will have under `parent`.
void Engine::PlaceDetached(GameObject* raw, Transform* parent, std::optional<Vec3> pos,
                           std::optional<Quat> rot) {
    // The parent link is lent only while the pose is set, so that world values are converted
    // against the future parent. The parent's child list is not touched, and the link is cleared
    // again because Adopt expects a detached root.
    raw->parent_ = parent ? parent->gameObject() : nullptr;
    if (pos) raw->transform()->SetPosition(*pos);
    if (rot) raw->transform()->SetRotation(*rot);
    raw->parent_ = nullptr;
}

GameObject* Engine::Instantiate(GameObject* original, std::optional<Vec3> pos,
                                std::optional<Quat> rot, Transform* parent) {
    if (!original || original->destroyed()) return nullptr;
    RemapMap map;
    std::vector<std::pair<Component*, Component*>> comps;
    // Pass 1: the tree and its components, detached.
    std::function<std::unique_ptr<GameObject>(GameObject*)> build = [&](GameObject* s) {
        auto g = std::make_unique<GameObject>(s->name());
        g->tag_ = s->tag_;
        g->layer_ = s->layer_;
        g->activeSelf_ = s->activeSelf_;
        g->transform_.localPosition_ = s->transform_.localPosition_;
        g->transform_.localRotation_ = s->transform_.localRotation_;
        g->transform_.localScale_ = s->transform_.localScale_;
        // The object and its transform both become keys, since a field can refer to either one.
        map[s] = g.get();
        map[s->transform()] = g->transform();
        for (auto& c : s->components_) {
            if (c->destroying() || !c->Type().create) continue;
            auto nc = c->Type().create();
            nc->AttachTo(g.get());
            nc->SetEnabledRaw(c->enabled());
            map[c.get()] = nc.get();
            // These raw pointers outlive the move below, because moving a unique_ptr does not move
            // the component it owns.
            comps.emplace_back(c.get(), nc.get());
            g->components_.push_back(std::move(nc));
        }
        for (auto& ch : s->children_) {
            if (ch->destroyed()) continue;
            auto nch = build(ch.get());
            nch->parent_ = g.get();
            g->children_.push_back(std::move(nch));
        }
        return g;
    };
    auto root = build(original);
    // Pass 2: fields, with references inside the tree pointing at the clones.
    for (auto& [from, to] : comps)
        for (const FieldInfo* f : from->Type().AllFields())
            CopyValue(f->type, f->Get(static_cast<void*>(to)), f->Get(static_cast<void*>(from)), map);
    root->name_ = original->name() + "(Clone)";
    // At the root, local values act as world values, so the copied ones would misplace a clone of
    // a nested original. With an unrotated, unscaled parent at (10,0,0) and a local position of
    // (1,0,0), the clone goes to (11,0,0). Under a given parent the copied local values stand.
    if (!pos && !parent) pos = original->transform()->position();
    if (!rot && !parent) rot = original->transform()->rotation();
    PlaceDetached(root.get(), parent, pos, rot);
    return Adopt(std::move(root), parent);
}

GameObject* Engine::Instantiate(const TemplateRef& t, std::optional<Vec3> pos,
                                std::optional<Quat> rot, Transform* parent) {
    if (t.empty()) return nullptr;
    auto& L = GetLoaders();
    if (!L.tmpl) {
        Log::Error("no template loader installed");
        return nullptr;
    }
    std::unique_ptr<GameObject> obj;
    try {
        // Only DataError turns into a log line and a null result; any other exception reaches the
        // caller.
        obj = L.tmpl(t.name);
    } catch (const DataError& e) {
        Log::Error(e.what());
        return nullptr;
    }
    if (!obj) return nullptr;
    obj->name_ += "(Clone)";
    // Without pos or rot, the template's own local position or rotation is kept.
    PlaceDetached(obj.get(), parent, pos, rot);
    return Adopt(std::move(obj), parent);
}

GameObject* Instantiate(const TemplateRef& t, std::optional<Vec3> pos, std::optional<Quat> rot,
                        Transform* parent) {
    return Engine::Get().Instantiate(t, pos, rot, parent);
}
GameObject* Instantiate(GameObject* original, std::optional<Vec3> pos, std::optional<Quat> rot,
                        Transform* parent) {
    return Engine::Get().Instantiate(original, pos, rot, parent);
}

}  // namespace wt
