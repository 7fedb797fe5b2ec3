# The discovery library's export list, addp/exports.txt, read in one place,
# and the files the build makes from it. Also included by the export test
# (cmake -P), so the build and the test read the list the same way.
include_guard(GLOBAL)

# addp_read_exports(): sets in the caller's scope
#   ADDP_EXPORTS_FILE         the list's path
#   ADDP_EXPORT_NAMES         every function, in the list's order
#   ADDP_WINDOWS_EXPORTS      those Windows has, each as NAME@BYTES
#   ADDP_EXPORT_SINCE_<NAME>  the library version that brought the function
function(addp_read_exports)
    set(ADDP_EXPORTS_FILE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../addp/exports.txt")
    cmake_path(NORMAL_PATH ADDP_EXPORTS_FILE)
    set(ADDP_EXPORTS_FILE "${ADDP_EXPORTS_FILE}" PARENT_SCOPE)
    file(STRINGS "${ADDP_EXPORTS_FILE}" lines)
    set(names)
    set(windows)
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*(#|$)")
            continue()
        endif()
        if(NOT line MATCHES "^(ADDP[A-Za-z0-9]+)[ \t]+([0-9]+|-)[ \t]+([0-9]+\\.[0-9]+\\.[0-9]+)[ \t]*$")
            message(FATAL_ERROR "${ADDP_EXPORTS_FILE}: not 'name stdcall-bytes since': '${line}'")
        endif()
        set(name "${CMAKE_MATCH_1}")
        set(bytes "${CMAKE_MATCH_2}")
        set(since "${CMAKE_MATCH_3}")
        if(name IN_LIST names)
            message(FATAL_ERROR "${ADDP_EXPORTS_FILE}: ${name} is listed twice")
        endif()
        list(APPEND names ${name})
        if(NOT bytes STREQUAL "-")
            # Every argument takes a whole 4-byte slot on 32-bit x86.
            math(EXPR rest "${bytes} % 4")
            if(NOT rest EQUAL 0)
                message(FATAL_ERROR "${ADDP_EXPORTS_FILE}: ${name} takes ${bytes} bytes, not a multiple of 4")
            endif()
            list(APPEND windows "${name}@${bytes}")
        endif()
        set(ADDP_EXPORT_SINCE_${name} "${since}" PARENT_SCOPE)
    endforeach()
    if(NOT names)
        message(FATAL_ERROR "${ADDP_EXPORTS_FILE} lists no function")
    endif()
    set(ADDP_EXPORT_NAMES "${names}" PARENT_SCOPE)
    set(ADDP_WINDOWS_EXPORTS "${windows}" PARENT_SCOPE)
endfunction()

# addp_write_exports(FORMAT OUTPUT) writes one file made from the list; the
# file is rewritten only when its text changes, so nothing relinks for nothing.
#   version-script   libaddp.so's exports, everything else local (GNU ld)
#   dynamic-list     the symbols a program carrying the static library exports
#   def-i686         the 32-bit DLL's exports by their decorated names: the
#                    addp.def users get, from which the import libraries
#                    are made
#   def-i686-link    the same names, each bound to the compiler's symbol
#                    (_ADDPOpen@4 = ADDPOpen@4): what links the 32-bit DLL,
#                    and fails when a declaration's bytes differ from the list
#   def-x86_64       the 64-bit DLL's exports: plain names, as x64 has one
#                    calling convention and no decoration
#   debian-symbols   libaddp1's symbols file, each function with its version
function(addp_write_exports format output)
    addp_read_exports()
    set(text)
    if(format STREQUAL "version-script")
        string(APPEND text "/* Made from addp/exports.txt: only the library's functions leave it. */\n{\n    global:\n")
        foreach(name IN LISTS ADDP_EXPORT_NAMES)
            string(APPEND text "        ${name};\n")
        endforeach()
        string(APPEND text "    local:\n        *;\n};\n")
    elseif(format STREQUAL "dynamic-list")
        string(APPEND text "/* Made from addp/exports.txt. */\n{\n")
        foreach(name IN LISTS ADDP_EXPORT_NAMES)
            string(APPEND text "    ${name};\n")
        endforeach()
        string(APPEND text "};\n")
    elseif(format MATCHES "^def-(i686|i686-link|x86_64)$")
        string(APPEND text "; The exports of addp.dll (made from the library's export list).\n")
        string(APPEND text "LIBRARY addp.dll\nEXPORTS\n")
        foreach(decorated IN LISTS ADDP_WINDOWS_EXPORTS)
            string(REGEX REPLACE "@[0-9]+$" "" plain "${decorated}")
            if(format STREQUAL "def-i686")
                string(APPEND text "    _${decorated}\n")
            elseif(format STREQUAL "def-i686-link")
                string(APPEND text "    _${decorated} = ${decorated}\n")
            else()
                string(APPEND text "    ${plain}\n")
            endif()
        endforeach()
    elseif(format STREQUAL "debian-symbols")
        string(APPEND text "libaddp.so.1 libaddp1 #MINVER#\n* Build-Depends-Package: libaddp-dev\n")
        set(sorted ${ADDP_EXPORT_NAMES})
        list(SORT sorted)
        foreach(name IN LISTS sorted)
            string(APPEND text " ${name}@Base ${ADDP_EXPORT_SINCE_${name}}\n")
        endforeach()
    else()
        message(FATAL_ERROR "addp_write_exports: unknown format '${format}'")
    endif()
    set(old)
    if(EXISTS "${output}")
        file(READ "${output}" old)
    endif()
    if(NOT "${old}" STREQUAL "${text}")
        file(WRITE "${output}" "${text}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ADDP_EXPORTS_FILE}")
endfunction()
