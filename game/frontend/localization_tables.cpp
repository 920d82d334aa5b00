/*
 * Looks up translated strings by row number in two tables, each held by a component that is built
 * from a resource when first needed. Awake publishes the instance through cl and copies the
 * current language into cgl, which GetCL uses to choose the column. A row that cannot be found
 * comes back as an empty string.
 */
#include "game/frontend/localization_tables.h"

#include "engine/core/log.h"
#include "engine/data/loader.h"
#include "game/core/game_data.h"
#include "game/core/language_state.h"

namespace game {

WT_REGISTER_RECORD(Cl) {
    r.Field("cid", &Cl::cid);
    r.Field("eng", &Cl::eng);
    r.Field("ru", &Cl::ru);
    r.Field("de", &Cl::de);
    r.Field("ch", &Cl::ch);
}

WT_REGISTER_RECORD(CLStruct) {
    r.Field("eng", &CLStruct::eng);
    r.Field("ru", &CLStruct::ru);
}

WT_REGISTER(GameLocalization, wt::Behaviour) { t.Field("clList", &GameLocalization::clList); }
WT_REGISTER(ComixLocalization, wt::Behaviour) { t.Field("clList", &ComixLocalization::clList); }

namespace {
// An index outside the table is a caller's mistake: say so and show nothing.
template <class Row>
const Row* At(const std::vector<Row>& list, int aa, const char* table) {
    if (aa >= 0 && static_cast<size_t>(aa) < list.size()) return &list[static_cast<size_t>(aa)];
    wt::Log::Warn(std::string(table) + ": no entry " + std::to_string(aa) + " (the table has " +
                  std::to_string(list.size()) + ")");
    return nullptr;
}

// Builds an instance of a resource and returns its component of type T, or null.
template <class T>
T* CreateInstance(const char* resource) {
    wt::GameObject* g = wt::Instantiate(wt::TemplateRef{resource});
    if (!g) return nullptr;
    if (T* c = g->GetComponentInChildren<T>(true)) return c;
    wt::Log::Error(std::string(resource) + ": the resource holds no " + T::StaticType().name);
    return nullptr;
}
}  // namespace

// ---- GameLocalization ----------------------------------------------------------------------

void GameLocalization::Awake() {
    cl = wt::Ref<GameLocalization>(this);
    cgl = GameData::CLanguage();
    // The root is passed because the component may sit on a child object; the whole hierarchy then
    // survives scene changes.
    wt::Engine::Get().DontDestroyOnLoad(transform()->root()->gameObject());
}

const Cl* GameLocalization::Entry(int aa) {
    GameLocalization* t = live();
    return t ? At(t->clList, aa, "GameLocalization") : nullptr;
}

std::string GameLocalization::GetCL(int aa) {
    // Relies on Awake running inside this call: it sets cl, which Entry reads next, and cgl, which
    // picks the column below.
    if (!live()) CreateInstance<GameLocalization>(kGameLocalizationResource);
    const Cl* e = Entry(aa);
    if (!e) return {};
    switch (cgl.get()) {
        case 0: return e->eng;
        case 1: return e->ru;
        case 2: return e->de;
        case 3: return e->ch;
        default: return {};
    }
}

std::string GameLocalization::GetAll(int aa) {
    if (!live()) {
        // The resource as stored: nothing wakes, so the language stays as it was.
        try {
            std::shared_ptr<wt::GameObject> r = wt::data::BuildTemplate(kGameLocalizationResource);
            if (auto* c = r ? r->GetComponentInChildren<GameLocalization>(true) : nullptr) {
                // Keeps a share in the built object after r goes out of scope, so that cl still
                // refers to a living component.
                resource_ = r;
                cl = wt::Ref<GameLocalization>(c);
            } else {
                wt::Log::Error(std::string(kGameLocalizationResource) + ": the resource holds no GameLocalization");
            }
        } catch (const wt::DataError& e) {
            // After a failed build cl is left as it was, so Entry finds no table and the caller
            // gets an empty string.
            wt::Log::Error(e.what());
        }
    }
    const Cl* e = Entry(aa);
    if (!e) return {};
    return e->eng + "\n" + e->ru + "\n" + e->de;
}

// ---- ComixLocalization ---------------------------------------------------------------------

void ComixLocalization::Awake() {
    // Unlike GameLocalization, this instance is not marked to outlive its scene, so GetCL may have
    // to build another one later.
    cl = wt::Ref<ComixLocalization>(this);
    cgl = GameData::CLanguage();
}

std::string ComixLocalization::GetCL(int aa) {
    if (!live()) CreateInstance<ComixLocalization>(kComixLocalizationResource);
    ComixLocalization* t = live();
    const CLStruct* e = t ? At(t->clList, aa, "ComixLocalization") : nullptr;
    if (!e) return {};
    // Comic rows hold two languages, so numbers 2 and 3, which GameLocalization accepts, give an
    // empty string here.
    switch (cgl.get()) {
        case 1: return e->ru;
        case 0: return e->eng;
        default: return {};
    }
}

}  // namespace game
