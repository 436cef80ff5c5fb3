# Warning and sanitizer flags shared by every target of the project.
add_library(quarle_flags INTERFACE)
target_compile_options(quarle_flags INTERFACE -Wall -Wextra -Wpedantic)
if(QUARLE_WERROR)
  target_compile_options(quarle_flags INTERFACE -Werror)
endif()
if(QUARLE_SANITIZE)
  target_compile_options(quarle_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
  target_link_options(quarle_flags INTERFACE -fsanitize=address,undefined)
endif()
if(QUARLE_FUZZ)
  # Coverage for libFuzzer in every library; the fuzz targets themselves link -fsanitize=fuzzer.
  target_compile_options(quarle_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                                                -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/ubsan-ignore.txt)
  target_link_options(quarle_flags INTERFACE -fsanitize=address,undefined)
endif()

# GCC 12 reports false -Wrestrict overlaps inside libstdc++'s std::string concatenation at -O2
# (GCC bug 105329, fixed in GCC 13). Remove this when the project moves past GCC 12.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(quarle_flags INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
