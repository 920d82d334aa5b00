/*
 * Loads scalable fonts with FreeType, measures and wraps UTF-8 text, and draws glyphs on demand
 * into one shared atlas texture. Measuring uses unscaled advances and kerning, cached in em units
 * and multiplied by the size, so it never touches the atlas. Glyph fills the atlas row by row and
 * empties it when it is full, raising the generation; whoever keeps glyph pointers or texture
 * coordinates must then fetch them again. Even const methods write to the caches without a lock,
 * so concurrent use of one font needs outside locking.
 */
#include "engine/render/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <array>
#include <cmath>
#include <sys/stat.h>
#include <unordered_map>

namespace wt {

// Needs i < s.size() on entry and moves i by at least one byte, so loops over a text always
// finish. Malformed input yields U+FFFD.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
    constexpr char32_t kBad = 0xFFFD;
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i++);
    if (c < 0x80) return c;
    int extra;
    char32_t cp;
    // For the bytes C3 A9 the lead byte leaves 3, and (3 << 6) | 0x29 is 0xE9.
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else return kBad;
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so it is decoded as the start of the next character:
        // C3 followed by 'A' gives U+FFFD and then 'A'.
        if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return kBad;
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    // Smallest code point that needs each number of extra bytes. C0 AF would decode to 0x2F, which
    // is below 0x80, so this overlong form is refused, as are surrogates.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kBad;
    return cp;
}

namespace {
constexpr int kAtlasSize = 1024;
// Empty texels between glyphs, so filtered sampling at an edge does not pick up a neighbour.
constexpr int kPad = 1;
constexpr char32_t kDirect = 0x500;  // Latin and Cyrillic advances kept in a flat table

bool FileExists(const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

struct Font::Impl {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    std::string path;
    float unitsPerEm = 2048;
    bool hasKerning = false;
    // Advances in em units; NaN until looked up.
    mutable std::array<float, kDirect> direct;
    // Advances of code points from kDirect up; here a missing entry, not NaN, means "not looked
    // up".
    mutable std::unordered_map<char32_t, float> other;
    // Holds 0 for code points the font lacks, so a miss is asked of FreeType only once.
    mutable std::unordered_map<char32_t, FT_UInt> glyphIndex;

    Texture atlas{kAtlasSize, kAtlasSize, Texture::Format::R8};
    uint64_t generation = 1;
    std::unordered_map<uint64_t, AtlasGlyph> glyphs;
    // Top left corner of the next free place, and the tallest bitmap in the current row.
    int penX = kPad, penY = kPad, rowHeight = 0;
    // Size last set on the face, so that runs of glyphs at one size set it once.
    int currentPixelSize = 0;

    ~Impl() {
        // The face goes before the library, because closing the library frees its faces too.
        // Either may be null when Load gave up halfway.
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }

    FT_UInt Index(char32_t cp) const {
        auto it = glyphIndex.find(cp);
        if (it != glyphIndex.end()) return it->second;
        FT_UInt gi = FT_Get_Char_Index(face, cp);
        glyphIndex.emplace(cp, gi);
        return gi;
    }

    float AdvanceEm(char32_t cp) const {
        if (cp < kDirect && !std::isnan(direct[cp])) return direct[cp];
        if (cp >= kDirect) {
            auto it = other.find(cp);
            if (it != other.end()) return it->second;
        }
        FT_UInt gi = Index(cp);
        // The replacement's advance is cached under the original code point, so the fallback runs
        // once for each.
        if (gi == 0 && cp != 0xFFFD) gi = Index(0xFFFD);  // missing glyphs show the replacement box
        FT_Fixed adv = 0;
        float em = 0;
        // Unscaled advances are in font units: 1024 in a font of 2048 units per em is 0.5 em. If
        // FreeType fails, 0 is what gets cached.
        if (FT_Get_Advance(face, gi, FT_LOAD_NO_SCALE, &adv) == 0) em = static_cast<float>(adv) / unitsPerEm;
        if (cp < kDirect) direct[cp] = em;
        else other.emplace(cp, em);
        return em;
    }

    float KernEm(char32_t a, char32_t b) const {
        if (!hasKerning) return 0;
        FT_Vector k{};
        if (FT_Get_Kerning(face, Index(a), Index(b), FT_KERNING_UNSCALED, &k) != 0) return 0;
        return static_cast<float>(k.x) / unitsPerEm;
    }

    // The glyph table and the pixels must be cleared together, or old entries would point at
    // texels that now belong to other glyphs. Every AtlasGlyph pointer handed out before is
    // dangling afterwards.
    void ResetAtlas() {
        glyphs.clear();
        std::fill(atlas.pixels().begin(), atlas.pixels().end(), uint8_t{0});
        atlas.MarkChanged();
        penX = kPad;
        penY = kPad;
        rowHeight = 0;
        ++generation;
    }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

std::string Font::FindFile(const std::string& nameOrPath) {
    if (nameOrPath.empty()) return {};
    auto endsWith = [&](const char* ext) {
        std::string e = ext;
        return nameOrPath.size() >= e.size() && nameOrPath.compare(nameOrPath.size() - e.size(), e.size(), e) == 0;
    };
    // With an extension the name is taken as a path and the font folders are not searched. The
    // comparison is case sensitive, so "A.TTF" is looked up as "A.TTF.ttf".
    if (endsWith(".ttf") || endsWith(".otf")) return FileExists(nameOrPath) ? nameOrPath : std::string{};
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/TTF/",
                            "/usr/local/share/fonts/"}) {
        std::string p = std::string(dir) + nameOrPath + ".ttf";
        if (FileExists(p)) return p;
    }
    return {};
}

std::shared_ptr<Font> Font::Load(const std::string& path, std::string* error) {
    // Returning early also destroys `impl`, whose destructor closes whatever was opened up to
    // then.
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return std::shared_ptr<Font>();
    };
    if (!FileExists(path)) return fail("font file not found");
    auto impl = std::make_unique<Impl>();
    // Must happen before the first look-up, as any value other than NaN passes for a cached
    // advance.
    impl->direct.fill(std::nanf(""));
    impl->path = path;
    if (FT_Init_FreeType(&impl->lib) != 0) return fail("cannot start FreeType");
    FT_Error e = FT_New_Face(impl->lib, path.c_str(), 0, &impl->face);
    if (e != 0) return fail("not a readable font (FreeType error " + std::to_string(e) + ")");
    if (!FT_IS_SCALABLE(impl->face)) return fail("not a scalable font");
    // Index passes Unicode code points, which only mean the right glyph while this map is
    // selected.
    if (FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE) != 0) return fail("no Unicode character map");
    impl->unitsPerEm = impl->face->units_per_EM > 0 ? impl->face->units_per_EM : 2048;
    impl->hasKerning = FT_HAS_KERNING(impl->face);
    impl->atlas.name = path + "#atlas";
    return std::shared_ptr<Font>(new Font(std::move(impl)));
}

