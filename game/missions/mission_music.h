// The music a mission switches: the mission playlist while it runs, the level's again once it
// is over. The music player sits above the missions and registers itself here; until one is
// registered (and in tests) the calls do nothing.
#pragma once

namespace game {

class IMissionMusic {
public:
    virtual ~IMissionMusic() = default;
    virtual void StartMissionMusic() = 0;
    virtual void StartLevelMusic() = 0;
};

}  // namespace game
