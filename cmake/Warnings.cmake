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
