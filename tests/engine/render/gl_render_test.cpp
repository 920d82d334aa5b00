// Renders real frames in a hidden window. Needs a display (for example
// xvfb-run); skipped without one or when no suitable GL context starts.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/automation.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/font.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_service.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/texture.h"
#include "engine/render/window.h"

// The desktop bus library that SDL's video start touches keeps one buffer for
// the life of the process; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace wt {
namespace {

// The window, the frame description and the sample positions all use this size, so kW / 2 and kH /
// 2 name the pixel just right of and below the exact centre of the image.
constexpr int kW = 320, kH = 240;

// A DISPLAY variable that is set but empty counts as no display, the same as one that is missing.
bool HasDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// The window and renderer are static and shared by the whole suite, while googletest builds a new
// fixture object for each test, so frame_ belongs to one test. SetUp gives it one default camera;
// a test adds items or replaces cameras, calls Draw and compares pixels or the renderer's stats.
class GlRender : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning early leaves window_ and renderer_ null, and SetUp turns that into a skip for
        // each test.
        if (!HasDisplay()) return;
        WindowConfig cfg;
        cfg.width = kW;
        cfg.height = kH;
        cfg.hidden = true;
        cfg.resizable = false;
        // release() passes ownership to the raw static pointer, so no destructor runs at exit. On
        // failure error_ keeps the reason for SetUp to print, and no renderer is tried without a
        // window.
        window_ = Window::Create(cfg, &error_).release();
        if (!window_) return;
        renderer_ = GlRenderer::Create(false, &error_).release();
    }
    // The window and context live until the process ends: GL drivers and the
    // desktop bus keep allocations past a context's teardown, which the leak
    // checker would otherwise blame on the test.
    void SetUp() override {
        if (!HasDisplay()) GTEST_SKIP() << "no DISPLAY";
        if (!window_) GTEST_SKIP() << "no window: " << error_;
        ASSERT_NE(renderer_, nullptr) << error_;  // a window with GL but no renderer is a real failure
        // GL calls go to the context that is current on the thread. Other tests in this program
        // open windows of their own, so the suite's context is selected again before each test.
        window_->MakeCurrent();
        frame_.Clear();
        frame_.width = kW;
        frame_.height = kH;
        // The default camera sits five units back on -Z and looks along +Z, so the world origin
        // lands in the middle of the image. Tests rely on this when they place things at or near
        // the origin.
        frame_.cameras.push_back(Camera({0, 0, -5}, Quat::Identity()));
    }

    // Inside the fixture this name hides the engine's Camera component. The service test below
    // uses the component and is therefore a plain TEST outside the fixture.
    static FrameCamera Camera(Vec3 pos, Quat rot, Color bg = kBg) {
        FrameCamera c;
        c.view.position = pos;
        c.view.rotation = rot;
        c.view.fieldOfView = 60;
        c.clear = CameraClear::SolidColor;
        c.background = bg;
        return c;
    }

    // Stats read after this call describe this one Render. The read-back is checked with EXPECT
    // because ASSERT macros return without a value and can't be used in a function that returns a
    // Texture, so a failed read is reported and the test goes on.
    Texture Draw() {
        renderer_->Render(frame_);
        Texture img;
        EXPECT_TRUE(renderer_->ReadPixels(img));
        return img;
    }

    // y from the top of the image.
    static bool Near(Color a, Color b, float tol = 0.02f) {
        // Alpha is not compared. The default tolerance of 0.02 is about five steps of an 8-bit
        // channel (0.02 * 255 = 5.1), enough to absorb rounding on the way through the
        // framebuffer.
        return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
    }

    // The three channels differ, so a swapped channel order would show up as a mismatch in every
    // test that compares with the background.
    static constexpr Color kBg{0.1f, 0.2f, 0.3f, 1};
    static Window* window_;
    static GlRenderer* renderer_;
    static std::string error_;
    FrameDesc frame_;
};
Window* GlRender::window_ = nullptr;
GlRenderer* GlRender::renderer_ = nullptr;
std::string GlRender::error_;

TEST_F(GlRender, LitBoxCoversTheCentreAndLeavesTheCornersClear) {
    Mesh box = meshes::Box({2, 2, 2}, Color{0.9f, 0.3f, 0.2f, 1});
    Material mat("diffuse");
    frame_.cameras[0].view.position = {3, 3, -5};
    // The direction is target minus position, here (-3, -3, 5), which puts the origin and so the
    // box in the centre of the view.
    frame_.cameras[0].view.rotation = Quat::LookRotation(Vec3{0, 0, 0} - Vec3{3, 3, -5});
    frame_.items.push_back({&box, &mat, Mat4::Identity()});
    Texture img = Draw();
    // Only "not the background" is asked, since the exact shade depends on the lighting. The two
    // opposite corners below show that the box doesn't fill the frame.
    EXPECT_FALSE(Near(img.GetPixel(kW / 2, kH / 2), kBg)) << "box not drawn";
    EXPECT_TRUE(Near(img.GetPixel(2, 2), kBg));
    EXPECT_TRUE(Near(img.GetPixel(kW - 3, kH - 3), kBg));
    EXPECT_EQ(renderer_->stats().itemsDrawn, 1);
    std::string err;
    std::string shot = testing::TempDir() + "/render_lit_box.png";
    ASSERT_TRUE(renderer_->SaveScreenshot(shot, &err)) << err;
    // Loading the saved file again checks that the screenshot is a readable image of the full
    // frame size, not just that the call reported success.
    auto back = Texture::Load(shot, &err);
    ASSERT_TRUE(back) << err;
    EXPECT_EQ(back->width(), kW);
    EXPECT_EQ(back->height(), kH);
}

