// OpenGL ES 3.0 headers and the small helpers every part of the renderer shares.
#pragma once

#include <GLES3/gl3.h>

#include <cstddef>
#include <initializer_list>
#include <string>

namespace munch::gl {

// Compiles and links a GLSL ES 3.00 program; 0 with the compiler's log in `error` on failure.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

// A unit quad (two triangles over -1..1 at attribute 0) drawn once per instance, for the billboard
// passes: makes the quad's buffer, an empty instance buffer and the vertex array, and leaves the
// vertex array and the instance buffer bound for the caller's per-instance attributes.
void MakeInstancedQuad(GLuint& vao, GLuint& quad, GLuint& instances);
// Deletes what a pass made (any of them may be 0).
void DeletePass(GLuint program, GLuint vao, std::initializer_list<GLuint> buffers);

// Whether the current context draws in software (Mesa's llvmpipe or softpipe, SwiftShader): there
// every sample of every pixel is shaded by the CPU, so multisampling costs several times the frame.
bool SoftwareRasteriser();

// Samples per pixel for frames drawn in a loop on the current context: 4 on a GPU, none on a
// software rasteriser. MUNCH_MSAA=<n> in the environment overrides it (0 or 1 for none).
int FrameSamples();

// Looks up a uniform once; -1 (ignored by glUniform*) when the program has none of that name.
inline GLint Uniform(GLuint program, const char* name) {
    return glGetUniformLocation(program, name);
}

// Switches vertex attribute `index` on and points it at `offset` bytes into each `stride`-byte record of
// the bound array buffer.
inline void Attribute(GLuint index, GLint count, GLenum type, GLboolean normalized, GLsizei stride,
                      std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, count, type, normalized, stride, reinterpret_cast<const void*>(offset));
}

// Gives the bound buffer a fresh store of `capacity` bytes (at least `bytes`) and fills its start with
// `data`, in pieces: Mesa's threaded dispatch copies a small upload into its queue and carries on, but
// stops for the driver to catch up with every draw before it takes a big one.
inline void StreamUpload(GLenum target, GLsizeiptr capacity, GLsizeiptr bytes, const void* data) {
    constexpr GLsizeiptr kPiece = 4096;
    glBufferData(target, capacity < bytes ? bytes : capacity, nullptr, GL_STREAM_DRAW);
    const auto* from = static_cast<const unsigned char*>(data);
    for (GLsizeiptr at = 0; at < bytes; at += kPiece)
        glBufferSubData(target, at, bytes - at < kPiece ? bytes - at : kPiece, from + at);
}

// The pieces of GL state the renderer switches during a frame, passed to the driver only when they
// change; the changes that reach it are counted. Forget() at the start of a frame, since other code
// (the window, a test) may have touched the state in between.
class StateCache {
public:
    void Forget() {
        program_ = vertexArray_ = ~0u;
        blend_ = depthTest_ = depthWrite_ = stencilTest_ = colorWrite_ = -1;
        cull_ = ~0u;
        for (GLuint& t : textures_) t = ~0u;
        activeUnit_ = -1;
        changes_ = 0;
    }
    void Program(GLuint program) {
        if (Set(program_, program)) glUseProgram(program);
    }
    void VertexArray(GLuint vertexArray) {
        if (Set(vertexArray_, vertexArray)) glBindVertexArray(vertexArray);
    }
    void Blend(bool on) {
        if (Set(blend_, on ? 1 : 0)) on ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    }
    void DepthTest(bool on) {
        if (Set(depthTest_, on ? 1 : 0)) on ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    }
    void DepthWrite(bool on) {
        if (Set(depthWrite_, on ? 1 : 0)) glDepthMask(on ? GL_TRUE : GL_FALSE);
    }
    void StencilTest(bool on) {
        if (Set(stencilTest_, on ? 1 : 0)) on ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    }
    void ColorWrite(bool on) {
        if (Set(colorWrite_, on ? 1 : 0)) {
            const GLboolean v = on ? GL_TRUE : GL_FALSE;
            glColorMask(v, v, v, v);
        }
    }
    // Which faces to leave out: GL_BACK, GL_FRONT, or 0 for none.
    void CullFaces(GLenum faces) {
        if (!Set(cull_, faces)) return;
        if (faces == 0) {
            glDisable(GL_CULL_FACE);
            return;
        }
        glEnable(GL_CULL_FACE);
        glCullFace(faces);
    }
    // Texture units 0 and 1 (the UI's two atlases); leaves unit 0 active.
    void Texture(int unit, GLuint texture) {
        if (unit < 0 || unit > 1 || textures_[unit] == texture) return;
        textures_[unit] = texture;
        ++changes_;
        if (activeUnit_ != unit) glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, texture);
        if (unit != 0) glActiveTexture(GL_TEXTURE0);
        activeUnit_ = 0;
    }
    // Someone bound a texture behind the cache's back (an upload).
    void TextureBoundElsewhere() {
        textures_[0] = ~0u;
        activeUnit_ = -1;
    }
    int changes() const { return changes_; }

private:
    template <typename T>
    bool Set(T& current, T wanted) {
        if (current == wanted) return false;
        current = wanted;
        ++changes_;
        return true;
    }

    GLuint program_ = ~0u, vertexArray_ = ~0u;
    int blend_ = -1, depthTest_ = -1, depthWrite_ = -1, stencilTest_ = -1, colorWrite_ = -1;
    GLenum cull_ = ~0u;
    GLuint textures_[2] = {~0u, ~0u};
    int activeUnit_ = -1;
    int changes_ = 0;
};

}  // namespace munch::gl
