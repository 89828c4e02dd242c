#include "backend/sdl/Renderer.h"

#include <algorithm>
#include <chrono>

#include "backend/Backend.h"
#include "backend/sdl/FramePacer.h"
#include "backend/sdl/FrameView.h"
#include "backend/sdl/GlCommon.h"
#include "backend/sdl/MeshCache.h"
#include "backend/sdl/MeshPass.h"
#include "backend/sdl/ParticlePass.h"
#include "backend/sdl/SceneCollect.h"
#include "backend/sdl/ShaderLibrary.h"
#include "backend/sdl/ShadowPass.h"
#include "backend/sdl/SkyPass.h"
#include "backend/sdl/UiPass.h"
#include "platform/Assets.h"
#include "platform/Engine.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/UI.h"

namespace munch {

namespace {

// How long a frame may spend building ahead what later frames would otherwise build on first use.
constexpr double kWarmBudgetMs = 4.0;
// Building ahead starts once a window has timed its first frames to learn whether the display holds
// them (slower frames there would read as a display that does, and leave the frames unpaced); about
// 30 frames later it is done, still behind the splash.
constexpr int kWarmAfterFrames = FramePacer::kWarmUpFrames + static_cast<int>(FramePacer::kSampleFrames);

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The camera's view and the scene's light as the passes use them.
FrameView ViewOf(const Camera& camera, const LightSource* light, int width, int height) {
    FrameView view;
    const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    const Mat4 projection = camera.ProjectionMatrix(aspect);
    view.viewProjection = projection * camera.ViewMatrix();
    view.eye = camera.node().position();
    view.forward = camera.node().forward();
    view.right = camera.node().right();
    view.up = camera.node().up();
    // projection[1][1] is 1 / tan(half the vertical field of view).
    view.pixelsPerUnit = 0.5f * static_cast<float>(height) * projection[1][1];

    view.toLight = glm::normalize(Vec3(-0.4f, 0.8f, 0.45f));
    view.lightColor = Vec3(1.0f, 0.97f, 0.9f);
    if (light) {
        view.toLight = -light->node().forward();
        view.lightColor = Vec3(light->color) * light->intensity;
    }
    const Vec3 clear{camera.clearColor};
    view.horizon = glm::mix(clear, Vec3(1.0f), 0.2f);
    view.zenith = clear * Vec3(0.62f, 0.75f, 0.95f);
    view.skyLight = glm::mix(clear, Vec3(1.0f), 0.35f) * 0.5f;
    view.groundLight = Vec3(0.42f, 0.44f, 0.34f);  // lifts the hamsters' backs, which the race cameras see
    view.rimColor = glm::mix(view.skyLight * 1.6f, Vec3(1.0f), 0.5f);
    view.fogEnd = std::min(camera.farPlane, 90.0f);
    view.fogStart = view.fogEnd * 0.35f;
    return view;
}

void Count(const UiPass::Counter& counter, FrameStats& stats) {
    stats.drawCalls += counter.drawCalls;
    stats.uiQuads += counter.quads;
    stats.uploadBytes += counter.uploadBytes;
}

}  // namespace

struct SceneRenderer::Impl {
    gl::StateCache state;
    ShaderLibrary shaders;
    MeshCache meshes;
    MeshPass meshPass;
    SkyPass sky;
    ShadowPass shadows;
    ParticlePass particles;
    UiPass ui;
    Collected collected;
    FrameStats stats;
    // How far building ahead has come: the driver's programs, then the source's meshes and sprites.
    struct Warming {
        int frames = 0;  // drawn so far
        int programs = 0;
        std::size_t meshes = 0, sprites = 0;
        bool done = false;
    } warming;

    bool Init(std::string& error) {
        return shaders.Build(error) && sky.Init(error) && shadows.Init(error) && particles.Init(error) &&
               ui.Init(error, &state) && meshPass.Init(error);
    }