const std::string& Font::path() const { return impl_->path; }

std::string Font::familyName() const {
    std::string n = impl_->face->family_name ? impl_->face->family_name : "";
    if (impl_->face->style_name && std::string(impl_->face->style_name) != "Book" &&
        std::string(impl_->face->style_name) != "Regular")
        n += std::string(" ") + impl_->face->style_name;
    return n;
}

// Asks for the glyph itself, without the U+FFFD fallback that Advance and Glyph apply.
bool Font::HasGlyph(char32_t cp) const { return impl_->Index(cp) != 0; }

float Font::LineHeight(float size) const { return impl_->face->height / impl_->unitsPerEm * size; }
float Font::Ascent(float size) const { return impl_->face->ascender / impl_->unitsPerEm * size; }
// FreeType gives the descender as a negative number below the baseline; the result here is
// positive.
float Font::Descent(float size) const { return -impl_->face->descender / impl_->unitsPerEm * size; }
float Font::Advance(char32_t cp, float size) const { return impl_->AdvanceEm(cp) * size; }
float Font::Kerning(char32_t a, char32_t b, float size) const { return impl_->KernEm(a, b) * size; }

// Width of the widest line. Trailing spaces count here, unlike in Layout, and `prev` is 0 at a
// line start so that no kerning reaches across a line break.
float Font::MeasureWidth(std::string_view s, float size) const {
    float best = 0, w = 0;
    char32_t prev = 0;
    for (size_t i = 0; i < s.size();) {
        char32_t cp = DecodeUtf8(s, i);
        if (cp == '\n') {
            best = std::max(best, w);
            w = 0;
            prev = 0;
            continue;
        }
        if (prev) w += impl_->KernEm(prev, cp) * size;
        w += impl_->AdvanceEm(cp) * size;
        prev = cp;
    }
    return std::max(best, w);
}

