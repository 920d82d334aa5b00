/*
 * Checks font loading, text measuring, line layout, UTF-8 decoding and the glyph atlas against a
 * real font file, without opening a window. Tests on FontTest share one font loaded before the
 * first of them, so its glyph cache and atlas carry over from test to test. Expected widths are
 * not hard-coded: a test measures a piece of text first and derives the wrap limit from it, so
 * most results do not depend on the exact metrics of the face. The plain Font and Utf8 tests need
 * no loaded font.
 */
#include <gtest/gtest.h>

#include "engine/render/font.h"

namespace wt {
namespace {

class FontTest : public testing::Test {
protected:
    // Runs once for the whole suite, not per test. If no font can be loaded, the message from Load
    // is shown as the reason.
    static void SetUpTestSuite() {
        std::string err;
        font_ = Font::Load(Font::FindFile(Font::kDefaultName), &err);
        ASSERT_TRUE(font_) << err;
    }
    static void TearDownTestSuite() { font_.reset(); }
    static std::shared_ptr<Font> font_;
};
std::shared_ptr<Font> FontTest::font_;

TEST(Font, MissingFileNamesItself) {
    std::string err;
    EXPECT_EQ(Font::Load("/nonexistent/Nope.ttf", &err), nullptr);
    EXPECT_NE(err.find("/nonexistent/Nope.ttf"), std::string::npos) << err;
    EXPECT_NE(err.find("not found"), std::string::npos) << err;
    // A font that cannot be found gives an empty path, not an exception.
    EXPECT_EQ(Font::FindFile("NoSuchFontAnywhere"), "");
}

TEST(Font, NonFontFileIsRejected) {
    std::string path = testing::TempDir() + "/not_a_font.ttf";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("hello", f);
    // Closed before loading, so that the bytes are on disk when Load reads the file.
    std::fclose(f);
    std::string err;
    EXPECT_EQ(Font::Load(path, &err), nullptr);
    EXPECT_NE(err.find(path), std::string::npos) << err;
}

TEST_F(FontTest, BoldIsADifferentFace) {
    std::string err;
    auto bold = Font::Load(Font::FindFile("DejaVuSans-Bold"), &err);
    ASSERT_TRUE(bold) << err;
    EXPECT_NE(bold->familyName(), font_->familyName());
    EXPECT_GT(bold->MeasureWidth("Wrecktown", 20), font_->MeasureWidth("Wrecktown", 20));
}

TEST_F(FontTest, CoversLatinAndCyrillic) {
    for (char32_t c : {U'A', U'z', U'é', U'Ж', U'я', U'Ё', U'$'}) EXPECT_TRUE(font_->HasGlyph(c)) << int(c);
    EXPECT_GT(font_->MeasureWidth("Миссия выполнена", 24), 100);
}

TEST_F(FontTest, WidthScalesWithSizeAndAddsUp) {
    float w10 = font_->MeasureWidth("Hello, world", 10);
    EXPECT_NEAR(font_->MeasureWidth("Hello, world", 30), 3 * w10, 1e-3f);
    // Measuring the halves separately misses the kerning between the comma and the space where
    // they meet, so it is added back.
    float parts = font_->MeasureWidth("Hello,", 10) + font_->MeasureWidth(" world", 10) +
                  font_->Kerning(',', ' ', 10);
    EXPECT_NEAR(w10, parts, 1e-3f);
    EXPECT_FLOAT_EQ(font_->MeasureWidth("", 10), 0);
    // The widest line counts.
    EXPECT_FLOAT_EQ(font_->MeasureWidth("ab\nabcdef\nabc", 10), font_->MeasureWidth("abcdef", 10));
    EXPECT_GT(font_->LineHeight(10), font_->Ascent(10));
}

TEST_F(FontTest, WrapsAtWordsWithinTheWidth) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    // One unit of slack over the first three words: they fit on a line, but the next word does
    // not.
    float max = font_->MeasureWidth("The quick brown", 16) + 1;
    TextLayout l = font_->Layout(text, 16, max);
    ASSERT_GE(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[0].text, "The quick brown");
    std::string joined;
    for (const auto& line : l.lines) {
        EXPECT_LE(line.width, max + 1e-3f) << line.text;
        EXPECT_NEAR(line.width, font_->MeasureWidth(line.text, 16), 1e-3f);
        EXPECT_FALSE(line.text.empty());
        EXPECT_NE(line.text.front(), ' ');
        EXPECT_NE(line.text.back(), ' ');
        // The space at a break belongs to neither line. Joining the lines with single spaces must
        // therefore give back the original text.
        joined += (joined.empty() ? "" : " ") + line.text;
    }
    EXPECT_EQ(joined, text);
    EXPECT_FALSE(l.truncated);
    EXPECT_FLOAT_EQ(l.height, l.lineHeight * l.lines.size());
}

TEST_F(FontTest, BreaksWordsLongerThanTheLine) {
    // Room for five letters and half a unit more. A word cut this way loses no characters, so the
    // pieces are joined without spaces.
    TextLayout l = font_->Layout("Supercalifragilistic", 20, font_->MeasureWidth("Super", 20) + 0.5f);
    ASSERT_GT(l.lines.size(), 2u);
    std::string joined;
    for (const auto& line : l.lines) {
        EXPECT_FALSE(line.text.empty());
        joined += line.text;
    }
    EXPECT_EQ(joined, "Supercalifragilistic");
    EXPECT_EQ(l.lines[0].text, "Super");
    // Narrower than one letter: still one letter a line, never an endless loop.
    TextLayout tiny = font_->Layout("abc", 20, 1);
    EXPECT_EQ(tiny.lines.size(), 3u);
}

TEST_F(FontTest, KeepsNewlinesAndCutsAtMaxLines) {
    // Three newlines make four lines: the empty one in the middle is kept, and so is the one after
    // the final newline.
    TextLayout l = font_->Layout("one\n\nthree\n", 12);
    ASSERT_EQ(l.lines.size(), 4u);
    EXPECT_EQ(l.lines[0].text, "one");
    EXPECT_EQ(l.lines[1].text, "");
    EXPECT_EQ(l.lines[2].text, "three");
    EXPECT_EQ(l.lines[3].text, "");

    // Each word takes a line of its own, so four words do not fit in two lines and the layout is
    // marked truncated. The two words further down fill both lines exactly and are not.
    TextLayout cut = font_->Layout("alpha beta gamma delta", 12, font_->MeasureWidth("alpha", 12) + 1, 2);
    ASSERT_EQ(cut.lines.size(), 2u);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.lines[1].text, "beta");
    TextLayout exact = font_->Layout("alpha beta", 12, font_->MeasureWidth("alpha", 12) + 1, 2);
    EXPECT_FALSE(exact.truncated);
}

