# Include roots per layer. Each layer's library exports a root under build/include that holds
# links to its own folder only; a target sees the folders of the libraries it links, so a layer
# can include exactly the layers below it that it links. The shell exports its public headers
# one by one: its internals under src/shell/platform are reached only through a private root.
set(QUARLE_INCLUDE_ROOTS ${PROJECT_BINARY_DIR}/include)

# quarle_symlink(<target> <link>): makes <link> point at <target>, leaving a link that already
# does untouched, so that configuring again never takes a header away from a build or a
# static check that is reading it.
function(quarle_symlink target link)
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(current STREQUAL target)
      return()
    endif()
  endif()
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
endfunction()

# quarle_layer_root(<target> <folder> [PRIVATE]): exports <folder> (relative to the source tree)
# as "<last component>/" to the target's users, or to the target alone with PRIVATE.
function(quarle_layer_root target folder)
  cmake_parse_arguments(ARG "PRIVATE" "" "" ${ARGN})
  get_filename_component(leaf ${folder} NAME)
  set(root ${QUARLE_INCLUDE_ROOTS}/${target})
  set(scope PUBLIC)
  if(ARG_PRIVATE)
    set(root ${root}-private)
    set(scope PRIVATE)
  endif()
  file(MAKE_DIRECTORY ${root})
  quarle_symlink(${PROJECT_SOURCE_DIR}/${folder} ${root}/${leaf})
  target_include_directories(${target} ${scope} ${root})
endfunction()

# quarle_layer_headers(<target> <folder>): exports only the headers directly in <folder>, not
# its subfolders.
function(quarle_layer_headers target folder)
  get_filename_component(leaf ${folder} NAME)
  set(dir ${QUARLE_INCLUDE_ROOTS}/${target}/${leaf})
  file(MAKE_DIRECTORY ${dir})
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.hpp)
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    quarle_symlink(${header} ${dir}/${name})
  endforeach()
  target_include_directories(${target} PUBLIC ${QUARLE_INCLUDE_ROOTS}/${target})
endfunction()