// Splits the text at newlines into paragraphs and fills lines greedily within each. A maxWidth of
// 0 or less turns wrapping off, and a maxLines of 0 or less lifts the limit. Empty text still
// gives one empty line, so its height is one line.
TextLayout Font::Layout(std::string_view s, float size, float maxWidth, int maxLines) const {
    TextLayout out;
    out.lineHeight = LineHeight(size);
    out.ascent = Ascent(size);
    const bool wrap = maxWidth > 0;

    // Work on code points with their byte offsets so lines are cut from the source.
    struct Cp {
        char32_t c;
        size_t begin, end;
    };
    std::vector<Cp> cps;
    // There are at most as many code points as bytes.
    cps.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t b = i;
        char32_t c = DecodeUtf8(s, i);
        cps.push_back({c, b, i});
    }

    auto emit = [&](size_t from, size_t to, float width) -> bool {
        // `truncated` is set only when one more line was really needed; text that exactly fills
        // maxLines is not marked. The false result stops the loops below.
        if (maxLines > 0 && static_cast<int>(out.lines.size()) >= maxLines) {
            out.truncated = true;
            return false;
        }
        TextLine line;
        // An empty line may sit at the very end of `cps`, so nothing is indexed for it.
        if (from < to) line.text = std::string(s.substr(cps[from].begin, cps[to - 1].end - cps[from].begin));
        line.width = width;
        out.lines.push_back(std::move(line));
        return true;
    };
    // Width of cps[from, to) without trailing spaces.
    auto width = [&](size_t from, size_t to) {
        while (to > from && cps[to - 1].c == ' ') --to;
        float w = 0;
        for (size_t k = from; k < to; ++k) {
            // Kerning starts with the second character, because the one before `from` is on
            // another line.
            if (k > from) w += impl_->KernEm(cps[k - 1].c, cps[k].c) * size;
            w += impl_->AdvanceEm(cps[k].c) * size;
        }
        return w;
    };
    auto trimEnd = [&](size_t from, size_t to) {
        while (to > from && cps[to - 1].c == ' ') --to;
        return to;
    };

    size_t n = cps.size();
    size_t para = 0;
    bool ok = true;
    while (ok && para <= n) {
        size_t paraEnd = para;
        while (paraEnd < n && cps[paraEnd].c != '\n') ++paraEnd;
        if (!wrap) {
            ok = emit(para, trimEnd(para, paraEnd), width(para, paraEnd));
        } else {
            size_t lineStart = para;
            // A blank line would never enter the loop below, so it is emitted here.
            if (para == paraEnd) ok = emit(para, para, 0);
            while (ok && lineStart < paraEnd) {
                // Extend word by word while the line fits.
                size_t fitEnd = lineStart;  // end of the last word that fits
                size_t k = lineStart;
                while (k < paraEnd) {
                    size_t wordEnd = k;
                    while (wordEnd < paraEnd && cps[wordEnd].c == ' ') ++wordEnd;
                    while (wordEnd < paraEnd && cps[wordEnd].c != ' ') ++wordEnd;
                    // Measured from the line start each time, so the spaces and kerning between
                    // words count. With characters 10 wide and maxWidth 50, "aaa bbb" is 30, then
                    // 70, so the line is "aaa". The small tolerance lets a text fit a width that
                    // was measured from it.
                    if (width(lineStart, wordEnd) <= maxWidth + 1e-3f) {
                        fitEnd = wordEnd;
                        k = wordEnd;
                    } else {
                        break;
                    }
                }
                if (fitEnd == lineStart) {
                    // A single word wider than the line: break it by characters (at least one).
                    size_t c = lineStart;
                    while (c < paraEnd && cps[c].c == ' ') ++c;
                    // Taking one character unconditionally guarantees progress even when maxWidth
                    // is narrower than a glyph. With characters 10 wide and maxWidth 25, "abcde"
                    // becomes "ab", "cd" and "e".
                    size_t e = c + 1;
                    while (e < paraEnd && cps[e].c != ' ' && width(lineStart, e + 1) <= maxWidth + 1e-3f) ++e;
                    fitEnd = std::min(e, paraEnd);
                }
                size_t shown = trimEnd(lineStart, fitEnd);
                ok = emit(lineStart, shown, width(lineStart, fitEnd));
                // Spaces at a wrap are dropped, so the next line starts on a word; spaces that
                // open a paragraph are kept.
                lineStart = fitEnd;
                while (lineStart < paraEnd && cps[lineStart].c == ' ') ++lineStart;
            }
        }
        if (paraEnd >= n) break;
        para = paraEnd + 1;
        if (para == n) {  // text ending in a newline has an empty last line
            if (ok) ok = emit(n, n, 0);
            break;
        }
    }
    for (const auto& l : out.lines) out.width = std::max(out.width, l.width);
    out.height = out.lineHeight * static_cast<float>(out.lines.size());
    return out;
}

