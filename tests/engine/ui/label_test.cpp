// Labels with the real DejaVu metrics.
#include "tests/engine/ui/ui_fixture.h"

using namespace wt;
using wt::uitest::UiTest;

namespace {

// The mapping goes letter by letter, but a letter may leave its block: ÿ is U+00FF, while its
// capital Ÿ is U+0178.
TEST(UpperCase, LatinAndCyrillic) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"hello, world 42", "HELLO, WORLD 42"},
        {"привет, мир", "ПРИВЕТ, МИР"},
        {"ёжик і ї ў", "ЁЖИК І Ї Ў"},
        {"àéîõü ÿ", "ÀÉÎÕÜ Ÿ"},
        {"čšž ł ő", "ČŠŽ Ł Ő"},
        {"ґ ѣ ӑ", "Ґ Ѣ Ӑ"},
        {"+ 50$", "+ 50$"},
        {"straße", "STRAßE"},  // no single upper-case letter: kept
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::ToUpper(c.in), c.out) << c.in;
    // Malformed bytes come out as the replacement character, never as broken UTF-8.
    EXPECT_EQ(ui::ToUpper("a\xff"), "A\xEF\xBF\xBD");
}

// Fonts are found by face name. A name that matches no face, or that tries to be a path, gives an
// empty result from FindFontFile, while GetFont goes on to a default face.
TEST(Fonts, AssetKindKnowsTheDejaVuFaces) {
    EXPECT_FALSE(ui::FindFontFile("DejaVuSans").empty());
    EXPECT_FALSE(ui::FindFontFile("DejaVuSans-Bold").empty());
    EXPECT_TRUE(ui::FindFontFile("NoSuchFace").empty());
    EXPECT_TRUE(ui::FindFontFile("../etc/passwd").empty());
    auto f = ui::GetFont("DejaVuSans");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->HasGlyph(U'Ж'));
    EXPECT_TRUE(f->HasGlyph(U'Q'));
    // A missing face falls back to the default one.
    EXPECT_EQ(ui::GetFont("NoSuchFace").get(), f.get());
}

TEST_F(UiTest, UpperCaseLabelShowsAndMeasuresTheUpperText) {
    auto* l = Widget<UILabel>("Title", {0, 0}, {0, 0});
    l->text = "Миссия complete";
    l->upperCase = true;
    EXPECT_EQ(l->displayText(), "МИССИЯ COMPLETE");
    EXPECT_EQ(ui::LabelText("Title"), "МИССИЯ COMPLETE");
    Font* f = l->fontFace();
    ASSERT_NE(f, nullptr);
    // With no size set, the label is as wide as the text it shows. The capitals have to be
    // measured, not the stored text; 24 is the font size the label starts with.
    EXPECT_NEAR(l->width(), f->MeasureWidth("МИССИЯ COMPLETE", 24), 1e-3f);
    // This keeps the check above meaningful: if both forms had the same width, measuring the wrong
    // one would go unnoticed.
    EXPECT_GT(l->width(), f->MeasureWidth("Миссия complete", 24));
    EXPECT_NEAR(l->height(), f->LineHeight(24), 1e-3f);
    l->upperCase = false;
    // The stored text was never changed, so turning the flag off brings back the mixed case and
    // its width.
    EXPECT_EQ(l->displayText(), "Миссия complete");
    EXPECT_NEAR(l->width(), f->MeasureWidth("Миссия complete", 24), 1e-3f);
}

