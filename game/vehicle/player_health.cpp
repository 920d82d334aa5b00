#include "game/vehicle/player_health.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/render/particle_system.h"
#include "game/core/game_data.h"
#include "game/core/mission_manager.h"
#include "game/vehicle/player_services.h"

namespace game {

WT_REGISTER(PlayerHealth, wt::Behaviour) {
    t.Field("aSource", &PlayerHealth::aSource);
    t.Field("currentHealth", &PlayerHealth::currentHealth);
    t.Field("damageSound", &PlayerHealth::damageSound);
    t.Field("dieSound", &PlayerHealth::dieSound);
    t.Field("health", &PlayerHealth::health);
    t.Field("smokeParticle", &PlayerHealth::smokeParticle);
    t.Field("startGameOver", &PlayerHealth::startGameOver);
    t.Field("unlimHealth", &PlayerHealth::unlimHealth);
    t.Op("MyStart", &PlayerHealth::MyStart);
    t.Op("SetHealth", &PlayerHealth::SetHealth);
    t.Op("RestartHealth", &PlayerHealth::RestartHealth);
    t.Op("RewContinue", &PlayerHealth::RewContinue);
    t.Op("LoadC", &PlayerHealth::LoadC);
    t.Routine("StartGameOver", &PlayerHealth::StartGameOver);
    t.Message("ApplyDamage", &PlayerHealth::ApplyDamage);
}

namespace {
constexpr const char* kPanelWasted = "PanelWasted";
constexpr const char* kPanelMissionFailed = "PanelMissionF";

// Health sums that cannot overflow whatever a caller passes.
int AddClamped(int a, int64_t b) {
    int64_t s = static_cast<int64_t>(a) + b;
    return static_cast<int>(std::clamp<int64_t>(s, INT_MIN, INT_MAX));
}

// The smoke effect's scale: every emitter under the smoke object, the fire included.
void ScaleParticles(wt::GameObject* smoke, float scale) {
    for (wt::ParticleSystem* p : smoke->GetComponentsInChildren<wt::ParticleSystem>(true)) p->scaleFactor = scale;
}
}  // namespace

PlayerHealth* PlayerHealth::instance() {
    if (PlayerHealth* p = instance_.get().get()) return p;
    wt::Engine* e = wt::Engine::Current();
    if (!e) return nullptr;
    PlayerHealth* found = e->FindObjectOfType<PlayerHealth>();
    instance_ = wt::Ref<PlayerHealth>(found);
    return found;
}

void PlayerHealth::Awake() { instance_ = wt::Ref<PlayerHealth>(this); }
void PlayerHealth::OnEnable() { instance_ = wt::Ref<PlayerHealth>(this); }

void PlayerHealth::Start() {
    // The session fits the car while the scene is still waking, possibly before the HUD is up:
    // show the health again once everything is awake.
    if (inPlay_) SetHealth();
}

void PlayerHealth::OnDisable() {
    // The car leaves play: its damage carries over to the next run of this car. A car that
    // never started holds no health of its own and must not overwrite what was stored.
    if (inPlay_) GameData::SaveCHealth(GameData::PlayerCCar(), currentHealth);
}

void PlayerHealth::MyStart() {
    aSource = wt::Ref<wt::AudioSource>(GetComponent<wt::AudioSource>());
    if (!aSource) aSource = wt::Ref<wt::AudioSource>(GetComponentInChildren<wt::AudioSource>(true));
    int h = GameData::LoadCHealth(GameData::PlayerCCar());
    if (h <= 0) h = health;  // stored dead or never stored: start full
    currentHealth = h;
    inPlay_ = true;
    SetHealth();  // the HUD shows it; a car carried over damaged smokes from the start
    if (MissionManager* mm = MissionManager::instance.get().get()) damageSound = mm->aiHitAudioClip;
}

void PlayerHealth::SetHealth() {
    Call(&IHudPanels::ShowHealth, currentHealth);
    if (unlimHealth || !smokeParticle) return;
    if (currentHealth > kSmokeAbove) {
        smokeParticle->SetActive(false);
        return;
    }
    ShowSmoke((100.0f - static_cast<float>(currentHealth)) / 100.0f, currentHealth < kFireBelow);
}

void PlayerHealth::ShowSmoke(float scale, bool fire) {
    wt::GameObject* smoke = smokeParticle.get();
    smoke->SetActive(true);
    ScaleParticles(smoke, scale);
    if (smoke->transform()->childCount() > 0)
        smoke->transform()->GetChild(0)->gameObject()->SetActive(fire);
}

void PlayerHealth::ApplyDamage(int damage) {
    if (currentHealth <= 0) return;  // already dead
    currentHealth = AddClamped(currentHealth, unlimHealth ? int64_t{damage} : -int64_t{damage});
    if (currentHealth > 0) {
        SetHealth();
        PlayOnce(damageSound);
        return;
    }
    Call(&IHudPanels::ShowHealth, 0);  // the negative value stays in currentHealth
    if (!startGameOver) StartRoutine("StartGameOver");
}

wt::Routine PlayerHealth::StartGameOver() {
    startGameOver = true;
    // Cleared however the routine ends, also when the car is deactivated halfway.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{startGameOver};
    PlayOnce(dieSound);
    co_await wt::Wait(kGameOverDelay);
    LoadC();
    Call(&IHudPanels::PauseGame, true);
    MissionManager* mm = MissionManager::instance.get().get();
    Call(&IHudPanels::ShowPanel, mm && mm->mStart ? kPanelMissionFailed : kPanelWasted);
}

void PlayerHealth::LoadC() {
    const auto snapshot = GameData::LoadCurrentState();  // money, bullets, health
    if (snapshot[0] != -1) GameData::SetPlayerMoney(snapshot[0]);
    if (snapshot[1] != -1)
        if (WeaponAccess w = SceneWeapon()) *w.bullets = snapshot[1];
    currentHealth = std::max(snapshot[2], 0);
    SetHealth();
}

void PlayerHealth::Refill(int h) {
    currentHealth = std::min(health, AddClamped(currentHealth, h));
    SetHealth();
}

void PlayerHealth::AddHealth(int h) { Refill(h); }

void PlayerHealth::RestartHealth() { Refill(kRefill); }

void PlayerHealth::RewContinue() {
    Call(&IHudPanels::RewardedContinue);
    Refill(kRefill);
    Call(&IAds::LoadRewarded);
}

void PlayerHealth::PlayOnce(const wt::AssetRef& clip) {
    if (aSource && !clip.empty()) aSource->PlayOneShot(clip);
}

}  // namespace game
