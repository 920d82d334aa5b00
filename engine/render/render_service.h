// The render service: keeps the world's cameras, lights and renderers, runs
// particles and visibility every frame (headless too), and draws into the
// window when one is open (desktop mode). It also owns the render assets:
// meshes, materials and textures by name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/frame.h"
#include "engine/render/window.h"

namespace wt {

class Camera;
class Light;
class RenderSettings;
class Renderer;
class BlobShadow;
class ParticleSystem;
class Mesh;
class Material;
class Texture;
class GlRenderer;

class RenderService : public Service {
public:
    explicit RenderService(Engine& engine);
    ~RenderService() override;

    void FrameEnd(float dt) override;  // particles, then visibility
    void Render() override;            // draws when a window is open
    int Order() const override { return 400; }

    // Desktop mode: opens the window and its renderer. False with the reason
    // (no display, no suitable GL, a shader that does not compile).
    bool OpenWindow(const WindowConfig& config, std::string* error);
    void CloseWindow();
    Window* window() const { return window_.get(); }
    GlRenderer* glRenderer() const { return gl_.get(); }
    // The last drawn frame to a PNG file; false with the reason when nothing was drawn. A frame
    // drawn straight into the window is drawn again off-screen (the scene has not moved since).
    bool SaveScreenshot(const std::string& path, std::string* error);

    // Screen pixels: the window's drawable size, or the headless size (1280 x 720).
    int screenWidth() const;
    int screenHeight() const;
    void SetHeadlessScreenSize(int width, int height);

    // What would be drawn now, as the renderer receives it (also headless).
    void BuildFrame(FrameDesc& out);
    // The UI adds its overlay through a hook called at the end of BuildFrame.
    using OverlayHook = std::function<void(FrameDesc&)>;
    int AddOverlayHook(OverlayHook hook);
    void RemoveOverlayHook(int id);

    // ---- assets ----
    // Meshes: built-ins "box", "cylinder", "sphere", "capsule", "plane", "quad"
    // (their flat-shaded variants with "_flat"), assets/meshes/NAME.obj, and
    // meshes added at run time. Materials: "default" and one per shader name,
    // assets/materials/NAME.json, and added ones. Textures: assets/textures/NAME.png.
    // Unknown names give null and one log line each.
    std::shared_ptr<Mesh> FindMesh(std::string_view name);
    std::shared_ptr<Material> FindMaterial(std::string_view name);
    std::shared_ptr<Texture> FindTexture(std::string_view name);
    void AddMesh(std::string name, std::shared_ptr<Mesh> mesh);
    void AddMaterial(std::string name, std::shared_ptr<Material> material);
    void AddTexture(std::string name, std::shared_ptr<Texture> texture);
    // For the asset checks of scene loading: exists or not; a bad file throws DataError.
    bool MeshExists(std::string_view name);
    bool MaterialExists(std::string_view name);
    bool TextureExists(std::string_view name);

    // ---- registries the components keep up to date ----
    void Add(Camera* c);
    void Remove(Camera* c);
    void Add(Light* l);
    void Remove(Light* l);
    void Add(RenderSettings* s);
    void Remove(RenderSettings* s);
    void Add(Renderer* r);
    void Remove(Renderer* r);
    void Add(BlobShadow* s);
    void Remove(BlobShadow* s);
    void Add(ParticleSystem* p);
    void Remove(ParticleSystem* p);
    const std::vector<Ref<Camera>>& cameras() const { return cameras_; }
    Camera* mainCamera() const;
    RenderSettings* settings() const;
    // Seeds for particle systems, in creation order, so runs repeat exactly.
    uint64_t NextSeed() { return ++seedCounter_ * 0x9E3779B97F4A7C15ull; }

private:
    template <class T>
    static void AddTo(std::vector<Ref<T>>& v, T* x);
    template <class T>
    static void RemoveFrom(std::vector<Ref<T>>& v, T* x);
    void UpdateVisibility();
    std::shared_ptr<Mesh> LoadMesh(std::string_view name, std::string* error);
    std::shared_ptr<Material> LoadMaterial(std::string_view name);
    void Missing(std::string_view kind, std::string_view name);

    Engine& engine_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<GlRenderer> gl_;
    int headlessW_ = 1280, headlessH_ = 720;
    FrameDesc frame_;
    bool drawn_ = false;  // a frame has been drawn into the open window
    bool swapPending_ = false;  // drawn_, and not swapped to the screen yet
    std::vector<std::pair<int, OverlayHook>> hooks_;
    int nextHook_ = 1;
    uint64_t seedCounter_ = 0;

    std::vector<Ref<Camera>> cameras_;
    std::vector<Ref<Light>> lights_;
    std::vector<Ref<RenderSettings>> settings_;
    std::vector<Ref<Renderer>> renderers_;
    std::vector<Ref<BlobShadow>> shadows_;
    std::vector<Ref<ParticleSystem>> particles_;
    // The cameras of this frame's culling, in cameras_ order, and their views then.
    std::vector<const Camera*> cullCameras_;
    std::vector<CameraView> views_;
    std::vector<uint32_t> viewMasks_;
    std::vector<Frustum> frusta_;
    unsigned long long cullFrame_ = 0;  // 0: no culling to reuse (none yet, or over 32 cameras)

    std::map<std::string, std::shared_ptr<Mesh>, std::less<>> meshes_;
    std::map<std::string, std::shared_ptr<Material>, std::less<>> materials_;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
    std::vector<std::string> missing_;
};

namespace render {
// The current engine's render service, or null when there is no engine.
RenderService* Service();
// Assets by reference ("asset:mesh/box") or by name; null when unknown or of another kind.
std::shared_ptr<Mesh> GetMesh(const AssetRef& ref);
std::shared_ptr<Material> GetMaterial(const AssetRef& ref);
std::shared_ptr<Texture> GetTexture(const AssetRef& ref);
std::shared_ptr<Material> GetMaterial(std::string_view name);
// Reads a material file; throws DataError naming the file, the key and the reason.
std::shared_ptr<Material> LoadMaterialFile(const std::string& path);
// Reads a Wavefront OBJ file (right-handed, counter-clockwise, as tools write
// them; converted to the game's frame). "usemtl" starts a new sub-mesh; vertex
// colours after the position ("v x y z r g b") are kept. Throws DataError.
Mesh LoadObjFile(const std::string& path);
}  // namespace render

}  // namespace wt
