// Recording a run's inputs frame by frame, playing them back, and the state hash both print.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"

namespace app {

// FNV-1a over the world: every object's name, activity and local pose, every component's
// enabled flag and reflected fields (healths, money, mission state ...), every rigid body's
// velocities, every preference, and the frame count. Same seed and inputs: same hash.
uint64_t StateHash(wt::Engine& engine);
std::string HashText(uint64_t h);

// A recording: one JSON object per line. The first holds the seed, the start scene, the frame
// time and the preferences at the start; then {"f": N, "input": {...}} whenever what devices and
// scripts fed in changed before frame N, {"f": N, "dt": s} for a frame of another length,
// {"f": N, "step": {...}} for a script action; the last {"end": frames, "hash": "..."}.
class Recorder {
public:
    // Throws wt::DataError when the file cannot be written.
    Recorder(const std::string& path, const nlohmann::json& header);
    void Action(uint64_t frame, const nlohmann::json& step);
    // Just before frame `frame` is stepped by dt.
    void BeforeStep(uint64_t frame, float dt, const wt::InputState& in);
    void Finish(uint64_t frames, uint64_t hash);
    const std::string& path() const { return path_; }

private:
    void Line(const nlohmann::json& j);
    std::string path_;
    std::ofstream out_;
    float frameTime_;
    std::optional<wt::InputState::Fed> last_;
};

class Replay {
public:
    // Reads and checks a recording. Throws wt::DataError with the line on bad input.
    static Replay Load(const std::string& path);

    nlohmann::json header;
    uint64_t frames = 0;
    std::optional<std::string> recordedHash;

    struct Frame {
        std::vector<nlohmann::json> steps;
        std::optional<wt::InputState::Fed> input;
        std::optional<float> dt;
    };
    std::map<uint64_t, Frame> byFrame;
    float frameTime = 1.0f / 60.0f;
};

nlohmann::json FedToJson(const wt::InputState::Fed& f);
wt::InputState::Fed FedFromJson(const nlohmann::json& j);  // throws nlohmann::json::exception

}  // namespace app
