/*
 * Checks how canvas size, anchors, pivots, offsets and transforms turn into rectangles, first in
 * canvas units and then in frame pixels. Canvas space has its origin at the centre with y going
 * up, and drawn quads count from the top left of the frame. The canvas scale links the two: it
 * comes from the screen size and the 1280 by 720 reference. Rectangles are asked for again after a
 * parent, transform or screen changes, so they must follow the current state. The last test
 * follows a texture through the render service into a finished frame.
 */
#include "engine/render/render_service.h"
#include "engine/render/texture.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace wt;
using wt::uitest::UiTest;

namespace {

// The position is the corner with the smallest x and y, so a rectangle centred on the origin has
// negative coordinates. The tolerance leaves room for float error from scaling.
void ExpectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 1e-3f);
    EXPECT_NEAR(r.y, y, 1e-3f);
    EXPECT_NEAR(r.width, w, 1e-3f);
    EXPECT_NEAR(r.height, h, 1e-3f);
}

// Match 0 follows the width and match 1 the height, with a geometric blend between. For 2560 by
// 720 the ratios are 2 and 1, and a match of 0.5 gives the square root of 2, not 1.5.
TEST(CanvasScale, FollowsTheScreenByMatch) {
    struct Case {
        Vec2 screen;
        float match;
        float scale;
    } cases[] = {
        {{1280, 720}, 1, 1},        {{2560, 1440}, 1, 2},       {{1920, 720}, 1, 1},
        {{1920, 720}, 0, 1.5f},     {{2560, 720}, 0.5f, 1.41421f}, {{640, 720}, 1, 1},
        {{0, 720}, 1, 1},  // a degenerate screen keeps the reference scale
    };
    for (const Case& c : cases)
        EXPECT_NEAR(UICanvas::ScaleFor({1280, 720}, c.match, c.screen), c.scale, 1e-4f)
            << c.screen.x << "x" << c.screen.y << " match " << c.match;
}

TEST_F(UiTest, CanvasKeepsItsHeightAndGrowsInWidth) {
    ui().SetScreenSize(1920, 720);
    // The height ratio is 720 / 720 = 1, so the extra width becomes extra canvas units.
    EXPECT_FLOAT_EQ(canvas->size().x, 1920);
    EXPECT_FLOAT_EQ(canvas->size().y, 720);
    ui().SetScreenSize(2560, 1440);
    EXPECT_FLOAT_EQ(canvas->scale(), 2);
    EXPECT_FLOAT_EQ(canvas->size().x, 1280);
    // Halved by the scale, the point is (1280, 0); taking away half the canvas, (640, 360), gives
    // (640, -360). Screen y = 0 is therefore the bottom edge here, unlike in drawn quads.
    Vec2 c = canvas->ScreenToCanvas({2560, 0});
    EXPECT_FLOAT_EQ(c.x, 640);
    EXPECT_FLOAT_EQ(c.y, -360);
    Vec2 s = canvas->CanvasToScreen({0, 0});
    EXPECT_FLOAT_EQ(s.x, 1280);
    EXPECT_FLOAT_EQ(s.y, 720);
}

TEST_F(UiTest, CornerAnchoredWidgetStaysInItsCornerWhenTheWindowWidens) {
    auto* w = Widget<UISprite>("Money", {-10, -10}, {200, 50});
    // Anchor and pivot are both the top right corner, so the position is the gap between the
    // widget's corner and the canvas corner.
    w->SetAnchors({1, 1}, {1, 1});
    w->pivot = {1, 1};
    // The canvas corner is at (640, 360). Ten units in from it is (630, 350), and the size taken
    // from that leaves (430, 300).
    ExpectRect(w->canvasRect(), 640 - 10 - 200, 360 - 10 - 50, 200, 50);
    ui().SetScreenSize(1920, 720);  // canvas is 1920 units wide now
    ExpectRect(w->canvasRect(), 960 - 10 - 200, 360 - 10 - 50, 200, 50);
}

