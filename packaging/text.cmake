# Text forms of the product values for the packaging files. Needs quarle_parse_semver
# (cmake/SemVer.cmake).

# quarle_xml_text(<out> <text>): <text> escaped for XML element content and attributes.
function(quarle_xml_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# quarle_json_text(<out> <text>): <text> as a JSON string literal.
function(quarle_json_text out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# quarle_man_text(<out> <text>): <text> safe as running text of a manual page.
function(quarle_man_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  # a line must not begin with a control character
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "\n${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# quarle_deb_version(<out> <semver>): the Debian version of a release; a pre-release sorts before
# its release with "~".
function(quarle_deb_version out text)
  quarle_parse_semver("${text}" v)
  set(deb "${v_MAJOR}.${v_MINOR}.${v_PATCH}")
  if(v_PRE)
    string(REPLACE "-" "~" pre "${v_PRE}")
    string(APPEND deb "~${pre}")
  endif()
  if(v_BUILD)
    string(REPLACE "-" "." build "${v_BUILD}")
    string(APPEND deb "+${build}")
  endif()
  set(${out} "${deb}" PARENT_SCOPE)
endfunction()
