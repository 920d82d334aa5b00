// The play session of a scene: puts the player's car into the world, owns the list of mission
// objects (which are shown, which one runs), restarts a mission or the player, and holds the
// templates and tuning values the rest of the game reads through `instance`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"

namespace game {

// Messages the session sends to a mission object; its mission point receives them.
inline constexpr std::string_view kMsgShowMarker = "ShowMarker";          // show the point's marker
inline constexpr std::string_view kMsgRestartMission = "RestartMission";  // end it for a retry

class MissionManager : public wt::Behaviour {
    WT_COMPONENT(MissionManager)
public:
    // The session of the current play scene; set when it wakes.
    static inline wt::StaticField<wt::Ref<MissionManager>> instance;

    float aiDamageEasy = 0.75f;
    float aiDamageHard = 1.5f;
    float aiHealthEasy = 0.75f;
    float aiHealthHard = 1.5f;
    wt::TemplateRef carShadow;
    int cMissionId = 0;                  // the main mission started last
    wt::Ref<wt::GameObject> currentMission;  // the mission started last, main or additive
    bool d = false;                      // the first refresh (which hides everything) has run
    float distance = 8.17f;              // chase camera for a "Car4"
    float height = 4.14f;
    float heightOffset = 0.75f;
    float collisionDamadeVolume = 10;
    std::vector<wt::TemplateRef> missionsList;  // entry n - 1 is main mission n
    wt::Ref<wt::GameObject> playerCar;
    std::vector<wt::TemplateRef> playerCarList;  // entry = car index 0 to 3
    std::vector<wt::Ref<wt::GameObject>> sceneAdditiveMissionsList;
    std::vector<wt::Ref<wt::GameObject>> sceneMissionsList;
    wt::TemplateRef screanM;       // marker of mission points
    wt::TemplateRef screanMDP;     // marker of enemies and mission targets
    wt::TemplateRef screanMPoint;  // marker of mission destinations
    float minMV = 15;              // the marker hides nearer than this
    float maxMV = 20;              // and shows again farther than this
    wt::AssetRef aiHitAudioClip;
    wt::TemplateRef mapGameObject;
    wt::TemplateRef healthBarGameObject;
    wt::TemplateRef arrowGameObject;
    wt::TemplateRef despawnerGameObject;
    float spawnDistance = 50;
    float despawnDistance = 65;
    bool mStart = false;  // a main mission is running

    void Awake() override;
    void OnEnable() override;  // scene start
    void OnDisable() override;

    // Rebuilds the two mission lists from the children of "Missions"; the first call of a
    // scene also hides every mission object.
    void RefreshMissionList();
    // Shows the open missions: up to three unfinished additive ones and the next main one.
    void ShowAllMissions();
    // Main mission m starts: it alone stays, with its trigger off.
    void HideMissionsExcept(int m);
    // Additive mission m starts: it alone stays, with its trigger off.
    void HideAdditiveMissionsExcept(int m);
    // Replaces main mission cMissionId by a fresh copy of its template.
    void RestartMission();

    // The additive mission number in an object name ("MissionAdditive_12 Bridge" -> 12);
    // -1 (and an error line) when the name holds no number.
    static int GetAIDFromName(std::string_view name);
    // Puts the car back on the start point and holds it still for a second of real time.
    static void RestartPlayer();
    // Holds the car still behind the loading cover for one second of unscaled time.
    wt::Routine StopPlayer();

private:
    void PlacePlayerCar();
    bool holdingPlayer_ = false;
    float holdElapsed_ = 0;
};

}  // namespace game