TEST_F(GlRender, SurfacesFacingTheLightAreBrighter) {
    Mesh ground = meshes::Plane({40, 40});
    Material mat("diffuse");
    frame_.cameras[0].view.position = {0, 5, -10};
    // Pitched 30 degrees down from a height of 5, the centre ray meets the ground after 5 / sin 30
    // = 10 units, at about z = -1.3, well inside the 40 by 40 plane.
    frame_.cameras[0].view.rotation = Quat::Euler(30, 0, 0);
    frame_.items.push_back({&ground, &mat, Mat4::Identity()});
    frame_.sun.ambient = Color{0.2f, 0.2f, 0.2f, 1};
    frame_.sun.direction = {0, -1, 0};  // shining down onto the top side
    Color lit = Draw().GetPixel(kW / 2, kH / 2);
    frame_.sun.direction = {0, 1, 0};  // from below
    Color unlit = Draw().GetPixel(kW / 2, kH / 2);
    EXPECT_GT(lit.r, 0.9f);
    // With the sun below, the top side gets no direct light and only the ambient 0.2 is left. The
    // lit case above must come close to full white.
    EXPECT_NEAR(unlit.r, 0.2f, 0.03f);
}

TEST_F(GlRender, FrontFacesAreTheClockwiseOnes) {
    // The quad faces -Z, towards the camera behind it; turned round it shows its back and is culled.
    Mesh quad = meshes::Quad({4, 4});
    // An unlit material gives its own colour whatever the light is, so the pixel can be compared
    // with an exact value.
    Material mat("unlit", Color{1, 1, 0, 1});
    frame_.items.push_back({&quad, &mat, Mat4::Identity()});
    EXPECT_TRUE(Near(Draw().GetPixel(kW / 2, kH / 2), Color{1, 1, 0, 1}));
    frame_.items[0].model = Mat4::TRS({}, Quat::Euler(0, 180, 0), Vec3::One());
    EXPECT_TRUE(Near(Draw().GetPixel(kW / 2, kH / 2), kBg));
    // A mirrored object keeps its outside: scale -1 on x flips the winding back.
    frame_.items[0].model = Mat4::TRS({}, Quat::Identity(), {-1, 1, 1});
    // A negative determinant reverses the winding on screen. If the renderer didn't allow for
    // that, the mirrored quad would be culled as a back face and the background would show here.
    EXPECT_TRUE(Near(Draw().GetPixel(kW / 2, kH / 2), Color{1, 1, 0, 1}));
}

// Checks that the CPU projection in WorldToScreenPoint agrees with the GPU one. A small box is put
// at a point, the point is projected, and the pixel found that way must have the box's colour.
TEST_F(GlRender, ProjectedPointsMatchTheRenderedPixels) {
    Mesh dot = meshes::Box({0.3f, 0.3f, 0.3f});
    Material mat("unlit", Color{0, 1, 0, 1});
    FrameCamera& cam = frame_.cameras[0];
    cam.view.position = {1, 2, -6};
    cam.view.rotation = Quat::Euler(10, 15, 0);
    // A copy of the view with the screen size filled in, because the result of WorldToScreenPoint
    // is in pixels and the frame's own camera has no size set here.
    CameraView v = cam.view;
    v.screenWidth = kW;
    v.screenHeight = kH;
    // Points spread over the view, given in the camera's own axes.
    for (Vec3 local : {Vec3{0, 0, 6}, Vec3{1.5f, 1, 5}, Vec3{-2, -1, 7}, Vec3{3, -1.5f, 9}}) {
        SCOPED_TRACE(testing::Message() << local.x << "," << local.y << "," << local.z);
        // Camera axes to world: rotate first, then add the position. The local point {0, 0, 6} is
        // straight ahead, so it should project to the middle, near (160, 120).
        Vec3 p = cam.view.position + cam.view.rotation * local;
        // Without this the dots of earlier rounds would stay in the frame and could cover the
        // pixel being tested.
        frame_.items.clear();
        frame_.items.push_back({&dot, &mat, Mat4::TRS(p, Quat::Identity(), Vec3::One())});
        Vec3 s = v.WorldToScreenPoint(p);
        // A positive z means the point is in front of the camera. This and the bounds check below
        // stop the test before it samples a pixel outside the image.
        ASSERT_GT(s.z, 0);
        ASSERT_TRUE(s.x > 0 && s.x < kW && s.y > 0 && s.y < kH);
        Texture img = Draw();
        // Screen points count y up from the bottom, image rows count down from the top. A point at
        // s.y = 200 is read from row 240 - 1 - 200 = 39. The box is several pixels wide even at
        // depth 9, so cutting off the fraction doesn't miss it.
        int x = static_cast<int>(s.x), y = kH - 1 - static_cast<int>(s.y);
        EXPECT_TRUE(Near(img.GetPixel(x, y), Color{0, 1, 0, 1}));
    }
}

