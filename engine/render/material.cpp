/*
 * Resolves shader names to library indices, keeping the name and index in step.
 */
#include "engine/render/material.h"

namespace wt {

Material::Material() : shaderIndex_(shaders::Find("diffuse")) {}

Material::Material(const std::string& shader, Color c) : Material() {
    color = c;
    SetShader(shader);
}

bool Material::SetShader(const std::string& shader, std::string* error) {
    int i = shaders::Find(shader);
    // Names starting with "internal/" are refused like unknown ones, before either member changes.
    if (i < 0 || shader.rfind("internal/", 0) == 0) {
        if (error) *error = shaders::UnknownError(shader);
        return false;
    }
    shaderName_ = shader;
    shaderIndex_ = i;
    return true;
}

}  // namespace wt
