/*
 * Builds GameObject trees from JSON scene and template files, and reads or writes single component
 * fields as JSON text. A build has two passes: the first creates objects and components and
 * records them by id and path, the second fills in fields, resolves references and runs
 * validators. Each template placed on the way gets a builder of its own, while one shared context
 * limits nesting and the number of objects. Parsed templates stay in a cache until ClearCaches.
 * The engine reaches the scene and template builders through callbacks installed during static
 * initialisation.
 */
#include "engine/data/loader.h"

#include <filesystem>
#include <fstream>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/data/json_file.h"

namespace wt::data {

namespace fs = std::filesystem;
using json = nlohmann::json;

// ---- assets ------------------------------------------------------------------------------

namespace assets {
namespace {
// A function-local static is created on first use, so kinds can be registered from other static
// initialisers in whatever order they run. The transparent comparator lets a string_view be looked
// up without making a string.
std::map<std::string, std::function<bool(std::string_view)>, std::less<>>& Kinds() {
    static std::map<std::string, std::function<bool(std::string_view)>, std::less<>> k;
    return k;
}
}  // namespace
// Registering a kind again replaces its earlier check.
void RegisterKind(std::string kind, std::function<bool(std::string_view)> exists) {
    Kinds()[std::move(kind)] = std::move(exists);
}
bool KindKnown(std::string_view kind) { return Kinds().count(kind) > 0; }
// An unregistered kind and a kind registered with an empty callback both count as not existing.
bool Exists(std::string_view kind, std::string_view name) {
    auto it = Kinds().find(kind);
    return it != Kinds().end() && it->second && it->second(name);
}
}  // namespace assets

// ---- files -------------------------------------------------------------------------------

namespace {

json ParseFile(const std::string& path) { return ReadJsonFile(path); }

std::string TemplatePath(const std::string& name) {
    return (fs::path(Engine::Get().assetsDir()) / "templates" / (name + ".json")).string();
}

// Keyed by the template's file path, so engines on different asset folders (tests) never see
// each other's templates.
struct TemplateCache {
    // Documents are shared and const: a build holds its own pointer, so clearing the cache in the
    // middle of one does not free the JSON it is reading.
    std::map<std::string, std::shared_ptr<const json>> parsed;
    // Paths of templates that CheckTemplate has built once without an error.
    std::set<std::string> validated;
};
TemplateCache& Cache() {
    static TemplateCache c;
    return c;
}

std::shared_ptr<const json> LoadTemplateJson(const std::string& name) {
    auto& c = Cache();
    std::string path = TemplatePath(name);
    std::error_code ec;
    // Checked before the file system is touched, and the message carries only the first 40
    // characters of the name.
    if (name.size() > 200) throw DataError(name.substr(0, 40) + "...", "", "template name too long");
    auto it = c.parsed.find(path);
    if (it != c.parsed.end()) return it->second;
    // A name containing a slash is reported as not found, so a template has to lie directly in the
    // templates folder.
    if (name.empty() || name.find('/') != std::string::npos || !fs::exists(path, ec))
        throw DataError(path, "", "template file not found");
    auto j = std::make_shared<const json>(ParseFile(path));
    // Stored only after parsing succeeded, so a broken file is read again on the next request.
    c.parsed[path] = j;
    return j;
}

const char* KindName(json::value_t t) {
    switch (t) {
        case json::value_t::null: return "null";
        case json::value_t::object: return "an object";
        case json::value_t::array: return "an array";
        case json::value_t::string: return "a string";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "an integer";
        case json::value_t::number_float: return "a number";
        default: return "something else";
    }
}

// ---- building ----------------------------------------------------------------------------

struct PendingRef {
    const TypeDesc* desc;
    // Address of the field inside its component. It has to stay valid until ResolveRef writes
    // through it, which is why lists get their final size before their elements are read.
    void* field;
    json value;
    std::string jsonPath;
};

struct PendingComponent {
    Component* comp;
    // Points into the parsed document, which must therefore outlive AssignFields.
    const json* entry;
    std::string jsonPath;
};

// Limits of one build (a scene with everything it places, or one template): templates that nest
// copies of each other grow exponentially, so the count of objects is capped, not just the depth.
constexpr size_t kMaxObjectsPerBuild = 100000;
// Compared with the stack before a name is added, so 16 templates may be open at once and the 17th
// is refused.
constexpr size_t kMaxTemplateNesting = 16;

// Shared by a file's builder and the builders of the templates it places.
struct BuildContext {
    std::set<std::string> stack;  // templates being built (a template may not include itself)
    // Counts objects across the whole build, including those that CheckTemplate builds and throws
    // away.
    size_t objects = 0;
};

// Integer JSON values as a wide signed number (nothing when not an integer or out of any range).
std::optional<long long> WideInt(const json& v) {
    // Unsigned values come first because the library's is_number_integer is true for them too.
    // Without the range check, 18446744073709551615 would turn into -1.
    if (v.is_number_unsigned()) {
        auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
        return static_cast<long long>(u);
    }
    if (v.is_number_integer()) return v.get<long long>();
    return std::nullopt;
}

// Builds the objects of one file. Call BuildObject for each root first and AssignFields once after
// that. The id and path tables belong to this builder alone, so a reference cannot reach into
// another file or into a placed template.
class Builder {
public:
    Builder(std::string file, bool isTemplate, BuildContext* ctx)
        : file_(std::move(file)), isTemplate_(isTemplate), ctx_(ctx) {}