TEST_F(GlRender, CamerasDrawIntoTheirViewportRectsInDepthOrder) {
    frame_.cameras.clear();
    FrameCamera right = Camera({0, 0, -5}, {}, Color{0, 0, 1, 1});
    // The rect is x, y, width and height as fractions of the screen, so this is the right half,
    // columns 160 to 319.
    right.view.rect = {0.5f, 0, 0.5f, 1};
    right.depth = 1;
    FrameCamera full = Camera({0, 0, -5}, {}, Color{1, 0, 0, 1});
    full.depth = 0;
    frame_.cameras.push_back(right);  // listed first but drawn last
    frame_.cameras.push_back(full);
    Texture img = Draw();
    EXPECT_TRUE(Near(img.GetPixel(kW / 4, kH / 2), Color{1, 0, 0, 1}));
    // The full-screen camera clears everything to red. Had it been drawn in list order, after the
    // right one, its clear would have wiped out the blue half and this sample at x = 240 would be
    // red.
    EXPECT_TRUE(Near(img.GetPixel(3 * kW / 4, kH / 2), Color{0, 0, 1, 1}));
}

TEST_F(GlRender, ItemsOutsideTheFrustumAreCulledAndMaskedLayersSkipped) {
    Mesh box = meshes::Box();
    Material mat("diffuse");
    frame_.items.push_back({&box, &mat, Mat4::TRS({0, 0, -20}, {}, Vec3::One())});  // behind
    frame_.items.push_back({&box, &mat, Mat4::TRS({0, 0, 5}, {}, Vec3::One())});
    // The last value is the item's layer, 5, which the camera's mask below leaves out. The box
    // itself is in plain view, so only the mask can keep it from being drawn.
    frame_.items.push_back({&box, &mat, Mat4::TRS({1, 0, 5}, {}, Vec3::One()), -1, 5});
    frame_.cameras[0].cullingMask = ~(1u << 5);
    Draw();
    // Of three items one is culled and one drawn. The masked one is counted in neither number.
    EXPECT_EQ(renderer_->stats().itemsCulled, 1);
    EXPECT_EQ(renderer_->stats().itemsDrawn, 1);
}

// A frame built with its culling done says which camera sees which item; the renderer draws by
// that and tests no frustum again. The bits follow the frame's camera list, not the draw order.
TEST_F(GlRender, PreculledItemsDrawOnlyForTheCamerasThatSawThem) {
    Mesh box = meshes::Box();
    Material mat("unlit", Color{0, 1, 0, 1});
    frame_.cameras.clear();
    FrameCamera left = Camera({0, 0, -5}, {});
    left.view.rect = {0, 0, 0.5f, 1};
    left.depth = 1;
    FrameCamera right = Camera({0, 0, -5}, {});
    right.view.rect = {0.5f, 0, 0.5f, 1};
    right.depth = 0;
    frame_.cameras.push_back(left);   // index 0, drawn second
    frame_.cameras.push_back(right);  // index 1, drawn first
    // Scaled by three, the box covers the centre of either camera's half, so each sample below
    // depends only on whether that camera drew it.
    DrawItem item{&box, &mat, Mat4::TRS({0, 0, 0}, {}, Vec3::One() * 3)};
    item.preculled = true;
    // Bit i stands for the i-th entry of frame_.cameras. If bits followed the draw order instead,
    // bit 0 would mean the right camera and the two pixel checks below would fail.
    item.seenBy = 1u << 0;  // only the left camera saw it
    frame_.items.push_back(item);
    Texture img = Draw();
    EXPECT_TRUE(Near(img.GetPixel(kW / 4, kH / 2), Color{0, 1, 0, 1}));
    EXPECT_TRUE(Near(img.GetPixel(3 * kW / 4, kH / 2), kBg));
    // Stats add up over cameras: the one item is drawn once for the left camera and culled once
    // for the right.
    EXPECT_EQ(renderer_->stats().itemsDrawn, 1);
    EXPECT_EQ(renderer_->stats().itemsCulled, 1);
}

TEST_F(GlRender, MeshesUploadOnceUntilChanged) {
    Mesh box = meshes::Box();
    Material mat("diffuse");
    frame_.items.push_back({&box, &mat, Mat4::Identity()});
    frame_.items.push_back({&box, &mat, Mat4::TRS({1.5f, 0, 0}, {}, Vec3::One())});
    Draw();
    // Two items share one mesh, so it is uploaded once for the frame and not once per item.
    EXPECT_EQ(renderer_->stats().meshUploads, 1);
    Draw();
    // The count starts again with each Render, so zero means that the second frame reused the
    // buffers of the first.
    EXPECT_EQ(renderer_->stats().meshUploads, 0);
    box.SetColor(Color{0, 0, 1, 1});
    Draw();
    // Recolouring changes the vertex data and marks the mesh as changed, which makes the next
    // frame upload it again.
    EXPECT_EQ(renderer_->stats().meshUploads, 1);
}

TEST_F(GlRender, SubMeshesDrawWithTheirOwnMaterials) {
    Mesh two = meshes::Quad({2, 4});
    // With merging off, the appended quad becomes submesh 1. Both quads are two units wide and
    // centred on x = 0 and x = 2, so they meet at x = 1 without overlapping.
    two.Append(meshes::Quad({2, 4}), Mat4::TRS({2, 0, 0}, {}, Vec3::One()), false);
    Material red("unlit", Color{1, 0, 0, 1}), blue("unlit", Color{0, 0, 1, 1});
    // The last value selects the submesh, so the same mesh is listed twice with a different
    // material for each half.
    frame_.items.push_back({&two, &red, Mat4::Identity(), 0});
    frame_.items.push_back({&two, &blue, Mat4::Identity(), 1});
    CameraView v = frame_.cameras[0].view;
    v.screenWidth = kW;
    v.screenHeight = kH;
    Texture img = Draw();
    Vec3 a = v.WorldToScreenPoint({0, 0, 0}), b = v.WorldToScreenPoint({2, 0, 0});
    EXPECT_TRUE(Near(img.GetPixel(int(a.x), kH - 1 - int(a.y)), Color{1, 0, 0, 1}));
    EXPECT_TRUE(Near(img.GetPixel(int(b.x), kH - 1 - int(b.y)), Color{0, 0, 1, 1}));
}

