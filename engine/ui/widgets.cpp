/*
 * Turns laid-out widgets into overlay items: quads for sprites, textures and bars, text for
 * labels. UIService calls Refresh and then Draw with a context holding the scale, panel alpha and
 * clip, through which canvas units with y up become overlay pixels with y down. The tint is
 * multiplied in at drawing time and leaves the colour fields alone. Labels also size their own box
 * from the text, and measuring and drawing share one cached layout. Text items point at data kept
 * in the label, so it must outlive the frame's drawing unchanged.
 */
#include "engine/ui/widgets.h"

#include <cmath>

#include "engine/ui/ui_assets.h"

namespace wt {

// ---- drawing -------------------------------------------------------------------------------

OverlayItem& UIDrawContext::Push(OverlayItem item) {
    // Items pushed through here take the context's clip. The returned reference is valid only
    // until the next push, which may move the vector's storage.
    item.clip = clip;
    out->push_back(item);
    return out->back();
}

// Takes a rectangle in the node's local units through the frame to canvas units and on to overlay
// pixels. Nothing is pushed for a colour without alpha or a rectangle without area; the negated
// comparisons catch NaN as well.
void UIDrawContext::Quad(const UIFrame& frame, const Rect& local, Color c, const Texture* tex, Rect uv) {
    if (!out || !(c.a > 0)) return;
    Vec2 p0 = frame.Apply(Vec2{local.x, local.y});
    Vec2 p1 = frame.Apply(Vec2{local.xMax(), local.yMax()});
    // A negative scale swaps the corners. They are put in order below, so the mirroring has to
    // move into the uv: {0, 0, 1, 1} becomes {1, 0, -1, 1}.
    if (p1.x < p0.x) uv = {uv.x + uv.width, uv.y, -uv.width, uv.height};
    if (p1.y < p0.y) uv = {uv.x, uv.y + uv.height, uv.width, -uv.height};
    Vec2 tl = ToOverlay({std::min(p0.x, p1.x), std::max(p0.y, p1.y)});
    Vec2 br = ToOverlay({std::max(p0.x, p1.x), std::min(p0.y, p1.y)});
    Rect r{tl.x, tl.y, br.x - tl.x, br.y - tl.y};
    if (!(r.width > 0) || !(r.height > 0)) return;
    OverlayItem o = OverlayItem::MakeQuad(r, c, tex, depth);
    o.uv = uv;
    Push(o);
}

namespace {
Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The part of a rectangle (and of the texture) a fill shows. uv is from the top left.
void FillPart(const Rect& r, float amount, FillDirection dir, bool invert, Rect& part, Rect& uv) {
    // The texture is cropped along with the rectangle, not squeezed into it. With width 200,
    // amount 0.25 and invert, the part starts 150 in, is 50 wide and shows uv 0.75 to 1.
    float f = mathf::Clamp01(amount);
    part = r;
    uv = {0, 0, 1, 1};
    if (dir == FillDirection::Horizontal) {
        part.width = r.width * f;
        uv.width = f;
        if (invert) {
            part.x = r.x + r.width * (1 - f);
            uv.x = 1 - f;
        }
    } else {
        // Local y runs up while uv runs down, so the plain case fills from the bottom: at 0.25 it
        // shows uv.y 0.75 to 1, the lowest quarter of the image.
        part.height = r.height * f;
        uv.height = f;
        if (invert) part.y = r.y + r.height * (1 - f);  // from the top: uv from 0
        else uv.y = 1 - f;                              // from the bottom: the texture's bottom
    }
}
}  // namespace

// ---- UIWidget ------------------------------------------------------------------------------

WT_REGISTER(UIWidget, UIRect) {
    t.Field("color", &UIWidget::color);
    t.Field("depth", &UIWidget::depth);
    t.Field("raycastTarget", &UIWidget::raycastTarget);
}

Color UIWidget::DrawColor(float panelAlpha) const {
    Color c = Mul(color, tint);
    // The product of colour and tint alpha is clamped before the panel alpha is applied, so an
    // alpha above 1 cannot offset a panel's fade.
    c.a = mathf::Clamp01(c.a) * mathf::Clamp01(panelAlpha);
    return c;
}

// ---- UILabel -------------------------------------------------------------------------------

WT_REGISTER(UILabel, UIWidget) {
    t.Field("text", &UILabel::text);
    t.Field("font", &UILabel::font, "font");
    t.Field("fontSize", &UILabel::fontSize);
    t.Field("maxLines", &UILabel::maxLines);
    t.Field("overflowWidth", &UILabel::overflowWidth);
    t.Field("upperCase", &UILabel::upperCase);
    t.Field("alignment", &UILabel::alignment);
    t.Field("effect", &UILabel::effect);
    t.Field("effectColor", &UILabel::effectColor);
    t.Field("effectDistance", &UILabel::effectDistance);
}

UILabel::UILabel() {
    raycastTarget = false;  // text rarely catches pointers; a button on the label still does
}

// Text and upperCase are plain fields that change without notice, so each call compares them with
// the cached copies. A change rebuilds the string and drops the layout made from the old one.
const std::string& UILabel::displayText() const {
    if (!cache_.displayValid || cache_.source != text || cache_.upper != upperCase) {
        cache_.source = text;
        cache_.upper = upperCase;
        cache_.display = upperCase ? ui::ToUpper(text) : text;
        cache_.displayValid = true;
        cache_.valid = false;
    }
    return cache_.display;
}

Font* UILabel::fontFace() const {
    // While no face could be loaded, each call asks again. A new face invalidates the layout,
    // since its measurements belong to the old one.
    if (!cache_.face || !(cache_.font == font)) {
        cache_.face = ui::GetFont(font.name);
        cache_.font = font;
        cache_.valid = false;
    }
    return cache_.face.get();
}

const TextLayout& UILabel::LayoutFor(float wrap) const {
    // Both calls must come before the test of cache_.valid, because they clear it when the text,
    // case or font has changed.
    const std::string& shown = displayText();
    Font* face = fontFace();
    // A negative or non-finite size counts as 0 and gives an empty layout.
    float sz = std::isfinite(fontSize) ? std::max(fontSize, 0.0f) : 0.0f;
    if (cache_.valid && cache_.size == sz && cache_.wrap == wrap && cache_.maxLines == maxLines)
        return cache_.layout;
    cache_.layout = face && sz > 0 ? face->Layout(shown, sz, wrap, maxLines) : TextLayout{};
    cache_.size = sz;
    cache_.wrap = wrap;
    cache_.maxLines = maxLines;
    cache_.valid = true;
    return cache_.layout;
}

// An explicit overflowWidth wins. Otherwise a horizontally stretched label wraps at its box:
// anchors 0 to 1 in a 400 wide parent with size.x = -20 give 380. The floor of 1 keeps that case
// apart from 0, which stands for no width limit from the box.
float UILabel::WrapWidth(Vec2 parentSize) const {
    if (overflowWidth > 0) return overflowWidth;
    if (anchorMax.x != anchorMin.x)
        return std::max((anchorMax.x - anchorMin.x) * parentSize.x + size.x, 1.0f);
    return 0;
}

Vec2 UILabel::ResolveSize(Vec2 parentSize) const {
    Vec2 box = UIRect::ResolveSize(parentSize);
    float wrap = WrapWidth(parentSize);
    // Remembered so that layout(), and with it Draw, breaks the lines just as they were measured
    // here.
    lastWrap_ = wrap;
    const TextLayout& l = LayoutFor(wrap);
    // On an axis that is not stretched the text decides the size and the size field has no effect;
    // a stretched axis keeps the box.
    return {anchorMax.x != anchorMin.x ? box.x : l.width, anchorMax.y != anchorMin.y ? box.y : l.height};
}

const TextLayout& UILabel::layout() const {
    if (lastWrap_ < 0) node();  // lays the label out once, which sets the wrap width
    return LayoutFor(std::max(lastWrap_, 0.0f));
}

void UILabel::Draw(UIDrawContext& ctx, const UINode& node) {
    Font* face = fontFace();
    const TextLayout& l = layout();
    if (!face || l.lines.empty() || displayText().empty()) return;
    Color c = DrawColor(ctx.alpha);
    if (!(c.a > 0)) return;
    // One factor from font units to pixels, taken from the vertical scale: at 1.5 pixels per unit
    // and scale 2, size 20 is drawn at 60. The absolute value keeps a mirrored node's text
    // readable.
    float k = ctx.pixelsPerUnit * std::fabs(node.frame.scale.y);
    if (!(k > 0)) return;
    // A copy, because scaling the cached layout in place would spoil it for the next measurement.
    // It is a member because the pushed items point to it until the frame is drawn; drawing the
    // label again overwrites it.
    drawLayout_ = l;
    for (TextLine& line : drawLayout_.lines) line.width *= k;
    drawLayout_.width *= k;
    drawLayout_.height *= k;
    drawLayout_.lineHeight *= k;
    drawLayout_.ascent *= k;

    Rect box = node.canvasRect();
    Vec2 topLeft = ctx.ToOverlay({box.x, box.yMax()});
    float boxW = box.width * ctx.pixelsPerUnit;
    TextAlign align = alignment == TextAlignment::Center  ? TextAlign::Center
                      : alignment == TextAlignment::Right ? TextAlign::Right
                                                          : TextAlign::Left;
    auto text = [&](Vec2 at, Color col) {
        OverlayItem o = OverlayItem::MakeText(face, displayText(), fontSize * k,
                                              at, col, ctx.depth);
        o.rect.width = boxW;
        o.maxLines = maxLines;
        o.align = align;
        o.layout = &drawLayout_;
        ctx.Push(o);
    };
    // The effect copies are pushed before the text so that the text ends up on top. Overlay y runs
    // down, so a positive dy moves a shadow downwards; the other effects draw four diagonal
    // copies.
    if (effect != TextEffect::None) {
        Color ec = effectColor;
        // The effect fades along with the text: an effect alpha of 0.5 on text at 0.5 gives 0.25.
        ec.a = mathf::Clamp01(ec.a) * c.a;
        float dx = effectDistance.x * k, dy = effectDistance.y * k;
        if (effect == TextEffect::Shadow) {
            text({topLeft.x + dx, topLeft.y + dy}, ec);
        } else {
            for (Vec2 d : {Vec2{dx, dy}, Vec2{-dx, dy}, Vec2{dx, -dy}, Vec2{-dx, -dy}})
                text(topLeft + d, ec);
        }
    }
    text(topLeft, c);
}

// ---- UISprite ------------------------------------------------------------------------------

WT_REGISTER(UISprite, UIWidget) {
    t.Field("sprite", &UISprite::sprite, "sprite");
    t.Field("fillAmount", &UISprite::fillAmount);
    t.Field("fillDirection", &UISprite::fillDirection);
    t.Field("invertFill", &UISprite::invertFill);
}

UISprite::UISprite() { sprite.kind = "sprite"; }

void UISprite::Draw(UIDrawContext& ctx, const UINode& node) {
    if (!(fillAmount > 0)) return;
    // An image set directly takes precedence over the sprite reference.
    std::shared_ptr<Texture> tex = image_ ? image_ : ui::GetImage(sprite);
    Rect part, uv;
    FillPart(node.rect, fillAmount, fillDirection, invertFill, part, uv);
    ctx.Quad(node.frame, part, DrawColor(ctx.alpha), tex.get(), uv);
}

// ---- UITexture -----------------------------------------------------------------------------

WT_REGISTER(UITexture, UIWidget) {
    t.Field("texture", &UITexture::texture);
    t.Field("uvRect", &UITexture::uvRect);
}

UITexture::UITexture() { texture.kind = "texture"; }

void UITexture::Draw(UIDrawContext& ctx, const UINode& node) {
    std::shared_ptr<Texture> tex = image_ ? image_ : ui::GetImage(texture);
    // z and w of uvRect are used as width and height, not as a second corner.
    ctx.Quad(node.frame, node.rect, DrawColor(ctx.alpha), tex.get(),
             {uvRect.x, uvRect.y, uvRect.z, uvRect.w});
}

// ---- UIProgressBar -------------------------------------------------------------------------

WT_REGISTER(UIProgressBar, UIWidget) {
    t.Field("value", &UIProgressBar::value);
    t.Field("fillColor", &UIProgressBar::fillColor);
    t.Field("backgroundSprite", &UIProgressBar::backgroundSprite, "sprite");
    t.Field("fillSprite", &UIProgressBar::fillSprite, "sprite");
    t.Field("direction", &UIProgressBar::direction);
    t.Field("invert", &UIProgressBar::invert);
    t.Field("foreground", &UIProgressBar::foreground);
}

UIProgressBar::UIProgressBar() {
    color = Color(0.1f, 0.1f, 0.1f, 0.75f);
    size = {300, 24};
    backgroundSprite.kind = "sprite";
    fillSprite.kind = "sprite";
}

void UIProgressBar::SetValue(float v) {
    // Infinity and NaN become 0, while a finite 2 becomes 1. The Refresh below passes the result
    // to a foreground sprite at once instead of at the next layout.
    value = std::isfinite(v) ? mathf::Clamp01(v) : 0.0f;
    Refresh();
}

void UIProgressBar::Refresh() {
    // value can also be written directly, past SetValue. A non-finite one is reset here; a finite
    // one out of range stays as it is and is clamped only where it is used.
    if (!std::isfinite(value)) value = 0;
    if (UISprite* fg = foreground.get()) fg->fillAmount = mathf::Clamp01(value);
}

void UIProgressBar::Draw(UIDrawContext& ctx, const UINode& node) {
    ctx.Quad(node.frame, node.rect, DrawColor(ctx.alpha), ui::GetImage(backgroundSprite).get());
    // The linked sprite shows the fill through its own fillAmount, so drawing it here as well
    // would show it twice.
    if (foreground) return;
    float v = mathf::Clamp01(value);
    if (!(v > 0)) return;
    Rect part, uv;
    FillPart(node.rect, v, direction, invert, part, uv);
    // The fill takes its own colour rather than the background's, but shares tint and panel alpha,
    // so the whole bar fades together.
    Color fc{fillColor.r * tint.r, fillColor.g * tint.g, fillColor.b * tint.b,
             mathf::Clamp01(fillColor.a * tint.a) * mathf::Clamp01(ctx.alpha)};
    auto fillTex = ui::GetImage(fillSprite);
    if (!fillTex) uv = {0, 0, 1, 1};
    ctx.Quad(node.frame, part, fc, fillTex.get(), uv);
}

}  // namespace wt
