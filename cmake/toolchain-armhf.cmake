# Cross build for 32-bit Arm (hard float), the phones' ABI, with Debian's arm-linux-gnueabihf toolchain.
# Test programs run under qemu-arm user emulation, so ctest and gtest_discover_tests work on the host.
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake -DMUNCH_WINDOW=OFF
#
# Libraries are searched in the armhf root only, so an x86-64 library can never slip into the link.
# The header-only dependencies (nlohmann-json, glm, CLI11) come from the host: Debian's cross compiler
# searches /usr/include after its own folders, and their CMake package files are named explicitly below.
# GoogleTest is built from the host's source package (/usr/src/googletest) by CMakeLists.txt.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(MUNCH_CROSS_TRIPLE arm-linux-gnueabihf)
set(MUNCH_CROSS_ROOT /usr/${MUNCH_CROSS_TRIPLE})

find_program(MUNCH_CROSS_CXX NAMES ${MUNCH_CROSS_TRIPLE}-g++-12 ${MUNCH_CROSS_TRIPLE}-g++ REQUIRED)
find_program(MUNCH_CROSS_CC NAMES ${MUNCH_CROSS_TRIPLE}-gcc-12 ${MUNCH_CROSS_TRIPLE}-gcc REQUIRED)
set(CMAKE_CXX_COMPILER ${MUNCH_CROSS_CXX})
set(CMAKE_C_COMPILER ${MUNCH_CROSS_CC})
# GCC notes on every std::map/vector of aggregates that the Arm calling convention changed in GCC 7.1;
# everything here is built by one compiler, so the note says nothing useful.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")

set(CMAKE_FIND_ROOT_PATH ${MUNCH_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Headers may come from the host: the cross compiler searches /usr/include anyway (last), and only
# architecture-independent headers (glm, nlohmann, CLI) are looked up this way.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)

# Header-only packages: their host config files describe no binary, so they are fit for armhf.
foreach(pkg nlohmann_json CLI11)
  if(NOT DEFINED ${pkg}_DIR AND EXISTS /usr/share/cmake/${pkg}/${pkg}Config.cmake)
    set(${pkg}_DIR /usr/share/cmake/${pkg})
  endif()
endforeach()

# Run target programs under user-mode emulation with the armhf loader and libraries.
find_program(MUNCH_QEMU_ARM NAMES qemu-arm qemu-arm-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MUNCH_QEMU_ARM} -L ${MUNCH_CROSS_ROOT})
