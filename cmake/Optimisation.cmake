# How the release program is optimised: -O2 with link-time optimisation and unused sections
# dropped, which keeps the stripped program small. Objects are built fat, so that the test
# programs linking the same libraries skip the slower link-time step.
option(QUARLE_LTO "Link the release program with link-time optimisation" ON)

if(CMAKE_BUILD_TYPE STREQUAL "Release")
  string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
  string(REPLACE "-O3" "-O2" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
  target_compile_options(quarle_flags INTERFACE -ffunction-sections -fdata-sections)
  if(QUARLE_LTO AND NOT QUARLE_SANITIZE)
    target_compile_options(quarle_flags INTERFACE -flto=auto -ffat-lto-objects)
  endif()
endif()

# Link options of the program itself.
function(quarle_program_link_options target)
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
    if(QUARLE_LTO AND NOT QUARLE_SANITIZE)
      target_link_options(${target} PRIVATE -flto=auto)
    endif()
  endif()
endfunction()