// The pointer leads into the glyph table, whose entries stay put as others are added, and holds
// until the next ResetAtlas. Null means FreeType failed or the bitmap cannot fit the atlas.
const AtlasGlyph* Font::Glyph(char32_t cp, int px) {
    Impl& m = *impl_;
    px = std::clamp(px, 4, 256);
    // The size is clamped to 256 first, so it fits the low nine bits and keys cannot collide: 'A'
    // (65) at 16 pixels is 65 * 512 + 16 = 33296.
    uint64_t key = (static_cast<uint64_t>(cp) << 9) | static_cast<uint64_t>(px);
    auto it = m.glyphs.find(key);
    if (it != m.glyphs.end()) return &it->second;

    if (m.currentPixelSize != px) {
        if (FT_Set_Pixel_Sizes(m.face, 0, static_cast<FT_UInt>(px)) != 0) return nullptr;
        m.currentPixelSize = px;
    }
    FT_UInt gi = m.Index(cp);
    if (gi == 0) gi = m.Index(0xFFFD);
    if (FT_Load_Glyph(m.face, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return nullptr;
    FT_GlyphSlot g = m.face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    // Checked before placing, since emptying the atlas would not help a bitmap larger than the
    // whole of it.
    if (w + 2 * kPad > kAtlasSize || h + 2 * kPad > kAtlasSize) return nullptr;
    // At penX 1000 a bitmap 30 wide would need 1031 texels, so a new row starts below the tallest
    // glyph of this one.
    if (m.penX + w + kPad > kAtlasSize) {
        m.penX = kPad;
        m.penY += m.rowHeight + kPad;
        m.rowHeight = 0;
    }
    if (m.penY + h + kPad > kAtlasSize) {
        m.ResetAtlas();
        // The bitmap in the slot is still valid: the reset touched only our texture.
    }
    auto& px8 = m.atlas.pixels();
    for (int y = 0; y < h; ++y) {
        // Rows are `pitch` bytes apart, which can be more than the bitmap's width.
        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::copy(src, src + w, &px8[static_cast<size_t>(m.penY + y) * kAtlasSize + m.penX]);
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            // One bit per pixel, highest bit first: x = 10 is byte 1, mask 0x80 >> 2 = 0x20.
            for (int x = 0; x < w; ++x)
                px8[static_cast<size_t>(m.penY + y) * kAtlasSize + m.penX + x] =
                    (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        }
    }
    AtlasGlyph ag;
    // Offsets in pixels from the pen position: to the bitmap's left edge, and from the baseline up
    // to its top row.
    ag.left = static_cast<float>(g->bitmap_left);
    ag.top = static_cast<float>(g->bitmap_top);
    ag.width = static_cast<float>(w);
    ag.height = static_cast<float>(h);
    ag.u0 = static_cast<float>(m.penX) / kAtlasSize;
    ag.v0 = static_cast<float>(m.penY) / kAtlasSize;
    ag.u1 = static_cast<float>(m.penX + w) / kAtlasSize;
    ag.v1 = static_cast<float>(m.penY + h) / kAtlasSize;
    // Moved only after the texture coordinates above were taken from the old position.
    m.penX += w + kPad;
    m.rowHeight = std::max(m.rowHeight, h);
    m.atlas.MarkChanged();
    return &m.glyphs.emplace(key, ag).first->second;
}

Texture& Font::atlas() { return impl_->atlas; }
// Compare it after fetching a whole batch of glyphs: a reset in the middle invalidates those
// fetched earlier in the same batch.
uint64_t Font::atlasGeneration() const { return impl_->generation; }

}  // namespace wt
