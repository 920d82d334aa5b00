// The virtual canvas and the layout of elements on it.
//
// Canvas units: a canvas is 1280 x 720 units at the reference resolution and is scaled to the
// window (by default it keeps its height of 720 and grows or shrinks in width with the aspect
// ratio). The origin is the centre of the canvas, x to the right, y up. The canvas object
// should stay at the world origin with scale 1: then the world position of an element placed
// by centred anchors is its canvas position (a slide "to the world origin" ends at the centre).
//
// Layout of an element (an object with a UIRect), as with anchored rectangles elsewhere:
//   - anchorMin/anchorMax are fractions of the parent's rectangle; equal anchors give a point,
//     different ones a span that stretches with the parent;
//   - the size is the rectangle's size on a point axis and is added to the span on a
//     stretched axis;
//   - the transform's local position (x, y) places the pivot relative to the anchor point
//     (on a stretched axis: the point of the span at the pivot fraction), and its local scale
//     scales the element and everything under it. Rotation and z are not used by the layout.
// An object without a UIRect passes its parent's rectangle on, moved by its local position
// and scaled by its local scale.
#pragma once

#include "engine/core/engine.h"
#include "engine/render/geometry.h"

namespace wt {

// Local units of an element -> canvas units: canvas = origin + scale * local.
struct UIFrame {
    Vec2 origin;
    Vec2 scale{1, 1};
    Vec2 Apply(Vec2 p) const { return {origin.x + scale.x * p.x, origin.y + scale.y * p.y}; }
    // The canvas rectangle covered by a local one (positive size even when scale flips it).
    Rect Apply(const Rect& r) const;
    UIFrame Then(Vec2 translate, Vec2 s) const {
        return {Apply(translate), {scale.x * s.x, scale.y * s.y}};
    }
};

// Where an element is: its rectangle in its own local units and the mapping to the canvas.
struct UINode {
    UIFrame frame;
    Rect rect;  // bottom-left corner and size, local units
    Rect canvasRect() const { return frame.Apply(rect); }
};

// The root of a UI tree. Every widget below it is laid out, drawn and hit-tested on it.
class UICanvas : public Behaviour {
    WT_COMPONENT(UICanvas)
public:
    Vec2 referenceResolution{1280, 720};
    // 0: keep the reference width, 1: keep the reference height, between: a blend.
    float match = 1;
    // Canvases draw in ascending order; the last drawn is hit first.
    int sortOrder = 0;

    // Pixels per canvas unit and the canvas size for the current screen.
    float scale() const;
    Vec2 size() const;
    UINode rootNode() const;
    // Screen pixels (origin bottom left) <-> canvas units.
    Vec2 ScreenToCanvas(Vec2 screen) const;
    Vec2 CanvasToScreen(Vec2 canvas) const;

    void OnEnable() override;
    void OnDisable() override;

    // For a given screen size; the members above use the UI service's screen.
    static float ScaleFor(Vec2 reference, float match, Vec2 screen);
};

// A rectangle on the canvas. Used alone it is a layout container; widgets derive from it.
class UIRect : public Behaviour {
    WT_COMPONENT(UIRect)
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 size{100, 100};

    // Size of the rectangle inside a parent of the given size (widgets that size themselves,
    // such as labels, override it).
    virtual Vec2 ResolveSize(Vec2 parentSize) const;
    // The node of this element inside the parent's node.
    UINode NodeIn(const UINode& parent) const;

    // Current layout, computed from the canvas down (null canvas: the reference canvas).
    UINode node() const;
    Rect canvasRect() const { return node().canvasRect(); }
    float width() const { return node().rect.width; }
    float height() const { return node().rect.height; }

    void SetAnchors(Vec2 min, Vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    // Places the rectangle's corners relative to the anchor corners: lower left at
    // anchor-min + offsetMin, upper right at anchor-max + offsetMax (sets size and position).
    void SetOffsets(Vec2 offsetMin, Vec2 offsetMax);
    // Anchors to the whole parent, then SetOffsets.
    void StretchToParent(Vec2 offsetMin = {}, Vec2 offsetMax = {});
};

// Alpha (and depth, clipping) for everything on its object and under it.
class UIPanel : public Behaviour {
    WT_COMPONENT(UIPanel)
public:
    float alpha = 1;
    // Added to the depth of every widget under the panel (a popup lifts its whole content).
    int depth = 0;
    // Clips drawing and hits to the rectangle of the panel's object.
    bool clipping = false;

    void SetAlpha(float a) { alpha = mathf::Clamp01(a); }
    // Product of the alphas of the enabled panels on this object and above it.
    static float EffectiveAlpha(const GameObject* g);
};

// The canvas an object is under (nearest enabled one), or null.
UICanvas* CanvasOf(const GameObject* g);
// The layout node of any object under a canvas (objects without a UIRect pass through).
UINode NodeOf(const GameObject* g);
// The node of `child` inside `parent`, from the child's transform and its first UIRect.
UINode ChildNode(const UINode& parent, const GameObject* child);

}  // namespace wt
