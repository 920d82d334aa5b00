/*
 * Turns JSON text for animation clips and controllers into checked data, and samples the clips'
 * curves at a given time. ParseClip and ParseController read through a Reader, which throws a
 * DataError naming the file and the path of the bad value, so a caller gets either a complete
 * result or an exception. Names of parameters and states become indices while parsing, and
 * LinkJoints then gives the curves of a controller's clips one shared joint list. Sampling does no
 * checks of its own: it relies on the positive length, non-empty key lists and rising key times
 * that parsing enforces. ClipTime maps a state's running time into the clip before SamplePosition
 * or SampleRotation looks up keys.
 */
#include "engine/anim/anim_data.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/errors.h"

namespace wt::anim {

using json = nlohmann::json;

// ---- sampling ------------------------------------------------------------------------------

namespace {

// Index of the last key at or before t (0 when t is before the first key).
template <class K>
size_t KeyBefore(const std::vector<K>& keys, float t) {
    // The binary search needs keys in ascending time order. With keys at 0, 0.5 and 1, t = 0.5
    // makes upper_bound stop at index 2, so the result is 1: a key counts as reached at exactly
    // its own time.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const K& k) { return v < k.time; });
    return it == keys.begin() ? 0 : static_cast<size_t>(it - keys.begin()) - 1;
}

// The pair of keys around t and the blend between them. A looping clip blends its last key
// into its first across the wrap.
template <class K>
void Bracket(const std::vector<K>& keys, float t, float length, bool loop, size_t& a, size_t& b, float& f) {
    // The keys must not be empty, as front() and back() are read unconditionally. The results are
    // two valid indices and a blend factor, with a == b and f == 0 where a single key holds.
    size_t n = keys.size();
    a = KeyBefore(keys, t);
    if (t <= keys.front().time) {
        // A first key at time 0 needs no wrap here, since t is then at or before the start and the
        // key itself is the answer.
        if (loop && n > 1 && keys.front().time > 0) {
            // Between the last key (one loop back) and the first.
            a = n - 1;
            b = 0;
            // The gap across the wrap is the lead-in before the first key plus the tail after the
            // last. With keys at 0.2 and 0.8 in a clip of length 1 the span is 0.4, and t = 0.1
            // gives f = (0.1 + 1 - 0.8) / 0.4 = 0.75.
            float span = keys.front().time + (length - keys.back().time);
            f = span > 0 ? (t + length - keys.back().time) / span : 0;
            return;
        }
        b = a = 0;
        f = 0;
        return;
    }
    // The zero-span guard keeps hand-built keys that share a time from dividing by zero; parsed
    // keys have strictly rising times.
    if (a + 1 < n) {
        b = a + 1;
        float span = keys[b].time - keys[a].time;
        f = span > 0 ? (t - keys[a].time) / span : 0;
        return;
    }
    // This is the other half of the same wrap, now before the loop point: with keys at 0.2 and 0.8
    // and length 1, t = 0.9 gives f = 0.1 / 0.4 = 0.25 towards the first key. A last key placed
    // exactly at the clip's end leaves no tail to blend over, so it skips this.
    if (loop && n > 1 && keys.back().time < length) {
        b = 0;
        float span = keys.front().time + (length - keys.back().time);
        f = span > 0 ? (t - keys.back().time) / span : 0;
        return;
    }
    // Past the last key with nothing to wrap into, the last pose holds.
    b = a;
    f = 0;
}

}  // namespace

// The curve must have position keys; a joint may carry rotation only, so callers have to check
// before sampling.
Vec3 AnimClip::SamplePosition(const JointCurve& c, float t) const {
    size_t a, b;
    float f;
    Bracket(c.position, t, length, loop, a, b, f);
    return Lerp(c.position[a].value, c.position[b].value, f);
}

// Needs at least one rotation key, just as SamplePosition needs a position key.
Quat AnimClip::SampleRotation(const JointCurve& c, float t) const {
    size_t a, b;
    float f;
    Bracket(c.rotation, t, length, loop, a, b, f);
    // When one key decides the result, its stored quaternion is returned as it is, without going
    // through the blend.
    if (a == b || f <= 0) return c.rotation[a].value;
    return Nlerp(c.rotation[a].value, c.rotation[b].value, f);
}

float AnimClip::ClipTime(float stateTime) const {
    if (stateTime <= 0) return 0;
    if (!loop) return std::min(stateTime, length);
    float t = std::fmod(stateTime, length);
    return t < 0 ? 0 : t;
}

// Names match exactly, case included. The -1 for no match serves the parser both ways: it reports
// an unknown target and confirms that a new name is not a duplicate.
int AnimController::FindState(std::string_view n) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}

