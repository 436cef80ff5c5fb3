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

# Semantic version 2.0: major.minor.patch[-pre][+build], numbers without leading zeros.
set(_num "(0|[1-9][0-9]*)")
set(_ident "[0-9A-Za-z-]+")
if(NOT QUARLE_VERSION_TEXT MATCHES
   "^${_num}\\.${_num}\\.${_num}(-(${_ident}(\\.${_ident})*))?(\\+(${_ident}(\\.${_ident})*))?$")
  message(FATAL_ERROR "The version \"${QUARLE_VERSION_TEXT}\" is not a semantic version "
                      "(major.minor.patch, with optional -pre-release and +build parts).")
endif()
set(QUARLE_VERSION_MAJOR "${CMAKE_MATCH_1}")
set(QUARLE_VERSION_MINOR "${CMAKE_MATCH_2}")
set(QUARLE_VERSION_PATCH "${CMAKE_MATCH_3}")
set(QUARLE_VERSION_PRE "${CMAKE_MATCH_5}")
set(QUARLE_VERSION_BUILD "${CMAKE_MATCH_8}")
# Numeric identifiers of a pre-release must not have leading zeros either.
string(REPLACE "." ";" _pre_list "${QUARLE_VERSION_PRE}")
foreach(_p IN LISTS _pre_list)
  if(_p MATCHES "^0[0-9]+$")
    message(FATAL_ERROR "The version \"${QUARLE_VERSION_TEXT}\" is not a semantic version "
                        "(pre-release number \"${_p}\" has a leading zero).")
  endif()
endforeach()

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