TEST_F(GlRender, TransparentSpritesBlendOverWhatIsBehind) {
    Mesh wall = meshes::Quad({20, 20});
    Material white("unlit", Color::White());
    frame_.items.push_back({&wall, &white, Mat4::TRS({0, 0, 5}, {}, Vec3::One())});
    WorldQuad q;
    q.position = {0, 0, 2};
    q.size = {2, 2};
    // Black at half alpha over the white wall gives 0 * 0.5 + 1 * 0.5 = 0.5.
    q.color = Color{0, 0, 0, 0.5f};
    frame_.quads.push_back(q);
    Color c = Draw().GetPixel(kW / 2, kH / 2);
    EXPECT_NEAR(c.r, 0.5f, 0.03f);
    // Behind the wall it is hidden by depth.
    frame_.quads[0].position = {0, 0, 8};
    EXPECT_TRUE(Near(Draw().GetPixel(kW / 2, kH / 2), Color::White()));
}

TEST_F(GlRender, ParticlesAndBlobShadowsDraw) {
    Mesh ground = meshes::Plane({40, 40});
    Material mat("unlit", Color::White());
    frame_.cameras[0].view.position = {0, 6, -6};
    // From (0, 6, -6) a pitch of 45 degrees looks straight at the origin, where both the shadow
    // and the lowest particle are placed.
    frame_.cameras[0].view.rotation = Quat::Euler(45, 0, 0);
    frame_.items.push_back({&ground, &mat, Mat4::Identity()});
    ShadowSpot s;
    s.position = {0, 0, 0};
    s.size = {3, 3};
    s.opacity = 0.8f;
    frame_.shadows.push_back(s);
    Color shaded = Draw().GetPixel(kW / 2, kH / 2);
    EXPECT_LT(shaded.r, 0.5f) << "shadow darkens the ground under it";

    frame_.shadows.clear();
    std::vector<Particle> ps(3);
    for (size_t i = 0; i < ps.size(); ++i) {
        ps[i].position = {0, 0.5f * i, 0};
        ps[i].size = 1.5f;
        ps[i].color = Color{1, 0, 0, 1};
    }
    // The frame takes a bare pointer and a count, so ps must stay alive and keep its size until
    // Draw has returned.
    frame_.particles.push_back({nullptr, ps.data(), ps.size()});
    Color c = Draw().GetPixel(kW / 2, kH / 2);
    EXPECT_GT(c.r, 0.9f);
    // The red check alone would also pass on the bare white ground. Low green proves that a
    // particle covers it.
    EXPECT_LT(c.g, 0.5f);
}

TEST_F(GlRender, OverlayQuadsAndTextDrawInPixelsFromTheTopLeft) {
    std::string err;
    auto font = Font::Load(Font::FindFile(Font::kDefaultName), &err);
    ASSERT_TRUE(font) << err;
    frame_.cameras[0].background = Color::Black();
    // Overlay rects are x, y, width and height in pixels with y down: this one spans columns 10 to
    // 69 and rows 20 to 49.
    frame_.overlay.push_back(OverlayItem::MakeQuad({10, 20, 60, 30}, Color{1, 0, 0, 1}));
    // Lower depth draws first even though listed later: green stays under red.
    frame_.overlay.push_back(OverlayItem::MakeQuad({40, 20, 60, 30}, Color{0, 1, 0, 1}, nullptr, -1));
    // The quad is 100 by 50, but its clip leaves just the 20 by 20 square at its top-left corner,
    // so (160, 160) is blue and (200, 160) stays black.
    OverlayItem clipped = OverlayItem::MakeQuad({150, 150, 100, 50}, Color{0, 0, 1, 1});
    clipped.clip = {150, 150, 20, 20};
    frame_.overlay.push_back(clipped);
    // The first letter takes two bytes in UTF-8, so measuring and drawing both meet a multi-byte
    // character.
    const std::string text = "Ж Wrecktown";
    frame_.overlay.push_back(OverlayItem::MakeText(font.get(), text, 24, {10, 100}, Color::White()));
    Texture img = Draw();
    EXPECT_TRUE(Near(img.GetPixel(20, 30), Color{1, 0, 0, 1}));
    // Column 50 lies in both quads, since green starts at 40 and red ends at 70. Column 90 below
    // lies in green alone.
    EXPECT_TRUE(Near(img.GetPixel(50, 30), Color{1, 0, 0, 1}));
    EXPECT_TRUE(Near(img.GetPixel(90, 30), Color{0, 1, 0, 1}));
    EXPECT_TRUE(Near(img.GetPixel(160, 160), Color{0, 0, 1, 1}));
    EXPECT_TRUE(Near(img.GetPixel(200, 160), Color::Black())) << "outside the clip";
    // Text: bright pixels inside its box and nowhere far below it.
    float w = font->MeasureWidth(text, 24), h = font->LineHeight(24);
    int inside = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The search area keeps clear of the quads, which end at row 50 or begin at row 150.
            // The brightness limit leaves out faint, smoothed glyph edges.
            if (x < 150 && y >= 90 && y < 150 && img.GetPixel(x, y).r > 0.5f) {
                // The text starts at (10, 100), and its measured box is widened by two pixels on
                // each side, so a glyph that slightly overhangs doesn't count as outside.
                bool in = x >= 8 && x <= 12 + w && y >= 98 && y <= 102 + h;
                (in ? inside : outside)++;
            }
        }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
    renderer_->SaveScreenshot(testing::TempDir() + "/render_overlay.png", &err);
}

