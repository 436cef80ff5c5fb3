# Runs the build's version check on -DVERSION=<text>, for the configure-step tests.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/SemVer.cmake)
quarle_parse_semver("${VERSION}" V)
message(STATUS "parsed ${V_MAJOR}|${V_MINOR}|${V_PATCH}|${V_PRE}|${V_BUILD}")
