# The text forms that the packaging files are made of: Debian versions (which must sort as the
# semantic versions do, checked with dpkg itself), XML, JSON and manual-page text.
# Run with cmake -P.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/SemVer.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../packaging/text.cmake)

set(failures 0)
function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${what}: got [${actual}], expected [${expected}]")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
  endif()
endfunction()

foreach(case "0.1.1=0.1.1" "1.2.3-rc.1=1.2.3~rc.1" "1.2.3+build.5=1.2.3+build.5"
             "2.0.0-rc-1+b-7=2.0.0~rc~1+b.7")
  string(REPLACE "=" ";" case "${case}")
  list(GET case 0 semver)
  list(GET case 1 expected)
  quarle_deb_version(deb "${semver}")
  expect("Debian version of ${semver}" "${deb}" "${expected}")
endforeach()

# Precedence order of semantic versions; dpkg must agree on every neighbouring pair.
set(ordered 1.0.0-alpha 1.0.0-alpha.1 1.0.0-alpha.beta 1.0.0-beta 1.0.0-beta.2 1.0.0-beta.11
            1.0.0-rc.1 1.0.0 1.0.1 1.1.0-rc.1 1.1.0)
set(previous "")
foreach(semver IN LISTS ordered)
  quarle_deb_version(deb "${semver}")
  if(previous)
    execute_process(COMMAND dpkg --compare-versions "${previous}" lt "${deb}"
                    RESULT_VARIABLE older)
    expect("dpkg orders ${previous} before ${deb}" "${older}" "0")
  endif()
  set(previous "${deb}")
endforeach()

quarle_xml_text(xml [[Tom & Jerry's <"app">]])
expect("XML text" "${xml}" [[Tom &amp; Jerry's &lt;&quot;app&quot;&gt;]])
quarle_json_text(json "a \"quoted\"\tline\nand C:\\path")
expect("JSON text" "${json}" [["a \"quoted\"\tline\nand C:\\path"]])
quarle_man_text(man ".starts with a dot\n'and a quote\nback\\slash")
expect("manual text" "${man}" "\\&.starts with a dot\n\\&'and a quote\nback\\eslash")

if(failures)
  message(FATAL_ERROR "${failures} text form(s) wrong")
endif()
message(STATUS "text forms: all cases passed")