TEST_F(UiTest, MaxLinesAndOverflowWidthWrapWithTheFontsMetrics) {
    auto* l = Widget<UILabel>("Brief", {0, 0}, {0, 0});
    l->fontSize = 20;
    // This gives a label with no width of its own a limit to wrap at. Lines may be shorter than
    // 200, but none may pass it.
    l->overflowWidth = 200;
    l->text = "Destroy every enemy car in the old harbour before the timer runs out";
    Font* f = l->fontFace();
    ASSERT_NE(f, nullptr);

    const TextLayout& all = l->layout();
    ASSERT_GE(all.lines.size(), 3u);
    EXPECT_FALSE(all.truncated);
    std::string joined;
    for (const TextLine& line : all.lines) {
        EXPECT_LE(line.width, 200 + 1e-3f) << line.text;
        EXPECT_NEAR(line.width, f->MeasureWidth(line.text, 20), 1e-3f);
        // Joining with one space per break rebuilds the source text only if no word was lost,
        // split or repeated.
        joined += (joined.empty() ? "" : " ") + line.text;
    }
    EXPECT_EQ(joined, l->text) << "lines break at spaces and keep every word";
    // The line after each break would not have fit with its next word.
    std::string firstPlusNext = all.lines[0].text + " " + all.lines[1].text.substr(0, all.lines[1].text.find(' '));
    // The first line plus the first word of the second must pass 200, otherwise the break came too
    // early.
    EXPECT_GT(f->MeasureWidth(firstPlusNext, 20), 200);

    l->maxLines = 2;
    const TextLayout& two = l->layout();
    ASSERT_EQ(two.lines.size(), 2u);
    EXPECT_TRUE(two.truncated);
    EXPECT_EQ(two.lines[0].text, all.lines[0].text);
    // Height counts the two lines that are kept, not the text that was cut.
    EXPECT_NEAR(l->height(), 2 * f->LineHeight(20), 1e-3f);
    // Width is that of the widest kept line, which may be less than the 200 limit.
    EXPECT_NEAR(l->width(), std::max(two.lines[0].width, two.lines[1].width), 1e-3f);

    // Cyrillic wraps the same way.
    l->maxLines = 0;
    // The line limit was set back to 0, which means no limit, so the text may take as many lines
    // as it needs.
    l->text = "Уничтожьте все машины противника в старой гавани";
    for (const TextLine& line : l->layout().lines) EXPECT_LE(line.width, 200 + 1e-3f) << line.text;
    EXPECT_GE(l->layout().lines.size(), 2u);
}

TEST_F(UiTest, StretchedLabelWrapsAtItsWidth) {
    auto* box = Widget<UIRect>("Box", {0, 0}, {150, 300});
    auto* l = Widget<UILabel>("Text", {0, 0}, {0, 0}, box->gameObject());
    // Anchors on opposite corners with zero size make the label take its parent's rectangle. Its
    // width and height then come from the box, 150 by 300, and the box's width is also the wrap
    // limit.
    l->SetAnchors({0, 0}, {1, 1});
    l->text = "one two three four five six seven";
    EXPECT_FLOAT_EQ(l->width(), 150);
    EXPECT_FLOAT_EQ(l->height(), 300);
    for (const TextLine& line : l->layout().lines) EXPECT_LE(line.width, 150 + 1e-3f);
    EXPECT_GT(l->layout().lines.size(), 1u);
}

TEST_F(UiTest, LabelDrawsScaledTextWithItsLayout) {
    auto* l = Widget<UILabel>("Money", {0, 0}, {0, 0});
    l->text = "$1000";
    l->alignment = TextAlignment::Right;
    l->effect = TextEffect::Outline;
    l->effectDistance = {3, 3};
    l->depth = 18;
    // The frame is twice the 1280 by 720 reference, so sizes double: the font goes from 24 to 48
    // and the outline distance from 3 to 6.
    auto items = Draw(2560, 1440);
    ASSERT_EQ(items.size(), 5u) << "four outline copies, then the text";
    // The text proper comes after its outline copies, so it is drawn over them.
    const OverlayItem& t = items.back();
    EXPECT_EQ(t.kind, OverlayItem::Kind::Text);
    EXPECT_EQ(t.text, "$1000");
    EXPECT_FLOAT_EQ(t.size, 48);
    EXPECT_EQ(t.align, TextAlign::Right);
    ASSERT_NE(t.layout, nullptr);
    // The layout sent with the item is in frame pixels, while the label's own layout stays in
    // canvas units; hence the factor of 2.
    EXPECT_NEAR(t.layout->width, 2 * l->layout().width, 1e-3f);
    EXPECT_NEAR(t.rect.width, 2 * l->width(), 1e-3f);
    // Centred on the canvas: its box is centred in the frame.
    EXPECT_NEAR(t.rect.x + t.rect.width * 0.5f, 1280, 1e-2f);
    // The first copy is shifted right by the scaled outline distance, 3 * 2 = 6 pixels.
    EXPECT_NEAR(items[0].rect.x - t.rect.x, 6, 1e-3f);
    EXPECT_EQ(items[0].color, Color::Black());
}

TEST_F(UiTest, EmptyOrFontlessLabelsDrawNothing) {
    auto* l = Widget<UILabel>("Empty", {0, 0}, {0, 0});
    EXPECT_TRUE(Draw().empty());
    l->text = "x";
    // Size 0 also removes the width, so a label without a usable font takes no room.
    l->fontSize = 0;
    EXPECT_TRUE(Draw().empty());
    EXPECT_FLOAT_EQ(l->width(), 0);
}

}  // namespace
