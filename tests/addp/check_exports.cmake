# cmake -DLIBRARY=<file> [-DSUBSET=ON] [-DHEADER=addp.h] -P check_exports.cmake
# The shared library exports the functions of the library's export list
# (addp/exports.txt) and nothing else; with SUBSET, a program that links the
# static library exports at least them. With HEADER, the functions addp.h
# declares for export are exactly those of the list, so that none is hidden
# from callers or listed without a declaration.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/AddpExports.cmake)
addp_read_exports()
set(expected ${ADDP_EXPORT_NAMES})
list(SORT expected)

if(HEADER)
    file(READ "${HEADER}" header)
    # "ADDP_EXPORT int32_t ADDP_CALL ADDPGetLastError(" and the like; the
    # macro's own definitions name no ADDP function and drop out.
    string(REGEX MATCHALL "ADDP_EXPORT[^;(]*\\(" declarations "${header}")
    set(declared)
    foreach(declaration IN LISTS declarations)
        if(declaration MATCHES "[^A-Za-z0-9_](ADDP[A-Za-z0-9]*)[ \t\n]*\\($")
            list(APPEND declared ${CMAKE_MATCH_1})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES declared)
    list(SORT declared)
    if(NOT declared STREQUAL expected)
        message(FATAL_ERROR "${HEADER} declares other functions than ${ADDP_EXPORTS_FILE} lists:\n"
                            "  declared: ${declared}\n  listed:   ${expected}")
    endif()
endif()

execute_process(COMMAND nm -D --defined-only --format=just-symbols "${LIBRARY}"
    OUTPUT_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" symbols "${output}")
list(FILTER symbols EXCLUDE REGEX "^$")
list(SORT symbols)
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
