# cmake -DLIBRARY=<file> [-DSUBSET=ON] -P check_exports.cmake
# The shared library exports the functions of addp.h and nothing else; with
# SUBSET, a program that links the static library exports at least them.
cmake_minimum_required(VERSION 3.25)
set(expected
    ADDPAttachWindow ADDPClose ADDPDetachWindow ADDPGetDeviceInfo ADDPGetLastError
    ADDPGetLastErrorMessage ADDPGetSearchResultCount ADDPGetSearchResults ADDPOpen
    ADDPRebootDevice ADDPSetDHCP ADDPSetNetwork ADDPStartAsyncSearchCallback
    ADDPStartAsyncSearchEvent ADDPStartAsyncSearchMessage ADDPStartSyncSearch
    ADDPStartSyncSearchEx ADDPStopSearch)
execute_process(COMMAND nm -D --defined-only --format=just-symbols "${LIBRARY}"
    OUTPUT_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" symbols "${output}")
list(FILTER symbols EXCLUDE REGEX "^$")
list(SORT symbols)
list(SORT expected)
if(SUBSET)
    foreach(name IN LISTS expected)
        if(NOT name IN_LIST symbols)
            message(FATAL_ERROR "${LIBRARY} does not export ${name}")
        endif()
    endforeach()
    message(STATUS "all ADDP functions exported")
    return()
endif()
if(NOT symbols STREQUAL expected)
    message(FATAL_ERROR "exported symbols differ:\n  got:      ${symbols}\n  expected: ${expected}")
endif()
message(STATUS "exports: ${symbols}")