    [[noreturn]] void Fail(const std::string& path, const std::string& reason) const {
        // A template's own entry is the root of its file: its keys have no leading dot.
        throw DataError(file_, !path.empty() && path[0] == '.' ? path.substr(1) : path, reason);
    }

    // Creates an object with its components and, recursively, its children; component fields are
    // only queued in pending_. jp is the place in the JSON, used for messages, while objPath is
    // the slash-separated chain of names by which references find the object.
    std::unique_ptr<GameObject> BuildObject(const json& e, const std::string& jp,
                                            const std::string& objPath) {
        if (!e.is_object()) Fail(jp, std::string("expected an object entry, found ") + KindName(e.type()));
        static const std::set<std::string> keys = {"name", "tag", "layer", "active", "id",
                                                   "transform", "components", "children", "template"};
        // Unknown keys are refused before anything is created, so a misspelt key is an error
        // instead of a setting that has no effect.
        for (auto& [k, v] : e.items())
            if (!keys.count(k)) Fail(jp + "." + k, "unknown key \"" + k + "\" in an object entry");

        if (++ctx_->objects > kMaxObjectsPerBuild)
            Fail(jp, "more than " + std::to_string(kMaxObjectsPerBuild) +
                         " objects (templates placing copies of each other?)");
        std::unique_ptr<GameObject> g;
        // The template is built before the other keys are read, so a name, tag, layer, active flag
        // or transform in this entry overrides what the template set. Keys that are absent leave
        // the template's values alone.
        if (e.contains("template")) {
            const json& t = e["template"];
            if (!t.is_string() || t.get<std::string>().rfind("template:", 0) != 0)
                Fail(jp + ".template", "expected \"template:Name\"");
            // Skips the nine characters of "template:", so "template:Orc" gives "Orc".
            std::string name = t.get<std::string>().substr(9);
            g = BuildTemplateInto(name, jp + ".template");
        } else {
            g = std::make_unique<GameObject>("GameObject");
        }
        if (e.contains("name")) {
            if (!e["name"].is_string()) Fail(jp + ".name", "expected a string");
            g->SetName(e["name"].get<std::string>());
        }
        const std::string& myPath = objPath;
        if (e.contains("tag")) {
            if (!e["tag"].is_string()) Fail(jp + ".tag", "expected a string");
            g->SetTag(e["tag"].get<std::string>());
        }
        if (e.contains("layer")) {
            if (!e["layer"].is_number_integer()) Fail(jp + ".layer", "expected an integer 0..31");
            auto l = WideInt(e["layer"]);
            // An unsigned number too big for a long long comes back empty from WideInt and gets
            // the same message as 32 or -1.
            if (!l || *l < 0 || *l > 31) Fail(jp + ".layer", "layer must be 0..31");
            g->SetLayer(static_cast<int>(*l));
        }
        if (e.contains("active")) {
            if (!e["active"].is_boolean()) Fail(jp + ".active", "expected a boolean");
            g->SetActive(e["active"].get<bool>());
        }
        if (e.contains("transform")) ReadTransform(*g, e["transform"], jp + ".transform");
        if (e.contains("id")) {
            if (!e["id"].is_string()) Fail(jp + ".id", "expected a string");
            std::string id = e["id"].get<std::string>();
            // Ids have to be unique within a file. Ids inside a placed template are kept by that
            // template's builder and do not clash with these.
            if (ids_.count(id)) Fail(jp + ".id", "duplicate id \"" + id + "\"");
            ids_[id] = g.get();
        }
        // The first object at a path keeps it. Of two siblings named "Orc", the path finds the
        // earlier one, and the later one can be referenced by its id.
        if (!paths_.count(myPath)) paths_[myPath] = g.get();

        // Components and children listed here are added to those a template has already brought
        // along.
        if (e.contains("components")) {
            const json& cs = e["components"];
            if (!cs.is_array()) Fail(jp + ".components", "expected an array");
            for (size_t i = 0; i < cs.size(); ++i) {
                std::string cp = jp + ".components[" + std::to_string(i) + "]";
                const json& c = cs[i];
                if (!c.is_object()) Fail(cp, "expected a component object");
                if (!c.contains("type") || !c["type"].is_string()) Fail(cp + ".type", "missing component type");
                std::string type = c["type"].get<std::string>();
                const TypeInfo* ti = types::Find(type);
                if (!ti) Fail(cp + ".type", "unknown component type \"" + type + "\"");
                // A type can be registered without a factory, in which case it is known but cannot
                // be placed from a file.
                if (!ti->create) Fail(cp + ".type", "component type \"" + type + "\" cannot be created");
                auto comp = ti->create();
                // Taken before the move, since comp is empty afterwards and the second pass still
                // needs the component.
                Component* raw = comp.get();
                g->AddComponentPtr(std::move(comp));
                pending_.push_back({raw, &c, cp});
            }
        }
        if (e.contains("children")) {
            const json& ch = e["children"];
            if (!ch.is_array()) Fail(jp + ".children", "expected an array");
            for (size_t i = 0; i < ch.size(); ++i) {
                // Works out the child's name ahead of building it, because the path is needed
                // first. A name that is not a string falls back to "GameObject" here and is then
                // rejected inside BuildObject.
                std::string name = ch[i].is_object() && ch[i].contains("name") && ch[i]["name"].is_string()
                                       ? ch[i]["name"].get<std::string>()
                                       : std::string("GameObject");
                // A child "Gun" of "Ship" becomes "Ship/Gun". A template's root has the empty
                // path, so its direct child is just "Gun".
                std::string childPath = myPath.empty() ? name : myPath + "/" + name;
                auto c = BuildObject(ch[i], jp + ".children[" + std::to_string(i) + "]", childPath);
                g->AdoptChild(std::move(c));
            }
        }
        return g;
    }