TEST_F(FontTest, WrapsCyrillicByWholeCharacters) {
    const std::string text = "Уничтожьте все машины противника";
    TextLayout l = font_->Layout(text, 18, 120);
    ASSERT_GT(l.lines.size(), 1u);
    std::string joined;
    for (const auto& line : l.lines) {
        // DecodeUtf8 moves `i` past what it read. A character cut in two at a line break would
        // decode as the replacement character U+FFFD.
        size_t i = 0;
        while (i < line.text.size()) EXPECT_NE(DecodeUtf8(line.text, i), 0xFFFDu) << "split inside a character";
        joined += (joined.empty() ? "" : " ") + line.text;
    }
    EXPECT_EQ(joined, text);
}

// A malformed sequence yields one U+FFFD, and a valid byte after it is kept: E2 82 followed by A
// gives the replacement and then A. The literals are split before the A because a hex escape would
// otherwise take it as another digit.
TEST(Utf8, DecodesAndReplacesMalformedBytes) {
    struct Case {
        std::string bytes;
        std::u32string expected;
    } cases[] = {
        {"Aя€😀", U"Aя€😀"},
        {"\xff" "A", U"\uFFFD" U"A"},
        {"\xd0", U"\uFFFD"},                 // cut short
        {"\xc0\xaf", U"\uFFFD"},             // overlong
        {"\xed\xa0\x80", U"\uFFFD"},         // surrogate
        {"\xe2\x82" "A", U"\uFFFD" U"A"},    // bad continuation
    };
    for (const auto& c : cases) {
        std::u32string got;
        // The loop has no increment of its own; it ends only because DecodeUtf8 advances `i` even
        // on malformed bytes.
        for (size_t i = 0; i < c.bytes.size();) got += DecodeUtf8(c.bytes, i);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(FontTest, MalformedTextMeasuresWithoutFailing) {
    std::string bad = "ab\xff\xfe\xd0";
    // The bad bytes take up width of their own and are not skipped.
    EXPECT_GT(font_->MeasureWidth(bad, 12), font_->MeasureWidth("ab", 12));
    EXPECT_EQ(font_->Layout(bad, 12, 5).lines.empty(), false);
}

TEST_F(FontTest, RasterisesGlyphsIntoTheAtlasWithoutAWindow) {
    const AtlasGlyph* g = font_->Glyph(U'Ж', 32);
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->width, 10);
    EXPECT_GT(g->height, 10);
    EXPECT_GT(g->top, 10);  // above the baseline
    EXPECT_EQ(font_->Glyph(U'Ж', 32), g);  // cached
    const Texture& atlas = font_->atlas();
    // u0 and v0 are fractions of the atlas size, so multiplying by it gives the glyph's corner in
    // pixels. Counting opaque pixels from there shows that the glyph was really drawn.
    int x0 = static_cast<int>(g->u0 * atlas.width()), y0 = static_cast<int>(g->v0 * atlas.height());
    int covered = 0;
    for (int y = 0; y < static_cast<int>(g->height); ++y)
        for (int x = 0; x < static_cast<int>(g->width); ++x)
            if (atlas.GetPixel(x0 + x, y0 + y).a > 0.5f) ++covered;
    EXPECT_GT(covered, 20);
    // A space has nothing to draw but still returns an entry, with width 0, so null is not the
    // sign of a blank glyph.
    const AtlasGlyph* space = font_->Glyph(U' ', 32);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->width, 0);
}

TEST_F(FontTest, AFullAtlasStartsOverInsteadOfFailing) {
    // The generation rises when the atlas starts over. The loops request 64 letters (0x410 to
    // 0x44F) at sizes 200, 220 and 240; a new size per round keeps cached glyphs from answering.
    // They stop after the round in which the generation changes.
    uint64_t gen = font_->atlasGeneration();
    // Large glyphs of many letters overflow one atlas page.
    for (int round = 0; round < 3 && font_->atlasGeneration() == gen; ++round)
        for (char32_t c = 0x410; c < 0x450; ++c) ASSERT_NE(font_->Glyph(c, 200 + round * 20), nullptr);
    EXPECT_GT(font_->atlasGeneration(), gen);
    EXPECT_NE(font_->Glyph(U'A', 16), nullptr);
}

}  // namespace
}  // namespace wt
