/*
 * Plays the music of the menus and of the play scenes, and lets missions switch playlists through
 * the IMusic service. MenuMusic keeps a single player alive across menu scenes by giving it a
 * known object name, and follows the engine's scene-loaded event until a scene beyond the menus
 * arrives. LevelMusic does not wait for a track to end: a repeating check looks at the source and
 * starts the next track once it is silent. Both take their volume from GameData when RefreshVolume
 * runs, so a changed setting is heard only after that call.
 */
#include "game/frontend/music.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/core/game_data.h"
#include "game/core/scene_query.h"
#include "game/missions/music_service.h"

namespace game {

namespace {
// The missions switch the playlists of the scene's LevelMusic, found at each call (the music
// may wake after the mission that asks).
class SceneMusic : public IMusic {
public:
    // In a scene without a LevelMusic the request is dropped silently.
    void StartLevelMusic() override {
        if (LevelMusic* m = LevelMusic::Find()) m->StartLevelMusic();
    }
    void StartMissionMusic() override {
        if (LevelMusic* m = LevelMusic::Find()) m->StartMissionMusic();
    }
};

// The variable exists only so that its initialiser runs at program start and registers the
// factory, which gives an engine its music service.
[[maybe_unused]] const bool kRegistered = [] {
    wt::Engine::RegisterServiceFactory([](wt::Engine&) { Services::Set<IMusic>(std::make_shared<SceneMusic>()); });
    return true;
}();
}  // namespace

float MusicVolume() { return static_cast<float>(GameData::CMusic()) * 0.1f; }

// ---- MenuMusic -------------------------------------------------------------------------------

WT_REGISTER(MenuMusic, wt::Behaviour) {
    t.Field("mainMenuAudioClip", &MenuMusic::mainMenuAudioClip);
    t.Field("garageAudioClip", &MenuMusic::garageAudioClip);
    t.Op("RefreshVolume", &MenuMusic::RefreshVolume);
}

wt::AudioSource* MenuMusic::Source() const { return GetComponent<wt::AudioSource>(); }

MenuMusic* MenuMusic::Survivor() {
    // The name alone is not enough: the object must also hold a MenuMusic and not be destroyed
    // already, or a player on its way out could pass for the survivor.
    for (wt::GameObject* g : wt::Engine::Get().FindAllByName(kSurvivorName, true))
        if (auto* m = g->GetComponent<MenuMusic>(); m && !g->destroyed()) return m;
    return nullptr;
}

void MenuMusic::Start() {
    // This test comes before the object takes the survivor's name and before it subscribes, so a
    // surplus player leaves without a listener to remove.
    if (MenuMusic* other = Survivor(); other && other != this) {
        wt::Destroy(gameObject());
        return;
    }
    wt::Engine& engine = wt::Engine::Get();
    listener_ = engine.sceneLoaded().Add([this](wt::Scene*, int index) { OnSceneLoaded(index); }, this);
    subscribed_ = true;
    RefreshVolume();
    if (wt::AudioSource* a = Source()) {
        if (!a->isPlaying()) a->Play();
    } else {
        wt::Log::Warn("MenuMusic on " + name() + ": no AudioSource on the object; no music");
    }
    // From here on Survivor finds this player.
    gameObject()->SetName(kSurvivorName);
    // Detached first, so the object is a root of its own when it is marked to outlive the scene.
    if (transform()->parent()) transform()->SetParent(nullptr, true);
    engine.DontDestroyOnLoad(gameObject());
}

void MenuMusic::OnDestroy() {
    // A surplus player never subscribed and has nothing to remove. The engine is asked for with
    // Current, whose result may be null and is checked.
    if (subscribed_)
        if (wt::Engine* e = wt::Engine::Current()) e->sceneLoaded().Remove(listener_);
    subscribed_ = false;
}

void MenuMusic::OnSceneLoaded(int buildIndex) {
    if (buildIndex > kLastMenuIndex) {
        wt::Engine::Get().sceneLoaded().Remove(listener_);
        // Cleared so that OnDestroy does not remove the same listener a second time.
        subscribed_ = false;
        wt::Destroy(gameObject());
        return;
    }
    wt::AudioSource* a = Source();
    if (!a) return;
    a->clip = buildIndex == kMainMenuIndex ? mainMenuAudioClip : garageAudioClip;
    // Asked after the clip is set, so a source that is still playing is not started again.
    if (!a->isPlaying()) a->Play();
}

void MenuMusic::RefreshVolume() {
    if (wt::AudioSource* a = Source()) a->volume = MusicVolume();
}

// ---- LevelMusic ------------------------------------------------------------------------------

WT_REGISTER(LevelMusic, wt::Behaviour) {
    t.Field("levelMusicClips", &LevelMusic::levelMusicClips);
    t.Field("missionMusicClips", &LevelMusic::missionMusicClips);
    t.Op("StartLevelMusic", &LevelMusic::StartLevelMusic);
    t.Op("StartMissionMusic", &LevelMusic::StartMissionMusic);
    // StartList schedules and cancels the two checks by these names, so the strings must stay the
    // same in both places.
    t.Op("LevelMusicCheck", &LevelMusic::LevelMusicCheck);
    t.Op("MissionMusicCheck", &LevelMusic::MissionMusicCheck);
    t.Op("RefreshVolume", &LevelMusic::RefreshVolume);
    t.Validate(&LevelMusic::Check);
}

std::string LevelMusic::Check() const {
    if (levelMusicClips.empty()) return "levelMusicClips is empty (a play scene needs at least one level track)";
    if (missionMusicClips.empty()) return "missionMusicClips is empty (a play scene needs at least one mission track)";
    return {};
}

LevelMusic* LevelMusic::Find() { return FindSceneComponent<LevelMusic>(); }

// Without an AudioSource started_ stays false, and every later request to start a list is ignored.
void LevelMusic::Start() {
    a = GetComponent<wt::AudioSource>();
    if (!a) {
        wt::Log::Error("LevelMusic on " + name() + ": no AudioSource on the object; no music");
        return;
    }
    a->loop = false;  // the checks step through the list
    RefreshVolume();
    // These hold the last index of each list, -1 for an empty one. They are taken once, so the
    // lists must not shrink afterwards: Step indexes by them.
    cml = static_cast<int>(levelMusicClips.size()) - 1;
    cmm = static_cast<int>(missionMusicClips.size()) - 1;
    // Must be set before the call below, which would otherwise return at once.
    started_ = true;
    StartLevelMusic();
}

void LevelMusic::RefreshVolume() {
    if (a) a->volume = MusicVolume();
}

void LevelMusic::StartLevelMusic() { StartList(false); }
void LevelMusic::StartMissionMusic() { StartList(true); }

void LevelMusic::StartList(bool mission) {
    if (!started_) return;  // Start picks the level list up
    // Both checks are cancelled, whichever list was active, so that only one steps through the
    // source. Stopping the source then lets the first check start a track without waiting for the
    // old one to end.
    CancelInvoke("LevelMusicCheck");
    CancelInvoke("MissionMusicCheck");
    if (a) a->Stop();
    mission_ = mission;
    int last = mission ? cmm : cml;
    // An empty list leaves silence, as the old track is already stopped and no check is scheduled.
    if (last < 0) {
        wt::Log::Error("LevelMusic on " + name() + ": the " + (mission ? "mission" : "level") + " playlist is empty");
        return;
    }
    c = wt::Random::Range(0, last + 1);
    InvokeRepeating(mission ? "MissionMusicCheck" : "LevelMusicCheck", 0.1f, 2.0f);
}

void LevelMusic::LevelMusicCheck() { Step(levelMusicClips, cml); }
void LevelMusic::MissionMusicCheck() { Step(missionMusicClips, cmm); }

void LevelMusic::Step(const std::vector<wt::AssetRef>& list, int last) {
    if (!a || last < 0 || a->isPlaying()) return;
    // Moves on before playing: with three tracks, last is 2, so index 2 goes to 0 and index 0 to
    // 1. A list of one track repeats it.
    c = c + 1 > last ? 0 : c + 1;
    a->clip = list[static_cast<size_t>(c)];
    a->Play();
}

}  // namespace game
