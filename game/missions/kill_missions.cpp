#include "game/missions/kill_missions.h"

#include "engine/core/log.h"
#include "game/core/mission_manager.h"
#include "game/enemies/ai_controller.h"
#include "game/enemies/ai_spawner.h"

namespace game {

WT_REGISTER(KillAllMission, MissionPoint) {
    t.Field("missionMoney", &KillAllMission::missionMoney);
    t.Field("ais", &KillAllMission::ais);
    t.Field("c", &KillAllMission::c);
    t.Field("spawnc", &KillAllMission::spawnc);
    t.Field("spawnInterval", &KillAllMission::spawnInterval);
    t.Field("spawnList", &KillAllMission::spawnList);
    t.Field("startSpawn", &KillAllMission::startSpawn);
    t.Op("OnDieAI", &KillAllMission::OnDieAI);
    t.Op("SpawnAI", &KillAllMission::SpawnAI);
}

WT_REGISTER(SideKillMission, KillAllMission) { t.Field("cmId", &SideKillMission::cmId); }

namespace {
AISpawner* Spawner() {
    if (AISpawner* s = AISpawner::instance.get().get()) return s;
    return wt::Engine::Get().FindObjectOfType<AISpawner>();
}
}  // namespace

void KillAllMission::Start() {
    SetUpPoint(missionMoney);
    if (!ais) wt::Log::Error("KillAllMission \"" + gameObject()->name() + "\" has no enemy group (ais)");
}

void KillAllMission::Bind(wt::GameObject* enemy) {
    // Any kind of enemy counts: a gunman's death must not leave the mission unwinnable.
    if (AIController* ai = enemy ? enemy->GetComponent<AIController>() : nullptr) {
        ai->onDie.Add([this] { OnDieAI(); }, this);
        return;
    }
    // An enemy that never came cannot die: counted as gone, so the mission stays winnable.
    wt::Log::Error("mission \"" + gameObject()->name() + "\": a zone made no enemy; it counts as killed");
    --missing_;
}

void KillAllMission::WakeGroup() {
    wt::GameObject* group = ais.get();
    if (!group) return;
    if (AISpawner* s = Spawner()) s->AddSpawnPoint(group);
    else if (!spawnList.empty())
        wt::Log::Error("mission \"" + gameObject()->name() + "\": no AISpawner in the scene for the reinforcements");
    group->SetActive(true);
    wt::Transform* gt = group->transform();
    c = gt->childCount();
    missing_ = 0;
    for (int i = 0, n = c; i < n && gt->childCount() > 0; ++i) {
        wt::GameObject* zone = gt->GetChild(0)->gameObject();
        zone->transform()->SetParent(nullptr, true);
        zone->SetActive(true);
        auto* z = zone->GetComponent<SpawnZone>();
        wt::GameObject* enemy = z ? z->ActivateZ() : nullptr;
        if (!z) wt::Log::Error("mission \"" + gameObject()->name() + "\": child \"" + zone->name() + "\" of its group is no SpawnZone");
        Bind(enemy);
    }
    c += missing_;
    missing_ = 0;
}

void KillAllMission::StartMission() {
    WakeGroup();
    BeginRunning();
    if (c <= 0 && spawnList.empty()) DoneMission();  // nobody came: nothing left to fight
}

void KillAllMission::OnDieAI() {
    if (done() || failed()) return;
    if (!startSpawn) {
        startSpawn = true;
        SpawnAI();
    }
    c -= 1;
    if (c == -static_cast<int>(spawnList.size())) DoneMission();
}

void KillAllMission::SpawnAI() {
    if (done() || failed() || spawnc >= static_cast<int>(spawnList.size())) return;
    AISpawner* s = Spawner();
    if (!s) return;
    wt::GameObject* zone = s->SpawnAI(spawnList[static_cast<size_t>(spawnc)]);
    auto* z = zone ? zone->GetComponent<SpawnZone>() : nullptr;
    Bind(z ? z->ActivateZ() : nullptr);
    spawnc += 1;
    if (missing_ != 0) {
        c += missing_;
        missing_ = 0;
        if (c == -static_cast<int>(spawnList.size())) {
            DoneMission();
            return;
        }
    }
    Invoke("SpawnAI", spawnInterval);
}

void SideKillMission::Start() {
    SetUpPoint(missionMoney);
    if (!ais)
        if (wt::Transform* e = transform()->Find("Enemy")) ais = wt::Ref<wt::GameObject>(e->gameObject());
    if (wt::GameObject* g = ais.get()) g->SetActive(false);
    else wt::Log::Error("SideKillMission \"" + gameObject()->name() + "\" has no child \"Enemy\"");
}

void SideKillMission::StartMission() {
    cmId = GetAdditiveId();
    WakeGroup();  // BeginRunning hides the other missions for a side mission
    BeginRunning();
}

}  // namespace game