// The index returned is what a Condition stores, so parameters must not be reordered once
// conditions have been read.
int AnimController::FindParam(std::string_view n) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n) return static_cast<int>(i);
    return -1;
}

// Accepts 1 to 128 ASCII letters, digits, underscores and hyphens. Dots and slashes fail, so an
// accepted name cannot contain a directory or an extension. The explicit ranges keep the answer
// independent of the locale.
bool SafeName(std::string_view name) {
    if (name.empty() || name.size() > 128) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-';
        if (!ok) return false;
    }
    return true;
}

// Builds the joint list from scratch, so it can run again after states or clips change. Joints are
// numbered in order of first appearance: if one state's clip has curves A and A/B and the next has
// only A/B, the joints are A = 0 and A/B = 1, and the second state's curveJoint is {1}.
void LinkJoints(AnimController& c) {
    c.joints.clear();
    std::map<std::string, int> index;
    for (auto& s : c.states) {
        s.curveJoint.clear();
        // A state without a clip keeps an empty curveJoint.
        if (!s.clip) continue;
        for (const auto& curve : s.clip->curves) {
            // emplace leaves an existing entry alone, so the size passed as the new index counts
            // only when the path is seen for the first time, just before its joint is appended.
            auto [it, added] = index.emplace(curve.path, static_cast<int>(c.joints.size()));
            if (added) c.joints.push_back({curve.path, false, false});
            JointDef& j = c.joints[static_cast<size_t>(it->second)];
            // The flags gather over all states: a joint is marked as moved or rotated if at least
            // one clip has such keys for it.
            j.position = j.position || !curve.position.empty();
            j.rotation = j.rotation || !curve.rotation.empty();
            // One entry is pushed per curve, so curveJoint[i] belongs to clip->curves[i];
            // reordering the curves afterwards would break the match.
            s.curveJoint.push_back(it->second);
        }
    }
}

// ---- parsing -------------------------------------------------------------------------------

namespace {

// The article is part of the text because callers append it straight after "found ". The JSON
// library stores non-negative integers under a separate unsigned type, hence the two integer
// cases.
const char* KindName(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "an integer";
        case json::value_t::number_float: return "a number";
        default: return "a value";
    }
}

