# The browser build (configured with emcmake; `make web`). The libraries come from scripts/setup-web:
# SDL2, FreeType and SDL2_ttf built for WebAssembly in MUNCH_WEB_DEPS, and the header-only libraries
# of the host seen through a folder of their own, so that the host's /usr/include (glibc's headers)
# never mixes with Emscripten's.
set(MUNCH_WEB_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Libraries built by scripts/setup-web")
set(munch_web_prefix "${MUNCH_WEB_DEPS}/prefix")
foreach(lib SDL2 SDL2_ttf freetype)
  if(NOT EXISTS "${munch_web_prefix}/lib/lib${lib}.a")
    message(FATAL_ERROR "${munch_web_prefix}/lib/lib${lib}.a is missing: run scripts/setup-web first")
  endif()
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${MUNCH_WEB_DEPS}/host-include")
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE "${MUNCH_WEB_DEPS}/host-include")
set(CLI11_FOUND TRUE)
set(GLM_INCLUDE_DIR "${MUNCH_WEB_DEPS}/host-include")
# Seen as system headers by every target, however it names the folder (glm's own code trips clang's
# warnings, as /usr/include's would not).
include_directories(SYSTEM "${MUNCH_WEB_DEPS}/host-include")

add_library(SDL2::SDL2 STATIC IMPORTED)
set_target_properties(SDL2::SDL2 PROPERTIES IMPORTED_LOCATION "${munch_web_prefix}/lib/libSDL2.a")
target_include_directories(SDL2::SDL2 SYSTEM INTERFACE "${munch_web_prefix}/include"
                                                       "${munch_web_prefix}/include/SDL2")
set(MUNCH_SDL2_TTF_LIBRARY "${munch_web_prefix}/lib/libSDL2_ttf.a" "${munch_web_prefix}/lib/libfreetype.a")
# WebGL 2 is OpenGL ES 3.0: Emscripten's own GL library, linked by the flags below.
set(MUNCH_GLES_LIBRARY "")
set(MUNCH_EGL_LIBRARY "")
set(MUNCH_WINDOW ON CACHE BOOL "" FORCE)
set(MUNCH_TESTS OFF CACHE BOOL "" FORCE)
set(MUNCH_BENCH OFF CACHE BOOL "" FORCE)
set(SDL2_FOUND TRUE)
# C++ exceptions are caught (the command line's errors, the frame loop's guard).
add_compile_options(-fexceptions)
# What this toolchain's C++ library still lacks of C++20, under the standard names.
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/cmake/web-include)
add_link_options(-fexceptions)
# Emscripten's optimiser needs acorn, which Debian keeps under /usr/share/nodejs, outside node's own path.
set(MUNCH_WEB_NODE_PATH "/usr/share/nodejs" CACHE PATH "Where node finds acorn for Emscripten's optimiser")
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=${MUNCH_WEB_NODE_PATH}")