    // Second pass: field values, once every object of the file exists.
    void AssignFields() {
        // ReadValue may add to refs_ but not to pending_, since templates checked along the way
        // queue their components in builders of their own. That keeps this iteration valid.
        for (auto& p : pending_) {
            const json& c = *p.entry;
            for (auto& [k, v] : c.items()) {
                if (k == "type") continue;
                // Handled ahead of the field lookup because it is a state of the component itself
                // and not a described field.
                if (k == "enabled") {
                    if (!v.is_boolean()) Fail(p.jsonPath + ".enabled", "expected a boolean");
                    p.comp->SetEnabledRaw(v.get<bool>());
                    continue;
                }
                const FieldInfo* f = p.comp->Type().FindField(k);
                if (!f)
                    Fail(p.jsonPath + "." + k,
                         "unknown field \"" + k + "\" of component " + p.comp->Type().name);
                // Hands the asset kind this field demands to ReadValue, which also applies it to
                // the elements of a list. It is reset afterwards so that it cannot affect the next
                // field.
                assetKind_ = f->assetKind;
                ReadValue(f->type, f->Get(static_cast<void*>(p.comp)), v, p.jsonPath + "." + k);
                assetKind_ = nullptr;
            }
        }
        for (auto& r : refs_) ResolveRef(r);
        // Validators run last and so see all fields filled in and all references resolved. They
        // are taken from the component's own type and then from each base type; an empty string
        // means the check passed.
        for (auto& p : pending_)
            for (const TypeInfo* t = &p.comp->Type(); t; t = t->base)
                for (auto& check : t->validators)
                    if (std::string why = check(p.comp); !why.empty())
                        Fail(p.jsonPath, p.comp->Type().name + " is unusable: " + why);
    }

    // Templates may nest other templates; references stay inside each file.
    std::unique_ptr<GameObject> BuildTemplateInto(const std::string& name, const std::string& jp) {
        // The stack holds just the templates that are open at this moment. A containing B
        // containing A is refused, while A placing B twice is fine because B is removed after the
        // first copy.
        if (ctx_->stack.count(name)) Fail(jp, "template \"" + name + "\" includes itself");
        if (ctx_->stack.size() >= kMaxTemplateNesting)
            Fail(jp, "templates nested more than " + std::to_string(kMaxTemplateNesting) + " deep");
        std::shared_ptr<const json> j;
        try {
            // The shared pointer keeps the document alive until the sub-builder is finished with
            // its pending entries.
            j = LoadTemplateJson(name);
        } catch (const DataError& e) {
            Fail(jp, std::string("template \"") + name + "\": " + e.what());
        }
        ctx_->stack.insert(name);
        std::unique_ptr<GameObject> g;
        try {
            // The new builder has fresh id and path tables but shares the context, so nesting and
            // object count carry on from the outer file.
            Builder sub(TemplatePath(name), true, ctx_);
            // The root gets the empty path, which is what "." stands for in a reference inside a
            // template.
            g = sub.BuildObject(*j, "", "");
            // The template is completed here, references and validators included, before the entry
            // that places it applies its overrides.
            sub.AssignFields();
        } catch (const DataError& e) {
            // The name must come off the stack on failure as well, or a later use within the same
            // context would be reported as including itself.
            ctx_->stack.erase(name);
            // The file that placed the template is named first: that is where the player looks.
            if (jp.empty()) throw;
            // Each level adds its own prefix, so an error deep inside nested templates lists the
            // chain of files leading to it.
            Fail(jp, std::string("in template \"") + name + "\": " + e.what());
        }
        ctx_->stack.erase(name);
        return g;
    }

private:
    // Values go through the same ReadValue as component fields and get the same checks and
    // messages. Parts that are not mentioned keep what the object already has.
    void ReadTransform(GameObject& g, const json& t, const std::string& jp) {
        if (!t.is_object()) Fail(jp, "expected an object");
        for (auto& [k, v] : t.items()) {
            std::string p = jp + "." + k;
            if (k == "position") {
                Vec3 x;
                ReadValue(DescOf<Vec3>(), &x, v, p);
                g.transform()->SetLocalPosition(x);
            } else if (k == "rotation") {
                Quat q;
                ReadValue(DescOf<Quat>(), &q, v, p);
                g.transform()->SetLocalRotation(q);
            } else if (k == "scale") {
                Vec3 x;
                ReadValue(DescOf<Vec3>(), &x, v, p);
                g.transform()->SetLocalScale(x);
            } else {
                Fail(p, "unknown key \"" + k + "\" in a transform");
            }
        }
    }

    // Writes only as many floats as the array holds, so out needs room for maxN and the caller
    // must preset the optional ones.
    void Numbers(const json& v, const std::string& jp, size_t minN, size_t maxN, float* out) {
        if (!v.is_array() || v.size() < minN || v.size() > maxN)
            Fail(jp, "expected an array of " + std::to_string(minN) +
                         (minN == maxN ? "" : " to " + std::to_string(maxN)) + " numbers");
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number()) Fail(jp + "[" + std::to_string(i) + "]", "expected a number");
            out[i] = ToFloat(v[i], jp + "[" + std::to_string(i) + "]");
        }
    }