// Holds the file name and offers typed reads that either return a checked value or throw. The path
// arguments serve only the error text, so each caller must pass the path that matches the value.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    // Being noreturn lets functions such as Parse and ReadArg end in a call to it without a return
    // value.
    [[noreturn]] void Fail(const std::string& path, const std::string& reason) const {
        throw DataError(file_, path, reason);
    }

    json Parse(const std::string& text) const {
        try {
            return json::parse(text);
        } catch (const json::parse_error& e) {
            Fail("", std::string("not valid JSON: ") + e.what());
        }
    }

    // Call this before looking up members: it proves the value is an object, and it turns a
    // misspelt key into an error instead of a setting silently ignored. It does not demand that
    // keys be present, so required ones are checked by the callers.
    void Keys(const json& o, const std::string& path, std::initializer_list<const char*> allowed) const {
        if (!o.is_object()) Fail(path, std::string("expected an object, found ") + KindName(o));
        for (auto& [k, v] : o.items()) {
            bool ok = false;
            for (const char* a : allowed) ok = ok || k == a;
            if (!ok) Fail(Join(path, k), "unknown key \"" + k + "\"");
        }
    }

    // At the top level the path is empty, and the key then stands alone without a leading dot.
    static std::string Join(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }
    static std::string At(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

    // Integers are accepted too. The range is checked on the double, before narrowing to float,
    // and both 1e6 and -1e6 still pass.
    float Number(const json& v, const std::string& path) const {
        if (!v.is_number()) Fail(path, std::string("expected a number, found ") + KindName(v));
        double d = v.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 1e6) Fail(path, "number out of range");
        return static_cast<float>(d);
    }
    // A number written as 2.0 is a float to the JSON library and is refused here. The limits are
    // symmetric, so -2147483648 is out of range.
    int Integer(const json& v, const std::string& path) const {
        if (!v.is_number_integer()) Fail(path, std::string("expected an integer, found ") + KindName(v));
        long long x = v.get<long long>();
        if (x < -2147483647LL || x > 2147483647LL) Fail(path, "integer out of range");
        return static_cast<int>(x);
    }
    bool Bool(const json& v, const std::string& path) const {
        if (!v.is_boolean()) Fail(path, std::string("expected a boolean, found ") + KindName(v));
        return v.get<bool>();
    }
    std::string String(const json& v, const std::string& path) const {
        if (!v.is_string()) Fail(path, std::string("expected a string, found ") + KindName(v));
        std::string s = v.get<std::string>();
        if (s.empty()) Fail(path, "expected a non-empty string");
        return s;
    }
    Vec3 Triple(const json& v, const std::string& path) const {
        if (!v.is_array() || v.size() != 3) Fail(path, "expected an array of 3 numbers");
        return {Number(v[0], At(path, 0)), Number(v[1], At(path, 1)), Number(v[2], At(path, 2))};
    }
    // Returns the very reference it was given, so the result lives only as long as the parsed
    // document.
    const json& Array(const json& v, const std::string& path) const {
        if (!v.is_array()) Fail(path, std::string("expected an array, found ") + KindName(v));
        return v;
    }

private:
    std::string file_;
};

// Reads [time, [x, y, z]] pairs, with the value functor turning each triple into what the key type
// stores, so positions and rotations share the same checks.
template <class K, class F>
std::vector<K> ReadKeys(const Reader& r, const json& arr, const std::string& path, float length, F value) {
    r.Array(arr, path);
    if (arr.empty()) r.Fail(path, "expected at least one key");
    std::vector<K> keys;
    for (size_t i = 0; i < arr.size(); ++i) {
        std::string kp = Reader::At(path, i);
        const json& k = arr[i];
        if (!k.is_array() || k.size() != 2) r.Fail(kp, "expected a key [time, [x, y, z]]");
        float t = r.Number(k[0], Reader::At(kp, 0));
        // Both ends are allowed, so a key may sit exactly at the clip's length.
        if (t < 0 || t > length) r.Fail(Reader::At(kp, 0), "key time outside the clip (0.." + std::to_string(length) + ")");
        // Equal times are refused as well as falling ones: times 0, 0.5, 0.5 fail at the third
        // key, with a path ending in [2][0]. Bracket's search and its division by the key gap
        // depend on this order.
        if (!keys.empty() && t <= keys.back().time) r.Fail(Reader::At(kp, 0), "key times must increase");
        keys.push_back({t, value(r.Triple(k[1], Reader::At(kp, 1)))});
    }
    return keys;
}

// The integer test has to precede the general number test, which is also true for integers. So 3
// arrives as an int and 3.0 as a float.
MsgArg ReadArg(const Reader& r, const json& v, const std::string& path) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer()) return r.Integer(v, path);
    if (v.is_number()) return r.Number(v, path);
    r.Fail(path, std::string("expected an int, a number or a boolean, found ") + KindName(v));
}

