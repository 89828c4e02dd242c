// The mesh programs: one vertex shader (plain, or deforming for blend shapes and bubbles) with a
// matte or a glossy fragment shader, their uniforms looked up once and set once a frame.
#pragma once

#include <string>

#include "backend/sdl/FrameView.h"
#include "backend/sdl/GlCommon.h"

namespace munch {

struct MeshProgram {
    GLuint program = 0;
    GLint viewProjection = -1, toLight = -1, lightColor = -1, skyLight = -1, groundLight = -1, rimColor = -1,
          cameraPosition = -1, fogColor = -1, fog = -1, doubleSided = -1;
    // The u_doubleSided value the program holds now, so a draw sets it only when it changes.
    float lastDoubleSided = -1.0f;
};

class ShaderLibrary {
public:
    ShaderLibrary() = default;
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;
    ~ShaderLibrary();

    // Compiles and links the four programs; needs the context to be current.
    bool Build(std::string& error);
    // With per-pixel highlights or without, with the deforming vertex shader or the plain one.
    MeshProgram& Program(bool glossy, bool deform) {
        if (deform) return glossy ? glossyDeform_ : matteDeform_;
        return glossy ? glossy_ : matte_;
    }
    // Sets the frame's camera, light and fog on every program.
    void BeginFrame(const FrameView& view, gl::StateCache& state);

private:
    MeshProgram matte_, glossy_, matteDeform_, glossyDeform_;
};

}  // namespace munch