    // Converts one JSON value into the field at dst, which must be a live value of the type that d
    // describes. Lists and records recurse with a longer jp, so a failure names the exact element.
    // References are checked for shape here and resolved later.
    void ReadValue(const TypeDesc* d, void* dst, const json& v, const std::string& jp) {
        auto expect = [&](bool ok, const char* what) {
            if (!ok) Fail(jp, std::string("expected ") + what + ", found " + KindName(v.type()));
        };
        switch (d->kind) {
            case FieldKind::Bool:
                expect(v.is_boolean(), "a boolean");
                *static_cast<bool*>(dst) = v.get<bool>();
                break;
            case FieldKind::Int: {
                // A float without a fractional part is accepted: 3.0 is stored as 3, while 3.5 is
                // refused.
                bool integral = v.is_number_integer() ||
                                (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>());
                expect(integral, "an integer");
                double x = v.get<double>();
                // Tested as a double, which holds each 32-bit integer exactly, and before the
                // cast, which is undefined for values outside the range of int.
                if (x < -2147483648.0 || x > 2147483647.0) Fail(jp, "integer out of range");
                *static_cast<int*>(dst) = static_cast<int>(x);
                break;
            }
            case FieldKind::Float:
                expect(v.is_number(), "a number");
                *static_cast<float*>(dst) = ToFloat(v, jp);
                break;
            case FieldKind::String:
                expect(v.is_string(), "a string");
                *static_cast<std::string*>(dst) = v.get<std::string>();
                break;
            case FieldKind::Vec2: {
                float f[2] = {};
                Numbers(v, jp, 2, 2, f);
                *static_cast<Vec2*>(dst) = {f[0], f[1]};
                break;
            }
            case FieldKind::Vec3: {
                float f[3] = {};
                Numbers(v, jp, 3, 3, f);
                *static_cast<Vec3*>(dst) = {f[0], f[1], f[2]};
                break;
            }
            case FieldKind::Vec4: {
                float f[4] = {};
                Numbers(v, jp, 4, 4, f);
                *static_cast<Vec4*>(dst) = {f[0], f[1], f[2], f[3]};
                break;
            }
            case FieldKind::Color: {
                if (v.is_string()) {
                    std::string s = v.get<std::string>();
                    // Seven characters are "#" with three hex pairs, nine add a pair for alpha.
                    // Since all the digits are checked here, stoi below cannot throw.
                    if ((s.size() != 7 && s.size() != 9) || s[0] != '#' ||
                        s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
                        Fail(jp, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
                    // Turns the pair starting at i into 0..1. For "#FF8000" the pairs at 1, 3 and
                    // 5 give 1.0, about 0.502 and 0.0, and alpha stays at 1.0.
                    auto hex = [&](size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16) / 255.0f; };
                    *static_cast<Color*>(dst) = {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
                } else {
                    // Preset to 1 so that an array of three numbers leaves the colour opaque.
                    float f[4] = {1, 1, 1, 1};
                    Numbers(v, jp, 3, 4, f);
                    *static_cast<Color*>(dst) = {f[0], f[1], f[2], f[3]};
                }
                break;
            }
            case FieldKind::Rotation: {
                float f[3] = {};
                Numbers(v, jp, 3, 3, f);
                *static_cast<Quat*>(dst) = Quat::Euler(f[0], f[1], f[2]);
                break;
            }
            case FieldKind::Enum: {
                // An enum is stored as an int that is the position of its name in names, so the
                // order of that list defines the values. The file may give either the name or the
                // number.
                const EnumInfo* e = d->enumInfo;
                if (v.is_string()) {
                    std::string s = v.get<std::string>();
                    for (size_t i = 0; i < e->names.size(); ++i)
                        if (e->names[i] == s) {
                            *static_cast<int*>(dst) = static_cast<int>(i);
                            return;
                        }
                    std::string all;
                    for (auto& n : e->names) all += (all.empty() ? "" : ", ") + n;
                    // Fail does not return, so a string never gets as far as the number check
                    // below.
                    Fail(jp, "\"" + s + "\" is not a " + e->name + " (one of: " + all + ")");
                }
                expect(v.is_number_integer(), "an enum name");
                auto i = WideInt(v);
                if (!i || *i < 0 || *i >= static_cast<long long>(e->names.size())) Fail(jp, "enum value out of range");
                *static_cast<int*>(dst) = static_cast<int>(*i);
                break;
            }
            case FieldKind::List: {
                expect(v.is_array(), "an array");
                // The whole list is sized before an element is addressed. Growing it element by
                // element could move earlier ones and leave pending references pointing at old
                // storage.
                d->list.resize(dst, v.size());
                const TypeDesc* el = d->element();
                for (size_t i = 0; i < v.size(); ++i)
                    ReadValue(el, d->list.at(dst, i), v[i], jp + "[" + std::to_string(i) + "]");
                break;
            }
            case FieldKind::Record: {
                expect(v.is_object(), "an object");
                const RecordInfo* r = d->record();
                for (auto& [k, x] : v.items()) {
                    const FieldInfo* f = r->Find(k);
                    if (!f) Fail(jp + "." + k, "unknown field \"" + k + "\" of " + r->name);
                    // A record's field brings its own asset kind. The outer one is saved and put
                    // back so that the fields around the record are still checked against theirs.
                    const char* outer = assetKind_;
                    assetKind_ = f->assetKind;
                    ReadValue(f->type, f->Get(dst), x, jp + "." + k);
                    assetKind_ = outer;
                }
                break;
            }
            case FieldKind::ObjectRef:
            case FieldKind::TransformRef:
            case FieldKind::ComponentRef:
                // Null needs no lookup, so the reference is cleared at once and nothing is queued.
                if (v.is_null()) {
                    d->ref.clear(dst);
                    break;
                }
                expect(v.is_object() && v.contains("object") && v["object"].is_string(),
                       "a reference {\"object\": \"path\" | \"#id\"}");
                for (auto& [k, x] : v.items())
                    if (k != "object" && k != "component") Fail(jp + "." + k, "unknown key in a reference");
                // The target may belong to an object or component whose fields are yet to be read,
                // so only the request is stored, together with a copy of its JSON.
                refs_.push_back({d, dst, v, jp});
                break;
            case FieldKind::Template: {
                // Null and the empty string both mean that no template is set.
                if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
                    *static_cast<TemplateRef*>(dst) = {};
                    break;
                }
                expect(v.is_string() && v.get<std::string>().rfind("template:", 0) == 0, "\"template:Name\"");
                std::string name = v.get<std::string>().substr(9);
                // Runs before the name is stored, so a template that cannot be built is reported
                // at the field that names it and not when it is first spawned.
                CheckTemplate(name, jp);
                *static_cast<TemplateRef*>(dst) = {name};
                break;
            }
            case FieldKind::Asset: {
                if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
                    *static_cast<AssetRef*>(dst) = {};
                    break;
                }
                expect(v.is_string() && v.get<std::string>().rfind("asset:", 0) == 0, "\"asset:kind/name\"");
                std::string s = v.get<std::string>().substr(6);
                // Only the first slash separates. "asset:texture/ui/icon" gives the kind "texture"
                // and the name "ui/icon"; an empty kind or an empty name is refused.
                size_t slash = s.find('/');
                if (slash == std::string::npos || slash == 0 || slash + 1 == s.size())
                    Fail(jp, "expected \"asset:kind/name\"");
                std::string kind = s.substr(0, slash), name = s.substr(slash + 1);
                if (!assets::KindKnown(kind)) Fail(jp, "unknown asset kind \"" + kind + "\"");
                // A null assetKind_ means that the field takes an asset of whatever registered
                // kind.
                if (assetKind_ && kind != assetKind_)
                    Fail(jp, std::string("expected a \"") + assetKind_ + "\" asset here, found \"" + kind + "/" + name + "\"");
                if (!assets::Exists(kind, name)) Fail(jp, "missing asset \"" + kind + "/" + name + "\"");
                *static_cast<AssetRef*>(dst) = {kind, name};
                break;
            }
        }
    }

