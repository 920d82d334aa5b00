/*
 * Checks the camera's conversions between world, viewport, screen and clip space, and the frustum,
 * bounds and plane tests that go with them. Viewport points run from 0 to 1 with the origin at the
 * bottom left, and their z is the depth in front of the camera in world units, which is what makes
 * the way back possible. Expected values come from plain trigonometry or from a round trip. No
 * engine is needed: a camera here is a value filled in by a helper.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/camera_math.h"

namespace wt {
namespace {

constexpr float kTol = 1e-4f;

void ExpectVec(Vec3 a, Vec3 b, float tol = kTol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Leaves the viewport rectangle, clip planes and projection kind at their defaults; tests that
// need others set them afterwards.
CameraView Cam(Vec3 pos = {}, Quat rot = {}, float fov = 60, int w = 1280, int h = 720) {
    CameraView c;
    c.position = pos;
    c.rotation = rot;
    c.fieldOfView = fov;
    c.screenWidth = w;
    c.screenHeight = h;
    return c;
}

TEST(CameraMath, PointsOnTheFrustumEdgesLandOnTheViewportEdges) {
    CameraView c = Cam({1, 2, 3}, {}, 60);
    float d = 10;
    // The field of view is the full vertical angle, so half of 60 degrees is used: 10 * tan 30 =
    // 5.77 up, and times 1280/720 = 10.26 sideways.
    float halfH = d * std::tan(30.0f * kDeg2Rad);
    float halfW = halfH * 1280.0f / 720.0f;
    struct Case {
        Vec3 offset;
        Vec3 expected;
    } cases[] = {
        {{0, 0, d}, {0.5f, 0.5f, d}},
        {{0, halfH, d}, {0.5f, 1, d}},
        {{0, -halfH, d}, {0.5f, 0, d}},
        {{halfW, 0, d}, {1, 0.5f, d}},
        {{-halfW, 0, d}, {0, 0.5f, d}},
        {{halfW / 2, halfH / 2, d}, {0.75f, 0.75f, d}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.offset.x << "," << k.offset.y);
        ExpectVec(c.WorldToViewportPoint(c.position + k.offset), k.expected);
    }
}

TEST(CameraMath, ViewFollowsTheLeftHandedRotation) {
    // Turned +90 about Y the camera looks along +X and its right is -Z.
    CameraView c = Cam({}, Quat::Euler(0, 90, 0));
    ExpectVec(c.WorldToViewportPoint({5, 0, 0}), {0.5f, 0.5f, 5});
    // Moving towards -Z must shift the point to the right on screen and leave its height alone.
    Vec3 right = c.WorldToViewportPoint({5, 0, -1});
    EXPECT_GT(right.x, 0.5f);
    EXPECT_NEAR(right.y, 0.5f, kTol);
    // Pitched down 90 (positive x turns +Z towards -Y) it looks at the ground.
    CameraView down = Cam({0, 10, 0}, Quat::Euler(90, 0, 0));
    ExpectVec(down.WorldToViewportPoint({0, 0, 0}), {0.5f, 0.5f, 10});
    EXPECT_GT(down.WorldToViewportPoint({0, 0, 1}).y, 0.5f);  // forward on the ground is screen up
}

TEST(CameraMath, PointsBehindTheCameraHaveNegativeDepth) {
    // Turned half round, the camera looks along -Z, so a point at +Z lies behind it.
    CameraView c = Cam({0, 0, 0}, Quat::Euler(0, 180, 0));
    EXPECT_LT(c.WorldToViewportPoint({0, 0, 5}).z, 0);
    EXPECT_NEAR(c.WorldToViewportPoint({0, 0, -5}).z, 5, kTol);
}

TEST(CameraMath, ScreenPointsUseThePixelRectOfTheViewport) {
    CameraView c = Cam({}, {}, 60, 800, 600);
    // On 800 x 600 this starts at 0.5 * 800 = 400 and 0.25 * 600 = 150, and measures 400 x 300.
    c.rect = {0.5f, 0.25f, 0.5f, 0.5f};
    Rect r = c.PixelRect();
    EXPECT_FLOAT_EQ(r.x, 400);
    EXPECT_FLOAT_EQ(r.y, 150);
    EXPECT_FLOAT_EQ(r.width, 400);
    EXPECT_FLOAT_EQ(r.height, 300);
    EXPECT_NEAR(c.Aspect(), 400.0f / 300.0f, kTol);
    // Straight ahead is the middle of the rectangle, not of the screen: 400 + 200 and 150 + 150.
    ExpectVec(c.WorldToScreenPoint({0, 0, 7}), {600, 300, 7});
    // A rectangle reaching off the screen is clamped to it.
    c.rect = {0.75f, -0.5f, 1, 1};
    r = c.PixelRect();
    EXPECT_FLOAT_EQ(r.x, 600);
    EXPECT_FLOAT_EQ(r.y, 0);
    EXPECT_FLOAT_EQ(r.width, 200);
    EXPECT_FLOAT_EQ(r.height, 300);
}

TEST(CameraMath, ViewportAndWorldPointsRoundTrip) {
    CameraView persp = Cam({3, 4, -5}, Quat::Euler(20, 35, 10), 50, 640, 480);
    // Copied before persp gets its rectangle, so the orthographic camera keeps the default one and
    // the two cover different viewports.
    CameraView ortho = persp;
    ortho.orthographic = true;
    ortho.orthographicSize = 12;
    persp.rect = {0.1f, 0.2f, 0.6f, 0.7f};
    for (const CameraView* c : {&persp, &ortho}) {
        for (Vec3 p : {Vec3{0, 0, 10}, Vec3{5, -3, 20}, Vec3{-8, 2, 4}, Vec3{1, 1, 100}}) {
            SCOPED_TRACE(testing::Message() << (c->orthographic ? "ortho " : "persp ") << p.x << "," << p.y << "," << p.z);
            Vec3 vp = c->WorldToViewportPoint(p);
            // The tolerance is wider than kTol because rounding grows over two conversions and
            // distances of up to about 100.
            ExpectVec(c->ViewportToWorldPoint(vp), p, 2e-3f);
            Vec3 sp = c->WorldToScreenPoint(p);
            ExpectVec(c->ScreenToWorldPoint(sp), p, 2e-3f);
        }
    }
}

TEST(CameraMath, OrthographicSizeIsHalfTheViewHeight) {
    CameraView c = Cam({0, 50, 0}, Quat::Euler(90, 0, 0), 60, 1000, 500);
    c.orthographic = true;
    // Half the height is 10, and the 1000 x 500 screen makes half the width 10 * 2 = 20. Depth,
    // here 50, does not move the point on screen.
    c.orthographicSize = 10;
    // Screen up is world +Z looking down; the top edge is 10 m away, the right edge 20 m.
    ExpectVec(c.WorldToViewportPoint({0, 0, 10}), {0.5f, 1, 50});
    ExpectVec(c.WorldToViewportPoint({20, 0, 0}), {1, 0.5f, 50});
}

TEST(CameraMath, RaysStartOnTheNearPlaneAndPassThroughTheirPoint) {
    CameraView c = Cam({2, 1, 0}, Quat::Euler(0, -30, 0), 70, 1024, 768);
    Ray centre = c.ViewportPointToRay({0.5f, 0.5f, 0});
    ExpectVec(centre.direction, c.rotation * Vec3::Forward());
    // Holds for the central ray, which runs straight ahead; a slanted one meets the near plane
    // farther from the camera.
    EXPECT_NEAR(Distance(centre.origin, c.position), c.nearClip, kTol);
    Vec3 target{-4, 3, 12};
    Vec3 sp = c.WorldToScreenPoint(target);
    Ray r = c.ScreenPointToRay(sp);
    // As the direction has unit length, this is the distance along the ray to the point nearest
    // the target. That point equals the target only if the ray passes through it.
    float t = Dot(target - r.origin, r.direction);
    ExpectVec(r.GetPoint(t), target, 2e-3f);
    EXPECT_NEAR(r.direction.Length(), 1, kTol);
}

TEST(CameraMath, ProjectionTargetsGlClipDepth) {
    CameraView c = Cam();
    c.nearClip = 0.5f;
    c.farClip = 200;
    Mat4 p = c.ProjectionMatrix();
    // After dividing by w, the near distance must come out as -1 and the far distance as 1.
    Vec4 n = p.MultiplyVec4({0, 0, 0.5f, 1});
    Vec4 f = p.MultiplyVec4({0, 0, 200, 1});
    EXPECT_NEAR(n.z / n.w, -1, kTol);
    EXPECT_NEAR(f.z / f.w, 1, kTol);
    EXPECT_GT(n.w, 0);  // in front means w > 0: no mirror between view and clip space
}

TEST(CameraMath, FrustumKeepsWhatCanBeSeen) {
    CameraView c = Cam({0, 0, 0}, {}, 60, 800, 800);
    c.nearClip = 1;
    c.farClip = 100;
    // About 28.87. The square screen makes the same limit hold upwards.
    float edge = 50 * std::tan(30 * kDeg2Rad);  // half width at 50 m
    struct Case {
        const char* what;
        Bounds box;
        bool visible;
    } cases[] = {
        {"ahead", Bounds({0, 0, 20}, {1, 1, 1}), true},
        {"behind", Bounds({0, 0, -20}, {1, 1, 1}), false},
        {"beyond far", Bounds({0, 0, 150}, {1, 1, 1}), false},
        {"straddles far", Bounds({0, 0, 100}, {1, 1, 4}), true},
        {"just outside right", Bounds({edge + 1.0f, 0, 50}, {1, 1, 1}), false},
        {"overlaps right edge", Bounds({edge + 0.4f, 0, 50}, {1, 1, 1}), true},
        {"above", Bounds({0, edge + 2, 50}, {1, 1, 1}), false},
        {"around the camera", Bounds({0, 0, 0}, {10, 10, 10}), true},
        {"in front of near", Bounds({0, 0, 0.2f}, {0.2f, 0.2f, 0.2f}), false},
    };
    // Box sizes are full widths, so a unit box reaches 0.5 to either side. Centred at edge + 1 it
    // begins 0.5 outside the edge; at edge + 0.4 it begins 0.1 inside. The box across the far
    // plane spans 98 to 102, and the one before the near plane ends at 0.3, short of 1.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(c.IsVisible(k.box), k.visible);
    }
}

TEST(CameraMath, TransformedBoundsHoldTheRotatedBox) {
    Bounds b({0, 0, 0}, {2, 2, 4});
    Bounds r = b.Transformed(Mat4::TRS({10, 0, 0}, Quat::Euler(0, 90, 0), {1, 1, 1}));
    ExpectVec(r.center, {10, 0, 0});
    // The box has half sizes 1, 1, 2, and a quarter turn about Y swaps x and z.
    ExpectVec(r.extents, {2, 1, 1});
    Bounds s = b.Transformed(Mat4::TRS({}, Quat::Euler(0, 45, 0), {2, 1, 1}));
    // Every corner of the transformed box lies inside.
    Mat4 m = Mat4::TRS({}, Quat::Euler(0, 45, 0), {2, 1, 1});
    for (int i = 0; i < 8; ++i) {
        // The three bits of i pick the signs: i = 5 gives (1, -1, 2). The loop thus visits the
        // eight corners.
        Vec3 corner{i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 2.0f : -2.0f};
        Vec3 w = m.MultiplyPoint(corner);
        Bounds grown = s;
        // Corners may lie exactly on a face of the result, so a small margin keeps rounding from
        // pushing them out.
        grown.extents += Vec3::One() * 1e-4f;
        EXPECT_TRUE(grown.Contains(w));
    }
}

TEST(CameraMath, PlaneRaycast) {
    Plane ground(Vec3::Up(), Vec3{0, 0, 0});
    float t = 0;
    EXPECT_TRUE(ground.Raycast(Ray({0, 10, 0}, {0, -1, 1}), t));
    // The direction given has length sqrt 2. A t of 14.14 rather than 10 shows that it is
    // normalised and that t is a true distance.
    EXPECT_NEAR(t, 10 * std::sqrt(2.0f), kTol);
    // Pointing away from the plane, or running parallel to it as on the next line, counts as a
    // miss.
    EXPECT_FALSE(ground.Raycast(Ray({0, 10, 0}, {0, 1, 0}), t));
    EXPECT_FALSE(ground.Raycast(Ray({0, 10, 0}, {1, 0, 0}), t));
}

}  // namespace
}  // namespace wt
