# How the release program is optimised: -O2 with link-time optimisation and unused sections
# dropped, which keeps the stripped program small. Only the program and the libraries it is made
# of take part: their objects are built fat, so that the test programs, tools and benchmarks
# linking the same libraries use the plain code in them and link without the slow link-time step
# (GCC would otherwise run it for any program whose objects carry its intermediate code).
option(QUARLE_LTO "Link the release program with link-time optimisation" ON)

set(quarle_lto OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
  string(REPLACE "-O3" "-O2" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
  target_compile_options(quarle_flags INTERFACE -ffunction-sections -fdata-sections)
  if(QUARLE_LTO AND NOT QUARLE_SANITIZE)
    set(quarle_lto ON)
    # Evaluated on each target that uses the flags: QUARLE_PROGRAM_CODE marks the program's own
    # targets.
    set(lto_target "$<BOOL:$<TARGET_PROPERTY:QUARLE_PROGRAM_CODE>>")
    target_compile_options(quarle_flags INTERFACE
                           "$<${lto_target}:-flto=auto;-ffat-lto-objects>")
    target_link_options(quarle_flags INTERFACE "$<$<NOT:${lto_target}>:-fno-lto>")
  endif()
endif()

# quarle_lto_libraries(<library>...): the libraries the program is made of.
function(quarle_lto_libraries)
  set_target_properties(${ARGN} PROPERTIES QUARLE_PROGRAM_CODE ON)
endfunction()

# Link options of the program itself (and of its test-key build).
function(quarle_program_link_options target)
  set_target_properties(${target} PROPERTIES QUARLE_PROGRAM_CODE ON)
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
    if(quarle_lto)
      target_link_options(${target} PRIVATE -flto=auto)
    endif()
  endif()
endfunction()
