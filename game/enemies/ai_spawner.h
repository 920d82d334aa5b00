// How enemies enter and leave the world. AISpawner (on the game camera) places new enemies at
// registered points the camera does not see; SpawnZone turns into an enemy when the player
// comes near; AIDespawner parks a brawler left far behind and wakes it when the player returns;
// the spawner groups send reinforcements after their first casualty or their boss's first hit.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"

namespace game {

class AISpawner : public wt::Behaviour {
    WT_COMPONENT(AISpawner)
public:
    static inline wt::StaticField<wt::Ref<AISpawner>> instance;

    wt::Ref<wt::Transform> myTransform;
    wt::Ref<wt::Transform> playerTransform;
    wt::Ref<wt::Camera> mainC;
    wt::RaycastHit hitInf;
    std::vector<wt::Vec3> spawnPointList;

    static constexpr int kFallbackTries = 50;
    static constexpr float kClearance = 0.6f;  // m of free space round a fallback spot

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // The registered points become the positions of ais's direct children, in order.
    void AddSpawnPoint(wt::GameObject* ais);
    wt::GameObject* SpawnAI(const wt::TemplateRef& spawnObject);
    wt::GameObject* SpawnAIV3List(const wt::TemplateRef& spawnObject, const std::vector<wt::Vec3>& v3List);
    wt::GameObject* SpawnAINoSpawnObject(const wt::TemplateRef& spawnObject);
    static wt::Vec3 RandomV3(float f);
    // Within kClearance of a solid collider (a building, a prop, a body): no place for an enemy.
    static bool InsideSolid(wt::Vec3 p);
    // Parks an enemy: a copy of the session's despawner under it does the work.
    static void DespawnAI(wt::GameObject* go);

    // In view: viewport 0 < x < 1.1, 0 < y < 1.1 and in front (margin on the right and top).
    bool InView(wt::Vec3 p) const;

private:
    wt::Transform* Player();
};

class SpawnZone : public wt::Behaviour {
    WT_COMPONENT(SpawnZone)
public:
    bool a = false;  // turned into an enemy
    std::function<void()> aa;
    bool setAa = false;
    wt::Ref<wt::Transform> myTransform;
    wt::Ref<wt::Transform> playerTransform;
    float spawnDistance = 50;
    std::vector<wt::TemplateRef> zList;

    void Start() override;
    wt::GameObject* ActivateZ();
    void ActivateNow() { ActivateZ(); }  // by name, from scripts
    void SetStartOnDie(std::function<void()> aaa);
    void CheckSpawn();
    std::string Check() const;
};

class AIDespawner : public wt::Behaviour {
    WT_COMPONENT(AIDespawner)
public:
    wt::Ref<wt::GameObject> aiControllerGameObject;
    float spawnDistance = 50;
    wt::Ref<wt::Transform> myTransform;
    wt::Ref<wt::Transform> playerTransform;

    void Start() override;
    void DespawnAI();
    void CheckDistance();

private:
    wt::Ref<wt::Transform> home_;  // the enemy's own parent
};

class SpawnerGroup : public wt::Behaviour {
    WT_COMPONENT(SpawnerGroup)
public:
    float spawnInterval = 1;
    std::vector<wt::TemplateRef> spawnList;
    std::vector<wt::Vec3> v3sList;
    int spawnc = 0;
    bool startSpawn = false;

    virtual void SetAIS();
    void StartSpawnAI();
    void SpawnAI();

protected:
    void Arm(bool huntedBoss);
};

class BossSpawnerGroup : public SpawnerGroup {
    WT_COMPONENT(BossSpawnerGroup)
public:
    void SetAIS() override;
};

}  // namespace game
