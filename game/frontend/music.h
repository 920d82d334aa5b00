// The game's two music players. Both set their volume from the music setting: volume =
// GameData::CMusic() x 0.1 (steps 0..10 give 0.0..1.0).
//
// MenuMusic plays the menu and garage music: the first one in a menu scene becomes the survivor
// (renamed "mainMusic1", kept across loads) and switches its clip by the build index of each
// scene that loads (1, the main menu: mainMenuAudioClip; 0, 2, 3: garageAudioClip, without a
// restart when it is already that clip); a scene above 3 (play and comic scenes) ends it. A
// menu scene that finds a survivor removes its own player.
//
// LevelMusic lives in each play scene with two playlists, level and mission. Starting a list
// stops the source and picks a random index; a check 0.1 s later and then every 2 s (game time)
// moves to the next track once the current one has ended, wrapping after the last, so the first
// track heard is the one after the random pick. Missions switch the lists through the music
// service (game/missions/music_service.h).
#pragma once

#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"

namespace game {

// Volume of the music setting now stored.
float MusicVolume();

class MenuMusic : public wt::Behaviour {
    WT_COMPONENT(MenuMusic)
public:
    static constexpr const char* kSurvivorName = "mainMusic1";
    static constexpr int kMainMenuIndex = 1;
    static constexpr int kLastMenuIndex = 3;  // above: play and comic scenes

    wt::AssetRef mainMenuAudioClip;  // "asset:clip/music_menu"
    wt::AssetRef garageAudioClip;    // "asset:clip/music_garage"

    // Applies the stored music volume (the settings screen calls it after saving).
    void RefreshVolume();
    // The surviving player, or null.
    static MenuMusic* Survivor();

    void Start() override;
    void OnDestroy() override;

private:
    void OnSceneLoaded(int buildIndex);
    wt::AudioSource* Source() const;
    wt::ListenerId listener_ = 0;
    bool subscribed_ = false;
};

class LevelMusic : public wt::Behaviour {
    WT_COMPONENT(LevelMusic)
public:
    std::vector<wt::AssetRef> levelMusicClips;
    std::vector<wt::AssetRef> missionMusicClips;

    void Start() override;
    void StartLevelMusic();
    void StartMissionMusic();
    void LevelMusicCheck();
    void MissionMusicCheck();
    void RefreshVolume();

    // For tests and the inspector: the index of the current track in the active list, and
    // whether the mission list is the active one.
    int current() const { return c; }
    bool missionList() const { return mission_; }
    // The scene's level music, or null.
    static LevelMusic* Find();

    std::string Check() const;  // an empty playlist refuses the scene

private:
    void StartList(bool mission);
    void Step(const std::vector<wt::AssetRef>& list, int last);
    wt::AudioSource* a = nullptr;
    int c = 0;
    int cml = -1;
    int cmm = -1;
    bool mission_ = false;
    bool started_ = false;
};

}  // namespace game