TEST_F(UiTest, StretchedElementsFollowTheParentAndOffsets) {
    auto* parent = Widget<UIRect>("Box", {0, 0}, {100, 40});
    auto* bubble = Widget<UISprite>("Bubble", {0, 0}, {0, 0}, parent->gameObject());
    // The first pair moves the lower left corner and the second the upper right. The parent spans
    // -50 to 50 by -20 to 20, so the result spans -60 to 60 by -32 to 28.
    bubble->StretchToParent({-10, -12}, {10, 8});
    ExpectRect(bubble->canvasRect(), -60, -32, 120, 60);
    parent->size = {200, 40};  // the bubble grows with its parent
    ExpectRect(bubble->canvasRect(), -110, -32, 220, 60);

    auto* full = Widget<UIRect>("Full", {0, 0}, {0, 0});
    // Without offsets the element matches its parent exactly, here the whole canvas.
    full->StretchToParent();
    ExpectRect(full->canvasRect(), -640, -360, 1280, 720);
}

TEST_F(UiTest, ObjectsWithoutRectPassTheirParentsRectOnMovedAndScaled) {
    GameObject* group = Child("Group");
    group->transform()->SetLocalPosition({100, 0, 0});
    group->transform()->SetLocalScale({2, 2, 1});
    auto* w = Widget<UISprite>("Dot", {10, 0}, {20, 20}, group);
    // The group has no rectangle, but its transform still applies: the centre is 100 + 2 * 10 =
    // 120 and the 20-unit size becomes 40.
    ExpectRect(w->canvasRect(), 120 - 20, -20, 40, 40);
    // A stretched child of the group covers the canvas, moved and scaled with the group.
    auto* cover = Widget<UIRect>("Cover", {0, 0}, {0, 0}, group);
    cover->StretchToParent();
    // The canvas size is doubled to 2560 by 1440 and centred on the group's x of 100, so the left
    // edge is at 100 - 1280 = -1180.
    ExpectRect(cover->canvasRect(), 100 - 1280, -720, 2560, 1440);
}

TEST_F(UiTest, CentredElementsWorldPositionIsItsCanvasPosition) {
    // A full-screen panel moved aside: the world origin is the centre of the interface.
    auto* pause = Widget<UIRect>("PanelPause", {0, 0}, {0, 0});
    pause->StretchToParent();
    pause->transform()->SetLocalPosition({-700, 0, 0});
    Rect r = pause->canvasRect();
    // The rectangle runs from -1340 to -60, and its middle, -700, is also the world x.
    EXPECT_FLOAT_EQ(pause->transform()->position().x, r.x + r.width * 0.5f);
    // Setting the world position goes the other way and brings the panel back over the canvas.
    pause->transform()->SetPosition({0, 0, 0});
    ExpectRect(pause->canvasRect(), -640, -360, 1280, 720);
}

TEST_F(UiTest, ElementOutsideACanvasUsesTheReferenceCanvas) {
    GameObject* loose = engine.CreateObject("Loose");
    auto* w = loose->AddComponent<UISprite>();
    w->SetAnchors({0, 0}, {0, 0});
    w->pivot = {0, 0};
    w->size = {10, 10};
    // With no canvas above, anchors are resolved against the 1280 by 720 reference, whose lower
    // left corner is (-640, -360).
    ExpectRect(w->canvasRect(), -640, -360, 10, 10);
}

TEST_F(UiTest, DrawnQuadsAreInFramePixelsFromTheTopLeft) {
    auto* s = Widget<UISprite>("S", {0, 0}, {100, 50});
    s->SetAnchors({0, 1}, {0, 1});  // top left corner
    // With the pivot in the same corner as the anchor, the quad starts at pixel (0, 0), which
    // shows that y has been turned over for the frame.
    s->pivot = {0, 1};
    auto items = Draw(2560, 1440);  // twice the reference: everything doubles
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FLOAT_EQ(items[0].rect.x, 0);
    EXPECT_FLOAT_EQ(items[0].rect.y, 0);
    EXPECT_FLOAT_EQ(items[0].rect.width, 200);
    EXPECT_FLOAT_EQ(items[0].rect.height, 100);
}

