# The product's fixed identity and the deployment values a build may set.
set(QUARLE_PRODUCT_NAME "Quarle Cloud")
set(QUARLE_VERSION_TEXT "0.1.1")
set(QUARLE_IDENTIFIER "com.tessilar.quarle.cloud")
set(QUARLE_DESCRIPTION "Quarle Cloud: make images on fast cloud GPUs")
set(QUARLE_PACKAGE_NAME "quarle-cloud")
set(QUARLE_AUTHORS "Tessilar <desktop@tessilar.example>")

set(QUARLE_CLOUD_HOST "cloud.quarle.app" CACHE STRING "Host name of the hosted web application")
set(QUARLE_UPDATE_ENDPOINT "https://releases.quarle.app/quarle/desktop/latest.json"
    CACHE STRING "URL of the release manifest")
file(READ "${CMAKE_CURRENT_LIST_DIR}/../config/updater.pub.b64" _quarle_default_pubkey)
string(STRIP "${_quarle_default_pubkey}" _quarle_default_pubkey)
set(QUARLE_UPDATER_PUBKEY "${_quarle_default_pubkey}"
    CACHE STRING "Base64 text of the updater's minisign public-key file")

include(${CMAKE_CURRENT_LIST_DIR}/SemVer.cmake)
quarle_parse_semver("${QUARLE_VERSION_TEXT}" QUARLE_VERSION)

# Deployment values end up in generated sources and page scripts: keep them to plain forms.
if(NOT QUARLE_CLOUD_HOST MATCHES "^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$")
  message(FATAL_ERROR "QUARLE_CLOUD_HOST must be a lower-case host name without port, got \"${QUARLE_CLOUD_HOST}\"")
endif()
if(NOT QUARLE_UPDATE_ENDPOINT MATCHES "^https://[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]+$")
  message(FATAL_ERROR "QUARLE_UPDATE_ENDPOINT must be an https URL, got \"${QUARLE_UPDATE_ENDPOINT}\"")
endif()
string(LENGTH "${QUARLE_UPDATER_PUBKEY}" _pk_len)
if(NOT QUARLE_UPDATER_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$" OR NOT _pk_len EQUAL 152)
  message(FATAL_ERROR "QUARLE_UPDATER_PUBKEY must be the 152-character base64 text of a minisign public-key file")
endif()
if(QUARLE_UPDATE_ENDPOINT MATCHES "^https://([^/:?#]+)")
  set(QUARLE_RELEASE_HOST "${CMAKE_MATCH_1}")
endif()
