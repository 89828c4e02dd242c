// OpenGL ES 3.0 headers and the small helpers every part of the renderer shares.
#pragma once

#include <GLES3/gl3.h>

#include <string>

namespace munch::gl {

// Compiles and links a GLSL ES 3.00 program; 0 with the compiler's log in `error` on failure.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

// Looks up a uniform once; -1 (ignored by glUniform*) when the program has none of that name.
inline GLint Uniform(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

}  // namespace munch::gl
