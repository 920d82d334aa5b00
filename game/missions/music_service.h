// The play scene's music as the missions see it: mission music while a mission runs, level music
// otherwise. The front end's LevelMusic serves it (game/frontend/music.h), registered for every
// engine; without a LevelMusic in the scene the calls do nothing.
#pragma once

#include "game/core/services.h"

namespace game {

class IMusic {
public:
    virtual ~IMusic() = default;
    virtual void StartLevelMusic() = 0;    // back to the level playlist
    virtual void StartMissionMusic() = 0;  // a mission is about to start
};

}  // namespace game