TEST_F(GlRender, SkyClearDrawsAGradient) {
    frame_.cameras[0].clear = CameraClear::Skybox;
    frame_.cameras[0].view.rotation = Quat::Euler(-20, 0, 0);  // looking slightly up
    Texture img = Draw();
    // A solid clear would give the top and bottom rows the same colour.
    Color top = img.GetPixel(kW / 2, 0), bottom = img.GetPixel(kW / 2, kH - 1);
    EXPECT_FALSE(Near(top, bottom));
}

TEST(GlService, DesktopEngineDrawsItsSceneIntoTheWindow) {
    if (!HasDisplay()) GTEST_SKIP() << "no DISPLAY";
    EngineOptions o;
    o.headless = false;
    // Here the engine owns the whole path: components make up the scene, Step runs it, and the
    // picture is fetched through the automation hook without building a FrameDesc by hand.
    Engine engine(o);
    RenderService* rs = engine.GetService<RenderService>();
    ASSERT_NE(rs, nullptr);
    WindowConfig cfg;
    cfg.width = kW;
    cfg.height = kH;
    cfg.hidden = true;
    std::string err;
    if (!rs->OpenWindow(cfg, &err)) GTEST_SKIP() << "no window: " << err;
    EXPECT_EQ(rs->screenWidth(), kW);

    GameObject* cam = engine.CreateObject("Camera");
    cam->SetTag("MainCamera");
    cam->transform()->SetPosition({0, 2, -6});
    // The rotation is worked out from the current position, so the position has to be set first.
    cam->transform()->LookAt({0, 0, 0});
    auto* c = cam->AddComponent<Camera>();
    c->clearFlags = CameraClearFlags::SolidColor;
    c->backgroundColor = Color::Black();
    GameObject* sun = engine.CreateObject("Sun");
    sun->transform()->SetEulerAngles({50, -30, 0});
    sun->AddComponent<Light>()->type = LightType::Directional;
    GameObject* box = engine.CreateObject("Box");
    box->AddComponent<MeshFilter>()->mesh = {"mesh", "box_flat"};
    auto* mr = box->AddComponent<MeshRenderer>();
    mr->materials = {{"material", "diffuse"}};
    mr->material()->color = Color{0.2f, 0.8f, 0.3f, 1};
    engine.Step(1.0f / 60);

    std::string shot = testing::TempDir() + "/render_service.png";
    ASSERT_TRUE(automation::Get().screenshot) << "the window registers the screenshot hook";
    ASSERT_TRUE(automation::Get().screenshot(shot, &err)) << err;
    auto img = Texture::Load(shot, &err);
    ASSERT_TRUE(img) << err;
    Color centre = img->GetPixel(kW / 2, kH / 2);
    // The material's green is 0.8 and its red 0.2. Shading changes the brightness, so the channels
    // are compared with each other and not with fixed values.
    EXPECT_GT(centre.g, centre.r) << "the green box is in the middle";
    EXPECT_GT(centre.g, 0.2f);
    EXPECT_EQ(img->GetPixel(1, 1), Color::Black());
    EXPECT_TRUE(mr->isVisible());
    rs->CloseWindow();
    // Closing the window must also take the hook away, or it would be left pointing at a renderer
    // that is gone.
    EXPECT_FALSE(automation::Get().screenshot);
}

TEST(GlContexts, ShadersCompileOnOpenGlEs3) {
    if (!HasDisplay()) GTEST_SKIP() << "no DISPLAY";
    WindowConfig cfg;
    cfg.width = 64;
    cfg.height = 64;
    cfg.hidden = true;
    cfg.gles = true;
    std::string err;
    static Window* w = Window::Create(cfg, &err).release();  // kept: see GlRender
    if (!w) GTEST_SKIP() << "no OpenGL ES 3.0 context here: " << err;
    w->MakeCurrent();
    static GlRenderer* r = GlRenderer::Create(true, &err).release();
    ASSERT_TRUE(r) << err;
    FrameDesc f;
    f.width = 64;
    f.height = 64;
    FrameCamera c;
    c.view.position = {0, 0, -5};
    f.cameras.push_back(c);
    Mesh box = meshes::Box();
    Material mat("diffuse_glow");
    f.items.push_back({&box, &mat, Mat4::Identity()});
    r->Render(f);
    Texture img;
    ASSERT_TRUE(r->ReadPixels(img));
    EXPECT_EQ(img.width(), 64);
    // A large mesh in view in two separate parts: ES 3.0 draws the ranges without multi-draw.
    Mesh split;
    for (int i = 0; i < 90; ++i) {
        const float k = static_cast<float>(i % 30);
        const Vec3 at = i < 30 ? Vec3{0, 0, 2 + 4 * k} : i < 60 ? Vec3{0, 0, -10 - 4 * k} : Vec3{1, 0, 2 + 4 * k};
        split.Append(meshes::Box(), Mat4::TRS(at, {}, Vec3::One()));
    }
    Material unlit("unlit", Color{0, 1, 0, 1});
    f.items.assign(1, {&split, &unlit, Mat4::Identity()});
    r->Render(f);
    EXPECT_GT(r->stats().chunksCulled, 0);
    EXPECT_EQ(r->stats().triangles, 60 * 12);
    ASSERT_TRUE(r->ReadPixels(img));
    EXPECT_EQ(img.GetPixel(32, 32), (Color{0, 1, 0, 1}));
}

