// TrueType fonts: measurement and line wrapping work without a window (the UI
// lays out labels in tests); glyph bitmaps go to an atlas texture on demand.
// Layout metrics are unhinted and scale linearly with the size, so a label
// measures the same at any resolution.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/texture.h"

namespace wt {

struct TextLine {
    std::string text;  // UTF-8, without the break that ended it
    float width = 0;
};

struct TextLayout {
    std::vector<TextLine> lines;
    float width = 0;       // widest line
    float height = 0;      // lines * lineHeight
    float lineHeight = 0;
    float ascent = 0;      // baseline below the top of a line
    bool truncated = false;  // text was cut at maxLines
};

// One rasterised glyph in the atlas: the pixel box relative to the pen on the
// baseline (y up) and its place in the atlas (uv from the top left).
struct AtlasGlyph {
    float left = 0, top = 0;  // bitmap offset from the pen position, pixels
    float width = 0, height = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Null on failure, with the file and reason in error.
    static std::shared_ptr<Font> Load(const std::string& path, std::string* error);
    // "DejaVuSans", "DejaVuSans-Bold", ... or a path ending in .ttf/.otf.
    // Searches the system DejaVu folder. Empty when not found.
    static std::string FindFile(const std::string& nameOrPath);
    static constexpr const char* kDefaultName = "DejaVuSans";

    const std::string& path() const;
    std::string familyName() const;
    bool HasGlyph(char32_t codepoint) const;

    float LineHeight(float size) const;
    float Ascent(float size) const;
    float Descent(float size) const;  // positive, below the baseline
    float Advance(char32_t codepoint, float size) const;
    float Kerning(char32_t left, char32_t right, float size) const;
    // Width of the widest line ('\n' separates lines).
    float MeasureWidth(std::string_view utf8, float size) const;
    // Greedy word wrap to maxWidth (<= 0: no wrapping), breaking long words by
    // character; at most maxLines lines (<= 0: any number).
    TextLayout Layout(std::string_view utf8, float size, float maxWidth = 0, int maxLines = 0) const;

    // Rasterises on first use at a whole pixel size (clamped to 4..256).
    // Null when the atlas cannot hold it; a full atlas is cleared and its
    // generation advances, which invalidates earlier AtlasGlyph values.
    const AtlasGlyph* Glyph(char32_t codepoint, int pixelSize);
    Texture& atlas();
    uint64_t atlasGeneration() const;

private:
    struct Impl;
    explicit Font(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Decodes one code point and advances i; malformed bytes give U+FFFD.
char32_t DecodeUtf8(std::string_view s, size_t& i);

}  // namespace wt