// The controller's parameters must be read already, since the name is resolved to an index here
// and its type decides which form of condition is legal.
Condition ReadCondition(const Reader& r, const AnimController& c, const json& j, const std::string& path) {
    r.Keys(j, path, {"parameter", "trigger", "equals", "notEquals", "greater", "less"});
    Condition cond;
    if (j.contains("trigger")) {
        if (j.size() != 1) r.Fail(path, "a trigger condition holds only \"trigger\"");
        std::string n = r.String(j["trigger"], Reader::Join(path, "trigger"));
        cond.param = c.FindParam(n);
        if (cond.param < 0) r.Fail(Reader::Join(path, "trigger"), "unknown parameter \"" + n + "\"");
        if (c.parameters[static_cast<size_t>(cond.param)].type != ParamType::Trigger)
            r.Fail(Reader::Join(path, "trigger"), "parameter \"" + n + "\" is an int, not a trigger");
        cond.mode = CondMode::Trigger;
        return cond;
    }
    if (!j.contains("parameter")) r.Fail(path, "expected \"parameter\" (with a comparison) or \"trigger\"");
    std::string n = r.String(j["parameter"], Reader::Join(path, "parameter"));
    cond.param = c.FindParam(n);
    if (cond.param < 0) r.Fail(Reader::Join(path, "parameter"), "unknown parameter \"" + n + "\"");
    if (c.parameters[static_cast<size_t>(cond.param)].type != ParamType::Int)
        r.Fail(Reader::Join(path, "parameter"), "parameter \"" + n + "\" is a trigger: use {\"trigger\": \"" + n + "\"}");
    static const std::pair<const char*, CondMode> kModes[] = {
        {"equals", CondMode::Equals}, {"notEquals", CondMode::NotEquals},
        {"greater", CondMode::Greater}, {"less", CondMode::Less}};
    // Counting the matches catches both mistakes at once: no comparison gives 0 and a pair such as
    // "greater" with "less" gives 2. A range therefore takes two conditions.
    int found = 0;
    for (auto& [key, mode] : kModes)
        if (j.contains(key)) {
            ++found;
            cond.mode = mode;
            cond.value = r.Integer(j[key], Reader::Join(path, key));
        }
    if (found != 1) r.Fail(path, "expected exactly one of \"equals\", \"notEquals\", \"greater\", \"less\"");
    return cond;
}

// All state names must be in the controller before this runs, because the target is stored as an
// index.
TransitionDef ReadTransition(const Reader& r, const AnimController& c, const json& j, const std::string& path,
                             bool anyState) {
    // The extra key is legal only for any-state transitions. Elsewhere it fails as unknown, which
    // is why it can be read below without testing anyState again.
    if (anyState)
        r.Keys(j, path, {"to", "conditions", "exitTime", "duration", "canTransitionToSelf"});
    else
        r.Keys(j, path, {"to", "conditions", "exitTime", "duration"});
    TransitionDef t;
    if (!j.contains("to")) r.Fail(path, "missing \"to\"");
    std::string to = r.String(j["to"], Reader::Join(path, "to"));
    t.to = c.FindState(to);
    if (t.to < 0) r.Fail(Reader::Join(path, "to"), "unknown state \"" + to + "\"");
    if (j.contains("conditions")) {
        const json& cs = r.Array(j["conditions"], Reader::Join(path, "conditions"));
        for (size_t i = 0; i < cs.size(); ++i)
            t.conditions.push_back(ReadCondition(r, c, cs[i], Reader::At(Reader::Join(path, "conditions"), i)));
    }
    if (j.contains("exitTime")) {
        // A separate flag is needed because 0 is a valid exit time and could not also mean that
        // none was given.
        t.hasExitTime = true;
        t.exitTime = r.Number(j["exitTime"], Reader::Join(path, "exitTime"));
        if (t.exitTime < 0) r.Fail(Reader::Join(path, "exitTime"), "exit time must not be negative");
    }
    if (j.contains("duration")) {
        t.duration = r.Number(j["duration"], Reader::Join(path, "duration"));
        if (t.duration < 0) r.Fail(Reader::Join(path, "duration"), "duration must not be negative");
    }
    if (j.contains("canTransitionToSelf"))
        t.canTransitionToSelf = r.Bool(j["canTransitionToSelf"], Reader::Join(path, "canTransitionToSelf"));
    // Without either it would fire every frame.
    if (t.conditions.empty() && !t.hasExitTime) r.Fail(path, "a transition needs conditions or an exit time");
    return t;
}

}  // namespace

