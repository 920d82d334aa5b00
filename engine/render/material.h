// A material: a shader chosen by name plus its colours and texture.
#pragma once

#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/render/shader_library.h"
#include "engine/render/texture.h"

namespace wt {

class Material {
public:
    Material();  // "diffuse", white
    explicit Material(const std::string& shader, Color color = Color::White());

    std::string name;
    Color color = Color::White();
    Color emission = Color::Black();  // added light of "diffuse_glow"
    std::shared_ptr<Texture> texture;  // null: plain white
    Vec2 textureScale{1, 1};
    Vec2 textureOffset{0, 0};
    // Opaque items draw in this order before transparent ones; ties sort by shader.
    int renderQueue = 0;

    // False (with the reason) for an unknown name; the material keeps its shader.
    bool SetShader(const std::string& shader, std::string* error = nullptr);
    const std::string& shader() const { return shaderName_; }
    int shaderIndex() const { return shaderIndex_; }
    BlendMode blend() const { return shaders::Get(shaderIndex_).blend; }
    bool transparent() const { return blend() != BlendMode::Opaque; }

private:
    std::string shaderName_ = "diffuse";
    int shaderIndex_;
};

}  // namespace wt
