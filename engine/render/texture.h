// Images on the CPU, uploaded by the renderer when first drawn or changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace wt {

class Texture {
public:
    enum class Format { RGBA8, R8 };  // R8: one coverage byte (glyph atlases, masks)
    enum class Filter { Linear, Point };
    enum class Wrap { Repeat, Clamp };

    Texture();
    Texture(int width, int height, Format format = Format::RGBA8);
    Texture(const Texture&);
    Texture& operator=(const Texture&);

    std::string name;
    Filter filter = Filter::Linear;
    Wrap wrap = Wrap::Clamp;
    bool mipmaps = false;

    int width() const { return width_; }
    int height() const { return height_; }
    Format format() const { return format_; }
    int BytesPerPixel() const { return format_ == Format::RGBA8 ? 4 : 1; }
    // Rows from the top; row stride is width * BytesPerPixel().
    std::vector<uint8_t>& pixels() { return pixels_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }

    void Resize(int width, int height, Format format);
    void Fill(Color c);
    void SetPixel(int x, int y, Color c);
    Color GetPixel(int x, int y) const;  // out of range reads clear black

    // Loads PNG, JPEG, TGA or BMP into RGBA8. On failure returns null and
    // sets error to the file and the reason.
    static std::shared_ptr<Texture> Load(const std::string& path, std::string* error);
    // Writes RGBA8 (or R8 as grey) to a PNG; false with the reason on failure.
    bool SavePng(const std::string& path, std::string* error) const;

    void MarkChanged() { ++version_; }
    uint64_t id() const { return id_; }
    uint64_t version() const { return version_; }

    // Shared built-ins: opaque white, and a soft round spot (particles, blob shadows).
    static std::shared_ptr<Texture> White();
    static std::shared_ptr<Texture> SoftSpot();

private:
    int width_ = 0, height_ = 0;
    Format format_ = Format::RGBA8;
    std::vector<uint8_t> pixels_;
    uint64_t id_;
    uint64_t version_ = 1;
};

}  // namespace wt
