// The automation runner: steps and queries of a script, run frame by frame.
#pragma once

#include <functional>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/engine.h"

namespace app {

// Evaluates a query ("scene", "pref:KEY", "component:Type@Name.field" ...). Unknown or missing
// things read as null; `error` explains why when it is set.
nlohmann::json Query(wt::Engine& engine, const std::string& q, std::string* error = nullptr);

class ScriptRunner {
public:
    // advance: runs one frame (the desktop host also draws and pumps events there).
    ScriptRunner(wt::Engine& engine, std::function<void()> advance, std::ostream& out, std::ostream& err);
    // Runs every step; returns the number of failed expectations (and steps that could not run).
    int Run(const nlohmann::json& steps, const std::string& file);
    // Runs one step outside a script (a replay repeating a recorded action). False if it failed.
    bool Perform(const nlohmann::json& step, const std::string& where);
    // Steps that change the game other than through input (prefs, messages, scene loads, clicks,
    // quitting) are told here just before they run: a recording keeps them.
    std::function<void(const nlohmann::json& step)> onAction;
    static bool IsAction(const nlohmann::json& step);

private:
    void Frames(int n);
    bool RunStep(const nlohmann::json& step, const std::string& where);
    bool Compare(const nlohmann::json& step, const nlohmann::json& value, std::string& what) const;

    wt::Engine& engine_;
    std::function<void()> advance_;
    std::ostream& out_;
    std::ostream& err_;
    int failures_ = 0;
};

// Reads a script file: a JSON array of steps. Throws wt::DataError with the place on bad input.
nlohmann::json LoadScript(const std::string& path);

}  // namespace app
