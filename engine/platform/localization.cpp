/*
 * Turns phrase keys into text for the language in force and keeps labels up to date when the
 * language or the manager changes. Text assets are parsed into tables; a manager collects them on
 * waking and becomes the look-up target when enabled. A label's request passes through the free
 * functions to that manager, which tries the requested language and then its default. A language
 * switch and a manager's activation raise the same event, to which enabled labels subscribe. The
 * hook and the bootstrap template have to be set before the first manager or label wakes if they
 * are to affect it.
 */
#include "engine/platform/localization.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/errors.h"
#include "engine/core/log.h"
#include "engine/data/json_file.h"
#include "engine/data/loader.h"
#include "engine/platform/system.h"
#include "engine/ui/widgets.h"

namespace wt {

using json = nlohmann::json;

// ---- phrase tables -------------------------------------------------------------------------

const std::string* PhraseTable::Find(std::string_view key) const {
    // The map's transparent comparator lets the view be searched for without building a string.
    // The pointer refers into the map, so it lasts only as long as that entry does.
    auto it = phrases.find(key);
    return it == phrases.end() ? nullptr : &it->second;
}

// Checks every type before converting, so that bad input surfaces as DataError, the only exception
// LoadTables catches. An empty "phrases" object is accepted, an empty language name is not.
PhraseTable PhraseTable::Parse(std::string_view text, const std::string& file) {
    json j = data::ParseJson(text, file);
    if (!j.is_object()) throw DataError(file, "", "expected an object {\"language\", \"phrases\"}");
    // Rejecting unknown keys turns a misspelt "phrase" into an error that names it.
    for (auto& [k, v] : j.items())
        if (k != "language" && k != "phrases") throw DataError(file, k, "unknown key \"" + k + "\"");
    PhraseTable t;
    auto lang = j.find("language");
    if (lang == j.end()) throw DataError(file, "language", "missing language name");
    if (!lang->is_string() || lang->get<std::string>().empty())
        throw DataError(file, "language", "expected a non-empty string");
    t.language = lang->get<std::string>();
    auto ph = j.find("phrases");
    if (ph == j.end()) throw DataError(file, "phrases", "missing phrase table");
    if (!ph->is_object()) throw DataError(file, "phrases", "expected an object of key: text");
    for (auto& [k, v] : ph->items()) {
        // The path points at the entry: a number under "loading" is reported at "phrases.loading".
        if (!v.is_string()) throw DataError(file, "phrases." + k, "expected a string");
        t.phrases[k] = v.get<std::string>();
    }
    return t;
}

PhraseTable PhraseTable::Load(const std::string& path) {
    return Parse(data::ReadDataFile(path), path);
}

// ---- process state -------------------------------------------------------------------------

namespace {
StaticField<std::string> g_language;
StaticField<Event<>> g_changed;
StaticField<Ref<LocalizationManager>> g_active;
StaticField<bool> g_init{false};

// Settings the game installs at static-initialisation time: function-local so that they exist
// whichever translation unit is initialised first.
std::function<void()>& LanguageHook() {
    static std::function<void()> hook;
    return hook;
}
std::string& BootstrapName() {
    static std::string name;
    return name;
}

// Registered during static initialisation. The check answers whether the named asset exists as a
// regular file; with the error_code overload a file system error reads as absent instead of
// throwing.
[[maybe_unused]] const bool g_kindRegistered = [] {
    data::assets::RegisterKind("text", [](std::string_view name) {
        std::error_code ec;
        return std::filesystem::is_regular_file(localization::TextAssetPath(name), ec);
    });
    return true;
}();
}  // namespace

namespace localization {

const std::string& CurrentLanguage() { return g_language.get(); }

void SetCurrentLanguage(std::string name) {
    // Setting the same name again raises nothing, so labels do no needless work. The new name is
    // stored before the event, because listeners read it back through CurrentLanguage.
    if (g_language.get() == name) return;
    g_language = std::move(name);
    g_changed.get().Invoke();
}

Event<>& LanguageChanged() { return g_changed.get(); }

LocalizationManager* ActiveManager() { return g_active.get().get(); }

std::optional<std::string> Translate(std::string_view key) {
    LocalizationManager* m = ActiveManager();
    if (!m) return std::nullopt;
    return m->Translate(key, CurrentLanguage());
}

std::string Text(std::string_view key) {
    auto t = Translate(key);
    return t ? *t : std::string(key);
}

bool Initialized() { return g_init.get(); }
void SetInitialized(bool init) { g_init = init; }

void SetLanguageHook(std::function<void()> hook) { LanguageHook() = std::move(hook); }
void SetBootstrapTemplate(std::string templateName) { BootstrapName() = std::move(templateName); }
const std::string& BootstrapTemplate() { return BootstrapName(); }

// With no engine running the folder falls back to "assets", so "English" gives
// "assets/text/English.json".
std::string TextAssetPath(std::string_view name) {
    Engine* e = Engine::Current();
    std::string dir = e ? e->assetsDir() : std::string("assets");
    return dir + "/text/" + std::string(name) + ".json";
}

}  // namespace localization

// ---- manager -------------------------------------------------------------------------------

WT_REGISTER(LocalizationManager, Behaviour) {
    t.Field("tables", &LocalizationManager::tables);
    t.Field("defaultLanguage", &LocalizationManager::defaultLanguage);
    t.Field("followSystemLanguage", &LocalizationManager::followSystemLanguage);
}

// Keeps at most one table per language, the last one added in code. Replacing or appending can
// invalidate pointers obtained earlier from Table or Find.
void LocalizationManager::AddTable(PhraseTable table) {
    for (auto& t : loaded_)
        if (t.language == table.language) {
            t = std::move(table);
            return;
        }
    loaded_.push_back(std::move(table));
}

const PhraseTable* LocalizationManager::Table(std::string_view language) const {
    for (auto& t : loaded_)
        if (t.language == language) return &t;
    return nullptr;
}

std::vector<std::string> LocalizationManager::languages() const {
    std::vector<std::string> out;
    for (auto& t : loaded_) out.push_back(t.language);
    return out;
}

std::optional<std::string> LocalizationManager::Translate(std::string_view key,
                                                          std::string_view language) const {
    if (const PhraseTable* t = Table(language))
        if (const std::string* s = t->Find(key)) return *s;
    // The second look-up is skipped when the default was already tried. For example, a key missing
    // from "Russian" is looked for in "English", and only then counts as missing. An empty phrase
    // counts as found and does not fall back.
    if (language != defaultLanguage)
        if (const PhraseTable* t = Table(defaultLanguage))
            if (const std::string* s = t->Find(key)) return *s;
    return std::nullopt;
}

void LocalizationManager::LoadTables() {
    if (tablesLoaded_) return;
    // Set before any file is read, so Awake and the later OnEnable load once between them, and a
    // file that failed is not tried again.
    tablesLoaded_ = true;
    for (const AssetRef& ref : tables) {
        if (ref.empty()) continue;
        if (ref.kind != "text") {
            Log::Error(gameObject()->name() + ": LocalizationManager.tables: \"asset:" + ref.kind + "/" +
                       ref.name + "\" is not a text asset");
            continue;
        }
        try {
            // Tables added in code before waking win over files of the same language.
            PhraseTable t = PhraseTable::Load(localization::TextAssetPath(ref.name));
            // The first table of a language stays: if two files both declare "English", the one
            // listed earlier is kept.
            if (!Table(t.language)) loaded_.push_back(std::move(t));
        } catch (const DataError& e) {
            // One bad file is logged and the remaining ones still load.
            Log::Error(e.what());
        }
    }
}

void LocalizationManager::Awake() { LoadTables(); }

void LocalizationManager::OnEnable() {
    // Does nothing after Awake has loaded the tables; they must be present before the system
    // language is checked against them.
    LoadTables();
    // Set before the hook runs, so that look-ups made by the hook or by change listeners already
    // reach this manager.
    g_active = Ref<LocalizationManager>(this);
    // The game's stored language first; the rules below only fill in a missing name.
    if (auto& hook = LanguageHook()) hook();
    if (localization::CurrentLanguage().empty()) {
        std::string system = platform::SystemLanguage();
        // A system language without a table is passed over: with only "English" loaded and
        // "French" reported, defaultLanguage is used.
        if (followSystemLanguage && Table(system)) localization::SetCurrentLanguage(system);
        else localization::SetCurrentLanguage(defaultLanguage);
    }
    // New tables: every label looks its phrase up again.
    g_changed.get().Invoke();
}

void LocalizationManager::OnDisable() {
    // Clears the slot only if it still holds this manager; when another was enabled since, that
    // one stays active. With the slot empty, Translate finds nothing and labels keep their text.
    if (g_active.get() == this) g_active = Ref<LocalizationManager>();
}

// ---- localized label -----------------------------------------------------------------------

WT_REGISTER(LocalizedLabel, Behaviour) { t.Field("key", &LocalizedLabel::key); }

bool LocalizedLabel::Apply() {
    auto* label = GetComponent<UILabel>();
    if (!label) return false;
    auto text = localization::Translate(key);
    if (!text) return false;
    label->text = *text;
    return true;
}

void LocalizedLabel::Awake() {
    // Only the first label to wake gets past this check, until the flag is cleared. The flag stays
    // set even if no template is named or building it fails, so later labels do not retry.
    if (localization::Initialized()) return;
    // Set first: the bootstrap object may hold localized labels of its own.
    localization::SetInitialized(true);
    const std::string& name = localization::BootstrapTemplate();
    if (name.empty()) return;
    GameObject* g = Instantiate(TemplateRef{name});
    if (!g) {
        Log::Error("localization: the bootstrap template \"" + name + "\" could not be built");
        return;
    }
    Engine::Get().DontDestroyOnLoad(g);
}

void LocalizedLabel::OnEnable() {
    // Applied at once to catch up on changes raised while the label was disabled and not
    // listening.
    Apply();
    // Zero means not subscribed, which keeps a label from being added twice.
    if (listener_ == 0) listener_ = localization::LanguageChanged().Add([this] { Apply(); }, this);
}

void LocalizedLabel::OnDisable() {
    if (listener_ != 0) localization::LanguageChanged().Remove(listener_);
    listener_ = 0;
}

}  // namespace wt
