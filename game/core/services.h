// The services the play session asks of parts that sit above it: the ads, the scene flow (level
// loads and the loading cover), the chase camera and the player's car.
//
// The session does not know those parts. Each service is one small abstract class; the part that
// owns it registers itself (`Services::Set<IAds>(this)`) or registers a forwarder at engine start.
// Every engine starts with nothing registered, and a call to a missing service does nothing (a
// check for a rewarded video answers "none ready"), so a bare play scene and the tests run
// without them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "engine/core/engine.h"

namespace game {

// The service registry of the current engine, one entry per interface type.
class Services {
public:
    // Registers an object the registry keeps until the next engine or the next Set.
    template <class I>
    static void Set(std::shared_ptr<I> service) {
        Entry e;
        e.raw = service.get();
        e.owned = std::move(service);
        Table()[typeid(I)] = std::move(e);
    }
    // Registers an object someone else owns. A component reads as gone once it is destroyed;
    // anything else must Clear itself before it goes.
    template <class I>
    static void Set(I* service) {
        Entry e;
        e.raw = service;
        if (auto* o = dynamic_cast<wt::Object*>(service)) {
            e.guard = wt::Ref<wt::Object>(o);
            e.guarded = true;
        }
        Table()[typeid(I)] = std::move(e);
    }
    // Removes the service; with an argument only while that object is the one registered.
    template <class I>
    static void Clear(const I* service = nullptr) {
        auto it = Table().find(typeid(I));
        if (it != Table().end() && (!service || it->second.raw == service)) Table().erase(it);
    }
    // The registered service, or null.
    template <class I>
    static I* Get() {
        auto it = Table().find(typeid(I));
        if (it == Table().end()) return nullptr;
        const Entry& e = it->second;
        if (e.guarded && !e.guard) return nullptr;
        return static_cast<I*>(e.raw);
    }

    // One registration (the registry's own record).
    struct Entry {
        std::shared_ptr<void> owned;
        void* raw = nullptr;
        wt::Ref<wt::Object> guard;
        bool guarded = false;
    };

private:
    static std::map<std::type_index, Entry>& Table();
};

// The ad service.
class IAds {
public:
    virtual ~IAds() = default;
    virtual void ShowInterstitial() = 0;
    virtual void LoadRewarded() = 0;           // preload the next rewarded video
    virtual bool RewardedReady() = 0;          // a rewarded video is ready to show
    virtual void ShowRewarded() = 0;
    virtual void ShowBanner() = 0;
    virtual void HideBanner() = 0;
};

// Scene changes and the loading cover: the scene loader registers it.
class ISceneFlow {
public:
    virtual ~ISceneFlow() = default;
    virtual void LoadLevel(const std::string& scene) = 0;
    virtual void LoadComicLevel(int comic) = 0;
    // Where the comic scene leads once shown: the garage (true) or back to play.
    virtual void SetComicExit(bool toGarage) = 0;
    virtual void ShowCover(bool shown) = 0;    // the scene's loading panel
    // A scene change has been asked for and has neither come in nor failed yet: the panels
    // below the cover take no keys meanwhile.
    virtual bool Loading() const { return false; }
};

// The scene's chase camera: the car camera registers it.
class IChaseCamera {
public:
    virtual ~IChaseCamera() = default;
    // Distance behind, height above and the look-height offset of the followed car.
    virtual void SetChase(float distance, float height, float heightOffset) = 0;
};

// The player's car as the session handles it: the vehicle folder registers it.
class IPlayerCar {
public:
    virtual ~IPlayerCar() = default;
    virtual wt::GameObject* SceneCar() = 0;                       // the scene's car, if any
    virtual void FitLoadout(wt::GameObject* car) = 0;             // installed upgrades onto it
    virtual void SetDriving(wt::GameObject* car, bool active) = 0;  // hold it or let it go
    virtual void RestartHealth(wt::GameObject* car) = 0;
};

// A call to a service when one is registered: `Call<IAds>(&IAds::ShowInterstitial)`.
template <class I, class R, class... P, class... A>
void Call(R (I::*fn)(P...), A&&... args) {
    if (I* s = Services::Get<I>()) (s->*fn)(std::forward<A>(args)...);
}

}  // namespace game
