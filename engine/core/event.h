// Multicast events whose listeners may be removed while the event runs.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/object.h"

namespace wt {

using ListenerId = unsigned;

template <class... Args>
class Event {
public:
    using Fn = std::function<void(Args...)>;

    // owner: when it is destroyed the listener is skipped (and dropped).
    ListenerId Add(Fn fn, const Object* owner = nullptr) {
        auto l = std::make_shared<Listener>();
        l->id = ++nextId_;
        l->fn = std::move(fn);
        if (owner) {
            l->owner = owner->anchor();
            l->hasOwner = true;
        }
        listeners_.push_back(std::move(l));
        return nextId_;
    }
    void Remove(ListenerId id) {
        std::erase_if(listeners_, [id](const auto& l) { return l->id == id; });
    }
    // Removes every listener owned by `owner`.
    void RemoveOwner(const Object* owner) {
        std::erase_if(listeners_, [owner](const auto& l) {
            return l->hasOwner && l->owner.lock() && l->owner.lock()->ptr == owner;
        });
    }
    void RemoveAll() { listeners_.clear(); }
    size_t size() const { return listeners_.size(); }

    // Runs the listeners present when the invocation began, even if one removes another.
    void Invoke(Args... args) {
        auto snapshot = listeners_;
        for (auto& l : snapshot) {
            if (l->hasOwner) {
                auto a = l->owner.lock();
                if (!a || !a->ptr) continue;
            }
            l->fn(args...);
        }
        std::erase_if(listeners_, [](const auto& l) {
            if (!l->hasOwner) return false;
            auto a = l->owner.lock();
            return !a || !a->ptr;
        });
    }
    void operator()(Args... args) { Invoke(args...); }

private:
    struct Listener {
        ListenerId id = 0;
        Fn fn;
        std::weak_ptr<Anchor> owner;
        bool hasOwner = false;
    };
    std::vector<std::shared_ptr<Listener>> listeners_;
    ListenerId nextId_ = 0;
};

}  // namespace wt