// Reads the length first, since key and event times are checked against it. Optional parts that
// are absent keep the defaults of AnimClip.
ClipPtr ParseClip(const std::string& name, const std::string& file, const std::string& text) {
    Reader r(file);
    json j = r.Parse(text);
    r.Keys(j, "", {"length", "loop", "joints", "events"});
    auto clip = std::make_shared<AnimClip>();
    clip->name = name;
    if (!j.contains("length")) r.Fail("", "missing \"length\"");
    clip->length = r.Number(j["length"], "length");
    if (clip->length <= 0) r.Fail("length", "length must be positive");
    if (j.contains("loop")) clip->loop = r.Bool(j["loop"], "loop");
    if (j.contains("joints")) {
        const json& js = j["joints"];
        if (!js.is_object()) r.Fail("joints", std::string("expected an object of joint paths, found ") + KindName(js));
        // The JSON library's default object type iterates in sorted key order, so curves come out
        // ordered by path, not as written in the file.
        for (auto& [path, v] : js.items()) {
            std::string jp = "joints." + path;
            // Paths are slash-separated with no empty part: "/A", "A/" and "A//B" are all refused.
            if (path.empty() || path.front() == '/' || path.back() == '/' || path.find("//") != std::string::npos)
                r.Fail(jp, "bad joint path \"" + path + "\"");
            r.Keys(v, jp, {"position", "rotation"});
            JointCurve c;
            c.path = path;
            if (v.contains("position"))
                c.position = ReadKeys<Vec3Key>(r, v["position"], jp + ".position", clip->length, [](Vec3 p) { return p; });
            // Rotations are written as Euler triples and converted once here, so sampling blends
            // quaternions only.
            if (v.contains("rotation"))
                c.rotation = ReadKeys<QuatKey>(r, v["rotation"], jp + ".rotation", clip->length,
                                               [](Vec3 e) { return Quat::Euler(e); });
            // ReadKeys already refuses an empty list, so this catches a joint with neither entry.
            if (c.position.empty() && c.rotation.empty()) r.Fail(jp, "expected \"position\" or \"rotation\" keys");
            clip->curves.push_back(std::move(c));
        }
    }
    if (j.contains("events")) {
        const json& es = r.Array(j["events"], "events");
        for (size_t i = 0; i < es.size(); ++i) {
            std::string ep = Reader::At("events", i);
            r.Keys(es[i], ep, {"time", "function", "arg"});
            AnimEvent e;
            if (!es[i].contains("time")) r.Fail(ep, "missing \"time\"");
            if (!es[i].contains("function")) r.Fail(ep, "missing \"function\"");
            e.time = r.Number(es[i]["time"], ep + ".time");
            if (e.time < 0 || e.time > clip->length)
                r.Fail(ep + ".time", "event time outside the clip (0.." + std::to_string(clip->length) + ")");
            e.function = r.String(es[i]["function"], ep + ".function");
            if (es[i].contains("arg")) e.arg = ReadArg(r, es[i]["arg"], ep + ".arg");
            clip->events.push_back(std::move(e));
        }
        // Events may be listed in any order in the file. The stable sort keeps those with equal
        // times in their written order.
        std::stable_sort(clip->events.begin(), clip->events.end(),
                         [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
    }
    return clip;
}

// The order of the sections matters: parameters, then all state names, then clips and transitions,
// which resolve against both. findClip must return null for an unknown clip; anything it throws
// passes through to the caller.
ControllerPtr ParseController(const std::string& name, const std::string& file, const std::string& text,
                              const std::function<ClipPtr(const std::string&)>& findClip) {
    Reader r(file);
    json j = r.Parse(text);
    r.Keys(j, "", {"parameters", "defaultState", "states", "anyState"});
    auto c = std::make_shared<AnimController>();
    c->name = name;
    c->file = file;
    if (j.contains("parameters")) {
        const json& ps = r.Array(j["parameters"], "parameters");
        for (size_t i = 0; i < ps.size(); ++i) {
            std::string pp = Reader::At("parameters", i);
            r.Keys(ps[i], pp, {"name", "type", "default"});
            ParamDef p;
            if (!ps[i].contains("name")) r.Fail(pp, "missing \"name\"");
            p.name = r.String(ps[i]["name"], pp + ".name");
            if (c->FindParam(p.name) >= 0) r.Fail(pp + ".name", "duplicate parameter \"" + p.name + "\"");
            // The type may be left out, which means int.
            std::string type = ps[i].contains("type") ? r.String(ps[i]["type"], pp + ".type") : "int";
            if (type == "int") p.type = ParamType::Int;
            else if (type == "trigger") p.type = ParamType::Trigger;
            else r.Fail(pp + ".type", "unknown parameter type \"" + type + "\" (int or trigger)");
            if (ps[i].contains("default")) {
                if (p.type == ParamType::Trigger) r.Fail(pp + ".default", "a trigger has no default");
                p.defaultValue = r.Integer(ps[i]["default"], pp + ".default");
            }
            c->parameters.push_back(std::move(p));
        }
    }
    if (!j.contains("states")) r.Fail("", "missing \"states\"");
    const json& ss = r.Array(j["states"], "states");
    if (ss.empty()) r.Fail("states", "expected at least one state");
    // Names first, so transitions may point forward.
    for (size_t i = 0; i < ss.size(); ++i) {
        std::string sp = Reader::At("states", i);
        r.Keys(ss[i], sp, {"name", "clip", "speed", "transitions"});
        if (!ss[i].contains("name")) r.Fail(sp, "missing \"name\"");
        StateDef s;
        s.name = r.String(ss[i]["name"], sp + ".name");
        if (c->FindState(s.name) >= 0) r.Fail(sp + ".name", "duplicate state \"" + s.name + "\"");
        c->states.push_back(std::move(s));
    }
    // The first pass added one state per array element, so index i matches in both lists. No state
    // is added from here on, which keeps the reference s valid.
    for (size_t i = 0; i < ss.size(); ++i) {
        std::string sp = Reader::At("states", i);
        StateDef& s = c->states[i];
        if (!ss[i].contains("clip")) r.Fail(sp, "missing \"clip\"");
        std::string clip = r.String(ss[i]["clip"], sp + ".clip");
        // The name is checked before findClip sees it, so the callback receives only names that
        // SafeName accepts.
        if (!SafeName(clip)) r.Fail(sp + ".clip", "bad clip name \"" + clip + "\" (letters, digits, '_', '-')");
        s.clip = findClip(clip);  // a bad clip file throws with its own file and path
        if (!s.clip) r.Fail(sp + ".clip", "unknown clip \"" + clip + "\"");
        if (ss[i].contains("speed")) {
            s.speed = r.Number(ss[i]["speed"], sp + ".speed");
            if (s.speed < 0) r.Fail(sp + ".speed", "speed must not be negative");
        }
        if (ss[i].contains("transitions")) {
            const json& ts = r.Array(ss[i]["transitions"], sp + ".transitions");
            for (size_t k = 0; k < ts.size(); ++k)
                s.transitions.push_back(ReadTransition(r, *c, ts[k], Reader::At(sp + ".transitions", k), false));
        }
    }
    // These transitions are kept on the controller, apart from each state's own list.
    if (j.contains("anyState")) {
        const json& ts = r.Array(j["anyState"], "anyState");
        for (size_t k = 0; k < ts.size(); ++k)
            c->anyState.push_back(ReadTransition(r, *c, ts[k], Reader::At("anyState", k), true));
    }
    // Without this key the initial value from AnimController stays in place. A given name must
    // exist, so -1 never leaves this branch.
    if (j.contains("defaultState")) {
        std::string d = r.String(j["defaultState"], "defaultState");
        c->defaultState = c->FindState(d);
        if (c->defaultState < 0) r.Fail("defaultState", "unknown state \"" + d + "\"");
    }
    // Has to come last, as it walks the clips that the second pass attached to the states.
    LinkJoints(*c);
    return c;
}

}  // namespace wt::anim
