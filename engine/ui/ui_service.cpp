/*
 * Turns the registered canvases into a sorted hit list, pointer calls and overlay items.
 * BeginFrame takes over the screen size, rebuilds the hit list and then feeds mouse and touches
 * through the pointer methods; drawing comes later through BuildOverlay, from the render hook or
 * from Render. Hit testing and drawing share Walk, so both see the same panel depth, alpha and
 * clipping. A press keeps its target until release, wherever the pointer goes. Handlers may change
 * the tree, so objects are held as Ref and tested before use, and dirty_ makes the next HitAt
 * rebuild the list.
 */
#include "engine/ui/ui_service.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "engine/input/input.h"
#include "engine/render/render_service.h"
#include "engine/ui/joystick.h"
#include "engine/ui/widgets.h"

namespace wt {

namespace {

[[maybe_unused]] const bool registered = [] {
    Engine::RegisterServiceFactory([](Engine& e) { e.AddService<UIService>(e); }, -50);
    return true;
}();

Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

// What the walk knows about an object: its node, the node of its parent, and what the
// panels above (and on) it contribute.
struct WalkState {
    UINode node;
    // Needed besides node because a further widget on the same object resolves its rectangle
    // against the parent, not against the object's first rectangle.
    UINode parentNode;
    float alpha = 1;
    int depthOffset = 0;
    // A separate flag, since a clip without area is valid and means nothing is visible.
    bool hasClip = false;
    Rect clip;  // canvas units
};

// A disabled canvas does not count, so its objects are then walked as part of the canvas above
// them.
bool HasOwnCanvas(const GameObject* g) {
    auto* c = g->GetComponent<UICanvas>();
    return c && c->enabled();
}

}  // namespace

UIService* UIService::Get() {
    Engine* e = Engine::Current();
    return e ? e->GetService<UIService>() : nullptr;
}

// The overlay hook shares this flag and may still be called after the service is gone.
UIService::~UIService() { *alive_ = false; }

void UIService::SetScreenSize(int width, int height) {
    if (!(width > 0 && height > 0)) return;
    screen_ = {static_cast<float>(width), static_cast<float>(height)};
    // Headless, the render service's screen is the one the UI sets; with a window it follows
    // the window and this call only lasts until the next frame.
    if (auto* rs = engine_->GetService<RenderService>(); rs && !rs->window())
        rs->SetHeadlessScreenSize(width, height);
}

// Runs each frame, so a render service that is added later is still picked up. hooked_ keeps the
// hook to one installation; a second would draw the whole UI twice.
void UIService::SyncWithRenderer() {
    auto* rs = engine_->GetService<RenderService>();
    if (!rs) return;
    if (!hooked_) {
        // The hook captures a raw this, so it carries its own share of the flag and tests it
        // before touching the service.
        std::shared_ptr<bool> alive = alive_;
        rs->AddOverlayHook([this, alive](FrameDesc& f) {
            if (*alive) BuildOverlay(f);
        });
        hooked_ = true;
    }
    screen_ = {static_cast<float>(rs->screenWidth()), static_cast<float>(rs->screenHeight())};
}

// ---- canvases ------------------------------------------------------------------------------

void UIService::AddCanvas(UICanvas* c) {
    // A canvas listed twice would be walked, and so hit and drawn, twice.
    for (auto& r : canvases_)
        if (r.get() == c) return;
    canvases_.emplace_back(c);
}

void UIService::RemoveCanvas(UICanvas* c) {
    // Also sweeps out entries whose canvas no longer exists.
    std::erase_if(canvases_, [c](const Ref<UICanvas>& r) { return !r || r.get() == c; });
}

std::vector<UICanvas*> UIService::canvases() const {
    std::vector<UICanvas*> out;
    for (auto& r : canvases_)
        if (UICanvas* c = r.get(); c && c->isActiveAndEnabled()) out.push_back(c);
    // Canvases with equal sortOrder keep the order they were added in. The position in this list
    // is the first sort key for both hits and drawing.
    std::stable_sort(out.begin(), out.end(),
                     [](UICanvas* a, UICanvas* b) { return a->sortOrder < b->sortOrder; });
    return out;
}

void UIService::OnSceneUnloading(Scene&) {
    std::erase_if(canvases_, [](const Ref<UICanvas>& r) { return !r; });
}

// ---- the walk ------------------------------------------------------------------------------

// Visits every active object under every enabled canvas, parents before children, with the
// layout and panel state of each: visit(canvasIndex, canvas, object, state).
template <class Fn>
void UIService::Walk(Fn&& visit) {
    std::vector<UICanvas*> list = canvases();
    for (size_t ci = 0; ci < list.size(); ++ci) {
        UICanvas* canvas = list[ci];
        // The lambda receives itself as an argument in order to recurse. Each object works on its
        // own copy of the parent's state, so a panel affects its own object and what is below it,
        // but not its siblings.
        auto rec = [&](auto&& self, GameObject* g, const WalkState& parent, bool isRoot) -> void {
            if (!g->activeInHierarchy() || g->destroyed()) return;
            if (!isRoot && HasOwnCanvas(g)) return;  // drawn as a root of its own
            WalkState st = parent;
            // The root already carries the canvas's own node, set up below; only objects under it
            // are laid out from their parent.
            if (!isRoot) {
                st.parentNode = parent.node;
                st.node = ChildNode(parent.node, g);
            }
            for (auto& c : g->components()) {
                auto* p = dynamic_cast<UIPanel*>(c.get());
                if (!p || !p->isActiveAndEnabled()) continue;
                // Alphas multiply down the tree: a panel at 0.5 inside another at 0.5 leaves 0.25.
                // Depths add up in the same way.
                st.alpha *= mathf::Clamp01(p->alpha);
                st.depthOffset += p->depth;
                if (p->clipping) {
                    Rect r = st.node.canvasRect();
                    // Nested clips can only shrink the visible area; an inner panel cannot show
                    // what an outer one cuts off.
                    st.clip = st.hasClip ? Intersect(st.clip, r) : r;
                    st.hasClip = true;
                }
            }
            // Called after the object's own panels are applied and before its children, so at
            // equal depth a child gets the higher sequence number and lies above its parent.
            visit(static_cast<int>(ci), canvas, g, st);
            for (auto& child : g->children()) self(self, child.get(), st, false);
        };
        WalkState root;
        root.node = canvas->rootNode();
        root.parentNode = root.node;
        rec(rec, canvas->gameObject(), root, true);
    }
}

// Builds one hit entry per object that catches pointers, however many widgets it has. Widgets are
// refreshed and button tints applied on the way, also for objects that end up without an entry.
void UIService::Collect() {
    hits_.clear();
    int seq = 0;
    std::vector<Ref<UIButton>> toRelease;  // released after the walk: listeners may change the tree
    Walk([&](int ci, UICanvas* canvas, GameObject* g, const WalkState& st) {
        ++seq;
        bool catches = false;
        bool anyWidget = false;
        int depth = 0;
        for (auto& c : g->components()) {
            Component* comp = c.get();
            if (auto* w = dynamic_cast<UIWidget*>(comp)) {
                w->Refresh();
                if (w->isActiveAndEnabled()) {
                    // The object counts at its highest active widget. The first depth is taken as
                    // it is, so -5 and -3 give -3 rather than 0.
                    depth = anyWidget ? std::max(depth, w->depth) : w->depth;
                    anyWidget = true;
                    if (w->raycastTarget) catches = true;
                }
            }
            if (auto* b = dynamic_cast<UIButton*>(comp)) {
                if (b->pressed() && !b->Interactable()) toRelease.emplace_back(b);
                b->ApplyTint();
            }
            if (dynamic_cast<UIPointerTarget*>(comp) && comp->isActiveAndEnabled()) catches = true;
        }
        // Only panel alpha is tested, not the widget's colour: a widget with a transparent colour
        // still catches pointers, one under a fully faded panel does not.
        if (!catches || !(st.alpha > 0) || !g->GetComponent<UIRect>()) return;
        float s = canvas->scale();
        Vec2 half = canvas->size() * 0.5f;
        // Canvas coordinates start at the centre, screen pixels at the bottom left. On a 1280 unit
        // wide canvas at scale 1.5, x = 100 becomes (100 + 640) * 1.5 = 1110.
        auto toScreen = [&](const Rect& r) {
            return Rect{(r.x + half.x) * s, (r.y + half.y) * s, r.width * s, r.height * s};
        };
        HitEntry e;
        e.object = Ref<GameObject>(g);
        e.screenRect = toScreen(st.node.canvasRect());
        e.screenClip = st.hasClip ? toScreen(st.clip) : Rect{};
        // Such an entry must not be stored, because HitAt reads a clip of zero width as no clip at
        // all.
        if (st.hasClip && !(e.screenClip.width > 0 && e.screenClip.height > 0)) return;  // clipped away
        e.canvasIndex = ci;
        e.depth = depth + st.depthOffset;
        e.seq = seq;
        hits_.push_back(e);
    });
    // The exact reverse of the drawing order in BuildOverlay, so the first match in HitAt is what
    // was painted last.
    std::stable_sort(hits_.begin(), hits_.end(), [](const HitEntry& a, const HitEntry& b) {
        return std::tie(a.canvasIndex, a.depth, a.seq) > std::tie(b.canvasIndex, b.depth, b.seq);
    });
    dirty_ = false;
    // An earlier listener may have destroyed a later button, hence the check through the Ref. Each
    // release can change the layout, so the list just built is marked stale again.
    for (auto& r : toRelease)
        if (UIButton* b = r.get()) {
            b->ReleaseAll();
            dirty_ = true;
        }
}

void UIService::Refresh() { Collect(); }

// The returned entry lives in hits_ and is valid only until the next Collect, so callers read its
// object at once.
const UIService::HitEntry* UIService::HitAt(Vec2 p) {
    if (dirty_) Collect();
    for (const HitEntry& e : hits_) {
        GameObject* g = e.object.get();
        // Objects destroyed or deactivated since the list was built are skipped and let the point
        // through to what lies beneath.
        if (!g || !g->activeInHierarchy()) continue;
        if (!e.screenRect.Contains(p)) continue;
        if (e.screenClip.width > 0 && !e.screenClip.Contains(p)) continue;
        return &e;
    }
    return nullptr;
}

// Climbs from the hit object to the nearest enabled pointer target, so a press on a label inside a
// button reaches the button. The climb ends at the object that carries its own canvas, after that
// object has been checked.
Component* UIService::TargetComponent(GameObject* hit) const {
    for (GameObject* o = hit; o; o = o->parentObject()) {
        for (auto& c : o->components())
            if (dynamic_cast<UIPointerTarget*>(c.get()) && c->isActiveAndEnabled()) return c.get();
        if (HasOwnCanvas(o)) break;
    }
    return nullptr;
}

GameObject* UIService::ObjectAt(Vec2 screen) {
    const HitEntry* e = HitAt(screen);
    return e ? e->object.get() : nullptr;
}

UIPointerTarget* UIService::TargetAt(Vec2 screen) {
    const HitEntry* e = HitAt(screen);
    return e ? dynamic_cast<UIPointerTarget*>(TargetComponent(e->object.get())) : nullptr;
}

// ---- pointers ------------------------------------------------------------------------------

namespace {
Vec2 CanvasPointFor(const Component* c, Vec2 screen) {
    UICanvas* cv = CanvasOf(c->gameObject());
    return cv ? cv->ScreenToCanvas(screen) : screen;
}
}  // namespace

void UIService::PointerDown(int pointer, Vec2 screen) {
    // A second press under the same id first cancels the old one, so the old target sees its press
    // end.
    if (pointers_.count(pointer)) PointerUp(pointer, screen, true);
    const HitEntry* e = HitAt(screen);
    Component* comp = e ? TargetComponent(e->object.get()) : nullptr;
    auto* t = dynamic_cast<UIPointerTarget*>(comp);
    Pointer p;
    p.position = screen;
    // Without a usable target the pointer is still recorded: it counts as held, and sliding onto a
    // button later does not press it.
    if (t && t->Interactable()) p.target = Ref<Component>(comp);
    // Stored before the handler runs, so a handler that asks about this pointer or releases it
    // finds the entry.
    pointers_[pointer] = p;
    if (p.target) {
        t->PointerDown(pointer, CanvasPointFor(comp, screen));
        dirty_ = true;
    }
}

void UIService::PointerMove(int pointer, Vec2 screen) {
    auto it = pointers_.find(pointer);
    if (it == pointers_.end()) return;
    it->second.position = screen;
    // No hit test here: the target captured by the press gets the drag even when the pointer has
    // left its rectangle.
    Component* comp = it->second.target.get();
    if (!comp) return;
    auto* t = dynamic_cast<UIPointerTarget*>(comp);
    if (!t->Interactable()) {
        // Cleared before the cancel call, so later moves and the release no longer reach this
        // target, while the pointer itself stays held.
        it->second.target.reset();
        t->PointerCancel(pointer);
        dirty_ = true;
        return;
    }
    t->PointerDrag(pointer, CanvasPointFor(comp, screen));
}

void UIService::PointerUp(int pointer, Vec2 screen, bool cancelled) {
    auto it = pointers_.find(pointer);
    if (it == pointers_.end()) return;
    // The target is copied and the entry erased before any handler runs; a handler may press or
    // release pointers and would otherwise invalidate the iterator.
    Ref<Component> target = it->second.target;
    pointers_.erase(it);
    Component* comp = target.get();
    if (!comp) return;
    auto* t = dynamic_cast<UIPointerTarget*>(comp);
    if (cancelled) {
        t->PointerCancel(pointer);
    } else {
        const HitEntry* e = HitAt(screen);
        // Compares resolved targets rather than hit objects, so letting go over a child of the
        // pressed button still counts as over it.
        bool over = e && TargetComponent(e->object.get()) == comp;
        t->PointerUp(pointer, CanvasPointFor(comp, screen), over);
    }
    dirty_ = true;
}

void UIService::UpdateHover(Vec2 mouse) {
    const HitEntry* e = HitAt(mouse);
    Component* now = e ? TargetComponent(e->object.get()) : nullptr;
    Component* was = hovered_.get();
    if (now == was) return;
    // The old target is told first, then the new one. A destroyed target reads as null and gets no
    // call.
    if (auto* t = dynamic_cast<UIPointerTarget*>(was)) t->HoverChanged(false);
    hovered_ = Ref<Component>(now);
    if (auto* t = dynamic_cast<UIPointerTarget*>(now)) t->HoverChanged(true);
}

void UIService::DispatchInput() {
    auto* in = engine_->GetService<InputState>();
    if (!in) return;
    Vec2 mouse = in->mousePosition();
    if (in->GetMouseButtonDown(0) || mouse != lastMouse_) mouseUsed_ = true;
    lastMouse_ = mouse;
    // Move, press, release, in this order, so a click that starts and ends within one frame still
    // delivers both halves.
    if (pointers_.count(kMousePointer)) PointerMove(kMousePointer, mouse);
    if (in->GetMouseButtonDown(0)) PointerDown(kMousePointer, mouse);
    if (in->GetMouseButtonUp(0)) PointerUp(kMousePointer, mouse);
    if (mouseUsed_) UpdateHover(mouse);

    // Touches: one entry per finger. The input layer drops a finger's entry the frame after
    // it ended, so a finger that is gone was lifted where it was last seen.
    std::vector<Touch> touches = in->touches();
    std::set<int> present;
    for (const Touch& t : touches) {
        // Negative finger ids shift down by one, -1 to -2 and -2 to -3, so they stay distinct and
        // leave -1 to the mouse.
        int id = t.fingerId < 0 ? t.fingerId - 1 : t.fingerId;  // never the mouse's id
        present.insert(id);
        switch (t.phase) {
            case Touch::Phase::Began:
                // A finger already held is not pressed again; PointerDown would cancel its running
                // press.
                if (pointers_.count(id)) PointerMove(id, t.position);
                else PointerDown(id, t.position);
                break;
            case Touch::Phase::Moved:
            case Touch::Phase::Stationary: PointerMove(id, t.position); break;
            case Touch::Phase::Ended: PointerUp(id, t.position); break;
            case Touch::Phase::Canceled: PointerUp(id, t.position, true); break;
        }
    }
    // Ids are gathered first because PointerUp erases from the map being iterated. A pointer
    // pressed by a direct call under a non-mouse id is lifted here too.
    std::vector<int> gone;
    for (auto& [id, p] : pointers_)
        if (id != kMousePointer && !present.count(id)) gone.push_back(id);
    for (int id : gone) {
        // Looked up again, since the handler of an earlier release may have ended this pointer.
        auto it = pointers_.find(id);
        if (it != pointers_.end()) PointerUp(id, it->second.position);
    }
}

void UIService::BeginFrame() {
    // The order matters: layout needs the current screen size, and dispatch needs the hit list of
    // this layout.
    SyncWithRenderer();
    Collect();
    DispatchInput();
}

// ---- drawing -------------------------------------------------------------------------------

void UIService::BuildOverlay(FrameDesc& frame) { BuildOverlay(frame.overlay, frame.width, frame.height); }

void UIService::BuildOverlay(std::vector<OverlayItem>& out, int width, int height) {
    // Comes before the walk so the canvases are laid out for the frame being drawn.
    SetScreenSize(width, height);
    struct Cmd {
        int canvas, depth, seq;
        UIWidget* widget;
        UINode node;
        float alpha;
        bool hasClip;
        Rect clip;
        float ppu;
        Vec2 canvasSize;
    };
    // Drawing waits until the whole tree is collected, because depth can place a widget before or
    // after objects anywhere else in its canvas.
    std::vector<Cmd> cmds;
    int seq = 0;
    Walk([&](int ci, UICanvas* canvas, GameObject* g, const WalkState& st) {
        UIRect* first = g->GetComponent<UIRect>();
        for (auto& c : g->components()) {
            if (auto* b = dynamic_cast<UIButton*>(c.get())) b->ApplyTint();
        }
        for (auto& c : g->components()) {
            auto* w = dynamic_cast<UIWidget*>(c.get());
            if (!w) continue;
            w->Refresh();
            if (!w->isActiveAndEnabled()) continue;
            Cmd cmd;
            cmd.canvas = ci;
            cmd.depth = w->depth + st.depthOffset;
            cmd.seq = ++seq;
            cmd.widget = w;
            // The first rectangle on an object defines the node its children follow; other widgets
            // there compute their own from the parent.
            cmd.node = (w == first) ? st.node : w->NodeIn(st.parentNode);
            cmd.alpha = st.alpha;
            cmd.hasClip = st.hasClip;
            cmd.clip = st.clip;
            cmd.ppu = canvas->scale();
            cmd.canvasSize = canvas->size();
            cmds.push_back(cmd);
        }
    });
    std::stable_sort(cmds.begin(), cmds.end(), [](const Cmd& a, const Cmd& b) {
        return std::tie(a.canvas, a.depth, a.seq) < std::tie(b.canvas, b.depth, b.seq);
    });
    for (const Cmd& cmd : cmds) {
        if (!(cmd.alpha > 0)) continue;
        UIDrawContext ctx;
        ctx.pixelsPerUnit = cmd.ppu;
        ctx.canvasSize = cmd.canvasSize;
        ctx.alpha = cmd.alpha;
        // The same for all items of the UI, so the order among widgets rests on the order in which
        // they are pushed.
        ctx.depth = overlayDepth;
        ctx.out = &out;
        if (cmd.hasClip) {
            // Overlay y runs downwards, so the clip's top left corner comes from its yMax.
            Vec2 tl = ctx.ToOverlay({cmd.clip.x, cmd.clip.yMax()});
            Vec2 br = ctx.ToOverlay({cmd.clip.xMax(), cmd.clip.y});
            ctx.clip = {tl.x, tl.y, br.x - tl.x, br.y - tl.y};
            if (!(ctx.clip.width > 0 && ctx.clip.height > 0)) continue;
        }
        cmd.widget->Draw(ctx, cmd.node);
    }
}

void UIService::Render() {
    if (!overlayTarget_) return;
    if (FrameDesc* f = overlayTarget_()) BuildOverlay(*f);
}

}  // namespace wt
