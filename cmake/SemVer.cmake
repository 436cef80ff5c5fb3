# quarle_parse_semver(<text> <prefix>): splits a semantic version (2.0.0) into
# <prefix>_MAJOR, _MINOR, _PATCH, _PRE and _BUILD, or stops the configure step with a message.
function(quarle_parse_semver text prefix)
  set(num "(0|[1-9][0-9]*)")
  set(ident "[0-9A-Za-z-]+")
  if(NOT text MATCHES
     "^${num}\\.${num}\\.${num}(-(${ident}(\\.${ident})*))?(\\+(${ident}(\\.${ident})*))?$")
    message(FATAL_ERROR "The version \"${text}\" is not a semantic version "
                        "(major.minor.patch with optional -pre-release and +build parts, "
                        "numbers without leading zeros).")
  endif()
  set(major "${CMAKE_MATCH_1}")
  set(minor "${CMAKE_MATCH_2}")
  set(patch "${CMAKE_MATCH_3}")
  set(pre "${CMAKE_MATCH_5}")
  set(build "${CMAKE_MATCH_8}")
  string(REPLACE "." ";" pre_parts "${pre}")
  foreach(part IN LISTS pre_parts)
    if(part MATCHES "^0[0-9]+$")
      message(FATAL_ERROR "The version \"${text}\" is not a semantic version "
                          "(the pre-release number \"${part}\" has a leading zero).")
    endif()
  endforeach()
  set(${prefix}_MAJOR "${major}" PARENT_SCOPE)
  set(${prefix}_MINOR "${minor}" PARENT_SCOPE)
  set(${prefix}_PATCH "${patch}" PARENT_SCOPE)
  set(${prefix}_PRE "${pre}" PARENT_SCOPE)
  set(${prefix}_BUILD "${build}" PARENT_SCOPE)
endfunction()