TEST_F(UiTest, NegativeScaleFlipsTheImage) {
    auto* s = Widget<UISprite>("S", {0, 0}, {100, 50});
    s->transform()->SetLocalScale({-1, 1, 1});
    auto items = Draw();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FLOAT_EQ(items[0].rect.width, 100);
    EXPECT_FLOAT_EQ(items[0].uv.x, 1);
    // The rectangle keeps a positive width, and the mirroring is carried by the texture
    // coordinates, which start at 1 and run back to 0.
    EXPECT_FLOAT_EQ(items[0].uv.width, -1);
    EXPECT_FLOAT_EQ(items[0].uv.height, 1);
}

TEST_F(UiTest, FillAndProgressShowTheirPart) {
    auto* s = Widget<UISprite>("S", {0, 0}, {100, 20});
    // A partial fill cuts the quad and its texture range by the same share, so the image is
    // cropped and not squeezed.
    s->fillAmount = 0.25f;
    auto* bar = Widget<UIProgressBar>("Bar", {0, 100}, {200, 20});
    bar->SetValue(1.5f);  // clamped
    EXPECT_FLOAT_EQ(bar->value, 1);
    bar->SetValue(0.5f);
    auto items = Draw();
    ASSERT_EQ(items.size(), 3u);  // sprite part, bar background, bar fill
    EXPECT_FLOAT_EQ(items[0].rect.width, 25);
    EXPECT_FLOAT_EQ(items[0].uv.width, 0.25f);
    EXPECT_FLOAT_EQ(items[1].rect.width, 200);
    EXPECT_FLOAT_EQ(items[2].rect.width, 100);
    // The fill starts at the left edge of its background and grows to the right.
    EXPECT_FLOAT_EQ(items[2].rect.x, items[1].rect.x);

    // A foreground sprite takes the value as its fill instead.
    auto* fg = Widget<UISprite>("Fg", {0, 100}, {200, 20});
    bar->foreground = Ref<UISprite>(fg);
    // This write skips SetValue, so the foreground has nothing to show for it until Refresh copies
    // the value over.
    bar->value = 0.75f;
    ui().Refresh();
    EXPECT_FLOAT_EQ(fg->fillAmount, 0.75f);
}

}  // namespace

namespace {

TEST_F(UiTest, TheRenderServicesFrameCarriesTheUiOverlay) {
    auto* rs = engine.GetService<RenderService>();
    ASSERT_NE(rs, nullptr);
    auto checker = std::make_shared<Texture>(2, 2);
    rs->AddTexture("checker", checker);
    auto* tex = Widget<UITexture>("Page", {0, 0}, {400, 300});
    // The second string is the name the texture was added under; the lookup goes through the
    // render service.
    tex->texture = {"texture", "checker"};
    tex->uvRect = {0, 0, 0.5f, 1};
    ui().SetScreenSize(1920, 1080);
    engine.Step();  // the UI joins the render service's frame on its first frame
    FrameDesc frame;
    rs->BuildFrame(frame);
    EXPECT_EQ(frame.width, 1920);
    // The texture widget is the one thing on the canvas, so any further item would be a stray
    // quad.
    ASSERT_EQ(frame.overlay.size(), 1u);
    const OverlayItem& o = frame.overlay[0];
    EXPECT_EQ(o.texture, checker.get());
    EXPECT_FLOAT_EQ(o.uv.width, 0.5f);
    // The scale is 1080 / 720 = 1.5, so 400 units become 600 pixels, and centring on 960 puts the
    // left edge at 660.
    EXPECT_FLOAT_EQ(o.rect.width, 600);  // 1.5 pixels per canvas unit
    EXPECT_FLOAT_EQ(o.rect.x, 960 - 300);
}

}  // namespace
