# The simulation's arithmetic flags and their guard.
#
# A race must come out bit for bit the same on every target for the same seed and presses. That holds
# only if every float operation of the simulation is the IEEE operation written in the source: no
# a * b + c fused into one rounding (GCC and clang both contract by default wherever the target has a
# fused multiply-add), no reassociation, no flushing of tiny values, and no code picked for the
# building machine's processor. munch_platform carries -ffp-contract=off to everything that links it
# (the backend and the tests too: they include the simulation's inline functions, and the linker keeps
# one copy of each, which must be the one built without contraction). It comes after CMAKE_CXX_FLAGS
# on the command line, so it wins over a contraction asked for there.

set(MUNCH_FLOAT_FLAGS -ffp-contract=off)

# Flags that change float results, refused anywhere in the flags of a build, and the contraction
# switches, refused on the simulation's targets (their own -ffp-contract=off must stay the last word).
set(munch_unstable_float_flags
    -ffast-math -Ofast -funsafe-math-optimizations -fassociative-math -freciprocal-math
    -ffinite-math-only -fno-signed-zeros -fcx-limited-range -ffp-model=fast -mfpmath=387
    -march=native -mcpu=native -mtune=native)
set(munch_contraction_flags -ffp-contract=fast -ffp-contract=on -ffp-contract=fast-honor-pragmas)

function(munch_refuse_float_flags where text forbidden)
  separate_arguments(words UNIX_COMMAND "${text}")
  foreach(word ${words})
    foreach(flag ${forbidden})
      if(word STREQUAL flag OR word MATCHES "^${flag}=")
        message(FATAL_ERROR
          "${where} has ${word}: the simulation must be built with plain IEEE arithmetic and no code "
          "for the building machine only, or races would differ between targets (cmake/FloatFlags.cmake)")
      endif()
    endforeach()
  endforeach()
endfunction()

# Checks the flags every configuration would use and the options of the given targets.
function(munch_guard_float_flags)
  set(variables CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_INIT)
  foreach(config ${CMAKE_BUILD_TYPE} ${CMAKE_CONFIGURATION_TYPES})
    string(TOUPPER "${config}" upper)
    list(APPEND variables CMAKE_CXX_FLAGS_${upper})
  endforeach()
  foreach(variable ${variables})
    munch_refuse_float_flags("${variable}" "${${variable}}" "${munch_unstable_float_flags}")
  endforeach()
  get_directory_property(directory_options COMPILE_OPTIONS)
  list(JOIN directory_options " " directory_text)
  munch_refuse_float_flags("add_compile_options" "${directory_text}"
                           "${munch_unstable_float_flags};${munch_contraction_flags}")
  foreach(target ${ARGN})
    if(NOT TARGET ${target})
      continue()
    endif()
    foreach(property COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS)
      get_target_property(options ${target} ${property})
      if(options)
        list(JOIN options " " text)
        munch_refuse_float_flags("${target}'s ${property}" "${text}"
                                 "${munch_unstable_float_flags};${munch_contraction_flags}")
      endif()
    endforeach()
  endforeach()
endfunction()