TEST_F(GlRender, DebugLinesDrawOverTheSceneButBehindNearerSurfaces) {
    // A vertical red line through the centre, 5 m in front of the camera.
    frame_.lines.push_back({{0, -2, 0}, {0, 2, 0}, Color{1, 0, 0, 1}});
    // The line falls on the border between columns 159 and 160, and the driver may pick either, so
    // one column on each side of kW / 2 is accepted.
    auto redNearCentre = [&](const Texture& img) {
        for (int dx = -1; dx <= 1; ++dx)
            if (Near(img.GetPixel(kW / 2 + dx, kH / 2), Color{1, 0, 0, 1}, 0.05f)) return true;
        return false;
    };
    Texture img = Draw();
    EXPECT_TRUE(redNearCentre(img)) << "line not drawn";
    EXPECT_TRUE(Near(img.GetPixel(kW / 2 + 10, kH / 2), kBg)) << "a line is thin";
    // A wall in front of it hides it.
    Mesh wall = meshes::Quad({20, 20});
    Material white("unlit", Color::White());
    // At z = -2 the wall stands between the camera at -5 and the line at 0.
    frame_.items.push_back({&wall, &white, Mat4::TRS({0, 0, -2}, {}, Vec3::One())});
    EXPECT_FALSE(redNearCentre(Draw()));
}

TEST_F(GlRender, TheAfterOverlayDrawerPaintsIntoTheShownFrame) {
    bool called = false;
    // The callback runs inside Render, so what it paints is already there when Draw reads the
    // pixels back.
    renderer_->SetAfterOverlay([&] {
        called = true;
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 4, 4);  // the bottom-left corner
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    });
    Texture img = Draw();
    // The lambda holds a reference to the local variable called, and the renderer outlives this
    // test. Left in place, it would write to a dead variable in the next test's frame.
    renderer_->SetAfterOverlay(nullptr);
    EXPECT_TRUE(called);
    // glScissor counts from the bottom-left and GetPixel from the top-left, so the 4 by 4 patch is
    // in the last four rows, and kH - 2 = 238 is one of them.
    EXPECT_TRUE(Near(img.GetPixel(1, kH - 2), Color{0, 1, 0, 1})) << "read back with the frame";
    EXPECT_TRUE(Near(img.GetPixel(kW / 2, kH / 2), kBg));
    // The renderer's own state is sound again after the drawer: a box still draws.
    Mesh box = meshes::Box({2, 2, 2}, Color{0.9f, 0.3f, 0.2f, 1});
    Material mat("unlit", Color{0.9f, 0.3f, 0.2f, 1});
    frame_.items.push_back({&box, &mat, Mat4::Identity()});
    EXPECT_FALSE(Near(Draw().GetPixel(kW / 2, kH / 2), kBg));
}

// ---- drawing large meshes in parts, and the cheaper programs ----------------------------------

// Pixel for pixel: the frames are drawn from the same positions, so nothing may differ.
bool SameImage(const Texture& a, const Texture& b) { return a.pixels() == b.pixels(); }

// A row of `count` unit boxes 4 m apart along +z from z = 2, as one mesh (vertices moved) or as
// one item per box: the same world positions either way.
Mesh BoxRow(int count) {
    Mesh row;
    for (int i = 0; i < count; ++i)
        row.Append(meshes::Box(), Mat4::TRS({0, 0, 2.0f + 4.0f * static_cast<float>(i)}, {}, Vec3::One()));
    return row;
}

// A city block is one mesh: a camera that sees part of it draws only the chunks in view, and the
// frame is the one drawn box by box.
TEST_F(GlRender, LargeMeshesDrawOnlyTheirChunksInViewAndLookTheSame) {
    Mesh row = BoxRow(60);  // 720 triangles over 240 m
    Material mat("diffuse", Color{0.8f, 0.6f, 0.3f, 1});
    frame_.cameras[0].view.position = {3, 1, -4};
    frame_.cameras[0].view.rotation = Quat::LookRotation(Vec3{0, 0, 12} - Vec3{3, 1, -4});
    frame_.cameras[0].view.farClip = 60;
    frame_.items.push_back({&row, &mat, Mat4::Identity()});
    const Texture whole = Draw();
    const RenderStats one = renderer_->stats();
    EXPECT_EQ(one.itemsDrawn, 1);
    EXPECT_GT(one.chunksCulled, 0) << "the far part of the row lies beyond the far plane";
    EXPECT_LT(one.triangles, 720 / 2);

    Mesh box = meshes::Box();
    frame_.items.clear();
    for (int i = 0; i < 60; ++i)
        frame_.items.push_back({&box, &mat, Mat4::TRS({0, 0, 2.0f + 4.0f * static_cast<float>(i)}, {}, Vec3::One())});
    const Texture parts = Draw();
    EXPECT_FALSE(Near(parts.GetPixel(kW / 2, kH / 2), kBg)) << "nothing in view: the test sees nothing";
    EXPECT_TRUE(SameImage(whole, parts));
    // Chunks are whole runs of about 16 m: a few boxes past the view's edges come with them.
    EXPECT_GE(one.triangles, renderer_->stats().triangles);
}

