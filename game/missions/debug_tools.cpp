/*
 * Lets a developer watch and bend a running scene through an overlay with keys, buttons and line
 * drawings. Update keeps a fixed order: the toggle key first, then an early return while the
 * overlay is hidden, then the other keys, the layout lines and the panel. Awake publishes the
 * instance in a static reference and turns the scene's wired calls into listeners of myDebugEvent,
 * which FireDebugEvent invokes. Start runs a separate check that compares a table of rules with
 * the live scene, finding types and fields by name. The cheats write into GameData, PlayerHealth
 * and CarWeapon directly, so their effect outlasts the overlay being hidden.
 */
#include "game/missions/debug_tools.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "engine/core/debug_draw.h"
#include "engine/core/debug_gui.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/render_service.h"
#include "game/combat/car_weapon.h"
#include "game/core/controls.h"
#include "game/core/game_data.h"
#include "game/core/scene_query.h"
#include "game/core/start_point.h"
#include "game/enemies/ai_spawner.h"
#include "game/vehicle/player_health.h"

namespace game {

WT_REGISTER_RECORD(DebugEventCall) {
    r.Field("target", &DebugEventCall::target);
    r.Field("message", &DebugEventCall::message);
}

WT_REGISTER(DebugTools, wt::Behaviour) {
    t.Field("debugEventCalls", &DebugTools::debugEventCalls);
    t.Field("showAllMissions", &DebugTools::showAllMissions);
    t.Field("unlimH", &DebugTools::unlimH);
    t.Field("add5", &DebugTools::add5);
    t.Field("drawLayout", &DebugTools::drawLayout);
    t.Op("ShowAllMissions", &DebugTools::ShowAllMissions);
    t.Op("UnlimHealthAndAmmo", &DebugTools::UnlimHealthAndAmmo);
    t.Op("Add50000", &DebugTools::Add50000);
    t.Op("FireDebugEvent", &DebugTools::FireDebugEvent);
    t.Op("FasterTime", &DebugTools::FasterTime);
    t.Op("SlowerTime", &DebugTools::SlowerTime);
    // The same as messages, so a script's "send" step reaches them.
    t.Message("ShowAllMissions", &DebugTools::ShowAllMissions);
    t.Message("UnlimHealthAndAmmo", &DebugTools::UnlimHealthAndAmmo);
    t.Message("Add50000", &DebugTools::Add50000);
    t.Message("FireDebugEvent", &DebugTools::FireDebugEvent);
    t.Message("FasterTime", &DebugTools::FasterTime);
    t.Message("SlowerTime", &DebugTools::SlowerTime);
}

namespace {
constexpr wt::Color kYellow{1, 0.92f, 0.016f, 1};
constexpr wt::Color kRed{1, 0, 0, 1};
constexpr wt::Color kWhite{1, 1, 1, 1};
constexpr wt::Color kGrey{0.5f, 0.5f, 0.5f, 1};

// A route: a cube at each child, each joined to the next and the last back to the first.
void DrawRoute(wt::GameObject* route) {
    wt::Transform* t = route->transform();
    std::vector<wt::Vec3> points;
    for (int i = 0; i < t->childCount(); ++i) {
        wt::Vec3 p = t->GetChild(i)->position();
        wt::Debug::DrawWireBox(p, {1, 1, 1}, kWhite);
        points.push_back(p);
    }
    wt::Debug::DrawPolyline(points, true, kWhite);
}

// Walks up from the object and puts each parent's name in front, so an object C under B under A
// gives "A/B/C". The warning needs this because a bare name may occur several times in a scene.
std::string PathOf(const wt::GameObject* g) {
    std::string path = g->name();
    for (const wt::Transform* p = g->transform()->parent(); p; p = p->parent())
        path = p->gameObject()->name() + "/" + path;
    return path;
}
}  // namespace

// The first get unwraps the static field, the second the reference it holds, so the result is null
// before an Awake has run and after the registered instance is destroyed.
DebugTools* DebugTools::debugScript() { return debugScript_.get().get(); }

// Null when no DebugTools is registered, so a caller must test the pointer before it adds a
// listener.
wt::Event<>* DebugTools::debugEvent() {
    DebugTools* d = debugScript();
    return d ? &d->myDebugEvent : nullptr;
}

// Type and field are plain strings that FindActiveGroups looks up at run time, so a rule needs no
// include of the mission's header. Renaming the component or its registered field means changing
// the rule too.
const std::vector<DebugTools::InactiveGroup>& DebugTools::GroupsThatStartInactive() {
    // The tank mission wakes its gunmen itself; awake from the start they fight before it began.
    static const std::vector<InactiveGroup> kRules{{"TankDestroyMission", "ais"}};
    return kRules;
}

std::vector<DebugTools::Offender> DebugTools::FindActiveGroups(const std::vector<InactiveGroup>& rules) {
    std::vector<Offender> out;
    for (const InactiveGroup& rule : rules) {
        const wt::TypeInfo* type = wt::types::Find(rule.type);
        if (!type) continue;  // not in this build
        const wt::FieldInfo* field = type->FindField(rule.field);
        // The value is cast to a GameObject further down, so a field of another kind has to be
        // refused here. It is logged as an error because the type exists and the rule itself must
        // be mistaken, and the remaining rules still run.
        if (!field || field->type->kind != wt::FieldKind::ObjectRef) {
            wt::Log::Error("DebugTools: " + rule.type + " has no object field \"" + rule.field + "\"");
            continue;
        }
        for (wt::Component* c : wt::Engine::Get().FindObjectsOfType(*type, true)) {
            if (!c->gameObject()->scene()) continue;  // a template, not the scene
            auto* group = static_cast<wt::GameObject*>(field->type->ref.get(field->Get(static_cast<void*>(c))));
            // Tests the group's own flag and not whether its parents are active: a group switched
            // on under a hidden parent is still reported, since it would wake together with that
            // parent. An unset reference is passed over.
            if (group && group->activeSelf()) out.push_back({group, c});
        }
    }
    return out;
}

void DebugTools::Awake() {
    // A later Awake replaces the earlier instance, so the last one wins.
    debugScript_ = wt::Ref<DebugTools>(this);
    for (const DebugEventCall& call : debugEventCalls) {
        // Target and message are copied into the listener, so changing debugEventCalls after Awake
        // has no effect on what the event does. The target is resolved again at each firing and
        // skipped if it is gone.
        wt::Ref<wt::GameObject> target = call.target;
        std::string message = call.message;
        myDebugEvent.Add([target, message] {
            if (wt::GameObject* g = target.get()) wt::SendMessage(g, message);
        }, this);
    }
}

void DebugTools::OnDestroy() {
    // Clears the reference only if it still points here. Otherwise destroying an older instance
    // would unregister the newer one that replaced it.
    if (debugScript_.get().get() == this) debugScript_ = wt::Ref<DebugTools>();
}

void DebugTools::Start() { CheckLevelDesign(); }

// The check only reports: it switches nothing off, and the count lets a caller assert that it is
// zero.
int DebugTools::CheckLevelDesign() {
    std::vector<Offender> found = FindActiveGroups(GroupsThatStartInactive());
    for (const Offender& o : found)
        wt::Log::Warn("Disable This: \"" + PathOf(o.group) + "\" (the group of " + o.owner->Type().name +
                      " on \"" + PathOf(o.owner->gameObject()) + "\" must start inactive)");
    return static_cast<int>(found.size());
}

void DebugTools::Update() {
    if (wt::Input::GetKeyDown(keys::kDebugOverlay)) wt::DebugGui::Toggle();
    if (!wt::DebugGui::visible()) return;
    // These keys act on release, so holding one down gives a single step and not one per frame.
    if (wt::Input::GetKeyUp(keys::kDebugEvent)) FireDebugEvent();
    if (wt::Input::GetKeyUp(keys::kTimeFaster)) FasterTime();
    if (wt::Input::GetKeyUp(keys::kTimeSlower)) SlowerTime();
    if (drawLayout) DrawLayout();
    DrawGui();
}

void DebugTools::FireDebugEvent() { myDebugEvent.Invoke(); }

void DebugTools::FasterTime() {
    // Doubles up to the ceiling: from 1, six steps reach 64 and a seventh changes nothing.
    wt::Time::SetTimeScale(std::min(kMaxTimeScale, wt::Time::timeScale() * 2));
}

void DebugTools::SlowerTime() {
    // The floor keeps the scale above zero, from which doubling could never bring it back. From 1,
    // the tenth halving would give about 0.00098 and is held at 0.001; doubling from there gives
    // 0.002, 0.004 and so on, which passes 1 at 1.024 without hitting it exactly.
    wt::Time::SetTimeScale(std::max(kMinTimeScale, wt::Time::timeScale() * 0.5f));
}

void DebugTools::ShowAllMissions() {
    showAllMissions = true;
    GameData::SetCMission(kCheatMission);
    // The root may itself be hidden; the cheat shows what it holds either way.
    for (wt::GameObject* root : wt::Engine::Get().FindAllByName("Missions", true)) {
        // An object without a scene is a template; activating its children would alter what later
        // copies start with.
        if (!root->scene()) continue;
        wt::Transform* t = root->transform();
        // Only direct children are switched on; anything deeper keeps its own flag. The break
        // below ends the search after the first root that belongs to a scene.
        for (int i = 0; i < t->childCount(); ++i) t->GetChild(i)->gameObject()->SetActive(true);
        break;
    }
}

void DebugTools::UnlimHealthAndAmmo() {
    if (PlayerHealth* h = PlayerHealth::instance()) {
        // Both the maximum and the current value drop to 1 before SetHealth is called, so the
        // count starts low and climbs with each hit.
        h->health = 1;
        h->currentHealth = 1;
        h->unlimHealth = true;  // damage now heals
        h->SetHealth();
    }
    if (CarWeapon* w = CarWeapon::instance()) {
        w->bullets = 1;
        w->AddAmmo(0);  // the HUD shows it
        w->unlimW = true;  // each shot adds a round
    }
}

void DebugTools::Add50000() {
    add5 = true;
    // Saturating: a stored fortune near the limit must not wrap round to a debt.
    const int64_t sum = int64_t{GameData::PlayerMoney()} + kCheatMoney;
    // The sum is made in 64 bits and cut only at the end: 2147480000 plus 50000 is 2147530000,
    // beyond an int, and is stored as 2147483647. No lower limit is needed, as a positive amount
    // is added to an int.
    GameData::SetPlayerMoney(static_cast<int>(std::min<int64_t>(sum, std::numeric_limits<int>::max())));
}

void DebugTools::DrawLayout() {
    wt::Engine& e = wt::Engine::Get();
    for (wt::GameObject* g : e.FindGameObjectsWithTag("SpawnObject")) {
        wt::Debug::DrawWireBox(g->transform()->position(), {1, 1, 1}, kYellow);
        wt::Transform* t = g->transform();
        for (int i = 0; i < t->childCount(); ++i) wt::Debug::DrawWireSphere(t->GetChild(i)->position(), 1, kYellow);
    }
    for (SpawnZone* z : e.FindObjectsOfType<SpawnZone>())
        wt::Debug::DrawWireBox(z->transform()->position(), {1, 2, 1}, kRed);
    for (wt::GameObject* g : e.FindGameObjectsWithTag("Mission"))
        wt::Debug::DrawWireSphere(g->transform()->position(), 1, kWhite);
    wt::GameObject* start = FindSceneObject("startPoint");
    // An object named "startPoint" takes precedence, and StartPoint is asked only when there is
    // none. Both can fail, hence the test before drawing.
    wt::Transform* startT = start ? start->transform() : StartPoint::GetStartPoint();
    if (startT) wt::Debug::DrawWireSphere(startT->position(), 2, kGrey);
    if (wt::GameObject* finish = FindSceneObject("FinishObject"))
        wt::Debug::DrawWireBox(finish->transform()->position(), {25, 1, 1}, kGrey);
    // Stations belong to a later layer of the game: found by their type name.
    if (const wt::TypeInfo* station = wt::types::Find("ServiceStation"))
        for (wt::Component* c : e.FindObjectsOfType(*station))
            wt::Debug::DrawWireBox(c->transform()->position(), {3, 1, 3}, kWhite);
    wt::GameObject* route = FindSceneObject("WayPoint");
    // The race route is a fallback, looked up only if there is no "WayPoint". Routes found by tag
    // are drawn in addition to whichever of the two is found.
    if (!route) route = FindSceneObject("WayPointRace");
    if (route) DrawRoute(route);
    for (wt::GameObject* g : e.FindGameObjectsWithTag("Waypoint")) DrawRoute(g);
}

void DebugTools::DrawGui() {
    // Asked separately from visible(), which Update has tested already: the layout lines can be
    // drawn in a frame where the panel is not.
    if (!wt::DebugGui::active()) return;
    // Below the HUD's health and ammunition labels, above the steering buttons.
    if (wt::DebugGui::Begin("Debug", {10, 190}, {300, 200})) {
        char line[160];
        std::snprintf(line, sizeof line, "time scale %.3g   frame %llu", static_cast<double>(wt::Time::timeScale()),
                      wt::Time::frameCount());
        wt::DebugGui::Text(line);
        std::snprintf(line, sizeof line, "money $%d   cMission %d", GameData::PlayerMoney(), GameData::CMission());
        wt::DebugGui::Text(line);
        if (PlayerHealth* h = PlayerHealth::instance()) {
            std::snprintf(line, sizeof line, "health %d / %d%s", h->currentHealth, h->health,
                          h->unlimHealth ? " (unlimited)" : "");
            wt::DebugGui::Text(line);
        }
        if (CarWeapon* w = CarWeapon::instance()) {
            std::snprintf(line, sizeof line, "ammo %d%s", w->bullets, w->unlimW ? " (unlimited)" : "");
            wt::DebugGui::Text(line);
        }
        std::snprintf(line, sizeof line, "debug lines %zu", wt::Debug::LineCount());
        wt::DebugGui::Text(line);
        wt::DebugGui::Text("F2 hide   B debug event");
        wt::DebugGui::Text("I time x2   U time /2");
        wt::DebugGui::Checkbox("layout lines", &drawLayout);
    }
    // Stands outside the if, so each Begin gets its End even when Begin returns false and the
    // contents are skipped.
    wt::DebugGui::End();

    wt::RenderService* rs = wt::render::Service();
    // Without a render service half of a 1280 pixel width is assumed, so the buttons still have a
    // place.
    const float x = rs ? static_cast<float>(rs->screenWidth()) * 0.5f : 640.0f;
    // The flag is tested first, so once the cheat has been used the button is no longer drawn.
    // Add50000 works the same way with add5, while the health and ammunition button has no such
    // test and can be pressed again.
    if (!showAllMissions && wt::DebugGui::ButtonAt("ShowAllMissions", {x, kShowAllY}, {kButtonW, kButtonH}))
        ShowAllMissions();
    if (wt::DebugGui::ButtonAt("UnlimHealth&&Ammo", {x, kUnlimY}, {kButtonW, kButtonH})) UnlimHealthAndAmmo();
    if (!add5 && wt::DebugGui::ButtonAt("Add50000", {x, kAddMoneyY}, {kButtonW, kButtonH})) Add50000();
}

}  // namespace game
