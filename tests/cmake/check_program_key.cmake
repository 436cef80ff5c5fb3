# Fails unless PROGRAM carries the updater key in KEY_FILE and not the one in OTHER_KEY_FILE
# (each the base64 text of a minisign public-key file).
#   cmake -DPROGRAM=<executable> -DKEY_FILE=<file> -DOTHER_KEY_FILE=<file> -P check_program_key.cmake

cmake_minimum_required(VERSION 3.25)

file(READ ${KEY_FILE} key)
string(STRIP "${key}" key)
file(READ ${OTHER_KEY_FILE} other)
string(STRIP "${other}" other)

file(STRINGS ${PROGRAM} texts LENGTH_MINIMUM 152)
list(FIND texts "${key}" found)
list(FIND texts "${other}" found_other)
get_filename_component(name ${PROGRAM} NAME)
if(found EQUAL -1)
  message(FATAL_ERROR "${name} does not carry its key ${key}")
endif()
if(NOT found_other EQUAL -1)
  message(FATAL_ERROR "${name} carries the other key ${other}")
endif()
message(STATUS "${name} carries its key and not the other")
