/*
 * Builds shader programs, picks a sample count for frames, and makes and frees the buffers of
 * instanced quads. BuildProgram runs both sources through Compile and links the results, and a
 * failure at either stage comes back as 0 with text in the error string. FrameSamples asks
 * SoftwareRasteriser when the environment sets nothing. The GL calls act on the current context,
 * so one must be current first.
 */
#include "backend/sdl/GlCommon.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace munch::gl {

namespace {

GLuint Compile(GLenum type, const char* source, std::string& error) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The log may be reported as empty; one zeroed byte still leaves a terminated string to append
    // below.
    std::vector<char> log(static_cast<std::size_t>(length > 1 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    error = std::string(type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + log.data();
    glDeleteShader(shader);
    return 0;
}

}  // namespace

bool SoftwareRasteriser() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // A null name, as from a failed query, counts as hardware, so FrameSamples then answers 4.
    if (!name) return false;
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (const char* software : {"llvmpipe", "softpipe", "swiftshader", "software"})
        if (lower.find(software) != std::string::npos) return true;
    return false;
}

int FrameSamples() {
    // Text without a number reads as 0 through atoi, and the clamp turns 32 into 16 and -1 into 0.
    if (const char* forced = std::getenv("MUNCH_MSAA"); forced && *forced)
        return std::clamp(std::atoi(forced), 0, 16);
    return SoftwareRasteriser() ? 0 : 4;
}

GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string& error) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, error);
    if (!vs) return 0;
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // While attached, the shaders are just marked for deletion and go with the program, so neither
    // path below has to free them.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return program;
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<std::size_t>(length > 1 ? length : 1), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    error = std::string("link: ") + log.data();
    glDeleteProgram(program);
    return 0;
}

void MakeInstancedQuad(GLuint& vao, GLuint& quad, GLuint& instances) {
    const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glGenBuffers(1, &quad);
    glBindBuffer(GL_ARRAY_BUFFER, quad);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &instances);
    glBindVertexArray(vao);
    glEnableVertexAttribArray(0);
    // Attribute 0 remembers the buffer bound at this call, the quad, so binding the instances next
    // leaves it alone. Stride 0 means tightly packed pairs.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, instances);
}

void DeletePass(GLuint program, GLuint vao, std::initializer_list<GLuint> buffers) {
    if (program) glDeleteProgram(program);
    for (GLuint b : buffers)
        if (b) glDeleteBuffers(1, &b);
    if (vao) glDeleteVertexArrays(1, &vao);
}

}  // namespace munch::gl
