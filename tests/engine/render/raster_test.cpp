/*
 * Tests the software canvas that draws into a Texture, by reading pixels back. Each test fills an
 * image with a known ground, draws through a Canvas and compares coverage or blending with numbers
 * worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/raster.h"

namespace rs = wt::raster;
using wt::Color;
using wt::Texture;

namespace {

float Red(const Texture& t, int x, int y) { return t.GetPixel(x, y).r; }

TEST(Raster, ARectangleOnPixelEdgesCoversExactlyItsPixelsAndHalfCoversAHalfEdge) {
    Texture t(8, 8);
    t.Fill(Color::Black());
    rs::Canvas c(t);
    c.FillRect({2, 2, 3, 2}, Color(1, 0, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Start 2 with width 3 covers columns 2 to 4, and start 2 with height 2 covers rows 2
            // and 3.
            bool inside = x >= 2 && x < 5 && y >= 2 && y < 4;
            EXPECT_NEAR(Red(t, x, y), inside ? 1.0f : 0.0f, 1.0f / 255) << x << "," << y;
        }
    Texture h(4, 1);
    h.Fill(Color::Black());
    rs::Canvas ch(h);
    ch.FillRect({0, 0, 1.5f, 1}, Color(1, 0, 0));
    EXPECT_NEAR(Red(h, 0, 0), 1.0f, 1.0f / 255);
    EXPECT_NEAR(Red(h, 1, 0), 0.5f, 1.5f / 255) << "a half-covered pixel is half blended";
    EXPECT_NEAR(Red(h, 2, 0), 0.0f, 1.0f / 255);
}

TEST(Raster, OverlappingShapesOfEitherWindingFillAsTheirUnion) {
    Texture t(10, 4);
    t.Fill(Color::Black());
    rs::Canvas c(t);
    rs::Polygon a = rs::RectPolygon({0, 0, 6, 4});
    rs::Polygon b = rs::RectPolygon({4, 0, 6, 4});
    std::reverse(b.begin(), b.end());  // turned the other way: must not cut a hole
    c.FillPolygons({a, b}, Color(1, 0, 0, 0.5f));
    // Columns 4 and 5 lie in both polygons. Painting each in turn would give 0.75 there, and a
    // hole would give 0.
    for (int x = 0; x < 10; ++x) EXPECT_NEAR(Red(t, x, 1), 0.5f, 1.5f / 255) << "blended once at " << x;
}

TEST(Raster, ClipScaleAndStraightAlphaOntoAClearImage) {
    Texture t(20, 20);
    t.Fill(Color::Clear());
    rs::Canvas c(t, 2.0f);  // drawing units are two pixels
    // 20 pixels at a scale of 2 are 10 drawing units, so the clip of 5 units ends after pixel 9.
    EXPECT_FLOAT_EQ(c.width(), 10);
    c.SetClip({0, 0, 5, 10});
    c.FillRect({0, 0, 10, 10}, Color(0, 0, 1, 0.5f));
    EXPECT_NEAR(t.GetPixel(9, 5).a, 0.5f, 1.0f / 255);
    // Colour is stored without being multiplied by alpha, so half-transparent blue keeps blue at
    // 1.0.
    EXPECT_NEAR(t.GetPixel(9, 5).b, 1.0f, 1.0f / 255) << "colour is not darkened by the clear ground";
    EXPECT_EQ(t.GetPixel(10, 5).a, 0.0f) << "outside the clip";
}

TEST(Raster, HalftoneDotsFollowTheirDensity) {
    auto coverage = [](float density) {
        Texture t(64, 64);
        t.Fill(Color::White());
        rs::Canvas c(t);
        c.HalftoneRect({0, 0, 64, 64}, Color::Black(), 8, 45, [density](wt::Vec2) { return density; });
        double ink = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) ink += 1.0 - t.GetPixel(x, y).r;
        return ink / (64.0 * 64.0);
    };
    EXPECT_EQ(coverage(0), 0.0);
    double light = coverage(0.2f), dark = coverage(0.6f);
    // The formula is the area of a circle with diameter 1.18 * sqrt(density) in a cell of side 1,
    // here about 0.22 of the image.
    EXPECT_NEAR(light, 0.2 * 1.18 * 1.18 * 3.14159 / 4, 0.05) << "dot area grows with density";
    EXPECT_GT(dark, light * 2);
}

}  // namespace
