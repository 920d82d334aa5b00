/*
 * Draws a needle as overlapping dots from the widget's centre to the point Tip derives from the
 * transform's z angle, recomputed on each draw so that turning the transform is enough to move it.
 */
#include "game/vehicle/gauge_needle.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/ui_assets.h"

namespace game {

WT_REGISTER(GaugeNeedle, wt::UIWidget) {
    t.Field("length", &GaugeNeedle::length);
    t.Field("width", &GaugeNeedle::width);
}

wt::Vec2 GaugeNeedle::Tip() const {
    const float a = transform()->localEulerAngles().z * wt::kDeg2Rad;
    return {std::cos(a) * length, std::sin(a) * length};
}

void GaugeNeedle::Draw(wt::UIDrawContext& ctx, const wt::UINode& node) {
    // Written as negated comparisons so that NaN is rejected too; a zero width would also divide
    // by zero below.
    if (!(length > 0) || !(width > 0)) return;
    const std::shared_ptr<wt::Texture> dot = wt::ui::GetImage(wt::AssetRef{"sprite", "Circle"});
    const wt::Vec2 centre{node.rect.x + node.rect.width * 0.5f, node.rect.y + node.rect.height * 0.5f};
    const wt::Vec2 tip = Tip();
    // Dots half a width apart make a solid bar with rounded ends.
    const int steps = std::max(1, static_cast<int>(std::ceil(length / (width * 0.5f))));
    const wt::Color c = DrawColor(ctx.alpha);
    for (int i = 0; i <= steps; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(steps);
        const wt::Vec2 p{centre.x + tip.x * f, centre.y + tip.y * f};
        ctx.Quad(node.frame, {p.x - width * 0.5f, p.y - width * 0.5f, width, width}, c, dot.get());
    }
}

}  // namespace game
