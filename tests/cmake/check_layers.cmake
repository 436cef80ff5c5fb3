# Fails, naming each offending line, when a source includes a layer it may not see.
#   cmake -DROOT=<source tree> -P check_layers.cmake
# Tests, tools and benchmarks may include what they test and are not checked.

cmake_minimum_required(VERSION 3.25)

# A folder of the source tree, then the folders its files may include ("shell/platform" is the
# shell's internals). One line per layer; the longest matching folder decides.
set(layers
  "src/util      util"
  "config        util config"
  "src/shell     util config shell shell/platform"
  "src/web       util config shell web"
  "src/services  util config shell services"
  "src/update    util config shell update"
  "src/session   util config shell session"
  "src/app       util config shell web services update session app"
  "src          app")

# Folders whose files may include the toolkit's headers (GTK, GDK, WebKit, libsoup).
set(toolkit_folders "src/shell/platform")
set(toolkit_headers "gtk/|gdk/|webkit2/|libsoup/|JavaScriptCore/|jsc/")

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_layers.cmake")
endif()

# Rules as two lists: folders (longest first, so the first match is the closest) and their
# allowed include prefixes.
set(folders)
foreach(line IN LISTS layers)
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(POP_FRONT words folder)
  list(APPEND folders "${folder}")
  set(allowed_${folder} ${words})
endforeach()
list(SORT folders COMPARE STRING ORDER DESCENDING)

function(layer_of path out)
  foreach(folder IN LISTS folders)
    if(path MATCHES "^${folder}/")
      set(${out} "${folder}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The included folder: "shell/platform" for the shell's internals, else the first component.
function(target_of include out)
  if(include MATCHES "^shell/platform/")
    set(${out} "shell/platform" PARENT_SCOPE)
  elseif(include MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)  # a file beside the includer
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/src/*.cpp" "${ROOT}/src/*.hpp"
     "${ROOT}/src/*.h" "${ROOT}/src/*.c" "${ROOT}/config/*.cpp" "${ROOT}/config/*.hpp"
     "${ROOT}/config/*.in")
list(SORT sources)
set(faults)
foreach(source IN LISTS sources)
  layer_of("${source}" layer)
  if(layer STREQUAL "")
    list(APPEND faults "${source}: in no layer")
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
      continue()
    endif()
    set(quote "${CMAKE_MATCH_1}")
    set(include "${CMAKE_MATCH_2}")
    set(where "${source}:${number}: ${line}")
    if(quote STREQUAL "<")
      if(include MATCHES "^(${toolkit_headers})")
        set(ok FALSE)
        foreach(folder IN LISTS toolkit_folders)
          if(source MATCHES "^${folder}/")
            set(ok TRUE)
          endif()
        endforeach()
        if(NOT ok)
          list(APPEND faults "${where}  (toolkit headers belong in ${toolkit_folders})")
        endif()
      endif()
      continue()
    endif()
    if(include MATCHES "(^|/)\\.\\.(/|$)")
      list(APPEND faults "${where}  (no \"..\" in includes)")
      continue()
    endif()
    target_of("${include}" target)
    if(target STREQUAL "")
      continue()
    endif()
    if(NOT target IN_LIST allowed_${layer})
      list(JOIN allowed_${layer} " " allowed)
      list(APPEND faults "${where}  (${layer} may include: ${allowed})")
    endif()
  endforeach()
endforeach()

list(LENGTH sources checked)
if(faults)
  foreach(fault IN LISTS faults)
    message(NOTICE "${fault}")
  endforeach()
  list(LENGTH faults count)
  message(FATAL_ERROR "${count} includes cross the layers")
endif()
message(STATUS "layers: ${checked} files checked, every include allowed")