    void CheckTemplate(const std::string& name, const std::string& jp) {
        auto& c = Cache();
        // A template still being built is skipped, so a template may hold a field that names
        // itself: the field stores just the name and places no copy. Without this test such a
        // field would be reported as an inclusion of itself.
        if (c.validated.count(TemplatePath(name)) || ctx_->stack.count(name)) return;
        // Build it once, throw the objects away: a bad template fails the file that names it.
        auto g = BuildTemplateInto(name, jp);
        (void)g;
        // Reached only when the build succeeded; a template that failed is checked again the next
        // time it is named.
        c.validated.insert(TemplatePath(name));
    }

    // Finds an object of this file, either by "#id" or by its path of names. It fails instead of
    // returning null, so callers can use the result directly.
    GameObject* Lookup(const std::string& ref, const std::string& jp) {
        if (!ref.empty() && ref[0] == '#') {
            auto it = ids_.find(ref.substr(1));
            if (it == ids_.end()) Fail(jp, "dangling reference: no object with id \"" + ref.substr(1) + "\"");
            return it->second;
        }
        std::string key = ref;
        // A template's root is recorded under the empty path, so "." is mapped to that. In a scene
        // "." gets no such treatment.
        if (isTemplate_ && key == ".") key.clear();
        auto it = paths_.find(key);
        if (it == paths_.end()) Fail(jp, "dangling reference: no object at \"" + ref + "\"");
        return it->second;
    }

    // Turns a queued reference into a pointer. ReadValue has already made sure that "object"
    // exists and is a string.
    void ResolveRef(PendingRef& r) {
        GameObject* g = Lookup(r.value["object"].get<std::string>(), r.jsonPath + ".object");
        Object* target = g;
        if (r.desc->kind == FieldKind::TransformRef) target = g->transform();
        if (r.desc->kind == FieldKind::ComponentRef) {
            // Without a component name in the file, the name of the field's own target type is
            // used for the first lookup.
            std::string want = r.value.contains("component") && r.value["component"].is_string()
                                   ? r.value["component"].get<std::string>()
                                   : std::string(r.desc->ref.targetName());
            const bool named = r.value.contains("component") && r.value["component"].is_string();
            const TypeInfo* ti = types::Find(want);
            if (named && !ti) Fail(r.jsonPath + ".component", "unknown component type \"" + want + "\"");
            Component* c = nullptr;
            if (ti) c = g->GetComponentByType(*ti);
            if (!c && named) Fail(r.jsonPath, "dangling reference: " + PathOrName(g) + " has no component " + want);
            // The lookup by type name found nothing and the file named no component, so the
            // object's components are offered to the field in turn. The first one that set accepts
            // is taken.
            if (!c) {
                // The field's own type decides when no component name is given.
                for (auto& comp : g->components())
                    if (r.desc->ref.set(r.field, comp.get())) return;
                Fail(r.jsonPath, "dangling reference: " + PathOrName(g) + " has no component " + want);
            }
            target = c;
        }
        // set returns false when the target does not fit the field, for instance when the named
        // component exists but is of another type than the field wants.
        if (!r.desc->ref.set(r.field, target))
            Fail(r.jsonPath, std::string("reference of the wrong kind: expected ") + r.desc->ref.targetName());
    }