    void Render(Engine& engine, int width, int height) {
        const auto started = std::chrono::steady_clock::now();
        stats = FrameStats{};
        state.Forget();
        CollectScene(engine.scenes(), collected);

        glViewport(0, 0, width, height);
        glDisable(GL_SCISSOR_TEST);
        // Before the clear, so whatever it draws is wiped.
        if (!warming.done && ++warming.frames > kWarmAfterFrames) Warm(started);
        state.CullFaces(0);
        state.ColorWrite(true);
        state.DepthWrite(true);
        glStencilMask(0xFF);
        const Camera* camera = collected.camera;
        const Color clear = camera ? camera->clearColor : Color(0.1f, 0.09f, 0.12f, 1.0f);
        glClearColor(clear.x, clear.y, clear.z, 1.0f);
        glClearDepthf(1.0f);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

        ui.BeginFrame(collected.tints);
        if (camera) Draw3D(ViewOf(*camera, collected.light, width, height));

        std::stable_sort(collected.screenCanvases.begin(), collected.screenCanvases.end(),
                         [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
        UiPass::Counter counter;
        ui.DrawScreen(collected.screenCanvases, width, height, counter);
        Count(counter, stats);
        state.Blend(false);
        state.DepthWrite(true);
        state.VertexArray(0);
        stats.stateChanges = state.changes();
        stats.cpuMilliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }

    // The splash's frames build ahead what the first frame of every scene would
    // otherwise build on first use. The driver compiles a program for each state it is drawn in at
    // its first draw there (several milliseconds each on a software rasteriser), so each frame draws
    // one program in one of the states frames use, with triangles covering no pixel; the time left
    // of the frame's share builds meshes and paints sprite pictures from the source.
    void Warm(std::chrono::steady_clock::time_point started) {
        const AssetSource* assets = ProvidedAssets();
        if (!assets) {
            warming.done = true;  // nothing to build ahead for
            return;
        }
        const std::vector<std::string>& meshIds = assets->MeshIds();
        const std::vector<std::string>& spriteIds = assets->SpriteIds();
        constexpr int kProgramSteps = 13;
        if (warming.programs < kProgramSteps) {
            const int step = warming.programs++;
            if (step < 8) {
                const GpuMesh* any = nullptr;
                for (std::size_t i = 0; i < meshIds.size() && !any; ++i) any = meshes.Mesh(meshIds[i]);
                if (any)
                    meshPass.WarmProgram(*any, shaders, state, step < 4, (step & 2) != 0, (step & 1) != 0);
            } else if (step == 8) {
                state.DepthTest(true);
                glDepthFunc(GL_LEQUAL);
                state.DepthWrite(false);
                state.Blend(false);
                FrameStats ignored;
                sky.Draw(FrameView{}, state, ignored);
            } else if (step == 9) {
                shadows.Warm(state);
            } else if (step == 10) {
                particles.Warm(state);
            } else {
                ui.WarmPrograms(step == 12);
            }
        }
        while (warming.meshes < meshIds.size() && MsSince(started) < kWarmBudgetMs)
            meshes.Mesh(meshIds[warming.meshes++]);
        while (warming.meshes == meshIds.size() && warming.sprites < spriteIds.size() &&
               MsSince(started) < kWarmBudgetMs)
            ui.PrepareSprite(spriteIds[warming.sprites++]);
        // Uploads bind vertex arrays and buffers behind the state cache's back.
        state.Forget();
        warming.done = warming.programs == kProgramSteps && warming.meshes == meshIds.size() &&
                       warming.sprites == spriteIds.size();
    }

    // Opaque meshes, the sky where they left the far plane, shadows, see-through meshes, world-space
    // panels, particles.
    void Draw3D(const FrameView& view) {
        meshPass.Prepare(collected.meshes, meshes, view, shadows, stats);
        shaders.BeginFrame(view, state);
        state.DepthTest(true);
        glDepthFunc(GL_LEQUAL);
        state.DepthWrite(true);
        state.Blend(false);
        meshPass.DrawOpaque(shaders, state, stats);
        state.CullFaces(0);

        state.DepthWrite(false);
        sky.Draw(view, state, stats);

        state.Blend(true);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        shadows.Draw(view, state, stats);
        meshPass.DrawTransparent(shaders, state, stats);

        if (!collected.worldCanvases.empty()) {
            UiPass::WorldView worldView;
            worldView.viewProjection = view.viewProjection;
            worldView.cameraPosition = view.eye;
            worldView.cameraForward = view.forward;
            worldView.pixelsPerUnit = view.pixelsPerUnit;
            UiPass::Counter counter;
            ui.DrawWorld(collected.worldCanvases, worldView, counter);
            Count(counter, stats);
        }

        particles.Draw(collected.particles, view, state, stats);
        state.VertexArray(0);
        state.DepthWrite(true);
    }
};

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}
SceneRenderer::~SceneRenderer() = default;

bool SceneRenderer::Init(std::string& error) {
    return impl_->Init(error);
}

void SceneRenderer::Render(Engine& engine, int width, int height) {
    impl_->Render(engine, width, height);
}

bool SceneRenderer::buildingAhead() const {
    return !impl_->warming.done;
}

const FrameStats& SceneRenderer::lastFrame() const {
    return impl_->stats;
}

void SceneRenderer::RecordTexts(std::vector<DrawnText>* into) {
    impl_->ui.RecordTexts(into);
}

}  // namespace munch
