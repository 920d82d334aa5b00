/*
 * Records a run as one JSON object per line and reads such a file back, with a hash of the game
 * state to tell whether both runs ended alike. The first line is the header, then come lines for
 * steps, changed input and unusual frame times, and the last line holds the frame count and hash.
 * The recorder writes only what changed, so the reader sorts the lines by frame and leaves frames
 * without news out. The writing and reading halves must change together, or old recordings stop
 * loading.
 */
#include "app/replay.h"

#include <cmath>
#include <cstring>

#include "engine/core/errors.h"
#include "engine/core/prefs.h"
#include "engine/core/reflect.h"
#include "engine/data/json_file.h"
#include "engine/data/loader.h"
#include "engine/physics/rigidbody.h"

namespace app {

using json = nlohmann::json;

// ---- state hash ----------------------------------------------------------------------------

namespace {
// A running 64-bit hash: each byte is mixed in by xor and then a multiplication that wraps around.
// The result depends on the order of the bytes, and changing either constant makes the hashes in
// existing recordings mismatch.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    // The length goes in first, so "ab" followed by "c" does not hash like "a" followed by "bc".
    void Str(std::string_view s) {
        uint64_t n = s.size();
        Bytes(&n, sizeof n);
        Bytes(s.data(), s.size());
    }
    void F(float f) {
        if (f == 0) f = 0;           // -0 and +0 are the same state
        if (std::isnan(f)) f = NAN;  // one NaN
        uint32_t u;
        // Hashes the exact bits, so even the smallest difference between two floats shows.
        std::memcpy(&u, &f, sizeof u);
        Bytes(&u, sizeof u);
    }
    void V(wt::Vec3 v) {
        F(v.x);
        F(v.y);
        F(v.z);
    }
};

// Hashes an object, its components and then its children, depth first. Names, order and values all
// count, so two siblings that swap places change the result.
void HashObject(Fnv& h, wt::GameObject* g) {
    h.Str(g->name());
    // An active object adds one byte and an inactive one adds none; the enabled flag of components
    // works the same way.
    h.Bytes("\x01", g->activeSelf() ? 1 : 0);
    wt::Transform* t = g->transform();
    h.V(t->localPosition());
    wt::Quat q = t->localRotation();
    h.F(q.x);
    h.F(q.y);
    h.F(q.z);
    h.F(q.w);
    h.V(t->localScale());
    for (auto& c : g->components()) {
        h.Str(c->Type().name);
        h.Bytes("\x02", c->enabled() ? 1 : 0);
        for (const wt::FieldInfo* f : c->Type().AllFields()) {
            // The name goes in even when the field cannot be read as a value.
            h.Str(f->name);
            if (auto v = wt::data::ReadField(c.get(), f->name)) h.Str(*v);
        }
        if (auto* rb = dynamic_cast<wt::Rigidbody*>(c.get())) {
            h.V(rb->velocity());
            h.V(rb->angularVelocity());
        }
    }
    for (auto& ch : g->children()) HashObject(h, ch.get());
}
}  // namespace

// Covers the frame count, all loaded scenes, the objects kept across scene loads and the
// preferences. Because the frame count is included, two runs match only after equally many frames.
uint64_t StateHash(wt::Engine& engine) {
    Fnv h;
    uint64_t frame = engine.time().frameCount;
    h.Bytes(&frame, sizeof frame);
    auto scene = [&](wt::Scene* s) {
        // The scene for kept objects may not exist.
        if (!s) return;
        h.Str(s->name);
        for (auto& r : s->roots) HashObject(h, r.get());
    };
    for (auto& s : engine.scenes()) scene(s.get());
    scene(engine.dontDestroyScene());
    for (auto& [k, v] : engine.prefs().All()) {
        h.Str(k);
        h.Str(v);
    }
    return h.h;
}