    static std::string PathOrName(GameObject* g) { return "\"" + g->name() + "\""; }

    // A float field holds what a float can; a bigger number is a mistake, not infinity.
    float ToFloat(const json& v, const std::string& jp) const {
        double x = v.get<double>();
        // Written as a negated comparison so that NaN, for which comparisons are false, is refused
        // too. 1e39 fails because the largest float is about 3.4e38.
        if (!(std::fabs(x) <= static_cast<double>(std::numeric_limits<float>::max())))
            Fail(jp, "number out of range");
        return static_cast<float>(x);
    }

    std::string file_;
    bool isTemplate_;
    BuildContext* ctx_;
    // Asset kind demanded by the field being read, or null when there is no such demand.
    // AssignFields and the record case of ReadValue set it.
    const char* assetKind_ = nullptr;
    std::unordered_map<std::string, GameObject*> ids_;
    // These tables do not own the objects; the unique_ptr returned by BuildObject does, and it
    // must outlive the second pass.
    std::unordered_map<std::string, GameObject*> paths_;
    std::vector<PendingComponent> pending_;
    std::vector<PendingRef> refs_;
};

}  // namespace

// ---- public API --------------------------------------------------------------------------

Engine::SceneBuild BuildScene(const std::string& path) {
    // The document has to live until AssignFields returns, because the builder keeps pointers to
    // its component entries.
    json j = ParseFile(path);
    if (!j.is_object()) throw DataError(path, "", "expected an object with \"objects\"");
    for (auto& [k, v] : j.items())
        if (k != "objects") throw DataError(path, k, "unknown key \"" + k + "\" in a scene file");
    if (!j.contains("objects") || !j["objects"].is_array())
        throw DataError(path, "objects", "expected an array of objects");
    BuildContext ctx;
    Builder b(path, false, &ctx);
    Engine::SceneBuild out;
    const json& objs = j["objects"];
    for (size_t i = 0; i < objs.size(); ++i) {
        std::string name = objs[i].is_object() && objs[i].contains("name") && objs[i]["name"].is_string()
                               ? objs[i]["name"].get<std::string>()
                               : std::string("GameObject");
        // All roots are created before fields are assigned, so an object can refer to one that
        // comes later in the file. If something throws, the roots built so far are destroyed
        // together with out.
        out.roots.push_back(b.BuildObject(objs[i], "objects[" + std::to_string(i) + "]", name));
    }
    b.AssignFields();
    return out;
}

std::unique_ptr<GameObject> BuildTemplate(const std::string& name) {
    BuildContext ctx;
    Builder b(TemplatePath(name), true, &ctx);
    // This builder only starts the process, and a nested one does the work. The empty location
    // makes errors pass through without a prefix, since no other file placed the template.
    return b.BuildTemplateInto(name, "");
}

void ValidateFile(const std::string& path) {
    json j = ParseFile(path);
    // A file with an "objects" key is treated as a scene, and anything else as a template whose
    // top level is the root object. Both are built completely and then discarded, so validation
    // applies the same rules as loading.
    if (j.is_object() && j.contains("objects")) {
        auto built = BuildScene(path);
        (void)built;
    } else {
        BuildContext ctx;
        Builder b(path, true, &ctx);
        auto g = b.BuildObject(j, "", "");
        b.AssignFields();
    }
}

void ClearCaches() {
    // Forgets both the parsed documents and the record of validated templates, so the next use
    // reads the files from disk and checks them again.
    Cache() = {};
}

// The position in the list serves as the scene's number. The first match wins, and -1 means the
// name is not listed.
int SceneIndex::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

const SceneIndex& Index() {
    // One index for each assets folder, kept for the rest of the process. Map entries do not move,
    // so the returned reference stays valid when other folders are added.
    static std::map<std::string, SceneIndex> cache;
    std::string dir = Engine::Get().assetsDir();
    auto it = cache.find(dir);
    if (it != cache.end()) return it->second;
    std::string path = (fs::path(dir) / "scenes" / "index.json").string();
    SceneIndex idx;
    std::error_code ec;
    // A missing index file is no error: it yields an empty index, which is cached as well. A
    // malformed one throws before anything is cached, so the next call tries again.
    if (fs::exists(path, ec)) {
        json j = ParseFile(path);
        if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array())
            throw DataError(path, "scenes", "expected an array of scene names");
        for (size_t i = 0; i < j["scenes"].size(); ++i) {
            const json& n = j["scenes"][i];
            if (!n.is_string()) throw DataError(path, "scenes[" + std::to_string(i) + "]", "expected a scene name");
            idx.names.push_back(n.get<std::string>());
        }
    }
    return cache.emplace(dir, std::move(idx)).first->second;
}

