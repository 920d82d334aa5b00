/*
 * Checks materials, shader sources and textures on the CPU, without a window or GL context.
 * Materials look shaders up by name and take their blending from them, and shader sources are
 * composed as text for desktop GL and for GL ES. Textures are written to PNG and loaded again, and
 * the failure paths must return an error that names the cause.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/render/material.h"
#include "engine/render/shader_library.h"
#include "engine/render/texture.h"

namespace wt {
namespace {

TEST(Material, ShadersAreChosenByName) {
    for (const char* name : {"diffuse", "diffuse_glow", "unlit", "sprite", "particle"}) {
        Material m;
        std::string err;
        EXPECT_TRUE(m.SetShader(name, &err)) << name << ": " << err;
        EXPECT_EQ(m.shader(), name);
    }
    EXPECT_FALSE(Material("diffuse").transparent());
    EXPECT_TRUE(Material("sprite").transparent());
    EXPECT_EQ(Material("particle_additive").blend(), BlendMode::Additive);
}

TEST(Material, UnknownShaderNamesItselfAndKeepsTheOldOne) {
    Material m("unlit");
    std::string err;
    // A failed change must leave the material usable, so the old shader is checked again after the
    // error text.
    EXPECT_FALSE(m.SetShader("chrome", &err));
    EXPECT_NE(err.find("'chrome'"), std::string::npos) << err;
    EXPECT_NE(err.find("diffuse"), std::string::npos) << "lists the known names: " << err;
    EXPECT_EQ(m.shader(), "unlit");
    // Internal programs are not for materials.
    EXPECT_FALSE(m.SetShader("internal/sky", &err));
}

TEST(ShaderLibrary, SourcesCarryTheVersionLineOfEachTarget) {
    for (const std::string& name : shaders::Names()) {
        // Each library entry is composed four ways: vertex and fragment stage, desktop and ES.
        const ShaderSource& s = shaders::Get(shaders::Find(name));
        for (bool fragment : {false, true}) {
            std::string desk = shaders::Compose(s, fragment, false);
            std::string es = shaders::Compose(s, fragment, true);
            // rfind with position 0 can match only at the very start, so this is a "starts with"
            // test. GLSL requires the version line to come first.
            EXPECT_EQ(desk.rfind("#version 330 core\n", 0), 0u) << name;
            EXPECT_EQ(es.rfind("#version 300 es\n", 0), 0u) << name;
            // The body after the version line is the same for both.
            EXPECT_EQ(desk.substr(desk.find('\n')), es.substr(es.find('\n'))) << name;
            if (fragment) {
                // GLSL ES has no default float precision in fragment shaders, so without this line
                // they would not compile there.
                EXPECT_NE(es.find("precision highp float;"), std::string::npos) << name;
            }
        }
    }
    EXPECT_NE(shaders::Compose(shaders::Get(shaders::Find("diffuse_glow")), true, false).find("WT_GLOW"),
              std::string::npos);
}

TEST(Texture, PngRoundTripAndPixelAccess) {
    Texture t(3, 2);
    t.Fill(Color{0, 0, 1, 1});
    t.SetPixel(0, 0, Color{1, 0, 0, 1});
    t.SetPixel(2, 1, Color{0, 1, 0, 0.5f});
    t.SetPixel(5, 5, Color::White());  // outside: ignored
    std::string path = testing::TempDir() + "/render_roundtrip.png";
    std::string err;
    ASSERT_TRUE(t.SavePng(path, &err)) << err;
    auto back = Texture::Load(path, &err);
    ASSERT_TRUE(back) << err;
    EXPECT_EQ(back->width(), 3);
    EXPECT_EQ(back->height(), 2);
    EXPECT_EQ(back->GetPixel(0, 0), (Color{1, 0, 0, 1}));
    EXPECT_EQ(back->GetPixel(1, 0), (Color{0, 0, 1, 1}));
    // Half alpha has no exact 8-bit value: 127 and 128 of 255 give 0.498 and 0.502, hence the
    // tolerance.
    EXPECT_NEAR(back->GetPixel(2, 1).a, 0.5f, 0.01f);
    // Reading outside the image gives transparent black instead of failing.
    EXPECT_EQ(back->GetPixel(-1, 0), Color::Clear());
    std::remove(path.c_str());
}

TEST(Texture, LoadFailuresNameTheFile) {
    std::string err;
    EXPECT_EQ(Texture::Load("/nonexistent/sprite.png", &err), nullptr);
    EXPECT_NE(err.find("/nonexistent/sprite.png"), std::string::npos) << err;
    // A default texture has no pixels, and saving it must be refused with a message.
    Texture empty;
    EXPECT_FALSE(empty.SavePng(testing::TempDir() + "/empty.png", &err));
    EXPECT_NE(err.find("empty"), std::string::npos) << err;
}

TEST(Texture, SoftSpotFadesFromTheCentre) {
    auto s = Texture::SoftSpot();
    int n = s->width();
    EXPECT_GT(s->GetPixel(n / 2, n / 2).a, 0.9f);
    EXPECT_LT(s->GetPixel(0, 0).a, 0.01f);
    // The middle of an edge must fade as well as the corners, or a drawn spot would show a
    // straight border.
    EXPECT_LT(s->GetPixel(n / 2, 1).a, 0.2f);
}

}  // namespace
}  // namespace wt
