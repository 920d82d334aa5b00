// Widgets: the drawn elements of the canvas.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/render/font.h"
#include "engine/render/frame.h"
#include "engine/ui/canvas.h"

namespace wt {

class Texture;

// What a widget draws into: overlay items in frame pixels (origin top left, y down).
struct UIDrawContext {
    float pixelsPerUnit = 1;  // canvas scale
    Vec2 canvasSize{1280, 720};
    float alpha = 1;           // product of the panels above
    int depth = 0;             // effective depth of the widget being drawn
    Rect clip;                 // overlay pixels; width <= 0: none
    std::vector<OverlayItem>* out = nullptr;

    Vec2 ToOverlay(Vec2 canvasPoint) const {
        return {(canvasPoint.x + canvasSize.x * 0.5f) * pixelsPerUnit,
                (canvasSize.y * 0.5f - canvasPoint.y) * pixelsPerUnit};
    }
    // A textured quad for a local rectangle; a flipping scale flips the texture with it.
    void Quad(const UIFrame& frame, const Rect& local, Color c, const Texture* tex,
              Rect uv = {0, 0, 1, 1});
    OverlayItem& Push(OverlayItem item);
};

enum class TextAlignment : int { Left, Center, Right };
enum class TextEffect : int { None, Shadow, Outline };
enum class FillDirection : int { Horizontal, Vertical };

}  // namespace wt

WT_ENUM(wt::TextAlignment, "Left", "Center", "Right")
WT_ENUM(wt::TextEffect, "None", "Shadow", "Outline")
WT_ENUM(wt::FillDirection, "Horizontal", "Vertical")

namespace wt {

// A drawn rectangle with a colour and a depth (higher draws over lower, and is hit first).
class UIWidget : public UIRect {
    WT_COMPONENT(UIWidget)
public:
    Color color = Color::White();
    int depth = 0;
    // Whether the widget catches pointers (a hit goes to the nearest button at or above it).
    bool raycastTarget = true;

    float alpha() const { return color.a; }
    void SetAlpha(float a) { color.a = mathf::Clamp01(a); }
    // Multiplies the colour; buttons tint their target with it. Not saved.
    Color tint = Color::White();
    Color DrawColor(float panelAlpha) const;

    virtual void Draw(UIDrawContext& ctx, const UINode& node) {}
    // Called by the UI service before each layout pass (keeps derived state in step).
    virtual void Refresh() {}
};

// Text in a TrueType font. The label sizes itself to its text on axes that are not
// stretched; it wraps at overflowWidth (or at the stretched width) and shows at most maxLines.
class UILabel : public UIWidget {
    WT_COMPONENT(UILabel)
public:
    UILabel();
    std::string text;
    AssetRef font{"font", "DejaVuSans"};
    float fontSize = 24;
    int maxLines = 0;         // 0: any number
    float overflowWidth = 0;  // wrap width in canvas units; 0: wrap only when stretched
    bool upperCase = false;
    TextAlignment alignment = TextAlignment::Left;  // of the lines within the label
    TextEffect effect = TextEffect::None;
    Color effectColor = Color::Black();
    Vec2 effectDistance{1, 1};

    // The text as shown (upper-cased when asked), before wrapping.
    const std::string& displayText() const;
    // Lines as laid out in canvas units, for the label's current wrap width.
    const TextLayout& layout() const;
    // Font in use (the default face when the asked one is missing); null without any font.
    Font* fontFace() const;

    Vec2 ResolveSize(Vec2 parentSize) const override;
    void Draw(UIDrawContext& ctx, const UINode& node) override;

private:
    const TextLayout& LayoutFor(float wrapWidth) const;
    float WrapWidth(Vec2 parentSize) const;
    struct Cache {
        std::string source, display;
        bool upper = false;
        AssetRef font;
        float size = -1, wrap = -1;
        int maxLines = -1;
        std::shared_ptr<Font> face;
        TextLayout layout;
        bool valid = false;         // layout
        bool displayValid = false;  // display
    };
    mutable Cache cache_;
    mutable float lastWrap_ = -1;  // wrap width of the last layout pass; -1: none yet
    TextLayout drawLayout_;  // layout in pixels for the renderer, valid until the next draw
};

// An image from a sprite (or a flat colour), optionally filled only in part.
class UISprite : public UIWidget {
    WT_COMPONENT(UISprite)
public:
    UISprite();
    AssetRef sprite;  // "asset:sprite/NAME"; empty: flat colour
    float fillAmount = 1;
    FillDirection fillDirection = FillDirection::Horizontal;
    bool invertFill = false;  // fill from the right (or top) instead of the left (bottom)

    // Overrides the asset (images made in code).
    void SetImage(std::shared_ptr<Texture> t) { image_ = std::move(t); }
    void Draw(UIDrawContext& ctx, const UINode& node) override;

private:
    std::shared_ptr<Texture> image_;
};

// A whole texture ("asset:texture/NAME") with an optional uv rectangle (x, y, width, height).
class UITexture : public UIWidget {
    WT_COMPONENT(UITexture)
public:
    UITexture();
    AssetRef texture;
    Vec4 uvRect{0, 0, 1, 1};

    void SetImage(std::shared_ptr<Texture> t) { image_ = std::move(t); }
    const std::shared_ptr<Texture>& image() const { return image_; }
    void Draw(UIDrawContext& ctx, const UINode& node) override;

private:
    std::shared_ptr<Texture> image_;
};

// A bar that fills from 0 to 1: a background in `color` and a fill in `fillColor`. With a
// foreground sprite set, the bar drives that sprite's fill amount instead of drawing one.
class UIProgressBar : public UIWidget {
    WT_COMPONENT(UIProgressBar)
public:
    UIProgressBar();
    float value = 0;
    Color fillColor{0.3f, 0.8f, 0.3f, 1};
    AssetRef backgroundSprite;
    AssetRef fillSprite;
    FillDirection direction = FillDirection::Horizontal;
    bool invert = false;
    Ref<UISprite> foreground;

    void SetValue(float v);
    void Refresh() override;
    void Draw(UIDrawContext& ctx, const UINode& node) override;
};

}  // namespace wt