std::string HashText(uint64_t h) {
    // Sixteen hex digits and the terminator. The zero padding fixes the width, so 255 becomes
    // 00000000000000ff and hashes can be compared as text.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// ---- input as JSON -------------------------------------------------------------------------

json FedToJson(const wt::InputState::Fed& f) {
    // Writes most optional parts only when they hold something, which keeps the lines short;
    // FedFromJson fills in the same defaults for what is absent.
    json j = json::object();
    auto keys = [](const std::map<std::string, bool, std::less<>>& m) {
        json a = json::array();
        // Only entries that are true are listed, so a released key is simply missing from the
        // line.
        for (auto& [k, v] : m)
            if (v) a.push_back(k);
        return a;
    };
    j["keys"] = keys(f.keys);
    if (!f.pendingDown.empty()) j["down"] = keys(f.pendingDown);
    if (!f.pendingUp.empty()) j["up"] = keys(f.pendingUp);
    json m = json::array();
    // Packs three flags per button: 1 for held, 2 for just pressed, 4 for just released. A button
    // that went down this frame and is still held gives 1 + 2 = 3.
    for (int b = 0; b < 3; ++b)
        m.push_back((f.mouseDown[b] ? 1 : 0) | (f.mouseEdgeDown[b] ? 2 : 0) | (f.mouseEdgeUp[b] ? 4 : 0));
    j["mouse"] = {f.mouse.x, f.mouse.y, m};
    if (f.scroll != 0) j["scroll"] = f.scroll;
    json axes = json::object();
    for (auto& [axis, sources] : f.axes)
        for (auto& [src, v] : sources) axes[axis][src] = v;
    j["axes"] = axes;
    if (!f.touches.empty()) {
        json t = json::array();
        for (auto& x : f.touches) t.push_back({x.fingerId, x.position.x, x.position.y, static_cast<int>(x.phase)});
        j["touches"] = t;
    }
    if (f.hasAccelerometer) j["accel"] = {f.acceleration.x, f.acceleration.y, f.acceleration.z};
    if (!f.keyboardAxes) j["keyboardAxes"] = false;
    return j;
}

// The reverse of FedToJson. Keys, mouse and axes are required, and a missing or mistyped one
// throws a JSON exception, which Replay::Load reports with the line number.
wt::InputState::Fed FedFromJson(const json& j) {
    wt::InputState::Fed f;
    // Numbers a float cannot hold are a damaged file, not a value.
    auto num = [](const json& v) {
        double x = v.get<double>();
        if (!(std::fabs(x) <= 1e30)) throw json::other_error::create(501, "number out of range", nullptr);
        return static_cast<float>(x);
    };
    for (auto& k : j.at("keys")) f.keys[k.get<std::string>()] = true;
    if (j.contains("down"))
        for (auto& k : j["down"]) f.pendingDown[k.get<std::string>()] = true;
    if (j.contains("up"))
        for (auto& k : j["up"]) f.pendingUp[k.get<std::string>()] = true;
    const json& m = j.at("mouse");
    f.mouse = {num(m.at(0)), num(m.at(1))};
    for (int b = 0; b < 3; ++b) {
        int bits = m.at(2).at(b).get<int>();
        f.mouseDown[b] = bits & 1;
        f.mouseEdgeDown[b] = bits & 2;
        f.mouseEdgeUp[b] = bits & 4;
    }
    f.scroll = j.contains("scroll") ? num(j["scroll"]) : 0.0f;
    for (auto& [axis, sources] : j.at("axes").items())
        for (auto& [src, v] : sources.items()) f.axes[axis][src] = num(v);
    if (j.contains("touches"))
        for (auto& t : j["touches"]) {
            wt::Touch x;
            x.fingerId = t.at(0).get<int>();
            x.position = {num(t.at(1)), num(t.at(2))};
            int phase = t.at(3).get<int>();
            // Checked before the cast, so that no number outside the phases 0 to 4 becomes an enum
            // value.
            if (phase < 0 || phase > 4) throw json::other_error::create(501, "bad touch phase", nullptr);
            x.phase = static_cast<wt::Touch::Phase>(phase);
            f.touches.push_back(x);
        }
    if (j.contains("accel")) {
        f.hasAccelerometer = true;
        f.acceleration = {num(j["accel"].at(0)), num(j["accel"].at(1)), num(j["accel"].at(2))};
    }
    f.keyboardAxes = j.value("keyboardAxes", true);
    return f;
}

// ---- recording -----------------------------------------------------------------------------

Recorder::Recorder(const std::string& path, const json& header)
    : path_(path), out_(path, std::ios::binary | std::ios::trunc), frameTime_(header.value("frameTime", 1.0f / 60)) {
    // Reported at once, so a bad path stops the run before anything is played.
    if (!out_) throw wt::DataError(path, "", std::string("cannot write the recording: ") + std::strerror(errno));
    Line(header);
}

void Recorder::Line(const json& j) {
    // Without indentation dump writes no line breaks, and those inside strings are escaped, so one
    // object is always one line. Text that is not valid UTF-8 gets replacement characters, where
    // the default would throw.
    out_ << j.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
}

void Recorder::Action(uint64_t frame, const json& step) { Line({{"f", frame}, {"step", step}}); }

// Must be called once before each step with that frame's number. Input is written only when it
// differs from the last written state, so holding a key for 100 frames does not repeat it by
// itself.
void Recorder::BeforeStep(uint64_t frame, float dt, const wt::InputState& in) {
    wt::InputState::Fed f = in.fed();
    if (!last_ || !(*last_ == f)) {
        Line({{"f", frame}, {"input", FedToJson(f)}});
        last_ = std::move(f);
    }
    // A desktop run mostly has frames of uneven length, each of which gets a line here; playback
    // needs the exact value to reach the same state.
    if (dt != frameTime_) Line({{"f", frame}, {"dt", dt}});
}

// Writes the end line, without which Replay::Load refuses the file.
void Recorder::Finish(uint64_t frames, uint64_t hash) {
    Line({{"end", frames}, {"hash", HashText(hash)}});
    out_.flush();
}

// ---- playing back --------------------------------------------------------------------------

Replay Replay::Load(const std::string& path) {
    // Reads the whole file at once, up to 512 MiB; the line views below point into this text.
    std::string text = wt::data::ReadDataFile(path, 512u << 20);
    Replay r;
    size_t pos = 0;
    int line = 0;
    bool ended = false;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // The last line may lack its line break.
        if (nl == std::string::npos) nl = text.size();
        std::string_view l(text.data() + pos, nl - pos);
        pos = nl + 1;
        // Empty lines are counted before they are skipped, so the numbers in error messages match
        // the file.
        ++line;
        if (l.empty()) continue;
        std::string where = "line " + std::to_string(line);
        json j;
        try {
            j = wt::data::ParseJson(l, path);
        } catch (const wt::DataError& e) {
            throw wt::DataError(path, where, e.reason());
        }
        try {
            // The header must be on the first line, because its default frame time applies to the
            // whole run.
            if (line == 1) {
                if (!j.is_object() || j.value("replay", 0) != 1)
                    throw wt::DataError(path, where, "not a wrecktown recording (first line {\"replay\": 1, ...})");
                r.header = j;
                double ft = j.value("frameTime", 1.0 / 60);
                if (!(ft > 0 && ft <= 1)) throw wt::DataError(path, where, "frame time out of range");
                r.frameTime = static_cast<float>(ft);
                continue;
            }
            if (ended) throw wt::DataError(path, where, "lines after the end");
            if (j.contains("end")) {
                r.frames = j["end"].get<uint64_t>();
                // Keeps a damaged count from starting a run that practically never ends.
                if (r.frames > 100000000ull) throw wt::DataError(path, where, "too many frames");
                if (j.contains("hash")) r.recordedHash = j["hash"].get<std::string>();
                ended = true;
                continue;
            }
            uint64_t f = j.at("f").get<uint64_t>();
            // Several lines may name one frame and are gathered in a single entry: steps add up in
            // file order, while a later input or dt replaces an earlier one.
            Frame& fr = r.byFrame[f];
            if (j.contains("input")) fr.input = FedFromJson(j["input"]);
            else if (j.contains("dt")) {
                double dt = j["dt"].get<double>();
                if (!(dt >= 0 && dt <= 1)) throw wt::DataError(path, where, "frame time out of range");
                fr.dt = static_cast<float>(dt);
            } else if (j.contains("step")) fr.steps.push_back(j["step"]);
            else throw wt::DataError(path, where, "expected input, dt or step");
        } catch (const json::exception& e) {
            throw wt::DataError(path, where, std::string("bad recording line: ") + e.what());
        }
    }
    if (r.header.is_null()) throw wt::DataError(path, "", "empty recording");
    if (!ended) throw wt::DataError(path, "", "the recording has no end line (the recorded run did not finish)");
    return r;
}

}  // namespace app