// A prop knocked loose blanks its triangles in the block's mesh (degenerate indices) and marks it
// changed: its chunk draws without it from the next frame on, and the rest stays.
TEST_F(GlRender, ChangedLargeMeshesAreCutIntoChunksAgain) {
    Mesh row = BoxRow(60);
    Material mat("unlit", Color{1, 1, 0, 1});
    frame_.cameras[0].view.position = {0, 0, -4};
    frame_.items.push_back({&row, &mat, Mat4::Identity()});
    CameraView v = frame_.cameras[0].view;
    v.screenWidth = kW;
    v.screenHeight = kH;
    const Vec3 first = v.WorldToScreenPoint({0, 0, 2});
    const Vec3 edge = v.WorldToScreenPoint({0.45f, 0.45f, 1.5f});  // the first box's corner: the second shows round it
    ASSERT_TRUE(Near(Draw().GetPixel(int(first.x), kH - 1 - int(first.y)), Color{1, 1, 0, 1}));
    std::vector<uint32_t>& tris = row.subMeshes[0];
    for (size_t i = 0; i < 36; ++i) tris[i] = tris[i - i % 3];  // the first box's 12 triangles blanked
    row.MarkChanged();
    Texture img = Draw();
    EXPECT_EQ(renderer_->stats().meshUploads, 1);
    // The first box is gone; the second (and the rest behind) still draws.
    EXPECT_TRUE(Near(img.GetPixel(int(first.x), kH - 1 - int(first.y)), Color{1, 1, 0, 1}))
        << "the box behind shows where the first stood";
    EXPECT_TRUE(Near(img.GetPixel(int(edge.x) + 6, kH - 1 - int(edge.y) - 6), kBg));
}

