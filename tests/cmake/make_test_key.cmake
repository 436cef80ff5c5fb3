# Makes a throwaway updater key pair with minisign and the key's source file for the test build.
#   cmake -DMINISIGN=<minisign> -DDIR=<output folder> -DTEMPLATE=<updater_pubkey.cpp.in> -P make_test_key.cmake
# Writes DIR/testkey.pub, DIR/testkey.key (no password; it never leaves the build folder) and
# DIR/testkey.pub.b64 (the updater's `pubkey` value) and DIR/updater_pubkey.cpp.

cmake_minimum_required(VERSION 3.25)

foreach(var MINISIGN DIR TEMPLATE)
  if(NOT ${var})
    message(FATAL_ERROR "usage: cmake -DMINISIGN=... -DDIR=... -DTEMPLATE=... -P make_test_key.cmake")
  endif()
endforeach()

file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${MINISIGN} -G -W -f -p ${DIR}/testkey.pub -s ${DIR}/testkey.key
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "minisign could not make the test key: ${output}")
endif()
file(CHMOD ${DIR}/testkey.key PERMISSIONS OWNER_READ OWNER_WRITE)

execute_process(COMMAND base64 -w0 ${DIR}/testkey.pub RESULT_VARIABLE status
                OUTPUT_VARIABLE QUARLE_UPDATER_PUBKEY ERROR_VARIABLE output)
string(LENGTH "${QUARLE_UPDATER_PUBKEY}" length)
if(NOT status EQUAL 0 OR NOT length EQUAL 152)
  message(FATAL_ERROR "the test key is not a 152-character base64 text: ${output}")
endif()
file(WRITE ${DIR}/testkey.pub.b64 "${QUARLE_UPDATER_PUBKEY}\n")
configure_file(${TEMPLATE} ${DIR}/updater_pubkey.cpp @ONLY)