// Looks for a listed scene name first and then treats the text as a file path. The number returned
// with the path is the position in the index, or -1 for a scene opened by path that is not listed
// there.
std::optional<std::pair<std::string, int>> ResolveScene(std::string_view nameOrPath) {
    std::string s(nameOrPath);
    const SceneIndex* idx = nullptr;
    try {
        idx = &Index();
    } catch (const DataError& e) {
        // A broken index is only logged, so a scene can still be opened by its path. The null idx
        // is what the checks below guard against.
        Log::Error(e.what());
    }
    if (idx) {
        int i = idx->IndexOf(s);
        if (i >= 0)
            return std::make_pair((fs::path(Engine::Get().assetsDir()) / "scenes" / (s + ".json")).string(), i);
    }
    // Anything at the path (or a path that cannot even be looked at) goes to the loader, which
    // says exactly what is wrong with it: a directory, a loop of links, no permission ...
    std::error_code ec;
    // Looks at the link itself and not at its target, so a dangling link counts as present and the
    // loader gets to report it.
    fs::file_status st = fs::symlink_status(s, ec);
    bool present = fs::exists(st) || (ec && ec != std::errc::no_such_file_or_directory);
    if (!s.empty() && present) {
        std::string stem = fs::path(s).stem().string();
        // A listed scene keeps its number when it is opened by path: "scenes/Level1.json" is
        // looked up as "Level1".
        int i = idx ? idx->IndexOf(stem) : -1;
        return std::make_pair(s, i);
    }
    return std::nullopt;
}

std::string PathOf(const GameObject* g) {
    std::string p = g->name();
    // Climbs from the object to its root and puts each parent's name in front, giving the form in
    // which scene files write references, such as "Ship/Gun".
    for (const GameObject* q = g->parentObject(); q; q = q->parentObject()) p = q->name() + "/" + p;
    return p;
}

// ---- field queries -----------------------------------------------------------------------

namespace {
// Writes a value in a form that ReadValue understands, choosing one where several are allowed:
// colours come out as four numbers, enums by name, unset templates and assets as null.
json ToJson(const TypeDesc* d, const void* v) {
    switch (d->kind) {
        case FieldKind::Bool: return *static_cast<const bool*>(v);
        case FieldKind::Int: return *static_cast<const int*>(v);
        case FieldKind::Float: return *static_cast<const float*>(v);
        case FieldKind::String: return *static_cast<const std::string*>(v);
        case FieldKind::Vec2: {
            auto x = *static_cast<const Vec2*>(v);
            return json::array({x.x, x.y});
        }
        case FieldKind::Vec3: {
            auto x = *static_cast<const Vec3*>(v);
            return json::array({x.x, x.y, x.z});
        }
        case FieldKind::Vec4: {
            auto x = *static_cast<const Vec4*>(v);
            return json::array({x.x, x.y, x.z, x.w});
        }
        case FieldKind::Color: {
            auto x = *static_cast<const Color*>(v);
            return json::array({x.r, x.g, x.b, x.a});
        }
        case FieldKind::Rotation: {
            auto e = static_cast<const Quat*>(v)->EulerAngles();
            return json::array({e.x, e.y, e.z});
        }
        case FieldKind::Enum: {
            int i = *static_cast<const int*>(v);
            const EnumInfo* e = d->enumInfo;
            // A number outside the list of names is written as it is, so names is not indexed out
            // of bounds.
            if (i >= 0 && i < static_cast<int>(e->names.size())) return e->names[static_cast<size_t>(i)];
            return i;
        }
        case FieldKind::List: {
            json a = json::array();
            size_t n = d->list.size(v);
            // The list accessor takes a non-const pointer; the elements are only read here.
            for (size_t i = 0; i < n; ++i) a.push_back(ToJson(d->element(), d->list.at(const_cast<void*>(v), i)));
            return a;
        }
        case FieldKind::Record: {
            json o = json::object();
            for (auto& f : d->record()->fields) o[f.name] = ToJson(f.type, f.Get(v));
            return o;
        }
        case FieldKind::ObjectRef:
        case FieldKind::TransformRef:
        case FieldKind::ComponentRef: {
            Object* o = d->ref.get(v);
            if (!o) return nullptr;
            // The path belongs to a GameObject, so for a transform or component the object that
            // holds it is used. The component's type name is added below.
            const GameObject* g = dynamic_cast<const GameObject*>(o);
            if (!g) {
                if (auto* t = dynamic_cast<const Transform*>(o)) g = t->gameObject();
                else if (auto* c = dynamic_cast<const Component*>(o)) g = c->gameObject();
            }
            json r = {{"object", g ? PathOf(g) : std::string()}};
            if (auto* c = dynamic_cast<const Component*>(o)) r["component"] = c->Type().name;
            return r;
        }
        case FieldKind::Template: {
            auto& t = *static_cast<const TemplateRef*>(v);
            return t.empty() ? json(nullptr) : json("template:" + t.name);
        }
        case FieldKind::Asset: {
            auto& a = *static_cast<const AssetRef*>(v);
            return a.empty() ? json(nullptr) : json("asset:" + a.kind + "/" + a.name);
        }
    }
    return nullptr;
}

std::vector<std::string> Split(std::string_view p) {
    std::vector<std::string> out;
    size_t s = 0;
    // The condition includes the end position, so an empty path gives one empty part and Navigate
    // can rely on parts[0]. "items.2.name" gives "items", "2" and "name", and "a." ends with an
    // empty part.
    while (s <= p.size()) {
        size_t d = p.find('.', s);
        if (d == std::string_view::npos) d = p.size();
        out.emplace_back(p.substr(s, d - s));
        s = d + 1;
    }
    return out;
}

// Walks a dotted path; returns the descriptor and address of the value, or an error.
bool Navigate(const Component* c, std::string_view path, const TypeDesc*& d, void*& v, std::string& err) {
    auto parts = Split(path);
    const FieldInfo* f = c->Type().FindField(parts[0]);
    if (!f) {
        err = c->Type().name + " has no field \"" + parts[0] + "\"";
        return false;
    }
    d = f->type;
    // The const is dropped because one walk serves both reading and writing. ReadField does not
    // write through the address, and WriteField starts from a component that is not const.
    v = f->Get(static_cast<void*>(const_cast<Component*>(c)));
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        if (d->kind == FieldKind::Record) {
            const FieldInfo* rf = d->record()->Find(p);
            if (!rf) {
                err = d->record()->name + " has no field \"" + p + "\"";
                return false;
            }
            d = rf->type;
            v = rf->Get(v);
        } else if (d->kind == FieldKind::List) {
            char* end = nullptr;
            long idx = std::strtol(p.c_str(), &end, 10);
            // The whole part must be a number, so an empty part and "2x" are refused. The test for
            // a negative index comes before the cast, which would turn it into a huge positive
            // one.
            if (p.empty() || *end || idx < 0 || static_cast<size_t>(idx) >= d->list.size(v)) {
                err = "index " + p + " out of range";
                return false;
            }
            // The address has to be fetched while d still describes the list; the next line
            // replaces d with the element type.
            v = d->list.at(v, static_cast<size_t>(idx));
            d = d->element();
        } else {
            err = "\"" + p + "\" goes into a value that has no parts";
            return false;
        }
    }
    return true;
}
}  // namespace

