// The dashboard's rev needle as the widget toolkit can draw it: the toolkit lays out and draws
// upright rectangles only, so a turned sprite would keep pointing one way. This widget reads the
// turn of its own transform about z (what VehicleDashboard sets) and draws the needle as a row of
// round dots from its centre along that angle (0 along +x, counter-clockwise).
#pragma once

#include "engine/ui/widgets.h"

namespace game {

class GaugeNeedle : public wt::UIWidget {
    WT_COMPONENT(GaugeNeedle)
public:
    float length = 96;  // canvas units from the hub to the tip
    float width = 6;    // thickness of the needle

    // Where the tip is, relative to the widget's centre, for the current turn.
    wt::Vec2 Tip() const;

    void Draw(wt::UIDrawContext& ctx, const wt::UINode& node) override;
};

}  // namespace game
