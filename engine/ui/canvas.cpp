/*
 * Works out where UI objects lie and how visible they are. A canvas turns the screen size into a
 * scale and a root rectangle centred on the origin; each object below it derives its node, a frame
 * plus a rectangle, from its parent's node. NodeOf climbs to the nearest enabled canvas and then
 * replays the chain downwards. Nodes are computed afresh on each call from the current screen
 * size, anchors and transforms, so there is no cached layout to invalidate.
 */
#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/ui/ui_service.h"

namespace wt {

// Maps two opposite corners and sorts them, so a mirroring frame still gives a non-negative size:
// corners landing at x = 10 and x = -30 give x = -30 and width 40.
Rect UIFrame::Apply(const Rect& r) const {
    Vec2 a = Apply(Vec2{r.x, r.y});
    Vec2 b = Apply(Vec2{r.xMax(), r.yMax()});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// ---- UICanvas ------------------------------------------------------------------------------

WT_REGISTER(UICanvas, Behaviour) {
    t.Field("referenceResolution", &UICanvas::referenceResolution);
    t.Field("match", &UICanvas::match);
    t.Field("sortOrder", &UICanvas::sortOrder);
}

// For a 1280x720 reference on a 1920x720 screen, match 0 gives the width ratio 1.5, match 1 the
// height ratio 1, and 0.5 about 1.22. A zero, negative or NaN size yields 1, which avoids a bad
// division or logarithm; a non-finite match counts as 1.
float UICanvas::ScaleFor(Vec2 reference, float match, Vec2 screen) {
    if (!(reference.x > 0) || !(reference.y > 0) || !(screen.x > 0) || !(screen.y > 0)) return 1;
    float m = mathf::Clamp01(std::isfinite(match) ? match : 1.0f);
    // Blend in log space so that half-way between 2x and 0.5x is 1x.
    float lw = std::log(screen.x / reference.x), lh = std::log(screen.y / reference.y);
    return std::exp(lw + (lh - lw) * m);
}

namespace {
// Falls back to 1280x720 while no UI service exists, so scales and sizes stay usable.
Vec2 ScreenOf() {
    UIService* s = UIService::Get();
    return s ? s->screenSize() : Vec2{1280, 720};
}
}  // namespace

float UICanvas::scale() const { return ScaleFor(referenceResolution, match, ScreenOf()); }

Vec2 UICanvas::size() const {
    Vec2 sc = ScreenOf();
    float s = scale();
    return {sc.x / s, sc.y / s};
}

UINode UICanvas::rootNode() const {
    Vec2 sz = size();
    UINode n;
    n.rect = {-sz.x * 0.5f, -sz.y * 0.5f, sz.x, sz.y};
    return n;
}

// At scale 2 on a 2560x1440 screen, pixel (2560, 1440) becomes (640, 360) and the screen centre
// becomes (0, 0). CanvasToScreen is the exact inverse, so the two must change together.
Vec2 UICanvas::ScreenToCanvas(Vec2 p) const {
    Vec2 sz = size();
    float s = scale();
    return {p.x / s - sz.x * 0.5f, p.y / s - sz.y * 0.5f};
}

Vec2 UICanvas::CanvasToScreen(Vec2 p) const {
    Vec2 sz = size();
    float s = scale();
    return {(p.x + sz.x * 0.5f) * s, (p.y + sz.y * 0.5f) * s};
}

void UICanvas::OnEnable() {
    if (UIService* s = UIService::Get()) s->AddCanvas(this);
}
void UICanvas::OnDisable() {
    if (UIService* s = UIService::Get()) s->RemoveCanvas(this);
}

// ---- UIRect --------------------------------------------------------------------------------

WT_REGISTER(UIRect, Behaviour) {
    t.Field("anchorMin", &UIRect::anchorMin);
    t.Field("anchorMax", &UIRect::anchorMax);
    t.Field("pivot", &UIRect::pivot);
    t.Field("size", &UIRect::size);
}

// The size field is added to the anchor span: anchors 0 to 1 in a 1280-wide parent with size.x =
// -40 give 1240. When both anchors coincide it is the size itself. Negative results become 0.
Vec2 UIRect::ResolveSize(Vec2 parentSize) const {
    Vec2 s{(anchorMax.x - anchorMin.x) * parentSize.x + size.x,
           (anchorMax.y - anchorMin.y) * parentSize.y + size.y};
    return {std::max(s.x, 0.0f), std::max(s.y, 0.0f)};
}

UINode UIRect::NodeIn(const UINode& parent) const {
    Vec2 ps{parent.rect.width, parent.rect.height};
    Vec2 s = ResolveSize(ps);
    Vec2 a{parent.rect.x + anchorMin.x * ps.x, parent.rect.y + anchorMin.y * ps.y};
    Vec2 b{parent.rect.x + anchorMax.x * ps.x, parent.rect.y + anchorMax.y * ps.y};
    // The local position is measured from this point, which lies between the two anchors at the
    // pivot's fraction. The rectangle is then placed so that the pivot is its own origin, which
    // makes scaling act around the pivot.
    Vec2 ref{a.x + (b.x - a.x) * pivot.x, a.y + (b.y - a.y) * pivot.y};
    Vec3 lp = transform()->localPosition();
    Vec3 ls = transform()->localScale();
    UINode n;
    n.frame = parent.frame.Then(ref + Vec2{lp.x, lp.y}, {ls.x, ls.y});
    n.rect = {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
    return n;
}

UINode UIRect::node() const { return NodeOf(gameObject()); }

// Puts the min edge at anchorMin plus offsetMin and the max edge at anchorMax plus offsetMax. With
// pivot 0.5 and offsets 10 and -30, size is -40 and position -10. The position depends on the
// current pivot, so set the pivot first.
void UIRect::SetOffsets(Vec2 offsetMin, Vec2 offsetMax) {
    size = offsetMax - offsetMin;
    Vec2 pos{offsetMin.x + pivot.x * size.x, offsetMin.y + pivot.y * size.y};
    Vec3 lp = transform()->localPosition();
    transform()->SetLocalPosition({pos.x, pos.y, lp.z});
}

void UIRect::StretchToParent(Vec2 offsetMin, Vec2 offsetMax) {
    SetAnchors({0, 0}, {1, 1});
    SetOffsets(offsetMin, offsetMax);
}

// ---- UIPanel -------------------------------------------------------------------------------

WT_REGISTER(UIPanel, Behaviour) {
    t.Field("alpha", &UIPanel::alpha);
    t.Field("depth", &UIPanel::depth);
    t.Field("clipping", &UIPanel::clipping);
}

// Multiplies the panels on the object and all its ancestors, so two at 0.5 give 0.25. Clamping
// each one stops an alpha above 1 from cancelling another's fade.
float UIPanel::EffectiveAlpha(const GameObject* g) {
    float a = 1;
    for (const GameObject* o = g; o; o = o->parentObject())
        for (auto& c : o->components())
            if (auto* p = dynamic_cast<UIPanel*>(c.get()); p && p->enabled() && !p->destroying())
                a *= mathf::Clamp01(p->alpha);
    return a;
}

// ---- layout helpers ------------------------------------------------------------------------

UICanvas* CanvasOf(const GameObject* g) {
    // Starts at the object itself and passes over a disabled canvas to look further up.
    for (const GameObject* o = g; o; o = o->parentObject())
        if (auto* c = o->GetComponent<UICanvas>(); c && c->enabled()) return c;
    return nullptr;
}

UINode ChildNode(const UINode& parent, const GameObject* child) {
    if (auto* r = child->GetComponent<UIRect>()) return r->NodeIn(parent);
    Vec3 lp = child->transform()->localPosition();
    Vec3 ls = child->transform()->localScale();
    UINode n;
    n.frame = parent.frame.Then({lp.x, lp.y}, {ls.x, ls.y});
    // An object without a UIRect hands its parent's rectangle on, so children still anchor to that
    // size, shifted and scaled by this transform.
    n.rect = parent.rect;
    return n;
}

UINode NodeOf(const GameObject* g) {
    if (!g) return {};
    std::vector<const GameObject*> chain;
    const GameObject* root = nullptr;
    for (const GameObject* o = g; o; o = o->parentObject()) {
        if (auto* c = o->GetComponent<UICanvas>(); c && c->enabled()) {
            root = o;
            break;
        }
        // The canvas object is not added to the chain, so its own transform does not affect the
        // layout.
        chain.push_back(o);
    }
    UINode n;
    if (root) {
        n = root->GetComponent<UICanvas>()->rootNode();
    } else {
        // Not under a canvas: lay out against the reference canvas.
        n.rect = {-640, -360, 1280, 720};
    }
    // Walks from the outermost ancestor down to g, since each node needs its parent's finished
    // one.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) n = ChildNode(n, *it);
    return n;
}

}  // namespace wt