std::optional<std::string> ReadField(const Component* c, std::string_view path, std::string* error) {
    // Not a described field, so Navigate would not find it. WriteField makes the same exception.
    if (path == "enabled") return json(c->enabled()).dump();
    const TypeDesc* d = nullptr;
    void* v = nullptr;
    std::string err;
    if (!Navigate(c, path, d, v, err)) {
        if (error) *error = err;
        return std::nullopt;
    }
    return ToJson(d, v).dump();
}

// Replaces one plain value from JSON text. It returns false, with the reason in error unless that
// is null, and in that case leaves the field as it was. Validators are not run, unlike in a load.
bool WriteField(Component* c, std::string_view path, std::string_view text, std::string* error) {
    json j;
    try {
        j = ParseJson(text, "");
    } catch (const DataError& e) {
        if (error) *error = "invalid JSON value (" + e.reason() + ")";
        return false;
    }
    if (path == "enabled") {
        if (!j.is_boolean()) {
            if (error) *error = "expected a boolean";
            return false;
        }
        c->SetEnabled(j.get<bool>());
        return true;
    }
    const TypeDesc* d = nullptr;
    void* v = nullptr;
    std::string err;
    if (!Navigate(c, path, d, v, err)) {
        if (error) *error = err;
        return false;
    }
    // Resolving a reference takes the id and path tables of a Builder, and there are none once a
    // file is loaded.
    if (d->kind == FieldKind::ObjectRef || d->kind == FieldKind::TransformRef ||
        d->kind == FieldKind::ComponentRef) {
        if (error) *error = "references cannot be written here";
        return false;
    }
    // The library's get throws when the JSON type does not fit. That happens before the
    // assignment, so the old value survives and the message is passed on below.
    try {
        switch (d->kind) {
            case FieldKind::Bool: *static_cast<bool*>(v) = j.get<bool>(); break;
            case FieldKind::Int: {
                // Takes JSON integers only: a value written as 3.0 is refused here, although a
                // data file may use it for an int field.
                auto i = WideInt(j);
                if (!i || *i < std::numeric_limits<int>::min() || *i > std::numeric_limits<int>::max()) {
                    if (error) *error = "expected an integer in range";
                    return false;
                }
                *static_cast<int*>(v) = static_cast<int>(*i);
                break;
            }
            case FieldKind::Float: {
                double x = j.get<double>();
                if (!(std::fabs(x) <= static_cast<double>(std::numeric_limits<float>::max()))) {
                    if (error) *error = "number out of range";
                    return false;
                }
                *static_cast<float*>(v) = static_cast<float>(x);
                break;
            }
            case FieldKind::String: *static_cast<std::string*>(v) = j.get<std::string>(); break;
            // Vectors, colours, rotations, enums, lists, records, templates and assets end here. A
            // single element or member that is itself a plain value can still be written by
            // extending the path, as in "items.2.name".
            default:
                if (error) *error = "only plain values can be written";
                return false;
        }
    } catch (const json::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

// Installs the loaders into the engine at start-up.
namespace {
// The variable exists only so that its initialiser runs, which normally happens before main. The
// callbacks let a DataError through, so the code that invokes them has to handle it.
[[maybe_unused]] const bool installed = [] {
    Engine::InstallLoaders([](const std::string& p) { return BuildScene(p); },
                           [](const std::string& n) { return BuildTemplate(n); },
                           [](std::string_view s) { return ResolveScene(s); });
    return true;
}();
}  // namespace

}  // namespace wt::data