// A window that can take the frame itself gets it without the copy from the off-screen target: the
// same pixels; that frame cannot be read back, the next off-screen one can.
TEST_F(GlRender, FramesDrawnStraightIntoTheWindowAreTheOffscreenOnes) {
    Mesh box = meshes::Box({2, 2, 2}, Color{0.9f, 0.3f, 0.2f, 1});
    Material mat("diffuse");
    frame_.cameras[0].view.position = {3, 3, -5};
    frame_.cameras[0].view.rotation = Quat::LookRotation(Vec3{0, 0, 0} - Vec3{3, 3, -5});
    frame_.items.push_back({&box, &mat, Mat4::Identity()});
    frame_.pointLights.push_back({{1, 2, -2}, Color{0.2f, 0.4f, 1, 1}, 6, 1.5f});
    const Texture offscreen = Draw();
    renderer_->RenderToWindow(frame_);
    EXPECT_FALSE(renderer_->hasReadableFrame());
    Texture back;
    EXPECT_FALSE(renderer_->ReadPixels(back));
    // What the window holds before it is shown, top row first as ReadPixels gives it.
    std::vector<uint8_t> rows(static_cast<size_t>(kW) * kH * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const size_t row = static_cast<size_t>(kW) * 4;
    size_t differ = 0;
    for (int y = 0; y < kH; ++y)
        for (size_t x = 0; x < row; ++x)
            if ((x & 3) != 3 && rows[row * static_cast<size_t>(kH - 1 - y) + x] != offscreen.pixels()[row * static_cast<size_t>(y) + x])
                ++differ;
    EXPECT_EQ(differ, 0u);
    EXPECT_FALSE(Near(offscreen.GetPixel(kW / 2, kH / 2), kBg)) << "the box is drawn";
    Draw();
    EXPECT_TRUE(renderer_->hasReadableFrame());
}

// Whether a material has a texture and a point light reaches an object decide which program draws
// it; the pixels are those of the full program (white texture, every light of the camera).
TEST_F(GlRender, CheaperProgramsDrawTheSamePixels) {
    Mesh ground = meshes::Plane({40, 40});
    Mesh box = meshes::Box({2, 2, 2});
    frame_.cameras[0].view.position = {0, 6, -14};
    frame_.cameras[0].view.rotation = Quat::Euler(25, 0, 0);
    frame_.sun.ambient = Color{0.2f, 0.2f, 0.2f, 1};
    Material plain("diffuse", Color{0.7f, 0.7f, 0.7f, 1});
    Material textured = plain;
    textured.texture = Texture::White();  // samples to 1: the same colour through the full program
    struct Case {
        const char* what;
        std::vector<PointLight> lights;
    };
    const Case cases[] = {
        {"no point light", {}},
        {"a light in front of the box", {{{4, 1.5f, -7}, Color{1, 0.5f, 0.2f, 1}, 3, 2}}},
        {"lights on both, one out of reach", {{{-6, 0.5f, 2}, Color{0.3f, 0.6f, 1, 1}, 6, 2},
                                             {{0, 0.5f, 200}, Color::White(), 5, 1}}},
    };
    for (const Case& c : cases) {
        frame_.pointLights = c.lights;
        frame_.items.clear();
        frame_.items.push_back({&ground, &plain, Mat4::Identity()});
        frame_.items.push_back({&box, &plain, Mat4::TRS({4, 1, -4}, {}, Vec3::One())});
        const Texture cheap = Draw();
        frame_.items[0].material = &textured;
        frame_.items[1].material = &textured;
        const Texture full = Draw();
        EXPECT_TRUE(SameImage(cheap, full)) << c.what;
    }
    // The light in front of the box lights its face, and the ground out of its reach is as without it.
    frame_.items[0].material = &plain;
    frame_.items[1].material = &plain;
    frame_.pointLights.clear();
    const Texture dark = Draw();
    frame_.pointLights = cases[1].lights;
    const Texture lit = Draw();
    CameraView v = frame_.cameras[0].view;
    v.screenWidth = kW;
    v.screenHeight = kH;
    const Vec3 face = v.WorldToScreenPoint({4, 1, -5.05f});
    const Vec3 far = v.WorldToScreenPoint({-8, 0, 10});
    const int fx = int(face.x), fy = kH - 1 - int(face.y);
    EXPECT_GT(lit.GetPixel(fx, fy).r, dark.GetPixel(fx, fy).r + 0.1f) << "the box's face towards the light";
    EXPECT_EQ(lit.GetPixel(int(far.x), kH - 1 - int(far.y)), dark.GetPixel(int(far.x), kH - 1 - int(far.y)));
}

// The largest difference of any channel between two images of the same size, in 1/255 steps.
int MaxDifference(const Texture& a, const Texture& b) {
    int worst = 0;
    for (size_t i = 0; i < a.pixels().size() && i < b.pixels().size(); ++i)
        worst = std::max(worst, std::abs(int(a.pixels()[i]) - int(b.pixels()[i])));
    return a.pixels().size() == b.pixels().size() ? worst : 255;
}

// A particle without a texture works its spot out instead of sampling it: it looks as one drawn
// with the soft spot texture, blended (alpha and additive) and fogged.
TEST_F(GlRender, TexturelessParticlesLookAsTheSoftSpotTexture) {
    frame_.cameras[0].background = Color{0.2f, 0.25f, 0.3f, 1};
    frame_.cameras[0].fog.enabled = true;
    frame_.cameras[0].fog.mode = FogSettings::Mode::ExponentialSquared;
    frame_.cameras[0].fog.density = 0.05f;
    frame_.cameras[0].fog.color = Color{0.5f, 0.4f, 0.3f, 1};
    std::vector<Particle> ps(3);
    for (size_t i = 0; i < ps.size(); ++i) {
        ps[i].position = {-1.5f + 1.5f * float(i), 0.3f * float(i), 2.0f + 3.0f * float(i)};
        ps[i].size = 3.5f;
        ps[i].rotation = 30.0f * float(i);
        ps[i].color = Color{1, 0.6f - 0.2f * float(i), 0.2f, 0.8f};
    }
    for (const char* shader : {"particle", "particle_additive"}) {
        Material spot(shader);
        Material sampled(shader);
        sampled.texture = Texture::SoftSpot();
        frame_.particles.assign(1, {&spot, ps.data(), ps.size()});
        const Texture worked = Draw();
        frame_.particles.assign(1, {&sampled, ps.data(), ps.size()});
        const Texture fetched = Draw();
        EXPECT_LE(MaxDifference(worked, fetched), 4) << shader;
        EXPECT_FALSE(Near(worked.GetPixel(kW / 2, kH / 2), frame_.cameras[0].background, 0.1f)) << shader << " drew";
    }
}

// Exponential squared fog (the cities') on a mesh, and on a quad fogged at its corners, as the
// formula gives it: mix(fog colour, colour, exp(-(density * distance)^2)).
TEST_F(GlRender, ExponentialSquaredFogFollowsItsFormula) {
    Mesh ground = meshes::Plane({400, 400});
    Material mat("unlit", Color{0.9f, 0.8f, 0.1f, 1});
    FrameCamera& cam = frame_.cameras[0];
    cam.view.position = {0, 3, 0};
    cam.view.rotation = Quat::Euler(8, 0, 0);
    cam.fog.enabled = true;
    cam.fog.mode = FogSettings::Mode::ExponentialSquared;
    cam.fog.density = 0.02f;
    cam.fog.color = Color{0.2f, 0.3f, 0.6f, 1};
    frame_.items.push_back({&ground, &mat, Mat4::Identity()});
    WorldQuad q;
    q.position = {6, 2, 60};
    q.size = {4, 4};
    q.color = Color{1, 0.2f, 0.2f, 1};
    frame_.quads.push_back(q);
    const Texture img = Draw();
    CameraView v = cam.view;
    v.screenWidth = kW;
    v.screenHeight = kH;
    auto expected = [&](Vec3 p, Color c) {
        const float d = Distance(p, cam.view.position), f = std::exp(-std::pow(cam.fog.density * d, 2.0f));
        return Color{cam.fog.color.r + (c.r - cam.fog.color.r) * f, cam.fog.color.g + (c.g - cam.fog.color.g) * f,
                     cam.fog.color.b + (c.b - cam.fog.color.b) * f, 1};
    };
    for (const Vec3 p : {Vec3{-2, 0, 15}, Vec3{0, 0, 30}, Vec3{3, 0, 45}}) {
        const Vec3 s = v.WorldToScreenPoint(p);
        EXPECT_TRUE(Near(img.GetPixel(int(s.x), kH - 1 - int(s.y)), expected(p, mat.color), 0.03f)) << "ground at z " << p.z;
    }
    const Vec3 s = v.WorldToScreenPoint(q.position);
    EXPECT_TRUE(Near(img.GetPixel(int(s.x), kH - 1 - int(s.y)), expected(q.position, q.color), 0.03f)) << "the quad";
}

}  // namespace
}  // namespace wt
